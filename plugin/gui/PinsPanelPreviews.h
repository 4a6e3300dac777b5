// The right-hand area of the pins panel: the device's symbol and footprint previews in their
// collapsible sections, each with its "not found" panel, found in the device library (which
// the panel installs when "Auto Install Component Library" is checked), with the FPGA ports'
// names on the symbol's pins, and the pin lists the panel marks on them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "plugin/gui/Previews.h"

namespace morvel {

class THardDevicePinsPanel;

class TPinsPanelPreviews {
 public:
  enum TPreview : uint8_t { ePreview_Symbol, ePreview_Footprint };

  // Creates the painters in the panel's sections; the panel's automation interface hears of
  // the pins a person selects on either.
  explicit TPinsPanelPreviews(THardDevicePinsPanel& APanel);
  ~TPinsPanelPreviews();
  TPinsPanelPreviews(const TPinsPanelPreviews&) = delete;
  TPinsPanelPreviews& operator=(const TPinsPanelPreviews&) = delete;

  // Updates the previews of the device Name from its library: finds the models while any of
  // the panel's library path, footprint name and footprint file is empty, and shows each
  // preview, or its "not found" panel naming Name and the library.
  void Update(const std::string& AName, const std::string& ALibrary);
  // Pin lists: comma-separated numeric pin numbers, each preceded by a comma.
  void HighlightPins(const std::string& APins);  // only to expanded sections
  void ShowPinsAsSelected(TPreview APreview, const std::string& APins);
  void ShowSpecifiedPinsOnly(const std::string& APins);
  bool Expanded(TPreview APreview) const;

  TSchComponentPainter& Symbol() const { return *FSchSymbol; }
  TPCBFootprintPainter& Footprint() const { return *FPCBFootprint; }

  // The lists last sent to each preview.
  std::string Highlighted[2];
  std::string Selected[2];
  std::string ShownOnly[2];

 private:
  void DrawSymbol(const std::string& AName);
  void DrawFootprint();
  void ShowNotFound(TPreview APreview, bool ANotFound);
  // The FPGA ports' pins: a parameter string of numeric pin number = port name, and their
  // comma list.
  void PortPins(std::string& AParameters, std::string& AList) const;
  bool Checked(const char* ACheckBox) const;
  std::string VendorName() const;

  THardDevicePinsPanel& FPanel;
  std::unique_ptr<TSchComponentPainter> FSchSymbol;
  std::unique_ptr<TPCBFootprintPainter> FPCBFootprint;
  TControl* FSection[2];
  TControl* FNotFoundPanel[2];
  TControl* FNotFoundLabel[2];
  // What the last update was for, so that a click on a "not found" panel tries it again.
  std::string FName;
  std::string FLibrary;
  // Lets the "not found" panels' click handlers outlive this object safely.
  std::shared_ptr<TPinsPanelPreviews*> FSelf;
};

}  // namespace morvel
