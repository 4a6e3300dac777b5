// Option values reach generated Tcl scripts and command lines as data: the real Tcl interpreter
// reads each one back as the literal value, and nothing in a value runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "plugin/flow/ConsoleApplication.h"
#include "plugin/options/FPGAOptions.h"
#include "plugin/options/ScriptQuoting.h"
#include "support/TclShell.h"
#include "support/TempDir.h"

namespace morvel::testing {
namespace {

// Each value mixes Tcl and shell syntax (brackets, dollar signs, braces, backslashes, quotes,
// semicolons, an escape byte) that would run or split if pasted in unquoted; several would create
// a file named PWNED, which the Tcl test checks for afterwards.
const std::vector<std::string>& HostileValues() {
  static const std::vector<std::string> values = {
      "[exec touch PWNED]counter",
      "$env(HOME)",
      "${x}",
      "a{b",
      "}{",
      "{}",
      "{[exec touch PWNED]}",
      "back\\slash\\",
      "\\u0041\\n",
      "\"quoted\"",
      "semi;colon; exec touch PWNED",
      "a b  c",
      "#hash",
      "tab\there",
      "esc\x1b[31m",
      "'single' \"double\"",
      "$(touch PWNED)",
      "`touch PWNED`",
      "../*.vhd",
      "trailing\\",
      "]",
  };
  return values;
}

// An option of each kind of place a value lands in: a bare word, a quoted string, a braced
// word, a word inside a command substitution, and the command line in its three quotings.
std::unique_ptr<TFPGAOptions> OptionSet(const std::string& value) {
  // Commands_Head has five lines, so GetLines(true) must give five script lines; Script_Head
  // places the value four times on one command line.
  auto options = std::make_unique<TFPGAOptions>("", "");
  options->Commands_Head =
      "record $V.Value\n"
      "record \"$V.Value\"\n"
      "record_list {$V.Value}\n"
      "record [string cat x $V.Value]\n"
      "record $V.4Value";
  options->Script_Head = "-a $V.Value -b \"$V.Value\" -c '$V.Value' -d=$V.Value";
  auto* v = options->AddStringOption("S", "Value", "V", value);
  v->ValueOnly = true;
  v->WasLoaded = true;
  // The tests expect this command fragment, x followed by the value, to come back from the fifth
  // record line.
  v->Commands.push_back({false, "", "x$V.Value"});
  return options;
}

TEST(ScriptQuoting, TclReadsEveryValueBackLiterallyAndRunsNothing) {
  // Without tclsh the test is skipped rather than failed.
  if (!TclShellInstalled()) GTEST_SKIP() << "tclsh is not installed";
  const TempDir dir;
  for (const std::string& value : HostileValues()) {
    SCOPED_TRACE(value);
    const auto options = OptionSet(value);
    TFPGAStringList lines;
    ASSERT_TRUE(options->GetLines(true, lines, "", ""));
    ASSERT_EQ(lines.size(), 5u);
    // trunc rewrites the script for every value, so one value's lines never stay behind for the
    // next.
    std::ofstream script(dir / "script.tcl", std::ios::binary | std::ios::trunc);
    // The binary encoding passes bytes such as the escape character through unchanged. record
    // keeps the word it receives; record_list keeps the word and also its elements joined by
    // blanks, which the braced-word check uses as a fallback.
    script << "fconfigure stdout -translation crlf -encoding binary\n"
              "set got {}\n"
              "proc record {value} { lappend ::got $value }\n"
              "proc record_list {value} { lappend ::got $value [join $value { }] }\n";
    for (const std::string& line : lines) script << line << "\n";
    script << "foreach v $got { puts $v }\n";
    script.close();
    std::vector<std::string> got;
    TConsoleAppWrapper tcl(
        "tclsh", "script.tcl", "", dir.Path().string(),
        [&](const std::string& line) { got.push_back(line); }, nullptr, true, nullptr);
    EXPECT_EQ(tcl.Execute(30, false), 0u);
    // The six recorded values (record_list adds two) plus the end of the output give seven lines.
    ASSERT_EQ(got.size(), 7u);  // the last is the end of the output
    EXPECT_EQ(got[0], value) << "bare word";
    EXPECT_EQ(got[1], value) << "quoted string";
    // A braced word holds the value itself when its braces pair up and it has no backslash;
    // otherwise the value comes back as the word's list element.
    int depth = 0;
    // depth counts open braces; a close brace that takes it below zero, a backslash or an escape
    // byte rules out the literal word. For example, "}{" drops to -1 and is checked against the
    // joined list, while "{}" ends at 0 and is checked against the word itself.
    bool braceSafe =
        value.find('\\') == std::string::npos && value.find('\x1b') == std::string::npos;
    for (const char c : value) {
      if (c == '{') ++depth;
      if (c == '}' && --depth < 0) braceSafe = false;
    }
    EXPECT_EQ(braceSafe && depth == 0 ? got[2] : got[3], value) << "braced word";
    EXPECT_EQ(got[4], "x" + value) << "command substitution";
    EXPECT_EQ(got[5], "x" + value) << "fragment";
    // No value may have run a command that creates PWNED in the script's folder.
    EXPECT_FALSE(std::filesystem::exists(dir / "PWNED"));
  }
}

TEST(ScriptQuoting, CommandLineSplitsEveryValueIntoOneLiteralArgument) {
  for (const std::string& value : HostileValues()) {
    SCOPED_TRACE(value);
    TFPGAStringList pieces;
    // With false, GetLines builds a single command line, and SplitParameters must turn each of its
    // four placements back into the exact value.
    ASSERT_TRUE(OptionSet(value)->GetLines(false, pieces, "", ""));
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(TConsoleAppWrapper::SplitParameters(pieces[0]),
              (std::vector<std::string>{"-a", value, "-b", value, "-c", value, "-d=" + value}));
  }
}

TEST(ScriptQuoting, OrdinaryValuesKeepTheirText) {
  const struct {
    const char* line;
    const char* value;
    const char* expected;
  } cases[] = {
      {"set_global_assignment -name TOP_LEVEL_ENTITY $V.Value", "counter",
       "set_global_assignment -name TOP_LEVEL_ENTITY counter"},
      {"set_global_assignment -name FITTER_EFFORT \"$V.Value\"", "AUTO FIT",
       "set_global_assignment -name FITTER_EFFORT \"AUTO FIT\""},
      {"add_design_files {$V.Value}", "../my dir/*.vhd \"b c.v\" {d e.sv}",
       "add_design_files {../my dir/*.vhd \"b c.v\" {d e.sv}}"},
      {"set_global_assignment -name DEVICE $V.Value", "5SGXEA7N2F45C2",
       "set_global_assignment -name DEVICE 5SGXEA7N2F45C2"},
  };
  // Values are not quoted twice: AUTO FIT inside the line's own quotes stays as it is, and a
  // braced list with blanks and inner braces is kept as written.
  for (const auto& c : cases) {
    TFPGAOptions options("", "");
    options.Commands_Head = c.line;
    auto* v = options.AddStringOption("S", "Value", "V", c.value);
    v->ValueOnly = true;
    TFPGAStringList lines;
    options.GetLines(true, lines, "", "");
    EXPECT_EQ(lines, TFPGAStringList{c.expected});
  }
}

TEST(ScriptQuoting, LineBreaksAndNulAreRefused) {
  for (const std::string& value :
       {std::string("a\nb"), std::string("a\rb"), std::string("a\0b", 3)}) {
    for (const bool isCmd : {true, false}) {
      TFPGAStringList lines;
      EXPECT_THROW(OptionSet(value)->GetLines(isCmd, lines, "", ""), std::invalid_argument);
    }
    TFPGAOptions options("", "");
    // An option placed by its switch rather than by a fragment must refuse line breaks and NUL as
    // well.
    options.AddIntegerOption("S", "Seed", "n", "", "0", "9")->WasLoaded = true;
    options.AddStringOption("S", "Name", "s", value)->WasLoaded = true;
    TFPGAStringList pieces;
    EXPECT_THROW(options.GetLines(false, pieces, "", ""), std::invalid_argument)
        << "the switch of an option without fragments carries its value as data";
  }
}

TEST(ScriptQuoting, CommentsStartOnlyInTheDefinitionsText) {
  TFPGAOptions options("", "");
  // The // inside the value does not start a comment; only the // the sources in the definition
  // text is removed.
  options.Comment_Identifier = "//";
  options.Commands_Head = "add_design_files {$V.Value} // the sources";
  options.AddStringOption("S", "Value", "V", "//server/share/*.vhd")->ValueOnly = true;
  TFPGAStringList lines;
  options.GetLines(true, lines, "", "");
  EXPECT_EQ(lines, TFPGAStringList{"add_design_files {//server/share/*.vhd}"});
}

}  // namespace
}  // namespace morvel::testing
