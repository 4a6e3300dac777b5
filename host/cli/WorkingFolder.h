// A working folder of a run under the system's temporary folder, removed at the end unless
// the user keeps it.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace morvel::host {

class WorkingFolder {
 public:
  explicit WorkingFolder(bool keep, const char* prefix = "morvel-") : FKeep(keep) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("cannot make a working folder in " +
                               std::filesystem::temp_directory_path().string());
    FPath = pattern;
  }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;
  ~WorkingFolder() {
    std::error_code ec;
    if (!FKeep) std::filesystem::remove_all(FPath, ec);
  }
  const std::filesystem::path& Path() const { return FPath; }
  void Keep() { FKeep = true; }

 private:
  bool FKeep;
  std::filesystem::path FPath;
};

}  // namespace morvel::host
