/*
 * Runs ansilove as a child process over files in a scratch folder and compares the PNG pictures it
 * makes pixel by pixel. An object from `find` owns that folder until it is destroyed or hands it
 * over by a move. `render` passes each drawing through numbered files there, and since every call
 * reuses the same names, two calls on one object must not overlap. Its PNG bytes go to
 * `decodePng`, whose images go to `firstImageDifference`; neither of these needs the object.
 * Without a PNG reader compiled in, `find` gives nothing and `decodePng` fails.
 */
#include "ansilove.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <utility>

#ifdef KESTRALO_LOOK_HAVE_PNG
#include <png.h>
#endif

// POSIX leaves this declaration to the program; `start` passes it on so that the child gets the
// environment of the tests.
extern char** environ;

namespace kestralo::look {
namespace {

constexpr std::size_t kProgramsAtOnce = 2;

// A name with a slash is taken as a path and not searched for. An empty PATH entry means the
// current folder. The result is empty when nothing fits, and otherwise holds a slash.
std::string findOnPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// Starts the program with its output and messages sent to /dev/null; its process id, or -1.
pid_t start(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  // The pointers lead into the strings of `arguments`, which must stay unchanged until the spawn
  // call is over.
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  // Unlike posix_spawnp this does not search PATH, so the first argument must already be a path,
  // as `findOnPath` returns it.
  const int started = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return started == 0 ? child : -1;
}

// The exit status of a started program, or -1 when it did not exit normally.
int finish(pid_t child) {
  int status = 0;
  // A signal can interrupt the wait before the child has ended; giving up then would leave the
  // child unreaped.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool writeFile(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// A file that cannot be opened gives an empty string, so a PNG that was not written shows up only
// when `decodePng` rejects it.
std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool blackRows(const Image& image, int fromRow) {
  // The cast widens the product before it can overflow an int. At 640 pixels a row, row 32 starts
  // at byte 32 * 640 * 3 = 61440.
  const auto begin = image.rgb.begin() + static_cast<std::ptrdiff_t>(fromRow) * image.width * 3;
  return std::all_of(begin, image.rgb.end(), [](std::uint8_t v) { return v == 0; });
}

}  // namespace

Ansilove::Ansilove(std::string program, std::filesystem::path scratch)
    : program_(std::move(program)), scratch_(std::move(scratch)) {}

// The source must end up with an empty folder path, or its destructor would delete the folder that
// now belongs to the new object. `find` relies on this when it returns a temporary.
Ansilove::Ansilove(Ansilove&& other) noexcept
    : program_(std::move(other.program_)), scratch_(std::exchange(other.scratch_, {})) {}

Ansilove& Ansilove::operator=(Ansilove&& other) noexcept {
  // Assigning an object to itself would otherwise delete the folder it goes on using.
  if (this != &other) {
    removeScratch();
    program_ = std::move(other.program_);
    scratch_ = std::exchange(other.scratch_, {});
  }
  return *this;
}

Ansilove::~Ansilove() {
  removeScratch();
}

// An empty path means that no folder is owned. Failures to delete are dropped, as this runs in the
// destructor and in a noexcept assignment.
void Ansilove::removeScratch() {
  if (scratch_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(scratch_, ignored);
  scratch_.clear();
}

std::optional<Ansilove> Ansilove::find(std::string& whyAbsent) {
#ifndef KESTRALO_LOOK_HAVE_PNG
  whyAbsent = "the tests were built without libpng, which reads the judge's PNG files";
  return std::nullopt;
#else
  const char* chosen = std::getenv("KESTRALO_ANSILOVE");
  // An empty variable counts as unset. A program named there that cannot be found is not replaced
  // by the default one.
  const std::string program = findOnPath(chosen && *chosen ? chosen : "ansilove");
  if (program.empty()) {
    whyAbsent = "ansilove is not installed (Debian package ansilove)";
    return std::nullopt;
  }
  std::error_code error;
  std::string folder = std::filesystem::temp_directory_path(error) / "kestralo-look-XXXXXX";
  // The error is tested first, so that no folder is made from an empty base path. mkdtemp writes
  // the real name over the X characters in `folder`.
  if (error || mkdtemp(folder.data()) == nullptr) {
    whyAbsent = "no scratch folder for the judge's files";
    return std::nullopt;
  }
  return Ansilove(program, folder);
#endif
}

bool Ansilove::render(const std::vector<std::string_view>& streams, int columns,
                      std::vector<std::string>& pngs, std::string& error) const {
  std::vector<Drawing> drawings;
  // iCE colours stay at their default, off. A Drawing only views its stream, so the bytes must
  // outlive the call.
  for (const std::string_view stream : streams) drawings.push_back({stream, "ans", columns});
  return render(drawings, pngs, error);
}

bool Ansilove::render(const std::vector<Drawing>& drawings, std::vector<std::string>& pngs,
                      std::string& error) const {
  // `error` must be empty on entry, since any text in it counts as a failure after the first
  // batch. Five drawings run as 0 and 1, then 2 and 3, then 4; when a batch fails, its entries and
  // the later ones stay empty.
  pngs.assign(drawings.size(), {});
  auto art = [&](std::size_t i) { return scratch_ / ("art" + std::to_string(i) + ".art"); };
  auto png = [&](std::size_t i) { return scratch_ / ("art" + std::to_string(i) + ".png"); };
  for (std::size_t first = 0; first < drawings.size(); first += kProgramsAtOnce) {
    const std::size_t last = std::min(drawings.size(), first + kProgramsAtOnce);
    std::vector<pid_t> running;
    for (std::size_t i = first; i < last; ++i) {
      const Drawing& drawing = drawings[i];
      std::error_code ignored;
      // A PNG left by an earlier call must go, or it would be read as the result of a run that
      // wrote none.
      std::filesystem::remove(png(i), ignored);
      if (!writeFile(art(i), drawing.bytes)) {
        error = "cannot write " + art(i).string();
        break;
      }
      // -t fixes the type whatever the name; without -S no SAUCE record is read for options;
      // without -i blink stays blink; -b and -f stay at their defaults (8 pixels, PC font).
      std::vector<std::string> arguments = {program_, "-q", "-t", drawing.type};
      // An XBin carries its width in its own header.
      if (drawing.type != "xb") {
        arguments.insert(arguments.end(), {"-c", std::to_string(drawing.columns)});
      }
      if (drawing.iceColours) arguments.push_back("-i");
      arguments.insert(arguments.end(), {"-o", png(i).string(), art(i).string()});
      const pid_t child = start(arguments);
      if (child < 0) {
        error = "cannot start " + program_;
        break;
      }
      running.push_back(child);
    }
    // This also runs after a break above, so that a program already started is reaped. The first
    // error found is the one kept.
    for (const pid_t child : running) {
      const int status = finish(child);
      if (status != 0 && error.empty()) error = program_ + " exited with " + std::to_string(status);
    }
    if (!error.empty()) return false;
    for (std::size_t i = first; i < last; ++i) pngs[i] = readFile(png(i));
  }
  return true;
}

std::optional<Image> decodePng(const std::string& png, std::string& error) {
#ifdef KESTRALO_LOOK_HAVE_PNG
  png_image reader{};
  reader.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&reader, png.data(), png.size())) {
    error = std::string("cannot read the PNG: ") + reader.message;
    return std::nullopt;
  }
  // Reading the header sets this field to the file's own format, so the choice comes after it, and
  // before PNG_IMAGE_SIZE, which depends on it.
  reader.format = PNG_FORMAT_RGB;
  Image image;
  image.width = static_cast<int>(reader.width);
  image.height = static_cast<int>(reader.height);
  image.rgb.resize(PNG_IMAGE_SIZE(reader));
  if (!png_image_finish_read(&reader, nullptr, image.rgb.data(), 0, nullptr)) {
    error = std::string("cannot decode the PNG: ") + reader.message;
    png_image_free(&reader);
    return std::nullopt;
  }
  return image;
#else
  (void)png;
  error = "built without a PNG reader";
  return std::nullopt;
#endif
}

std::string firstImageDifference(const Image& a, const Image& b, bool blankRowsMatch) {
  std::ostringstream message;
  // Equal widths are needed below, where one index has to mean the same place in both images.
  if (a.width != b.width) {
    message << "widths differ: " << a.width << " vs " << b.width << " pixels";
    return message.str();
  }
  const int rows = std::min(a.height, b.height);
  const auto pixels = static_cast<std::size_t>(rows) * a.width;
  for (std::size_t pixel = 0; pixel < pixels; ++pixel) {
    const std::size_t at = pixel * 3;
    if (std::equal(&a.rgb[at], &a.rgb[at] + 3, &b.rgb[at])) continue;
    auto colour = [&](const Image& image) {
      std::ostringstream text;
      text << '#' << std::hex;
      // Each half of a byte is printed as its own digit, which keeps leading zeros: 10 gives 0a.
      for (int i = 0; i < 3; ++i) text << (image.rgb[at + i] >> 4) << (image.rgb[at + i] & 15);
      return text.str();
    };
    // In an image 640 pixels wide, pixel 10890 is at y 17, x 10, and so in row 2, col 2.
    const auto y = static_cast<int>(pixel / a.width);
    const auto x = static_cast<int>(pixel % a.width);
    message << "row " << y / kGlyphHeight + 1 << " col " << x / kGlyphWidth + 1 << ": " << colour(a)
            << " vs " << colour(b);
    return message.str();
  }
  if (a.height != b.height) {
    // The shared rows are equal by now, so only the rows below the shorter image are left to
    // judge.
    const Image& taller = a.height > b.height ? a : b;
    if (!blankRowsMatch || !blackRows(taller, rows)) {
      message << "heights differ: " << a.height / kGlyphHeight << " vs " << b.height / kGlyphHeight
              << " rows";
    }
  }
  return message.str();
}

}  // namespace kestralo::look
