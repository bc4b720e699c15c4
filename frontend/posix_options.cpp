/*
 * Reads the run options from the argument list, one argument at a time, and checks the finished
 * set for contradictions. readRunOption sends an argument to the long or the short reader by its
 * second character; both look options up in one table, which says whether a value follows and
 * which flag to set otherwise. Values pass through applyValue, and an option that takes the next
 * argument moves the caller's index onto it. combinationError is meant for after the last
 * argument, as it judges the options together.
 */
#include "frontend/posix_options.h"

#include <string_view>

namespace kestralo {

namespace {

enum class Value { none, folder, count };

struct OptionForm {
  char letter;
  std::string_view name;
  Value value;
  // Null in the entries that take a value, so it may be followed only when value is Value::none.
  bool RunOptions::*flag;  // for the options without a value
};

constexpr OptionForm kOptions[] = {
    {'d', "dest", Value::folder, nullptr},
    {'i', "in-place", Value::none, &RunOptions::inPlace},
    {'p', "preserve", Value::none, &RunOptions::preserve},
    {'n', "dry-run", Value::none, &RunOptions::dryRun},
    {'q', "quiet", Value::none, &RunOptions::quiet},
    {'r', "recursive", Value::none, &RunOptions::recursive},
    {'j', "jobs", Value::count, nullptr},
};

const OptionForm* findLetter(char letter) {
  for (const OptionForm& form : kOptions) {
    if (form.letter == letter) return &form;
  }
  return nullptr;
}

const OptionForm* findName(std::string_view name) {
  for (const OptionForm& form : kOptions) {
    if (form.name == name) return &form;
  }
  return nullptr;
}

// A count of jobs: digits only, 1 to kMostJobs.
bool readJobs(std::string_view text, int& jobs) {
  // The length limit comes before the arithmetic and keeps the value at 9999 or less, so it cannot
  // overflow. Leading zeros count towards it: "0008" gives 8, but "00008" is refused.
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != text.npos) {
    return false;
  }
  int value = 0;
  for (char digit : text) value = value * 10 + (digit - '0');
  if (value < 1 || value > kMostJobs) return false;
  jobs = value;
  return true;
}

// Gives the option its value; `shown` is the option as it was written, for the error.
bool applyValue(const OptionForm& form, std::string_view shown, std::string_view value,
                RunOptions& options, std::string& error) {
  if (form.value == Value::folder) {
    if (value.empty()) {
      error = "option " + std::string(shown) + " needs a folder";
      return false;
    }
    options.destination = value;
    return true;
  }
  if (!readJobs(value, options.jobs)) {
    error = "option " + std::string(shown) + " needs a number from 1 to " +
            std::to_string(kMostJobs) + ", not '" + std::string(value) + "'";
    return false;
  }
  return true;
}

OptionResult readLongOption(const std::vector<std::string>& arguments, std::size_t& index,
                            RunOptions& options, std::string& error) {
  const std::string_view argument = arguments[index];
  const std::size_t equals = argument.find('=');
  // Without '=' the position is npos and the whole argument is the name. A bare "--" leaves an
  // empty name, which matches no entry and so is unknown.
  const std::string_view shown = argument.substr(0, equals);
  const OptionForm* form = findName(shown.substr(2));
  if (form == nullptr) return OptionResult::unknown;
  if (form->value == Value::none) {
    if (equals != argument.npos) {
      error = "option " + std::string(shown) + " takes no value";
      return OptionResult::invalid;
    }
    options.*(form->flag) = true;
    return OptionResult::taken;
  }
  std::string_view value;
  if (equals != argument.npos) {
    value = argument.substr(equals + 1);
  } else if (index + 1 < arguments.size()) {
    // The next argument is taken whatever it looks like: "--dest -q" names the folder "-q". With
    // "--dest=" the value stays empty and is refused, without trying the next argument.
    value = arguments[++index];
  }
  return applyValue(*form, shown, value, options, error) ? OptionResult::taken
                                                         : OptionResult::invalid;
}

// Goes over the bundle twice: first to see that its letters are known, then to apply them. For
// "-rj 4", r sets its flag, j finds nothing after it and takes "4", and index ends one further on.
OptionResult readShortOptions(const std::vector<std::string>& arguments, std::size_t& index,
                              RunOptions& options, std::string& error) {
  const std::string_view argument = arguments[index];
  // A bundle with a letter that is not one of these is not taken at all.
  for (std::size_t at = 1; at < argument.size(); ++at) {
    const OptionForm* form = findLetter(argument[at]);
    if (form == nullptr) return OptionResult::unknown;
    // What follows a letter with a value is that value, not more options, so in "-dxyz" the
    // letters x, y and z are not looked up.
    if (form->value != Value::none) break;
  }
  // Work goes on in copies, so a bundle that proves invalid, such as "-qj0", changes neither
  // options nor index.
  RunOptions read = options;
  std::size_t last = index;
  for (std::size_t at = 1; at < argument.size(); ++at) {
    // The lookup cannot give null: the first loop found these same letters, and both loops end at
    // the first one that takes a value.
    const OptionForm& form = *findLetter(argument[at]);
    if (form.value == Value::none) {
      read.*(form.flag) = true;
      continue;
    }
    // The rest of the argument is the value, or else the next argument.
    std::string_view value = argument.substr(at + 1);
    // An '=' has no special meaning here: "-j=8" passes "=8" on as the value, which is refused as
    // a number.
    if (value.empty() && last + 1 < arguments.size()) value = arguments[++last];
    const std::string shown = {'-', form.letter};
    if (!applyValue(form, shown, value, read, error)) return OptionResult::invalid;
    break;
  }
  options = read;
  index = last;
  return OptionResult::taken;
}

}  // namespace

OptionResult readRunOption(const std::vector<std::string>& arguments, std::size_t& index,
                           RunOptions& options, std::string& error) {
  const std::string_view argument = arguments[index];
  // A lone "-" is left to the caller as unknown.
  if (argument.size() < 2 || argument[0] != '-') return OptionResult::unknown;
  if (argument[1] == '-') return readLongOption(arguments, index, options, error);
  return readShortOptions(arguments, index, options, error);
}

std::string combinationError(const RunOptions& options, bool standardInput) {
  if (options.inPlace && !options.destination.empty()) {
    return "--in-place and --dest cannot go together: an input is either replaced or kept";
  }
  // Quiet and a number of jobs are not refused with standard input.
  if (standardInput) {
    const bool writesFiles = options.inPlace || !options.destination.empty() || options.preserve ||
                             options.dryRun || options.recursive;
    if (writesFiles) {
      return "standard input (\"-\") takes none of --in-place, --dest, --preserve, --dry-run "
             "and --recursive";
    }
  }
  return "";
}

}  // namespace kestralo
