// The text screen: forms and foreign windows read through the window system and the describe
// message, shown line by line.
#include <gtest/gtest.h>

#include <string>

#include "core/TextScreen.h"
#include "sdk/Controls.h"
#include "sdk/InstrumentControls.h"
#include "sdk/TreeList.h"

namespace morvel::testing {
namespace {

using host::TextScreen;
using host::TextScreenOfAllWindows;

// Builds a form with nested pages, a memo, a check box, an instrument panel, a combo box, an edit
// and a collapsed section. It then expects one indented line per window in the order the children
// were added, followed by item lines.
TEST(TextScreen, ShowsEachWindowWithItsClassCaptionStateAndContentInChildOrder) {
  TForm form;
  form.Name = "Options";
  form.SetCaption("FPGA Options");
  auto* pages = form.Add<TPageControl>();
  pages->Name = "Pages";
  TTabSheet* general = pages->AddPage("General", "PageGeneral");
  pages->AddPage("Advanced", "PageAdvanced");
  auto* script = general->Add<TMemo>();
  script->Name = "Script";
  script->SetLines({"set_global_assignment -name FAMILY", "\x1b[2J"});
  auto* live = general->Add<TCheckBox>();
  live->Name = "Live";
  live->SetCaption("Live update");
  live->SetChecked(true);
  auto* panel = form.Add<TInstrumentBackgroundPanel>();
  panel->Title = "Hard Device";
  panel->JTAGNumber = 0;
  panel->CoreName = "5SGXEA7N2F45C2N";
  auto* lamp = panel->Add<TInstrumentCheckBox>();
  lamp->SetCaption("Programmed");
  lamp->SetChecked(true);
  lamp->SetEnabled(false);
  auto* speed = form.Add<TComboBox>();
  speed->Items = {"Slow", "Fast"};
  speed->SetItemIndex(1);
  auto* name = form.Add<TEdit>();
  name->SetText("counter");
  name->ReadOnly = true;
  auto* more = form.Add<TCollapsibleSection>();
  more->SetCaption("More");
  more->SetCollapsed(true);
  form.Show();
  name->SetFocus();

  // The inactive page shows as [hidden], and memo lines are escaped. A checked instrument check
  // box shows as "lit", not "checked". The combo box's caption is its selected item. The edit has
  // no Name, so only its class shows.
  EXPECT_EQ(TextScreen(form.Handle()),
            "TForm Options \"FPGA Options\"\n"
            "  TPageControl Pages\n"
            "    tab \"General\" (active)\n"
            "    tab \"Advanced\"\n"
            "    TTabSheet PageGeneral \"General\"\n"
            "      TMemo Script\n"
            "        line \"set_global_assignment -name FAMILY\"\n"
            "        line \"\\x1B[2J\"\n"
            "      TCheckBox Live \"Live update\" [checked]\n"
            "    TTabSheet PageAdvanced \"Advanced\" [hidden]\n"
            "  TInstrumentBackgroundPanel\n"
            "    title \"Hard Device\", JTAG 0, port -1, core \"5SGXEA7N2F45C2N\"\n"
            "    TInstrumentCheckBox \"Programmed\" [disabled, lit]\n"
            "  TComboBox \"Fast\"\n"
            "    item \"Slow\"\n"
            "    item \"Fast\" (selected)\n"
            "  TEdit [focused, read-only]\n"
            "    text \"counter\"\n"
            "  TCollapsibleSection \"More\" [collapsed]\n");

  // Unchecking removes "lit", and hiding the form adds [hidden] to the first line.
  lamp->SetChecked(false);
  form.Hide();
  const std::string after = TextScreen(form.Handle());
  EXPECT_EQ(after.substr(0, after.find('\n')), "TForm Options \"FPGA Options\" [hidden]");
  EXPECT_NE(after.find("    TInstrumentCheckBox \"Programmed\" [disabled]\n"), std::string::npos);
  // A null handle gives an empty screen.
  EXPECT_EQ(TextScreen(nullptr), "");
}

// The hidden "IO Bank #" column appears in no band and in no row, so each row lists only columns 0
// and 2, joined by "|". Sorting column 2 in descending order puts "AW6" before the empty cell. The
// child row shows because its parent is expanded.
TEST(TextScreen, ShowsATreeListsBandsWithTheirColumnsAndTheRowsThatShow) {
  TForm form;
  auto* list = form.Add<TTreeList>();
  list->Name = "PinList";
  list->AddBand("From JTAG Device: 5SGXEA7");
  list->AddBand("Linked By");
  list->AddColumn({.Caption = "Pin Name"});
  list->AddColumn({.Caption = "IO Bank #", .Visible = false});
  list->AddColumn({.Caption = "Pin Number", .Band = 1});
  TTreeListNode* pin = list->AddNode();
  pin->SetValue(0, "LED0");
  pin->SetValue(2, "AW6");
  pin->AddChild()->SetValue(0, "Cell 12");
  pin->SetExpanded(true);
  pin->SetSelected(true);
  list->AddNode()->SetValue(0, "CLK\x1b");
  list->SortBy(2, false);
  form.Show();

  EXPECT_EQ(TextScreen(list->Handle()),
            "TTreeList PinList\n"
            "  band \"From JTAG Device: 5SGXEA7\": \"Pin Name\"\n"
            "  band \"Linked By\": \"Pin Number\" (sorted descending)\n"
            "  row \"LED0\" | \"AW6\"  (1 below, expanded; selected)\n"
            "    row \"Cell 12\" | \"\"\n"
            "  row \"CLK\\x1B\" | \"\"\n");
}

// A window of no control library, whose text and description come from elsewhere.
std::string gDescription;
// Answers the describe message as a text-copy reply. wParam is the buffer size including the
// terminator, and lParam is the buffer. The reply is the full description length even when the
// text was cut short or no buffer was given.
LRESULT ForeignProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_MORVEL_DESCRIBE) {
    // Claims a length of 2^40 without writing anything. The cases show this is read the same as no
    // description.
    if (gDescription == "huge") return LRESULT{1} << 40;
    if (lParam != 0 && wParam > 0) {
      // For example, wParam 5 with a 10-byte description copies 4 bytes and the terminator.
      const size_t n = std::min<size_t>(gDescription.size(), wParam - 1);
      std::copy_n(gDescription.data(), n, reinterpret_cast<char*>(lParam));
      reinterpret_cast<char*>(lParam)[n] = '\0';
    }
    return static_cast<LRESULT>(gDescription.size());
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST(TextScreen, WhatForeignWindowsSayIsDataAndNeverReachesTheTerminalRaw) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = ForeignProc;
  wc.lpszClassName = u"ForeignPanel";
  RegisterClassW(&wc);
  const HWND top = CreateWindowExW(0, u"ForeignPanel", u"Bell\a and \x1b[31mred", WS_VISIBLE, 0, 0,
                                   10, 10, nullptr, nullptr, nullptr, nullptr);
  // The child is created without WS_VISIBLE and with WS_DISABLED, hence "[hidden, disabled]". It
  // shares the same window procedure, so it returns the same description.
  const HWND child = CreateWindowExW(0, u"ForeignPanel", u"", WS_CHILD | WS_DISABLED, 0, 0, 1, 1,
                                     top, nullptr, nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  // An empty, oversized or invalid description falls back to the class name and the escaped window
  // text. In the JSON case, "class" replaces the class name (escaped), and "lit" adds [lit]. Each
  // item is shown as text: 1 as "1", an object by its caption, null as "null". The string "0" in
  // "index" marks no item as selected.
  const struct {
    const char* description;
    const char* screen;
  } cases[] = {
      {"", "ForeignPanel \"Bell\\x07 and \\x1B[31mred\"\n  ForeignPanel [hidden, disabled]\n"},
      {"huge", "ForeignPanel \"Bell\\x07 and \\x1B[31mred\"\n  ForeignPanel [hidden, disabled]\n"},
      {"not json {",
       "ForeignPanel \"Bell\\x07 and \\x1B[31mred\"\n  ForeignPanel [hidden, disabled]\n"},
      {R"({"class":"TFake\u001b","items":[1,{"caption":"\u0007"},null],"index":"0","lit":true})",
       "TFake\\x1B \"Bell\\x07 and \\x1B[31mred\" [lit]\n  item \"1\"\n  item \"\\x07\"\n"
       "  item \"null\"\n"
       "  TFake\\x1B [hidden, disabled, lit]\n    item \"1\"\n    item \"\\x07\"\n"
       "    item \"null\"\n"},
  };
  for (const auto& c : cases) {
    gDescription = c.description;
    EXPECT_EQ(TextScreen(top), c.screen) << c.description;
  }
  // Cleared so the later scan of all windows gets an empty description.
  gDescription.clear();
  EXPECT_NE(TextScreenOfAllWindows().find("ForeignPanel \"Bell"), std::string::npos);
  // Destroying the top window also destroys its child.
  DestroyWindow(top);
}

}  // namespace
}  // namespace morvel::testing
