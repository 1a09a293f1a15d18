/*
 * Passes bytes from the input descriptor to the key decoder, at once in NextEvent and with a
 * bounded block in Wait, until end of input or a hard error sets ended_, after which Wait merely
 * sleeps.
 */
#include "machine/StreamHost.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace machine {

void StreamHost::ReadInput(int timeoutMs) {
  if (ended_) return;
  pollfd fd{inFd_, POLLIN, 0};
  int ready = poll(&fd, 1, timeoutMs);
  if (ready < 0 && errno == EINTR) return;
  if (ready <= 0) {
    if (ready < 0) ended_ = true;
    return;
  }
  char buffer[64];
  ssize_t n = read(inFd_, buffer, sizeof buffer);
  if (n > 0)
    decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), clock_.Monotonic());
  else if (n == 0 || (errno != EINTR && errno != EAGAIN))
    ended_ = true;
}

std::optional<InputEvent> StreamHost::NextEvent() {
  if (auto event = decoder_.Next(clock_.Monotonic())) return event;
  ReadInput(0);
  return decoder_.Next(clock_.Monotonic());
}

void StreamHost::Wait(std::chrono::milliseconds timeout) {
  // The wait is cut short so that a pending ESC is decided on time.
  if (auto escWait = decoder_.MillisecondsUntilEscTimeout(clock_.Monotonic()))
    timeout = std::min(timeout, std::chrono::milliseconds(*escWait));
  if (ended_)
    std::this_thread::sleep_for(timeout);
  else
    ReadInput(static_cast<int>(timeout.count()));
}

}  // namespace machine
