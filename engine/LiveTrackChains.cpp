#include "engine/LiveTrackChains.h"

#include "AudioEffects/EffectPlayStart.h"
#include "core/ProjectRecords.h"
#include "engine/ASIO/AsioLiveTracks.h"

namespace {
// The driver's buffer of the last start (0 before the first).
int g_lastLiveFrames = 0;
}  // namespace

int StartLiveTrackChains(ProjektInfo* project, int bufferFrames) {
  SetEffectLiveBufferFrames(bufferFrames);
  // A new device or buffer size: every track chain of every open project
  // takes the track's format again (what plays is stopped and starts anew
  // with its next start), not only the monitored tracks started below.
  const bool changed = bufferFrames > 0 && g_lastLiveFrames > 0 && bufferFrames != g_lastLiveFrames;
  if (bufferFrames > 0) g_lastLiveFrames = bufferFrames;
  if (changed) RefreshTrackEffectFormats();
  if (!project) return 0;
  int index = 0, started = 0;
  for (ListNode* n = project->pi_Samples.head; n && n->succ; n = n->succ, ++index)
    if (LiveTrackMonitorsInput(project, index, 0))
      started += StartTrackEffects(project, reinterpret_cast<SampleInfo*>(n), 2, nullptr);
  return started;
}
