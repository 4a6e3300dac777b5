// The right-hand area of the pins panel and its board choice, as far as the panel drives them
// now: the symbol and footprint sections with their "not found" panels, the pin lists the panel
// sends to the previews, and the board components that can carry the device.
//
// Hooks for the previews themselves (painters drawn by the host's library editors, library
// lookup and installation, matching board components by library reference): until they come,
// each section shows its "not found" panel, the lists are kept here as the previews would get
// them, and the board components offered are those linked to the panel's FPGA project.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sdk/Controls.h"

namespace morvel {

class TPinsPanelPreviews {
 public:
  enum TPreview : uint8_t { ePreview_Symbol, ePreview_Footprint };

  // The sections and their "not found" panels are the form's, found by name.
  explicit TPinsPanelPreviews(TControl& AForm);

  // The device's symbol and footprint for the device Name in Library: for now each section
  // shows its "not found" panel naming both.
  void Update(const std::string& AName, const std::string& ALibrary);
  // Pin lists: comma-separated numeric pin numbers, each preceded by a comma.
  void HighlightPins(const std::string& APins);  // only to expanded sections
  void ShowPinsAsSelected(TPreview APreview, const std::string& APins);
  void ShowSpecifiedPinsOnly(const std::string& APins);
  bool Expanded(TPreview APreview) const;

  std::string Highlighted[2];
  std::string Selected[2];
  std::string ShownOnly[2];

 private:
  TControl* FSection[2];
  TControl* FNotFoundPanel[2];
  TControl* FNotFoundLabel[2];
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
  // The components of the workspace's PCB projects that carry the target FPGA project; a
  // project without a top-level document is compiled first. Nothing without a library
  // reference.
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

}  // namespace morvel
