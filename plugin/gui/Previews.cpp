// The symbol and footprint painters, the device library's lookup and installation, and the
// board components that can carry the device.
#include "plugin/gui/Previews.h"

#include <filesystem>

#include "sdk/HostCall.h"
#include "sdk/HostDispIds.h"
#include "sdk/HostUtil.h"
#include "sdk/Platform.h"
#include "sdk/Strings.h"

namespace morvel {

namespace {

namespace id = dispid;

// Returns null when there is no host client; otherwise whatever the client gives back for that
// name.
DispatchPtr ServerModule(const std::string& AName) {
  const DispatchPtr client = HostClient();
  return client ? Call(client, id::client::GetServerModule, AName).AsObject() : nullptr;
}

// Looked up again on each call; callers treat null as no library manager.
DispatchPtr LibraryManager() {
  return ModuleObject("IntegratedLibrary.dll", "LibApi_GetLibraryManager");
}

// "A" to "Z", then "AA", "AB", ...: a component may have more parts than letters.
std::string PartLetters(int32_t AIndex) {
  // Bijective base 26, built from the last letter forwards: index 0 gives "A", 25 gives "Z", and
  // 27 gives n = 28, which yields "B" and then n = 1, "A", so "AB".
  std::string letters;
  for (int32_t n = AIndex + 1; n > 0; n = (n - 1) / 26)
    letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
  return letters;
}

// Purely lexical, touching no file: "a/./b/../c" becomes "a/c".
std::string Normalized(const std::filesystem::path& APath) {
  return APath.lexically_normal().string();
}

}  // namespace

// ---- the symbol

TSchComponentPainter::TSchComponentPainter(TControl* aParent, DispatchPtr APinSelectionListener)
    : FParent(aParent), FPinSelectionListener(std::move(APinSelectionListener)) {
  // LoadParts adds one tab per part of the component to this page control.
  FTabSheetsHolder = aParent->Add<TPageControl>();
  FTabSheetsHolder->Name = "PageControl_SchematicSymbol";
  FTabSheetsHolder->SetAlign(alClient);
  FTabSheetsHolder->DoubleBuffered = false;
}

// The lists hold pointers to tabs and holders that the page control owns, so they are emptied
// before it is removed from the parent.
TSchComponentPainter::~TSchComponentPainter() {
  // The tabs and their embedded views go with the page control.
  FTabSheetList.clear();
  FExternalFormComponentList.clear();
  FParent->RemoveChild(FTabSheetsHolder);
}

// Parts are loaded only while the count is zero: once loaded, a later call with another name or
// library draws into the existing tabs, and a failed load leaves zero so the next call tries
// again.
void TSchComponentPainter::SetComponent(const std::string& AComponentName,
                                        const std::string& AComponentLibPath) {
  FComponentName = AComponentName;
  FComponentLibPath = AComponentLibPath;
  if (FComponentPartCount == 0) LoadParts();
  DrawComponentPart();
}

// One tab, named "Part A", "Part B" and so on, and one holder per part; a negative count is taken
// as zero.
void TSchComponentPainter::LoadParts() {
  const DispatchPtr sch = ServerModule("Sch");
  if (!sch) return;
  const DispatchPtr component =
      Call(sch, id::schserver::GetLibraryComponent, FComponentName, FComponentLibPath).AsObject();
  if (!component) return;
  const int32_t parts = Call(component, id::libcomponent::GetPartCount).AsInt();
  // The library component is freed as soon as its count is read; each view draws it by name and
  // path later.
  Call(sch, id::schserver::FreeLibraryComponent, component);
  FComponentPartCount = parts > 0 ? parts : 0;
  for (int32_t i = 0; i < FComponentPartCount; ++i) {
    TTabSheet* tab = FTabSheetsHolder->AddPage("Part " + PartLetters(i));
    auto* holder = tab->Add<TExternalFormComponent>();
    holder->SetAlign(alClient);
    holder->DoubleBuffered = true;
    FTabSheetList.push_back(tab);
    FExternalFormComponentList.push_back(holder);
    const DispatchPtr view = Call(sch, id::schserver::CreatePainterView).AsObject();
    // The tab and holder stay even when no view is created; Views and DrawComponentPart skip a
    // holder without a form.
    if (!view) continue;
    if (FPinSelectionListener)
      Call(view, id::painter::SetPinSelectionListener, FPinSelectionListener);
    holder->SetExternalForm(view);
  }
}

// Only holders that received a view, in tab order.
std::vector<DispatchPtr> TSchComponentPainter::Views() const {
  std::vector<DispatchPtr> views;
  views.reserve(FExternalFormComponentList.size());
  for (const TExternalFormComponent* holder : FExternalFormComponentList)
    if (holder->ExternalForm()) views.push_back(holder->ExternalForm());
  return views;
}

// The part number counts every holder, with or without a view, so each view draws the part its tab
// names: the first tab draws part 1.
void TSchComponentPainter::DrawComponentPart() {
  int32_t part = 0;
  for (const TExternalFormComponent* holder : FExternalFormComponentList) {
    ++part;
    if (holder->ExternalForm())
      Call(holder->ExternalForm(), id::painter::DrawComponent, FComponentName, FComponentLibPath,
           part);
  }
}

void TSchComponentPainter::HighlightPins(const std::string& APinNameList) {
  // Pure red on black, as the schematic editor marks pins.
  for (const DispatchPtr& view : Views())
    Call(view, id::painter::HighlightPins, APinNameList, 255, 0);
}

void TSchComponentPainter::ShowSpecifiedPinsOnly(const std::string& APinNameList) {
  for (const DispatchPtr& view : Views())
    Call(view, id::painter::ShowSpecifiedPinsOnly, APinNameList);
}

void TSchComponentPainter::ShowPinsAsSelected(const std::string& APinNameList) {
  for (const DispatchPtr& view : Views()) Call(view, id::painter::ShowPinsAsSelected, APinNameList);
}

void TSchComponentPainter::RenameSpecifiedPins(const std::string& APinNamesParam) {
  for (const DispatchPtr& view : Views())
    Call(view, id::painter::RenameSpecifiedPins, APinNamesParam);
}

void TSchComponentPainter::Hide() {
  FTabSheetsHolder->Hide();
}

void TSchComponentPainter::Show() {
  FTabSheetsHolder->Show();
}

// ---- the footprint

TPCBFootprintPainter::TPCBFootprintPainter(TControl* aParent) : FParent(aParent) {
  // Any step that yields null stops here and leaves FExternalForm null, which turns every later
  // drawing and pin call into a no-op.
  FExternalFormComponent = aParent->Add<TExternalFormComponent>();
  FExternalFormComponent->Name = "ExternalForm_PCBFootprint";
  FExternalFormComponent->SetAlign(alClient);
  FExternalFormComponent->DoubleBuffered = true;
  const DispatchPtr types = ModuleObject("IntegratedLibrary.dll", "LibApi_GetModelTypeManager");
  const DispatchPtr type =
      types ? Call(types, id::modeltypes::GetModelType, FModelType).AsObject() : nullptr;
  if (!type) return;
  ServerModule(Call(type, id::modeltype::GetServerName).AsText());
  FModelEditor = Call(type, id::modeltype::GetEditor).AsObject();
  if (!FModelEditor) return;
  FExternalForm = Call(FModelEditor, id::modeleditor::GetExternalForm).AsObject();
  if (FExternalForm) FExternalFormComponent->SetExternalForm(FExternalForm);
}

// Removes only the holder added in the constructor.
TPCBFootprintPainter::~TPCBFootprintPainter() {
  FParent->RemoveChild(FExternalFormComponent);
}

// An empty name or data file hides the holder, even if the preview has just shown it; otherwise it
// is shown again and the editor draws the model.
void TPCBFootprintPainter::DrawFootprintModel() {
  if (!FExternalForm) return;
  if (FFootprintName.empty() || FFootprintDatafilePath.empty()) {
    FExternalFormComponent->Hide();
    return;
  }
  FExternalFormComponent->Show();
  Call(FModelEditor, id::modeleditor::DrawModel, FExternalForm, FFootprintName,
       FFootprintDatafilePath);
}

void TPCBFootprintPainter::HighlightPins(const std::string& APinNameList) {
  if (FExternalForm)
    Call(FModelEditor, id::modeleditor::HighlightPins, FExternalForm, APinNameList, 0, 255);
}

void TPCBFootprintPainter::ShowSpecifiedPinsOnly(const std::string& APinNameList) {
  if (FExternalForm)
    Call(FModelEditor, id::modeleditor::ShowSpecifiedPinsOnly, FExternalForm, APinNameList);
}

void TPCBFootprintPainter::ShowPinsAsSelected(const std::string& APinNameList) {
  if (FExternalForm)
    Call(FModelEditor, id::modeleditor::ShowPinsAsSelected, FExternalForm, APinNameList);
}

// Registers nothing when the form was not created, so that preview then reports no selections.
void TPCBFootprintPainter::RegisterSelectionChangedListener(const DispatchPtr& AListener) {
  if (FExternalForm)
    Call(FModelEditor, id::modeleditor::RegisterSelectionChangedListener, FExternalForm, AListener);
}

void TPCBFootprintPainter::Hide() {
  FExternalFormComponent->Hide();
}

void TPCBFootprintPainter::Show() {
  FExternalFormComponent->Show();
}

// ---- board components

std::string TPCBComponentInfo::GetDescription() const {
  // Only the project file's name is kept: a project at Boards/Main.PrjPcb with designator U1 gives
  // "Main.PrjPcb / U1".
  return std::filesystem::path(FProjectPath).filename().string() + " / " + FComponentDesignator;
}

// Rebuilds the list from every open PCB project's top-level document, compiling a project first
// when it has none. A component matches by the same library reference or by the device manager;
// those whose linked project resolves to the target go to the front. An empty reference or no
// workspace leaves the list empty.
void TPCBComponentInfoManager::UpdateComponentsList() {
  FComponentInfos.clear();
  if (FLibraryReference.empty()) return;
  const DispatchPtr workspace = HostWorkspace();
  if (!workspace) return;
  const DispatchPtr devices = HostDeviceManager();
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
      const std::string reference = Call(component, id::component::GetLibraryReference).AsText();
      const bool matches = SameText(reference, FLibraryReference) ||
                           (devices && Call(devices, id::devices::LibraryReferenceMatches,
                                            reference, FLibraryReference)
                                           .AsBool());
      if (!matches) continue;
      const std::string linked = Call(component, id::component::GetLinkedProjectPath).AsText();
      // A relative linked path is taken from the project file's folder; both sides are normalised
      // before SameText compares them.
      const bool targeted =
          !linked.empty() && !target.empty() &&
          SameText(
              Normalized(IsRelativePath(linked) ? folder / linked : std::filesystem::path(linked)),
              target);
      auto info = std::make_unique<TPCBComponentInfo>(
          projectPath, Call(component, id::component::GetDesignator).AsText());
      std::string description = info->GetDescription();
      // The first component with a given description wins, even over a later targeted one.
      if (GetPCBComponentInfoFromDescription(description) != nullptr) continue;
      if (targeted) {
        // Inserted at the top, each before the ones found earlier.
        FComponentInfos.emplace(FComponentInfos.begin(), std::move(description), std::move(info));
      } else {
        FComponentInfos.emplace_back(std::move(description), std::move(info));
      }
    }
  }
}

// Exact comparison, unlike the SameText used for references and paths; null when no entry has that
// description.
const TPCBComponentInfo* TPCBComponentInfoManager::GetPCBComponentInfoFromDescription(
    const std::string& ADescription) const {
  for (const auto& entry : FComponentInfos)
    if (entry.first == ADescription) return entry.second.get();
  return nullptr;
}

// Appends in the list's order, targeted entries first; a null list is ignored.
void TPCBComponentInfoManager::FillComponentDescriptions(std::vector<std::string>* AList) const {
  if (AList == nullptr) return;
  for (const auto& entry : FComponentInfos) AList->push_back(entry.first);
}

// ---- the device library

std::vector<std::string> InstallDeviceLibrary(const std::string& ALibrary,
                                              const std::string& AVendor,
                                              const std::string& APluginFolder) {
  // A relative library is looked for at <plugin folder>/Library/<vendor>/<library>. Nothing is
  // installed, and the list stays empty, when the library is empty, there is no library manager or
  // the file does not exist.
  std::vector<std::string> installed;
  if (ALibrary.empty()) return installed;
  std::string path = ALibrary;
  if (IsRelativePath(path))
    path = Normalized(std::filesystem::path(APluginFolder) / "Library" / AVendor / ALibrary);
  const DispatchPtr libraries = LibraryManager();
  if (!libraries || !FileExists(path)) return installed;
  path = ActualFileName(path);
  installed.push_back(path);
  Call(libraries, id::libraries::InstallLibrary, path);
  // A symbol library brings its footprint library, the same path with .PcbLib, which is installed
  // and listed even when no such file exists.
  if (SameText(std::filesystem::path(path).extension().string(), ".SchLib")) {
    const std::string footprints =
        std::filesystem::path(path).replace_extension(".PcbLib").string();
    installed.push_back(FileExists(footprints) ? ActualFileName(footprints) : footprints);
    Call(libraries, id::libraries::InstallLibrary, installed.back());
  }
  // Returned in install order: the library, then any footprint library.
  return installed;
}

// FindComponent fills two out-parameters, the symbol library path and the file the component was
// found in. Without the file the result keeps only the symbol path, so the symbol can still be
// shown while the footprint is not.
TLibraryModels FindLibraryModels(const std::string& AName, const std::string& ALibrary) {
  TLibraryModels models;
  const DispatchPtr libraries = LibraryManager();
  if (!libraries) return models;
  Variant symbols = Variant::Text("");
  Variant found = Variant::Text("");
  Call(libraries, id::libraries::FindComponent, AName, ALibrary, ByRef{&symbols}, ByRef{&found});
  models.SchLibraryPath = symbols.AsText();
  const std::string file = found.AsText();
  if (models.SchLibraryPath.empty() || file.empty()) return models;
  // The PCBLIB model at index 0 names the footprint.
  models.FootprintName =
      Call(libraries, id::libraries::GetComponentModel, AName, file, "PCBLIB", 0).AsText();
  // An integrated library is asked for the footprint's data file only when a footprint name was
  // found; the other branch sets the path whether or not a name was.
  if (SameText(std::filesystem::path(file).extension().string(), ".IntLib")) {
    if (!models.FootprintName.empty())
      models.DatafilePath =
          Call(libraries, id::libraries::GetModelDatafilePath, file, models.FootprintName, "PCBLIB")
              .AsText();
  } else {
    // A symbol library's footprints live in the footprint library of the same name beside it.
    models.DatafilePath = std::filesystem::path(file).replace_extension(".PcbLib").string();
  }
  return models;
}

}  // namespace morvel
