// The options dialog of a vendor stage: a property grid of the stage's FPGA options grouped by
// section (the frame), the advanced switch, the defaults, and a preview of the script and
// command line the options produce.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "plugin/options/FPGAOptions.h"
#include "sdk/ExternalForms.h"
#include "sdk/PropertyInspector.h"
#include "sdk/ThemedControls.h"

namespace morvel {

class TProcessFlowStage;

// The value text a boolean or enumerated option shows while the user leaves it to the tool.
inline constexpr const char* kUnspecified = "Unspecified";

class TFPGAOptionsFrame : public TPanel {
 public:
  using TChangeCallback = std::function<void(TFPGAOption_Abstract* AOption)>;
  TFPGAOptionsFrame(TControl* AParent, TChangeCallback AOnChange);
  const char* ClassName() const override { return "TFPGAOptionsFrame"; }

  void SetState_Controls(TFPGAOptions* AOptions, const std::string& ADevice,
                         const std::string& ATool);
  void SetState_Advanced_Visible(bool IsVisible);
  void SetState_Enabled();
  void SetState_Default();
  void GetState_Controls();

  TPropertyInspector* Inspector = nullptr;

 private:
  void Rebuild(bool AReset);
  void AddOptionRow(TFPGAOption_Abstract& AOption, bool AReset);
  void RowChanged(TInspectorRow& ARow);
  void InspectorDrawCaption(TInspectorRow& ARow, TInspectorDrawStyle& AStyle);
  void InspectorDrawValue(TInspectorRow& ARow, TInspectorDrawStyle& AStyle);
  bool InspectorEditing(TInspectorRow& ARow);

  std::string FDevice;
  std::string FTool;
  TFPGAOptions* FOptions = nullptr;
  bool FShowedAdvancedMode = false;
  std::map<std::string, TInspectorRow*> FSectionList;
  TChangeCallback FChangeCallback;
};

class TFPGAOptionsForm : public TServerDialog {
 public:
  // AFlow is the stage whose options these are: its name, tool version, driver and command
  // lines.
  TFPGAOptionsForm(TFPGAOptions* AOptions, TProcessFlowStage* AFlow);
  const char* ClassName() const override { return "TFPGAOptionsForm"; }

  bool OptionsSynchronized() const { return FOptionsSynchronized; }
  void SetOptionsSynchronized(bool AValue);
  // The user's choices into the options (on OK).
  void Commit();

  TFPGAOptionsFrame* FAdvancedOptionsFrame = nullptr;

 private:
  void RefreshPreview();
  void Check_AdvancedModeClick(TControl* Sender);
  void Button_DefaultsClick(TControl* Sender);
  void ButtonResetFromOptionsClick(TControl* Sender);
  void Memo_Editing(TControl* Sender, bool& CanEdit);

  TFPGAOptions* FOptions;
  TProcessFlowStage* FFlow;
  bool FOptionsSynchronized = false;
  bool FCmdLineUpdating = false;
};

// Runs the dialog modally; on OK commits and answers true. The form is freed either way.
bool EditFPGAOptions(TFPGAOptions* AOptions, TProcessFlowStage* AFlow);

// Wraps a tool tip for a hint: once a line has 81 characters, it breaks after the next blank
// or tab.
std::string WrapHint(const std::string& AText);

}  // namespace morvel
