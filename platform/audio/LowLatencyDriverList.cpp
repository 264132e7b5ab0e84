#include "platform/audio/LowLatencyDriverList.h"

#include "platform/audio/LowLatencyDriver.h"

namespace plat {
namespace {

std::function<std::vector<InstalledDriver>()>& source() {
  static std::function<std::vector<InstalledDriver>()> s;
  return s;
}

}  // namespace

std::vector<InstalledDriver> installedDrivers() {
  if (source()) return source()();
  std::vector<InstalledDriver> list;
  for (auto& d : lowLatencyDrivers(AudioBackends::All)) {
    if (d.name.empty()) continue;
    AudioDeviceDesc device = d.device;
    list.push_back({d.name, [device] { return std::make_unique<LowLatencyDriver>(device); }});
  }
  return list;
}

void setInstalledDriversSource(std::function<std::vector<InstalledDriver>()> s) {
  source() = std::move(s);
}

}  // namespace plat
