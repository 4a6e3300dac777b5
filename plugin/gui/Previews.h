// The device's schematic symbol and PCB footprint as the host's own library editors draw them
// inside a plug-in form, the lookup and installation of the device library they draw from, and
// the board components (a PCB project and a designator) that can carry the device.
//
// Pin lists passed to and from the previews are comma-separated numeric pin numbers; the lists
// the pins panel builds put a comma before every entry, and an empty list is the empty string.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sdk/ComPtr.h"
#include "sdk/Controls.h"
#include "sdk/ExternalForms.h"

namespace morvel {

// The symbol: a page control with one tab per part ("Part A", "Part B", ...), each embedding a
// painter view of the host's schematic server.
class TSchComponentPainter {
 public:
  // The page control fills aParent. Each view tells APinSelectionListener (502787) what a
  // person selects on it.
  TSchComponentPainter(TControl* aParent, DispatchPtr APinSelectionListener);
  ~TSchComponentPainter();
  TSchComponentPainter(const TSchComponentPainter&) = delete;
  TSchComponentPainter& operator=(const TSchComponentPainter&) = delete;

  // Stores both; the first call that finds parts makes the tabs. Then draws every part.
  void SetComponent(const std::string& AComponentName, const std::string& AComponentLibPath);
  void DrawComponentPart();
  void HighlightPins(const std::string& APinNameList);
  void ShowSpecifiedPinsOnly(const std::string& APinNameList);
  void ShowPinsAsSelected(const std::string& APinNameList);
  // A parameter string whose names are numeric pin numbers and whose values the new names.
  void RenameSpecifiedPins(const std::string& APinNamesParam);
  void Hide();
  void Show();

  std::string FComponentName;
  std::string FComponentLibPath;
  int32_t FComponentPartCount = 0;  // 0 until loaded
  TPageControl* FTabSheetsHolder = nullptr;
  std::vector<TTabSheet*> FTabSheetList;
  std::vector<TExternalFormComponent*> FExternalFormComponentList;
  TControl* FParent;

 private:
  void LoadParts();
  std::vector<DispatchPtr> Views() const;
  DispatchPtr FPinSelectionListener;
};

// The footprint: the form of the host's footprint model editor (model type "PCBLIB"),
// embedded once.
class TPCBFootprintPainter {
 public:
  explicit TPCBFootprintPainter(TControl* aParent);
  ~TPCBFootprintPainter();
  TPCBFootprintPainter(const TPCBFootprintPainter&) = delete;
  TPCBFootprintPainter& operator=(const TPCBFootprintPainter&) = delete;

  // Draws FFootprintName from FFootprintDatafilePath when both are set and the editor's form
  // exists; hides the form otherwise.
  void DrawFootprintModel();
  void HighlightPins(const std::string& APinNameList);
  void ShowSpecifiedPinsOnly(const std::string& APinNameList);
  void ShowPinsAsSelected(const std::string& APinNameList);
  // The listener (503256) of what a person selects on the footprint.
  void RegisterSelectionChangedListener(const DispatchPtr& AListener);
  void Hide();
  void Show();

  std::string FFootprintName;
  std::string FFootprintDatafilePath;
  DispatchPtr FExternalForm;
  TExternalFormComponent* FExternalFormComponent = nullptr;
  TControl* FParent;
  std::string FModelType = "PCBLIB";
  bool FForceShow = false;

 private:
  DispatchPtr FModelEditor;
};

// A board component that can carry the device: a PCB project and a designator.
class TPCBComponentInfo {
 public:
  TPCBComponentInfo(std::string AProjectPath, std::string AComponentDesignator)
      : FProjectPath(std::move(AProjectPath)),
        FComponentDesignator(std::move(AComponentDesignator)) {}
  // The project file name without folder, " / ", the designator.
  std::string GetDescription() const;
  std::string FProjectPath;
  std::string FComponentDesignator;
};

class TPCBComponentInfoManager {
 public:
  // The components of the workspace's PCB projects whose library reference matches
  // FLibraryReference (as the device manager judges, or equal without regard to case), one
  // entry per description; those that carry the FPGA project FTargetProjectPath come first.
  // A project without a top-level document is compiled first. Nothing without a reference.
  void UpdateComponentsList();
  // The entry with exactly that description, or null.
  const TPCBComponentInfo* GetPCBComponentInfoFromDescription(
      const std::string& ADescription) const;
  // Appends every description in list order; nothing for a null list.
  void FillComponentDescriptions(std::vector<std::string>* AStringList) const;

  std::vector<std::pair<std::string, std::unique_ptr<TPCBComponentInfo>>> FComponentInfos;
  std::string FLibraryReference;
  std::string FTargetProjectPath;
};

// The device library as the previews use it.
//
// Installing: a relative library name (no ":", not starting with two backslashes, not with
// "/") is taken in APluginFolder's "Library" folder under the vendor's name. When that file
// exists the host's integrated library manager installs it, and with a ".SchLib" the
// ".PcbLib" of the same name too. Answers the files given to the host to install.
std::vector<std::string> InstallDeviceLibrary(const std::string& ALibrary,
                                              const std::string& AVendor,
                                              const std::string& APluginFolder);

struct TLibraryModels {
  std::string SchLibraryPath;  // the symbol library that holds the component
  std::string FootprintName;   // its footprint model (type "PCBLIB")
  std::string DatafilePath;    // the file that holds the footprint
};
// The component AName of the installed library ALibrary: found in an integrated library, the
// footprint's file is the one the library manager names; found in a symbol library, the
// footprint library of the same name beside it. Empty fields for what is not found.
TLibraryModels FindLibraryModels(const std::string& AName, const std::string& ALibrary);

}  // namespace morvel
