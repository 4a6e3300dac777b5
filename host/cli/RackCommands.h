// The instrument rack and the pins panel on the terminal: shown with the text screen and
// driven with input messages, as a person at the screen would; shared by the rack and
// pins-panel commands and the tour.
#pragma once

#include <cstdint>
#include <string>

#include "cli/Cli.h"
#include "cli/WorkingFolder.h"
#include "core/HostApp.h"
#include "windowing/Windows.h"

namespace morvel::host {

// The window below `root` (itself included) whose text is the caption (without regard to
// case), depth first; visible ones only when asked.
HWND FindWindowByCaption(HWND root, const std::string& caption, bool visibleOnly = false);
// Turns the host's event loop for that many milliseconds of the host's clock.
void RunEventLoop(HostApp& host, uint64_t milliseconds);
// Presses the button of that caption in the instrument of a chain position, as a click;
// raises std::runtime_error naming the captions there are when there is none, or it is
// disabled.
void PressInstrumentButton(HostApp& host, size_t index, const std::string& caption);
// The pins panel of a chain position, opened through its instrument's "JTAG Viewer Panel"
// button; raises when the position has no instrument or the panel does not show.
HWND OpenPinsPanel(HostApp& host, size_t index);
// Switches the pins panel's live update on or off through its check box.
void SetPinsPanelLive(HWND panel, bool on);
void PrintRack(HostApp& host);
// Opens and compiles the projects --project names (files or their folders), or without one
// copies of the sample projects in the working folder, and says which it opened.
void OpenProjects(CommandContext& ctx, HostApp& host, WorkingFolder& folder);

}  // namespace morvel::host
