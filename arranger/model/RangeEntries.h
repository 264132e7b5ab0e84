// Stored ranges of a project (pi_Ranges): adding one by bounds and name, or
// finding the equal one already there. Data only; the range views are told
// by the caller. Main thread.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

struct RangeEntryRequest {
  int64_t start = 0;
  int64_t end = 0;
  int32_t extra[2] = {0, 0};  // the pair of values the range carries (vertical extent)
  const char* name = nullptr;
  int kind = kEntryMarker2;
};

// The stored range added at the end of the project's range list, or the
// equal one already there (same bounds and the same name, or both named "F"
// with the same number); null when the project is neither a wave project
// nor a VIP (reported), or when no entry can be made. *created (may be
// null) tells a new entry from a found one.
MarkerListEntry* NewRangeEntry(ProjektInfo* project, const RangeEntryRequest& request,
                               bool* created = nullptr);
