// The program on a real terminal, under tmux: the progress is shown, Escape aborts, the
// unfinished output is deleted and the terminal's mode is the same after the run as before,
// also while the program is stopped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "process_support.h"
#include "test_support.h"

namespace kestralo {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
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
  bool start(const std::string& shellCommand) {
    std::string ignored;
    return capture(prefix_ + "new-session -d -s run -x 100 -y 30 " + quoted(shellCommand), ignored);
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

}  // namespace
}  // namespace kestralo
