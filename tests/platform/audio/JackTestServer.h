// A JACK server with the dummy backend for tests: started under a name of
// its own (JACK_DEFAULT_SERVER points clients at it), killed with the test
// process if that one dies, and always stopped. Without jackd, or when the
// server does not come up, waitUntilUp() answers false and the test skips.
// Servers of parallel test processes disturb each other's device lists, so
// one server runs at a time: a lock file is held for the server's lifetime.
// The server's name is fixed per prefix, not per process: a server that
// dies without unregistering leaves its slot in JACK's server registry
// (eight slots per user), and only a server of the same name reclaims it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/audio/AudioBackend.h"

namespace testkit {

class JackTestServer {
 public:
  // channels: the dummy backend's capture and playback ports (its default
  // is 2).
  JackTestServer(const std::string& prefix, int period, int channels = 2)
      : name_("corvadyne-test-" + prefix) {
    lock_ = open("/tmp/corvadyne-jack-tests.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lock_ >= 0) flock(lock_, LOCK_EX);
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
      const std::string p = std::to_string(period), c = std::to_string(channels);
      execlp("jackd", "jackd", "-n", name_.c_str(), "--no-realtime", "-d", "dummy", "-r", "48000",
             "-p", p.c_str(), "-C", c.c_str(), "-P", c.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
  }
  ~JackTestServer() {
    unsetenv("JACK_DEFAULT_SERVER");
    stop();
    if (lock_ >= 0) close(lock_);  // releases the lock
  }
  JackTestServer(const JackTestServer&) = delete;
  JackTestServer& operator=(const JackTestServer&) = delete;

  // True once the server lists its devices; false when it exited or stayed silent.
  bool waitUntilUp() {
    if (pid_ <= 0) return false;
    for (int i = 0; i < 50; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = 0;
        return false;
      }
      if (!plat::rtAudioDevices(plat::BackendKind::Jack).empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
  }

 private:
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 50; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

  std::string name_;
  pid_t pid_ = -1;
  int lock_ = -1;
};

}  // namespace testkit
