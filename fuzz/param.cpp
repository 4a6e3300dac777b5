// Parameter strings: a list read from any text writes a text that reads back as the same list,
// every typed read answers or refuses without failing otherwise, and one parameter set into a
// string reads back as set.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "sdk/Param.h"
#include "sdk/Strings.h"

namespace {

using morvel::TParameterList;

void Check(bool condition) {
  if (!condition) std::abort();
}

void ReadEveryWay(const TParameterList& list, const std::string& name) {
  std::string text;
  int32_t i32 = 0;
  int16_t i16 = 0;
  uint16_t u16 = 0;
  uint8_t u8 = 0;
  int64_t i64 = 0;
  float f = 0;
  bool b = false;
  Check(list.GetState_ParameterAsString(name, text));
  list.GetState_ParameterAsLongInt(name, i32);
  list.GetState_ParameterAsSmallInt(name, i16);
  list.GetState_ParameterAsWord(name, u16);
  list.GetState_ParameterAsByte(name, u8);
  list.GetState_ParameterAsInt64(name, i64);
  list.GetState_ParameterAsReal(name, f);
  list.GetState_ParameterAsBoolean(name, b);
  list.GetState_ParameterAsWordBool(name, i16);
  double d = 0;
  try {
    if (list.GetState_ParameterAsDouble(name, d)) Check(std::isfinite(d));
  } catch (const std::invalid_argument&) {
    // A value that is no number is a conversion error by contract.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string name = in.ConsumeRandomLengthString(64);
  const std::string value = in.ConsumeRandomLengthString(64);
  const std::string state = in.ConsumeRemainingBytesAsString();

  const TParameterList list(state);
  const std::string written = list.GetState();
  const TParameterList reread(written);
  Check(reread.Count() == list.Count());
  for (size_t i = 0; i < list.Count(); ++i) {
    Check(reread.Item(i).Name() == list.Item(i).Name());
    Check(reread.Item(i).Value() == list.Item(i).Value());
    ReadEveryWay(list, list.Item(i).Name());
  }
  Check(reread.GetState() == written);

  // One parameter set into the string: a name that holds no separator reads back as set, and
  // the shared parse cache never answers for a string it did not parse.
  std::string changed = state;
  morvel::SetParameterValue(changed, name, value);
  std::string got;
  const std::string key = morvel::Trim(name);
  if (!key.empty() && key.find_first_of("=|") == std::string::npos &&
      value.find('|') == std::string::npos) {
    Check(morvel::GetParameterValue(changed, name, got));
    Check(got == morvel::Trim(value));
  }
  morvel::GetParameterValue(state, name, got);
  std::string direct;
  list.GetState_ParameterAsString(name, direct);
  Check(got == direct);

  int64_t integer = 0;
  if (morvel::ParseHostInteger(state, integer)) {
    int64_t again = 0;
    Check(morvel::ParseHostInteger(std::to_string(integer), again) && again == integer);
  }
  double real = 0;
  if (morvel::ParseHostReal(state, real)) {
    Check(std::isfinite(real));
    double again = 0;
    Check(morvel::ParseHostReal(morvel::FormatHostReal(real), again) && std::isfinite(again));
  }
  return 0;
}
