// The joystick layer over joystick events from a pipe and from a file that
// stands in for a device: scaling, the first button, loss and reopening.
#include "platform/base/Joystick.h"

#include <gtest/gtest.h>
#include <linux/joystick.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

js_event ev(unsigned type, unsigned number, int value) {
  js_event e{};
  e.type = static_cast<uint8_t>(type);
  e.number = static_cast<uint8_t>(number);
  e.value = static_cast<int16_t>(value);
  return e;
}

}  // namespace

TEST(Joystick, ScalesTheAxesTakesTheFirstButtonAndReportsALostPipe) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  plat::Joystick js;
  ASSERT_TRUE(js.openDescriptor(fds[0]));
  js.setRange(10, 110, 0, 50);
  plat::JoystickState st;
  ASSERT_TRUE(js.poll(&st));  // nothing yet: the centre
  EXPECT_EQ(st.x, 60);
  EXPECT_EQ(st.y, 25);
  const js_event events[] = {ev(JS_EVENT_AXIS | JS_EVENT_INIT, 0, -32767),
                             ev(JS_EVENT_AXIS, 1, 32767), ev(JS_EVENT_AXIS, 2, 100),
                             ev(JS_EVENT_BUTTON, 1, 1), ev(JS_EVENT_BUTTON, 0, 1)};
  ASSERT_EQ(write(fds[1], events, sizeof events), static_cast<ssize_t>(sizeof events));
  ASSERT_TRUE(js.poll(&st));
  EXPECT_EQ(st.x, 10);
  EXPECT_EQ(st.y, 50);
  EXPECT_TRUE(st.button);
  const js_event up = ev(JS_EVENT_BUTTON, 0, 0);
  ASSERT_EQ(write(fds[1], &up, sizeof up), static_cast<ssize_t>(sizeof up));
  ASSERT_TRUE(js.poll(&st));
  EXPECT_FALSE(st.button);
  close(fds[1]);
  EXPECT_FALSE(js.poll(&st));  // a pipe cannot be opened again
  EXPECT_FALSE(js.isOpen());
}

TEST(Joystick, OpensTheFirstDeviceOfTheFolderAndReopensItAfterALoss) {
  const fs::path dir = fs::temp_directory_path() / ("joystick-test-" + std::to_string(getpid()));
  fs::create_directories(dir);
  plat::setJoystickDeviceFolderForTesting(dir.string());
  plat::Joystick js;
  EXPECT_FALSE(js.openFirst());  // none there
  const js_event press = ev(JS_EVENT_BUTTON, 0, 1);
  for (const char* name : {"js1", "js0", "event3"}) {
    std::ofstream out(dir / name, std::ios::binary);
    if (std::string(name) == "js0") out.write(reinterpret_cast<const char*>(&press), sizeof press);
  }
  ASSERT_TRUE(js.openFirst());
  EXPECT_EQ(fs::path(js.devicePath()).filename(), "js0");
  plat::JoystickState st;
  ASSERT_TRUE(js.poll(&st));
  EXPECT_TRUE(st.button);
  // The end of the file stands for a lost device: it is opened again.
  ASSERT_TRUE(js.poll(&st));
  EXPECT_TRUE(js.isOpen());
  fs::remove(dir / "js0");
  EXPECT_FALSE(js.poll(&st));
  EXPECT_FALSE(js.isOpen());
  plat::setJoystickDeviceFolderForTesting("");
  fs::remove_all(dir);
}
