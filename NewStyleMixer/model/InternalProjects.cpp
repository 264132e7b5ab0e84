#include "NewStyleMixer/model/InternalProjects.h"

#include <strings.h>

#include "core/ProjectRecords.h"

int SuppressInternalProjects = 0;

int IsInternalProject(const ProjektInfo* p) {
  if (SuppressInternalProjects) return 1;
  if (!p) return 0;
  if (p->pi_State & kPiStateInternal) return 1;
  return ::strcasecmp(p->pi_Name, "Clip") == 0 || ::strcasecmp(p->pi_Name, "VirtClip") == 0 ? 1 : 0;
}
