#include "core/UndoCopies.h"

#include "core/ProjectRecords.h"

// First form: counts the change and makes no copy, so undo has nothing to
// restore yet.
ProjektInfo* CreateUndoProjekt(ProjektInfo* project, int, unsigned flags, int, const void*) {
  if (!project) return nullptr;
  if (!(flags & kUndoKeepChanges)) ++project->pi_Changes;
  return nullptr;
}

void DeleteUndoProjekt(ProjektInfo*, ProjektInfo*, int) {}
void ClearUndoList(ProjektInfo* project, int, int) {
  if (project) project->pi_RedoCount = 0;
}
void DeleteRedoSteps(ProjektInfo* project, int) {
  if (project) project->pi_RedoCount = 0;
}
void DeleteAllUndoCopies(ProjektInfo*) {}
void MarkUndoCopiesChanged(ProjektInfo*) {}
void CopyDisplayViewState(ProjektInfo*, ProjektInfo*) {}
int SyncCurrentUndoView(ProjektInfo*) { return 0; }
int RestoreUndoStep(ProjektInfo*, unsigned) { return 0; }
void UndoProjectStep(ProjektInfo*, unsigned) {}
void RedoProjectStep(ProjektInfo*) {}
void SuspendUndo(ProjektInfo*) {}
void ResumeUndo(ProjektInfo*) {}
int DeferPluginReset(VSTPlugin*) { return 0; }
int CancelPluginReset(VSTPlugin*) { return 0; }
void EndPluginDeferral() {}
