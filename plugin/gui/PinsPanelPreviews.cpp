// The pins panel's symbol and footprint previews: finding and installing the device library,
// the "not found" panels, and the pins marked on both previews.
#include "plugin/gui/PinsPanelPreviews.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "plugin/gui/PinsPanel.h"
#include "sdk/DriverDispIds.h"
#include "sdk/HostCall.h"
#include "sdk/HostDispIds.h"
#include "sdk/HostUtil.h"
#include "sdk/Param.h"
#include "sdk/Strings.h"

namespace morvel {

namespace id = dispid;

// The three control arrays are indexed by TPreview, symbol first, and hold whatever FindChild
// returns for the names in the form resource. FSelf is destroyed with this object, after which the
// click handlers' weak copies no longer lock and a late click does nothing.
TPinsPanelPreviews::TPinsPanelPreviews(THardDevicePinsPanel& APanel)
    : FPanel(APanel),
      FSection{APanel.FindChild("CollapseSection_SchematicSymbol"),
               APanel.FindChild("CollapseSection_PCBFootprint")},
      FNotFoundPanel{APanel.FindChild("Panel_SchematicSymbolNotFound"),
                     APanel.FindChild("Panel_PCBFootprintNotFound")},
      FNotFoundLabel{APanel.FindChild("Label_SchematicSymbolNotFound"),
                     APanel.FindChild("Label_PCBFootprintNotFound")},
      FSelf(std::make_shared<TPinsPanelPreviews*>(this)) {
  // Both painters report pin selections to the panel's automation interface; the footprint
  // registers it only if its model editor form was created.
  const DispatchPtr listener(APanel.AutomationInterface());
  FSchSymbol = std::make_unique<TSchComponentPainter>(FSection[ePreview_Symbol], listener);
  FPCBFootprint = std::make_unique<TPCBFootprintPainter>(FSection[ePreview_Footprint]);
  FPCBFootprint->RegisterSelectionChangedListener(listener);
  // A click on a "not found" panel or its text looks the library up again.
  const std::weak_ptr<TPinsPanelPreviews*> self = FSelf;
  // Repeats the last Update with the stored name and library.
  const auto retry = [self](TControl*) {
    if (const auto previews = self.lock()) {
      TPinsPanelPreviews& p = **previews;
      p.Update(std::string(p.FName), std::string(p.FLibrary));
    }
  };
  for (const TPreview p : {ePreview_Symbol, ePreview_Footprint}) {
    FNotFoundPanel[p]->OnClick = retry;
    FNotFoundLabel[p]->OnClick = retry;
  }
}

TPinsPanelPreviews::~TPinsPanelPreviews() = default;

// False both when no child has that name and when the child is not a TCheckBox.
bool TPinsPanelPreviews::Checked(const char* ACheckBox) const {
  const auto* box = dynamic_cast<const TCheckBox*>(FPanel.FindChild(ACheckBox));
  return box != nullptr && box->Checked();
}

// A relative library is looked for in this vendor's folder; a missing device or driver, or an
// OleError from either call, gives an empty name.
std::string TPinsPanelPreviews::VendorName() const {
  if (!FPanel.FMorvelDevice) return {};
  try {
    const DispatchPtr driver = Call(FPanel.FMorvelDevice, id::device::GetDriver).AsObject();
    return driver ? Call(driver, id::info::GetVendorName).AsText() : std::string();
  } catch (const OleError&) {
    return {};
  }
}

// Install and lookup run only while one of the three panel fields is empty, and once all are
// filled later updates reuse them. The results replace all three, empty ones included, so a failed
// lookup is tried again on the next update or click.
void TPinsPanelPreviews::Update(const std::string& AName, const std::string& ALibrary) {
  FName = AName;
  FLibrary = ALibrary;
  if (FPanel.FSchLibraryPath.empty() || FPanel.FFootprintName.empty() ||
      FPanel.FDatafilePath.empty()) {
    // Installing first lets the lookup below find a library that was just installed.
    if (Checked("CheckBox_InstallLibrary"))
      InstallDeviceLibrary(ALibrary, VendorName(), PluginFolder());
    TLibraryModels models = FindLibraryModels(AName, ALibrary);
    FPanel.FSchLibraryPath = std::move(models.SchLibraryPath);
    FPanel.FFootprintName = std::move(models.FootprintName);
    FPanel.FDatafilePath = std::move(models.DatafilePath);
  }
  // Indexed by TPreview: 0 is the symbol, 1 the footprint.
  static const char* const kWhat[2] = {"Schematic symbol", "Footprint model"};
  // Both captions are written even when the models were found, so they are ready whenever a panel
  // is shown later; DrawSymbol may replace the symbol's.
  for (const TPreview p : {ePreview_Symbol, ePreview_Footprint}) {
    std::string text = kWhat[p];
    text.append(" with library reference ").append(AName);
    text.append(" cannot be found in installed libraries. Please install library ");
    text.append(ALibrary).append(" and click here to try again.");
    FNotFoundLabel[p]->SetCaption(text);
  }
  // The symbol needs only its library path; the footprint needs both its name and its data file.
  if (!FPanel.FSchLibraryPath.empty()) {
    ShowNotFound(ePreview_Symbol, false);
    DrawSymbol(AName);
  } else {
    ShowNotFound(ePreview_Symbol, true);
  }
  if (!FPanel.FFootprintName.empty() && !FPanel.FDatafilePath.empty()) {
    ShowNotFound(ePreview_Footprint, false);
    DrawFootprint();
  } else {
    ShowNotFound(ePreview_Footprint, true);
  }
}

// Each preview shows either its panel or its painter, not both.
void TPinsPanelPreviews::ShowNotFound(TPreview APreview, bool ANotFound) {
  FNotFoundPanel[APreview]->SetVisible(ANotFound);
  if (APreview == ePreview_Symbol) {
    if (ANotFound)
      FSchSymbol->Hide();
    else
      FSchSymbol->Show();
  } else {
    if (ANotFound)
      FPCBFootprint->Hide();
    else
      FPCBFootprint->Show();
  }
}

// Only rows with an FPGA net name count, and the stable sort keeps rows whose numbers compare
// equal in their ScanPinLinks_UnSorted order. AList is appended to while AParameters is replaced,
// so callers pass an empty list: pins sorted as 5 then 7 add ",5,7".
void TPinsPanelPreviews::PortPins(std::string& AParameters, std::string& AList) const {
  std::vector<std::pair<std::string, const TScanPinLink*>> ported;
  for (const auto& row : FPanel.ScanPinLinks_UnSorted)
    if (!row->NetName_FPGA.empty()) ported.emplace_back(row->PinNumber_Numeric(), row.get());
  std::stable_sort(ported.begin(), ported.end(),
                   [](const auto& a, const auto& b) { return CompareText(a.first, b.first) < 0; });
  TParameterList parameters;
  for (const auto& [number, row] : ported) {
    // Every ported pin joins the list, including those whose name is left out of the parameters.
    AList += "," + number;
    // A parameter string has no quoting: a name it cannot carry is left as the symbol has it.
    if (row->NetName_FPGA.find('|') == std::string::npos)
      parameters.SetState_AddParameter(number, row->NetName_FPGA);
  }
  AParameters = parameters.GetState();
}

// SetComponent loads the parts only while the painter has none, so a count still at zero after it
// means the load gave no parts.
void TPinsPanelPreviews::DrawSymbol(const std::string& AName) {
  FSchSymbol->SetComponent(AName, FPanel.FSchLibraryPath);
  if (FSchSymbol->FComponentPartCount == 0) {
    // Found, but with nothing to draw: say so rather than show an empty area.
    ShowNotFound(ePreview_Symbol, true);
    FNotFoundLabel[ePreview_Symbol]->SetCaption(
        "Schematic symbol with library reference " + AName + " in " + FPanel.FSchLibraryPath +
        " has no parts to draw. Please correct the library and click here to try again.");
    return;
  }
  std::string parameters;
  std::string list;
  PortPins(parameters, list);
  // The names go on every time, the filter only when the box is checked; otherwise ShownOnly keeps
  // its last list.
  if (Checked("CheckBox_HideUnassignedPins")) {
    FSchSymbol->ShowSpecifiedPinsOnly(list);
    ShownOnly[ePreview_Symbol] = list;
  }
  FSchSymbol->RenameSpecifiedPins(parameters);
}

// The painter reads its name and data file at draw time, so both are set before
// DrawFootprintModel. Footprint pins are filtered but not renamed.
void TPinsPanelPreviews::DrawFootprint() {
  FPCBFootprint->FFootprintDatafilePath = FPanel.FDatafilePath;
  FPCBFootprint->FFootprintName = FPanel.FFootprintName;
  FPCBFootprint->DrawFootprintModel();
  if (Checked("CheckBox_HideUnassignedPins")) {
    std::string parameters;
    std::string list;
    PortPins(parameters, list);
    FPCBFootprint->ShowSpecifiedPinsOnly(list);
    ShownOnly[ePreview_Footprint] = list;
  }
}

// False for a control that is not a TCollapsibleSection as well as for a collapsed one.
bool TPinsPanelPreviews::Expanded(TPreview APreview) const {
  const auto* section = dynamic_cast<const TCollapsibleSection*>(FSection[APreview]);
  return section != nullptr && !section->Collapsed();
}

// A collapsed section neither gets the list nor records it, so its Highlighted entry keeps the one
// sent while it was last expanded.
void TPinsPanelPreviews::HighlightPins(const std::string& APins) {
  if (Expanded(ePreview_Symbol)) {
    FSchSymbol->HighlightPins(APins);
    Highlighted[ePreview_Symbol] = APins;
  }
  if (Expanded(ePreview_Footprint)) {
    FPCBFootprint->HighlightPins(APins);
    Highlighted[ePreview_Footprint] = APins;
  }
}

// Recorded first, whatever the painter does with it.
void TPinsPanelPreviews::ShowPinsAsSelected(TPreview APreview, const std::string& APins) {
  Selected[APreview] = APins;
  if (APreview == ePreview_Symbol)
    FSchSymbol->ShowPinsAsSelected(APins);
  else
    FPCBFootprint->ShowPinsAsSelected(APins);
}

// Sent to both previews whether or not their sections are expanded.
void TPinsPanelPreviews::ShowSpecifiedPinsOnly(const std::string& APins) {
  ShownOnly[ePreview_Symbol] = APins;
  ShownOnly[ePreview_Footprint] = APins;
  FSchSymbol->ShowSpecifiedPinsOnly(APins);
  FPCBFootprint->ShowSpecifiedPinsOnly(APins);
}

}  // namespace morvel
