#include "core/WaveProjectServices.h"

WaveProjectServices& waveProjectServices() {
  static WaveProjectServices services;
  return services;
}
