// Ending the host's children when the host is ended by a signal.
#include "cli/Signals.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

namespace morvel::host {

namespace {

// The parent process id in the text of /proc/N/stat ("N (name) S PPID ..."); the name may hold
// blanks and parentheses, so the last ")" ends it.
long ParentOf(const char* stat, ssize_t length) {
  ssize_t close = -1;
  for (ssize_t i = 0; i < length; ++i)
    if (stat[i] == ')') close = i;
  if (close < 0 || close + 4 >= length) return -1;
  long ppid = 0;
  for (ssize_t i = close + 4; i < length && stat[i] >= '0' && stat[i] <= '9'; ++i)
    ppid = ppid * 10 + (stat[i] - '0');
  return ppid;
}

void EndOnSignal(int sig) {
  EndChildProcesses();
  // Then end as the signal itself would have ended the program.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

void EndChildProcesses() {
  const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc < 0) return;
  const pid_t self = ::getpid();
  alignas(8) char entries[8192];
  for (;;) {
    const long n = ::syscall(SYS_getdents64, proc, entries, sizeof entries);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      // struct linux_dirent64: inode, offset, record length, type, name.
      unsigned short length = 0;
      std::memcpy(&length, entries + at + 16, sizeof length);
      const char* name = entries + at + 19;
      at += length;
      if (name[0] < '1' || name[0] > '9') continue;
      char path[64] = "/proc/";
      size_t p = 6;
      long pid = 0;
      for (const char* c = name; *c != 0 && p + 6 < sizeof path; ++c) {
        if (*c < '0' || *c > '9') {
          pid = -1;
          break;
        }
        pid = pid * 10 + (*c - '0');
        path[p++] = *c;
      }
      if (pid <= 0) continue;
      std::memcpy(path + p, "/stat", 6);
      const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      char stat[512];
      const ssize_t got = ::read(fd, stat, sizeof stat);
      ::close(fd);
      if (got <= 0 || ParentOf(stat, got) != self) continue;
      // The console runner makes each tool the leader of a group of its own.
      ::kill(-static_cast<pid_t>(pid), SIGKILL);
      ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
  }
  ::close(proc);
}

void InstallTerminationHandlers() {
  struct sigaction action {};
  action.sa_handler = EndOnSignal;
  sigemptyset(&action.sa_mask);
  for (const int sig : {SIGTERM, SIGHUP}) ::sigaction(sig, &action, nullptr);
}

}  // namespace morvel::host
