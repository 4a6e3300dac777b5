// The options dialog of a vendor stage against a simulated host: the rows it shows for options
// stored and never stored, the conditions, the defaults, the preview with the user's own script,
// edits refused by the grid, and EditProperties saving on OK.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "hosted/HostFixture.h"
#include "plugin/flow/VendorProcess.h"
#include "plugin/options/FPGAOptionsForm.h"
#include "sdk/FlowDispIds.h"
#include "sdk/HostCall.h"
#include "sdk/HostDispIds.h"

namespace morvel::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Option definitions covering each row kind the dialog draws: a head command, an enum, a flag with
// no kind, a bounded integer with a long tooltip, conditional rows, a hidden advanced option and
// one tied to another tool version.
const char* const kDefinitions = R"(<Options>
  <command pos="head">project_open top</command>
  <section Id="Main">
    <option id="Effort"><kind>enum</kind><flag>E</flag><values>LOW, HIGH</values>
      <default_value>LOW</default_value><command>set EFFORT $E.Value</command></option>
    <option id="Fast"><flag>F</flag><default_value>False</default_value></option>
    <option id="Seed"><kind>integer</kind><flag>SEED</flag><min_value>1</min_value>
      <max_value>10</max_value><default_value>1</default_value>
      <tooltip>Starting point of placement; another seed gives another placement of the same design, often a faster one.</tooltip>
      <command>set SEED $SEED.Value</command></option>
    <option id="Top"><kind>string</kind><flag>TOP</flag><default_value>top</default_value>
      <command>set TOP $TOP.Value</command></option>
  </section>
  <section Id="Rules">
    <option id="Needs Fast"><kind>string</kind><option_if>Fast!=True</option_if></option>
    <option id="Not When High"><kind>string</kind><option_if>Effort=HIGH</option_if></option>
    <option id="Orphan"><kind>string</kind><option_if>Missing=1</option_if></option>
    <option id="Deep"><kind>integer</kind><advanced/><default_value>3</default_value></option>
    <option id="Old Only"><kind>string</kind><tool_version>7.2</tool_version></option>
  </section>
</Options>)";

// A vendor stage whose options are read from Dialog.xml, which SetUp writes into the System
// folder.
class TDialogStage : public TFlowStage_VendorProcess {
 public:
  TDialogStage()
      : TFlowStage_VendorProcess(".in", ".out", ".rpt", "Make", "&Make", "Make it", "Tool", "",
                                 nullptr) {}
  std::string OptionsFileName() override { return "Dialog.xml"; }
  using TFlowStage_VendorProcess::OptionSection;
};

class OptionsDialog : public HostFixture {
 protected:
  // Starts the host with modules, writes the definitions and a project holding one OutputPath
  // line, and tells the stage the project changed so it binds to it.
  void SetUp() override {
    StartHost(/*loadModules=*/true);
    dir.Write("System/Dialog.xml", kDefinitions);
    file = dir.Write("P/p.PrjFpg", "[Project]\nOutputPath=out/top.edf\n");
    host->Workspace()->OpenProject(file);
    stage = ComPtr<TDialogStage>(new TDialogStage);
    stage->SetBasePath((dir / "P/out/top").string());
    Call(DispatchPtr(stage->AsDispatch()), dispid::flow::ProjectChanged, file.string());
  }
  void TearDown() override {
    // The modal pump is cleared so a lambda from one test never runs in the next, and the stage is
    // released before the host it belongs to.
    TForm::SetModalPump(nullptr);
    stage = nullptr;
    HostFixture::TearDown();
  }
  // Writes straight into the project, bypassing the dialog, to set up values the dialog must then
  // show.
  void Store(const std::string& name, const std::string& value) {
    Call(stage->GetProject(), dispid::options::Write, stage->OptionSection(), name, value);
  }
  // The dialog as the stage opens it, with the values of the project.
  std::unique_ptr<TFPGAOptionsForm> Open() {
    // Options are reloaded from the project first, so values stored by Store before Open appear in
    // the grid.
    stage->Options->LoadFromProject(stage->GetProject(), stage->OptionSection());
    auto form = std::make_unique<TFPGAOptionsForm>(stage->Options.get(), stage.Get());
    form->Show();
    return form;
  }
  static json Rows(TFPGAOptionsForm& form) {
    return json::parse(DescribeWindow(form.FAdvancedOptionsFrame->Inspector->Handle()))["rows"];
  }
  static json Row(TFPGAOptionsForm& form, const std::string& caption) {
    // Returns a null json when no row has that caption, which the tests use to check a row is
    // hidden.
    for (const json& r : Rows(form))
      if (r["caption"] == caption) return r;
    return json();
  }
  // Returns whether the grid accepted the edit.
  static bool Edit(TFPGAOptionsForm& form, const std::string& row, const std::string& text) {
    return SendInput(form.FAdvancedOptionsFrame->Inspector->Handle(),
                     json{{"action", "edit"}, {"row", row}, {"text", text}}.dump());
  }
  std::string Stored(const std::string& name) {
    // "(none)" comes back when the key was never written, which tells an absent value from an
    // empty one.
    return Call(stage->GetProject(), dispid::options::Read, stage->OptionSection(), name, "(none)")
        .AsText();
  }

  fs::path file;
  ComPtr<TDialogStage> stage;
};

// An enum or flag without a stored value shows "Unspecified", even where a default exists, while
// integer and string rows show their default.
TEST_F(OptionsDialog, NeverStoredOptionsShowUnspecifiedOrTheirDefaultAndOkStoresOnlyValues) {
  auto form = Open();
  EXPECT_EQ(form->Caption(), "Options for Make");
  EXPECT_EQ(Row(*form, "Effort")["value"], "Unspecified");
  EXPECT_EQ(Row(*form, "Effort")["items"], (json{"Unspecified", "LOW", "HIGH"}));
  EXPECT_EQ(Row(*form, "Fast")["value"], "Unspecified");
  EXPECT_EQ(Row(*form, "Seed")["value"], "1");
  EXPECT_EQ(Row(*form, "Seed")["min"], 1);
  EXPECT_EQ(Row(*form, "Top")["value"], "top");
  EXPECT_EQ(Row(*form, "Seed")["hint"],
            "Starting point of placement; another seed gives another placement of the same design, "
            "\noften a faster one.")
      << "wrapped after the blank that follows 81 characters";
  // Rows for another tool version and hidden advanced rows are absent from the grid, not merely
  // read-only.
  EXPECT_TRUE(Row(*form, "Old Only").is_null()) << "an option for another tool version";
  EXPECT_TRUE(Row(*form, "Deep").is_null()) << "advanced options hidden";
  // After commit and save, Unspecified options stay absent from the project and only real values
  // such as Seed 1 and Top top are written.
  form->Commit();
  stage->Options->SaveToProject(stage->GetProject(), stage->OptionSection());
  EXPECT_EQ(Stored("Effort"), "(none)");
  EXPECT_EQ(Stored("Fast"), "(none)");
  EXPECT_EQ(Stored("Seed"), "1");
  EXPECT_EQ(Stored("Top"), "top");
}

// A row is read-only while its condition holds or when the condition names an option that does not
// exist.
TEST_F(OptionsDialog, ConditionsMakeRowsReadOnly) {
  auto form = Open();
  EXPECT_EQ(Row(*form, "Needs Fast")["readonly"], true) << "Fast!=True while Fast is False";
  EXPECT_EQ(Row(*form, "Not When High")["readonly"], false);
  EXPECT_EQ(Row(*form, "Orphan")["readonly"], true) << "a condition naming no option";
  EXPECT_TRUE(Edit(*form, "Fast", "True"));
  EXPECT_EQ(Row(*form, "Needs Fast")["readonly"], false);
  // Row names and enum values are matched in any case: "effort" and "high" set Effort to HIGH.
  EXPECT_TRUE(Edit(*form, "effort", "high")) << "any case";
  EXPECT_EQ(Row(*form, "Effort")["value"], "HIGH");
  EXPECT_EQ(Row(*form, "Not When High")["readonly"], true);
  EXPECT_EQ(Row(*form, "Not When High")["color"], "#C0C0C0");
  EXPECT_FALSE(Edit(*form, "Not When High", "x")) << "a read-only row takes no edit";
  // A value that differs from its default is shown in bold.
  EXPECT_EQ(Row(*form, "Effort")["bold"], true) << "changed from its default";
}

// Each bad value must be explained by EditProblem and refused by the grid, and an unknown row
// refuses every edit.
TEST_F(OptionsDialog, TheGridRefusesValuesItsRowsCannotTake) {
  auto form = Open();
  TPropertyInspector& grid = *form->FAdvancedOptionsFrame->Inspector;
  const struct {
    const char* row;
    const char* text;
    const char* says;
  } cases[] = {
      {"Seed", "many", "a whole number"},
      {"Seed", "11", "from 1 to 10"},
      {"Effort", "MEDIUM", "one of: Unspecified, LOW, HIGH"},
      {"Effort", "", "cannot be cleared"},
  };
  for (const auto& c : cases) {
    EXPECT_NE(grid.EditProblem(*grid.FindRow(c.row), c.text).find(c.says), std::string::npos)
        << c.row << "=" << c.text;
    EXPECT_FALSE(Edit(*form, c.row, c.text));
  }
  EXPECT_FALSE(Edit(*form, "Nonexistent", "1"));
  EXPECT_EQ(Row(*form, "Seed")["value"], "1") << "nothing changed";
}

TEST_F(OptionsDialog, DefaultsLeaveHiddenAdvancedOptionsAlone) {
  // Hidden Deep holds 9 and Seed holds 7 before the dialog opens.
  Store("Deep", "9");
  Store("Seed", "7");
  auto form = Open();
  // Defaults resets visible rows, Seed 7 to 1, while the hidden Deep keeps 9 through the commit.
  ASSERT_TRUE(SendInput(form->FindChild("Button_Defaults")->Handle(), R"({"action":"click"})"));
  EXPECT_EQ(Row(*form, "Seed")["value"], "1");
  form->Commit();
  EXPECT_EQ(stage->Options->GetOption("Deep")->GetValue(), "9");
  EXPECT_EQ(stage->Options->GetOption("Seed")->GetValue(), "1");
  ASSERT_TRUE(SendInput(form->FindChild("Check_AdvancedMode")->Handle(), R"({"action":"click"})"));
  EXPECT_EQ(Row(*form, "Deep")["value"], "9") << "advanced rows show once switched on";
}

TEST_F(OptionsDialog, TheUsersOwnScriptShowsUntilResetFromOptions) {
  // A script stored by the user is shown in place of the one built from options, one memo line per
  // stored line.
  Store("CustomOptionsUser_Cmd", "my own#0D#0Ascript");
  auto form = Open();
  TControl* reset = form->FindChild("ButtonResetFromOptions");
  auto* memo = dynamic_cast<TMemo*>(form->FindChild("Memo_Cmd"));
  // While the user's script stands, the reset button is enabled and the memo is disabled.
  EXPECT_TRUE(reset->Enabled());
  EXPECT_EQ(memo->Lines(), (std::vector<std::string>{"my own", "script"}));
  EXPECT_FALSE(memo->Enabled()) << "the stage's text is read-only";
  // Reset discards the user's script: the memo shows the built script starting with the head
  // command, and the button turns off.
  ASSERT_TRUE(SendInput(reset->Handle(), R"({"action":"click"})"));
  EXPECT_FALSE(reset->Enabled());
  EXPECT_EQ(memo->Lines().front(), "project_open top");
  EXPECT_TRUE(form->OptionsSynchronized());
}

// Runs EditProperties twice, Cancel first, so a stored 7 after OK cannot be left over from the
// Cancel run.
TEST_F(OptionsDialog, EditPropertiesSavesOnOkAndNothingOnCancel) {
  for (const char* button : {"Button_Cancel", "Button_OK"}) {
    // The host's event loop turn while the dialog is up: a person edits and presses a button.
    TForm::SetModalPump([button] {
      for (HWND w = GetTopWindow(nullptr); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
        auto* form = dynamic_cast<TFPGAOptionsForm*>(TControl::FromHandle(w));
        if (form == nullptr || !form->Visible()) continue;
        SendInput(form->FAdvancedOptionsFrame->Inspector->Handle(),
                  R"({"action":"edit","row":"Seed","text":"7"})");
        SendInput(form->FindChild(button)->Handle(), R"({"action":"click"})");
      }
      return true;
    });
    Call(DispatchPtr(stage->AsDispatch()), dispid::flow::EditProperties);
    // Cancel leaves Seed unwritten; OK stores the edited 7.
    EXPECT_EQ(Stored("Seed"), std::string(button) == "Button_OK" ? "7" : "(none)") << button;
  }
  // Saving options must rewrite only its own section, keeping the project's OutputPath line.
  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("OutputPath=out/top.edf\n"), std::string::npos) << "other lines stay";
}

}  // namespace
}  // namespace morvel::testing
