// Ctrl-C and termination requests handled by a command for as long as it runs: the handler is
// installed on construction and the previous ones come back on destruction.
#pragma once

#include <csignal>

namespace morvel::host {

class StopOnSignals {
 public:
  // The handler may only do what a signal handler may: set an atomic flag, say.
  explicit StopOnSignals(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &FOldInt);
    sigaction(SIGTERM, &action, &FOldTerm);
  }
  StopOnSignals(const StopOnSignals&) = delete;
  StopOnSignals& operator=(const StopOnSignals&) = delete;
  ~StopOnSignals() {
    sigaction(SIGINT, &FOldInt, nullptr);
    sigaction(SIGTERM, &FOldTerm, nullptr);
  }

 private:
  struct sigaction FOldInt {};
  struct sigaction FOldTerm {};
};

}  // namespace morvel::host
