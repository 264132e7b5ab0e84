#include "platform/base/Joystick.h"

#include <fcntl.h>
#include <linux/joystick.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/base/Log.h"

namespace plat {

namespace {

int gTestDescriptor = -1;
std::string gDeviceFolder;

std::string deviceFolder() { return gDeviceFolder.empty() ? "/dev/input" : gDeviceFolder; }

// The js* entries of the folder in name order (js0 before js1).
std::vector<std::string> joystickDevices() {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(deviceFolder(), ec)) {
    const std::string name = e.path().filename().string();
    if (name.size() > 2 && name.compare(0, 2, "js") == 0) out.push_back(e.path().string());
  }
  std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  return out;
}

int openNonBlocking(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

}  // namespace

void setJoystickDescriptorForTesting(int fd) { gTestDescriptor = fd; }
void setJoystickDeviceFolderForTesting(const std::string& folder) { gDeviceFolder = folder; }

Joystick::~Joystick() { close(); }

bool Joystick::openFirst() {
  close();
  if (gTestDescriptor >= 0) {
    const int fd = gTestDescriptor;
    gTestDescriptor = -1;
    return openDescriptor(fd);
  }
  for (const std::string& path : joystickDevices()) {
    const int fd = openNonBlocking(path);
    if (fd < 0) continue;
    fd_ = fd;
    path_ = path;
    return true;
  }
  log(LogLevel::Info, "joystick: no device in %s", deviceFolder().c_str());
  return false;
}

bool Joystick::openDescriptor(int fd) {
  close();
  if (fd < 0) return false;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
    log(LogLevel::Warning, "joystick: descriptor %d not usable: %s", fd, std::strerror(errno));
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void Joystick::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_.clear();
  raw_[0] = raw_[1] = 0;
  button_ = false;
}

void Joystick::setRange(int xMin, int xMax, int yMin, int yMax) {
  xMin_ = xMin;
  xMax_ = xMax;
  yMin_ = yMin;
  yMax_ = yMax;
}

int Joystick::scaleAxis(int raw, int min, int max) {
  raw = std::clamp(raw, -32767, 32767);
  const double t = (raw + 32767) / 65534.0;
  return min + static_cast<int>(std::lround(t * (max - min)));
}

bool Joystick::readPending() {
  js_event events[32];
  for (;;) {
    const ssize_t n = ::read(fd_, events, sizeof events);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK;  // nothing pending
    }
    if (n == 0) return false;  // the writer or the device is gone
    const size_t count = static_cast<size_t>(n) / sizeof(js_event);
    for (size_t i = 0; i < count; ++i) {
      const js_event& e = events[i];
      const unsigned type = e.type & ~JS_EVENT_INIT;
      if (type == JS_EVENT_AXIS && e.number < 2) raw_[e.number] = e.value;
      if (type == JS_EVENT_BUTTON && e.number == 0) button_ = e.value != 0;
    }
    if (static_cast<size_t>(n) < sizeof events) return true;
  }
}

bool Joystick::reopen() {
  const std::string path = path_;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (path.empty()) return false;
  const int fd = openNonBlocking(path);
  if (fd < 0) {
    path_.clear();
    return false;
  }
  fd_ = fd;
  return true;
}

bool Joystick::poll(JoystickState* out) {
  if (fd_ < 0) return false;
  if (!readPending()) {
    const std::string path = path_;
    if (!reopen() || !readPending()) {
      log(LogLevel::Warning, "joystick: lost %s", path.empty() ? "its input" : path.c_str());
      close();
      return false;
    }
  }
  if (out != nullptr) {
    out->x = scaleAxis(raw_[0], xMin_, xMax_);
    out->y = scaleAxis(raw_[1], yMin_, yMax_);
    out->button = button_;
  }
  return true;
}

}  // namespace plat
