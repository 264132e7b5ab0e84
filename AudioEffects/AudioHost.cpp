#include "AudioEffects/AudioHost.h"

#include "core/EngineHooks.h"

namespace {
CAudioHost gAudioHost;

int KindOf(int index) { return index < 0 ? AudioThreadKindOfCaller() : index; }
}  // namespace

CAudioHost* GetGlobalAudioHost() { return &gAudioHost; }

int CAudioHost::GetAudioThreadKindOfHost() { return AudioThreadKindOfCaller(); }
bool CAudioHost::IsNotAudioThread(int index) { return KindOf(index) == 0; }
int CAudioHost::GetHostBlockSize() { return 4096; }
bool CAudioHost::IsDriverThread(int index) { return KindOf(index) > 1; }
bool CAudioHost::IsAudioThread(int index) { return KindOf(index) > 0; }
