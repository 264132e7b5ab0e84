#include "AudioEffects/BuiltinEffects.h"

#include <new>

#include "AudioEffects/Analyzer.h"
#include "AudioEffects/Enhancer.h"
#include "AudioEffects/GraphicEQ.h"
#include "AudioEffects/ParamEQ.h"
#include "AudioEffects/ParametricEQ.h"
#include "AudioEffects/Reverb.h"

IAudioEffect* CreateBuiltinEffect(int type, const EffectCreateInfo* record) {
  switch (type) {
    case 22:
      return new (std::nothrow) CReverb(true, record);
    case 24:
    case 25:
    case 26:
    case 27:
    case 28:
    case 29:
    case 30:
      return new (std::nothrow) CReverbNone(record);
    case 102:
      return new (std::nothrow) CParamEQ(record);
    case 101:
      return new (std::nothrow) CGraphicEQ(record);
    case 120:
    case 122:
      return new (std::nothrow) CFilterNone(record);
    case 121:
      return new (std::nothrow) CParametricEQ(true, record);
    case 123:
      return new (std::nothrow) CFilterWah(record);
    case 124:
      return new (std::nothrow) CFilterLowCut(record);
    case 125:
      return new (std::nothrow) CFilterHighCut(record);
    case 126:
      return new (std::nothrow) CFilterMidBoost(record);
    case 127:
      return new (std::nothrow) CFilterHighBoost(record);
    case 171:
      return new (std::nothrow) CEnhancer(record);
    case 172:
      return new (std::nothrow) CKaraoke(record);
    case 190:
      return new (std::nothrow) CAnalyzer(record);
    default:
      return nullptr;
  }
}
