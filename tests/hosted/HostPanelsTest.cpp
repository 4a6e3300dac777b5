// The host's flow panel run display, status bar and dialogs: what the host's state gains shows
// in the panels, and dialogs wait for a person's answer at the screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/Dialogs.h"
#include "core/FlowPanel.h"
#include "core/TextScreen.h"
#include "hosted/HostFixture.h"
#include "sdk/Controls.h"
#include "sdk/HostCall.h"
#include "sdk/HostDispIds.h"

namespace morvel::testing {
namespace {

namespace fs = std::filesystem;
using host::FlowEvent;
using host::RunLine;

using HostPanels = HostFixture;

// Only the kind and the stage are set; every other field keeps the value a default-built FlowEvent
// gives it.
FlowEvent Event(FlowEvent::Kind what, const std::string& stage = {}) {
  FlowEvent e;
  e.What = what;
  e.Stage = stage;
  return e;
}

// The visible host dialog's control of that name; null when no dialog shows.
TControl* DialogControl(const char* name) {
  // Windows that are not forms of the control library give null from the cast and are skipped. The
  // first visible THostDialog decides the answer, so a second dialog below it is never searched.
  for (HWND w = GetTopWindow(nullptr); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
    auto* form = dynamic_cast<TForm*>(TControl::FromHandle(w));
    if (form != nullptr && form->Visible() && form->ClassName() == std::string("THostDialog"))
      return form->FindChild(name);
  }
  return nullptr;
}

// A person at the screen: each turn of the host's loop takes the next step.
void PersonDoes(host::HostState& state, std::vector<std::function<void()>> steps) {
  // The step index sits behind a shared pointer so that every copy of the lambda OnTurn may hold
  // advances one counter. Once the steps run out, each later turn does nothing and still returns
  // true.
  auto next = std::make_shared<size_t>(0);
  state.OnTurn = [next, steps = std::move(steps)] {
    if (*next < steps.size()) steps[(*next)++]();
    return true;
  };
}

void Click(const char* name) {
  TControl* control = DialogControl(name);
  // ASSERT_* in a void helper returns from the helper only; the failure is still recorded against
  // the running test.
  ASSERT_NE(control, nullptr) << name;
  ASSERT_TRUE(SendInput(control->Handle(), R"({"action":"click"})")) << name;
}

TEST_F(HostPanels, RunDisplayClassifiesTheRunsLinesByTheirMessagesAndCountsThem) {
  host::HostState& s = host->Data();
  host::FlowPanels& panels = host->Panels();
  // This message is pushed before any RunStarted event. The refresh below leaves it out of the
  // run's counts, yet the messages panel still shows it at the end.
  s.Messages.push_back({"ProcessFlowError", "Error: before any run", "x", "", "", "", 73});
  panels.Refresh();
  EXPECT_EQ(panels.Errors(), 0) << "messages before a run are not the run's";

  // The stage event becomes the first run line, {"stage", "Map"}, ahead of the output lines
  // streamed after it.
  s.FlowEvents.push_back(Event(FlowEvent::RunStarted));
  s.FlowEvents.push_back(Event(FlowEvent::StageStarted, "Map"));
  const struct {
    const char* line;
    const char* messageClass;
    const char* message;
  } streamed[] = {
      {"Info: reading", "ProcessFlowInfo", "Info: reading"},
      {"  plain tool output", "", ""},
      {"Error: a|b", "ProcessFlowError",
       "Error: a\xC2\xA6"
       "b"},
      {"Warning: w", "ProcessFlowWarning", "Warning: w"},
      {"Critical Warning: c", "[Locked File]", "Critical Warning: c"},
  };
  // Each case streams one output line, and a case with a class also adds a message from stage Map.
  // A line with no message shows with an empty kind. The error message's text holds escaped bytes
  // where its line has a bar, and the Critical Warning carries a class outside the ProcessFlow
  // ones; both lines still get their kinds below.
  for (const auto& c : streamed) {
    s.OutputLines.emplace_back(c.line);
    if (*c.messageClass != 0)
      s.Messages.push_back({c.messageClass, c.message, "Map", "", "", "", 0});
  }
  // Item and Value carry padding that the summary row shows trimmed, as "Logic" and "12".
  FlowEvent item = Event(FlowEvent::SummaryItem);
  item.Category = "Fitter";
  item.Item = " Logic ";
  item.Value = "12 ";
  s.FlowEvents.push_back(item);
  panels.Refresh();
  EXPECT_EQ(panels.RunLines(), (std::vector<RunLine>{{"stage", "Map"},
                                                     {"info", "Info: reading"},
                                                     {"", "  plain tool output"},
                                                     {"error", "Error: a|b"},
                                                     {"warning", "Warning: w"},
                                                     {"warning", "Critical Warning: c"}}));
  // The counts come from the kinds: one error line, and two warning lines from Warning: w and
  // Critical Warning: c. Info lines are not counted.
  EXPECT_EQ(panels.Errors(), 1);
  EXPECT_EQ(panels.Warnings(), 2);
  const std::string screen = host::TextScreen(panels.FlowWindow());
  EXPECT_NE(screen.find("TLabel Label_Counts \"1 error, 2 warnings\""), std::string::npos)
      << screen;
  EXPECT_NE(screen.find("row \"Fitter\" | \"Logic\" | \"12\""), std::string::npos) << screen;
  // The run line keeps the bar of the output line, not the message's text.
  EXPECT_NE(screen.find("row \"error\" | \"Error: a|b\""), std::string::npos) << screen;

  // Finishing the run and starting another empties the run lines and the counts. The messages and
  // output panels keep what they had, including the message from before the first run.
  s.FlowEvents.push_back(Event(FlowEvent::RunFinished));
  s.FlowEvents.push_back(Event(FlowEvent::RunStarted));
  panels.Refresh();
  EXPECT_TRUE(panels.RunLines().empty()) << "a new run starts a clean display";
  EXPECT_EQ(panels.Errors(), 0);
  EXPECT_NE(host::TextScreen(panels.MessagesWindow()).find("\"Error: before any run\""),
            std::string::npos)
      << "the messages panel keeps every message";
  EXPECT_NE(host::TextScreen(panels.OutputWindow()).find("line \"Error: a|b\""), std::string::npos);
}

TEST_F(HostPanels, StatusBarShowsItsPanesAndTheProgressUntilItEnds) {
  host::HostState& s = host->Data();
  host::FlowPanels& panels = host->Panels();
  s.StatusBar[2] = "Running quartus_fit";
  s.ProgressCommands.push_back({dispid::progress::Reset, ""});
  s.ProgressCommands.push_back({dispid::progress::Caption, "Programming"});
  // Forty-five steps after Reset show as 45%, so here each step adds one percent. The newline
  // ending the find below rules out any further mark, such as [hidden], on that line.
  for (int i = 0; i < 45; ++i) s.ProgressCommands.push_back({dispid::progress::Step, ""});
  host->ProcessMessages();
  std::string screen = host::TextScreen(panels.StatusWindow());
  EXPECT_NE(screen.find("TLabel Label_Panes \"Running quartus_fit\""), std::string::npos) << screen;
  EXPECT_NE(screen.find("THostProgressBar Progress \"Programming 45%\"\n"), std::string::npos)
      << screen;
  // Finish followed by End leaves the bar hidden.
  s.ProgressCommands.push_back({dispid::progress::Finish, ""});
  s.ProgressCommands.push_back({dispid::progress::End, ""});
  host->ProcessMessages();
  screen = host::TextScreen(panels.StatusWindow());
  EXPECT_NE(screen.find("THostProgressBar Progress [hidden]"), std::string::npos) << screen;
}

TEST_F(HostPanels, MessageDialogsWaitForThePersonAtTheScreen) {
  const DispatchPtr gui = Call(host->Client(), dispid::client::GetGUIManager).AsObject();
  // With no person at the screen, the dialog returns ResultOk at once and no turn of the loop
  // waits for an answer.
  EXPECT_EQ(Call(gui, dispid::gui::MessageDialog, dispid::dialog::Error, "Download", "x").AsInt(),
            dispid::dialog::ResultOk)
      << "nobody at the screen: told and taken as read";

  host->Windows().SetPersonAtScreen(true);
  std::string seen;
  // The first turn sees the dialog while the call below is blocked in it, and checks that an Error
  // dialog offers no Cancel. The second turn clicks OK, which ends the call.
  PersonDoes(host->Data(), {[&] {
                              seen = host::TextScreen(GetActiveWindow());
                              EXPECT_EQ(DialogControl("Button_Cancel"), nullptr);
                            },
                            [] { Click("Button_OK"); }});
  // The empty caption shows as "Error". Each carriage return in the text shows as a line feed,
  // which TextScreen escapes as \x0A.
  EXPECT_EQ(Call(gui, dispid::gui::MessageDialog, dispid::dialog::Error, "",
                 "Unable To Reset Device:\r\rcheck the cable")
                .AsInt(),
            dispid::dialog::ResultOk);
  EXPECT_EQ(seen,
            "THostDialog MessageDialog \"Error\" [modal]\n"
            "  TLabel Label_Text \"Unable To Reset Device:\\x0A\\x0Acheck the cable\"\n"
            "  TButton Button_OK \"OK\" [focused]\n");

  // The empty first step lets one turn pass with the dialog up before Cancel is clicked. The call
  // then returns mrCancel, and the host records the answer as "Cancel".
  PersonDoes(host->Data(), {[] {}, [] { Click("Button_Cancel"); }});
  EXPECT_EQ(Call(gui, dispid::gui::MessageDialog, dispid::dialog::Confirmation, "Sure?", "Go on?")
                .AsInt(),
            static_cast<int32_t>(mrCancel));
  EXPECT_EQ(host->Data().Dialogs.back().Answer, "Cancel");
}

class FileChooser : public HostFixture {
 protected:
  // Builds allowed/sub/top.rbf, allowed/notes.txt and outside/secret.rbf. It adds allowed/out, a
  // directory link to outside, and allowed/near.rbf, a file link to sub/top.rbf. The process id
  // keeps parallel runs apart, and remove_all clears any tree left from before.
  void SetUp() override {
    HostFixture::SetUp();
    root = fs::path(::testing::TempDir()) / ("chooser-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "allowed" / "sub");
    fs::create_directories(root / "outside");
    for (const fs::path& file : {root / "allowed" / "sub" / "top.rbf",
                                 root / "allowed" / "notes.txt", root / "outside" / "secret.rbf"})
      std::ofstream(file) << "x";
    fs::create_directory_symlink(root / "outside", root / "allowed" / "out");
    fs::create_symlink(root / "allowed" / "sub" / "top.rbf", root / "allowed" / "near.rbf");
  }
  void TearDown() override {
    HostFixture::TearDown();
    fs::remove_all(root);
  }
  std::vector<std::string> Listed() {
    // Each node of the list's JSON description is one row, and its first cell is the name shown.
    const auto d = nlohmann::json::parse(DescribeWindow(DialogControl("List_Files")->Handle()));
    std::vector<std::string> names;
    for (const auto& node : d["nodes"]) names.push_back(node["cells"][0]);
    return names;
  }
  void Pick(const std::string& name) {
    const std::vector<std::string> names = Listed();
    // An absent name gives an index equal to the size, which the assert below catches before any
    // selection is sent.
    const auto at = std::find(names.begin(), names.end(), name) - names.begin();
    ASSERT_LT(at, static_cast<long>(names.size())) << name;
    ASSERT_TRUE(SendInput(DialogControl("List_Files")->Handle(),
                          nlohmann::json{{"action", "select"}, {"path", {at}}}.dump()));
  }
  fs::path root;
};

TEST_F(FileChooser, BrowsesOnlyBelowItsFoldersAndAnswersAFileThere) {
  const struct {
    fs::path path;
    bool inside;
  } cases[] = {
      {root / "allowed", true},
      {root / "allowed" / "sub" / "top.rbf", true},
      {root / "allowed" / "near.rbf", true},
      {root / "allowed" / ".." / "outside" / "secret.rbf", false},
      {root / "allowed" / "out" / "secret.rbf", false},
      {root / "allowed" / "missing.rbf", false},
      {root / "allowedx", false},
  };
  // InsideFolder resolves .. and links before comparing. near.rbf links back inside and
  // out/secret.rbf leads outside. A missing file is not inside. allowedx starts with the same
  // letters but is a sibling, not a child.
  for (const auto& c : cases)
    EXPECT_EQ(host::InsideFolder(root / "allowed", c.path), c.inside) << c.path;

  host->Windows().SetPersonAtScreen(true);
  // root/nowhere does not exist; the first listing still shows the entries of allowed.
  host->Windows().SetBrowsableFolders({root / "allowed", root / "nowhere"});
  std::vector<std::vector<std::string>> seen;
  // allowed lists sub and near.rbf: notes.txt is kept out by the *.RBF filter that index 1
  // selects, and the link out is dropped. sub lists top.rbf. Two clicks on Up from sub end in
  // allowed again, never above it. Opening near.rbf answers its target's canonical path, and the
  // lowercase .rbf names pass the uppercase pattern.
  PersonDoes(
      host->Data(),
      {[&] { seen.push_back(Listed()); }, [&] { Pick("sub"); }, [] { Click("Button_Open"); },
       [&] { seen.push_back(Listed()); }, [] { Click("Button_Up"); }, [] { Click("Button_Up"); },
       [&] { seen.push_back(Listed()); }, [&] { Pick("near.rbf"); }, [] { Click("Button_Open"); }});
  const DispatchPtr gui = Call(host->Client(), dispid::client::GetGUIManager).AsObject();
  const std::string answer =
      Call(gui, dispid::gui::FileOpenDialog, "Choose", "Raw (*.rbf)|*.RBF|All (*.*)|*.*", 1, "")
          .AsText();
  EXPECT_EQ(answer, fs::canonical(root / "allowed" / "sub" / "top.rbf").string());
  const std::vector<std::vector<std::string>> expected{
      {"sub", "near.rbf"}, {"top.rbf"}, {"sub", "near.rbf"}};
  EXPECT_EQ(seen, expected) << "no link out, no file of another type, no way above the folder";

  PersonDoes(host->Data(), {[] {}, [] { Click("Button_Cancel"); }});
  // Cancelling answers an empty path.
  EXPECT_EQ(Call(gui, dispid::gui::FileOpenDialog, "Choose", "", 1, "").AsText(), "");
}

}  // namespace
}  // namespace morvel::testing
