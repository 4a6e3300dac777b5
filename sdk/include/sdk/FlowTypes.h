// The flow states and run results that cross the host boundary as integers: one definition for
// the plug-in's flows and the host's run display.
#pragma once

#include <cstdint>

namespace morvel {

enum TFlowRunResult : uint8_t {
  eFlowRun_DidNotRun = 0,
  eFlowRun_Cancelled = 1,
  eFlowRun_Failure = 2,
  eFlowRun_Success = 3,
};

enum TProcessFlowState : uint8_t {
  eFlowState_UpToDate = 0,
  eFlowState_OutOfDate = 1,
  eFlowState_Missing = 2,
  eFlowState_None = 3,
};

}  // namespace morvel
