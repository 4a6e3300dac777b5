// The compiled-in catalogue: counts, order, the naming and IDCODE rules, and telling rows.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "plugin/data/Catalogue.h"
#include "plugin/driver/Device_Stratix5_Driver.h"

namespace morvel::stratix5 {
namespace {

// Walks every row of kDevices and checks that each stored string can be rebuilt from the string
// tables its enum fields index, so a row whose text drifts from its fields fails here.
TEST(Catalogue, EveryRowObeysTheNamingIdcodeAndIndexRules) {
  std::set<std::string> names;
  for (int kind = 0; kind < kDeviceKindCount; ++kind) {
    const TDeviceParameters& row = kDevices[kind];
    SCOPED_TRACE(row.FullName);
    // Row order is enum order: row k holds kind k, so kDevices can be indexed directly by a
    // TDeviceKind.
    EXPECT_EQ(row.Kind, kind);
    const std::string base = kBaseNames[row.BaseName].Name;
    // A row without a designator would add nothing to its name; the EXPECT_NE further down
    // requires every row to have one anyway.
    const std::string designator = row.OptionDesignator == eOptionDesignator_None
                                       ? ""
                                       : kOptionDesignatorStrings[row.OptionDesignator].Id;
    // The full name is a plain concatenation of base, package, temperature grade, speed grade and
    // designator; for row 0 that is 5SEE9 + F45 + C + 2 + N = 5SEE9F45C2N.
    EXPECT_EQ(row.FullName, base + kPackageStrings[row.Package].Id +
                                kTemperatureGradeStrings[row.TemperatureGrade].Id +
                                kSpeedGradeStrings[row.SpeedGrade].Id + designator);
    // The BSDL name keeps only base and package, so every grade of one package shares one file,
    // such as 5SEE9F45.bsd.
    EXPECT_EQ(row.BSDL, base + kPackageStrings[row.Package].Id + ".bsd");
    // The package type's id is the first letter of the package id, as F for F45.
    EXPECT_EQ(kPackageTypeStrings[row.PackageType].Id[0], kPackageStrings[row.Package].Id[0]);
    // Only the low twelve bits, fixed for all rows, and a zero top nibble are checked; the bits in
    // between differ between devices, as the telling rows show.
    EXPECT_EQ(row.IdCode & 0xFFFu, 0x0DDu);
    EXPECT_EQ(row.IdCode >> 28, 0u);
    EXPECT_EQ(row.InstructionLength, 10);
    // Pin sets and device packages are two enums kept in the same order, so their numeric values
    // match row by row.
    EXPECT_EQ(static_cast<int>(row.PinSet), static_cast<int>(row.DevicePackage));
    EXPECT_NE(row.OptionDesignator, eOptionDesignator_None);
    // insert answers false for a duplicate, so two rows with one full name fail here.
    EXPECT_TRUE(names.insert(row.FullName).second) << "names are unique";
  }
  // 1337 distinct names, one for each kind from 0 to 1336.
  EXPECT_EQ(names.size(), 1337u);
}

// Spot checks at the first and last kind and on three neighbouring kinds that differ only in
// suffix and so share one IDCODE.
TEST(Catalogue, TellingRows) {
  struct Row {
    int kind;
    const char* name;
    uint32_t idcode;
  } rows[] = {
      {0, "5SEE9F45C2N", 0x029950DD},         {537, "5SGXEA7H2F35C2N", 0x029030DD},
      {538, "5SGXEA7H2F35C2ESN", 0x029030DD}, {539, "5SGXEA7H2F35C2LN", 0x029030DD},
      {1336, "5SGXMBBR3H43I4N", 0x029050DD},
  };
  for (const Row& r : rows) {
    EXPECT_STREQ(kDevices[r.kind].FullName, r.name);
    EXPECT_EQ(kDevices[r.kind].IdCode, r.idcode);
  }
  // The same IDCODE as row 0 above, in decimal: 0x029950DD is 43602141.
  EXPECT_EQ(kDevices[0].IdCode, 43602141u);
}

// Which suffixes a base name and package carry, as a string of full names' suffixes.
std::string SuffixesOf(const std::string& baseAndPackage) {
  std::string out;
  for (const TDeviceParameters& row : kDevices) {
    const std::string name = row.FullName;
    // A name that merely begins with the prefix is not enough; the row's device package name must
    // equal it exactly. Rows come in catalogue order and each suffix is followed by one blank.
    if (name.compare(0, baseAndPackage.size(), baseAndPackage) == 0 &&
        std::string(kDevicePackageNames[row.DevicePackage]) == baseAndPackage)
      out += name.substr(baseAndPackage.size()) + " ";
  }
  return out;
}

// The suffix set depends on base and package together: the same base in the F40 and F43 packages
// offers different grades.
TEST(Catalogue, SuffixSetsFollowBaseNameAndPackage) {
  EXPECT_EQ(SuffixesOf("5SGXMB6R1F40"), "C1N C2N C2LN I2N I2LN ");  // set K
  EXPECT_EQ(SuffixesOf("5SGXMB6R1F43"), "C1N C2N C2LN I2N ");       // set B
  EXPECT_EQ(SuffixesOf("5SGXEA3K1F35"), "C1N C2N C2LN I2N ");
  EXPECT_EQ(SuffixesOf("5SGXEA7H2F35"), "C1N C2N C2ESN C2LN C3N C3ESN I2N I2LN I3N I3LN ");
}

// Two bases with the same equivalent gate count still have their own IDCODE and configuration
// memory size, so neither can be looked up from the gate count.
TEST(Catalogue, KindsWithEqualGatesMayDifferInIdcodeAndResources) {
  TDevice_Stratix5Driver h(e5SGXEA3H1F35C1N);
  TDevice_Stratix5Driver k(e5SGXEA3K1F35C1N);
  EXPECT_EQ(h.GetEquivalentGatesForBase(), k.GetEquivalentGatesForBase());
  EXPECT_EQ(h.GetIdCode(), 0x029210DDu);
  EXPECT_EQ(k.GetIdCode(), 0x029470DDu);
  EXPECT_EQ(h.GetConfigMemorySize(), 137598720);  // R10
  EXPECT_EQ(k.GetConfigMemorySize(), 213798720);  // R11
}

// Every accessor answers from the row for kind 0, 5SEE9F45C2N, or from the table entries its
// fields index.
TEST(Catalogue, DriverOfKindZeroAnswersFromItsRow) {
  TDevice_Stratix5Driver d(static_cast<TDeviceKind>(0));
  EXPECT_EQ(d.GetDeviceName(), "5SEE9F45C2N");
  EXPECT_EQ(d.GetIdCode(), 0x029950DDu);
  EXPECT_EQ(d.GetPackageId(), "F45");
  EXPECT_EQ(d.GetPackageName(), "FBGA1932");
  EXPECT_EQ(d.GetPackageDimensions(), "45 x 45 mm");
  EXPECT_EQ(d.GetPackageDescription(), "1932-Ball FineLine Ball Grid Array (FBGA1932)");
  EXPECT_EQ(d.GetPackageTypeId(), "F");
  EXPECT_EQ(d.GetPackageTypeDescription(), "FineLine Ball Grid Array (F)");
  EXPECT_EQ(d.GetTemperatureGradeName(), "Commercial");
  EXPECT_EQ(d.GetSpeedGradeDescription(), "Speed Grade 2");
  EXPECT_EQ(d.GetOptionDesignatorName(), "N");
  EXPECT_EQ(d.GetOptionDesignatorDescription(), "Pb-Free");
  EXPECT_EQ(d.GetBSDLFilename(), "5SEE9F45.bsd");
  EXPECT_EQ(d.GetBaseName(), "5SEE9");
  EXPECT_EQ(d.GetEquivalentGatesForBase(), 840000);
  EXPECT_EQ(d.GetMaxIOForBase(), 696);
  EXPECT_EQ(d.GetInstructionLength(), 10);
  EXPECT_EQ(d.GetFamilyName(), "Stratix5");
  EXPECT_EQ(d.GetFamilyDescription(), "Stratix V FPGA");
  EXPECT_EQ(d.GetLibraryName(), "Altera Stratix V.IntLib");
  // R1
  EXPECT_EQ(d.GetDSPMultiplierCount(), 704);
  EXPECT_EQ(d.GetClockManagerCount(), 28);
  EXPECT_EQ(d.GetMemorySize(), 52000);
  EXPECT_TRUE(d.GetTerminationSupport());
  EXPECT_EQ(d.GetGlobalClockCount(), 16);
  EXPECT_EQ(d.GetConfigMemorySize(), 342742816);
  EXPECT_EQ(d.Row().PinSet, ePinSet_5SEE9F45);

  // A second kind covers a hybrid package, whose description and type name come from other table
  // entries than FBGA.
  TDevice_Stratix5Driver h(e5SGSMD3E1H29C1N);
  EXPECT_EQ(h.GetPackageDescription(), "780-Hybrid FineLine Ball Grid Array(HBGA780)");
  EXPECT_EQ(h.GetPackageTypeName(), "HBGA");
}

// The None designator has its strings even though every row carries a real designator.
TEST(Catalogue, OptionDesignatorStringsIncludeTheUnusedStandard) {
  EXPECT_STREQ(kOptionDesignatorStrings[eOptionDesignator_None].Name, "Standard");
  EXPECT_STREQ(kOptionDesignatorStrings[eOptionDesignator_None].Description,
               "Standard Configuration");
  EXPECT_STREQ(kSpeedGradeStrings[eSpeedGrade_1].Description, "Speed Grade 1 (Fastest)");
  EXPECT_STREQ(kSpeedGradeStrings[eSpeedGrade_4].Description, "Speed Grade 4 (Slowest)");
}

// kBSDLNames is indexed by device package, so each name's index is its package's value; IndexOf
// ignores case and answers -1 for an unknown name.
TEST(Catalogue, BsdlNamesFollowTheDevicePackageOrderAndAreFoundWithoutCase) {
  EXPECT_STREQ(kBSDLNames[0], "5SEE9F45.bsd");
  for (int i = 0; i < kDevicePackageCount; ++i) EXPECT_EQ(TBSDLDataList::IndexOf(kBSDLNames[i]), i);
  EXPECT_EQ(TBSDLDataList::IndexOf("5see9f45.BSD"), 0);
  EXPECT_EQ(TBSDLDataList::IndexOf("nothing.bsd"), -1);
}

}  // namespace
}  // namespace morvel::stratix5
