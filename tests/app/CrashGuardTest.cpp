// The crash guard: each fault happens in a child program (crash_guard_child)
// with the sanitizers' own fault handlers off; its dialogs are answered by
// the modal test hook, and the crash log it leaves is read back here. The
// report's pieces (formatter, checksum, modules and sections) and the log
// writers are checked in this process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
// GCC 12 warns falsely inside std::function when <regex> is optimised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/CrashGuard.h"
#include "app/QtShellHook.h"
#include "core/ShellHooks.h"
#include "core/SyncTrace.h"
#include "core/Texts.h"
#include "platform/base/FaultGuardFormat.h"
#include "tests/kit/TestKit.h"

namespace fs = std::filesystem;

namespace {

struct ChildResult {
  int status = -1;
  std::string out;
  bool exited() const { return WIFEXITED(status); }
  int code() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
  int signal() const { return WIFSIGNALED(status) ? WTERMSIG(status) : 0; }
};

int countOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Runs the child with its own HOME and XDG folders below root; never waits
// longer than a minute.
ChildResult runChild(const fs::path& program, const std::string& scenario, const fs::path& root,
                     const std::string& folder = "") {
  int pipeFds[2];
  EXPECT_EQ(::pipe(pipeFds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipeFds[1], 1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    ::close(pipeFds[0]);
    ::setenv("HOME", (root / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("ASAN_OPTIONS", "handle_segv=0:handle_sigfpe=0:handle_abort=0:detect_leaks=0", 1);
    const std::string p = program.string();
    std::vector<char*> argv{const_cast<char*>(p.c_str()), const_cast<char*>(scenario.c_str())};
    if (!folder.empty()) argv.push_back(const_cast<char*>(folder.c_str()));
    argv.push_back(nullptr);
    ::execv(p.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  ChildResult r;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  char buffer[4096];
  for (;;) {
    pollfd p{pipeFds[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, 200);
    if (ready > 0) {
      const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      r.out.append(buffer, static_cast<size_t>(n));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ADD_FAILURE() << "the child hangs: " << scenario;
      break;
    }
  }
  ::close(pipeFds[0]);
  ::waitpid(pid, &r.status, 0);
  return r;
}

class CrashGuardChild : public ::testing::Test {
 protected:
  std::string crashLog() const { return testkit::readFile(logPath); }
  ChildResult run(const std::string& scenario, const std::string& folder = "") {
    return runChild(CRASH_GUARD_CHILD, scenario, tree.path(), folder);
  }
  testkit::TempDir tree;
  fs::path logPath = tree / "data/Orvanta/crash.log";
};

}  // namespace

TEST_F(CrashGuardChild, NullDereferenceWritesTheReportAndTheLoopGoesOn) {
  // The child runs from a folder of its own with a library beside it, so
  // the report has a library line to show.
  const fs::path bin = tree / "bin";
  fs::create_directories(bin);
  const fs::path program = bin / "crash_guard_child";
  std::error_code ec;
  fs::create_hard_link(CRASH_GUARD_CHILD, program, ec);
  if (ec) fs::copy_file(CRASH_GUARD_CHILD, program);
  testkit::writeFile(bin / "thumpora2.so", std::string(300, '\0'));

  const ChildResult r = runChild(program, "null-go-on", tree.path());
  EXPECT_EQ(r.code(), 0) << r.out;
  EXPECT_NE(r.out.find("dialog: Fehler im Modul \"crash_guard_child\" an Adresse 0x"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("message: Warnung!|Möglicherweise wurden interne Datenstrukturen"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("next: ran"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("continued: yes"), std::string::npos) << r.out;
  // The guard's start-up started the sync trace (its header is buffered).
  EXPECT_NE(r.out.find("sync trace: started\n"), std::string::npos) << r.out;

  const std::string log = crashLog();
  const std::string dashes(70, '-');
  EXPECT_TRUE(std::regex_search(
      log, std::regex("^\r\n\r\n" + dashes + "\r\n" + GetProductTitleText() +
                      "   \\d\\d\\.\\d\\d\\.\\d{4}  \\d\\d:\\d\\d\r\n" + dashes + "\r\n")))
      << log;
  EXPECT_TRUE(std::regex_search(
      log, std::regex("Fehler im Modul \"crash_guard_child\" an Adresse 0x[0-9a-f]{8,}\n"
                      "Exception 0xc0000005  \"ACCESS_VIOLATION\"\r\n\r\n")))
      << log;
  EXPECT_TRUE(std::regex_search(log, std::regex("Main Thread   \\(ThreadID: [0-9a-f]{8}\\)\r\n"
                                                "  rax=[0-9a-f]{16}  rbx=")))
      << log;
  // The instruction that faulted, between the bytes before and after it.
  std::smatch rip;
  ASSERT_TRUE(std::regex_search(log, rip, std::regex("rip=([0-9a-f]{16})  Flags=[0-9a-f]{8}")));
  EXPECT_TRUE(std::regex_search(
      log, std::regex("  [0-9a-f]{16}   ([0-9a-f?]{2} ){8}\r\n  " + rip[1].str() +
                      " > ([0-9a-f]{2} ){8}\r\n  [0-9a-f]{16}   ([0-9a-f?]{2} ){8}\r\n\r\n")))
      << log;
  EXPECT_TRUE(std::regex_search(
      log,
      std::regex("crash_guard_child\t\\d\\d\\.\\d\\d\\.\\d{4}  \\d\\d:\\d\\d  \t[0-9a-f]{8}\r\n")))
      << log;
  // 300 zero bytes: 0+1+...+255, then 0+...+43 plus the block's offset 256.
  EXPECT_TRUE(std::regex_search(
      log, std::regex("thumpora2.so\t\\d\\d\\.\\d\\d\\.\\d{4}  \\d\\d:\\d\\d  \t00008432\r\n")))
      << log;
  EXPECT_TRUE(std::regex_search(
      log, std::regex("\r\nFree Virtual Memory: \\d+ MB     Total Virtual Memory: \\d+ MB\r\n")))
      << log;
  const size_t stack = log.find("\r\n Call stack:\r\nAddress   Dump                    Module\r\n");
  ASSERT_NE(stack, std::string::npos) << log;
  EXPECT_TRUE(std::regex_search(
      log.substr(stack), std::regex("\r\n[0-9A-F]{16}  ([0-9a-f?]{2} ){8}crash_guard_child\r\n")))
      << log;
  EXPECT_EQ(countOf(log, "Fehler im Modul"), 1);
}

TEST_F(CrashGuardChild, QuittingFromTheDialogEndsWithStatus255) {
  const ChildResult r = run("null-quit");
  EXPECT_EQ(r.code(), 255) << r.out;
  EXPECT_EQ(countOf(r.out, "dialog: "), 1) << r.out;
  EXPECT_EQ(r.out.find("continued:"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("message: "), std::string::npos) << r.out;
  EXPECT_NE(crashLog().find("ACCESS_VIOLATION"), std::string::npos);
}

TEST_F(CrashGuardChild, DivisionByZeroAndAnExceptionAreNamedAndTheLoopGoesOn) {
  struct Case {
    const char* scenario;
    const char* exception;
  } cases[] = {
      {"divide-go-on", "Exception 0xc0000094  \"INT_DIVIDE_BY_ZERO\""},
      {"exception-go-on", "Exception 0xe06d7363  \"broken handler\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    fs::remove(logPath);
    const ChildResult r = run(c.scenario);
    EXPECT_EQ(r.code(), 0) << r.out;
    EXPECT_NE(r.out.find("next: ran"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("continued: yes"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("quotient"), std::string::npos) << r.out;
    const std::string log = crashLog();
    EXPECT_NE(log.find(c.exception), std::string::npos) << log;
    EXPECT_NE(log.find("Main Thread   (ThreadID: "), std::string::npos) << log;
    EXPECT_NE(log.find(" Call stack:"), std::string::npos) << log;
  }
}

TEST_F(CrashGuardChild, ASecondFaultInTheDialogEndsAfterOneDialogAndTwoReports) {
  const ChildResult r = run("second-fault");
  EXPECT_EQ(r.signal(), SIGSEGV) << r.out;
  EXPECT_EQ(countOf(r.out, "dialog: "), 1) << r.out;
  const std::string log = crashLog();
  EXPECT_EQ(countOf(log, "Fehler im Modul"), 2) << log;
  // The second report comes from the top-level filter: no call stack.
  EXPECT_EQ(countOf(log, " Call stack:"), 1) << log;
}

TEST_F(CrashGuardChild, ACrashLogThatCannotBeOpenedGivesNoReportButTheDialog) {
  fs::create_directories(logPath);  // a folder where the file should be
  const ChildResult r = run("null-go-on");
  EXPECT_EQ(r.code(), 0) << r.out;
  EXPECT_NE(r.out.find("dialog: Fehler im Modul"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("next: ran"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::is_directory(logPath));
  EXPECT_TRUE(fs::is_empty(logPath));
}

TEST_F(CrashGuardChild, AFaultOnAWorkerThreadIsReportedUnderItsNameAndEndsTheProgram) {
  const ChildResult r = run("worker");
  EXPECT_EQ(r.signal(), SIGSEGV) << r.out;
  EXPECT_EQ(r.out.find("dialog: "), std::string::npos) << r.out;
  const std::string log = crashLog();
  EXPECT_NE(log.find("Playback Thread   (ThreadID: "), std::string::npos) << log;
  EXPECT_NE(log.find("Exception 0xc0000005  \"ACCESS_VIOLATION\""), std::string::npos) << log;
  // The main thread answered with its own registers.
  EXPECT_TRUE(std::regex_search(log, std::regex("\r\nMain Thread\r\n  rax=[0-9a-f]{16}"))) << log;
  EXPECT_EQ(log.find(" Call stack:"), std::string::npos) << log;
}

// An abort may come from inside the allocator with its lock held: it is
// reported and ends the program instead of resuming into the dialog.
TEST_F(CrashGuardChild, AnAbortOnTheMainThreadIsReportedAndNotResumed) {
  const ChildResult r = run("abort");
  EXPECT_EQ(r.signal(), SIGABRT) << r.out;
  EXPECT_EQ(r.out.find("dialog: "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("next: ran"), std::string::npos) << r.out;
  const std::string log = crashLog();
  EXPECT_EQ(countOf(log, "Fehler im Modul"), 1) << log;
  EXPECT_NE(log.find("Exception 0x00000006  \"Aborted\""), std::string::npos) << log;
  EXPECT_NE(log.find("Main Thread   (ThreadID: "), std::string::npos) << log;
}

TEST_F(CrashGuardChild, AnExceptionNobodyCatchesIsReportedOnceAndAborts) {
  const ChildResult r = run("uncaught");
  EXPECT_EQ(r.signal(), SIGABRT) << r.out;
  const std::string log = crashLog();
  EXPECT_EQ(countOf(log, "Fehler im Modul"), 1) << log;
  EXPECT_NE(log.find("Exception 0xe06d7363  \"lost in a thread\""), std::string::npos) << log;
  EXPECT_NE(log.find("Unknown Thread   (ThreadID: "), std::string::npos) << log;
}

TEST_F(CrashGuardChild, TheDialogListsTheProjectsAndSavesAsWithoutTouchingTheOldFile) {
  const fs::path projects = tree / "projects";
  fs::create_directories(projects);
  // The child saves Song.VIP, keeps a copy of its bytes as Song.before,
  // modifies the project and faults.
  const ChildResult r = run("projects-go-on", projects.string());
  EXPECT_EQ(r.code(), 0) << r.out;
  const size_t vip = r.out.find("item: (VIP)\nitem:    ");
  const size_t rap = r.out.find("item: (RAP)\nitem:    ");
  ASSERT_NE(vip, std::string::npos) << r.out;
  ASSERT_NE(rap, std::string::npos) << r.out;
  EXPECT_LT(vip, rap);
  EXPECT_NE(r.out.find("Song.VIP *\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Take.rap"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("message: No project selected !"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(projects / "Rescued.VIP")) << r.out;
  EXPECT_NE(r.out.find("message: The project 'Rescued.VIP' is damaged and cannot be saved !"),
            std::string::npos)
      << r.out;
  ASSERT_TRUE(fs::exists(projects / "Song.before"));
  EXPECT_TRUE(testkit::readFile(projects / "Song.VIP") ==
              testkit::readFile(projects / "Song.before"));
  EXPECT_EQ(r.out.find("missing: "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("setup: "), std::string::npos) << r.out;
  // The save as of the VIP wrote the VIP only: the changed disk wave project
  // it plays kept its audio file byte for byte.
  EXPECT_NE(r.out.find("item: (WAV)\nitem:    "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Take.HDP *\n"), std::string::npos) << r.out;
  ASSERT_TRUE(fs::exists(projects / "Take.after"));
  EXPECT_TRUE(testkit::readFile(projects / "Take.after") ==
              testkit::readFile(projects / "Take.before"));
  // Saved onto its own name, the write failing half way: the file as it was.
  ASSERT_TRUE(fs::exists(projects / "Rescued.before"));
  EXPECT_GT(fs::file_size(projects / "Rescued.before"), 64u);
  EXPECT_TRUE(testkit::readFile(projects / "Rescued.VIP") ==
              testkit::readFile(projects / "Rescued.before"));
  // The marked RAM project is written under its new name.
  ASSERT_TRUE(fs::exists(projects / "Saved.rap")) << r.out;
  EXPECT_EQ(testkit::readFile(projects / "Saved.rap").substr(0, 4), "RIFF");
  EXPECT_TRUE(fs::exists("crash_guard_dialog.png"));
}

// --- In this process -------------------------------------------------------

TEST(CrashReportPieces, TheSignalSafeFormatterFollowsPrintf) {
  struct Row {
    const char* format;
    std::string expected;
    std::string got;
  };
  auto fmt = [](const char* f, auto... a) {
    char buffer[256];
    plat::SafeText t(buffer, sizeof buffer);
    t.f(f, a...);
    return std::string(t.c_str());
  };
  const Row rows[] = {
      {"%.8x", "0000002a", fmt("%.8x", 42u)},
      {"%.8x 64", "7ffe12345678", fmt("%.8x", 0x7ffe12345678ull)},
      {"%.16X", "00000000DEADBEEF", fmt("%.16X", 0xDEADBEEFull)},
      {"%08d", "00001234", fmt("%08d", 1234)},
      {"%02d.%02d.%d", "07.03.2026", fmt("%02d.%02d.%d", 7, 3, 2026)},
      {"%d neg", "-15", fmt("%d", -15)},
      {"%x neg int", "ffffffff", fmt("%x", -1)},
      {"%s %c", "ab x", fmt("%s %c", "ab", 'x')},
      {"%% and missing", "100% ", fmt("100%% %s")},
  };
  for (const Row& r : rows) EXPECT_EQ(r.got, r.expected) << r.format;
  char small[6];
  plat::SafeText cut(small, sizeof small);
  cut.put("abcdefgh");
  EXPECT_STREQ(cut.c_str(), "abcde");
  // Local dates without the C library, as localtime_r gives them.
  plat::safeTimeCaptureZone();
  for (const time_t when : {time_t{951827696} /* 2000-02-29 12:34:56 UTC */, time_t{0},
                            time_t{4102444799} /* 2099-12-31 23:59:59 */}) {
    std::tm expected{};
    localtime_r(&when, &expected);
    const plat::SafeLocalTime t = plat::safeLocalTimeOf(when);
    EXPECT_EQ(t.year, expected.tm_year + 1900) << when;
    EXPECT_EQ(t.month, expected.tm_mon + 1) << when;
    EXPECT_EQ(t.day, expected.tm_mday) << when;
    EXPECT_EQ(t.hour, expected.tm_hour) << when;
    EXPECT_EQ(t.minute, expected.tm_min) << when;
  }
}

TEST(CrashReportPieces, ChecksumModulesAndSections) {
  testkit::TempDir dir;
  struct Row {
    std::string bytes;
    uint32_t sum;
  } rows[] = {
      {"", 0},
      {std::string("\x01\x02\x03", 3), 9},          // (1+0)+(2+1)+(3+2)
      {std::string(300, '\0'), 32640 + 946 + 256},  // two blocks
      {std::string(256, '\xff'), 255 * 256 + 32640},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const fs::path f = dir / ("f" + std::to_string(i));
    testkit::writeFile(f, rows[i].bytes);
    EXPECT_EQ(CrashFileChecksum(f.c_str()), rows[i].sum) << i;
  }
  EXPECT_EQ(CrashFileChecksum((dir / "missing").c_str()), 0u);

  CrashModuleEntry module;
  ASSERT_EQ(FindFaultModule(reinterpret_cast<uintptr_t>(&CrashFileChecksum), &module), 1);
  EXPECT_STREQ(module.name(), "app_tests");
  ASSERT_EQ(FindFaultModule(reinterpret_cast<uintptr_t>(&::getpid), &module), 1);
  EXPECT_EQ(std::string(module.name()).rfind("libc.so", 0), 0u) << module.path;
  int local = 0;
  EXPECT_EQ(FindFaultModule(reinterpret_cast<uintptr_t>(&local), &module), 0);  // the stack
  EXPECT_EQ(FindFaultModule(0, &module), 0);

  // The section of a function is the one readelf names ".text".
  TESTKIT_REQUIRE_TOOL("readelf");
  char file[256];
  int section = 0;
  uintptr_t offset = 0;
  ASSERT_EQ(FindAddressSection(reinterpret_cast<uintptr_t>(&CrashFileChecksum), file, sizeof file,
                               &section, &offset),
            1);
  const testkit::ToolResult sections = testkit::runTool({"readelf", "-SW", file});
  std::smatch m;
  ASSERT_TRUE(std::regex_search(sections.output, m, std::regex("\\[ *(\\d+)\\] \\.text ")))
      << sections.output;
  EXPECT_EQ(section, std::stoi(m[1].str()));
  EXPECT_EQ(
      FindAddressSection(reinterpret_cast<uintptr_t>(&local), file, sizeof file, &section, &offset),
      0);
}

TEST(CrashReportPieces, SignalsAreNamedByTheirCodes) {
  struct Row {
    int signal, code;
    uint32_t exception;
    const char* name;
  } rows[] = {
      {SIGSEGV, SEGV_MAPERR, 0xC0000005, "ACCESS_VIOLATION"},
      {SIGFPE, FPE_INTDIV, 0xC0000094, "INT_DIVIDE_BY_ZERO"},
      {SIGFPE, FPE_FLTDIV, 0xC000008E, "FLT_DIVIDE_BY_ZERO"},
      {SIGILL, ILL_ILLOPC, 0xC000001D, "ILLEGAL_INSTRUCTION"},
      {SIGTRAP, TRAP_BRKPT, 0x80000003, "BREAKPOINT"},
      {SIGABRT, 0, SIGABRT, "Aborted"},
  };
  for (const Row& r : rows) {
    const uint32_t code = CrashCodeForSignal(r.signal, r.code);
    EXPECT_EQ(code, r.exception) << r.name;
    EXPECT_STREQ(CrashExceptionName(code, r.signal), r.name);
  }
  EXPECT_STREQ(CrashExceptionName(0xC00000FD, 0), "STACK_OVERFLOW");
  EXPECT_STREQ(CrashExceptionName(0x12345678, 0), "Unknown");
}

TEST(LogWriters, WriteLogEntryAppendsToTheCrashLogOrTheNamedLog) {
  testkit::TempDir dir;
  QtShellHook shell;
  setShellHook(&shell);
  shell.setLogFolder(dir.path());
  EXPECT_EQ(shellHook().WriteLogEntry("first", true, nullptr, nullptr), 1);
  EXPECT_EQ(shellHook().WriteLogEntry("second", false, nullptr, nullptr), 1);
  const fs::path other = dir / "other";
  fs::create_directories(other);
  EXPECT_EQ(shellHook().WriteLogEntry("elsewhere", false, "Engine", (other.string() + "/").c_str()),
            1);
  EXPECT_EQ(shellHook().WriteLogEntry("x", false, "Other", "/proc/no/such/"), 0);
  EXPECT_EQ(shellHook().WriteLogEntry({}, false, nullptr, nullptr), 0);  // no text
  setShellHook(nullptr);
  const std::string dashes(70, '-');
  EXPECT_TRUE(std::regex_match(testkit::readFile(dir / "crash.log"),
                               std::regex("\r\n\r\n" + dashes + "\r\n" + GetProductTitleText() +
                                          "   \\d\\d\\.\\d\\d\\.\\d{4}  \\d\\d:\\d\\d\r\n" +
                                          dashes + "\r\nfirst\r\nsecond\r\n")));
  EXPECT_EQ(testkit::readFile(other / "Engine.log"), "elsewhere\r\n");
}

TEST(LogWriters, SyncTraceDropsLinesWhenNearlyFullAndFlushesInOrder) {
  testkit::TempDir dir;
  const fs::path log = dir / "Sync.log";
  SetSyncTraceLogPath(log.string());
  ASSERT_TRUE(SyncTraceInit());
  FlushSyncTrace();  // whatever an earlier test left
  fs::remove(log);
  const uint8_t bytes[] = {0x90, 0x3c, 0x7f};
  AddSyncTrace("note on", bytes, 3);
  AddSyncTrace("clock", nullptr, 0);
  const std::string line(1000, 'x');
  int kept = 0;
  for (int i = 0; i < 400; ++i) {
    const size_t before = SyncTraceFill();
    AddSyncTrace(line.c_str(), nullptr, 0);
    if (SyncTraceFill() > before) ++kept;
  }
  EXPECT_LT(SyncTraceFill(), kSyncTraceLimit);
  EXPECT_GT(SyncTraceFill(), kSyncTraceLimit - 1020);
  EXPECT_LT(kept, 400);
  ASSERT_TRUE(FlushSyncTrace());
  EXPECT_EQ(SyncTraceFill(), 0u);
  AddSyncTrace("after flush", nullptr, 0);
  EXPECT_GT(SyncTraceFill(), 0u);
  ASSERT_TRUE(FlushSyncTrace());
  EXPECT_FALSE(FlushSyncTrace());  // nothing left
  SetSyncTraceLogPath({});

  const std::string text = testkit::readFile(log);
  std::smatch m;
  ASSERT_TRUE(
      std::regex_search(text, m, std::regex("(^|\r\n)\\d{8} note on - 90 3c 7f\r\n\\d{8} clock\r\n")))
      << text.substr(0, 300);
  EXPECT_EQ(countOf(text, std::string(1000, 'x') + "\r\n"), kept);
  EXPECT_EQ(text.find("after flush"), text.size() - std::string("after flush\r\n").size());
}

TEST(LogWriters, SyncTraceDropsALineInsteadOfWaitingForTheLock) {
  testkit::TempDir dir;
  const fs::path log = dir / "Sync.log";
  SetSyncTraceLogPath(log.string());
  ASSERT_TRUE(SyncTraceInit());
  FlushSyncTrace();
  fs::remove(log);
  AddSyncTrace("a clock", nullptr, 0);
  // While the lock is held (a flush swapping the buffers), a line is
  // dropped and counted instead of waiting for it.
  const uint64_t drops = SyncTraceBusyDrops();
  const size_t fill = SyncTraceFill();
  {
    std::lock_guard held(SyncTraceLockForTesting());
    std::thread blocked([] { AddSyncTrace("while flushing", nullptr, 0); });
    blocked.join();  // returns although the lock is never released meanwhile
  }
  EXPECT_EQ(SyncTraceBusyDrops(), drops + 1);
  EXPECT_EQ(SyncTraceFill(), fill);
  AddSyncTrace("after the flush", nullptr, 0);
  ASSERT_TRUE(FlushSyncTrace());
  SetSyncTraceLogPath({});
  const std::string text = testkit::readFile(log);
  EXPECT_NE(text.find(" a clock\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("after the flush\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("while flushing"), std::string::npos) << text;
}
