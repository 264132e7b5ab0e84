#include "AudioEffects/CorWrappers.h"

#include <new>

#include "AudioEffects/ChannelStrip.h"
#include "AudioEffects/EffectBlockProcessing.h"
#include "AudioEffects/ModuleStates.h"
#include "core/ProjectRecords.h"

namespace {

// Fill-source kinds that bind a wrapper: 0 names its project, 3 with data
// means the block belongs to something other than the master section.
constexpr int kSourceProject = 0;
constexpr int kSourceForeign = 3;

}  // namespace

int CCorFXWrapper::ProcessFloat(void* buffer, int bytes, AudioChannelBuffers*) {
  const AudioFillSource* source = fillSource_;
  if (source && source->kind == kSourceForeign && source->data) return 0;
  if (buffer == nullptr || bytes <= 0) return 0;
  ProjektInfo* project =
      source && source->kind == kSourceProject ? static_cast<ProjektInfo*>(source->data) : nullptr;
  // The module runs on the master section of that project (of the active
  // project when none is named).
  ProcessMasterModule(moduleId_, buffer, static_cast<unsigned>(bytes), project);
  return 0;
}

int CCorFXWrapper::ShowEditor(ProjektInfo* project) {
  if (project == nullptr || (project->pi_Kind != 1 && project->pi_Kind != 2)) return -2;
  OpenMasterModuleEditor(project, moduleId_, 0, 0);
  return 2;
}

IAudioEffect* CreateCorFXWrapper(int type, const EffectCreateInfo* format) {
  switch (type) {
    case 302:
      return new (std::nothrow) CCorFXWrapperEQ(format);
    case 303:
      return new (std::nothrow) CCorFXWrapperDistortion(format);
    case 304:
      return new (std::nothrow) CCorFXWrapperVolume(format);
    case 305:
      return new (std::nothrow) CCorFXWrapperDirectXPre(format);
    case 306:
      return new (std::nothrow) CCorFXWrapperDirectXPost(format);
    case 307:
      return new (std::nothrow) CCorFXWrapperOldDynamics(format);
    case 308:
      return new (std::nothrow) CCorFXWrapperPan(format);
    case 309:
      return new (std::nothrow) CCorFXWrapperDelay(format);
    case 310:
      return new (std::nothrow) CCorFXWrapperGain(format);
    case 311:
      return new (std::nothrow) CCorFXWrapperAuxSendPre(format);
    case 312:
      return new (std::nothrow) CCorFXWrapperAuxSendPost(format);
    default:
      return nullptr;
  }
}
