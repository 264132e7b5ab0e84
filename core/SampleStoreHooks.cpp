#include "core/SampleStoreHooks.h"

SampleStoreHooks& sampleStoreHooks() {
  static SampleStoreHooks hooks;
  return hooks;
}
