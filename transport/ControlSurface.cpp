#include "transport/ControlSurface.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "core/FileNames.h"
#include "core/Settings.h"
#include "platform/base/Log.h"

namespace {

std::vector<int>& peers() {
  static std::vector<int> list;
  return list;
}
int g_refreshes = 0;

// One line to every client; a client whose end is gone is dropped.
int sendLine(const std::string& line) {
  int reached = 0;
  auto& list = peers();
  for (auto it = list.begin(); it != list.end();) {
    const ssize_t n = ::send(*it, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n == static_cast<ssize_t>(line.size())) {
      ++reached;
      ++it;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      plat::log(plat::LogLevel::Warning,
                "control surface: a client does not read, message dropped");
      ++it;
    } else {
      plat::log(plat::LogLevel::Info, "control surface: a client went away");
      it = list.erase(it);
    }
  }
  return reached;
}

int notify(int code, const char* path) {
  if (!path || !*path) return 0;
  if (MainSettings.SyncFlags & kSyncFlagsNoProjectNotices) return 0;
  std::string clean(path);
  // A line per message: a path never carries one of its own.
  std::replace(clean.begin(), clean.end(), '\n', ' ');
  return sendLine(std::to_string(code) + " " + clean + "\n");
}

}  // namespace

void AddControlSurfacePeer(int fd) {
  if (fd >= 0 && std::find(peers().begin(), peers().end(), fd) == peers().end())
    peers().push_back(fd);
}

void RemoveControlSurfacePeer(int fd) {
  auto& list = peers();
  list.erase(std::remove(list.begin(), list.end(), fd), list.end());
}

int ControlSurfacePeerCount() { return static_cast<int>(peers().size()); }

int SendControlSurfaceMessage(int code, int value, int channel, int track, int a, int b, int c,
                              int d, int e, float f, int g) {
  char line[160];
  std::snprintf(line, sizeof line, "%d %d %d %d %d %d %d %d %d %.3f %d\n", code, value, channel,
                track, a, b, c, d, e, static_cast<double>(f), g);
  return sendLine(line);
}

int NotifyHdProjectClosed(char* path) {
  if (!path) return 0;
  SetExtHDP(path, 1);
  return notify(kNoticeHdProjectClosed, path);
}

int NotifyRamProjectClosed(const char* path) { return notify(kNoticeRamProjectClosed, path); }

void UpdateTransportForProject(ProjektInfo*, ProjektInfo*) { ++g_refreshes; }

int TransportRefreshCount() { return g_refreshes; }
