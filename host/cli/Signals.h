// The host's end on a signal: every child process it started (the vendor tools and their
// process groups) ends with it, so no tool keeps running without its host.
#pragma once

namespace morvel::host {

// Ends every child of this process and its process group at once. Async-signal-safe: it only
// reads /proc with system calls and sends signals.
void EndChildProcesses();

// SIGTERM and SIGHUP end the children, then the host, as the signal would have.
void InstallTerminationHandlers();

}  // namespace morvel::host
