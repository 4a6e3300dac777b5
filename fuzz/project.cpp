// Host project files from any bytes: a file loads or is refused with ProjectFileError, and what
// loads names its documents by absolute paths.
#include <cstdlib>

#include "FuzzSupport.h"
#include "core/ProjectFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path file = morvel::fuzz::ScratchDir::Write("Fuzz.PrjFpg", data, size);
  try {
    const morvel::host::ProjectData project = morvel::host::LoadProjectFile(file);
    for (const std::filesystem::path& document : project.Documents)
      if (!document.is_absolute()) std::abort();
  } catch (const morvel::host::ProjectFileError&) {
  }
  return 0;
}
