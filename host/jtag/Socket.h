// Small POSIX socket helpers shared by the remote bit-bang server and client.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "sdk/UniqueFd.h"

namespace morvel::host::jtag {

// Sockets are owned as every descriptor is.
using FileDescriptor = TUniqueFd;

struct HostPort {
  std::string Host;
  uint16_t Port = 0;
  std::string ToString() const;
};

// "HOST:PORT", "[IPv6]:PORT"; raises std::invalid_argument with a readable message otherwise.
HostPort ParseHostPort(std::string_view text);
// A port number 0 to 65535; raises std::invalid_argument otherwise.
uint16_t ParsePort(std::string_view text);

std::string ErrnoText(int error);

}  // namespace morvel::host::jtag
