#include "platform/signals.h"

#include <signal.h>

#include <cerrno>
#include <csignal>

#include "platform/emergency.h"

namespace kestralo::platform {

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};

volatile std::sig_atomic_t pending = 0;

extern "C" void onEndingSignal(int signalNumber) {
  if (pending == 0) {
    pending = signalNumber;
    return;
  }
  int savedErrno = errno;
  emergency::cleanUp();
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
  errno = savedErrno;
}

}  // namespace

PosixSignals::PosixSignals() {
  struct sigaction action = {};
  action.sa_handler = onEndingSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted calls go on: the run looks at the signal at its next chunk, and a second
  // signal ends a program that is stuck meanwhile.
  action.sa_flags = SA_RESTART;
  for (int signalNumber : kEndingSignals) {
    // A signal that was ignored when the program started (nohup) stays ignored.
    struct sigaction previous;
    if (::sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
      continue;
    }
    ::sigaction(signalNumber, &action, nullptr);
  }
  for (int signalNumber : kIgnoredSignals) ::signal(signalNumber, SIG_IGN);
}

PosixSignals::~PosixSignals() {
  for (int signalNumber : kEndingSignals) {
    struct sigaction previous;
    if (::sigaction(signalNumber, nullptr, &previous) == 0 &&
        previous.sa_handler == onEndingSignal) {
      ::signal(signalNumber, SIG_DFL);
    }
  }
}

int PosixSignals::pendingSignal() {
  return pending;
}

void PosixSignals::guardOutput(const std::string& name) {
  emergency::rememberPartialOutput(name);
}

void PosixSignals::releaseOutput() {
  emergency::forgetPartialOutput();
}

}  // namespace kestralo::platform
