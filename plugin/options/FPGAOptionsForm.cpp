// The options dialog: its resource, the frame's grid rules, the preview and the commit.
#include "plugin/options/FPGAOptionsForm.h"

#include "plugin/flow/ProcessFlow.h"
#include "sdk/DriverDispIds.h"
#include "sdk/FormResource.h"
#include "sdk/HostCall.h"
#include "sdk/Strings.h"

namespace morvel {

namespace {

bool IsUnspecified(std::string_view text) {
  return SameText(text, kUnspecified);
}

bool ShowsUnspecified(const TFPGAOption_Abstract& option) {
  return option.Kind == eFPGAOption_Boolean || option.Kind == eFPGAOption_Enum;
}

// The option's value as the conditions see it.
std::string CurrentValue(const TFPGAOption_Abstract& option) {
  return IsUnspecified(option.TemporaryValue) ? option.GetDefaultValue() : option.TemporaryValue;
}

int64_t ReadLimit(const std::string& text) {
  try {
    return static_cast<int64_t>(std::stod(text));
  } catch (...) {
    return 0;
  }
}

constexpr uint32_t kSilver = 0xC0C0C0;

const TFormResource& Resource() {
  static const TFormResource resource{
      "",
      566,
      741,
      bsDialog,
      {},
      {
          {"TXPExtPanel",
           "Panel_Frame",
           "",
           "",
           0,
           0,
           566,
           453,
           alTop,
           kDefaultAnchors,
           0,
           nullptr,
           nullptr,
           {{"BevelOuter", "bvNone"}}},
          {"TXPCheckBox", "Check_AdvancedMode", "", "Show Advanced Options", 8, 459, 137, 17,
           alNone, kDefaultAnchors, 1, "Check_AdvancedModeClick"},
          {"TXPBitBtn", "Button_Defaults", "", "&Reset To Defaults", 418, 461, 140, 25, alNone,
           akTop | akRight, 2, "Button_DefaultsClick"},
          {"TcxPageControl", "cxPageControl_UserDefined", "", "", 8, 498, 553, 204, alNone,
           akLeft | akTop | akRight | akBottom, 6},
          {"TcxTabSheet", "cxTabSheet_Cmd", "cxPageControl_UserDefined", "Script", 0, 0, 553, 204},
          {"TcxMemo", "Memo_Cmd", "cxTabSheet_Cmd", "", 0, 0, 553, 204, alClient},
          {"TcxTabSheet", "cxTabSheet_Scr", "cxPageControl_UserDefined", "Command Line", 0, 0, 553,
           204},
          {"TcxMemo", "Memo_Scr", "cxTabSheet_Scr", "", 0, 0, 553, 204, alClient},
          {"TXPBitBtn", "ButtonResetFromOptions", "", "Reset From &Options", 8, 708, 140, 25,
           alNone, akLeft | akBottom, 3, "ButtonResetFromOptionsClick"},
          {"TXPBitBtn",
           "Button_OK",
           "",
           "OK",
           402,
           708,
           75,
           25,
           alNone,
           akRight | akBottom,
           4,
           nullptr,
           nullptr,
           {{"Default", "True"}, {"ModalResult", "1"}}},
          {"TXPBitBtn",
           "Button_Cancel",
           "",
           "Cancel",
           483,
           708,
           75,
           25,
           alNone,
           akRight | akBottom,
           5,
           nullptr,
           nullptr,
           {{"Cancel", "True"}, {"ModalResult", "2"}}},
      }};
  return resource;
}

}  // namespace

std::string WrapHint(const std::string& AText) {
  std::string out;
  size_t lineLength = 0;
  bool breakDue = false;
  for (const char c : AText) {
    out += c;
    if (c == '\n') {
      lineLength = 0;
      breakDue = false;
      continue;
    }
    ++lineLength;
    if (lineLength >= 81) breakDue = true;
    if (breakDue && (c == ' ' || c == '\t')) {
      out += '\n';
      lineLength = 0;
      breakDue = false;
    }
  }
  return out;
}

// ---- the frame

TFPGAOptionsFrame::TFPGAOptionsFrame(TControl* AParent, TChangeCallback AOnChange)
    : TPanel(AParent), FChangeCallback(std::move(AOnChange)) {
  // The frame fills its parent panel, and the inspector fills the frame, so the grid takes the
  // whole top area of the dialog.
  Name = "FPGAOptionsFrame";
  SetAlign(alClient);
  Inspector = Add<TPropertyInspector>();
  Inspector->Name = "Inspector";
  Inspector->SetAlign(alClient);
  Inspector->DividerPos = 275;
  Inspector->ShowRowHint = true;
  Inspector->OnDrawCaption = [this](TInspectorRow& r, TInspectorDrawStyle& s) {
    InspectorDrawCaption(r, s);
  };
  Inspector->OnDrawValue = [this](TInspectorRow& r, TInspectorDrawStyle& s) {
    InspectorDrawValue(r, s);
  };
  // The inspector asks this handler before each edit, so a row whose option is disabled cannot be
  // edited.
  Inspector->OnEditing = [this](TInspectorRow& r) { return InspectorEditing(r); };
}

void TFPGAOptionsFrame::SetState_Controls(TFPGAOptions* AOptions, const std::string& ADevice,
                                          const std::string& ATool) {
  // These three fields feed Rebuild, which filters options by device and tool. They must be set
  // before the rebuild that SetState_Advanced_Visible triggers.
  FOptions = AOptions;
  FDevice = ADevice;
  FTool = ATool;
  SetState_Advanced_Visible(true);
  SetState_Enabled();
}

// Rebuilds the grid from scratch. AReset makes each shown row start again from its option's
// default or Unspecified text.
void TFPGAOptionsFrame::Rebuild(bool AReset) {
  Inspector->BeginUpdate();
  Inspector->ClearRows();
  FSectionList.clear();
  if (FOptions != nullptr) {
    // Every option first loses its row link, so an option that the filter or advanced mode now
    // hides keeps no pointer to a row that ClearRows removed. SetState_Enabled only touches
    // options whose Data is set.
    for (int32_t i = 0; i < FOptions->GetOptionCount(); ++i)
      FOptions->GetOptionAt(i)->Data = nullptr;
    const TFPGAFilter filter(FDevice, FTool);
    for (int32_t i = 0; i < FOptions->GetOptionCount(); ++i) {
      TFPGAOption_Abstract& option = *FOptions->GetOptionAt(i);
      // An option is skipped when the device/tool filter rejects it. An advanced option is also
      // skipped while advanced mode is off.
      if (!filter.Applies(option) || (option.Advanced && !FShowedAdvancedMode)) continue;
      AddOptionRow(option, AReset);
    }
  }
  Inspector->FullExpand();
  Inspector->EndUpdate();
}

void TFPGAOptionsFrame::SetState_Advanced_Visible(bool IsVisible) {
  FShowedAdvancedMode = IsVisible;
  Rebuild(false);
}

void TFPGAOptionsFrame::AddOptionRow(TFPGAOption_Abstract& AOption, bool AReset) {
  if (AReset) {
    // On reset, a boolean or enum option that was never loaded goes back to Unspecified. Any other
    // option goes back to its default text.
    AOption.TemporaryValue = !AOption.WasLoaded && ShowsUnspecified(AOption)
                                 ? std::string(kUnspecified)
                                 : AOption.GetDefaultValue();
    AOption.TemporaryActive = true;
  }
  // For an option that was never loaded, "unspecified" is re-derived. It is always true while the
  // option is inactive, and otherwise true only when its pending text is Unspecified.
  if (!AOption.WasLoaded)
    AOption.TemporaryUnspecified =
        AOption.TemporaryActive ? IsUnspecified(AOption.TemporaryValue) : true;
  // The row text is the real value, unless the option is unspecified. Then it is Unspecified for
  // booleans and enums, which offer that item, and the default text for other kinds.
  std::string shown;
  if (!AOption.TemporaryUnspecified)
    shown = AOption.GetValue();
  else
    shown = ShowsUnspecified(AOption) ? std::string(kUnspecified) : AOption.GetDefaultValue();
  AOption.TemporaryValue = shown;

  // Sections are keyed case-insensitively, so "Timing" and "TIMING" share one category. The
  // category caption keeps the first spelling seen.
  const std::string key = UpperCase(AOption.Section);
  TInspectorRow*& category = FSectionList[key];
  if (category == nullptr) category = Inspector->AddCategory(AOption.Section);

  TInspectorRowKind kind = TInspectorRowKind::Text;
  switch (AOption.Kind) {
    case eFPGAOption_Integer: kind = TInspectorRowKind::Spin; break;
    case eFPGAOption_Boolean:
    case eFPGAOption_Enum: kind = TInspectorRowKind::Pick; break;
    default: break;
  }
  TInspectorRow* row = Inspector->AddRow(category, kind, AOption.Name);
  if (AOption.Kind == eFPGAOption_Integer) {
    // Limits are parsed as doubles and truncated: "255.9" gives 255. Text that does not parse
    // gives 0.
    row->MinValue = ReadLimit(AOption.GetMinValue());
    row->MaxValue = ReadLimit(AOption.GetMaxValue());
  } else if (AOption.Kind == eFPGAOption_Boolean) {
    row->Items = {kUnspecified, "False", "True"};
  } else if (AOption.Kind == eFPGAOption_Enum) {
    // Unspecified is always the first pick item, ahead of the comma-separated values.
    row->Items = {kUnspecified};
    for (std::string& v : ParseCommaText(AOption.GetValues())) row->Items.push_back(std::move(v));
    row->CannotClear = true;
  }
  row->Value = shown;
  row->ReadOnly = !AOption.Enabled;
  // Tag and Data link row and option both ways. The draw and edit handlers go from row to option,
  // and SetState_Enabled goes from option to row.
  row->Tag = &AOption;
  row->Hint = WrapHint(AOption.ToolTip);
  row->ShowHint = true;
  row->OnChange = [this](TInspectorRow& r) { RowChanged(r); };
  AOption.Data = row;
}

// Stores the edited text as the option's pending value and notifies the form. It then re-evaluates
// every condition, since other options may depend on this one.
void TFPGAOptionsFrame::RowChanged(TInspectorRow& ARow) {
  auto* option = static_cast<TFPGAOption_Abstract*>(ARow.Tag);
  if (option == nullptr) return;
  option->TemporaryValue = ARow.Value;
  option->TemporaryUnspecified = IsUnspecified(ARow.Value);
  option->TemporaryActive = true;
  if (FChangeCallback) FChangeCallback(option);
  SetState_Enabled();
}

// Each condition names a case that disables the option. "Mode=Fast" disables it while Mode reads
// "fast" (case-insensitive). "Mode!=Fast" disables it while Mode reads anything else. A condition
// with no '=' or an unknown option name also disables it. Only the name side is trimmed.
void TFPGAOptionsFrame::SetState_Enabled() {
  if (FOptions == nullptr) return;
  for (int32_t i = 0; i < FOptions->GetOptionCount(); ++i) {
    TFPGAOption_Abstract& option = *FOptions->GetOptionAt(i);
    bool enabled = true;
    for (const std::string& condition : option.Conditions) {
      // "!=" is looked for first: "A!=1" must not read as A! = 1.
      size_t at = condition.find("!=");
      bool unequal = at != std::string::npos;
      size_t width = 2;
      if (!unequal) {
        at = condition.find('=');
        width = 1;
      }
      if (at == std::string::npos) {
        enabled = false;
        break;
      }
      const TFPGAOption_Abstract* named = FOptions->GetOption(Trim(condition.substr(0, at)));
      if (named == nullptr) {
        enabled = false;
        break;
      }
      // The compared value is the named option's pending text, with Unspecified read as its
      // default, so edits that are not yet committed already take effect.
      const bool same = SameText(CurrentValue(*named), condition.substr(at + width));
      if (unequal ? !same : same) {
        enabled = false;
        break;
      }
    }
    if (option.Enabled != enabled) {
      option.Enabled = enabled;
      if (auto* row = static_cast<TInspectorRow*>(option.Data)) row->ReadOnly = !enabled;
    } else if (auto* row = static_cast<TInspectorRow*>(option.Data)) {
      row->ReadOnly = !enabled;
    }
  }
}

// The null option in the callback tells the form that every option may have changed, not just one.
void TFPGAOptionsFrame::SetState_Default() {
  Rebuild(true);
  SetState_Enabled();
  if (FChangeCallback) FChangeCallback(nullptr);
}

// Writes every option, including ones hidden by the filter or advanced mode. An Unspecified option
// is stored as its default and marked inactive. Any other option stores its pending text and is
// marked active.
void TFPGAOptionsFrame::GetState_Controls() {
  if (FOptions == nullptr) return;
  for (int32_t i = 0; i < FOptions->GetOptionCount(); ++i) {
    TFPGAOption_Abstract& option = *FOptions->GetOptionAt(i);
    const bool unspecified = IsUnspecified(option.TemporaryValue);
    option.TemporaryActive = !unspecified;
    option.SetValue(unspecified ? option.GetDefaultValue() : option.TemporaryValue);
  }
}

void TFPGAOptionsFrame::InspectorDrawCaption(TInspectorRow& ARow, TInspectorDrawStyle& AStyle) {
  // Captions use the same style as values, so a whole row greys or bolds together.
  InspectorDrawValue(ARow, AStyle);
}

void TFPGAOptionsFrame::InspectorDrawValue(TInspectorRow& ARow, TInspectorDrawStyle& AStyle) {
  const auto* option = static_cast<const TFPGAOption_Abstract*>(ARow.Tag);
  if (option == nullptr) return;
  // Disabled options are drawn silver and never bold, whatever their value.
  if (!option->Enabled) {
    AStyle.Bold = false;
    AStyle.Color = kSilver;
    return;
  }
  // "Unspecified" is what the row shows: a boolean left unspecified reads as its mapped
  // default, which differs from the default's own text, yet nothing was changed.
  AStyle.Bold =
      option->GetValue() != option->GetDefaultValue() && !IsUnspecified(option->TemporaryValue);
}

// Rows without an option, such as category rows, are never editable.
bool TFPGAOptionsFrame::InspectorEditing(TInspectorRow& ARow) {
  const auto* option = static_cast<const TFPGAOption_Abstract*>(ARow.Tag);
  return option != nullptr && option->Enabled;
}

// ---- the form

TFPGAOptionsForm::TFPGAOptionsForm(TFPGAOptions* AOptions, TProcessFlowStage* AFlow)
    : FOptions(AOptions), FFlow(AFlow) {
  Name = "FPGAOptionsForm";
  // The handlers are registered before the resource is loaded, because the resource refers to them
  // by these names.
  RegisterEvent("Check_AdvancedModeClick", [this](TControl* s) { Check_AdvancedModeClick(s); });
  RegisterEvent("Button_DefaultsClick", [this](TControl* s) { Button_DefaultsClick(s); });
  RegisterEvent("ButtonResetFromOptionsClick",
                [this](TControl* s) { ButtonResetFromOptionsClick(s); });
  LoadFormResource(*this, Resource());
  SetProperty("Font", "Segoe UI, 8");
  for (const char* memo : {"Memo_Cmd", "Memo_Scr"})
    if (auto* m = dynamic_cast<TcxMemo*>(FindChild(memo)))
      m->OnEditing = [this](TControl* s, bool& canEdit) { Memo_Editing(s, canEdit); };
  Loaded();

  // The frame's change callback regenerates the preview only while synchronized, so text the user
  // typed into a memo is not overwritten.
  FAdvancedOptionsFrame =
      FindChild("Panel_Frame")->Add<TFPGAOptionsFrame>([this](TFPGAOption_Abstract*) {
        if (FOptionsSynchronized) RefreshPreview();
      });
  SetCaption("Options for " + (FFlow != nullptr ? FFlow->StageName() : std::string()));
  const std::string tool = FFlow != nullptr ? FFlow->VendorToolVersion() : std::string();
  std::string device;
  // The device name comes from the stage's driver through a dispatch call. It stays empty without
  // a flow or driver, and is then passed to the frame's filter.
  if (FFlow != nullptr)
    if (const DispatchPtr driver = FFlow->Driver())
      device = Call(driver, dispid::info::GetDeviceName).AsText();
  FAdvancedOptionsFrame->SetState_Controls(FOptions, device, tool);
  auto* advanced = dynamic_cast<TCheckBox*>(FindChild("Check_AdvancedMode"));
  const bool advancedMode = FOptions != nullptr && FOptions->AdvancedMode;
  if (advanced != nullptr) advanced->SetProperty("Checked", advancedMode ? "True" : "False");
  // SetState_Controls already rebuilt the grid with advanced rows shown. This second rebuild
  // applies the stored advanced mode.
  FAdvancedOptionsFrame->SetState_Advanced_Visible(advancedMode);
  // The flag is set to true first, so the call below only changes state, and the button, when
  // custom text exists.
  FOptionsSynchronized = true;
  SetOptionsSynchronized(FOptions == nullptr ||
                         (FOptions->CustomUser_Cmd.empty() && FOptions->CustomUser_Scr.empty()));
  // The button follows the state even when it starts synchronized.
  if (TControl* reset = FindChild("ButtonResetFromOptions"))
    reset->SetEnabled(!FOptionsSynchronized);
  RefreshPreview();
}

void TFPGAOptionsForm::SetOptionsSynchronized(bool AValue) {
  if (AValue == FOptionsSynchronized) return;
  FOptionsSynchronized = AValue;
  if (TControl* reset = FindChild("ButtonResetFromOptions")) reset->SetEnabled(!AValue);
}

void TFPGAOptionsForm::RefreshPreview() {
  // FCmdLineUpdating blocks re-entry while the memos are being filled. Without a flow there is
  // nothing to build.
  if (FCmdLineUpdating || FFlow == nullptr) return;
  std::vector<std::string> cmd;
  std::vector<std::string> scr;
  bool readOnly = true;
  auto* memoCmd = dynamic_cast<TMemo*>(FindChild("Memo_Cmd"));
  auto* memoScr = dynamic_cast<TMemo*>(FindChild("Memo_Scr"));
  if (FFlow->BuildCommandLines(&cmd, &scr, readOnly, false)) {
    // The flag is raised around SetLines so that Memo_Editing treats the programmatic change as
    // not being a user edit.
    FCmdLineUpdating = true;
    if (memoCmd != nullptr) memoCmd->SetLines(cmd);
    if (memoScr != nullptr) memoScr->SetLines(scr);
    FCmdLineUpdating = false;
  }
  // readOnly comes from BuildCommandLines. If building fails, the memos keep their old text, and
  // their enabled state still follows readOnly.
  if (memoCmd != nullptr) memoCmd->SetEnabled(!readOnly);
  if (memoScr != nullptr) memoScr->SetEnabled(!readOnly);
}

void TFPGAOptionsForm::Check_AdvancedModeClick(TControl* Sender) {
  auto* check = dynamic_cast<TCheckBox*>(Sender);
  if (check != nullptr) FAdvancedOptionsFrame->SetState_Advanced_Visible(check->Checked());
}

void TFPGAOptionsForm::Button_DefaultsClick(TControl* /*Sender*/) {
  FAdvancedOptionsFrame->SetState_Default();
}

// Drops the user's custom script and command line, so the preview is regenerated from the options
// again.
void TFPGAOptionsForm::ButtonResetFromOptionsClick(TControl* /*Sender*/) {
  if (FOptions != nullptr) {
    FOptions->CustomUser_Cmd.clear();
    FOptions->CustomUser_Scr.clear();
  }
  SetOptionsSynchronized(true);
  RefreshPreview();
}

void TFPGAOptionsForm::Memo_Editing(TControl* /*Sender*/, bool& CanEdit) {
  // Editing is always allowed, but the first user edit unsynchronizes the form. After that, option
  // changes stop touching the memos and Commit keeps the typed text.
  CanEdit = true;
  if (!FCmdLineUpdating) SetOptionsSynchronized(false);
}

void TFPGAOptionsForm::Commit() {
  // The grid values are written first, even when FOptions is null; the frame returns early in that
  // case.
  FAdvancedOptionsFrame->GetState_Controls();
  if (FOptions == nullptr) return;
  if (auto* advanced = dynamic_cast<TCheckBox*>(FindChild("Check_AdvancedMode")))
    FOptions->AdvancedMode = advanced->Checked();
  // While synchronized, custom text is cleared so the generated lines are used. Otherwise the memo
  // text is stored as the user's own script and command line.
  if (FOptionsSynchronized) {
    FOptions->CustomUser_Cmd.clear();
    FOptions->CustomUser_Scr.clear();
  } else {
    if (auto* m = dynamic_cast<TMemo*>(FindChild("Memo_Cmd"))) FOptions->CustomUser_Cmd = m->Text();
    if (auto* m = dynamic_cast<TMemo*>(FindChild("Memo_Scr"))) FOptions->CustomUser_Scr = m->Text();
  }
}

bool EditFPGAOptions(TFPGAOptions* AOptions, TProcessFlowStage* AFlow) {
  const std::unique_ptr<TFPGAOptionsForm> form(new TFPGAOptionsForm(AOptions, AFlow));
  // Commit runs only on OK. Cancel leaves the options object as it was before the dialog, except
  // for changes the frame made to pending fields.
  if (form->ShowModal() != mrOk) return false;
  form->Commit();
  return true;
}

}  // namespace morvel
