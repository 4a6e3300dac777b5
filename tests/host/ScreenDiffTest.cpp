// The browser screen's description patches: applied as the page applies them, they give the
// new description; what is not JSON is never handed out.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "ui/ScreenDiff.h"

namespace morvel::testing {
namespace {

using nlohmann::json;

// What the page does with a patch (host/install/ui/app.js, patched).
json Apply(const json& before, const json& patch) {
  // Starts from a copy of the old description and works in a fixed order: named members are
  // dropped, whole members are set, then each listed array is rebuilt.
  json d = before;
  // Each name in "drop" is erased from the copy, so members that are gone never need to be sent.
  for (const auto& key : patch["drop"]) d.erase(key.get<std::string>());
  // A member in "set" replaces the whole old value under that name, or is added if it was not
  // there.
  for (const auto& [key, value] : patch["set"].items()) d[key] = value;
  // Each "arrays" entry rebuilds one array to length "len" and then overwrites the indexes listed
  // in "at". In "a row gone and a member added", "len" is 3 against four old rows, so the first
  // three rows are kept and the fourth falls away.
  for (const auto& [key, a] : patch["arrays"].items()) {
    json list = json::array();
    for (size_t i = 0; i < a["len"].get<size_t>(); ++i)
      list.push_back(before.contains(key) && i < before[key].size() ? before[key][i] : json());
    // The "at" keys are decimal index strings, because JSON object keys are strings. For example,
    // "1" writes element 1.
    for (const auto& [index, value] : a["at"].items()) list[std::stoul(index)] = value;
    d[key] = list;
  }
  return d;
}

// Each case applies its patch to the same old description, rows. It then checks that the patch is
// JSON, holds the expected piece, is under half the new text's size and rebuilds the new
// description exactly.
TEST(ScreenDiff, APatchAppliedGivesTheNewDescriptionAndCarriesOnlyWhatChanged) {
  // The B1 cell puts a quote, brackets, a comma and a backslash inside a string, so a split that
  // ignored string boundaries would cut it wrongly.
  const std::string rows =
      R"({"role":"treelist","columns":[{"caption":"Pin"},{"caption":"Value"}],)"
      R"("nodes":[{"cells":["A1","0"]},{"cells":["A2","0"]},)"
      R"({"cells":["B1 \"]}[,\\","0"]},{"cells":["B2","1"]}]})";
  const struct {
    const char* what;
    std::string now;
    // The three cases with nothing to carry expect no patch: invalid JSON, text cut short, and a
    // description that shares nothing with the old one.
    std::string carries;  // a piece the patch holds; empty: no patch
  } cases[] = {
      {"one row's value",
       R"({"role":"treelist","columns":[{"caption":"Pin"},{"caption":"Value"}],)"
       R"("nodes":[{"cells":["A1","0"]},{"cells":["A2","1"]},)"
       R"({"cells":["B1 \"]}[,\\","0"]},{"cells":["B2","1"]}]})",
       R"("at":{"1":{"cells":["A2","1"]}})"},
      {"a row gone and a member added",
       R"({"role":"treelist","columns":[{"caption":"Pin"},{"caption":"Value"}],)"
       R"("nodes":[{"cells":["A1","0"]},{"cells":["A2","0"]},)"
       R"({"cells":["B1 \"]}[,\\","0"]}],"sort":"Pin"})",
       R"("len":3)"},
      {"a member dropped",
       R"({"role":"treelist","nodes":[{"cells":["A1","0"]},{"cells":["A2","0"]},)"
       R"({"cells":["B1 \"]}[,\\","0"]},{"cells":["B2","1"]}]})",
       R"("drop":["columns"])"},
      {"a piece that is no JSON",
       R"({"role":"treelist","columns":[{"caption":"Pin"},{"caption":"Value"}],)"
       R"("nodes":[{"cells":["A1","0"]},{"cells":[A2,"1"]},)"
       R"({"cells":["B1 \"]}[,\\","0"]},{"cells":["B2","1"]}]})",
       ""},
      {"text that does not split", R"({"role":"treelist","nodes":[{"cells":["A1"]})", ""},
      {"everything changed", R"({"x":1})", ""},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> patch = host::DescriptionPatch(rows, c.now);
    if (c.carries.empty()) {
      EXPECT_FALSE(patch.has_value()) << c.what;
      continue;
    }
    ASSERT_TRUE(patch.has_value()) << c.what;
    ASSERT_TRUE(json::accept(*patch)) << c.what << ": " << *patch;
    // For "one row's value", only node 1 must come through, under "at" with key "1".
    EXPECT_NE(patch->find(c.carries), std::string::npos) << c.what << ": " << *patch;
    // A patch that sends most of the description again fails here, even if it would apply
    // correctly.
    EXPECT_LT(patch->size(), c.now.size() / 2) << c.what << ": " << *patch;
    // Both sides are compared as parsed JSON, so spacing and member order in the patch text do not
    // matter.
    EXPECT_EQ(Apply(json::parse(rows), json::parse(*patch)), json::parse(c.now)) << c.what;
  }
}

// The new text is split with the old one's pieces at hand: what reads as before is compared,
// not parsed, so numbers that grew and elements that moved must still be found.
TEST(ScreenDiff, PiecesThatReadAsBeforeAreTakenOnlyWhereTheyAreWhole) {
  // Gives each description a 300-character piece that reads the same before and after, so a patch
  // is expected in every case.
  const std::string pad(300, 'p');
  // Each case places text that matches textually but is not a whole unchanged element. 12 becomes
  // 123 and [3] becomes [3,4], which share their opening text. Array elements shift one place, and
  // member "a" moves from first to last.
  const struct {
    const char* what;
    std::string before;
    std::string now;
  } cases[] = {
      {"numbers that grew", R"({"n":12,"pad":")" + pad + R"(","a":[1,"x",[3]]})",
       R"({"n":123,"pad":")" + pad + R"(","a":[12,"x",[3,4]]})"},
      {"elements that moved", R"({"pad":")" + pad + R"(","a":["A","B","C",{"k":"D"}]})",
       R"({"pad":")" + pad + R"(","a":["B","C",{"k":"D"},"E"]})"},
      {"a member that moved", R"({"a":[1],"pad":")" + pad + R"(","b":{"x":1}})",
       R"({"b":{"x":1},"pad":")" + pad + R"(","a":[1,2]})"},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> patch = host::DescriptionPatch(c.before, c.now);
    // Only the round trip is checked here, not the patch's size or content.
    ASSERT_TRUE(patch.has_value()) << c.what;
    EXPECT_EQ(Apply(json::parse(c.before), json::parse(*patch)), json::parse(c.now))
        << c.what << ": " << *patch;
  }
}

}  // namespace
}  // namespace morvel::testing
