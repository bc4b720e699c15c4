// The program on a real terminal, under tmux: the progress is shown, Escape aborts, the
// unfinished output is deleted and the terminal's mode is the same after the run as before,
// also while the program is stopped. Each file ends as one screen line at any width.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "process_support.h"
#include "test_support.h"

namespace kestralo {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::sampleArt;
using testing::TempDir;
using testing::temporariesIn;
using testing::waitUntil;
using testing::writeFile;

// Runs a shell command; returns what it wrote to standard output, and whether it succeeded.
bool capture(const std::string& command, std::string& output) {
  output.clear();
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    output.append(buffer, got);
  }
  return ::pclose(pipe) == 0;
}

std::string quoted(const std::string& text) {
  std::string result = "'";
  for (char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return result + "'";
}

// A tmux server of this test alone, on its own socket, without any configuration file.
class Tmux {
 public:
  Tmux()
      : prefix_("tmux -f /dev/null -L kestralo-test-" + std::to_string(::getpid()) + "-" +
                std::to_string(++count_) + " ") {}
  ~Tmux() {
    std::string ignored;
    capture(prefix_ + "kill-server 2>/dev/null", ignored);
  }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  static bool available() {
    std::string ignored;
    return capture("tmux -V 2>/dev/null", ignored);
  }
  bool start(const std::string& shellCommand, int columns = 100) {
    std::string ignored;
    return capture(prefix_ + "new-session -d -s run -x " + std::to_string(columns) + " -y 30 " +
                       quoted(shellCommand),
                   ignored);
  }
  bool resize(int columns) {
    std::string ignored;
    return capture(prefix_ + "resize-window -t run -x " + std::to_string(columns) + " -y 30",
                   ignored);
  }
  std::string screen() {
    std::string text;
    capture(prefix_ + "capture-pane -p -t run", text);
    return text;
  }
  bool sendKey(const std::string& key) {
    std::string ignored;
    return capture(prefix_ + "send-keys -t run " + key, ignored);
  }

 private:
  static inline int count_ = 0;
  std::string prefix_;
};

// The line of the screen that holds `text`, or an empty string.
std::string lineWith(const std::string& screen, const std::string& text) {
  std::size_t at = screen.find(text);
  if (at == std::string::npos) return "";
  std::size_t start = screen.rfind('\n', at);
  start = start == std::string::npos ? 0 : start + 1;
  return screen.substr(start, screen.find('\n', at) - start);
}

// The end of a test's shell script: the program's status and the terminal's mode after the
// run are written, the status last, so that once it is there everything else is too. The
// shell then waits to be ended with its tmux server.
// The lines of a screen that hold anything.
std::vector<std::string> linesOf(const std::string& screen) {
  std::vector<std::string> lines;
  std::istringstream text(screen);
  for (std::string line; std::getline(text, line);) {
    if (line.find_first_not_of(' ') != std::string::npos) lines.push_back(line);
  }
  return lines;
}

// The number that follows the word `label` in a line, or an empty string.
std::string numberAfter(const std::string& line, const std::string& label) {
  std::istringstream words(line);
  for (std::string word, next; words >> word;) {
    if (word == label && words >> next && next.find_first_not_of("0123456789") == std::string::npos)
      return next;
  }
  return "";
}

const std::string kScriptEnd =
    "echo $? > status.tmp\n"
    "stty -g > after.txt\n"
    "mv status.tmp status.txt\n"
    "exec sleep 600\n";

TEST(Terminal, ProgressThenEscapeAbortsAndTheTerminalIsRestored) {
  if (!Tmux::available()) GTEST_SKIP() << "tmux is not installed; .ci/run installs it";
  TempDir folder;
  // Sparse, so it costs no disk, and big enough that the conversion lasts minutes.
  const std::uintmax_t size = (std::uintmax_t{6} << 30) + 12345;
  writeFile(folder / "BIG.ANS", "");
  fs::resize_file(folder / "BIG.ANS", size);
  writeFile(folder / "C.ANS", "later");

  // The mode is read before and after the run.
  const std::string dir = quoted(folder.path().string());
  const std::string script = "cd " + dir + " || exit 1\n" + "stty -g > before.txt\n" +
                             quoted(KESTRALO_BINARY) + " '*' /L /S\n" + kScriptEnd;
  writeFile(folder / "run.sh", script);

  Tmux tmux;
  ASSERT_TRUE(tmux.start("sh " + quoted((folder / "run.sh").string())));
  std::string screen;
  bool progressShown = waitUntil(
      [&] {
        screen = tmux.screen();
        return lineWith(screen, "Optimizing...").find('%') != std::string::npos;
      },
      60);
  ASSERT_TRUE(progressShown) << screen;
  // The name, "Optimizing..." at column 15 and the progress at column 28.
  std::string progressLine = lineWith(screen, "Optimizing...");
  EXPECT_TRUE(progressLine.starts_with("BIG.ANS       Optimizing...")) << progressLine;
  EXPECT_EQ(progressLine.find('%'), 27u + 5u) << progressLine;
  // The output, not yet under its name; with a second job C.ANS's waits for its name too.
  EXPECT_GE(temporariesIn(folder.path()).size(), 1u);
  EXPECT_FALSE(fs::exists(folder / "BIG.NEW"));

  ASSERT_TRUE(tmux.sendKey("Escape"));
  ASSERT_TRUE(waitUntil([&] { return fs::exists(folder / "status.txt"); }, 60)) << tmux.screen();
  EXPECT_EQ(readFile(folder / "status.txt"), "130\n");
  screen = tmux.screen();
  EXPECT_NE(screen.find("BIG.ANS       Aborted."), std::string::npos) << screen;
  EXPECT_EQ(screen.find("C.ANS"), std::string::npos) << screen;
  EXPECT_FALSE(fs::exists(folder / "BIG.NEW"));
  EXPECT_FALSE(fs::exists(folder / "C.NEW"));
  EXPECT_TRUE(temporariesIn(folder.path()).empty());
  EXPECT_EQ(fs::file_size(folder / "BIG.ANS"), size);
  std::string before = readFile(folder / "before.txt");
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(readFile(folder / "after.txt"), before);
}

// Stopped from outside, the program gives the terminal its usual mode back; continued, it
// takes its own mode again and Escape still aborts. The script runs it as a job of a shell
// with job control, which goes on with the script when the job stops and brings it back with
// "fg".
TEST(Terminal, AStopGivesTheTerminalBackAndAContinueResumes) {
  if (!Tmux::available()) GTEST_SKIP() << "tmux is not installed; .ci/run installs it";
  TempDir folder;
  writeFile(folder / "BIG.ANS", "");
  fs::resize_file(folder / "BIG.ANS", std::uintmax_t{6} << 30);

  const std::string dir = quoted(folder.path().string());
  const std::string script = "set -m\ncd " + dir + " || exit 1\n" + "tty > tty.txt\n" +
                             "stty -g > before.txt\n" + "sh -c 'echo $$ > pid.txt; exec env " +
                             "--default-signal=TSTP " + KESTRALO_BINARY +
                             " \"*\" /L /S'\n"
                             "echo $? > stopped.tmp\n"
                             "stty -g > stopped-mode.txt\n"
                             "mv stopped.tmp stopped.txt\n"
                             "fg\n" +
                             kScriptEnd;
  writeFile(folder / "run.sh", script);

  Tmux tmux;
  ASSERT_TRUE(tmux.start("bash " + quoted((folder / "run.sh").string())));
  ASSERT_TRUE(waitUntil(
      [&] { return lineWith(tmux.screen(), "Optimizing...").find('%') != std::string::npos; }, 60))
      << tmux.screen();
  std::string tty = readFile(folder / "tty.txt");
  tty.erase(tty.find_last_not_of('\n') + 1);
  const std::string before = readFile(folder / "before.txt");
  const std::string pid = std::to_string(std::stol(readFile(folder / "pid.txt")));

  std::string ignored;
  ASSERT_TRUE(capture("kill -TSTP " + pid, ignored));
  ASSERT_TRUE(waitUntil([&] { return fs::exists(folder / "stopped.txt"); }, 60)) << tmux.screen();
  EXPECT_EQ(readFile(folder / "stopped.txt"), "148\n");  // stopped by SIGTSTP
  EXPECT_EQ(readFile(folder / "stopped-mode.txt"), before);

  // Once continued it sets its own mode again; then Escape ends it.
  auto mode = [&] {
    std::string text;
    capture("stty -g < " + kestralo::quoted(tty), text);
    return text;
  };
  ASSERT_TRUE(waitUntil([&] { return mode() != before; }, 60)) << tmux.screen();
  ASSERT_TRUE(tmux.sendKey("Escape"));
  ASSERT_TRUE(waitUntil([&] { return fs::exists(folder / "status.txt"); }, 60)) << tmux.screen();
  EXPECT_EQ(readFile(folder / "status.txt"), "130\n");
  EXPECT_FALSE(fs::exists(folder / "BIG.NEW"));
  EXPECT_TRUE(temporariesIn(folder.path()).empty());
  EXPECT_EQ(readFile(folder / "after.txt"), before);
}

// A run over long names and a size of nine digits, at 40, 80 and 200 columns: each file ends
// as one screen line within the width, its sizes whole, and one total line follows. Where the
// run's columns fit, the lines keep them; names that fit the standard columns keep those.
TEST(Terminal, OneScreenLinePerFileAtAnyWidth) {
  if (!Tmux::available()) GTEST_SKIP() << "tmux is not installed; .ci/run installs it";
  const std::string longName = "us-a-very-long-name-from-a-pack-of-today-with-a-number-";
  const std::vector<int> widths = {40, 80, 200};
  std::vector<std::unique_ptr<TempDir>> folders;
  std::vector<std::unique_ptr<Tmux>> sessions;
  // The three sessions run at the same time.
  for (int width : widths) {
    folders.push_back(std::make_unique<TempDir>());
    const TempDir& folder = *folders.back();
    fs::create_directory(folder / "pack");
    fs::create_directory(folder / "short");
    for (int i = 1; i <= 3; ++i) {
      writeFile(folder / "pack" / (longName + std::to_string(i) + ".ans"), sampleArt(2000, i));
    }
    writeFile(folder / "pack" / "A.ANS", sampleArt(500, 7));
    writeFile(folder / "pack" / "BIG.ANS", "");
    fs::resize_file(folder / "pack" / "BIG.ANS", 100'000'000);
    writeFile(folder / "short" / "A.ANS", sampleArt(500, 7));
    writeFile(folder / "short" / "C.ANS", sampleArt(700, 8));
    const std::string script = "cd " + quoted(folder.path().string()) + "/pack || exit 1\n" +
                               quoted(KESTRALO_BINARY) + " *\ncd ../short\n" +
                               quoted(KESTRALO_BINARY) + " A.ANS C.ANS\ncd ..\n" + kScriptEnd;
    writeFile(folder / "run.sh", script);
    sessions.push_back(std::make_unique<Tmux>());
    ASSERT_TRUE(sessions.back()->start("sh " + quoted((folder / "run.sh").string()), width));
  }
  for (std::size_t at = 0; at < widths.size(); ++at) {
    const int width = widths[at];
    const TempDir& folder = *folders[at];
    ASSERT_TRUE(waitUntil([&] { return fs::exists(folder / "status.txt"); }, 120))
        << sessions[at]->screen();
    EXPECT_EQ(readFile(folder / "status.txt"), "0\n");
    const std::string screen = sessions[at]->screen();
    const std::vector<std::string> lines = linesOf(screen);
    // Five files and the total, then two files and the total.
    ASSERT_EQ(lines.size(), 9u) << width << "\n" << screen;
    for (const std::string& line : lines) EXPECT_LT(line.size(), std::size_t(width)) << line;

    // Each file of the pack has one line with its sizes whole.
    std::vector<std::string> names = {"A.ANS", "BIG.ANS"};
    for (int i = 1; i <= 3; ++i) names.push_back(longName + std::to_string(i) + ".ans");
    for (const std::string& name : names) {
      const std::string oldSize = std::to_string(fs::file_size(folder / "pack" / name));
      const std::string output = name.substr(0, name.rfind('.')) + ".NEW";
      const std::string newSize = std::to_string(fs::file_size(folder / "pack" / output));
      int found = 0;
      for (std::size_t i = 0; i < 5; ++i) {
        if (numberAfter(lines[i], "Old") != oldSize || numberAfter(lines[i], "New") != newSize)
          continue;
        ++found;
        // At 200 columns the run's columns fit: full names, "New file:" at the same column
        // on each line.
        if (width == 200) {
          EXPECT_TRUE(lines[i].starts_with(name + " ")) << lines[i];
          EXPECT_EQ(lines[i].find("New file: " + output + " "), lines[0].find("New file: "))
              << lines[i];
        }
      }
      EXPECT_EQ(found, 1) << width << " " << name << "\n" << screen;
    }
    EXPECT_NE(lines[5].find("5 converted, 0 skipped, 0 failed"), std::string::npos) << lines[5];
    if (width >= 80) {
      // Names that fit the standard columns keep them.
      const auto c = std::to_string(fs::file_size(folder / "short" / "C.NEW"));
      const auto a = std::to_string(fs::file_size(folder / "short" / "A.NEW"));
      auto report = [](const std::string& name, const std::string& oldSize,
                       const std::string& newSize) {
        std::string line = name;
        line.resize(14, ' ');
        line += "New file: " + name.substr(0, 1) + ".NEW";
        line.resize(39, ' ');
        line += "Old " + oldSize;
        line.resize(51, ' ');
        line += "New " + newSize;
        line.resize(63, ' ');
        return line + "Saved " + std::to_string(std::stol(oldSize) - std::stol(newSize));
      };
      EXPECT_EQ(lines[6], report("A.ANS", "500", a));
      EXPECT_EQ(lines[7], report("C.ANS", "700", c));
    }
  }
}

// When the terminal's width changes, the progress line is drawn again within the new width;
// the abort line keeps within it too.
TEST(Terminal, TheProgressFollowsTheTerminalsWidth) {
  if (!Tmux::available()) GTEST_SKIP() << "tmux is not installed; .ci/run installs it";
  TempDir folder;
  const std::string name = "us-a-very-long-name-from-a-pack-of-today-1.ans";
  writeFile(folder / name, "");
  fs::resize_file(folder / name, std::uintmax_t{6} << 30);
  const std::string script = "cd " + quoted(folder.path().string()) + " || exit 1\n" +
                             quoted(KESTRALO_BINARY) + " '" + name + "' /L /S\n" + kScriptEnd;
  writeFile(folder / "run.sh", script);

  Tmux tmux;
  ASSERT_TRUE(tmux.start("sh " + quoted((folder / "run.sh").string()), 80));
  // The progress line, and nothing else on the screen.
  auto progressShown = [&](const std::string& start) {
    const std::vector<std::string> lines = linesOf(tmux.screen());
    return lines.size() == 1 && lines[0].starts_with(start + " Optimizing...") &&
           lines[0].ends_with("%") && lines[0].size() == start.size() + 20;
  };
  ASSERT_TRUE(waitUntil([&] { return progressShown(name); }, 60)) << tmux.screen();
  // A terminal that wraps the old line anew when it narrows may keep a piece of it above;
  // the line itself is drawn again within the new width.
  ASSERT_TRUE(tmux.resize(40));
  ASSERT_TRUE(waitUntil([&] { return progressShown("us-a-v~-today-1.ans"); }, 60)) << tmux.screen();

  ASSERT_TRUE(tmux.sendKey("Escape"));
  ASSERT_TRUE(waitUntil([&] { return fs::exists(folder / "status.txt"); }, 60)) << tmux.screen();
  EXPECT_EQ(readFile(folder / "status.txt"), "130\n");
  const std::vector<std::string> lines = linesOf(tmux.screen());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "us-a-v~-today-1.ans Aborted.");
}

}  // namespace
}  // namespace kestralo
