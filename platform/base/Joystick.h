// The joystick, over the Linux joystick interface (/dev/input/js*): the
// first device, its x and y axes scaled to the range the caller asks, its
// first button. Events are read without blocking from any file descriptor
// of joystick events (a device, or a pipe in tests); a device that goes away
// is opened again once per poll, and poll reports the loss when that fails.
//
// Also the range in which the system's joystick messages report positions
// (0..65535 on both axes), for windows that take those messages.
//
// Not thread-safe: one owner (the user-interface thread) polls its object.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

struct JoystickState {
  int x = 0;
  int y = 0;
  bool button = false;  // the first button
};

// The positions the joystick messages carry: 0 .. kJoystickMessageMax.
constexpr int kJoystickMessageMin = 0, kJoystickMessageMax = 65535;

class Joystick {
 public:
  Joystick() = default;
  Joystick(const Joystick&) = delete;
  Joystick& operator=(const Joystick&) = delete;
  ~Joystick();

  // Opens the first joystick device (in name order) of /dev/input, or the
  // descriptor a test handed over (setJoystickDescriptorForTesting). False,
  // with a log line, when there is none.
  bool openFirst();
  // Reads from fd, which the object then owns; no device is reopened.
  bool openDescriptor(int fd);
  void close();
  bool isOpen() const { return fd_ >= 0; }
  const std::string& devicePath() const { return path_; }

  // The reported range of each axis (both ends included); the axis centre
  // starts in the middle.
  void setRange(int xMin, int xMax, int yMin, int yMax);

  // Takes every pending event into the state. False when the events cannot
  // be read any more (end of file, a read error) and the device could not be
  // opened again; the object is then closed.
  bool poll(JoystickState* out);

  // The raw axis values reach -32767 .. 32767.
  static int scaleAxis(int raw, int min, int max);

 private:
  bool readPending();
  bool reopen();

  int fd_ = -1;
  std::string path_;
  int raw_[2] = {0, 0};
  bool button_ = false;
  int xMin_ = 0, xMax_ = kJoystickMessageMax, yMin_ = 0, yMax_ = kJoystickMessageMax;
};

// The next openFirst takes this descriptor instead of a device (tests); -1
// clears it.
void setJoystickDescriptorForTesting(int fd);
// Where openFirst looks for "js*" devices (tests); empty restores /dev/input.
void setJoystickDeviceFolderForTesting(const std::string& folder);

}  // namespace plat
