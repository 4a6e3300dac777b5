// Atomic replacement of a file's content.
#include "sdk/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "sdk/UniqueFd.h"

namespace morvel {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const fs::path& path, const std::string& reason) {
  throw TSaveError("cannot save " + path.string() + ": " + reason);
}

std::string ErrorText(int error) {
  return std::strerror(error);
}

bool WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    content.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

fs::path SaveTarget(const fs::path& path) {
  fs::path target = fs::absolute(path);
  // A chain of links ends at the file they name; a loop is left to the open to report.
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(target, ec))) break;
    const fs::path next = fs::read_symlink(target, ec);
    if (ec) break;
    target = next.is_absolute() ? next : target.parent_path() / next;
    target = target.lexically_normal();
  }
  return target;
}

void SaveFileAtomically(const fs::path& path, std::string_view content) {
  const fs::path target = SaveTarget(path);
  const fs::path folder = target.parent_path();
  mode_t mode = 0666;
  bool keepOwner = false;
  struct stat info {};
  if (::lstat(target.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) Fail(target, "it is not a regular file");
    // Permission bits decide, also for a user whom the system would let write anyway.
    if ((info.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0)
      Fail(target, "the file is read-only");
    mode = info.st_mode & 07777;
    keepOwner = true;
  } else if (errno != ENOENT) {
    Fail(target, ErrorText(errno));
  } else {
    // A new file gets the permissions the user's umask gives.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }

  // mkstemp creates the name exclusively and never follows a link that stands there.
  std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  TUniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd) Fail(target, "no temporary file in " + folder.string() + ": " + ErrorText(errno));
  struct TRemoveTemp {
    std::string Name;
    bool Armed = true;
    ~TRemoveTemp() {
      if (Armed) ::unlink(Name.c_str());
    }
  } removeTemp{temp};

  if (::fchmod(fd.Get(), mode) != 0) Fail(target, ErrorText(errno));
  if (keepOwner && (info.st_uid != ::geteuid() || info.st_gid != ::getegid())) {
    // Only possible for a privileged user; otherwise the file becomes the saver's, as any
    // editor's save does.
    if (::fchown(fd.Get(), info.st_uid, info.st_gid) != 0) {
    }
  }
  if (!WriteAll(fd.Get(), content)) Fail(target, ErrorText(errno));
  if (::fsync(fd.Get()) != 0) Fail(target, ErrorText(errno));
  if (::close(fd.Release()) != 0) Fail(target, ErrorText(errno));
  if (::rename(temp.c_str(), target.c_str()) != 0) Fail(target, ErrorText(errno));
  removeTemp.Armed = false;
  // The rename itself is made durable by flushing the folder; the file is replaced already, so
  // a folder that cannot be flushed is no failure of the save.
  if (TUniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir)
    ::fsync(dir.Get());
}

}  // namespace morvel
