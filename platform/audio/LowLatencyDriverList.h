// The installed low-latency drivers, in place of the driver registry: the
// JACK server's devices (when a server answers), the ALSA devices and the
// null devices, each with a name and a way to create the driver.
//
// Tests replace the list with scripted drivers. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioDriver.h"

namespace plat {

struct InstalledDriver {
  std::string name;
  // A new, not yet initialised driver; null when it cannot be created.
  std::function<std::unique_ptr<AudioDriver>()> create;
};

// The drivers in order: JACK, ALSA, null. Empty entries are never listed.
std::vector<InstalledDriver> installedDrivers();

// Replaces what installedDrivers() answers; an empty function restores the
// devices.
void setInstalledDriversSource(std::function<std::vector<InstalledDriver>()> source);

}  // namespace plat
