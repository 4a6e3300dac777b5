// The pins panel's preview sections and board components.
#include "plugin/gui/PinsPanelPreviews.h"

#include <filesystem>

#include "sdk/HostCall.h"
#include "sdk/HostDispIds.h"
#include "sdk/HostUtil.h"
#include "sdk/Strings.h"

namespace morvel {

namespace {

namespace id = dispid;

// A path as the host names a file: relative ones are resolved against a folder.
bool IsRelativePath(const std::string& APath) {
  return !APath.empty() && APath.find(':') == std::string::npos && APath.rfind("\\\\", 0) != 0 &&
         APath[0] != '/';
}

std::string Normalized(const std::filesystem::path& APath) {
  return APath.lexically_normal().string();
}

}  // namespace

// ---- previews

TPinsPanelPreviews::TPinsPanelPreviews(TControl& AForm)
    : FSection{AForm.FindChild("CollapseSection_SchematicSymbol"),
               AForm.FindChild("CollapseSection_PCBFootprint")},
      FNotFoundPanel{AForm.FindChild("Panel_SchematicSymbolNotFound"),
                     AForm.FindChild("Panel_PCBFootprintNotFound")},
      FNotFoundLabel{AForm.FindChild("Label_SchematicSymbolNotFound"),
                     AForm.FindChild("Label_PCBFootprintNotFound")} {}

void TPinsPanelPreviews::Update(const std::string& AName, const std::string& ALibrary) {
  static const char* const kWhat[2] = {"Schematic symbol", "Footprint model"};
  for (int i = 0; i < 2; ++i) {
    if (FNotFoundLabel[i] != nullptr)
      FNotFoundLabel[i]->SetCaption(std::string(kWhat[i]) + " with library reference " + AName +
                                    " cannot be found in installed libraries." +
                                    " Please install library " + ALibrary +
                                    " and click here to try again.");
    if (FNotFoundPanel[i] != nullptr) FNotFoundPanel[i]->Show();
  }
}

bool TPinsPanelPreviews::Expanded(TPreview APreview) const {
  const auto* section = dynamic_cast<const TCollapsibleSection*>(FSection[APreview]);
  return section != nullptr && !section->Collapsed();
}

void TPinsPanelPreviews::HighlightPins(const std::string& APins) {
  for (const TPreview p : {ePreview_Symbol, ePreview_Footprint})
    if (Expanded(p)) Highlighted[p] = APins;
}

void TPinsPanelPreviews::ShowPinsAsSelected(TPreview APreview, const std::string& APins) {
  Selected[APreview] = APins;
}

void TPinsPanelPreviews::ShowSpecifiedPinsOnly(const std::string& APins) {
  ShownOnly[ePreview_Symbol] = APins;
  ShownOnly[ePreview_Footprint] = APins;
}

// ---- board components

std::string TPCBComponentInfo::GetDescription() const {
  return std::filesystem::path(FProjectPath).filename().string() + " / " + FComponentDesignator;
}

void TPCBComponentInfoManager::UpdateComponentsList() {
  FComponentInfos.clear();
  if (FLibraryReference.empty()) return;
  const DispatchPtr workspace = HostWorkspace();
  if (!workspace) return;
  const std::string target = Normalized(FTargetProjectPath);
  const int32_t projects = Call(workspace, id::workspace::GetProjectCount).AsInt();
  for (int32_t p = 0; p < projects; ++p) {
    const DispatchPtr project = Call(workspace, id::workspace::GetProject, p).AsObject();
    if (!project || !SameText(Call(project, id::document::GetKind).AsText(), "PCBPROJECT"))
      continue;
    DispatchPtr top = Call(project, id::design::GetTopLevelDocument).AsObject();
    if (!top) {
      Call(project, id::design::Compile);
      top = Call(project, id::design::GetTopLevelDocument).AsObject();
    }
    if (!top) continue;
    const std::string projectPath = Call(project, id::project::GetFileName).AsText();
    const std::filesystem::path folder = std::filesystem::path(projectPath).parent_path();
    const int32_t components = Call(top, id::sheet::GetComponentCount).AsInt();
    for (int32_t c = 0; c < components; ++c) {
      const DispatchPtr component = Call(top, id::sheet::GetComponent, c).AsObject();
      if (!component) continue;
      const std::string linked = Call(component, id::component::GetLinkedProjectPath).AsText();
      if (linked.empty()) continue;
      const std::string resolved =
          Normalized(IsRelativePath(linked) ? folder / linked : std::filesystem::path(linked));
      // Matching by library reference comes with the previews; until then a component is
      // offered when it carries the panel's FPGA project.
      if (target.empty() || !SameText(resolved, target)) continue;
      auto info = std::make_unique<TPCBComponentInfo>(
          projectPath, Call(component, id::component::GetDesignator).AsText());
      std::string description = info->GetDescription();
      if (GetPCBComponentInfoFromDescription(description) != nullptr) continue;
      FComponentInfos.emplace_back(std::move(description), std::move(info));
    }
  }
}

const TPCBComponentInfo* TPCBComponentInfoManager::GetPCBComponentInfoFromDescription(
    const std::string& ADescription) const {
  for (const auto& [description, info] : FComponentInfos)
    if (description == ADescription) return info.get();
  return nullptr;
}

void TPCBComponentInfoManager::FillComponentDescriptions(std::vector<std::string>* AList) const {
  if (AList == nullptr) return;
  for (const auto& [description, info] : FComponentInfos) AList->push_back(description);
}

}  // namespace morvel
