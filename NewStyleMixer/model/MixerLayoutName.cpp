#include "NewStyleMixer/model/MixerLayoutName.h"

namespace {

std::string& layoutName() {
  static std::string name;
  return name;
}

}  // namespace

const std::string& MixerLayoutName() { return layoutName(); }

void SetMixerLayoutName(const std::string& name) { layoutName() = name; }
