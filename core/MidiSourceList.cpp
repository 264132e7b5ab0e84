#include "core/MidiSourceList.h"

#include <cstdlib>
#include <cstring>

int IsArrangementMidiSource(const ProjektInfo* arrangement, const ProjektInfo* source) {
  if (!arrangement || !source) return 0;
  for (int i = 0; i < arrangement->midiSourceCount; ++i)
    if (arrangement->midiSources[i] == source) return 1;
  return 0;
}

bool AddArrangementMidiSource(ProjektInfo* arrangement, ProjektInfo* source) {
  if (!arrangement || !source || IsArrangementMidiSource(arrangement, source)) return false;
  if (arrangement->midiSourceCount == arrangement->midiSourceCapacity) {
    const int capacity = arrangement->midiSourceCapacity ? arrangement->midiSourceCapacity * 2 : 8;
    auto* grown = static_cast<ProjektInfo**>(
        std::realloc(arrangement->midiSources, sizeof(ProjektInfo*) * size_t(capacity)));
    if (!grown) return false;
    arrangement->midiSources = grown;
    arrangement->midiSourceCapacity = capacity;
  }
  arrangement->midiSources[arrangement->midiSourceCount++] = source;
  source->pi_State |= kPiStateOwnedByVip;
  return true;
}

void RemoveArrangementMidiSource(ProjektInfo* arrangement, ProjektInfo* source) {
  if (!arrangement || !source) return;
  for (int i = 0; i < arrangement->midiSourceCount; ++i) {
    if (arrangement->midiSources[i] != source) continue;
    std::memmove(arrangement->midiSources + i, arrangement->midiSources + i + 1,
                 sizeof(ProjektInfo*) * size_t(arrangement->midiSourceCount - i - 1));
    --arrangement->midiSourceCount;
    source->pi_State &= ~kPiStateOwnedByVip;
    return;
  }
}
