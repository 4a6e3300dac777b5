// Advisory locks between host processes: a lock file that the kernel unlocks when its holder
// ends, however it ends, so a lock left by a process that died is simply free again. The
// holder's process id is written into the file so that a waiting process can name it.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "sdk/UniqueFd.h"

namespace morvel::host {

class FileLock {
 public:
  // Takes the lock of `file` (made when missing), waiting at most `wait` for its holder.
  // Nothing when another process still holds it then; `holder` gets that process's id text.
  // Raises std::runtime_error when the lock file cannot be made.
  static std::optional<FileLock> Acquire(const std::filesystem::path& file,
                                         std::chrono::milliseconds wait,
                                         std::string* holder = nullptr);

  FileLock(FileLock&&) = default;
  FileLock& operator=(FileLock&&) = default;

 private:
  explicit FileLock(TUniqueFd fd) : FFd(std::move(fd)) {}
  TUniqueFd FFd;
};

}  // namespace morvel::host
