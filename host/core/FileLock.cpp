// Lock files held with flock.
#include "core/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace morvel::host {

std::optional<FileLock> FileLock::Acquire(const std::filesystem::path& file,
                                          std::chrono::milliseconds wait, std::string* holder) {
  // O_NOFOLLOW: a link planted at the lock's name must not make us create or lock elsewhere.
  TUniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!fd)
    throw std::runtime_error("cannot make the lock file " + file.string() + ": " +
                             std::strerror(errno));
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) break;
    if (errno != EWOULDBLOCK && errno != EINTR)
      throw std::runtime_error("cannot lock " + file.string() + ": " + std::strerror(errno));
    if (std::chrono::steady_clock::now() >= deadline) {
      if (holder != nullptr) {
        char text[32] = {};
        const ssize_t n = ::pread(fd.Get(), text, sizeof text - 1, 0);
        *holder = n > 0 ? std::string(text, static_cast<size_t>(n)) : std::string();
        while (!holder->empty() && (holder->back() == '\n' || holder->back() == ' '))
          holder->pop_back();
      }
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd.Get(), 0) == 0 && ::pwrite(fd.Get(), pid.data(), pid.size(), 0) < 0) {
    // The id is only for messages to a waiting process; the lock holds without it.
  }
  return FileLock(std::move(fd));
}

}  // namespace morvel::host
