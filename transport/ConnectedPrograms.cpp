#include "transport/ConnectedPrograms.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/base/Log.h"
#include "platform/ui/wnd/Window.h"
#include "transport/ControlSurface.h"

namespace {

constexpr unsigned kPollMs = 20;

// A connection: announced once its first line said who it is.
struct Connection {
  int fd = -1;
  bool announced = false;
  int kind = 0;
  std::string name;
  std::string pending;  // a line not yet ended
};

struct Channel {
  int listenFd = -1;
  std::string path;
  plat::UINT_PTR timer = 0;
  std::vector<Connection> connections;
};

Channel& channel() {
  static Channel c;
  return c;
}

// The announced peers, in the order of their announcement.
std::vector<ConnectedProgram>& table() {
  static std::vector<ConnectedProgram> t;
  return t;
}

void setNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL, 0);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

void dropConnection(size_t i) {
  Channel& c = channel();
  const int fd = c.connections[i].fd;
  if (c.connections[i].announced) {
    RemoveControlSurfacePeer(fd);
    auto& t = table();
    t.erase(
        std::remove_if(t.begin(), t.end(), [fd](const ConnectedProgram& p) { return p.fd == fd; }),
        t.end());
    plat::log(plat::LogLevel::Info, "peer channel: %s left", c.connections[i].name.c_str());
  }
  ::close(fd);
  c.connections.erase(c.connections.begin() + static_cast<long>(i));
}

// "HELLO <kind> <name>": kind 0 to 65535, a name of printable characters.
bool parseHello(const std::string& line, int* kind, std::string* name) {
  if (line.rfind("HELLO ", 0) != 0) return false;
  const char* p = line.c_str() + 6;
  char* end = nullptr;
  errno = 0;
  const long k = std::strtol(p, &end, 10);
  if (end == p || errno || k < 0 || k > 0xFFFF || *end != ' ') return false;
  std::string n(end + 1);
  if (n.empty() || n.size() > 128) return false;
  for (unsigned char ch : n)
    if (ch < 0x20 || ch == 0x7F) return false;
  *kind = static_cast<int>(k);
  *name = std::move(n);
  return true;
}

// One line of connection i; false when the connection is to end.
bool handleLine(Connection& conn, const std::string& line) {
  if (!conn.announced) {
    int kind = 0;
    std::string name;
    if (!parseHello(line, &kind, &name)) {
      plat::log(plat::LogLevel::Warning, "peer channel: a peer did not announce itself");
      return false;
    }
    if (static_cast<int>(table().size()) >= kMaxConnectedPrograms) {
      plat::log(plat::LogLevel::Warning, "peer channel: too many peers, %s refused", name.c_str());
      return false;
    }
    conn.announced = true;
    conn.kind = kind;
    conn.name = name;
    table().push_back({conn.fd, kind, name});
    AddControlSurfacePeer(conn.fd);
    plat::log(plat::LogLevel::Info, "peer channel: %s (kind %d) announced", name.c_str(), kind);
    return true;
  }
  return line != "BYE";
}

// Reads what connection i sent; false when it is to end.
bool readConnection(Connection& conn) {
  char buffer[kPeerLineMax + 1];
  for (;;) {
    const ssize_t n = ::recv(conn.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0) return false;
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    conn.pending.append(buffer, static_cast<size_t>(n));
    size_t start = 0;
    for (size_t nl; (nl = conn.pending.find('\n', start)) != std::string::npos; start = nl + 1) {
      if (nl - start > static_cast<size_t>(kPeerLineMax)) break;
      if (!handleLine(conn, conn.pending.substr(start, nl - start))) return false;
    }
    conn.pending.erase(0, start);
    if (conn.pending.size() > static_cast<size_t>(kPeerLineMax)) {
      plat::log(plat::LogLevel::Warning, "peer channel: a message over %d bytes, peer dropped",
                kPeerLineMax);
      return false;
    }
  }
}

// Only a peer running as our user is kept.
bool sameUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::geteuid();
}

void acceptConnections() {
  Channel& c = channel();
  for (;;) {
    const int fd = ::accept(c.listenFd, nullptr, nullptr);
    if (fd < 0) return;
    if (!sameUser(fd)) {
      plat::log(plat::LogLevel::Warning, "peer channel: a peer of another user refused");
      ::close(fd);
      continue;
    }
    if (c.connections.size() >= static_cast<size_t>(kMaxConnectedPrograms) * 2) {
      ::close(fd);
      continue;
    }
    setNonBlocking(fd);
    Connection conn;
    conn.fd = fd;
    c.connections.push_back(std::move(conn));
  }
}

void pollTimer(plat::HWND, plat::UINT, plat::UINT_PTR, plat::DWORD) { PollConnectedPrograms(); }

// $XDG_RUNTIME_DIR/corvadyne, made 0700; ours and closed to others.
bool safeFolder(std::string* folder) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || runtime[0] != '/') {
    plat::log(plat::LogLevel::Warning, "peer channel: no runtime folder, no peers can connect");
    return false;
  }
  *folder = std::string(runtime) + "/corvadyne";
  if (::mkdir(folder->c_str(), 0700) != 0 && errno != EEXIST) {
    plat::log(plat::LogLevel::Warning, "peer channel: %s cannot be made", folder->c_str());
    return false;
  }
  struct stat st {};
  if (::lstat(folder->c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 077) != 0) {
    plat::log(plat::LogLevel::Warning, "peer channel: %s is not a private folder of ours",
              folder->c_str());
    return false;
  }
  return true;
}

}  // namespace

bool OpenConnectedProgramChannel() {
  Channel& c = channel();
  if (c.listenFd >= 0) return true;
  std::string folder;
  if (!safeFolder(&folder)) return false;
  const std::string path = folder + "/peers";
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) {
    plat::log(plat::LogLevel::Warning, "peer channel: the path %s is too long", path.c_str());
    return false;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  // A socket left by a copy that ended is taken over; a live one is not.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      plat::log(plat::LogLevel::Warning, "peer channel: %s is not a socket", path.c_str());
      return false;
    }
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool live =
        probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (probe >= 0) ::close(probe);
    if (live) {
      plat::log(plat::LogLevel::Warning, "peer channel: another copy listens on %s", path.c_str());
      return false;
    }
    ::unlink(path.c_str());
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  const mode_t old = ::umask(077);
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::umask(old);
  if (!bound || ::chmod(path.c_str(), 0700) != 0 || ::listen(fd, 8) != 0) {
    plat::log(plat::LogLevel::Warning, "peer channel: %s cannot be opened (%s)", path.c_str(),
              std::strerror(errno));
    ::close(fd);
    if (bound) ::unlink(path.c_str());
    return false;
  }
  c.listenFd = fd;
  c.path = path;
  c.timer = plat::SetTimer(nullptr, 0, kPollMs, &pollTimer);
  return true;
}

void CloseConnectedProgramChannel() {
  Channel& c = channel();
  while (!c.connections.empty()) dropConnection(c.connections.size() - 1);
  table().clear();
  if (c.timer) plat::KillTimer(nullptr, c.timer);
  c.timer = 0;
  if (c.listenFd >= 0) {
    ::close(c.listenFd);
    ::unlink(c.path.c_str());
  }
  c.listenFd = -1;
  c.path.clear();
}

bool ConnectedProgramChannelOpen() { return channel().listenFd >= 0; }

std::string ConnectedProgramChannelPath() { return channel().path; }

int PollConnectedPrograms() {
  Channel& c = channel();
  if (c.listenFd < 0) return ConnectedProgramCount();
  acceptConnections();
  for (size_t i = c.connections.size(); i-- > 0;)
    if (!readConnection(c.connections[i])) dropConnection(i);
  return ConnectedProgramCount();
}

int ConnectedProgramCount() { return static_cast<int>(table().size()) & 0xFFFF; }

const ConnectedProgram* GetConnectedProgram(int index) {
  auto& t = table();
  return index >= 0 && index < static_cast<int>(t.size()) ? &t[static_cast<size_t>(index)]
                                                          : nullptr;
}

bool SendToConnectedProgram(int index, int code, const std::string& text) {
  const ConnectedProgram* peer = GetConnectedProgram(index);
  if (!peer) return false;
  std::string clean = text;
  std::replace(clean.begin(), clean.end(), '\n', ' ');
  const std::string line = std::to_string(code) + (clean.empty() ? "" : " ") + clean + "\n";
  const ssize_t n = ::send(peer->fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n == static_cast<ssize_t>(line.size())) return true;
  if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
    Channel& c = channel();
    const int fd = peer->fd;
    for (size_t i = 0; i < c.connections.size(); ++i)
      if (c.connections[i].fd == fd) {
        dropConnection(i);
        break;
      }
  }
  return false;
}
