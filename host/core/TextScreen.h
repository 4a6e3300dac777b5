// The text screen: a window tree as readable text, for the command line and tests. It reads
// every window only through the window system and the describe message, so the host's own
// windows and the plug-in's forms inside them show alike, and nothing of a form is written for
// the screen.
//
//   THostMainWindow "Morvel Host"
//     TDockingPanel "Pins" [hidden]
//       TPinsForm PinsForm "Pins"
//         TComboBox Speed "Fast" [focused]
//           item "Slow"
//           item "Fast" (selected)
//
// Each window takes a line, indented two blanks per level, its children after it in their
// order: its class (the control's, else the window class), its name, its caption in quotes and
// its state in brackets (hidden, disabled, checked, lit, focused, modal, collapsed, read-only).
// Its content follows one level deeper: items, tabs, text, lines, and an instrument panel's
// title, JTAG number, port and core. Everything read is made printable.
#pragma once

#include <string>

#include "windowing/Windows.h"

namespace morvel::host {

// The window and everything below it; empty for a window that does not exist.
std::string TextScreen(HWND root);
// Every top-level window, in the order they were made, with everything below them.
std::string TextScreenOfAllWindows();

}  // namespace morvel::host
