#include "AudioEffects/ObjectEcho.h"

#include <cstring>

#include "AudioEffects/ChannelRecords.h"
#include "AudioEffects/ChannelSettings.h"
#include "AudioEffects/EffectChainRelease.h"
#include "DSP/EchoSetup.h"
#include "core/Memory.h"
#include "core/ProjectRecords.h"
#include "core/ShellHooks.h"

namespace {

float echoLevel(const EchoSettings& e) { return float(e.feedback) * (1.0f / 32767.0f); }

}  // namespace

ObjectEchoBlock* GetObjectEcho(const PlayListEntry* object) {
  return object ? static_cast<ObjectEchoBlock*>(object->ple_Echo) : nullptr;
}

ObjectEchoBlock* EnsureObjectEcho(ProjektInfo* project, PlayListEntry* object,
                                  const PlayListEntry* source, unsigned flags) {
  if (!object) return nullptr;
  if (object->ple_Echo) return GetObjectEcho(object);
  auto* block =
      static_cast<ObjectEchoBlock*>(MyGlobalAllocMemPtr(sizeof(ObjectEchoBlock), kObjectFxMemType));
  if (!block) return nullptr;
  std::memset(static_cast<void*>(block), 0, sizeof *block);
  const ObjectEchoBlock* from = GetObjectEcho(source);
  if (from) {
    CopyEchoBlock(project, &block->settings, &block->state, &from->settings, &from->state,
                  (flags & kObjectEchoKeepBuffers) ? 0 : 1);
  } else {
    InitEchoDefaults(&block->settings);
    InitEchoStateParams(&block->state);
    block->settings.flags |= kEchoActive;
    block->settings.wet = 32767;
    SetupEchoRate(&block->settings, ProjectSampleRate(project));
    if (EffectEngineBusy())
      SetupEcho(project, &block->settings, &block->state, echoLevel(block->settings), 0);
  }
  object->ple_Echo = block;
  return block;
}

void RestartObjectEcho(ProjektInfo* project, PlayListEntry* object) {
  ObjectEchoBlock* block = GetObjectEcho(object);
  if (!block) return;
  StartEchoOrSwitchOff(project, &block->settings, &block->state, echoLevel(block->settings));
}

bool StartEchoOrSwitchOff(ProjektInfo* project, EchoSettings* echo, EchoState* state,
                          float level) {
  if (SetupEcho(project, echo, state, level, 0)) return true;
  // Without its buffers the echo stays silent for this run; the settings
  // are kept as the user made them.
  FreeEchoBuffers(echo, state);
  shellHook().WriteLogEntry("Echo switched off: not enough memory for its buffers", false,
                            nullptr, nullptr);
  return false;
}

void FreeObjectEcho(PlayListEntry* object) {
  ObjectEchoBlock* block = GetObjectEcho(object);
  if (!block) return;
  object->ple_Echo = nullptr;
  FreeEchoBuffers(&block->settings, &block->state);
  MyGlobalFreeMemPtr(block, sizeof(ObjectEchoBlock), kObjectFxMemType);
}
