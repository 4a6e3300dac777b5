// The host servers the pins panel and its previews call, on the staged installation: the
// device library and the integrated library manager, the schematic server's lookup and painter
// views, the footprint model editor, the PCB server's live highlighting and the device
// manager's mapping of generic devices. And the sample world agrees with the plug-in's pins.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "core/TextScreen.h"
#include "design/DesignModel.h"
#include "hosted/DesignFixture.h"
#include "hosted/HostFixture.h"
#include "sdk/Controls.h"
#include "sdk/DriverDispIds.h"
#include "sdk/ExternalForms.h"
#include "sdk/HostCall.h"
#include "sdk/HostDispIds.h"
#include "sdk/Objects.h"

namespace morvel::testing {
namespace {

namespace id = dispid;

// A selection listener of a painter view or a footprint form: keeps the pin lists it is told.
class TSelectionLog : public TAbstractSupportService {
 public:
  // Each call appends the pin list the view or form reported, so the vectors keep every report in
  // arrival order, repeats included.
  void ComponentPins(const std::string& pins) { component.push_back(pins); }
  void ModelPins(const std::string& pins) { model.push_back(pins); }
  // The table is a function-local static, so it is built once on first use and shared by every
  // TSelectionLog; GetDispatchTable hands out the same one.
  static const DispatchTable& Table() {
    using C = TSelectionLog;
    static constexpr auto kEntries =
        DispatchEntries(MORVEL_DISP(id::selection::ComponentPinsSelected, C, ComponentPins),
                        MORVEL_DISP(id::selection::ModelPinsSelected, C, ModelPins));
    // The two entries route the selection dispatch ids to ComponentPins and ModelPins. A painter
    // view reports through the first and a footprint form through the second, which is why the
    // tests read log->component for one and log->model for the other.
    static const DispatchTable table(kEntries, {"SelectionListener"}, nullptr);
    return table;
  }
  const DispatchTable& GetDispatchTable() const override { return Table(); }
  std::vector<std::string> component;
  std::vector<std::string> model;
};

// Every test in this file asks for this one device: the driver, library component, symbol and
// footprint all come from it.
constexpr const char* kDevice = "5SGXEA7N2F45C2N";

class DesignServers : public DesignWorld {
 protected:
  fs::path DeviceLibrary() const {
    // The integrated library lives inside the staged plug-in, so the path depends on stage, which
    // SetUp fills before any test body runs.
    return stage / "Plugins/Device_Stratix5/Library/Altera/Altera Stratix V.IntLib";
  }
  // Each call fetches the module object afresh. A test that installs libraries keeps one
  // DispatchPtr so every call goes to the same manager.
  DispatchPtr Libraries() { return host->ModuleObject("LibApi_GetLibraryManager"); }
  // The screen's lines of a host form, without their indentation.
  static std::vector<std::string> Screen(const DispatchPtr& form) {
    // GetHandle returns the window as a 64-bit integer. It is narrowed to intptr_t before the cast
    // so the conversion to HWND is well formed.
    const auto window = reinterpret_cast<HWND>(
        static_cast<intptr_t>(Call(form, id::externalform::GetHandle).AsInt64()));
    std::vector<std::string> lines;
    std::istringstream in(host::TextScreen(window));
    // Each line loses its leading spaces so the expected vectors can be written without the
    // nesting indentation of the text screen.
    for (std::string line; std::getline(in, line);)
      lines.push_back(line.substr(line.find_first_not_of(' ')));
    return lines;
  }
};

TEST_F(DesignServers, TheSampleWorldAgreesWithThePluginsPins) {
  const DispatchPtr driver = host->ResolveDevice(kDevice).second;
  // The map is keyed by pin number text. The set of its keys is later compared with the library
  // symbol's pin numbers.
  std::map<std::string, bool> devicePins;  // number -> an I/O pin
  for (int32_t i = 0; i < Call(driver, id::info::GetDevicePinCount).AsInt(); ++i) {
    const DispatchPtr pin = Call(driver, id::info::GetDevicePin, i).AsObject();
    devicePins[Call(pin, id::pin::GetPinNumber).AsText()] = Call(pin, id::pin::GetIsIOPin).AsBool();
  }
  // The driver names its library by file name only, so this compares with the filename of the
  // staged path, not the whole path.
  EXPECT_EQ(Call(driver, id::info::GetLibraryName).AsText(), DeviceLibrary().filename().string());

  // The library's symbol has every pin of the package once, the footprint every ball.
  const host::LibraryData library = host::LoadLibrary(DeviceLibrary());
  const host::LibComponentData* component = library.FindComponent(kDevice);
  ASSERT_NE(component, nullptr);
  std::map<std::string, std::string> symbolPins;
  for (const host::PartData& part : library.PartsOf(*component))
    for (const host::SymbolPinData& pin : part.Pins)
      EXPECT_TRUE(symbolPins.emplace(pin.Number, pin.Name).second) << pin.Number << " twice";
  std::set<std::string> numbers;
  for (const auto& [number, io] : devicePins) numbers.insert(number);
  std::set<std::string> symbolNumbers;
  for (const auto& [number, name] : symbolPins) symbolNumbers.insert(number);
  EXPECT_EQ(symbolNumbers, numbers);
  const host::FootprintData* footprint = library.FindFootprint(component->Footprint);
  ASSERT_NE(footprint, nullptr);
  // A footprint has one pad per package pin, so the pad count must equal the number of distinct
  // device pins.
  EXPECT_EQ(footprint->Pads.size(), numbers.size());
  // The library's component count is pinned exactly, so adding or dropping a component in the
  // staged library fails here.
  EXPECT_EQ(library.Components.size(), 1337u);

  // Every pin the Counter's ports name is an I/O pin of the device and a pin of U1 on the
  // board, named as the library names it, on a net that reaches the PCB.
  const auto counter = Open("Counter.PrjFpg");
  const auto board = Open("CounterBoard.PrjPcb");
  ASSERT_TRUE(counter->Compile());
  ASSERT_TRUE(board->Compile());
  // The test relies on the first component of the board's top-level schematic being the FPGA, and
  // checks it by its designator.
  const auto& u1 = board->TopLevel->Schematic->Components.front();
  ASSERT_EQ(u1.Designator, "U1");
  std::map<std::string, const host::PinData*> boardPins;
  for (const host::PinData& pin : u1.Pins) boardPins[pin.Number] = &pin;
  // at throws if a board pin number is missing from the symbol, so an unknown number fails the
  // test as well as a wrong name.
  for (const host::PinData& pin : u1.Pins)
    EXPECT_EQ(pin.Name, symbolPins.at(pin.Number)) << pin.Number;
  size_t assigned = 0;
  for (const host::PortData& port : counter->TopLevel->Schematic->Ports) {
    // The parameter is dereferenced without a null check, so every port of the Counter must carry
    // FPGA_PINNUM.
    std::string list = port.Parameter("FPGA_PINNUM")->Value;
    // The loop splits a comma list, and `<=` makes even an empty list yield one item. For
    // "AM31,AM6", the first comma is at 4, giving "AM31" and start 5. The next find gives npos,
    // clamped to 8, giving "AM6" and start 9, which ends the loop.
    for (size_t start = 0; start <= list.size();) {
      const size_t comma = std::min(list.find(',', start), list.size());
      const std::string pin = list.substr(start, comma - start);
      start = comma + 1;
      ++assigned;
      // at throws for a pin the device does not have; a known pin must also be an I/O pin.
      EXPECT_TRUE(devicePins.at(pin)) << port.Name << " " << pin;
      ASSERT_TRUE(boardPins.count(pin)) << pin;
      EXPECT_FALSE(boardPins[pin]->Net.empty()) << pin;
    }
  }
  // The total is counted over all ports, so bus ports add one per listed pin.
  EXPECT_EQ(assigned, 6u);
}

TEST_F(DesignServers, TheLibraryManagerFindsOnlyWhatIsInstalled) {
  const DispatchPtr libraries = Libraries();
  // The out-parameters start as text so the by-reference calls have a text Variant to fill.
  Variant symbols = Variant::Text("");
  Variant found = Variant::Text("");
  const auto find = [&](const std::string& name, const std::string& library) {
    return Call(libraries, id::libraries::FindComponent, name, library, ByRef{&symbols},
                ByRef{&found})
        .AsBool();
  };
  // Before any install the lookup fails, even when the library file is named.
  EXPECT_FALSE(find(kDevice, "Altera Stratix V.IntLib")) << "nothing installed yet";
  ASSERT_TRUE(Call(libraries, id::libraries::InstallLibrary, DeviceLibrary().string()).AsBool());
  // Installing the same path again still reports success, but the count below shows no second
  // entry is added.
  EXPECT_TRUE(Call(libraries, id::libraries::InstallLibrary, DeviceLibrary().string()).AsBool());
  EXPECT_EQ(Call(libraries, id::libraries::GetInstalledLibraryCount).AsInt(), 1) << "once";

  // A lower-case name still finds the component, so matching ignores case. Both out-parameters
  // then hold the full path of the installed library.
  ASSERT_TRUE(find("5sgxea7n2f45c2n", "Altera Stratix V.IntLib"));
  EXPECT_EQ(symbols.AsText(), DeviceLibrary().string());
  EXPECT_EQ(found.AsText(), DeviceLibrary().string());
  // An empty library name searches every installed library.
  EXPECT_TRUE(find(kDevice, "")) << "any installed library";
  EXPECT_FALSE(find(kDevice, "Altera Cyclone V.IntLib"));
  EXPECT_FALSE(find("5SGXZZ9", "Altera Stratix V.IntLib"));
  // After the failed lookups the symbols out-parameter reads empty, not the path left by the
  // earlier hit.
  EXPECT_EQ(symbols.AsText(), "");

  // Model index 0 of kind PCBLIB is the component's footprint. Index 1 is past its only model and
  // yields empty text rather than an error.
  EXPECT_EQ(Call(libraries, id::libraries::GetComponentModel, kDevice, DeviceLibrary().string(),
                 "PCBLIB", 0)
                .AsText(),
            "F45");
  EXPECT_EQ(Call(libraries, id::libraries::GetComponentModel, kDevice, DeviceLibrary().string(),
                 "PCBLIB", 1)
                .AsText(),
            "");
  // In an integrated library the model's data file is the library itself.
  EXPECT_EQ(Call(libraries, id::libraries::GetModelDatafilePath, DeviceLibrary().string(), "F45",
                 "PCBLIB")
                .AsText(),
            DeviceLibrary().string());
}

TEST_F(DesignServers, AMissingOrDamagedLibraryIsNotInstalledAndTheUserLearnsWhy) {
  const DispatchPtr libraries = Libraries();
  const fs::path damaged = dir.Write("Damaged.SchLib", "[Symbol S]\n[Part]\nPin A1\n");
  const struct {
    fs::path file;
    std::string message;
  } kCases[] = {
      {dir / "Missing.IntLib", (dir / "Missing.IntLib").string() + ": does not exist"},
      {damaged, damaged.string() + ":3: expected a record header"},
  };
  for (const auto& c : kCases) {
    EXPECT_FALSE(Call(libraries, id::libraries::InstallLibrary, c.file.string()).AsBool());
    // rfind with position 0 only matches at the start, so this checks that the newest message
    // begins with the file and reason.
    EXPECT_EQ(host->Data().Messages.back().Text.rfind(c.message, 0), 0u)
        << host->Data().Messages.back().Text;
    EXPECT_NE(host->Data().Messages.back().Text.find("the library is not installed"),
              std::string::npos);
  }
  // Neither failed install adds an entry.
  EXPECT_EQ(Call(libraries, id::libraries::GetInstalledLibraryCount).AsInt(), 0);
}

TEST_F(DesignServers, APainterViewDrawsAPartAndMarksItsPins) {
  const DispatchPtr sch = Call(host->Client(), id::client::GetServerModule, "Sch").AsObject();
  ASSERT_TRUE(sch);
  // Asking the client for the "Sch" module is expected to start the server, which the host records
  // under "SCH".
  EXPECT_TRUE(host->Data().StartedServers.count("SCH"));
  const std::string lib = DeviceLibrary().string();
  const host::LibraryData library = host::LoadLibrary(DeviceLibrary());
  const auto& parts = library.PartsOf(*library.FindComponent(kDevice));

  const DispatchPtr container =
      Call(sch, id::schserver::GetLibraryComponent, kDevice, lib).AsObject();
  EXPECT_EQ(Call(container, id::libcomponent::GetPartCount).AsInt(),
            static_cast<int32_t>(parts.size()));
  // The container is handed back once; a second hand-back of the same object raises OleError.
  Call(sch, id::schserver::FreeLibraryComponent, container);
  EXPECT_THROW(Call(sch, id::schserver::FreeLibraryComponent, container), OleError)
      << "a container is handed back once";
  // An unknown component yields a container with zero parts rather than a null object.
  EXPECT_EQ(Call(Call(sch, id::schserver::GetLibraryComponent, "NOPE", lib).AsObject(),
                 id::libcomponent::GetPartCount)
                .AsInt(),
            0);

  const auto bank = std::find_if(parts.begin(), parts.end(),
                                 [](const host::PartData& p) { return p.Name == "I/O Banks 3"; });
  ASSERT_NE(bank, parts.end());
  // Painter parts are numbered from 1, so the part index is the bank's offset in parts plus one.
  const int32_t part = static_cast<int32_t>(bank - parts.begin()) + 1;
  const auto position = [&](const char* pin) {
    return std::find_if(bank->Pins.begin(), bank->Pins.end(),
                        [&](const host::SymbolPinData& p) { return p.Number == pin; }) -
           bank->Pins.begin();
  };
  // The expected screen lines below list pins in part order, so AW6 must come before H10 in the
  // bank for them to hold.
  ASSERT_LT(position("AW6"), position("H10")) << "the lines below list pins in part order";
  const DispatchPtr view = Call(sch, id::schserver::CreatePainterView).AsObject();
  ASSERT_TRUE(view);
  Call(view, id::painter::DrawComponent, kDevice, lib, part);
  // The lists start with a comma and the screen still counts two pins, so empty items are passed
  // over. Per the expected line, the colours 255 and 0 show as red with black second.
  Call(view, id::painter::HighlightPins, ",AW6,H10", 255, 0);
  Call(view, id::painter::ShowPinsAsSelected, ",H10");
  // Renames are pin=name pairs joined by '|'. The screen shows each with its library name, its new
  // name and its marks.
  Call(view, id::painter::RenameSpecifiedPins, "AW6=led(0)|H10=led(1)");
  const std::string head = std::string("line \"") + kDevice + ", part " + std::to_string(part) +
                           " of " + std::to_string(parts.size()) +
                           " \"I/O Banks 3\": " + std::to_string(bank->Pins.size()) +
                           " pins, from Altera Stratix V.IntLib\"";
  const std::string renamed =
      "line \"renamed: 2 pins: AW6 IOp3A_3 as led(0) (highlighted), H10 IOn3A_3 as led(1) "
      "(highlighted, selected)\"";
  EXPECT_EQ(Screen(view), (std::vector<std::string>{
                              "SchComponentPainterView \"Component\" [hidden]", head,
                              "line \"highlighted in red (second colour black): 2 pins: AW6, H10\"",
                              "line \"selected: 1 pin: H10\"", renamed}));
  // What the browser screen draws: every pin in part order with its marks, and new names.
  const auto drawn = [&] {
    const auto window = reinterpret_cast<HWND>(
        static_cast<intptr_t>(Call(view, id::externalform::GetHandle).AsInt64()));
    const nlohmann::json d = nlohmann::json::parse(DescribeWindow(window));
    std::string marks;
    for (const auto& piece : d["marks"]) marks += piece.get<std::string>();
    return std::make_pair(d, marks);
  };
  {
    const auto [d, marks] = drawn();
    EXPECT_EQ(d["role"], "symbol");
    ASSERT_EQ(d["pins"].size(), bank->Pins.size());
    ASSERT_EQ(marks.size(), bank->Pins.size());
    EXPECT_EQ(d["pins"][position("AW6")], nlohmann::json({"AW6", "IOp3A_3"}));
    // The mark codes seen here: 'h' for highlighted only, 'b' for highlighted and selected, '.'
    // for plain, and later '-' for a pin not shown.
    EXPECT_EQ(marks[position("AW6")], 'h');
    EXPECT_EQ(marks[position("H10")], 'b') << "highlighted and selected";
    EXPECT_EQ(std::count(marks.begin(), marks.end(), '.'), std::ssize(bank->Pins) - 2);
    EXPECT_EQ(d["colour"], "#ff0000");
    EXPECT_EQ(d["names"], nlohmann::json({{"AW6", "led(0)"}, {"H10", "led(1)"}}));
  }
  // Showing only AW6 hides every other pin; AW6 keeps its highlight mark.
  Call(view, id::painter::ShowSpecifiedPinsOnly, ",AW6");
  {
    const auto [d, marks] = drawn();
    EXPECT_EQ(std::count(marks.begin(), marks.end(), '-'), std::ssize(bank->Pins) - 1);
    EXPECT_EQ(marks[position("AW6")], 'h');
  }
  // The third screen line becomes the count of shown pins, here 1 of the bank's total.
  EXPECT_EQ(Screen(view)[2],
            "line \"showing 1 of " + std::to_string(bank->Pins.size()) + " pins\"");
  // Five lines: the selection line drops because its only pin, H10, is hidden.
  EXPECT_EQ(Screen(view).size(), 5u) << "H10 is not shown, so neither is its selection";
  Call(view, id::painter::ShowSpecifiedPinsOnly, "");
  // An empty list hides every pin, and the screen falls back to three lines.
  EXPECT_EQ(Screen(view).size(), 3u) << "an empty list shows no pin";

  // Long lists name the first pins and count the rest.
  std::string all;
  for (const host::SymbolPinData& pin : bank->Pins) all += "," + pin.Number;
  // Drawing the component again starts from fresh marks before every pin of the bank is
  // highlighted.
  Call(view, id::painter::DrawComponent, kDevice, lib, part);
  Call(view, id::painter::HighlightPins, all, 255, 0);
  // A long list names its first 16 pins (indices 0 to 15) and counts the rest. With 50 pins the
  // line would end with Pins[15], "and 34 more".
  EXPECT_NE(Screen(view)[2].find(", " + bank->Pins[15].Number + " and " +
                                 std::to_string(bank->Pins.size() - 16) + " more\""),
            std::string::npos)
      << Screen(view)[2];

  // A person picks pins on the symbol: the listener hears of it through 502787.
  ComPtr<TSelectionLog> log(new TSelectionLog);
  // The listener is passed as a dispatch object, so the view reaches the log only through its
  // dispatch table.
  Call(view, id::painter::SetPinSelectionListener, DispatchPtr(log->AsDispatch()));
  const auto window = reinterpret_cast<HWND>(
      static_cast<intptr_t>(Call(view, id::externalform::GetHandle).AsInt64()));
  // A select input reports its text as given. A click on "aw6" is reported as "AW6", so clicks are
  // matched to the library's pin number regardless of case.
  EXPECT_TRUE(SendInput(window, R"({"action":"select","text":"AW6,L27"})"));
  EXPECT_TRUE(SendInput(window, R"({"action":"click","text":"aw6"})"));
  EXPECT_EQ(log->component, (std::vector<std::string>{"AW6,L27", "AW6"}));

  // A part number past the component's parts does not throw; the third screen line says so
  // instead.
  Call(view, id::painter::DrawComponent, kDevice, lib, 99);
  EXPECT_NE(Screen(view)[2].find("has no part 99"), std::string::npos);
}

TEST_F(DesignServers, TheFootprintEditorDrawsTheModelIntoItsForm) {
  const DispatchPtr types = host->ModuleObject("LibApi_GetModelTypeManager");
  // A model kind with no type yields a null object, not an error.
  EXPECT_FALSE(Call(types, id::modeltypes::GetModelType, "SIMMODEL").AsObject());
  const DispatchPtr type = Call(types, id::modeltypes::GetModelType, "PCBLIB").AsObject();
  ASSERT_TRUE(type);
  EXPECT_EQ(Call(type, id::modeltype::GetServerName).AsText(), "PCB");
  const DispatchPtr editor = Call(type, id::modeltype::GetEditor).AsObject();
  // The editor must advertise HighlightingModelEditor, the service the highlighting calls below
  // rely on.
  EXPECT_TRUE(SupportsService(editor.Get(), "HighlightingModelEditor"));
  const DispatchPtr form = Call(editor, id::modeleditor::GetExternalForm).AsObject();
  ASSERT_TRUE(form);

  Call(editor, id::modeleditor::DrawModel, form, "F45", DeviceLibrary().string());
  // With 0 then 255 the expected line reads black with red second, the reverse of the painter call
  // above.
  Call(editor, id::modeleditor::HighlightPins, form, ",AF7", 0, 255);
  const std::string head =
      "line \"footprint F45 from Altera Stratix V.IntLib: 1932 balls in a 44 x 44 grid at 1 mm "
      "pitch, pad 1 marked at A1\"";
  EXPECT_EQ(Screen(form), (std::vector<std::string>{
                              "PcbLibModelEditorView \"Footprint\" [hidden]", head,
                              "line \"highlighted in black (second colour red): 1 ball: AF7\""}));
  Call(editor, id::modeleditor::ShowSpecifiedPinsOnly, form, ",AF7,L27");
  // The selected list has no leading comma and is still read as one ball.
  Call(editor, id::modeleditor::ShowPinsAsSelected, form, "L27");
  EXPECT_EQ(Screen(form), (std::vector<std::string>{
                              "PcbLibModelEditorView \"Footprint\" [hidden]", head,
                              "line \"showing 2 of 1932 balls\"",
                              "line \"highlighted in black (second colour red): 1 ball: AF7\"",
                              "line \"selected: 1 ball: L27\""}));
  {
    // What the browser screen draws: the grid, pad 1's place, and each ball on the grid (AW is
    // the 39th row, as the letters I, O, Q, S, X and Z name none).
    const auto window = reinterpret_cast<HWND>(
        static_cast<intptr_t>(Call(form, id::externalform::GetHandle).AsInt64()));
    const nlohmann::json d = nlohmann::json::parse(DescribeWindow(window));
    EXPECT_EQ(d["role"], "footprint");
    EXPECT_EQ(d["grid"], nlohmann::json({44, 44}));
    EXPECT_EQ(d["pin1"], nlohmann::json({0, 0}));
    ASSERT_EQ(d["balls"].size(), 1932u);
    std::string marks;
    for (const auto& piece : d["marks"]) marks += piece.get<std::string>();
    for (size_t i = 0; i < d["balls"].size(); ++i) {
      const std::string ball = d["balls"][i][0];
      // With only AF7 and L27 shown, each ball is 'h' if highlighted, 's' if selected and '-' if
      // hidden; any other mark fails at the first mismatch.
      const char expected = ball == "AF7" ? 'h' : ball == "L27" ? 's' : '-';
      ASSERT_EQ(marks.at(i), expected) << ball;
      if (ball == "AW6") {
        // Rows and columns are zero-based: AW as the 39th row gives 38, and ball 6 gives column 5.
        EXPECT_EQ(d["balls"][i], nlohmann::json({"AW6", 38, 5}));
      }
    }
  }

  // A click selects a ball, with ctrl it joins or leaves the selection; a ball not shown is
  // not there to click.
  ComPtr<TSelectionLog> log(new TSelectionLog);
  Call(editor, id::modeleditor::RegisterSelectionChangedListener, form,
       DispatchPtr(log->AsDispatch()));
  const auto window = reinterpret_cast<HWND>(
      static_cast<intptr_t>(Call(form, id::externalform::GetHandle).AsInt64()));
  // The log records: the select text as given, ",L27"; a plain click on AF7 replacing it; ctrl on
  // L27 adding it, "AF7,L27"; then ctrl on AF7 removing it, "L27".
  EXPECT_TRUE(SendInput(window, R"({"action":"select","text":",L27"})"));
  EXPECT_TRUE(SendInput(window, R"({"action":"click","text":"AF7"})"));
  EXPECT_TRUE(SendInput(window, R"({"action":"click","text":"L27","shift":["ctrl"]})"));
  EXPECT_TRUE(SendInput(window, R"({"action":"click","text":"AF7","shift":["ctrl"]})"));
  // A2 is not among the shown balls, so the input is refused and nothing is logged.
  EXPECT_FALSE(SendInput(window, R"({"action":"click","text":"A2"})"));
  EXPECT_EQ(log->model, (std::vector<std::string>{",L27", "AF7", "AF7,L27", "L27"}));

  const DispatchPtr stranger = Call(host->Client(), id::client::GetClientAPI).AsObject();
  // The client API object is not a form of this editor, so drawing into it raises OleError.
  EXPECT_THROW(Call(editor, id::modeleditor::DrawModel, stranger, "F45", ""), OleError)
      << "only the editor's own forms";
  // An unknown footprint does not throw; the third screen line reports it.
  Call(editor, id::modeleditor::DrawModel, form, "F99", DeviceLibrary().string());
  EXPECT_NE(Screen(form)[2].find("no footprint F99"), std::string::npos);
}

// A holder's window made anew (a docking panel moved, say) takes the embedded form's window
// down with it; the form shows again in the new one.
TEST_F(DesignServers, AHostFormOutlivesTheWindowOfItsHolder) {
  const DispatchPtr sch = Call(host->Client(), id::client::GetServerModule, "Sch").AsObject();
  const DispatchPtr view = Call(sch, id::schserver::CreatePainterView).AsObject();
  TForm form;
  // The holder fills the form's client area and embeds the painter view's window as a child.
  auto* holder = form.Add<TExternalFormComponent>();
  holder->SetAlign(alClient);
  form.HandleNeeded();
  // HandleNeeded runs first so the holder has a window to parent the view into.
  holder->SetExternalForm(view);
  const auto viewWindow = [&] {
    return reinterpret_cast<HWND>(
        static_cast<intptr_t>(Call(view, id::externalform::GetHandle).AsInt64()));
  };
  ASSERT_EQ(GetParent(viewWindow()), holder->Handle());
  // Destroying the form's window also destroys the embedded view window. Recreating it must
  // re-embed the view under the holder's new handle.
  form.DestroyHandle();
  form.HandleNeeded();
  ASSERT_NE(viewWindow(), nullptr);
  EXPECT_EQ(GetParent(viewWindow()), holder->Handle());
  // Drawing after the rebuild must reach the new window, which the form's text screen then shows.
  Call(view, id::painter::DrawComponent, kDevice, DeviceLibrary().string(), 1);
  EXPECT_NE(host::TextScreen(form.Handle()).find("SchComponentPainterView"), std::string::npos);
}

TEST_F(DesignServers, ThePcbServerHighlightsAnOpenPcbByPath) {
  const auto board = Open("CounterBoard.PrjPcb");
  ASSERT_TRUE(board->Compile());
  const DispatchPtr pcbServer = Call(host->Client(), id::client::GetServerModule, "PCB").AsObject();
  const std::string path = File("CounterBoard.PcbDoc").string();
  // Live highlighting is keyed by document path, so the board must be open (compiled above) before
  // it starts.
  Call(pcbServer, id::pcbserver::StartLiveHighlighting, path);
  EXPECT_TRUE(Call(pcbServer, id::pcbserver::IsLiveHighlighting, path).AsBool());
  const DispatchPtr pcb =
      Call(DispatchPtr(host->Workspace()->AsDispatch()), id::workspace::GetDocumentByPath, path)
          .AsObject();
  const DispatchPtr clock = Call(pcb, id::sheet::GetNetByName, "CLK_100M").AsObject();
  // A net's state set during highlighting stays until highlighting ends; ending resets it to 0
  // below.
  Call(clock, id::net::SetLiveHighlightState, 2);
  Call(pcbServer, id::pcbserver::RefreshLiveHighlighting, path);
  Call(pcbServer, id::pcbserver::EndLiveHighlighting, path);
  EXPECT_FALSE(Call(pcbServer, id::pcbserver::IsLiveHighlighting, path).AsBool());
  EXPECT_EQ(Call(clock, id::net::GetLiveHighlightState).AsInt(), 0) << "ending clears the states";
  // A path that names a schematic, not a PCB, raises OleError.
  EXPECT_THROW(
      Call(pcbServer, id::pcbserver::StartLiveHighlighting, File("CounterBoard.SchDoc").string()),
      OleError)
      << "a schematic is no PCB";
}

TEST_F(DesignServers, TheDeviceManagerKnowsFamiliesReferencesAndDevices) {
  const DispatchPtr devices(host->DeviceManager()->AsDispatch());
  const DispatchPtr family = Call(devices, id::devices::GetDeviceFamily, "Stratix5").AsObject();
  EXPECT_EQ(Call(family, id::family::GetParameter, "WM_DefaultIOStandard").AsText(), "2.5 V");

  // Per the rows: case is ignored; a reference may lack the wanted name's final letter; it may
  // carry extra trailing letters or a ".SchLib" suffix. A different digit or a shorter prefix does
  // not match, and two empty names never match.
  const struct {
    const char* reference;
    const char* wanted;
    bool match;
  } kReferences[] = {
      {"5SGXEA7N2F45C2N", "5sgxea7n2f45c2n", true},
      {"5SGXEA7N2F45C2", "5SGXEA7N2F45C2N", true},
      {"5SGXEA7N2F45C2ES", "5SGXEA7N2F45C2", true},
      {"5SGXEA7N2F45C2N.SchLib", "5SGXEA7N2F45C2N", true},
      {"5SGXEA7N2F45C3N", "5SGXEA7N2F45C2N", false},
      {"5SGXEA7N2F45", "5SGXEA7N2F45C2N", false},
      {"", "", false},
  };
  for (const auto& c : kReferences)
    EXPECT_EQ(Call(devices, id::devices::LibraryReferenceMatches, c.reference, c.wanted).AsBool(),
              c.match)
        << c.reference << " / " << c.wanted;

  const std::string text =
      Call(devices, id::devices::BrowseDevice, kDevice, "Mode=Browse").AsText();
  EXPECT_NE(text.find("package FBGA1932, 1932 pins; library Altera Stratix V.IntLib"),
            std::string::npos)
      << text;
  EXPECT_EQ(host->Data().OutputLines.back(), text);
  EXPECT_THROW(Call(devices, id::devices::BrowseDevice, kDevice, "Mode=Edit"), OleError);
  EXPECT_THROW(Call(devices, id::devices::SetJTagIdMapping, 0, 0, "X", ""), OleError);
}

using JTagIdMappingFile = HostFixture;

TEST_F(JTagIdMappingFile, TheHostReadsItsMappingAndPassesOverWhatDoesNotRead) {
  // The mapping file is read when the host starts, so it is written while the host is stopped.
  StopHost();
  dir.Write("System/JTagIdMapping.ini",
            "[0x020A10DD,10]\nName=EPM570F256C5\nLibrary=Altera MAX II.IntLib\n"
            "[0,8]\nName=Level shifter\n[12]\nName=no length\n[0x1,4]\nLibrary=no name\n");
  StartHost();
  EXPECT_EQ(State().JTagIdMappings.size(), 2u);
  const DispatchPtr devices(host->DeviceManager()->AsDispatch());
  EXPECT_EQ(Call(devices, id::devices::GetMappedLibraryName, 0x020A10DD, 10).AsText(),
            "Altera MAX II.IntLib");
  EXPECT_EQ(Call(devices, id::devices::GetMappedDeviceName, 0, 8).AsText(), "Level shifter");
  size_t passed = 0;
  for (const auto& m : State().Messages)
    passed += m.Text.find("JTagIdMapping.ini: section [") == 0 ? 1 : 0;
  EXPECT_EQ(passed, 2u);
}

}  // namespace
}  // namespace morvel::testing
