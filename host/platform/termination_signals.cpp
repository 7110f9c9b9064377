/*
 * Turns SIGTERM and SIGINT into the Qt signal `received`. The handler writes the signal number as
 * one byte into a socket pair, a notifier on the other end wakes the event loop, and readSignal
 * emits once per byte read. The pair is process-wide and shared by every instance.
 */
#include "platform/termination_signals.h"
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_fds[2] = {-1, -1};

void onSignal(int signalNumber) {
  // errno is saved and restored because write may change it while the interrupted code still
  // relies on it.
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signalNumber);
  [[maybe_unused]] ssize_t n = ::write(g_fds[0], &byte, 1);
  errno = saved;
}
} // namespace

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent) {}

TerminationSignals::~TerminationSignals() {
  if (!notifier_) return;
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);
}

bool TerminationSignals::install() {
  if (notifier_) return true;
  // Only the first install in the process makes the pair; later ones reuse it. Non-blocking means
  // neither the handler's write nor the drain loop's read can stall.
  if (g_fds[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_fds) != 0) return false;
  notifier_ = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readSignal);
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);
  return true;
}

void TerminationSignals::readSignal() {
  unsigned char byte = 0;
  while (::read(g_fds[1], &byte, 1) == 1) Q_EMIT received(byte);
}
