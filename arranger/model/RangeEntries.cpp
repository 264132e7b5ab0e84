#include "arranger/model/RangeEntries.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/Lists.h"
#include "core/FailureReport.h"

namespace {

// The number of an "F<number>" name, or -1.
long fNumber(const char* name) {
  if (!name || (name[0] != 'F' && name[0] != 'f') ||
      !std::isdigit(static_cast<unsigned char>(name[1])))
    return -1;
  char* end = nullptr;
  const long n = std::strtol(name + 1, &end, 10);
  return end && *end == 0 ? n : -1;
}

bool equalEntry(const MarkerListEntry* e, const RangeEntryRequest& r) {
  if (e->mle_Start != r.start || e->mle_End != r.end) return false;
  const char* a = e->mle_Name ? e->mle_Name : "";
  const char* b = r.name ? r.name : "";
  if (std::strcmp(a, b) == 0) return true;
  const long fa = fNumber(a);
  return fa >= 0 && fa == fNumber(b);
}

}  // namespace

MarkerListEntry* NewRangeEntry(ProjektInfo* project, const RangeEntryRequest& request,
                               bool* created) {
  if (created) *created = false;
  if (!project || (project->pi_Kind != 1 && project->pi_Kind != 2)) {
    ReportInternalFailure("NewRangeEntry: not a wave project or VIP", __FILE__, __LINE__, nullptr);
    return nullptr;
  }
  for (ListNode* n = ListFirst(&project->pi_Ranges); n; n = ListNext(n)) {
    auto* e = reinterpret_cast<MarkerListEntry*>(n);
    if (equalEntry(e, request)) return e;
  }
  MarkerListEntry* e = CreateMarkerListEntry(__FILE__, __LINE__);
  if (!e) return nullptr;
  e->mle_Kind = static_cast<uint8_t>(request.kind);
  e->mle_Start = request.start;
  e->mle_End = request.end;
  e->mle_CueId = request.extra[0];
  e->mle_Number2 = request.extra[1];
  SetMarkerName(e, request.name ? request.name : "");
  ListAddTail(&project->pi_Ranges, &e->mle_Node, &project->pi_RangeCount, -2);
  if (created) *created = true;
  return e;
}
