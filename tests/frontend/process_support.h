// Runs the real kestralo binary in a folder of its own, with standard output caught in a pipe
// and standard input from /dev/null, alone or from a shell script.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifndef KESTRALO_BINARY
#error "KESTRALO_BINARY names the program under test"
#endif

namespace kestralo::testing {

// The exit status of a program, or 128 plus the signal that ended it.
inline int exitStatusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return -1;
}

struct ProcessSetup {
  // Limits the size of every file the program writes (RLIMIT_FSIZE); 0 for no limit.
  rlim_t fileSizeLimit = 0;
  // Runs the program as "nobody" when the tests run as root, so that permissions apply.
  bool withoutRoot = false;
};

// The user the program runs as when root is given up.
inline constexpr uid_t kNobody = 65534;

class Process {
 public:
  Process(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
          const ProcessSetup& setup = {}) {
    // Everything the child needs is made before the fork.
    std::string program = KESTRALO_BINARY;
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv{program.data()};
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      // The child: only calls that are safe after fork, then the program.
      int input = ::open("/dev/null", O_RDONLY);
      if (input < 0 || ::dup2(input, STDIN_FILENO) < 0) ::_exit(126);
      if (::dup2(pipeEnds[1], STDOUT_FILENO) < 0) ::_exit(126);
      ::close(pipeEnds[0]);
      ::close(pipeEnds[1]);
      if (::chdir(folder.c_str()) != 0) ::_exit(126);
      if (setup.fileSizeLimit > 0) {
        // Past the limit a write fails with EFBIG instead of the signal ending the program.
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {setup.fileSizeLimit, setup.fileSizeLimit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
      }
      if (setup.withoutRoot && ::geteuid() == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
          ::_exit(126);
        }
      }
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(pipeEnds[1]);
    output_ = pipeEnds[0];
  }
  ~Process() {
    if (pid_ > 0 && !finished_) {
      ::kill(pid_, SIGKILL);
      finish();
    }
    if (output_ >= 0) ::close(output_);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool started() const { return pid_ > 0 && output_ >= 0; }
  void signal(int signalNumber) { ::kill(pid_, signalNumber); }

  // Reads standard output to its end and waits for the program; returns its exit status.
  int finish() {
    char buffer[4096];
    for (;;) {
      ssize_t got = ::read(output_, buffer, sizeof buffer);
      if (got > 0) {
        transcript_.append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        break;
      }
    }
    int waitStatus = 0;
    while (::waitpid(pid_, &waitStatus, 0) < 0 && errno == EINTR) {
    }
    finished_ = true;
    return exitStatusOf(waitStatus);
  }

  const std::string& transcript() const { return transcript_; }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  bool finished_ = false;
  std::string transcript_;
};

// The exit status and the transcript.
using RunResult = std::pair<int, std::string>;

inline RunResult runKestralo(const std::filesystem::path& folder,
                             const std::vector<std::string>& arguments,
                             const ProcessSetup& setup = {}) {
  Process process(folder, arguments, setup);
  if (!process.started()) return {-1, ""};
  int status = process.finish();
  return {status, process.transcript()};
}

// What a shell script left: its exit status, standard output and standard error.
struct ShellResult {
  int status = -1;
  std::string output;
  std::string errors;
};

// Runs `script` with bash in `folder`, standard input from /dev/null unless the script says
// otherwise; "$KESTRALO" names the program under test.
inline ShellResult runShell(const std::filesystem::path& folder, const std::string& script) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  environment.push_back(std::string("KESTRALO=") + KESTRALO_BINARY);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string shell = "/bin/bash", flag = "-c", text = script;
  char* argv[] = {shell.data(), flag.data(), text.data(), nullptr};

  ShellResult result;
  int outputEnds[2], errorEnds[2];
  if (::pipe(outputEnds) != 0) return result;
  if (::pipe(errorEnds) != 0) {
    ::close(outputEnds[0]);
    ::close(outputEnds[1]);
    return result;
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    int input = ::open("/dev/null", O_RDONLY);
    if (input < 0 || ::dup2(input, STDIN_FILENO) < 0) ::_exit(126);
    if (::dup2(outputEnds[1], STDOUT_FILENO) < 0 || ::dup2(errorEnds[1], STDERR_FILENO) < 0) {
      ::_exit(126);
    }
    for (int end : {outputEnds[0], outputEnds[1], errorEnds[0], errorEnds[1]}) ::close(end);
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    ::execve(shell.c_str(), argv, envp.data());
    ::_exit(127);
  }
  ::close(outputEnds[1]);
  ::close(errorEnds[1]);
  // Both pipes are read as their bytes come, so that neither can fill up and stop the script.
  struct pollfd ends[2] = {{outputEnds[0], POLLIN, 0}, {errorEnds[0], POLLIN, 0}};
  std::string* texts[2] = {&result.output, &result.errors};
  for (int open = pid > 0 ? 2 : 0; open > 0;) {
    if (::poll(ends, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (ends[i].fd < 0 || ends[i].revents == 0) continue;
      char buffer[65536];
      ssize_t got = ::read(ends[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        texts[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        ends[i].fd = -1;
        --open;
      }
    }
  }
  ::close(outputEnds[0]);
  ::close(errorEnds[0]);
  if (pid > 0) {
    int waitStatus = 0;
    while (::waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
    }
    result.status = exitStatusOf(waitStatus);
  }
  return result;
}

// Waits until `ready` holds, looking every `interval`; false when `seconds` pass first.
inline bool waitUntil(const std::function<bool()>& ready, int seconds,
                      std::chrono::microseconds interval = std::chrono::milliseconds(10)) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(interval);
  }
  return true;
}

}  // namespace kestralo::testing
