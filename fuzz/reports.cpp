// The three report readers on any bytes: each sends items of its own category, named by the
// report, and nothing else happens.
#include <cstdlib>
#include <iterator>
#include <string>

#include "FuzzSupport.h"
#include "plugin/flow/QuartusReports.h"

namespace {

// Releases on either side of the one (7.2) whose frequencies may lack their unit; the input's
// first byte chooses.
constexpr double kVersions[] = {0.0, 6.0, 7.2, 7.3, 9.1, 13.0};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const double version = kVersions[data[0] % std::size(kVersions)];
  const std::string path = morvel::fuzz::ScratchDir::Write("top.rpt", data + 1, size - 1).string();

  const auto sinkFor = [&path](const char* expected) {
    return [&path, expected](const std::string& category, const std::string&, const std::string&,
                             const std::string& source) {
      if (category != expected || source != path) std::abort();
    };
  };
  morvel::FitterSummary(path, sinkFor(morvel::kFitterSummaryCategory));
  morvel::TimeQuestSummary(path, version, sinkFor(morvel::kTimingSummaryCategory));
  morvel::ClassicTimingSummary(path, sinkFor(morvel::kTimingSummaryCategory));
  return 0;
}
