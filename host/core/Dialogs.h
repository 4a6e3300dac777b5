// The host's own modal dialogs for a person at a screen: message dialogs and the file chooser.
// They are forms of the control library owned by the main window, so both screens show them
// and a person answers them with input messages; each runs the host's event loop until it is
// answered.
//
// The file chooser browses only the folders it is given (the open projects' folders and those
// named on the command line) and what lies below them: it lists no entry that resolves outside
// them (a symbolic link out, say) and answers no file outside them. A person picks entries from
// the list; no typed path ever reaches the file system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace morvel::host {

class HostWindows;

// The answer a message dialog gives: dispid::dialog::ResultOk, or 2 when cancelled.
int32_t RunMessageDialog(HostWindows& windows, int32_t type, const std::string& caption,
                         const std::string& text);

// The file a person chose, empty when cancelled. The filter is "Name|mask|Name|mask" (masks
// "*.RBF; *.SVF"), filterIndex the selected one counted from 1; the chooser starts in the
// folder of initial when that is allowed.
std::string RunFileChooser(HostWindows& windows, const std::vector<std::filesystem::path>& folders,
                           const std::string& title, const std::string& filter, int32_t filterIndex,
                           const std::string& initial);

// True when path, with every link resolved, is folder or lies below it; false when either
// does not exist.
bool InsideFolder(const std::filesystem::path& folder, const std::filesystem::path& path);

// A file name matches a mask list such as "*.RBF; *.SVF" or "*.*" (without regard to case).
bool MatchesMasks(const std::string& name, const std::string& masks);

}  // namespace morvel::host
