// The host's design world as the pins panel meets it, on a copy of the sample: projects and
// their documents opened and compiled, ports, buses and nets, the board's components and PCB,
// what a compile refuses (with file and line), and the notifications the workspace sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "design/DesignObjects.h"
#include "design/Workspace.h"
#include "hosted/DesignFixture.h"
#include "jtag/ChainFactory.h"
#include "sdk/HostCall.h"
#include "sdk/HostDispIds.h"
#include "sdk/Objects.h"

namespace morvel::testing {
namespace {

namespace id = dispid;

// A notification handler that keeps what it was told, read through the notification object.
class TNotificationLog : public TAbstractSupportService {
 public:
  // One notification as the log recorded it; Device is kept for every entry but is only read back
  // for entries of the kMorvel kind.
  struct Entry {
    std::string Kind;
    int32_t Code;
    std::string Name;  // the document's file name
    int32_t Device;
  };
  // Reads the four properties back through the notification's own dispatch interface, and keeps
  // only the file name of the document path so that expected entries do not depend on the
  // temporary folder the fixture copies the sample into.
  void HandleNotification(DispatchPtr n) {
    entries.push_back(
        {Call(n, id::notification::GetKind).AsText(), Call(n, id::notification::GetCode).AsInt(),
         fs::path(Call(n, id::notification::GetDocumentPath).AsText()).filename().string(),
         Call(n, id::notification::GetDeviceIndex).AsInt()});
  }
  // Built once and shared by every log: it maps the handler's HandleNotification dispatch id to
  // the method, under the interface name "NotificationHandler".
  static const DispatchTable& Table() {
    using C = TNotificationLog;
    static constexpr auto kEntries =
        DispatchEntries(MORVEL_DISP(id::handler::HandleNotification, C, HandleNotification));
    static const DispatchTable table(kEntries, {"NotificationHandler"}, nullptr);
    return table;
  }
  // Each instance answers with the one static table, so the host dispatches to every registered
  // log the same way.
  const DispatchTable& GetDispatchTable() const override { return Table(); }
  // "code name" of each document notification, in order.
  std::vector<std::string> Codes() const {
    // Formats each entry as its code, a space, then either "device N" for kMorvel notifications or
    // the document's file name; for example Code 1 with Name "Counter.SchDoc" gives "1
    // Counter.SchDoc", and a kMorvel entry with Code 3 and Device -1 gives "3 device -1".
    std::vector<std::string> out;
    for (const Entry& e : entries)
      out.push_back(
          std::to_string(e.Code) + " " +
          (e.Kind == id::notification::kMorvel ? "device " + std::to_string(e.Device) : e.Name));
    return out;
  }
  // Left public so a test can clear it between steps and compare only what the next action sent.
  std::vector<Entry> entries;
};

// Unwraps a returned Variant into its object; a missing object comes back as a null pointer, which
// the tests check with EXPECT_FALSE.
DispatchPtr Obj(const Variant& v) {
  return v.AsObject();
}

// Opens and compiles the FPGA project, then reads the top sheet's ports, the led bus and its
// members, and the CLK net the way the pins panel walks them.
TEST_F(DesignWorld, TheCounterCompilesWithItsLedBusOnTheBoardsPins) {
  const auto project = Open("Counter.PrjFpg");
  const DispatchPtr p(project->AsDispatch());
  EXPECT_EQ(Call(p, id::document::GetKind).AsText(), "FPGAPROJECT");
  // The top level document is only set by a compile, so it must be null here and present after
  // Compile below.
  EXPECT_FALSE(Obj(Call(p, id::design::GetTopLevelDocument))) << "no top level before a compile";
  ASSERT_TRUE(Call(p, id::design::Compile).AsBool()) << Errors(*project.Get());

  const DispatchPtr config = Obj(Call(p, id::design::GetCurrentConfiguration));
  EXPECT_EQ(Call(config, id::configuration::GetName).AsText(), "Board");
  EXPECT_EQ(Call(config, id::configuration::GetDeviceName).AsText(), "5SGXEA7N2F45C2N");
  EXPECT_EQ(Call(config, id::configuration::GetChainPosition).AsInt(), 0);
  // "board" is accepted although the configuration is named "Board", so the name match ignores
  // case; "Bench" names no configuration and is refused with false rather than an error.
  EXPECT_TRUE(Call(p, id::design::SetCurrentConfiguration, "board").AsBool());
  EXPECT_FALSE(Call(p, id::design::SetCurrentConfiguration, "Bench").AsBool());

  const DispatchPtr top = Obj(Call(p, id::design::GetTopLevelDocument));
  EXPECT_EQ(Call(top, id::document::GetFileName).AsText(), File("Counter.SchDoc").string());
  EXPECT_EQ(Call(top, id::document::GetKind).AsText(), "SCH");
  EXPECT_TRUE(Call(top, id::document::IsUpToDate).AsBool());
  // Compared as pointers: the sheet's project must be the very object opened above, not an equal
  // copy.
  EXPECT_EQ(Obj(Call(top, id::document::GetProject)), p);

  // The ports as the pins panel reads them: name, direction, bits and the pin list.
  struct PortRow {
    std::string name, direction, pins;
    int bits, first, order;
  };
  std::vector<PortRow> ports;
  for (int32_t i = 0; i < Call(top, id::sheet::GetPortCount).AsInt(); ++i) {
    const DispatchPtr port = Obj(Call(top, id::sheet::GetPort, i));
    PortRow row{Call(port, id::netitem::GetName).AsText(),
                Call(port, id::port::GetDirectionText).AsText(),
                "",
                Call(port, id::port::GetBitCount).AsInt(),
                Call(port, id::port::GetFirstIndex).AsInt(),
                Call(port, id::port::GetBitOrder).AsInt()};
    // Scans every parameter by name; if several were named FPGA_PINNUM the last one would win.
    for (int32_t k = 0; k < Call(port, id::port::GetParameterCount).AsInt(); ++k)
      if (Call(port, id::port::GetParameterName, k).AsText() == "FPGA_PINNUM")
        row.pins = Call(port, id::port::GetParameterValue, k).AsText();
    ports.push_back(row);
  }
  // The sample schematic has exactly clk, reset_n and led, in that order.
  ASSERT_EQ(ports.size(), 3u);
  EXPECT_EQ(ports[0].name + " " + ports[0].direction + " " + ports[0].pins, "clk Input AF7");
  EXPECT_EQ(ports[1].name + " " + ports[1].pins, "reset_n L27");
  EXPECT_EQ(ports[2].name + " " + ports[2].direction + " " + ports[2].pins,
            "led Output AM31,AM6,H10,AW6");
  EXPECT_EQ(ports[2].bits, 4);
  EXPECT_EQ(ports[2].first, 3);
  // led[3..0]: 4 bits with first index 3, and bit order 0 marks a descending range.
  EXPECT_EQ(ports[2].order, 0) << "led[3..0] descends";

  // The bus net: one member per bit in the port's order, each knowing its bus, whose drawn
  // bus carries the live-highlight text.
  const DispatchPtr led = Obj(Call(Obj(Call(top, id::sheet::GetPort, 2)), id::netitem::GetNet));
  EXPECT_TRUE(Call(led, id::net::IsBus).AsBool());
  ASSERT_EQ(Call(led, id::net::GetMemberNetCount).AsInt(), 4);
  // Members follow the port's descending order, so for led[3..0] index 0 is led3 and index 3 is
  // led0.
  const DispatchPtr bit0 = Obj(Call(led, id::net::GetMemberNet, 3));
  EXPECT_EQ(Call(bit0, id::net::GetName).AsText(), "led0");
  // The member's parent bus is compared by identity with the bus net, which holds only if the
  // design keeps one object per net.
  EXPECT_EQ(Obj(Call(bit0, id::net::GetParentBus)), led) << "one object per net";
  ASSERT_EQ(Call(led, id::net::GetWireCount).AsInt(), 1);
  const DispatchPtr bus = Obj(Call(led, id::net::GetWire, 0));
  EXPECT_EQ(Call(bus, id::netitem::GetObjectKind).AsText(), "Bus");
  const DispatchPtr drawn = Obj(Call(bus, id::netitem::GetGraphicalObject));
  // Text written through one fetched graphical object must be read back through a fresh chain of
  // calls, so both chains reach the same drawn bus.
  Call(drawn, id::graphical::SetLiveHighlightText, "00F1");
  EXPECT_EQ(Call(Obj(Call(Obj(Call(led, id::net::GetWire, 0)), id::netitem::GetGraphicalObject)),
                 id::graphical::GetLiveHighlightText)
                .AsText(),
            "00F1");
  EXPECT_FALSE(Obj(Call(Obj(Call(top, id::sheet::GetPort, 0)), id::netitem::GetGraphicalObject)))
      << "a port has no drawn object of its own";
  // Looked up by the name "CLK" while the port is named "clk"; the net must be found for the
  // checks below.
  const DispatchPtr clk = Obj(Call(top, id::sheet::GetNetByName, "CLK"));
  ASSERT_TRUE(clk);
  EXPECT_EQ(Call(clk, id::net::GetItemCount).AsInt(), 2) << "its port and its wire";
  // Item 1 is the wire, and it must belong to the top sheet object itself.
  EXPECT_EQ(Obj(Call(Obj(Call(clk, id::net::GetItem, 1)), id::netitem::GetDocument)), top);
}

// Reads the board project's PCB before and after a compile, U1's link to the FPGA project, U1's
// pins and their nets, and the PCB nets' highlight state.
TEST_F(DesignWorld, TheBoardCarriesTheCounterOnU1AndItsNetsOnThePcb) {
  // The FPGA project is opened first so the project that U1 links to is already in the workspace
  // when the board compiles.
  Open("Counter.PrjFpg");
  const auto board = Open("CounterBoard.PrjPcb");
  const DispatchPtr b(board->AsDispatch());
  EXPECT_EQ(Call(b, id::document::GetKind).AsText(), "PCBPROJECT");

  // Before a compile the PCB has no components; asking for the mappings reads it.
  const DispatchPtr pcb(board->Documents()[1]->AsDispatch());
  EXPECT_EQ(Call(pcb, id::document::GetKind).AsText(), "PCB");
  // The PCB is not read on open: its component count is 0 until GetComponentMappings reads it,
  // after which it is 12, matching the mapping count.
  EXPECT_EQ(Call(pcb, id::sheet::GetComponentCount).AsInt(), 0);
  const DispatchPtr mappings = Obj(Call(b, id::design::GetComponentMappings, pcb));
  ASSERT_EQ(Call(mappings, id::mappings::GetCount).AsInt(), 12);
  EXPECT_EQ(
      Call(Obj(Call(mappings, id::mappings::GetPCBComponent, 0)), id::component::GetDesignator)
          .AsText(),
      "U1");
  EXPECT_EQ(Call(pcb, id::sheet::GetComponentCount).AsInt(), 12);

  ASSERT_TRUE(Call(b, id::design::Compile).AsBool()) << Errors(*board.Get());
  const DispatchPtr sch = Obj(Call(b, id::design::GetTopLevelDocument));
  const DispatchPtr u1 = Obj(Call(sch, id::sheet::GetComponent, 0));
  EXPECT_EQ(Call(u1, id::component::GetLibraryReference).AsText(), "5SGXEA7N2F45C2N");
  // The link is given as written in the project file, relative, not resolved to a full path.
  EXPECT_EQ(Call(u1, id::component::GetLinkedProjectPath).AsText(), "Counter.PrjFpg");
  // Component 1 links no FPGA project, and that shows as an empty string, not an error.
  EXPECT_EQ(Call(Obj(Call(sch, id::sheet::GetComponent, 1)), id::component::GetLinkedProjectPath)
                .AsText(),
            "");

  // U1's pins with their nets; a power pin says so; each board net shows on the PCB.
  std::map<std::string, DispatchPtr> pins;
  for (int32_t i = 0; i < Call(u1, id::component::GetPinCount).AsInt(); ++i) {
    const DispatchPtr pin = Obj(Call(u1, id::component::GetPin, i));
    pins[Call(pin, id::componentpin::GetDesignator).AsText()] = pin;
  }
  EXPECT_TRUE(Call(pins.at("M21"), id::componentpin::IsPowerPin).AsBool());
  EXPECT_FALSE(Call(pins.at("AF7"), id::componentpin::IsPowerPin).AsBool());
  // Pin number to the board net name and its connection count on the PCB; RESET_N is the one net
  // with 3 connections, the others have 2.
  const std::map<std::string, std::pair<std::string, int>> kNets = {
      {"AF7", {"CLK_100M", 2}}, {"L27", {"RESET_N", 3}}, {"AW6", {"LED0", 2}},
      {"H10", {"LED1", 2}},     {"AM6", {"LED2", 2}},    {"AM31", {"LED3", 2}}};
  for (const auto& [number, expected] : kNets) {
    const DispatchPtr net = Obj(Call(pins.at(number), id::componentpin::GetSignalNet));
    EXPECT_EQ(Call(net, id::net::GetName).AsText(), expected.first) << number;
    const DispatchPtr onPcb = Obj(Call(net, id::net::GetPCBNet));
    ASSERT_TRUE(onPcb) << number;
    EXPECT_EQ(Call(onPcb, id::net::GetConnectionCount).AsInt(), expected.second) << number;
    // Item 0 of each PCB net must sit on the PCB document fetched at the start, by identity.
    EXPECT_EQ(Obj(Call(Obj(Call(onPcb, id::net::GetItem, 0)), id::netitem::GetDocument)), pcb);
  }
  // Reached through the pin's own net this time, so the PCB net found by pin and the one found by
  // name below must be the same state holder.
  const DispatchPtr clock =
      Obj(Call(Obj(Call(pins.at("AF7"), id::netitem::GetNet)), id::net::GetPCBNet));
  Call(clock, id::net::SetLiveHighlightState, 2);
  EXPECT_EQ(
      Call(Obj(Call(pcb, id::sheet::GetNetByName, "CLK_100M")), id::net::GetLiveHighlightState)
          .AsInt(),
      2);
  // State 3 is refused with an OleError, while 2 is accepted above.
  EXPECT_THROW(Call(clock, id::net::SetLiveHighlightState, 3), OleError);
}

// Each case damages one pin assignment in a fresh copy of the schematic and expects exactly one
// compile message placed on the changed line.
TEST_F(DesignWorld, ACompileNamesEveryPinProblemWithItsLine) {
  const struct {
    const char* from;
    const char* to;
    const char* find;  // the line at fault holds this after the change
    const char* reason;
  } kCases[] = {
      {"FPGA_PINNUM=AF7", "FPGA_PINNUM=ZZ99", "FPGA_PINNUM=ZZ99",
       "FPGA_PINNUM of clk names pin ZZ99, which the 5SGXEA7N2F45C2N (package F45) does not have"},
      {"AM31,AM6,H10,AW6", "AM31,AM6,H10", "AM31,AM6,H10",
       "port led[3..0] is 4 bits wide, but its FPGA_PINNUM lists 3 pins"},
      {"FPGA_PINNUM=L27", "FPGA_PINNUM=af7", "FPGA_PINNUM=af7",
       "pin af7 is given to both clk and reset_n"},
      {"FPGA_PINNUM=AF7", "FPGA_PINNUM=AF7,L27", "FPGA_PINNUM=AF7,L27",
       "port clk is one bit, but its FPGA_PINNUM lists 2 pins"},
      {"AM31,AM6,H10,AW6", "AM31,AM6,,AW6", "AM31,AM6,,AW6", "FPGA_PINNUM of led(1) is empty"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.reason);
    // Each case starts from the pristine sample, because cases edit the same lines: the fourth
    // expects "FPGA_PINNUM=AF7" back after the first replaced it.
    fs::copy_file(stage / "Examples/Counter/Counter.SchDoc", File("Counter.SchDoc"),
                  fs::copy_options::overwrite_existing);
    Edit("Counter.SchDoc", c.from, c.to);
    const auto project = Open("Counter.PrjFpg");
    EXPECT_FALSE(project->Compile());
    // The line is looked up after the edit, so it points at the text as it now stands in the file.
    const int line = LineOf("Counter.SchDoc", c.find);
    ASSERT_EQ(project->CompileMessages.size(), 1u) << Errors(*project.Get());
    // Messages take the form "full path:line: reason".
    EXPECT_EQ(project->CompileMessages[0].Text,
              File("Counter.SchDoc").string() + ":" + std::to_string(line) + ": " + c.reason);
    // The rest of the design stands: the top level and its nets are there for the panel.
    ASSERT_NE(project->TopLevel, nullptr);
    EXPECT_EQ(project->TopLevel->GetPortCount(), 3);
    EXPECT_EQ(host->Data().Messages.back().Class, "Compile Error");
    // Closed after each case, since opening an already open project returns the same object and
    // would not read the restored file.
    host->Workspace()->CloseProject(File("Counter.PrjFpg").string());
  }
}

// Each case spoils one line of the Board configuration in the project file and expects the first
// compile message to point at it.
TEST_F(DesignWorld, AConfigurationIsCheckedWhereItIsWritten) {
  const struct {
    const char* from;
    const char* to;
    const char* lineText;
    const char* reason;
  } kCases[] = {
      {"ChainPosition=0", "ChainPosition=first", "ChainPosition=first",
       "configuration Board: ChainPosition must be a position from 0, not 'first'"},
      {"Device=5SGXEA7N2F45C2N", "Device=5SGXZZ9", "Device=5SGXZZ9",
       "configuration Board targets device 5SGXZZ9, which no installed plug-in knows"},
      {"ChainPosition=0\n", "", "[Configuration:Board]",
       "configuration Board names no ChainPosition"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.reason);
    fs::copy_file(stage / "Examples/Counter/Counter.PrjFpg", File("Counter.PrjFpg"),
                  fs::copy_options::overwrite_existing);
    Edit("Counter.PrjFpg", c.from, c.to);
    const auto project = Open("Counter.PrjFpg");
    EXPECT_FALSE(project->Compile());
    // Only the first message is checked here; a spoiled configuration may bring further messages.
    ASSERT_FALSE(project->CompileMessages.empty());
    EXPECT_EQ(project->CompileMessages[0].Text,
              File("Counter.PrjFpg").string() + ":" +
                  std::to_string(LineOf("Counter.PrjFpg", c.lineText)) + ": " + c.reason);
    // Closed so the next case opens the freshly copied project file rather than the one already
    // open.
    host->Workspace()->CloseProject(File("Counter.PrjFpg").string());
  }
}

// Breaks the schematic after a good compile, expects one parse error, checks that nothing already
// read is lost, mends it, then opens a board whose PCB is damaged from the start.
TEST_F(DesignWorld, ADamagedDocumentIsOneErrorAndLosesNothingElse) {
  const auto counter = Open("Counter.PrjFpg");
  const auto board = Open("CounterBoard.PrjPcb");
  ASSERT_TRUE(counter->Compile());
  ASSERT_TRUE(board->Compile());
  const DispatchPtr top(counter->TopLevel->AsDispatch());

  // Adds a line that is neither a record header nor Key=Value into the reset_n port record.
  Edit("Counter.SchDoc", "[Port reset_n]", "[Port reset_n]\nDirection Input");
  // The document notices the changed file before any compile runs.
  EXPECT_FALSE(Call(top, id::document::IsUpToDate).AsBool()) << "the file changed";
  EXPECT_FALSE(counter->Compile());
  ASSERT_EQ(counter->CompileMessages.size(), 1u) << Errors(*counter.Get());
  EXPECT_EQ(counter->CompileMessages[0].Text,
            File("Counter.SchDoc").string() + ":" +
                std::to_string(LineOf("Counter.SchDoc", "Direction Input")) +
                ": expected a record header [Kind Name] or a field Key=Value, not 'Direction "
                "Input'");
  // What the document held before stays, the other documents and projects are untouched.
  EXPECT_EQ(counter->TopLevel->AsDispatch(), top.Get());
  EXPECT_EQ(Call(top, id::sheet::GetPortCount).AsInt(), 3);
  EXPECT_FALSE(Call(top, id::document::IsUpToDate).AsBool());
  // The board project compiles even though the FPGA project it links to currently does not.
  EXPECT_TRUE(board->Compile()) << Errors(*board.Get());

  // Mended, it reads again.
  Edit("Counter.SchDoc", "Direction Input", "Direction=Input");
  EXPECT_TRUE(counter->Compile()) << Errors(*counter.Get());
  EXPECT_TRUE(Call(top, id::document::IsUpToDate).AsBool());

  // A document damaged from the start: the project opens, its compile says why.
  Edit("CounterBoard.PcbDoc", "[Board]", "[Board");
  host->Workspace()->CloseProject(File("CounterBoard.PrjPcb").string());
  const auto reopened = Open("CounterBoard.PrjPcb");
  EXPECT_FALSE(reopened->Compile());
  // Searched for within all messages, matching from the file name on, because the reopened board's
  // compile may report more than this one.
  EXPECT_NE(
      Errors(*reopened.Get())
          .find("CounterBoard.PcbDoc:" + std::to_string(LineOf("CounterBoard.PcbDoc", "[Board")) +
                ": a record header must end with ']'"),
      std::string::npos)
      << Errors(*reopened.Get());
  // The schematic still yields its 12 components though the PCB failed to read.
  EXPECT_EQ(reopened->TopLevel->GetComponentCount(), 12) << "the schematic still reads";
}

// A link that resolves to no file is refused by the board's compile, with the message on the U1=
// line.
TEST_F(DesignWorld, ALinkToAnFpgaProjectThatIsNotThereIsRefused) {
  Edit("CounterBoard.PrjPcb", "U1=Counter.PrjFpg", "U1=../Elsewhere/Counter.PrjFpg");
  const auto board = Open("CounterBoard.PrjPcb");
  EXPECT_FALSE(board->Compile());
  ASSERT_EQ(board->CompileMessages.size(), 1u) << Errors(*board.Get());
  // The message quotes the link as written and the path it resolved to: "../" taken from the
  // project's folder lands on dir/Elsewhere.
  EXPECT_EQ(board->CompileMessages[0].Text,
            File("CounterBoard.PrjPcb").string() + ":" +
                std::to_string(LineOf("CounterBoard.PrjPcb", "U1=")) +
                ": component U1 links FPGA project ../Elsewhere/Counter.PrjFpg, which does not "
                "exist (looked for " +
                (dir.Path() / "Elsewhere/Counter.PrjFpg").string() + ")");
}

// Registers a log with the client and checks the codes sent for open, focus, compile, an edited
// document, close, a chain attached and a device mapping.
TEST_F(DesignWorld, TheWorkspaceTellsWhatHappensToItsDocuments) {
  ComPtr<TNotificationLog> log(new TNotificationLog);
  Call(host->Client(), id::client::RegisterNotificationHandler, DispatchPtr(log->AsDispatch()));

  const auto counter = Open("Counter.PrjFpg");
  // Opening a project sends code 1 for the project, then for each of its documents in project
  // order.
  EXPECT_EQ(log->Codes(), (std::vector<std::string>{"1 Counter.PrjFpg", "1 counter.vhd",
                                                    "1 counter_pins.TCL", "1 Counter.SchDoc"}));
  log->entries.clear();
  Open("CounterBoard.PrjPcb");
  // Only the last entry is checked: after opening, code 15 moves focus to the board project.
  EXPECT_EQ(log->Codes().back(), "15 CounterBoard.PrjPcb") << "the new project has the focus";
  log->entries.clear();

  counter->Compile();
  // A compile with nothing changed sends only code 6 for the project.
  EXPECT_EQ(log->Codes(), std::vector<std::string>{"6 Counter.PrjFpg"});
  log->entries.clear();
  Edit("Counter.SchDoc", "Title=Counter", "Title=Counter, revised");
  counter->Compile();
  // After an edit the changed document reports code 4 before the project's code 6.
  EXPECT_EQ(log->Codes(), (std::vector<std::string>{"4 Counter.SchDoc", "6 Counter.PrjFpg"}));
  log->entries.clear();

  EXPECT_TRUE(Call(DispatchPtr(host->Workspace()->AsDispatch()), id::workspace::CloseProject,
                   File("Counter.PrjFpg").string())
                  .AsBool());
  // Closing sends code 8 for each document, then code 7 for the project last.
  EXPECT_EQ(log->Codes(), (std::vector<std::string>{"8 counter.vhd", "8 counter_pins.TCL",
                                                    "8 Counter.SchDoc", "7 Counter.PrjFpg"}));
  EXPECT_FALSE(host->Workspace()->GetProjectByPath(File("Counter.PrjFpg").string()));
  log->entries.clear();

  // The board: a chain attached, then a generic position given a name.
  host->AttachChain(host::jtag::OpenChain(host->Catalogue().Chain("5SGXEA7N2F45C2N,generic:8")),
                    "simulated chain");
  EXPECT_EQ(log->Codes(), std::vector<std::string>{"3 device -1"});
  EXPECT_EQ(log->entries[0].Kind, "zephra.qlm.morvel");
  log->entries.clear();
  const DispatchPtr devices(host->DeviceManager()->AsDispatch());
  // Naming the device at chain 0, position 8 sends code 6 for device 1 and can be read back;
  // position 9, never named, reads back as an empty name.
  Call(devices, id::devices::SetJTagIdMapping, 0, 8, "EPM570F256C5", "Altera MAX II.IntLib");
  EXPECT_EQ(log->Codes(), std::vector<std::string>{"6 device 1"});
  EXPECT_EQ(Call(devices, id::devices::GetMappedDeviceName, 0, 8).AsText(), "EPM570F256C5");
  EXPECT_EQ(Call(devices, id::devices::GetMappedLibraryName, 0, 8).AsText(),
            "Altera MAX II.IntLib");
  EXPECT_EQ(Call(devices, id::devices::GetMappedDeviceName, 0, 9).AsText(), "");
  // Unregistered before the test ends so the host no longer calls into the log once it is
  // released.
  Call(host->Client(), id::client::UnregisterNotificationHandler, DispatchPtr(log->AsDispatch()));
}

// Checks finding projects and documents by path, that a second open returns the same object, and
// the display text for open, unopened and empty paths.
TEST_F(DesignWorld, ProjectsAreFoundByPathAndShownByName) {
  const auto counter = Open("Counter.PrjFpg");
  const DispatchPtr workspace(host->Workspace()->AsDispatch());
  const std::string path = File("Counter.PrjFpg").string();
  EXPECT_EQ(Call(workspace, id::workspace::GetProjectByPath, path).AsObject().Get(),
            counter->AsDispatch());
  const DispatchPtr opened = Call(workspace, id::workspace::OpenProject, path).AsObject();
  // Opening an open project path gives back the existing object, not a second project.
  EXPECT_EQ(opened.Get(), counter->AsDispatch()) << "open once";
  const DispatchPtr vhd =
      Call(workspace, id::workspace::GetDocumentByPath, File("counter.vhd").string()).AsObject();
  EXPECT_EQ(Call(vhd, id::document::GetKind).AsText(), "VHDL");
  EXPECT_EQ(Obj(Call(vhd, id::document::GetProject)).Get(), counter->AsDispatch());
  // A path with no file behind it raises OleError rather than returning null.
  EXPECT_THROW(Call(workspace, id::workspace::OpenProject, File("None.PrjFpg").string()), OleError);

  const DispatchPtr api = Obj(Call(host->Client(), id::client::GetClientAPI));
  // An open project shows its file name; a project that exists but is not open gets " (not open)";
  // an empty path gives an empty string.
  EXPECT_EQ(Call(api, id::clientapi::GetProjectDisplayText, path).AsText(), "Counter.PrjFpg");
  EXPECT_EQ(Call(api, id::clientapi::GetProjectDisplayText, File("CounterBoard.PrjPcb").string())
                .AsText(),
            "CounterBoard.PrjPcb (not open)");
  EXPECT_EQ(Call(api, id::clientapi::GetProjectDisplayText, "").AsText(), "");
}

}  // namespace
}  // namespace morvel::testing
