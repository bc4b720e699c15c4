#include "platform/signals.h"

#include <signal.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "platform/emergency.h"

namespace kestralo::platform {

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};

volatile std::sig_atomic_t pending = 0;
volatile std::sig_atomic_t windowChanges = 0;

extern "C" void onWindowChange(int) {
  windowChanges = windowChanges + 1;
}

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

// A stop from outside (kill -TSTP; the keyboard's own Ctrl-Z is only a key during the run)
// gives the shell a terminal in its usual mode; when the program is continued, the run's
// mode comes back and the run goes on.
extern "C" void onStopSignal(int) {
  int savedErrno = errno;
  emergency::suspend();
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  ::raise(SIGTSTP);  // the program stops here until it is continued
  ::signal(SIGTSTP, onStopSignal);
  emergency::reapplyRunMode();
  errno = savedErrno;
}

bool ignoredAtStart(int signalNumber) {
  struct sigaction previous;
  return ::sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN;
}

}  // namespace

unsigned windowSizeChanges() {
  static const bool watching = [] {
    struct sigaction action = {};
    action.sa_handler = onWindowChange;
    sigemptyset(&action.sa_mask);
    // A resize only asks for the size to be read again: calls it interrupts go on.
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGWINCH, &action, nullptr) == 0;
  }();
  (void)watching;
  return static_cast<unsigned>(windowChanges);
}

PosixSignals::PosixSignals() {
  struct sigaction action = {};
  action.sa_handler = onEndingSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted calls go on: the run looks at the signal at its next chunk, and a second
  // signal ends a program that is stuck meanwhile.
  action.sa_flags = SA_RESTART;
  for (int signalNumber : kEndingSignals) {
    // A signal that was ignored when the program started (nohup) stays ignored.
    if (!ignoredAtStart(signalNumber)) ::sigaction(signalNumber, &action, nullptr);
  }
  if (!ignoredAtStart(SIGTSTP)) {
    action.sa_handler = onStopSignal;
    ::sigaction(SIGTSTP, &action, nullptr);
  }
  for (int signalNumber : kIgnoredSignals) ::signal(signalNumber, SIG_IGN);
}

PosixSignals::~PosixSignals() {
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGTSTP}) {
    struct sigaction previous;
    if (::sigaction(signalNumber, nullptr, &previous) == 0 &&
        (previous.sa_handler == onEndingSignal || previous.sa_handler == onStopSignal)) {
      ::signal(signalNumber, SIG_DFL);
    }
  }
}

bool isClosedPipe(int error) {
  return error == EPIPE;
}

void endByClosedPipe() {
  ::signal(SIGPIPE, SIG_DFL);
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  ::sigprocmask(SIG_UNBLOCK, &pipe, nullptr);
  ::raise(SIGPIPE);
  std::_Exit(128 + SIGPIPE);  // not reached
}

int PosixSignals::pendingSignal() {
  return pending;
}

int PosixSignals::guardOutput(const std::string& name) {
  return emergency::rememberPartialOutput(name);
}

void PosixSignals::releaseOutput(int guard) {
  emergency::forgetPartialOutput(guard);
}

void PosixSignals::reserveGuards(int count) {
  emergency::reservePartialOutputs(count);
}

}  // namespace kestralo::platform
