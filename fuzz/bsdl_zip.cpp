// A BSDL file looked up beside a zipped copy of any bytes: extraction writes nothing but plain
// files straight into the temporary folder, leaves no half-written file behind, and the lookup
// answers the extracted file or nothing.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "plugin/bsdl/BSDL.h"

namespace {

namespace fs = std::filesystem;

void Check(bool condition) {
  if (!condition) std::abort();
}

struct Folders {
  fs::path Library;  // where the archive lies beside the missing file
  fs::path Temp;     // the temporary folder the lookup extracts into
};

const Folders& Setup() {
  static const Folders folders = [] {
    Folders f{morvel::fuzz::ScratchDir::Path() / "Library",
              morvel::fuzz::ScratchDir::Path() / "Temp"};
    fs::create_directory(f.Library);
    fs::create_directory(f.Temp);
    // The lookup's temporary folder is the process's.
    if (::setenv("TMPDIR", f.Temp.c_str(), 1) != 0) std::abort();
    return f;
  }();
  return folders;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Folders& f = Setup();
  const fs::path archive = f.Library / "Device.Zip";
  {
    FILE* file = std::fopen(archive.c_str(), "wb");
    if (file == nullptr || (size > 0 && std::fwrite(data, 1, size, file) != size) ||
        std::fclose(file) != 0)
      std::abort();
  }
  const std::string found =
      morvel::TBSDLEntity::FindFullBSDLPath((f.Library / "Device.bsd").string());
  Check(found.empty() || (fs::path(found).parent_path() == f.Temp &&
                          morvel::SameText(fs::path(found).filename().string(), "Device.bsd")));

  for (const fs::directory_entry& entry : fs::directory_iterator(f.Temp)) {
    Check(entry.is_regular_file() && !entry.is_symlink());
    Check(entry.path().filename().string().rfind(".bsdl-", 0) != 0);
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(f.Library))
    Check(entry.path() == archive);
  // Every input starts from an empty temporary folder.
  for (const fs::directory_entry& entry : fs::directory_iterator(f.Temp)) fs::remove(entry.path());
  return 0;
}
