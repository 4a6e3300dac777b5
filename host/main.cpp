// morvel-host: the simulated host application. It loads the Stratix V plug-in from its
// installation folder and talks to the drivers only through Invoke, as the real host does.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "cli/Cli.h"
#include "cli/Signals.h"

int main(int argc, char** argv) {
  // Line by line, so that what goes to standard output and what goes to standard error (dialogs,
  // progress) stay in order when both go to one file or pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  morvel::host::InstallTerminationHandlers();
  try {
    const int status = morvel::host::RunCommandLine(argc, argv);
    // Output that did not reach its reader (a full disk, a closed pipe) is a failure even when
    // the command itself went well.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
      std::fprintf(stderr, "morvel-host: cannot write the output: %s\n", std::strerror(errno));
      return morvel::host::kExitFailure;
    }
    return status;
  } catch (const morvel::host::UsageError& e) {
    std::fprintf(stderr, "morvel-host: %s\n", e.what());
    return morvel::host::kExitUsage;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "morvel-host: %s\n", e.what());
    return morvel::host::kExitFailure;
  }
}
