// The one way files of the user are written: the new content goes into a fresh temporary file
// beside the target, which is flushed to disk and then renamed over it, so a save that fails
// halfway leaves the old file whole. A symbolic link is written through to its target; the
// file keeps its permissions; a file that is read-only is refused, not replaced.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace morvel {

// A save that did not happen; the message names the file and the reason. Nothing was changed.
class TSaveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The file a save of `path` changes: the final target of a symbolic link, else the path.
std::filesystem::path SaveTarget(const std::filesystem::path& path);

// Replaces the content of `path` (made when missing). Raises TSaveError.
void SaveFileAtomically(const std::filesystem::path& path, std::string_view content);

}  // namespace morvel
