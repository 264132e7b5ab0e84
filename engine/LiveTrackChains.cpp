#include "engine/LiveTrackChains.h"

#include "AudioEffects/EffectPlayStart.h"
#include "core/ProjectRecords.h"
#include "engine/ASIO/AsioLiveTracks.h"

int StartLiveTrackChains(ProjektInfo* project, int bufferFrames) {
  SetEffectLiveBufferFrames(bufferFrames);
  if (!project) return 0;
  int index = 0, started = 0;
  for (ListNode* n = project->pi_Samples.head; n && n->succ; n = n->succ, ++index)
    if (LiveTrackMonitorsInput(project, index, 0))
      started += StartTrackEffects(project, reinterpret_cast<SampleInfo*>(n), 2, nullptr);
  return started;
}
