// The pins panel's design as data: the form resource and the list's bands and columns.
#pragma once

#include <cstdint>

#include "sdk/FormResource.h"

namespace morvel {

struct TPinColumnSpec {
  const char* Name;
  int32_t Band;
  const char* Caption;
  bool Visible;          // initially
  const char* MenuItem;  // its item under "Hide/Show Column...", null for none
  int32_t Width;
};

// In the order of TPinColumn.
extern const TPinColumnSpec kPinColumns[16];
extern const char* const kPinListBands[3];

const TFormResource& PinsPanelResource();

// The read-only edits of the BSDL information, by the caption of their row.
struct TDetailRow {
  const char* Group;
  const char* Caption;
  const char* Edit;
};
extern const TDetailRow kDetailRows[21];

}  // namespace morvel
