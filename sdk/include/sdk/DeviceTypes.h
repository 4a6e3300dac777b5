// The device state that a driver answers and the host shows, as it crosses the host boundary
// (an integer): one definition for the plug-in's drivers and the host's commands.
#pragma once

#include <cstdint>

namespace morvel {

enum TDeviceState : uint8_t {
  eDeviceState_None = 0,
  eDeviceState_Reset = 1,
  eDeviceState_Programmed = 2,
};

}  // namespace morvel
