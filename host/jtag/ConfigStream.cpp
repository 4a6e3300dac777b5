// Raw bit files with a user-code header, and the device-side reader of a configuration stream.
#include "jtag/ConfigStream.h"

#include "sdk/AtomicFile.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace morvel::host::jtag {

namespace {

using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

// Table 0 is the byte-at-a-time table; table k advances a byte through k more zero bytes, so
// that eight bytes go in one step (slicing by eight).
constexpr CrcTables BuildCrcTables() {
  CrcTables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    // Eight shift-and-xor rounds per entry give the CRC register after byte i alone is fed into a
    // zero register, in reflected order, so the low bit leaves first.
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][i] = c;
  }
  // Each further table is the previous one pushed through one more zero byte, using table 0 for
  // that step, so t[k][i] is what byte i contributes when k more bytes follow it in an eight-byte
  // group.
  for (size_t k = 1; k < 8; ++k)
    for (size_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  return t;
}

// The tables are built at compile time, so no start-up code fills them.
constexpr CrcTables kCrc = BuildCrcTables();
constexpr const std::array<uint32_t, 256>& kCrcTable = kCrc[0];

// Takes the register without the entry or exit inversion, and eight bytes in stream order from the
// low byte of `bytes` up. The register folds into the first four bytes. The first byte has seven
// bytes after it and so uses table 7, and the last uses table 0. The result equals eight steps of
// the byte-at-a-time loop in Crc32.
uint32_t CrcEightBytes(uint32_t crc, uint64_t bytes) {
  const uint32_t lo = crc ^ static_cast<uint32_t>(bytes);
  const auto hi = static_cast<uint32_t>(bytes >> 32);
  return kCrc[7][lo & 0xFF] ^ kCrc[6][(lo >> 8) & 0xFF] ^ kCrc[5][(lo >> 16) & 0xFF] ^
         kCrc[4][lo >> 24] ^ kCrc[3][hi & 0xFF] ^ kCrc[2][(hi >> 8) & 0xFF] ^
         kCrc[1][(hi >> 16) & 0xFF] ^ kCrc[0][hi >> 24];
}
// The head is kept and searched in bits: 8192 bytes give 65536 bits.
constexpr uint64_t kHeadBits = kConfigStreamHeadBytes * 8;
// No header version is shorter than 24 bytes (192 bits), so an offset with less than that left in
// the head is not tried.
constexpr uint64_t kShortestHeaderBits = kRawBitHeaderBytesWithoutIdCode * 8;

// Shifting a 64-bit one by 64 is undefined in C++, hence the separate case; LowBits(3) is 0b111.
constexpr uint64_t LowBits(unsigned count) {
  return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
}

// Writes into a vector that is already sized; four bytes from `at` must exist.
void PutLe32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetLe32(std::span<const uint8_t> in, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(in[at + i]) << (8 * i);
  return v;
}

// From the sync word to the payload; 0 for a version this reader does not know.
size_t HeaderBytes(uint8_t version) {
  if (version == kRawBitVersionWithDesign) return kRawBitHeaderBytesWithDesign;
  if (version == kRawBitVersion) return kRawBitHeaderBytes;
  if (version == kRawBitVersionWithoutIdCode) return kRawBitHeaderBytesWithoutIdCode;
  return 0;
}

// The header that `bytes` start with (sync word first); none unless it is whole and its CRC
// holds.
std::optional<RawBitHeader> ParseHeader(std::span<const uint8_t> bytes) {
  // The sync word and the version byte are needed before the version can tell the header's full
  // size.
  if (bytes.size() < 5 || GetLe32(bytes, 0) != kRawBitSync) return std::nullopt;
  const size_t size = HeaderBytes(bytes[4]);
  // The last four bytes of a header hold the CRC of everything before them, sync word included. A
  // cut-off header, an unknown version or a wrong CRC gives none.
  if (size == 0 || bytes.size() < size || GetLe32(bytes, size - 4) != Crc32(bytes.first(size - 4)))
    return std::nullopt;
  RawBitHeader header{};
  // Fields start after the sync word, the version and three reserved bytes. Version 1 has no
  // IDCODE, so its user code sits at 8 instead of 12.
  size_t at = 8;
  if (bytes[4] != kRawBitVersionWithoutIdCode) {
    header.IdCode = GetLe32(bytes, at);
    at += 4;
  }
  header.UserCode = GetLe32(bytes, at);
  header.PayloadLength = GetLe32(bytes, at + 4);
  header.PayloadCrc = GetLe32(bytes, at + 8);
  // Only version 3 carries design fields; the others keep their zero defaults and so announce an
  // empty design section.
  if (bytes[4] == kRawBitVersionWithDesign) {
    header.DesignLength = GetLe32(bytes, at + 12);
    header.DesignCrc = GetLe32(bytes, at + 16);
  }
  return header;
}

std::vector<uint8_t> BuildFile(uint8_t version, uint32_t idCode, uint32_t userCode,
                               std::span<const uint8_t> payload, std::span<const uint8_t> design) {
  // Length fields are 32 bits wide, so a larger size could not be stored.
  if (payload.size() > 0xFFFFFFFFu)
    throw std::length_error("a raw bit file payload is limited to 4 GiB");
  if (design.size() > kMaxDesignBytes)
    throw std::length_error("a design section is limited to " + std::to_string(kMaxDesignBytes) +
                            " bytes");
  const size_t headerBytes = HeaderBytes(version);
  const size_t designAt = kRawBitPaddingBytes + headerBytes;
  const size_t payloadAt = designAt + design.size();
  // The vector starts zero-filled, so the reserved bytes after the version stay 0 without being
  // written.
  std::vector<uint8_t> file(payloadAt + payload.size(), 0);
  std::fill_n(file.begin(), kRawBitPaddingBytes, 0xFF);
  const size_t h = kRawBitPaddingBytes;
  PutLe32(file, h, kRawBitSync);
  file[h + 4] = version;
  size_t at = h + 8;
  if (version != kRawBitVersionWithoutIdCode) {
    PutLe32(file, at, idCode);
    at += 4;
  }
  PutLe32(file, at, userCode);
  PutLe32(file, at + 4, static_cast<uint32_t>(payload.size()));
  PutLe32(file, at + 8, Crc32(payload));
  // `at` now points at the header CRC slot for versions 1 and 2, or at the design fields for
  // version 3. For version 2 that is h + 24, giving the 28-byte header.
  at += 12;
  if (version == kRawBitVersionWithDesign) {
    PutLe32(file, at, static_cast<uint32_t>(design.size()));
    PutLe32(file, at + 4, Crc32(design));
    at += 8;
  }
  // The header CRC covers the header from the sync word up to itself, so it is written after every
  // other field; for version 2 it covers header bytes 0 to 23.
  PutLe32(file, at, Crc32(std::span(file).subspan(h, at - h)));
  // The design section follows the header and the payload follows the design; with an empty design
  // both start at the same offset.
  std::copy(design.begin(), design.end(), file.begin() + static_cast<ptrdiff_t>(designAt));
  std::copy(payload.begin(), payload.end(), file.begin() + static_cast<ptrdiff_t>(payloadAt));
  return file;
}

}  // namespace

// Inverting on entry and on exit lets a previous result passed as `crc` continue a checksum:
// Crc32(b, Crc32(a)) equals the CRC of a followed by b. An empty span with crc 0 gives 0.
uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc) {
  crc = ~crc;
  for (const uint8_t b : bytes) crc = kCrcTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

std::vector<uint8_t> BuildRawBitFile(uint32_t idCode, uint32_t userCode,
                                     std::span<const uint8_t> payload) {
  return BuildFile(kRawBitVersion, idCode, userCode, payload, {});
}

std::vector<uint8_t> BuildRawBitFile(uint32_t idCode, uint32_t userCode,
                                     std::span<const uint8_t> payload,
                                     std::span<const uint8_t> design) {
  return BuildFile(kRawBitVersionWithDesign, idCode, userCode, payload, design);
}

std::vector<uint8_t> BuildRawBitFileWithoutIdCode(uint32_t userCode,
                                                  std::span<const uint8_t> payload) {
  return BuildFile(kRawBitVersionWithoutIdCode, 0, userCode, payload, {});
}

void WriteRawBitFile(const std::filesystem::path& file, uint32_t idCode, uint32_t userCode,
                     std::span<const uint8_t> payload) {
  // Always writes version 2, with no design section.
  const std::vector<uint8_t> bytes = BuildRawBitFile(idCode, userCode, payload);
  try {
    SaveFileAtomically(file,
                       std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } catch (const TSaveError& e) {
    // The save error is raised again as std::runtime_error, carrying the save error's message.
    throw std::runtime_error(std::string("cannot write the raw bit file: ") + e.what());
  }
}

std::optional<RawBitHeader> ReadRawBitHeader(std::span<const uint8_t> file) {
  // Looks only behind a full 32 bytes of padding, so a file that leaves out padding bytes yields
  // none here, unlike the bit-offset search a device does.
  if (file.size() < kRawBitPaddingBytes) return std::nullopt;
  return ParseHeader(file.subspan(kRawBitPaddingBytes));
}

// Bits arrive least significant first and go into bytes in that order. Between calls Acc holds 0
// to 7 leftover bits, and Crc is the register without the exit inversion.
void ConfigStreamSink::CrcFeed::Feed(uint64_t bits, unsigned count) {
  if (count == 64) {
    // The common case: eight whole bytes, with the fewer than eight bits held back before.
    Crc = CrcEightBytes(Crc, Acc | (bits << AccBits));
    // The top AccBits bits of the word did not fit into the eight bytes and become the new
    // leftover; AccBits 3, for example, keeps bits 61 to 63. With AccBits 0 the shift would be by
    // 64, which is undefined, hence the separate case.
    Acc = AccBits == 0 ? 0 : bits >> (64 - AccBits);
    Bytes += 8;
    return;
  }
  // Half words at a time keep the accumulator below 40 bits.
  while (count > 0) {
    const unsigned m = count < 32 ? count : 32;
    Acc |= (bits & LowBits(m)) << AccBits;
    AccBits += m;
    bits >>= m;
    count -= m;
    // Whole bytes are drained after each half word, so AccBits is below 8 again before the next
    // one is added.
    while (AccBits >= 8) {
      Crc = kCrcTable[(Crc ^ Acc) & 0xFF] ^ (Crc >> 8);
      Acc >>= 8;
      AccBits -= 8;
      ++Bytes;
    }
  }
}

// Resets every field to its default, including the search position and both CRC registers.
void ConfigStreamSink::Clear() {
  *this = ConfigStreamSink();
}

void ConfigStreamSink::Flush() {
  // The word and its fill are cleared before Take runs, so each bit is taken once; a second Flush
  // with nothing pending does nothing.
  if (FFill == 0) return;
  const uint64_t word = FWord;
  const unsigned fill = FFill;
  FWord = 0;
  FFill = 0;
  Take(word, fill);
}

void ConfigStreamSink::Take(uint64_t bits, unsigned count) {
  // The order matters: keep what falls in the head, extend the stream CRC, advance FBits, then
  // search and feed. SearchHeader and the feeders read FBits, so it is advanced first.
  const uint64_t start = FBits;
  if (start < kHeadBits) {
    // Only the part below 65536 bits is kept; start 65500 with count 64 keeps 36 bits.
    const uint64_t keep = std::min<uint64_t>(count, kHeadBits - start);
    const uint64_t kept = bits & LowBits(static_cast<unsigned>(keep));
    FHead.resize((start + keep + 63) / 64, 0);
    FHead[start / 64] |= kept << (start % 64);
    // A chunk that starts mid-word spills into the next word: start 100 with keep 64 puts 28 bits
    // into word 1 and the upper 36 into word 2.
    if (start % 64 + keep > 64) FHead[start / 64 + 1] |= kept >> (64 - start % 64);
  }
  FStream.Feed(bits, count);
  FBits += count;
  // The search runs only while the head is still growing, so a header not found within the head is
  // never found.
  if (!FHeader && start < kHeadBits) SearchHeader();
  // On the chunk that completes the header, design and payload collection start at once and take
  // earlier bits from the head.
  if (FHeader) {
    CollectDesign(start, bits);
    FeedPayload(start, bits, count);
  }
}

bool ConfigStreamSink::HeadBit(uint64_t offset) const {
  // Valid only for offsets below the bits already kept in the head.
  return ((FHead[offset / 64] >> (offset % 64)) & 1) != 0;
}

uint32_t ConfigStreamSink::HeadField(uint64_t offset) const {
  uint32_t v = 0;
  // Reads 32 bits from any bit offset, not only byte-aligned ones, which lets the sync word be
  // found at any offset.
  for (unsigned i = 0; i < 32; ++i) v |= static_cast<uint32_t>(HeadBit(offset + i)) << i;
  return v;
}

uint8_t ConfigStreamSink::HeadByte(uint64_t offset) const {
  uint8_t v = 0;
  for (unsigned i = 0; i < 8; ++i) v |= static_cast<uint8_t>(HeadBit(offset + i) << i);
  return v;
}

void ConfigStreamSink::SearchHeader() {
  // Resumes at FSearchFrom, so each offset is tried once across calls, except one whose header is
  // still incomplete, which is tried again on the next chunk.
  const uint64_t available = std::min(FBits, kHeadBits);
  for (; FSearchFrom + kShortestHeaderBits <= available; ++FSearchFrom) {
    const uint64_t at = FSearchFrom;
    if (HeadField(at) != kRawBitSync) continue;
    const size_t size = HeaderBytes(HeadByte(at + 32));
    if (size == 0) continue;
    if (at + size * 8 > available) {
      // Once the head is full, a header that would run past it cannot be read, and the search
      // moves on instead of waiting.
      if (available < kHeadBits) return;  // the rest of it has yet to come
      continue;
    }
    static_assert(kRawBitHeaderBytesWithDesign >= kRawBitHeaderBytes);
    // Sized for the longest version; only the first `size` bytes are filled and parsed.
    std::array<uint8_t, kRawBitHeaderBytesWithDesign> bytes{};  // the longest header
    for (size_t i = 0; i < size; ++i) bytes[i] = HeadByte(at + 8 * i);
    const std::optional<RawBitHeader> header = ParseHeader(std::span(bytes).first(size));
    // A sync-word match whose header CRC fails, such as one inside other data, is skipped, and the
    // search goes on at the next bit.
    if (!header) continue;
    FHeader = header;
    FHeaderOffset = at;
    FDesignStart = at + size * 8;
    FDesignFed = FDesignStart;
    // The payload start counts the full announced design length, even beyond kMaxDesignBytes, so
    // payload tracking does not depend on how much design is kept.
    FPayloadStart = FDesignStart + uint64_t{8} * header->DesignLength;
    FPayloadFed = FPayloadStart;
    return;
  }
}

void ConfigStreamSink::FeedPayload(uint64_t chunkStart, uint64_t bits, unsigned count) {
  // Payload ends at the announced length or at the bits seen so far, whichever comes first.
  // FPayloadFed records progress, so each bit is fed once.
  const uint64_t end = std::min(FBits, FPayloadStart + uint64_t{8} * FHeader->PayloadLength);
  while (FPayloadFed < end) {
    if (FPayloadFed < chunkStart) {
      // Payload that went by before the header was complete lies in the head.
      const auto n = static_cast<unsigned>(std::min<uint64_t>(chunkStart, end) - FPayloadFed);
      // Bits from the head are read one at a time, in pieces of at most 32.
      const unsigned take = n < 32 ? n : 32;
      uint64_t part = 0;
      for (unsigned i = 0; i < take; ++i)
        part |= static_cast<uint64_t>(HeadBit(FPayloadFed + i)) << i;
      FPayload.Feed(part, take);
      FPayloadFed += take;
    } else {
      // Within the current chunk the payload begins `offset` bits in; the shift drops the earlier
      // bits, and CrcFeed masks off bits beyond `take`.
      const auto offset = static_cast<unsigned>(FPayloadFed - chunkStart);
      const auto take =
          static_cast<unsigned>(std::min<uint64_t>(count - offset, end - FPayloadFed));
      FPayload.Feed(bits >> offset, take);
      FPayloadFed += take;
    }
  }
}

void ConfigStreamSink::CollectDesign(uint64_t chunkStart, uint64_t bits) {
  // Beyond the limit nothing is kept: such a section is never whole.
  const uint64_t length = std::min<uint64_t>(FHeader->DesignLength, kMaxDesignBytes);
  const uint64_t end = std::min(FBits, FDesignStart + 8 * length);
  // Works bit by bit, packing each byte least significant first; FDesignByte and FDesignBits carry
  // a partial byte into the next call.
  for (; FDesignFed < end; ++FDesignFed) {
    // Bits that went by before the header was complete lie in the head.
    const bool level = FDesignFed < chunkStart ? HeadBit(FDesignFed)
                                               : ((bits >> (FDesignFed - chunkStart)) & 1) != 0;
    FDesignByte = static_cast<uint8_t>(FDesignByte | (level << FDesignBits));
    if (++FDesignBits == 8) {
      FDesign.push_back(FDesignByte);
      FDesignByte = 0;
      FDesignBits = 0;
    }
  }
}

bool ConfigStreamSink::DesignIntact() const {
  // A section announced above kMaxDesignBytes never reaches its length, so it reports false.
  // Without design fields the length and CRC are both 0, and an empty CRC-32 is 0, so it reports
  // true.
  return FHeader && FDesign.size() == FHeader->DesignLength && Crc32(FDesign) == FHeader->DesignCrc;
}

std::vector<uint8_t> ConfigStreamSink::HeadBytes() const {
  const uint64_t bits = std::min(FBits, kHeadBits);
  std::vector<uint8_t> bytes((bits + 7) / 8, 0);
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<uint8_t>(FHead[i / 8] >> (8 * (i % 8)));
  return bytes;
}

uint32_t ConfigStreamSink::StreamCrc() const {
  // Works on a copy, so the running CRC is untouched. A partial last byte is completed with zero
  // bits, matching HeadBytes' zero padding; after 10 bits, 6 zeros are fed and the CRC covers two
  // bytes.
  CrcFeed f = FStream;
  if (f.AccBits > 0) f.Feed(0, 8 - f.AccBits);
  return ~f.Crc;
}

bool ConfigStreamSink::PayloadIntact() const {
  // The register is inverted here, as Crc32 does on exit, before it is compared with the CRC that
  // BuildFile writes.
  return FHeader && FPayload.Bytes == FHeader->PayloadLength && FPayload.AccBits == 0 &&
         ~FPayload.Crc == FHeader->PayloadCrc;
}

}  // namespace morvel::host::jtag
