// The pins panel's form resource, its list's bands and columns, and the BSDL information rows.
#include "plugin/gui/PinsPanelResource.h"

#include <cstring>
#include <string>
#include <vector>

namespace morvel {

// A column's Band field indexes these captions: 0 for the device's pins from the BSDL file, 1 for
// the link, 2 for the project's ports.
const char* const kPinListBands[3] = {"From BSDL File For Device", "Linked By", "To: No Project"};

// The Visible flag hides a column at start; PinColumn_Value has no caption and a null MenuItem, so
// the Hide/Show Column menu gets no item for it.
const TPinColumnSpec kPinColumns[16] = {
    {"PinColumn_PinName", 0, "Pin Name", true, "Pin Name", 110},
    {"PinColumn_IO", 0, "Direction", true, "Pin Direction", 70},
    {"PinColumn_Kind", 0, "Type", true, "Pin Type", 60},
    {"PinColumn_BankNumber", 0, "IO Bank #", false, "IO Bank #", 60},
    {"PinColumn_IOPin", 0, "IO Pin", false, "IO Pin", 50},
    {"PinColumn_VREFPin", 0, "VREF Pin", false, "VREF Pin", 55},
    {"PinColumn_CLKPin", 0, "Clock Pin", false, "Clock Pin", 55},
    {"PinColumn_ConfigPin", 0, "Config Pin", false, "Config Pin", 60},
    {"PinColumn_LiveUpdate", 0, "Enable Live Update", true, "Enable Live Update", 105},
    {"PinColumn_Value", 1, "", true, nullptr, 18},
    {"PinColumn_Number", 1, "Pin Number", true, "Pin Number", 70},
    {"PinColumn_PortName", 2, "Port Name", true, "Port Name", 110},
    {"PinColumn_PortDirection", 2, "Direction", true, "Port Direction", 70},
    {"PinColumn_IOStandard", 2, "IO Standard", false, "IO Standard", 90},
    {"PinColumn_SlewRate", 2, "Slew Rate", false, "Slew Rate", 70},
    {"PinColumn_DriveStrength", 2, "Drive Strength", false, "Drive Strength", 80},
};

// Rows are laid out in this order within their group, so moving one moves its edit. Each Edit name
// must begin with "Edit_": Controls names the row's label by replacing those five characters with
// "Label_".
const TDetailRow kDetailRows[21] = {
    {"GroupBox_General", "Entity Name", "Edit_EntityName"},
    {"GroupBox_General", "Clock Halt Mode", "Edit_ClockHaltMode"},
    {"GroupBox_General", "Conformance", "Edit_Conformance"},
    {"GroupBox_General", "Max Clock Speed", "Edit_MaxClockSpeed"},
    {"GroupBox_General", "Compliance", "Edit_Compliance"},
    {"GroupBox_General", "Instruction Length", "Edit_InstructionLength"},
    {"GroupBox_General", "Boundary Length", "Edit_BoundaryLength"},
    {"GroupBox_General", "BSDL Filename", "Edit_BSDLFilename"},
    {"GroupBox_General", "Pin Count", "Edit_PinCount"},
    {"GroupBox_General", "ID-Code", "Edit_IDCode"},
    {"GroupBox_Instructions", "SAMPLE", "Edit_Instruction_SAMPLE"},
    {"GroupBox_Instructions", "EXTEST", "Edit_Instruction_EXTEST"},
    {"GroupBox_Instructions", "IDCODE", "Edit_Instruction_IDCODE"},
    {"GroupBox_Instructions", "USERCODE", "Edit_Instruction_USERCODE"},
    {"GroupBox_Instructions", "CLAMP", "Edit_Instruction_CLAMP"},
    {"GroupBox_Instructions", "HIGHZ", "Edit_Instruction_HIGHZ"},
    {"GroupBox_TAPPins", "TDI", "Edit_TDI"},
    {"GroupBox_TAPPins", "TDO", "Edit_TDO"},
    {"GroupBox_TAPPins", "TMS", "Edit_TMS"},
    {"GroupBox_TAPPins", "TCK", "Edit_TCK"},
    {"GroupBox_TAPPins", "TRST", "Edit_TRST"},
};

namespace {

// Anchored on all four sides, Panel_Client keeps its 6-pixel margin inside the 1059 by 727 form as
// the form is resized.
constexpr TAnchors kAllSides = akLeft | akTop | akRight | akBottom;

// Where the rows of each group go: the group's label width and the pitch of its rows.
struct TGroupLayout {
  // Must equal a row's Group and the name of a group panel in Controls.
  const char* Group;
  int32_t LabelWidth;
  int32_t EditWidth;
  // Pitch is both the distance between rows and, less 4, the edit's height.
  int32_t Pitch;
};
// The rows fit their boxes: General's ten rows put the last edit at 18 + 9 × 26 = 252, ending at
// 274 inside 292; Instructions' six end at 148 + 22 = 170 inside 180; the five TAP pins end at 18
// + 4 × 18 + 14 = 104 inside 108.
constexpr TGroupLayout kGroupLayouts[] = {{"GroupBox_General", 110, 162, 26},
                                          {"GroupBox_Instructions", 70, 168, 26},
                                          {"GroupBox_TAPPins", 70, 168, 18}};

// Builds the fixed controls, then one label and one edit for each row of kDetailRows. labelNames
// is static because the resource keeps only pointers to each label's name, which must outlive this
// call.
std::vector<TResourceControl> Controls() {
  // The labels' names live as long as the resource.
  static std::vector<std::string> labelNames;
  // Control names here are those the panel and its previews look up with FindChild, so a rename
  // breaks those lookups; the third field names the parent. Vertically the top strip takes 0 to
  // 30, the pins 30 to 682, the splitter 682 to 685 and the bottom strip 685 to 715; across, the
  // pins take 744, the splitter 3 and the symbol panel 300, making 1047.
  std::vector<TResourceControl> c = {
      {"TPanel",
       "Panel_Client",
       "",
       "",
       6,
       6,
       1047,
       715,
       alNone,
       kAllSides,
       -1,
       nullptr,
       nullptr,
       {{"BevelOuter", "bvNone"}}},

      // The top strip.
      {"TPanel",
       "Panel_Top",
       "Panel_Client",
       "",
       0,
       0,
       1047,
       30,
       alTop,
       kDefaultAnchors,
       -1,
       nullptr,
       nullptr,
       {{"BevelOuter", "bvNone"}}},
      {"TLabel", "Label_TopDocument", "Panel_Top", "FPGA Project Top Level Document", 4, 8, 170,
       13},
      {"TEdit",
       "Edit_TopDocumentFileName",
       "Panel_Top",
       "",
       178,
       4,
       300,
       21,
       alNone,
       kDefaultAnchors,
       0,
       nullptr,
       nullptr,
       {{"Enabled", "False"}, {"ReadOnly", "True"}}},
      {"TButton", "Button_BSDL", "Panel_Top", "BSDL Information", 484, 4, 110, 22, alNone,
       kDefaultAnchors, 1, "Button_BSDLClick"},
      {"TLabel", "Label_PCBComponent", "Panel_Top", "PCB Project And  Component Link", 604, 8, 170,
       13},
      {"TComboBox", "ComboBox_PCBComponent", "Panel_Top", "", 778, 4, 180, 21, alNone,
       kDefaultAnchors, 2},
      {"TButton", "Button_RebuildPCBLinks", "Panel_Top", "Rebuild Links", 962, 4, 80, 22, alNone,
       kDefaultAnchors, 3, "Button_RebuildPCBLinksClick"},

      // The bottom strip, behind its splitter.
      {"TPanel",
       "Panel_Bottom",
       "Panel_Client",
       "",
       0,
       685,
       1047,
       30,
       alBottom,
       kDefaultAnchors,
       -1,
       nullptr,
       nullptr,
       {{"BevelOuter", "bvNone"}}},
      {"TButton", "Button_Update", "Panel_Bottom", "  &Update", 4, 3, 80, 24, alNone,
       kDefaultAnchors, 4, "Button_UpdateClick"},
      {"TCheckBox", "CheckBox_ScanPins", "Panel_Bottom", "Live Update", 96, 7, 90, 17, alNone,
       kDefaultAnchors, 5, "CheckBox_ScanPinsClick"},
      {"TCheckBox", "CheckBox_HideUnassignedPins", "Panel_Bottom", "Hide Unassigned I/O Pins", 196,
       7, 160, 17, alNone, kDefaultAnchors, 6, "CheckBox_HideUnassignedPinsClick"},
      {"TCheckBox",
       "CheckBox_InstallLibrary",
       "Panel_Bottom",
       "Auto Install Component Library ",
       366,
       7,
       190,
       17,
       alNone,
       kDefaultAnchors,
       7,
       "CheckBox_InstallLibraryClick",
       nullptr,
       {{"Checked", "True"}}},
      {"TSplitter", "Splitter_Horizontal", "Panel_Client", "", 0, 682, 1047, 3, alBottom},

      // The symbol and footprint sections on the right, behind theirs.
      {"TPanel",
       "Panel_Symbol",
       "Panel_Client",
       "",
       747,
       30,
       300,
       652,
       alRight,
       kDefaultAnchors,
       -1,
       nullptr,
       nullptr,
       {{"BevelOuter", "bvNone"}}},
      {"TCollapsibleSection", "CollapseSection_SchematicSymbol", "Panel_Symbol", "Schematic Symbol",
       0, 0, 300, 340, alTop},
      {"TPanel", "Panel_SchematicSymbolNotFound", "CollapseSection_SchematicSymbol", "", 0, 20, 300,
       320, alClient},
      {"TLabel", "Label_SchematicSymbolNotFound", "Panel_SchematicSymbolNotFound", "", 8, 8, 284,
       120},
      {"TCollapsibleSection", "CollapseSection_PCBFootprint", "Panel_Symbol", "PCB Footprint", 0,
       340, 300, 312, alClient},
      {"TPanel", "Panel_PCBFootprintNotFound", "CollapseSection_PCBFootprint", "", 0, 20, 300, 292,
       alClient},
      {"TLabel", "Label_PCBFootprintNotFound", "Panel_PCBFootprintNotFound", "", 8, 8, 284, 120},
      {"TSplitter", "Splitter_Vertical", "Panel_Client", "", 744, 30, 3, 652, alRight},

      // The pins.
      {"TPanel",
       "Panel_Pins",
       "Panel_Client",
       "",
       0,
       30,
       744,
       652,
       alClient,
       kDefaultAnchors,
       -1,
       nullptr,
       nullptr,
       {{"BevelOuter", "bvNone"}}},
      {"TTreeList", "PinList", "Panel_Pins", "", 0, 0, 744, 652, alClient, kDefaultAnchors, 8},

      // The BSDL information, dropped down by its button.
      {"TPanel",
       "Panel_Details",
       "Panel_Client",
       "",
       484,
       30,
       560,
       300,
       alNone,
       kDefaultAnchors,
       -1,
       nullptr,
       nullptr,
       {{"Visible", "False"}}},
      {"TPanel", "GroupBox_General", "Panel_Details", "General", 4, 4, 290, 292},
      {"TPanel", "GroupBox_Instructions", "Panel_Details", "Instructions", 300, 4, 256, 180},
      {"TPanel", "GroupBox_TAPPins", "Panel_Details", "TAP Controller Pins", 300, 188, 256, 108},
  };
  // Reserving room for all 21 names means no push_back reallocates, which would move the strings
  // and could leave earlier labels' c_str pointers dangling; every row's group is in
  // kGroupLayouts, so exactly 21 are pushed.
  labelNames.reserve(std::size(kDetailRows));
  // The row counter restarts for each group, placing its first row at 18.
  for (const TGroupLayout& g : kGroupLayouts) {
    int32_t row = 0;
    for (const TDetailRow& r : kDetailRows) {
      if (std::strcmp(r.Group, g.Group) != 0) continue;
      // For example, General's third row (row 2) has its edit at 18 + 2 × 26 = 70 and its label 3
      // lower, at 73.
      const int32_t top = 18 + row++ * g.Pitch;
      // "Edit_EntityName" becomes "Label_EntityName".
      labelNames.push_back(std::string("Label_") + (r.Edit + std::strlen("Edit_")));
      c.push_back(
          {"TLabel", labelNames.back().c_str(), r.Group, r.Caption, 8, top + 3, g.LabelWidth, 13});
      // Instruction edits start out reading "Not Defined"; the others start empty.
      const bool instruction = std::strcmp(r.Group, "GroupBox_Instructions") == 0;
      // The edit starts 2 pixels past its label's end: label 8 + 110 = 118, edit 10 + 110 = 120 in
      // General.
      c.push_back({"TEdit",
                   r.Edit,
                   r.Group,
                   instruction ? "Not Defined" : "",
                   10 + g.LabelWidth,
                   top,
                   g.EditWidth,
                   g.Pitch - 4,
                   alNone,
                   kDefaultAnchors,
                   -1,
                   nullptr,
                   nullptr,
                   {{"ReadOnly", "True"}}});
    }
  }
  return c;
}

}  // namespace

// The resource is built on the first call and kept, so Controls runs once and labelNames never
// grows past its reservation.
const TFormResource& PinsPanelResource() {
  static const TFormResource kResource{"Hard Device Pin States", 1059, 727, bsNone, {}, Controls()};
  return kResource;
}

}  // namespace morvel
