// The boundary-scan pins panel on the simulated host: the rows of a small boundary-scan
// description built by each test, linked to an FPGA project and a board written for it, and
// live scans whose values a scripted JTAG device hands out.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hosted/HostFixture.h"
#include "plugin/bsdl/BSDL.h"
#include "plugin/gui/PinsPanel.h"
#include "plugin/gui/PinsPanelPreviews.h"
#include "sdk/Clock.h"
#include "sdk/DriverDispIds.h"
#include "sdk/HostCall.h"
#include "sdk/HostDispIds.h"
#include "support/ScriptedObject.h"

namespace morvel::testing {
namespace {

namespace id = dispid;

// Hands the host's notifications to the panel, as its viewer does.
class TNotificationRelay : public TAbstractSupportService {
 public:
  // Keeps a reference to the panel, so the relay must be unregistered before the panel is
  // destroyed; TearDown does it in that order.
  explicit TNotificationRelay(THardDevicePinsPanel& APanel) : FPanel(APanel) {}
  void HandleNotification(const DispatchPtr& ANotification) {
    FPanel.ReceiveNotification(ANotification);
  }
  // Built once, on first use: a single entry routes the handler's HandleNotification dispid to the
  // method, under the interface name "NotificationHandler".
  static const DispatchTable& Table() {
    using C = TNotificationRelay;
    static constexpr auto kEntries =
        DispatchEntries(MORVEL_DISP(id::handler::HandleNotification, C, HandleNotification));
    static const DispatchTable table(kEntries, {"NotificationHandler"}, nullptr);
    return table;
  }
  const DispatchTable& GetDispatchTable() const override { return Table(); }

 private:
  THardDevicePinsPanel& FPanel;
};

// The host's clock while it lives, moved on by the test.
class TStepClock : public TClock {
 public:
  // Installs itself as the global clock for its lifetime; copying is deleted because each copy
  // would clear the clock when destroyed. Yield moves Now by one tick so that waiting loops
  // advance, and Now starts at 1000.
  TStepClock() { SetClockForTesting(this); }
  ~TStepClock() override { SetClockForTesting(nullptr); }
  TStepClock(const TStepClock&) = delete;
  TStepClock& operator=(const TStepClock&) = delete;
  uint64_t TickCount() override { return Now; }
  void Yield() override { ++Now; }
  uint64_t Now = 1000;
};

class PinsPanel : public HostFixture {
 protected:
  // The scripted JTAG device answers name "TINY" and index 0, which appear in the panel's caption
  // "TINY Pin States on JTAG 0". The entity is read through this at call time, so a test that
  // replaces entity is seen by later calls.
  void SetUp() override {
    StartHost(true);
    jtag->On[id::jtagdevice::GetName] = [](auto&) { return Variant::Text("TINY"); };
    jtag->On[id::jtagdevice::GetIndex] = [](auto&) { return Variant::Int(0); };
    jtag->On[id::jtagdevice::GetBSDLEntity] = [this](auto&) {
      return Variant::Object(entity->AsDispatch());
    };
    // Each sample counts in samples and copies values onto every pin and all of that pin's
    // boundary cells; pins missing from values read 0.
    jtag->On[id::jtagdevice::SampleBoundary] = [this](auto&) {
      ++samples;
      for (TScanPin* pin : entity->Pins) {
        const auto it = values.find(pin->PinNumber);
        pin->CurrentValue = it != values.end() ? it->second : 0;
        for (int32_t i = 0; i < pin->BoundaryCellCount(); ++i)
          pin->BoundaryCell(i)->CurrentValue = pin->CurrentValue;
      }
      return Variant();
    };
  }
  // Order matters: unregister the relay while the panel is still alive, destroy the panel, and
  // only then stop the host.
  void TearDown() override {
    if (relay)
      Call(host->Client(), id::client::UnregisterNotificationHandler,
           DispatchPtr(relay->AsDispatch()));
    panel.reset();
    StopHost();
  }

  // A pin; an I/O pin has an input cell named after it.
  TScanPin* AddPin(const std::string& number, TScanPinKind kind = eScanPinKind_Normal,
                   const std::string& name = "") {
    // A pin number such as "A1" gets the default name "IOA1"; power and ground pins get power
    // direction, all others I/O. Only normal pins receive a cell, so supply and TDI pins add
    // nothing to the boundary length.
    TScanPin* pin = entity->Make<TScanPin>();
    pin->SetPinNumber(number);
    pin->SetPinName(name.empty() ? "IO" + number : name);
    pin->SetKind(kind);
    const bool supply = kind == eScanPinKind_Power || kind == eScanPinKind_Ground;
    pin->SetDirection(supply ? eElectricPower : eElectricIO);
    entity->AddPin(pin);
    if (kind == eScanPinKind_Normal)
      AddCell(pin, eCellKind_BC_4, pin->PinName, eCellFunction_Input);
    return pin;
  }
  void AddPins(const std::vector<std::string>& numbers) {
    for (const std::string& number : numbers) AddPin(number);
  }
  TBoundaryCell* AddCell(TScanPin* pin, TCellKind kind, const std::string& port,
                         TCellFunction function) {
    TBoundaryCell* cell = entity->Make<TBoundaryCell>();
    // Cell numbers come from the entity's BoundaryLength, so cells are numbered in creation order
    // across all pins; the first test's cells 0 to 3 follow from this.
    cell->SetCellNumber(entity->BoundaryLength++);
    cell->SetCellKind(kind);
    cell->SetPortId(port);
    cell->SetCellFunction(function);
    cell->SetPin(pin);
    // A null pin is accepted: the cell is then only added to the entity.
    if (pin != nullptr) pin->AddBoundaryCell(cell);
    entity->AddBoundaryCell(cell);
    return cell;
  }

  THardDevicePinsPanel& Panel(DispatchPtr morvelDevice = nullptr) {
    // Replaces any earlier panel, destroying it, and builds the new one from the given device
    // (null by default) and the scripted JTAG device.
    panel =
        std::make_unique<THardDevicePinsPanel>(std::move(morvelDevice), DispatchPtr(jtag.Get()));
    panel->Show();
    return *panel;
  }
  void RelayNotifications() {
    // Binds to the current panel, so it must be called after Panel().
    relay = ComPtr<TNotificationRelay>(new TNotificationRelay(*panel));
    Call(host->Client(), id::client::RegisterNotificationHandler, DispatchPtr(relay->AsDispatch()));
  }

  // A port of the FPGA schematic with its pin list, and the wire or bus of its net.
  static std::string Port(const std::string& name, const std::string& direction,
                          const std::string& range, const std::string& pins,
                          const std::string& more = "") {
    // Port("CLK", "Input", "", "B1") gives "[Port CLK]\nDirection=Input\nParameter
    // FPGA_PINNUM=B1\n\n[Wire]\nNet=CLK\n\n"; a non-empty range adds a Range line and turns the
    // Wire section into a Bus.
    return "[Port " + name + "]\nDirection=" + direction + "\n" +
           (range.empty() ? "" : "Range=" + range + "\n") + "Parameter FPGA_PINNUM=" + pins + "\n" +
           more + "\n[" + (range.empty() ? "Wire" : "Bus") + "]\nNet=" + name + "\n\n";
  }

  // Opens, in a folder of their own, the FPGA project Tiny.PrjFpg whose top-level schematic
  // holds these ports, and, with board pins, the board Board.PrjPcb carrying it on U1: each
  // of U1's pins on a net N_<pin> that connector J1 shares, on the schematic and the PCB.
  // Answers the FPGA project's path.
  std::string OpenDesigns(const std::string& ports,
                          const std::vector<std::string>& boardPins = {}) {
    // Each call writes into a fresh folder, World1/, World2/ and so on, so repeated calls in one
    // test never overwrite each other; a test's first call always lands in World1.
    const std::string folder = "World" + std::to_string(++worlds) + "/";
    const auto fpga =
        dir.Write(folder + "Tiny.PrjFpg",
                  "[Project]\nOutputPath=Output/tiny.edf\n[Documents]\nDocument1=Tiny.SchDoc\n");
    dir.Write(folder + "Tiny.SchDoc", "[Sheet]\nTitle=Tiny\n\n" + ports);
    fpgaProject = host->Workspace()->OpenProject(fpga);
    // Without board pins no board is written or opened, and boardProject keeps its previous value.
    if (boardPins.empty()) return fpga.string();
    std::string sch = "[Sheet]\nTitle=Board\n\n[Component U1]\nLibRef=TINY\n";
    std::string pcb = "[Board]\nTitle=Board\n\n[Component U1]\nLibRef=TINY\nFootprint=BGA\n";
    std::string schJ1 = "\n[Component J1]\nLibRef=CONN\n";
    std::string pcbJ1 = "\n[Component J1]\nLibRef=CONN\nFootprint=HDR\n";
    // For boardPins {"B1", "C1"}, the U1 schematic gets "Pin B1=IOB1,N_B1" and its PCB gets "Pad
    // B1=N_B1", while J1 gets "Pin 1=1,N_B1" and "Pad 1=N_B1". substr(1) drops the leading comma
    // for the pad lines.
    for (size_t i = 0; i < boardPins.size(); ++i) {
      const std::string& pin = boardPins[i];
      const std::string j = std::to_string(i + 1);
      const std::string net = ",N_" + pin + "\n";
      sch.append("Pin ").append(pin).append("=IO").append(pin).append(net);
      pcb.append("Pad ").append(pin).append("=").append(net.substr(1));
      schJ1.append("Pin ").append(j).append("=").append(j).append(net);
      pcbJ1.append("Pad ").append(j).append("=").append(net.substr(1));
    }
    dir.Write(folder + "Board.SchDoc", sch + schJ1);
    dir.Write(folder + "Board.PcbDoc", pcb + pcbJ1);
    const auto board = dir.Write(folder + "Board.PrjPcb",
                                 "[Project]\n[Documents]\nDocument1=Board.SchDoc\n"
                                 "Document2=Board.PcbDoc\n[ComponentLinks]\nU1=Tiny.PrjFpg\n");
    boardProject = host->Workspace()->OpenProject(board);
    return fpga.string();
  }

  // What the list shows of a pin's row in a column; "<none>" when the pin has no row.
  std::string Shown(const std::string& pin, TPinColumn column) const {
    const TScanPinLink* row = panel->FindScanPinLink(pin);
    return row != nullptr && row->TreeNode != nullptr ? row->TreeNode->Value(column) : "<none>";
  }
  DispatchPtr FpgaNet(const std::string& name) const {
    const DispatchPtr project(fpgaProject->AsDispatch());
    // The net is looked up by name on the project's top-level document, Tiny.SchDoc.
    const DispatchPtr top = Call(project, id::design::GetTopLevelDocument).AsObject();
    return Call(top, id::sheet::GetNetByName, name).AsObject();
  }
  // The drawn wire or bus of a net of the FPGA schematic, which carries its live-highlight text.
  DispatchPtr Drawn(const std::string& net) const {
    // Only the net's first wire (index 0) is used.
    const DispatchPtr wire = Call(FpgaNet(net), id::net::GetWire, 0).AsObject();
    return Call(wire, id::netitem::GetGraphicalObject).AsObject();
  }
  std::string Label(const std::string& net) const {
    return Call(Drawn(net), id::graphical::GetLiveHighlightText).AsText();
  }
  void SetLabel(const std::string& net, const std::string& text) const {
    Call(Drawn(net), id::graphical::SetLiveHighlightText, text);
  }
  DispatchPtr PcbNet(const std::string& name) const {
    // Documents()[1] is Board.PcbDoc, the second document that OpenDesigns lists for the board.
    const DispatchPtr pcb(boardProject->Documents()[1]->AsDispatch());
    return Call(pcb, id::sheet::GetNetByName, name).AsObject();
  }
  int32_t PcbState(const std::string& net) const {
    return Call(PcbNet(net), id::net::GetLiveHighlightState).AsInt();
  }
  // Clicking the update button performs one sample, which raises samples by one.
  void Scan() { panel->FindChild("Button_Update")->Click(); }
  TCheckBox& Box(const char* name) const {
    // The static_cast assumes the named child is a check box.
    return *static_cast<TCheckBox*>(panel->FindChild(name));
  }

  std::unique_ptr<TBSDLEntity> entity = std::make_unique<TBSDLEntity>();
  std::map<std::string, int32_t> values;  // what a sample reads, by pin number; 0 otherwise
  int samples = 0;
  ComPtr<TScripted> jtag = Scripted();
  ComPtr<host::THostProject> fpgaProject;
  ComPtr<host::THostProject> boardProject;
  // Counts OpenDesigns calls to number the folders.
  int worlds = 0;
  std::unique_ptr<THardDevicePinsPanel> panel;
  ComPtr<TNotificationRelay> relay;
};

// The list depth first, every node with its pin name, direction, type, live update and number.
std::vector<std::string> Outline(const TTreeList& list) {
  std::vector<std::string> lines;
  // Indents two spaces per level and joins the columns with " | ", with no separator after the
  // number; cell rows therefore end in "| " because their number column is empty.
  const auto walk = [&](const auto& self, const TTreeListNode& node, int level) -> void {
    std::string line(static_cast<size_t>(level) * 2, ' ');
    for (const TPinColumn c :
         {PinColumn_PinName, PinColumn_IO, PinColumn_Kind, PinColumn_LiveUpdate, PinColumn_Number})
      line += node.Value(c) + (c == PinColumn_Number ? "" : " | ");
    lines.push_back(line);
    for (const auto& child : node.Children()) self(self, *child, level + 1);
  };
  for (const auto& node : list.Nodes()) walk(walk, *node, 0);
  return lines;
}

// A control cell lists its target as a child ("Target Cell 2") and the output cell lists its
// control ("Control Cell 1"). A power pin has no cells, and a pin with an empty name shows its
// cell's port id, DIN.
TEST_F(PinsPanel, EachPinIsARowWithItsCellsAndTheirControlAndTargetCells) {
  TScanPin* a1 = AddPin("A1");
  TBoundaryCell* control = AddCell(a1, eCellKind_BC_1, "*", eCellFunction_Control);
  TBoundaryCell* output = AddCell(a1, eCellKind_BC_1, "IOA1", eCellFunction_Output3);
  output->SetControlCell(control);
  control->SetTargetCell(output);
  AddPin("V1", eScanPinKind_Power, "VCC");
  TScanPin* unnamed = AddPin("B1");
  unnamed->SetPinName("");
  unnamed->BoundaryCell(0)->SetPortId("DIN");
  Panel().SetState_Controls();

  EXPECT_EQ(Outline(*panel->PinList()), (std::vector<std::string>{
                                            "IOA1 | I/O | Normal | True | A1",
                                            "  Cell 0 | IOA1 | BC_4 | None | ",
                                            "  Cell 1 | * | BC_1 | None | ",
                                            "    Target Cell 2 |  |  | None | ",
                                            "  Cell 2 | IOA1 | BC_1 | None | ",
                                            "    Control Cell 1 |  |  | None | ",
                                            "VCC | Power | Power | True | V1",
                                            "DIN | I/O | Normal | True | B1",
                                            "  Cell 3 | DIN | BC_4 | None | ",
                                        }));
  const TTreeListNode& row = *panel->PinList()->Item(0);
  EXPECT_EQ(row.ImageIndex, kImagePin);
  EXPECT_EQ(row.Item(0)->ImageIndex, kImageCell);
  EXPECT_EQ(panel->Caption(), "TINY Pin States on JTAG 0");
  EXPECT_EQ(panel->PinList()->Band(0)->Caption, "From JTAG Device: TINY");
}

TEST_F(PinsPanel, PinsNumberedWithPAreFoundByTheirNumbersWhenEveryPinIs) {
  struct Case {
    std::vector<std::string> pins;
    std::map<std::string, std::string> found;  // designator -> the pin it finds ("" none)
    const char* linkedByPort12;                // the pin a port on pin "12" links
    const char* high;                          // the previews' list with P12 high
    std::map<std::string, std::string> banks;  // pin -> its device pin's bank
  };
  const Case kCases[] = {
      {{"P1", "P2", "P12"},
       {{"P12", "P12"}, {"12", "P12"}, {"2", "P2"}, {"p1", "P1"}, {"3", ""}},
       "P12",
       ",12",
       {{"P1", "1"}, {"P12", "2"}}},
      {{"P1", "P12", "A1"},
       {{"P12", "P12"}, {"12", ""}, {"A1", "A1"}},
       "",
       ",P12",
       {{"P1", ""}, {"P12", ""}, {"A1", "3"}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pins.back());
    panel.reset();
    entity = std::make_unique<TBSDLEntity>();
    AddPins(c.pins);
    // The device's pins as its driver numbers them: by the numeric forms.
    const auto info = Scripted();
    info->AnswersEverything = true;
    std::vector<ComPtr<TScripted>> devicePins;
    for (const auto& [number, bank] : std::map<std::string, int>{{"1", 1}, {"12", 2}, {"A1", 3}}) {
      devicePins.push_back(Scripted());
      devicePins.back()->AnswersEverything = true;
      devicePins.back()->On[id::pin::GetPinNumber] = [n = number](auto&) {
        return Variant::Text(n);
      };
      devicePins.back()->On[id::pin::GetIOBank] = [b = bank](auto&) { return Variant::Int(b); };
    }
    info->On[id::info::GetDevicePinCount] = [n = devicePins.size()](auto&) {
      return Variant::Int(static_cast<int32_t>(n));
    };
    // The device pin is chosen by the call's first argument, used as an index into devicePins.
    info->On[id::info::GetDevicePin] = [devicePins](const std::vector<Variant>& a) {
      return Variant::Object(devicePins[static_cast<size_t>(a[0].AsInt())].Get());
    };
    const auto device = Scripted();
    device->AnswersEverything = true;
    device->On[id::device::GetDriver] = [info](auto&) { return Variant::Object(info.Get()); };

    // The port X is placed on pin "12" in the numeric form, not on "P12".
    const std::string project = OpenDesigns(Port("X", "Input", "", "12"));
    Panel(DispatchPtr(device.Get())).SetProjectDetails(project, "");
    // In the first case every pin starts with P, so "12" finds P12 and "p1" finds P1 regardless of
    // case. In the second case A1 breaks that rule, so "12" finds nothing and X links no pin.
    for (const auto& [designator, pin] : c.found) {
      const TScanPinLink* row = panel->FindScanPinLink(designator);
      EXPECT_EQ(row != nullptr ? row->PinNumber_Full() : "", pin) << designator;
    }
    for (const std::string& pin : c.pins)
      EXPECT_EQ(Shown(pin, PinColumn_PortName), pin == c.linkedByPort12 ? "X" : "") << pin;
    for (const auto& [pin, bank] : c.banks)
      EXPECT_EQ(Shown(pin, PinColumn_BankNumber), bank) << pin;
    // P12 goes high. The symbol preview is handed ",12" when numbers are matched without their P,
    // and ",P12" otherwise.
    values = {{"P12", 1}};
    Scan();
    EXPECT_EQ(panel->Previews().Highlighted[TPinsPanelPreviews::ePreview_Symbol], c.high);
  }
}

TEST_F(PinsPanel, ABusPortIsLinkedBitByBitInTheOrderOfItsRange) {
  AddPins({"A1", "A2", "A3", "A4", "B1", "B2", "B3"});
  AddPin("V1", eScanPinKind_Power, "VCC");
  // DATA runs 7..4 over four pins, so A1 takes bit 7 and A4 takes bit 4. ADDR's "0..1" gives B1
  // bit 0, and the space after its comma does not matter. On PWR, V1 is a supply pin and stays
  // unlinked while B3 takes PWR(0). Pins with no IO standard show the default "LVTTL 3.3V".
  const std::string project = OpenDesigns(
      Port("DATA", "Output", "7..4", "A1,A2,A3,A4",
           "Parameter FPGA_IOSTANDARD=1.8 V,1.8 V,1.5 V,1.5 V\nParameter FPGA_SLEW=FAST\n") +
      Port("ADDR", "Input", "0..1", "B1, B2") + Port("PWR", "Input", "1..0", "V1,B3"));
  Panel().SetProjectDetails(project, "");

  // Pin, port bit, direction, IO standard and slew rate as the list shows them; a pin list
  // that is no list per bit goes whole to the port's last pin.
  const std::vector<std::vector<std::string>> kRows = {
      {"A1", "DATA(7)", "Output", "1.8 V", ""},     {"A2", "DATA(6)", "Output", "1.8 V", ""},
      {"A3", "DATA(5)", "Output", "1.5 V", ""},     {"A4", "DATA(4)", "Output", "1.5 V", "FAST"},
      {"B1", "ADDR(0)", "Input", "LVTTL 3.3V", ""}, {"B2", "ADDR(1)", "Input", "LVTTL 3.3V", ""},
      {"B3", "PWR(0)", "Input", "LVTTL 3.3V", ""},  {"V1", "", "", "", ""},
  };
  for (const auto& r : kRows)
    EXPECT_EQ((std::vector<std::string>{
                  r[0], Shown(r[0], PinColumn_PortName), Shown(r[0], PinColumn_PortDirection),
                  Shown(r[0], PinColumn_IOStandard), Shown(r[0], PinColumn_SlewRate)}),
              r);

  // Each bit drives its own member net of the bus.
  const TScanPinLink& a1 = *panel->FindScanPinLink("A1");
  ASSERT_EQ(a1.NetLinks.size(), 1u);
  EXPECT_EQ(a1.NetLinks[0]->NetLinkKind, eNetLink_Bus);
  EXPECT_EQ(a1.NetLinks[0]->BitIndex, 7);
  // A bit's member net is named as the bus followed by the bit, for example DATA7.
  EXPECT_EQ(Call(a1.NetLinks[0]->TargetNet, id::net::GetName).AsText(), "DATA7");
  EXPECT_EQ(Call(panel->FindScanPinLink("A4")->NetLinks[0]->TargetNet, id::net::GetName).AsText(),
            "DATA4");
  EXPECT_TRUE(panel->FindScanPinLink("V1")->NetLinks.empty()) << "a supply pin drives no net";
  EXPECT_EQ(panel->PinList()->Band(2)->Caption, "To Project: Tiny.PrjFpg");
}

// One panel is reused across the cases, each case opening its designs in a new folder. Three or
// five pins on a four-bit bus link nothing; a single pin links to the whole bus as a wire, with
// bit index -1.
TEST_F(PinsPanel, APinListOfAnotherLengthThanItsBusIsOneDesignator) {
  AddPins({"A1", "A2", "A3", "A4"});
  Panel();
  const struct {
    const char* pins;
    const char* linked;  // the pin linked to the whole bus, if any
  } kCases[] = {{"A1,A2,A3", ""}, {"A1", "A1"}, {"A1,A2,A3,A4,A1", ""}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pins);
    panel->SetProjectDetails(OpenDesigns(Port("DATA", "Output", "7..4", c.pins)), "");
    for (const char* pin : {"A1", "A2", "A3", "A4"}) {
      const TScanPinLink& row = *panel->FindScanPinLink(pin);
      if (std::string(pin) == c.linked) {
        EXPECT_EQ(Shown(pin, PinColumn_PortName), "DATA");
        ASSERT_EQ(row.NetLinks.size(), 1u);
        EXPECT_EQ(row.NetLinks[0]->NetLinkKind, eNetLink_Wire);
        EXPECT_EQ(row.NetLinks[0]->BitIndex, -1);
      } else {
        EXPECT_EQ(Shown(pin, PinColumn_PortName), "") << pin;
        EXPECT_TRUE(row.NetLinks.empty()) << pin;
      }
    }
  }
}

TEST_F(PinsPanel, ALiveScanShowsValuesInTheListOnTheSchematicAndOnThePcb) {
  AddPins({"B1", "C1", "C2", "C3", "C4"});
  const std::string project =
      OpenDesigns(Port("CLK", "Input", "", "B1") + Port("LED", "Output", "3..0", "C1,C2,C3,C4"),
                  {"B1", "C1", "C2", "C3", "C4"});
  Panel().SetProjectDetails(project, "");
  ASSERT_EQ(Box("CheckBox_ScanPins").Caption(), "Live Update");
  SetLabel("LED", "0x00F0");

  // B1 toggles; LED(0), on C4, goes high.
  values = {{"B1", 2}, {"C4", 1}};
  Scan();
  EXPECT_EQ(samples, 1);
  EXPECT_EQ(Shown("B1", PinColumn_Value), "2");
  EXPECT_EQ(Shown("C1", PinColumn_Value), "0");
  EXPECT_EQ(Shown("C4", PinColumn_Value), "1");
  EXPECT_EQ(panel->Previews().Highlighted[TPinsPanelPreviews::ePreview_Symbol], ",C4")
      << "a toggling pin is not high";
  EXPECT_EQ(Label("CLK"), "2");
  EXPECT_EQ(Label("LED"), "00F1") << "one bit set, the others kept";
  EXPECT_EQ(PcbState("N_B1"), 1) << "a toggling pin lights its net low";
  EXPECT_EQ(PcbState("N_C4"), 2);
  EXPECT_EQ(PcbState("N_C1"), 1);

  // Only what changed since the last push is painted again.
  SetLabel("CLK", "kept");
  Call(PcbNet("N_C4"), id::net::SetLiveHighlightState, 0);
  Scan();
  EXPECT_EQ(Label("CLK"), "kept");
  EXPECT_EQ(PcbState("N_C4"), 0);
  values = {{"B1", 2}, {"C4", 0}, {"C3", 1}};
  Scan();
  EXPECT_EQ(Label("CLK"), "kept");
  EXPECT_EQ(Label("LED"), "00F2");
  EXPECT_EQ(PcbState("N_C4"), 1);
  EXPECT_EQ(PcbState("N_C3"), 2);
}

TEST_F(PinsPanel, ABusLabelIsReadAsHexadecimalAndWrittenWithAtLeastFourDigits) {
  const struct {
    const char* label;
    int32_t bit;
    bool set;
    const char* written;
  } kCases[] = {
      {"0x00F0", 0, true, "00F1"}, {"00f1", 0, false, "00F0"},    {"0XFFFF", 15, false, "7FFF"},
      {"", 4, true, "0010"},       {"12G4", 1, true, "0002"},     {"1FFFF", 16, false, "FFFF"},
      {"0x", 2, true, "0004"},     {"ABCDE", 20, true, "1ABCDE"},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(BusLabelWithBit(c.label, c.bit, c.set), c.written) << c.label << " bit " << c.bit;
}

TEST_F(PinsPanel, HiddenUnassignedPinsHaveNoRowAndNoLiveUpdate) {
  AddPins({"B1", "B2"});
  const std::string project = OpenDesigns(Port("CLK", "Input", "", "B1"), {"B1", "B2"});
  Panel().SetProjectDetails(project, "");
  TCheckBox& hide = Box("CheckBox_HideUnassignedPins");
  ASSERT_EQ(hide.Caption(), "Hide Unassigned I/O Pins");
  hide.Click();

  // Only B1 has a port, so hiding unassigned pins leaves one row. B2 keeps its link but loses its
  // tree node, and its live update is disabled.
  ASSERT_EQ(panel->PinList()->Count(), 1u);
  EXPECT_EQ(panel->PinList()->Item(0)->Value(PinColumn_Number), "B1");
  const TScanPinLink& b2 = *panel->FindScanPinLink("B2");
  EXPECT_EQ(b2.TreeNode, nullptr);
  EXPECT_FALSE(b2.UpdateEnabled());
  values = {{"B1", 1}, {"B2", 1}};
  Scan();
  EXPECT_EQ(PcbState("N_B1"), 2);
  EXPECT_EQ(PcbState("N_B2"), 0) << "a hidden pin paints nothing";
  // A hidden pin's net cannot be switched on by the host, and a later scan still leaves it
  // unpainted.
  EXPECT_FALSE(panel->LiveUpdateNet(PcbNet("N_B2"), true)) << "nor does the host switch it on";
  Scan();
  EXPECT_EQ(PcbState("N_B2"), 0);

  // Unhiding restores B2's row with live update on, and the next scan paints N_B2 high.
  hide.Click();
  EXPECT_EQ(panel->PinList()->Count(), 2u);
  EXPECT_EQ(Shown("B2", PinColumn_LiveUpdate), "True");
  Scan();
  EXPECT_EQ(PcbState("N_B2"), 2);
}

TEST_F(PinsPanel, TheBsdlInformationShowsTheEntityWithItsOpCodes) {
  entity->Name = "TINY_ENTITY";
  entity->InstructionLength = 10;
  entity->IdCode = 0x029030DD;
  entity->Instruction_SAMPLE = 5;
  entity->Instruction_EXTEST = 0;
  entity->Instruction_IDCODE = 0x3FF;
  entity->ScanClockMaxSpeed = 12.5e6;
  entity->ScanClockHaltMode = eScanClockHaltMode_Both;
  entity->Filename = "/lib/BSDL/tiny.bsd";
  AddPins({"A1", "A2"});
  entity->TAP_TDI = AddPin("T1", eScanPinKind_TDI, "TDI");
  Panel().SetState_Controls();

  // Two normal pins give boundary length 2, and the TDI pin brings the pin count to 3. The file
  // name is shown without its folder and the id code as eight hex digits. Each instruction is
  // shown in hex with H, then as InstructionLength binary digits grouped by four from the right;
  // for example SAMPLE 5 becomes "00-0000-0101". Unset instructions and TDO show "Undefined" or
  // nothing.
  const std::map<std::string, std::string> kShown = {
      {"Edit_EntityName", "TINY_ENTITY"},
      {"Edit_InstructionLength", "10"},
      {"Edit_BoundaryLength", "2"},
      {"Edit_PinCount", "3"},
      {"Edit_IDCode", "029030DD"},
      {"Edit_MaxClockSpeed", "12.50 MHz"},
      {"Edit_ClockHaltMode", "Both"},
      {"Edit_BSDLFilename", "tiny.bsd"},
      {"Edit_TDI", "T1"},
      {"Edit_TDO", ""},
      {"Edit_Instruction_SAMPLE", "005H  00-0000-0101"},
      {"Edit_Instruction_EXTEST", "000H  00-0000-0000"},
      {"Edit_Instruction_IDCODE", "3FFH  11-1111-1111"},
      {"Edit_Instruction_USERCODE", "Undefined"},
      {"Edit_Instruction_HIGHZ", "Undefined"},
  };
  for (const auto& [edit, text] : kShown)
    EXPECT_EQ(panel->FindChild(edit)->Caption(), text) << edit;

  const struct {
    uint32_t opCode;
    int32_t length;
    const char* text;
  } kOpCodes[] = {{0xA, 4, "AH  1010"},
                  {0x1F, 5, "1FH  1-1111"},
                  {0x12345, 18, "12345H  01-0010-0011-0100-0101"},
                  {0xFFFFFFFFu, 10, "Undefined"}};
  for (const auto& c : kOpCodes) EXPECT_EQ(OpCodeText(c.opCode, c.length), c.text) << c.text;
}

TEST_F(PinsPanel, APinsLiveUpdateSwitchedOffTakesItsValueOffItsNetsOnly) {
  AddPins({"B1", "C1", "C2", "C3", "C4"});
  const std::string project =
      OpenDesigns(Port("CLK", "Input", "", "B1") + Port("LED", "Output", "3..0", "C1,C2,C3,C4"),
                  {"B1", "C1", "C2", "C3", "C4"});
  Panel().SetProjectDetails(project, "");
  // C4 is LED(0) and C3 is LED(1), so the label reads 0003.
  values = {{"B1", 1}, {"C3", 1}, {"C4", 1}};
  Scan();
  ASSERT_EQ(Label("CLK"), "1");
  ASSERT_EQ(Label("LED"), "0003");

  // A person unchecks B1's live update, then LED(0)'s.
  TTreeList& list = *panel->PinList();
  // Simulates a person's check action on the live-update column at the pin's row path; Input
  // answers whether the list handled it.
  const auto uncheck = [&](const char* pin) {
    TInputAction check;
    check.Action = "check";
    check.Index = PinColumn_LiveUpdate;
    check.Path = list.PathOf(panel->FindScanPinLink(pin)->TreeNode);
    ASSERT_TRUE(list.Input(check)) << pin;
  };
  uncheck("B1");
  // Switching B1 off clears its schematic label and PCB state and drops it from the symbol
  // preview's shown-only list.
  EXPECT_EQ(Label("CLK"), "");
  EXPECT_EQ(PcbState("N_B1"), 0);
  EXPECT_EQ(Shown("B1", PinColumn_LiveUpdate), "False");
  EXPECT_EQ(panel->Previews().ShownOnly[TPinsPanelPreviews::ePreview_Symbol], ",C1,C2,C3,C4");
  // Switching C4 off clears its PCB net only; LED's bus label still holds bit 0, and later scans
  // no longer touch it.
  uncheck("C4");
  EXPECT_EQ(PcbState("N_C4"), 0);
  EXPECT_EQ(Label("LED"), "0003") << "the bus label keeps the other bits";
  values = {{"B1", 0}, {"C3", 1}, {"C4", 0}};
  Scan();
  EXPECT_EQ(Label("CLK"), "") << "a pin without live update paints nothing";
  EXPECT_EQ(Label("LED"), "0003");

  // The host switches it on again for a net B1 drives; a net no pin drives matches nothing.
  EXPECT_TRUE(panel->LiveUpdateNet(PcbNet("N_B1"), true));
  EXPECT_EQ(Shown("B1", PinColumn_LiveUpdate), "True");
  EXPECT_FALSE(panel->LiveUpdateNet(FpgaNet("LED"), true));
}

TEST_F(PinsPanel, TheLiveScanRunsEvery100MillisecondsWhileLiveUpdateIsOnAndLinksStand) {
  // The clock must exist before the panel is built so that the panel's timing reads it; each wait
  // moves Now forward and pumps messages once.
  TStepClock clock;
  AddPins({"B1"});
  Panel().SetProjectDetails(OpenDesigns(Port("CLK", "Input", "", "B1")), "");
  const auto wait = [&](uint64_t ms) {
    clock.Now += ms;
    host->ProcessMessages();
  };
  wait(100);
  EXPECT_EQ(samples, 0) << "live update is off";
  Box("CheckBox_ScanPins").Click();
  // Samples follow at 100-millisecond steps: one at 100, none at 150, a second at 200.
  wait(100);
  EXPECT_EQ(samples, 1);
  wait(50);
  EXPECT_EQ(samples, 1);
  wait(50);
  EXPECT_EQ(samples, 2);

  // ClearLinks stops scanning until Rebuild restores the links.
  panel->ClearLinks();
  wait(100);
  EXPECT_EQ(samples, 2) << "no scan while the links wait for a rebuild";
  panel->Rebuild();
  wait(100);
  EXPECT_EQ(samples, 3);

  // Hiding stops the scan. After Show, clicking the box switches live update off again, so no
  // further sample follows.
  panel->Hide();
  wait(100);
  EXPECT_EQ(samples, 3) << "a hidden panel does not scan";
  panel->Show();
  Box("CheckBox_ScanPins").Click();
  wait(100);
  EXPECT_EQ(samples, 3);
}

TEST_F(PinsPanel, ASchematicChangedAndCompiledIsLinkedAgain) {
  AddPins({"B1", "B2"});
  const std::string project = OpenDesigns(Port("CLK", "Input", "", "B1"));
  Panel().SetProjectDetails(project, "");
  // The relay is registered so that the compile's notifications reach the panel.
  RelayNotifications();
  ASSERT_EQ(Shown("B1", PinColumn_PortName), "CLK");

  // This test's only OpenDesigns call wrote to World1, so this rewrites the project's own
  // schematic, moving the port to pin B2 under the name CLOCK.
  const auto schematic =
      dir.Write("World1/Tiny.SchDoc", "[Sheet]\nTitle=Tiny\n\n" + Port("CLOCK", "Input", "", "B2"));
  // Rewritten within the file clock's resolution: make the time differ too.
  std::filesystem::last_write_time(
      schematic, std::filesystem::last_write_time(schematic) + std::chrono::seconds(2));
  // The compile relinks the panel at once: RebuildRequired stays false, B1 loses CLK and B2 gains
  // CLOCK.
  fpgaProject->Compile();
  EXPECT_FALSE(panel->RebuildRequired);
  EXPECT_EQ(Shown("B1", PinColumn_PortName), "");
  EXPECT_EQ(Shown("B2", PinColumn_PortName), "CLOCK");

  // Closing the panel's project marks it for rebuild and drops its net links.
  Call(DispatchPtr(host->Workspace()->AsDispatch()), id::workspace::CloseProject, project);
  EXPECT_TRUE(panel->RebuildRequired) << "the panel's project closed";
  EXPECT_TRUE(panel->FindScanPinLink("B2")->NetLinks.empty());
}

TEST_F(PinsPanel, APreviewsSelectionSelectsTheRowsOfItsPinsAndShowsInTheOtherPreview) {
  AddPins({"P1", "P2", "P3"});
  Panel().SetState_Controls();
  using P = TPinsPanelPreviews;
  // The host calls the panel's automation face, which answers for the selection listeners.
  Call(DispatchPtr(panel->AutomationInterface()), id::selection::ComponentPinsSelected, "3,1");
  std::vector<std::string> selected;
  for (const TTreeListNode* node : panel->PinList()->Selections())
    selected.push_back(node->Value(PinColumn_Number));
  EXPECT_EQ(selected, (std::vector<std::string>{"P1", "P3"}));
  EXPECT_EQ(panel->PinList()->FocusedNode()->Value(PinColumn_Number), "P1");
  EXPECT_EQ(panel->Previews().Selected[P::ePreview_Footprint], "3,1");
  EXPECT_EQ(panel->Previews().Selected[P::ePreview_Symbol], "") << "not back to its source";
  EXPECT_FALSE(panel->FHasSelectionChangesToHandle) << "no selection event of the list's own";

  // A model selection replaces the list's selection with a single row, P2, and is passed on to the
  // symbol preview.
  Call(DispatchPtr(panel->AutomationInterface()), id::selection::ModelPinsSelected, "2");
  EXPECT_EQ(panel->PinList()->SelectionCount(), 1u);
  EXPECT_EQ(panel->Previews().Selected[P::ePreview_Symbol], "2");

  // A person's click on a row shows it in both previews when the button comes up.
  TInputAction click;
  click.Action = "select";
  // Path {2} is the third row, P3, which is sent to both previews as ",3".
  click.Path = {2};
  ASSERT_TRUE(panel->PinList()->Input(click));
  EXPECT_EQ(panel->Previews().Selected[P::ePreview_Symbol], ",3");
  EXPECT_EQ(panel->Previews().Selected[P::ePreview_Footprint], ",3");
}

}  // namespace
}  // namespace morvel::testing
