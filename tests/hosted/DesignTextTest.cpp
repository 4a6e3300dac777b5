// The host's design documents as text: what a schematic, a PCB or a library holds reads back
// exactly, and a damaged one is refused with the file and the line at fault.
#include <gtest/gtest.h>

#include "design/DesignModel.h"
#include "support/TempDir.h"

namespace morvel::testing {
namespace {

using host::DesignFileError;

// The path never has to exist: it only labels errors, which must begin with it.
const std::filesystem::path kFile = "/projects/Top.SchDoc";

host::SchematicData ReadSchematic(const std::string& text) {
  // ReadDesignText turns text into records and ParseSchematic checks and interprets them; both
  // take the file for error messages.
  return host::ParseSchematic(host::ReadDesignText(text, kFile), kFile);
}

TEST(DesignText, ASchematicReadsBackExactlyWhateverItsTextsHold) {
  host::SchematicData sheet;
  // Leading and trailing spaces, ';' and quotes must all survive the write and read unchanged.
  sheet.Title = " Counter; rev \"2\" ";
  host::PortData bus;
  bus.Name = "led out";
  bus.Direction = "Output";
  bus.Bus = true;
  bus.FirstIndex = 3;
  // First index above last makes the bus descend: Display gives "[3..0]", BitCount is 3-0+1=4, and
  // index 3 is bit 0.
  bus.LastIndex = 0;
  bus.Net = "led=net";
  // Values carry '%', brackets, a tab and '#', which must come back as written.
  bus.Parameters = {{"FPGA_PINNUM", "AM31,AM6,H10,AW6", 0}, {"Note", "50% [x]\t#1", 0}};
  sheet.Ports.push_back(bus);
  sheet.Wires.push_back({true, "led=net", "1 2,3 4", 0});
  host::ComponentData u1;
  u1.Designator = "U1";
  u1.LibRef = "5SGXEA7N2F45C2N";
  // The pin fields are number, name, net, a power flag and a line. The first name and net hold ','
  // and '=' on purpose.
  u1.Pins = {{"AF7", "CLK,0", "CLK=100M", false, 0},
             {"M21", "VCC", "VCC", true, 0},
             {"A1", "NC", "", false, 0}};
  sheet.Components.push_back(u1);

  const std::string text = host::WriteDesignText(host::SchematicRecords(sheet), "a header");
  const host::SchematicData again = ReadSchematic(text);
  EXPECT_EQ(again.Title, sheet.Title);
  ASSERT_EQ(again.Ports.size(), 1u);
  const host::PortData& p = again.Ports[0];
  EXPECT_EQ(p.Name, "led out");
  EXPECT_EQ(p.Net, "led=net");
  EXPECT_EQ(p.Display(), "led out[3..0]");
  EXPECT_EQ(p.BitCount(), 4);
  EXPECT_FALSE(p.Ascending());
  EXPECT_EQ(p.IndexOf(3), 0);
  ASSERT_EQ(p.Parameters.size(), 2u);
  EXPECT_EQ(p.Parameters[0].Value, "AM31,AM6,H10,AW6");
  EXPECT_EQ(p.Parameters[1].Value, "50% [x]\t#1");
  ASSERT_EQ(again.Wires.size(), 1u);
  EXPECT_TRUE(again.Wires[0].Bus);
  ASSERT_EQ(again.Components.size(), 1u);
  const auto& pins = again.Components[0].Pins;
  ASSERT_EQ(pins.size(), 3u);
  EXPECT_EQ(pins[0].Name, "CLK,0") << "a comma inside a list item stays inside it";
  EXPECT_EQ(pins[0].Net, "CLK=100M");
  EXPECT_TRUE(pins[1].Power);
  EXPECT_EQ(pins[2].Net, "");
  // Writing the parsed sheet gives byte-identical text, so a second round trip changes nothing.
  EXPECT_EQ(host::WriteDesignText(host::SchematicRecords(again), "a header"), text);
}

TEST(DesignText, ADamagedSchematicNamesTheFileAndTheLine) {
  const struct {
    const char* text;
    int line;
    const char* reason;
  } kCases[] = {
      {"[Port clk]\nDirection=Input\nthis is no field\n", 3, "expected a record header"},
      {"; note\nDirection=Input\n", 2, "a field before the first record header"},
      {"[Port clk\n", 1, "must end with ']'"},
      {"[Port clk]\nDirecton=Input\n", 2, "unknown field 'Directon' in [Port clk]"},
      {"[Port led]\nRange=3..x\n", 2, "Range must be FIRST..LAST"},
      {"[Port led]\nRange=0..9999\n", 2, "wider than 4096 bits"},
      {"[Port clk]\n[Port CLK]\n", 2, "a second port named CLK"},
      {"[Port clk]\nParameter=AF7\n", 2, "Parameter needs a name"},
      {"[Port clk]\nParameter A=1\nParameter a=2\n", 3, "a second parameter a"},
      {"[Wire]\nPoints=1 2\n", 1, "needs the Net it is on"},
      {"[Component U1]\nPin AF7=a,b,c\n", 2, "the third item can only be Power"},
      {"[Component U1]\nPin=a\n", 2, "Pin needs its number"},
      {"[Sheet]\n[Sheet]\n", 2, "a second [Sheet] record"},
      {"\n\n[Pad A1]\n", 3, "a schematic has no [Pad] records"},
      {"[Component]\n", 1, "needs a designator"},
  };
  // Each case must throw DesignFileError. The error must carry the line, the file and a reason,
  // and what() must start with "file:line".
  for (const auto& c : kCases) {
    try {
      ReadSchematic(c.text);
      ADD_FAILURE() << c.text << " was read";
    } catch (const DesignFileError& e) {
      EXPECT_EQ(e.Line(), c.line) << c.text;
      EXPECT_EQ(e.File(), kFile);
      EXPECT_NE(e.Reason().find(c.reason), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).rfind("/projects/Top.SchDoc:" + std::to_string(c.line), 0),
                0u)
          << e.what();
    }
  }
}

TEST(DesignText, ControlCharactersInADamagedLineReachNoTerminal) {
  try {
    // The damaged second line holds an escape byte; the error message must not contain it.
    ReadSchematic("[Port clk]\n\x1b[2Jwipe\n");
    FAIL();
  } catch (const DesignFileError& e) {
    EXPECT_EQ(std::string(e.what()).find('\x1b'), std::string::npos) << e.what();
  }
}

TEST(DesignText, APcbKeepsItsPadsAndTheirNets) {
  const std::filesystem::path file = "Board.PcbDoc";
  // "Pad A2=" has an empty net. It is the sixth line of the text, so its Line is 6.
  const auto board = host::ParsePcb(
      host::ReadDesignText("[Board]\nTitle=B\n[Component U1]\nFootprint=F45\nPad AF7=CLK\n"
                           "Pad A2=\n",
                           file),
      file);
  ASSERT_EQ(board.Components.size(), 1u);
  ASSERT_EQ(board.Components[0].Pins.size(), 2u);
  EXPECT_EQ(board.Components[0].Pins[0].Net, "CLK");
  EXPECT_EQ(board.Components[0].Pins[1].Net, "");
  EXPECT_EQ(board.Components[0].Pins[1].Line, 6);
  // A PCB component lists pads, so a Pin field there is refused.
  EXPECT_THROW(host::ParsePcb(host::ReadDesignText("[Component U1]\nPin A1=x\n", file), file),
               DesignFileError)
      << "a PCB component has pads";
}

TEST(DesignText, LibrariesHoldWhatTheirKindHolds) {
  // DEV1 takes its parts from symbol S, while OWN declares its own [Part] inline with no symbol.
  const std::string symbols =
      "[Symbol S]\n[Part Bank A]\nPin A1=IO1\nPin A2=IO2\n[Part Power]\nPin B1=GND\n"
      "[Component DEV1]\nSymbol=S\nFootprint=F1\n"
      "[Component OWN]\n[Part]\nPin 1=A\n";
  const std::string footprints =
      "[Footprint F1]\nDescription=two balls\nPad A1=-0.5,1\nPad A2=0.5,1\n";

  const auto integrated =
      host::ParseLibrary(host::ReadDesignText(symbols + footprints, "L.IntLib"), "L.IntLib");
  EXPECT_EQ(integrated.Kind, host::LibraryKind::Integrated);
  // Component lookup ignores case: "dev1" finds DEV1.
  const host::LibComponentData* dev = integrated.FindComponent("dev1");
  ASSERT_NE(dev, nullptr);
  EXPECT_EQ(dev->Footprint, "F1");
  const auto& parts = integrated.PartsOf(*dev);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].Name, "Bank A");
  EXPECT_EQ(parts[0].Pins[1].Name, "IO2");
  EXPECT_EQ(integrated.PartsOf(*integrated.FindComponent("OWN")).size(), 1u);
  const host::FootprintData* f1 = integrated.FindFootprint("F1");
  ASSERT_NE(f1, nullptr);
  EXPECT_DOUBLE_EQ(f1->Pads[0].X, -0.5);

  // Writing the records with an empty header and reading them back keeps both components and both
  // pads.
  const auto again = host::ParseLibrary(
      host::ReadDesignText(host::WriteDesignText(host::LibraryRecords(integrated), ""), "L.IntLib"),
      "L.IntLib");
  EXPECT_EQ(again.Components.size(), 2u);
  EXPECT_EQ(again.Footprints[0].Pads.size(), 2u);

  const struct {
    std::string text;
    const char* file;
    int line;
    const char* reason;
  } kRefused[] = {
      {symbols + footprints, "L.SchLib", 13, "this library has no [Footprint] records"},
      {symbols, "L.PcbLib", 1, "this library has no [Symbol] records"},
      {"[Part]\nPin 1=A\n", "L.SchLib", 1, "a [Part] before any [Symbol] or [Component]"},
      {"[Component X]\nSymbol=Nowhere\n", "L.SchLib", 1, "names symbol Nowhere"},
      {"[Footprint F]\nPad A1=1\n", "L.PcbLib", 2, "needs its position X,Y"},
      {"[Footprint F]\nPad A1=1,y\n", "L.PcbLib", 2, "needs its position X,Y"},
      {"[Symbol S]\n[Part]\nPin A1=x\nPin a1=y\n", "L.SchLib", 4, "a second pin named a1"},
  };
  for (const auto& c : kRefused) {
    try {
      host::ParseLibrary(host::ReadDesignText(c.text, c.file), c.file);
      ADD_FAILURE() << c.file << " took " << c.text;
    } catch (const DesignFileError& e) {
      EXPECT_EQ(e.Line(), c.line) << e.what();
      EXPECT_NE(e.Reason().find(c.reason), std::string::npos) << e.what();
    }
  }
}

TEST(DesignText, ASaveReplacesTheFileWholeOrNotAtAll) {
  TempDir dir;
  const std::filesystem::path file = dir / "Board.PcbDoc";
  host::PcbData board;
  board.Title = "Board";
  board.Components.push_back({"U1", "5SGXEA7N2F45C2N", "", "F45", "", "", {}, 0});
  board.Components[0].Pins.push_back({"AF7", "", "CLK", false, 0});
  host::SaveDesignFile(file, host::PcbRecords(board), "the board");
  const auto again = host::ParsePcb(host::ReadDesignFile(file), file);
  ASSERT_EQ(again.Components.size(), 1u);
  EXPECT_EQ(again.Components[0].Pins[0].Net, "CLK");

  // Replacing the permissions with owner read only makes the next save fail.
  std::filesystem::permissions(file, std::filesystem::perms::owner_read,
                               std::filesystem::perm_options::replace);
  board.Title = "Changed";
  try {
    host::SaveDesignFile(file, host::PcbRecords(board), "the board");
    ADD_FAILURE() << "a read-only document was written";
  } catch (const DesignFileError& e) {
    EXPECT_EQ(e.File(), file);
    EXPECT_EQ(e.Line(), 0);
  }
  EXPECT_EQ(host::ParsePcb(host::ReadDesignFile(file), file).Title, "Board");
}

TEST(DesignText, AMissingFileIsNamedWithoutALine) {
  try {
    host::LoadLibrary("/nowhere/Lib.IntLib");
    FAIL();
  } catch (const DesignFileError& e) {
    EXPECT_EQ(e.Line(), 0);
    EXPECT_STREQ(e.what(), "/nowhere/Lib.IntLib: does not exist");
  }
}

}  // namespace
}  // namespace morvel::testing
