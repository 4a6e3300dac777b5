// The remote bit-bang server's bytes, as any client may send them: the answers and the chain
// they leave do not depend on how the connection cut the bytes into blocks, and the next client
// can still make the chain out.
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "CatalogueNames.h"
#include "jtag/ChainFactory.h"
#include "jtag/RemoteBitbangServer.h"

namespace {

using namespace morvel::host::jtag;

constexpr const char* kChains[] = {
    "5SGXEA7N2F45C2N,5SGSMD5K2F40C2N",
    "generic:2",
    "generic:5,5SGXEA3K2F35C2N,generic:8",
};

void Check(bool condition) {
  if (!condition) std::abort();
}

struct Served {
  std::unique_ptr<SimulatedChain> Chain;
  std::string Answers;
  bool Led = false;
  bool Open = true;
};

// Serves the bytes in blocks of the given sizes (cycled; none: one block), stopping at 'Q'.
Served Serve(const char* chain, const std::vector<uint8_t>& bytes,
             const std::vector<uint8_t>& blocks) {
  Served s;
  s.Chain = BuildSimulatedChain(std::string(chain), morvel::fuzz::ResolveCatalogueName);
  size_t pos = 0;
  for (size_t i = 0; s.Open && pos < bytes.size(); ++i) {
    const size_t size =
        std::min(bytes.size() - pos, blocks.empty() ? bytes.size() : 1 + blocks[i % blocks.size()]);
    s.Open = ProcessBitbangBytes(*s.Chain, std::span(bytes).subspan(pos, size), s.Answers, s.Led);
    pos += size;
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks the chain and counts the block sizes that follow it (1 to 4); the
  // rest is what the client sends.
  if (size == 0) return 0;
  const char* chain = kChains[data[0] % std::size(kChains)];
  const size_t n = std::min<size_t>(1 + data[0] / std::size(kChains) % 4, size - 1);
  const std::vector<uint8_t> blocks(data + 1, data + 1 + n);
  const std::vector<uint8_t> bytes(data + 1 + n, data + size);

  Served whole = Serve(chain, bytes, {});
  const Served cut = Serve(chain, bytes, blocks);
  Check(whole.Answers == cut.Answers && whole.Led == cut.Led && whole.Open == cut.Open);
  Check(whole.Answers.find_first_not_of("01") == std::string::npos);
  Check(whole.Chain->Tdo() == cut.Chain->Tdo());
  const ChainLayout expected = whole.Chain->Layout();
  for (size_t i = 0; i < expected.size(); ++i) {
    Check(whole.Chain->Device(i).Instruction() == cut.Chain->Device(i).Instruction());
    Check(whole.Chain->Device(i).State() == cut.Chain->Device(i).State());
  }

  // The next client finds the chain whatever this one left it in, once the reset lines are let
  // go.
  whole.Chain->SetResetLines(false, false);
  const ChainLayout found = DiscoverChain(*whole.Chain, nullptr);
  Check(found.size() == expected.size());
  for (size_t i = 0; i < found.size(); ++i)
    Check(found[i].IdCode == expected[i].IdCode && found[i].IrLength == expected[i].IrLength);
  return 0;
}
