#include "DSP/DspServices.h"

DspServices& dspServices() {
  static DspServices services;
  return services;
}
