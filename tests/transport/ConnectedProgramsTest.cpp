// The peer channel: peers of the same user connect to the socket in the
// runtime folder, announce a name and a kind, receive the control-surface
// messages and the closed-project notices, and leave.
#include "transport/ConnectedPrograms.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/Settings.h"
#include "tests/kit/TestKit.h"
#include "transport/ControlSurface.h"

namespace {

namespace fs = std::filesystem;

int connectTo(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void say(int fd, const std::string& text) {
  ASSERT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
}

// What arrived within a short while (a line is whole when it ends in \n).
std::string hear(int fd, int waitMs = 200) {
  std::string all;
  char buffer[1024];
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, waitMs) > 0 && (p.revents & POLLIN)) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    all.append(buffer, static_cast<size_t>(n));
    waitMs = 20;
  }
  return all;
}

// True when the program closed its end (a reset when it left our bytes
// unread).
bool closedByProgram(int fd) {
  char c;
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, 500) <= 0) return false;
  const ssize_t n = ::read(fd, &c, 1);
  return n == 0 || (n < 0 && errno == ECONNRESET);
}

class ConnectedProgramsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    if (old) oldRuntime_ = old;
    hadRuntime_ = old != nullptr;
    ::chmod(dir.path().c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    MainSettings.SyncFlags = 0;
  }
  void TearDown() override {
    CloseConnectedProgramChannel();
    if (hadRuntime_)
      ::setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
  }
  // Polls until the count is reached (or a second passes).
  int pollFor(int count) {
    for (int i = 0; i < 100 && PollConnectedPrograms() != count; ++i) ::usleep(10000);
    return ConnectedProgramCount();
  }

  testkit::TempDir dir;
  std::string oldRuntime_;
  bool hadRuntime_ = false;
};

TEST_F(ConnectedProgramsTest, ChannelIsAPrivateSocketInTheRuntimeFolder) {
  ASSERT_TRUE(OpenConnectedProgramChannel());
  const fs::path path = ConnectedProgramChannelPath();
  EXPECT_EQ(path, dir.path() / "corvadyne" / "peers");
  struct stat st {};
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::lstat(path.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A second copy of the program does not take a live channel over.
  EXPECT_TRUE(OpenConnectedProgramChannel());
  CloseConnectedProgramChannel();
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(ConnectedProgramsTest, UnsafeFolderOrNoRuntimeFolderOpensNothing) {
  fs::create_directory(dir / "corvadyne");
  ::chmod((dir / "corvadyne").c_str(), 0755);
  EXPECT_FALSE(OpenConnectedProgramChannel());
  EXPECT_FALSE(ConnectedProgramChannelOpen());
  // A plain file where the socket belongs is left alone.
  ::chmod((dir / "corvadyne").c_str(), 0700);
  testkit::writeFile(dir / "corvadyne" / "peers", "data");
  EXPECT_FALSE(OpenConnectedProgramChannel());
  EXPECT_EQ(testkit::readFile(dir / "corvadyne" / "peers"), "data");
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_FALSE(OpenConnectedProgramChannel());
}

TEST_F(ConnectedProgramsTest, SocketLeftByAnEndedCopyIsTakenOver) {
  fs::create_directory(dir / "corvadyne");
  ::chmod((dir / "corvadyne").c_str(), 0700);
  const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = (dir / "corvadyne" / "peers").string();
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(stale);
  ASSERT_TRUE(OpenConnectedProgramChannel());
  const int fd = connectTo(path);
  ASSERT_GE(fd, 0);
  say(fd, "HELLO 0 Peer\n");
  EXPECT_EQ(pollFor(1), 1);
  ::close(fd);
}

TEST_F(ConnectedProgramsTest, AnnouncedPeerGetsTheControlSurfaceMessagesAndLeaves) {
  ASSERT_TRUE(OpenConnectedProgramChannel());
  const int fd = connectTo(ConnectedProgramChannelPath());
  ASSERT_GE(fd, 0);
  // Not announced yet: not a client.
  PollConnectedPrograms();
  EXPECT_EQ(ConnectedProgramCount(), 0);
  EXPECT_EQ(ControlSurfacePeerCount(), 0);
  say(fd, "HELLO 4 Clipvane video\n");
  ASSERT_EQ(pollFor(1), 1);
  const ConnectedProgram* peer = GetConnectedProgram(0);
  ASSERT_NE(peer, nullptr);
  EXPECT_EQ(peer->kind, 4);
  EXPECT_EQ(peer->name, "Clipvane video");
  EXPECT_EQ(GetConnectedProgram(1), nullptr);
  EXPECT_EQ(ControlSurfacePeerCount(), 1);

  EXPECT_EQ(SendControlSurfaceMessage(kSurfaceNoProjectLeft, 3, -1, 0, -1, 0, 0, 0, -1, -1.0f, -1),
            1);
  EXPECT_EQ(hear(fd), "406 3 -1 0 -1 0 0 0 -1 -1.000 -1\n");
  char path[260] = "/songs/my take.wav";
  EXPECT_EQ(NotifyHdProjectClosed(path), 1);
  EXPECT_EQ(NotifyRamProjectClosed("/songs/ram.vip"), 1);
  EXPECT_EQ(hear(fd), "302 /songs/my take.HDP\n303 /songs/ram.vip\n");
  EXPECT_TRUE(SendToConnectedProgram(0, 309, "/songs/a b.wav"));
  EXPECT_EQ(hear(fd), "309 /songs/a b.wav\n");

  // Lines after the announcement are read; "BYE" ends the connection.
  say(fd, "STATUS busy\n");
  EXPECT_EQ(pollFor(1), 1);
  say(fd, "BYE\n");
  EXPECT_EQ(pollFor(0), 0);
  EXPECT_EQ(ControlSurfacePeerCount(), 0);
  EXPECT_TRUE(closedByProgram(fd));
  ::close(fd);
  EXPECT_EQ(SendControlSurfaceMessage(kSurfaceNoProjectLeft, 3, -1, 0, -1, 0, 0, 0, -1, -1.0f, -1),
            0);
}

TEST_F(ConnectedProgramsTest, BadOrOversizedMessagesEndTheConnection) {
  ASSERT_TRUE(OpenConnectedProgramChannel());
  const std::string longName(kPeerLineMax + 10, 'x');
  const struct {
    const char* what;
    std::string sent;
  } cases[] = {
      {"no announcement", "STATUS busy\n"},
      {"kind not a number", "HELLO four Peer\n"},
      {"kind out of range", "HELLO 70000 Peer\n"},
      {"no name", "HELLO 4 \n"},
      {"control character in the name", "HELLO 4 Pe\ter\n"},
      {"line over the bound, unended", "HELLO 4 " + longName},
      {"line over the bound, ended", "HELLO 4 " + longName + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int fd = connectTo(ConnectedProgramChannelPath());
    ASSERT_GE(fd, 0);
    say(fd, c.sent);
    for (int i = 0; i < 5; ++i) {
      PollConnectedPrograms();
      ::usleep(5000);
    }
    EXPECT_EQ(ConnectedProgramCount(), 0);
    EXPECT_TRUE(closedByProgram(fd));
    ::close(fd);
  }
  EXPECT_EQ(ControlSurfacePeerCount(), 0);
}

TEST_F(ConnectedProgramsTest, PeerInAnotherProcessAnnouncesAndHearsTheNotice) {
  ASSERT_TRUE(OpenConnectedProgramChannel());
  const std::string path = ConnectedProgramChannelPath();
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(report[0]);
    const int fd = connectTo(path);
    if (fd < 0) ::_exit(2);
    const char hello[] = "HELLO 0 Media player\n";
    if (::send(fd, hello, sizeof hello - 1, MSG_NOSIGNAL) != sizeof hello - 1) ::_exit(3);
    char line[256];
    size_t got = 0;
    while (got < sizeof line && (got == 0 || line[got - 1] != '\n')) {
      const ssize_t n = ::read(fd, line + got, sizeof line - got);
      if (n <= 0) ::_exit(4);
      got += static_cast<size_t>(n);
    }
    if (::write(report[1], line, got) != static_cast<ssize_t>(got)) ::_exit(5);
    ::_exit(0);
  }
  ::close(report[1]);
  ASSERT_EQ(pollFor(1), 1);
  EXPECT_EQ(GetConnectedProgram(0)->name, "Media player");
  char hdp[260] = "/work/take.wav";
  EXPECT_EQ(NotifyHdProjectClosed(hdp), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(hear(report[0]), "302 /work/take.HDP\n");
  ::close(report[0]);
  // The child ended: its peer leaves the table.
  EXPECT_EQ(pollFor(0), 0);
}

TEST_F(ConnectedProgramsTest, NoticesAreHeldBackBySyncFlags) {
  ASSERT_TRUE(OpenConnectedProgramChannel());
  const int fd = connectTo(ConnectedProgramChannelPath());
  say(fd, "HELLO 1 Panel\n");
  ASSERT_EQ(pollFor(1), 1);
  MainSettings.SyncFlags = kSyncFlagsNoProjectNotices;
  EXPECT_EQ(NotifyRamProjectClosed("/songs/ram.vip"), 0);
  EXPECT_EQ(hear(fd, 50), "");
  MainSettings.SyncFlags = 0;
  ::close(fd);
}

}  // namespace
