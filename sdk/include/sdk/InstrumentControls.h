// The instrument-style controls of the host's rack: the dark background panel that shows an
// instrument's title, JTAG number, port number and core name, and the buttons, captions,
// labels, panels and check-box lamps drawn on it.
#pragma once

#include <string>
#include <string_view>

#include "sdk/Controls.h"

namespace morvel {

class TInstrumentBackgroundPanel : public TPanel {
 public:
  using TPanel::TPanel;
  const char* ClassName() const override { return "TInstrumentBackgroundPanel"; }
  const char* Role() const override { return "instrument"; }
  std::string Title;
  std::string Style = "dark grey";
  int32_t JTAGNumber = -1;
  int32_t PortNumber = -1;
  std::string CoreName;
  bool SetProperty(std::string_view AName, std::string_view AValue) override;
  void Describe(TDescription& ADescription) override;
};

class TInstrumentButton : public TButton {
 public:
  using TButton::TButton;
  const char* ClassName() const override { return "TInstrumentButton"; }
};

class TInstrumentCaption : public TLabel {
 public:
  using TLabel::TLabel;
  const char* ClassName() const override { return "TInstrumentCaption"; }
};

class TInstrumentLabel : public TLabel {
 public:
  using TLabel::TLabel;
  const char* ClassName() const override { return "TInstrumentLabel"; }
};

class TInstrumentPanel : public TPanel {
 public:
  using TPanel::TPanel;
  const char* ClassName() const override { return "TInstrumentPanel"; }
};

// A check box drawn as a lamp: lit when checked, in its glyph's colour. Disabled, as the rack's
// status lamps are, it shows a state the user cannot change.
class TInstrumentCheckBox : public TCheckBox {
 public:
  using TCheckBox::TCheckBox;
  const char* ClassName() const override { return "TInstrumentCheckBox"; }
  const char* Role() const override { return "lamp"; }
  std::string GlyphColor = "default";
  bool SetProperty(std::string_view AName, std::string_view AValue) override;
  void Describe(TDescription& ADescription) override;
};

}  // namespace morvel
