// Design documents from any bytes: read as a schematic, a PCB and each kind of library, every
// input is taken or refused with DesignFileError naming a line of the text; what is taken is
// written and read again to the same text.
#include <cstdlib>
#include <string_view>

#include "design/DesignModel.h"

namespace {

using namespace morvel::host;

template <class Parse, class Records>
void Check(const std::vector<DesignRecord>& records, const std::filesystem::path& file, Parse parse,
           Records toRecords) {
  try {
    const auto data = parse(records, file);
    const std::string text = WriteDesignText(toRecords(data), "");
    const std::string again =
        WriteDesignText(toRecords(parse(ReadDesignText(text, file), file)), "");
    if (again != text) std::abort();
  } catch (const DesignFileError& e) {
    if (e.Line() < 0 || e.File() != file) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::filesystem::path file = "Fuzz.SchDoc";
  std::vector<DesignRecord> records;
  try {
    records = ReadDesignText(text, file);
  } catch (const DesignFileError& e) {
    if (e.Line() < 1) std::abort();
    return 0;
  }
  Check(records, file, ParseSchematic, SchematicRecords);
  Check(records, "Fuzz.PcbDoc", ParsePcb, PcbRecords);
  for (const char* library : {"Fuzz.SchLib", "Fuzz.PcbLib", "Fuzz.IntLib"})
    Check(records, library, ParseLibrary, LibraryRecords);
  return 0;
}
