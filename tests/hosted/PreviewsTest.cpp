// The symbol and footprint previews on the simulated host: the painters and their tabs, the
// device library's lookup and installation, the board components offered for the device, and
// the pins panel's previews with a library written by each test.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/TextScreen.h"
#include "hosted/HostFixture.h"
#include "plugin/bsdl/BSDL.h"
#include "plugin/gui/PinsPanel.h"
#include "plugin/gui/PinsPanelPreviews.h"
#include "plugin/gui/Previews.h"
#include "sdk/DriverDispIds.h"
#include "sdk/HostCall.h"
#include "sdk/HostDispIds.h"
#include "support/ScriptedObject.h"
#include "support/Text.h"

namespace morvel::testing {
namespace {

namespace id = dispid;
namespace fs = std::filesystem;

// The device TINY: a symbol of two parts over a footprint of four balls, whose corner A1 is
// empty and marked.
const std::string kTinySymbols =
    "[Symbol TINY_SYMBOL]\n[Part I/O]\nPin C1=IOC1\nPin C2=IOC2\n[Part Power]\nPin C3=VCC\n"
    "Pin C4=GND\n[Component TINY]\nSymbol=TINY_SYMBOL\nFootprint=BGA4\n";
// The four pads sit at x 0 and 1 and y 0 and 1, and the empty A1 corner sits at x -1. That gives x
// values -1, 0 and 1 over y values 0 and 1, which is the "2 x 3 grid" of four balls the footprint
// painter is expected to report.
const std::string kTinyFootprints =
    "[Footprint BGA4]\nPitch=1\nPin1 A1=-1,1\nPad C1=0,1\nPad C2=1,1\nPad C3=0,0\nPad C4=1,0\n";

// Converts the handle that a host form reports through GetHandle, a 64-bit integer, back into a
// window handle, so that TextScreen can read the window and SendInput can click in it.
HWND WindowOf(const DispatchPtr& AForm) {
  return reinterpret_cast<HWND>(
      static_cast<intptr_t>(Call(AForm, id::externalform::GetHandle).AsInt64()));
}

// Each test gets a host with its modules loaded and a form for bare painters, plus three scripted
// COM objects (jtag, device, driver) whose answers Panel fills in before it builds a pins panel
// over them.
class Previews : public HostFixture {
 protected:
  // The form gets its window before any test places a painter on it.
  void SetUp() override {
    StartHost(true);
    form.HandleNeeded();
  }
  // The panel is dropped before the host stops, so its previews are destroyed while the host they
  // were built on still runs.
  void TearDown() override {
    panel.reset();
    StopHost();
  }
  // The host's library manager, reached through the module export; Install sends it
  // InstallLibrary, and the tests read the result back from the host's recorded data.
  DispatchPtr Libraries() const { return host->ModuleObject("LibApi_GetLibraryManager"); }
  void Install(const fs::path& file) const {
    Call(Libraries(), id::libraries::InstallLibrary, file.string());
  }
  // Turns the host's list of installed paths into strings, so the tests can compare it with an
  // expected vector in the order the host recorded.
  std::vector<std::string> Installed() const {
    std::vector<std::string> files;
    for (const fs::path& f : host->Data().InstalledLibraries) files.push_back(f.string());
    return files;
  }

  // The pins panel of TINY (pins C1 to C4, C3 power and C4 ground) whose driver names the
  // library file; with ports, an FPGA project whose top-level ports name pins.
  THardDevicePinsPanel& Panel(const fs::path& library,
                              const std::map<std::string, std::string>& ports = {}) {
    // Each pin is named IO plus its number, so C1 becomes IOC1, which matches the names the TINY
    // symbol gives its pins.
    for (const char* number : {"C1", "C2", "C3", "C4"}) {
      TScanPin* pin = entity->Make<TScanPin>();
      pin->SetPinNumber(number);
      pin->SetPinName(std::string("IO") + number);
      // The comparisons go through std::string because number is a const char*, and == on two
      // pointers would compare addresses, not text.
      const bool power = number == std::string("C3");
      const bool ground = number == std::string("C4");
      pin->SetKind(power ? eScanPinKind_Power : ground ? eScanPinKind_Ground : eScanPinKind_Normal);
      entity->AddPin(pin);
    }
    jtag->On[id::jtagdevice::GetName] = [](auto&) { return Variant::Text("TINY"); };
    jtag->On[id::jtagdevice::GetIndex] = [](auto&) { return Variant::Int(0); };
    jtag->On[id::jtagdevice::GetBSDLEntity] = [this](auto&) {
      return Variant::Object(entity->AsDispatch());
    };
    // Sampling sets CurrentValue to 1 for each pin whose number is in high and to 0 for the rest,
    // so a test sets high and then calls Scan to decide what the panel reads.
    jtag->On[id::jtagdevice::SampleBoundary] = [this](auto&) {
      for (TScanPin* pin : entity->Pins) pin->CurrentValue = high.count(pin->PinNumber) ? 1 : 0;
      return Variant();
    };
    driver->On[id::info::GetDeviceName] = [](auto&) { return Variant::Text("TINY"); };
    driver->On[id::info::GetVendorName] = [](auto&) { return Variant::Text("Acme"); };
    // The path is captured by value because the handler stays in driver's table after Panel
    // returns.
    driver->On[id::info::GetLibraryName] = [library](auto&) {
      return Variant::Text(library.string());
    };
    device->On[id::device::GetDriver] = [this](auto&) {
      return Variant::Object(driver->AsDispatch());
    };
    panel =
        std::make_unique<THardDevicePinsPanel>(DispatchPtr(device.Get()), DispatchPtr(jtag.Get()));
    panel->Show();
    // For each port the sheet gets a Port record with an FPGA_PINNUM parameter and a Wire on a net
    // of the same name; for example {"clk", "C2"} adds a port clk on pin C2 and a net clk.
    std::string sheet = "[Sheet]\nTitle=Tiny\n";
    for (const auto& [port, pin] : ports) {
      sheet.append("\n[Port ").append(port).append("]\nDirection=Output\nParameter FPGA_PINNUM=");
      sheet.append(pin).append("\n\n[Wire]\nNet=").append(port).append("\n");
    }
    dir.Write("Fpga/Tiny.SchDoc", sheet);
    const fs::path project =
        dir.Write("Fpga/Tiny.PrjFpg",
                  "[Project]\nOutputPath=Output/tiny.edf\n[Documents]\nDocument1=Tiny.SchDoc\n");
    // The project is opened in the workspace before the panel is given its path, so the panel
    // finds the sheet's ports when SetProjectDetails reads the project.
    host->Workspace()->OpenProject(project);
    panel->SetProjectDetails(project.string(), "");
    return *panel;
  }
  // A new panel on a host that has installed nothing and said nothing yet. (The host itself
  // stays: its modules cannot be loaded again from the same files while they are mapped.)
  void Fresh() {
    // The old panel goes first, while the entity it was built on still exists.
    panel.reset();
    // A new entity, because Panel adds pins C1 to C4 on every call; reusing the old entity would
    // give each pin twice.
    entity = std::make_unique<TBSDLEntity>();
    // Clearing the host's record of installed libraries and messages lets each case see only what
    // its own panel did.
    host->Data().InstalledLibraries.clear();
    host->Data().Messages.clear();
  }
  bool NotFoundShows(const char* panelName) const { return panel->FindChild(panelName)->Visible(); }
  std::string NotFoundText(const char* labelName) const {
    return panel->FindChild(labelName)->Caption();
  }
  // Reads the text screen of the symbol's part at index, in part order; at() throws if the symbol
  // has fewer parts.
  std::string SymbolPart(size_t index) const {
    return host::TextScreen(
        WindowOf(panel->Previews().Symbol().FExternalFormComponentList.at(index)->ExternalForm()));
  }
  std::string FootprintScreen() const {
    return host::TextScreen(WindowOf(panel->Previews().Footprint().FExternalForm));
  }
  // Clicking Update makes the panel sample the boundary, which runs the SampleBoundary handler
  // that Panel installed.
  void Scan() { panel->FindChild("Button_Update")->Click(); }

  // The parent of the painters that the first two tests build without a panel.
  TForm form;
  std::unique_ptr<TBSDLEntity> entity = std::make_unique<TBSDLEntity>();
  std::set<std::string> high;  // the pins a sample reads 1
  ComPtr<TScripted> jtag = Scripted();
  ComPtr<TScripted> device = Scripted();
  ComPtr<TScripted> driver = Scripted();
  std::unique_ptr<THardDevicePinsPanel> panel;
};

// The library holds THREE with three parts, MANY with 28 parts, NONE with none, and no ABSENT at
// all, so the last two components must give no tabs.
TEST_F(Previews, TheSymbolHasATabPerPartLetteredFromA) {
  std::string many = "[Component MANY]\n";
  // Parts P0 to P27, each with a single pin; the tab captions ignore these names and are lettered
  // by position.
  for (int i = 0; i < 28; ++i)
    many += "[Part P" + std::to_string(i) + "]\nPin " + std::to_string(i) + "=X\n";
  const fs::path library =
      dir.Write("Parts.SchLib",
                "[Component THREE]\n[Part A]\nPin 1=A\n[Part B]\nPin 2=B\n[Part C]\nPin 3=C\n" +
                    many + "[Component NONE]\n");
  // With 28 parts the tabs run A to Z for the first 26, and then AA and AB for indices 26 and 27.
  const struct {
    const char* component;
    std::vector<std::string> tabs;  // the first three and the last two
  } kCases[] = {
      {"THREE", {"Part A", "Part B", "Part C"}},
      {"MANY", {"Part A", "Part B", "Part C", "Part AA", "Part AB"}},
      {"NONE", {}},
      {"ABSENT", {}},
  };
  // A new painter per case, destroyed at the end of the iteration; the check at the end of the
  // test relies on this.
  for (const auto& c : kCases) {
    TSchComponentPainter painter(&form, nullptr);
    painter.SetComponent(c.component, library.string());
    std::vector<std::string> tabs;
    const size_t count = painter.FTabSheetList.size();
    // Keeps indices below 3 and those with i + 2 >= count; for count 28 that is 0, 1, 2, 26 and
    // 27, and for count 3 it is every tab, each exactly once.
    for (size_t i = 0; i < count; ++i)
      if (i < 3 || i + 2 >= count) tabs.push_back(painter.FTabSheetList[i]->Caption());
    EXPECT_EQ(tabs, c.tabs) << c.component;
    EXPECT_EQ(painter.FComponentPartCount, static_cast<int32_t>(count)) << c.component;
    // Only THREE has three parts; its tabs must each report their own part number out of 3.
    if (count == 3) {
      for (size_t i = 0; i < count; ++i)
        EXPECT_TRUE(Has(host::TextScreen(painter.FTabSheetList[i]->Handle()),
                        "THREE, part " + std::to_string(i + 1) + " of 3"))
            << "each tab draws its own part";
    }
  }
  EXPECT_EQ(form.Children().size(), 0u) << "a painter takes its page control with it";
}

TEST_F(Previews, ThePaintersForwardMarksAndSelectionsToTheHostsEditors) {
  const fs::path library = dir.Write("Tiny.IntLib", kTinySymbols + kTinyFootprints);
  ComPtr<TScripted> listener = Scripted();
  std::vector<std::string> heard;
  for (const DISPID d : {id::selection::ComponentPinsSelected, id::selection::ModelPinsSelected})
    listener->On[d] = [&heard, d](const std::vector<Variant>& args) {
      heard.push_back(std::to_string(d) + ":" + args.at(0).AsText());
      return Variant();
    };
  // This symbol is given a listener, while the painters in the first test get nullptr.
  TSchComponentPainter symbol(&form, DispatchPtr(listener.Get()));
  symbol.SetComponent("TINY", library.string());
  // The list begins with a comma. C1 lies in part I/O (tab 0) and C3 in part Power (tab 1), so
  // each tab reports one highlighted pin.
  symbol.HighlightPins(",C1,C3");
  symbol.RenameSpecifiedPins("C1=data");
  EXPECT_TRUE(Has(host::TextScreen(symbol.FTabSheetList[0]->Handle()),
                  "highlighted in red (second colour black): 1 pin: C1"));
  EXPECT_TRUE(Has(host::TextScreen(symbol.FTabSheetList[1]->Handle()),
                  "highlighted in red (second colour black): 1 pin: C3"));

  TPCBFootprintPainter footprint(&form);
  ASSERT_TRUE(footprint.FExternalForm) << "the PCBLIB editor's form";
  // With no footprint name or data file set, drawing leaves the footprint component hidden.
  footprint.DrawFootprintModel();
  EXPECT_FALSE(footprint.FExternalFormComponent->Visible()) << "nothing to draw yet";
  footprint.FFootprintName = "BGA4";
  footprint.FFootprintDatafilePath = library.string();
  footprint.DrawFootprintModel();
  footprint.HighlightPins(",C2");
  // The listener is registered only after drawing and highlighting; the click below is what
  // reaches it.
  footprint.RegisterSelectionChangedListener(DispatchPtr(listener.Get()));
  const std::string screen = host::TextScreen(WindowOf(footprint.FExternalForm));
  EXPECT_TRUE(Has(screen, "4 balls in a 2 x 3 grid at 1 mm pitch, pad 1 marked at A1")) << screen;
  EXPECT_TRUE(Has(screen, "highlighted in black (second colour red): 1 ball: C2")) << screen;

  // The footprint is clicked first and the symbol second. Each entry heard is the selection
  // DISPID, a colon and the clicked pin, so the expected vector also fixes that order.
  EXPECT_TRUE(SendInput(WindowOf(footprint.FExternalForm), R"({"action":"click","text":"C4"})"));
  EXPECT_TRUE(SendInput(WindowOf(symbol.FExternalFormComponentList[0]->ExternalForm()),
                        R"({"action":"click","text":"C2"})"));
  EXPECT_EQ(heard, (std::vector<std::string>{"503256:C4", "502787:C2"}));
}

// FindLibraryModels looks up TINY only in the installed library whose file name matches. The
// footprint comes from that same integrated library or from the PcbLib beside a SchLib, and is
// left empty when the footprint is not found there.
TEST_F(Previews, TheModelsComeFromTheLibraryTheComponentIsFoundIn) {
  const fs::path integrated = dir.Write("Lib/Tiny.IntLib", kTinySymbols + kTinyFootprints);
  const fs::path symbols = dir.Write("Pair/Tiny.SchLib", kTinySymbols);
  dir.Write("Pair/Tiny.PcbLib", kTinyFootprints);
  // This library has TINY's symbol but only a footprint named OTHER, so the BGA4 named by the
  // component has no data file.
  const fs::path noFootprint =
      dir.Write("Other/Tiny.IntLib", kTinySymbols + "[Footprint OTHER]\nPad 1=0,0\n");
  const struct {
    fs::path install;  // empty: none
    std::string library;
    TLibraryModels want;
  } kCases[] = {
      {integrated, "Tiny.IntLib", {integrated.string(), "BGA4", integrated.string()}},
      {symbols, "Tiny.SchLib", {symbols.string(), "BGA4", (dir / "Pair/Tiny.PcbLib").string()}},
      {noFootprint, "Tiny.IntLib", {noFootprint.string(), "BGA4", ""}},
      {{}, "Tiny.IntLib", {}},
  };
  for (const auto& c : kCases) {
    // Each case starts with nothing installed; the last case installs nothing and expects all
    // three fields empty.
    host->Data().InstalledLibraries.clear();
    if (!c.install.empty()) Install(c.install);
    const TLibraryModels got = FindLibraryModels("TINY", c.library);
    EXPECT_EQ(got.SchLibraryPath, c.want.SchLibraryPath) << c.install;
    EXPECT_EQ(got.FootprintName, c.want.FootprintName) << c.install;
    EXPECT_EQ(got.DatafilePath, c.want.DatafilePath) << c.install;
  }
}

// A bare file name is resolved under the plugin folder as Library/<vendor>/; a SchLib installed
// that way brings the PcbLib of the same stem with it. Missing files and an empty name install
// nothing.
TEST_F(Previews, ARelativeLibraryIsInstalledFromThePluginFolderUnderTheVendor) {
  const fs::path plugin = dir / "Plugin";
  const fs::path symbols = dir.Write("Plugin/Library/Acme/Tiny.SchLib", kTinySymbols);
  const fs::path footprints = dir.Write("Plugin/Library/Acme/Tiny.PcbLib", kTinyFootprints);
  const fs::path elsewhere = dir.Write("Elsewhere/Tiny.IntLib", kTinySymbols + kTinyFootprints);
  const struct {
    std::string library;
    std::vector<std::string> installed;
  } kCases[] = {
      {"Tiny.SchLib", {symbols.string(), footprints.string()}},
      {elsewhere.string(), {elsewhere.string()}},  // absolute: taken as it is
      {"Missing.IntLib", {}},
      {(dir / "Missing.IntLib").string(), {}},
      {"", {}},
  };
  for (const auto& c : kCases) {
    host->Data().InstalledLibraries.clear();
    // The plugin folder is passed with a trailing separator.
    InstallDeviceLibrary(c.library, "Acme", plugin.string() + "/");
    EXPECT_EQ(Installed(), c.installed) << c.library;
  }
}

// FillComponentDescriptions lists the board component linked to the target FPGA project first.
// Only one entry per description is kept, and lookup by description returns the first component
// found.
TEST_F(Previews, BoardComponentsMatchByLibraryReferenceOnTargetFirstAndOnce) {
  const fs::path fpga = dir.Write("Fpga/Tiny.PrjFpg", "[Project]\nOutputPath=out.edf\n");
  // Board A carries the FPGA project on U2; board B, in another folder under the same file
  // name, has a U1 of the same description as A's; board C has no components.
  const auto board = [&](const std::string& folder, const std::string& components,
                         const std::string& links) {
    dir.Write(folder + "/Board.SchDoc", "[Sheet]\nTitle=Board\n" + components);
    return host->Workspace()->OpenProject(
        dir.Write(folder + "/Board.PrjPcb",
                  "[Project]\n[Documents]\nDocument1=Board.SchDoc\n[ComponentLinks]\n" + links));
  };
  board("A",
        "[Component U1]\nLibRef=5SGXEA7N2F45C2\n[Component U2]\nLibRef=5sgxea7n2f45c2n\n"
        "[Component U3]\nLibRef=5SGXEA7N2F45C3N\n",
        "U2=../Fpga/Tiny.PrjFpg\n");
  // B's U1 is given "Board.PrjPcb / U1", the same description as A's U1, so it may not appear a
  // second time.
  board("B", "[Component U1]\nLibRef=5SGXEA7N2F45C2N\n", "");
  board("C", "", "");
  TPCBComponentInfoManager manager;
  manager.UpdateComponentsList();
  // With no library reference set, the list stays empty even though boards are open.
  EXPECT_TRUE(manager.FComponentInfos.empty()) << "no library reference";
  manager.FLibraryReference = "5SGXEA7N2F45C2N";
  manager.FTargetProjectPath = fpga.string();
  manager.UpdateComponentsList();
  std::vector<std::string> descriptions;
  // Expected: A's U2, linked to the target project and differing from the reference only in case,
  // comes first; then one U1. U3, a C3N part, is not offered.
  manager.FillComponentDescriptions(&descriptions);
  EXPECT_EQ(descriptions, (std::vector<std::string>{"Board.PrjPcb / U2", "Board.PrjPcb / U1"}));
  // The one U1 found belongs to board A, though A's reference lacks the final N that B's has.
  const TPCBComponentInfo* first = manager.GetPCBComponentInfoFromDescription("Board.PrjPcb / U1");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(fs::path(first->FProjectPath), dir / "A/Board.PrjPcb") << "the first one found";
  // Lookup by description is case-sensitive: the lowercase form finds nothing.
  EXPECT_EQ(manager.GetPCBComponentInfoFromDescription("board.prjpcb / u1"), nullptr);
  // A null output list is accepted.
  manager.FillComponentDescriptions(nullptr);
}

TEST_F(Previews, TheSymbolShowsThePortsOnItsPinsAndBothPreviewsMarkThem) {
  const fs::path library = dir.Write("Tiny.IntLib", kTinySymbols + kTinyFootprints);
  Install(library);
  // The ports clk on C2, data on C1 and vcc on C3. Only C1 and C2 are shown renamed, because C3 is
  // a power pin.
  Panel(library, {{"clk", "C2"}, {"data", "C1"}, {"vcc", "C3"}});
  EXPECT_FALSE(NotFoundShows("Panel_SchematicSymbolNotFound"));
  EXPECT_FALSE(NotFoundShows("Panel_PCBFootprintNotFound"));
  EXPECT_TRUE(Has(SymbolPart(0), "renamed: 2 pins: C1 IOC1 as data, C2 IOC2 as clk"))
      << "a power pin takes no port\n"
      << SymbolPart(0);

  // C1 lies in part I/O and C4 in part Power, so each symbol part highlights one pin while the
  // footprint highlights both balls.
  high = {"C1", "C4"};
  Scan();
  EXPECT_TRUE(Has(SymbolPart(0), "highlighted in red (second colour black): 1 pin: C1"));
  EXPECT_TRUE(Has(SymbolPart(1), "1 pin: C4"));
  EXPECT_TRUE(Has(FootprintScreen(), "2 balls: C1, C4")) << FootprintScreen();

  // A collapsed section is not told.
  static_cast<TCollapsibleSection*>(panel->FindChild("CollapseSection_SchematicSymbol"))
      ->SetCollapsed(true);
  // With the symbol section collapsed, the new sample reaches only the footprint: the symbol still
  // shows C1 while the footprint shows C2.
  high = {"C2"};
  Scan();
  EXPECT_TRUE(Has(SymbolPart(0), "1 pin: C1"));
  EXPECT_TRUE(Has(FootprintScreen(), "1 ball: C2"));

  // Hiding unassigned pins keeps C1 and C2 (2 of 2) on part I/O, none of C3 and C4 (0 of 2) on
  // part Power, and so 2 of the footprint's 4 balls.
  static_cast<TCheckBox*>(panel->FindChild("CheckBox_HideUnassignedPins"))->SetChecked(true);
  EXPECT_TRUE(Has(SymbolPart(0), "showing 2 of 2 pins"));
  EXPECT_TRUE(Has(SymbolPart(1), "showing 0 of 2 pins"));
  EXPECT_TRUE(Has(FootprintScreen(), "showing 2 of 4 balls"));
}

// A click on one preview selects the matching row in the pin list, and that selection is then
// shown on the other preview.
TEST_F(Previews, AClickOnEitherPreviewSelectsTheRowsAndShowsThemOnTheOther) {
  const fs::path library = dir.Write("Tiny.IntLib", kTinySymbols + kTinyFootprints);
  Install(library);
  Panel(library);
  const DispatchPtr footprint = panel->Previews().Footprint().FExternalForm;
  ASSERT_TRUE(SendInput(WindowOf(footprint), R"({"action":"click","text":"C2"})"));
  ASSERT_EQ(panel->PinList()->Selections().size(), 1u);
  EXPECT_EQ(panel->PinList()->Selections()[0]->Value(PinColumn_Number), "C2");
  EXPECT_TRUE(Has(SymbolPart(0), "selected: 1 pin: C2"));

  // Part index 1 is Power, where C4 lies; the footprint then shows C4 as selected.
  const DispatchPtr part = panel->Previews().Symbol().FExternalFormComponentList[1]->ExternalForm();
  ASSERT_TRUE(SendInput(WindowOf(part), R"({"action":"click","text":"C4"})"));
  EXPECT_EQ(panel->PinList()->Selections()[0]->Value(PinColumn_Number), "C4");
  EXPECT_TRUE(Has(FootprintScreen(), "selected: 1 ball: C4"));
}

// Each case writes its own library file (or none) and builds a fresh panel on it. The two
// not-found panels must show as expected, and any host message given must have been sent.
TEST_F(Previews, ALibraryThatCannotServeShowsTheNotFoundPanels) {
  const struct {
    const char* name;
    std::string text;  // empty: no file
    bool symbolFound;
    bool footprintFound;
    const char* symbolText;
    const char* message;  // what the host says, if anything
  } kCases[] = {
      {"missing", "", false, false, "Schematic symbol with library reference TINY cannot be found",
       ""},
      {"damaged", "[Symbol S]\n[Part]\nPin C1\n", false, false, "cannot be found",
       "damaged.IntLib:3: expected a record header"},
      {"without the component", kTinyFootprints, false, false, "cannot be found", ""},
      {"without the footprint", kTinySymbols, true, false, "", ""},
      {"with no parts", "[Component TINY]\nFootprint=BGA4\n" + kTinyFootprints, false, true,
       "has no parts to draw", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Fresh();
    // The path is the same whether or not a file is written, so the "missing" case names a file
    // that does not exist.
    const fs::path library = dir / (std::string(c.name) + ".IntLib");
    if (!c.text.empty()) dir.Write(library.filename().string(), c.text);
    Panel(library);
    EXPECT_EQ(NotFoundShows("Panel_SchematicSymbolNotFound"), !c.symbolFound);
    EXPECT_EQ(NotFoundShows("Panel_PCBFootprintNotFound"), !c.footprintFound);
    EXPECT_TRUE(Has(NotFoundText("Label_SchematicSymbolNotFound"), c.symbolText))
        << NotFoundText("Label_SchematicSymbolNotFound");
    // The footprint label's text is the same in every case and names the library path the driver
    // gave.
    EXPECT_EQ(NotFoundText("Label_PCBFootprintNotFound"),
              "Footprint model with library reference TINY cannot be found in installed "
              "libraries. Please install library " +
                  library.string() + " and click here to try again.");
    // An empty expected message is met at once; otherwise some message sent by the host must
    // contain it.
    bool told = *c.message == '\0';
    for (const auto& m : host->Data().Messages) told = told || Has(m.Text, c.message);
    EXPECT_TRUE(told) << c.message;
  }
}

// The panel first looks the library up while the file is still absent; the file is written
// afterwards, and the lookup is repeated when the label is clicked or the option is switched on.
TEST_F(Previews, TheLibraryIsLookedUpAgainOnAClickOrWhenAutoInstallIsSwitchedOn) {
  const fs::path library = dir / "Later.IntLib";
  Panel(library);
  ASSERT_TRUE(NotFoundShows("Panel_SchematicSymbolNotFound"));
  dir.Write("Later.IntLib", kTinySymbols + kTinyFootprints);
  // Clicking the not-found label repeats the lookup, which installs the library that now exists,
  // and both previews appear.
  panel->FindChild("Label_SchematicSymbolNotFound")->Click();
  EXPECT_FALSE(NotFoundShows("Panel_SchematicSymbolNotFound"));
  EXPECT_FALSE(NotFoundShows("Panel_PCBFootprintNotFound"));
  EXPECT_EQ(Installed(), std::vector<std::string>{library.string()});

  // With "Auto Install Component Library" off the library is not installed, until it is on.
  Fresh();
  // The option is written as "False" through the workspace before the panel is built, so this
  // panel starts with auto install off.
  Call(DispatchPtr(host->Workspace()->AsDispatch()), id::options::Write, "MorvelManager",
       "Pin States Panel.Auto Install Library", "False");
  Panel(library);
  EXPECT_TRUE(NotFoundShows("Panel_SchematicSymbolNotFound"));
  EXPECT_TRUE(Installed().empty());
  // Checking the box installs the library and looks it up again, so the symbol panel hides without
  // a further click.
  static_cast<TCheckBox*>(panel->FindChild("CheckBox_InstallLibrary"))->SetChecked(true);
  EXPECT_FALSE(NotFoundShows("Panel_SchematicSymbolNotFound"));
  EXPECT_EQ(Installed(), std::vector<std::string>{library.string()});
}

// Each pass opens a board whose U1, linked to the FPGA project that Panel writes, has the
// reference OTHER or TINY. Only TINY's U1 may fill the combo box, become the board-level component
// and give pin C1 its net N1.
TEST_F(Previews, OnlyABoardComponentOfTheDeviceIsOfferedAndLinked) {
  const fs::path library = dir.Write("Tiny.IntLib", kTinySymbols + kTinyFootprints);
  for (const char* reference : {"OTHER", "TINY"}) {
    SCOPED_TRACE(reference);
    Fresh();
    // Each reference gets its own folder, so the two boards do not share files.
    const std::string folder = std::string("Board") + reference;
    dir.Write(folder + "/Board.SchDoc",
              std::string("[Sheet]\nTitle=Board\n[Component U1]\nLibRef=") + reference +
                  "\nPin C1=IOC1,N1\n[Component J1]\n"
                  "LibRef=CONN\nPin 1=1,N1\n");
    host->Workspace()->OpenProject(
        dir.Write(folder + "/Board.PrjPcb",
                  "[Project]\n[Documents]\nDocument1=Board.SchDoc\n[ComponentLinks]\n"
                  "U1=../Fpga/Tiny.PrjFpg\n"));
    // Panel writes Fpga/Tiny.PrjFpg, the project the board's ../Fpga link names, and gives it the
    // port data on C1.
    Panel(library, {{"data", "C1"}});
    const auto* combo = static_cast<TComboBox*>(panel->FindChild("ComboBox_PCBComponent"));
    const bool ours = reference == std::string("TINY");
    EXPECT_EQ(combo->Enabled(), ours);
    EXPECT_EQ(combo->Items,
              ours ? std::vector<std::string>{"Board.PrjPcb / U1"} : std::vector<std::string>{});
    EXPECT_EQ(static_cast<bool>(panel->BoardLevel_SCHComponent), ours);
    // C1 of U1 sits on net N1 with pin 1 of J1; only a linked component of the device carries that
    // net to the scan pin.
    EXPECT_EQ(panel->FindScanPinLink("C1")->NetName_PCB, ours ? "N1" : "");
  }
}

}  // namespace
}  // namespace morvel::testing
