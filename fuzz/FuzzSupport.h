// A scratch folder of the fuzz target's process, for inputs that are read from files.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace morvel::fuzz {

// A folder of this process below the temporary folder, removed when the process ends normally.
// libFuzzer runs inputs one after another in one process, so one file name per use is enough.
class ScratchDir {
 public:
  static const std::filesystem::path& Path() {
    static const ScratchDir dir;
    return dir.FPath;
  }
  // Writes data to a file of the folder, replacing what was there; answers its path.
  static std::filesystem::path Write(const std::string& name, const uint8_t* data, size_t size) {
    const std::filesystem::path path = Path() / name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    if (std::fclose(file) != 0) std::abort();
    return path;
  }

 private:
  ScratchDir() {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / "morvel-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    FPath = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  std::filesystem::path FPath;
};

}  // namespace morvel::fuzz
