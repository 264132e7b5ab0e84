#include "app/CrashGuard.h"

#include <cpuid.h>
#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "app/CrashGuardDialog.h"
#include "core/PathTable.h"
#include "core/ShellHooks.h"
#include "core/SyncTrace.h"
#include "core/Texts.h"
#include "core/UsageStatistics.h"
#include "engine/ASIO/AsioHost.h"
#include "platform/base/FaultGuardFormat.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"

namespace fs = std::filesystem;
using plat::SafeText;

namespace {

constexpr int kMaxNestedFaults = 100;
constexpr int kStackFrames = 16;
constexpr int kOtherThreadWaitMs = 200;

std::atomic<int> g_nesting{0};
std::atomic<bool> g_continued{false};
std::atomic<bool> g_installed{false};

// The fault being handled and whether one is stored.
CrashException g_stored;
std::atomic<bool> g_haveStored{false};

// Made at start-up.
int g_crashFd = -1;
char g_crashPath[512] = {};
char g_title[128] = "corvadyne";
char g_faultFormat[256] = {};
char g_fixedLines[8192] = {};
char g_systemHead[1024] = {};

const char* kDefaultFaultFormat =
    "Fehler im Modul \"%s\" an Adresse 0x%.8x\nException 0x%.8x  \"%s\"";

struct NamedCode {
  uint32_t code;
  const char* name;
};
constexpr NamedCode kExceptionNames[] = {
    {0x80000001, "GUARD_PAGE"},
    {0x80000002, "DATATYPE_MISALIGNMENT"},
    {0x80000003, "BREAKPOINT"},
    {0x80000004, "SINGLE_STEP"},
    {0xC0000005, "ACCESS_VIOLATION"},
    {0xC0000006, "IN_PAGE_ERROR"},
    {0xC0000008, "INVALID_HANDLE"},
    {0xC000001D, "ILLEGAL_INSTRUCTION"},
    {0xC0000025, "NONCONTINUABLE_EXCEPTION"},
    {0xC0000026, "INVALID_DISPOSITION"},
    {0xC000008C, "ARRAY_BOUNDS_EXCEEDED"},
    {0xC000008D, "FLT_DENORMAL_OPERAND"},
    {0xC000008E, "FLT_DIVIDE_BY_ZERO"},
    {0xC000008F, "FLT_INEXACT_RESULT"},
    {0xC0000090, "FLT_INVALID_OPERATION"},
    {0xC0000091, "FLT_OVERFLOW"},
    {0xC0000092, "FLT_STACK_CHECK"},
    {0xC0000093, "FLT_UNDERFLOW"},
    {0xC0000094, "INT_DIVIDE_BY_ZERO"},
    {0xC0000095, "INT_OVERFLOW"},
    {0xC0000096, "PRIV_INSTRUCTION"},
    {0xC00000FD, "STACK_OVERFLOW"},
};

int crashFd() {
  if (g_crashFd < 0 && g_crashPath[0])
    g_crashFd = ::open(g_crashPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  return g_crashFd;
}

void emit(int fd, const SafeText& t) { plat::safeWriteAll(fd, t.c_str(), t.size()); }

void putHeader(SafeText& t) {
  const plat::SafeLocalTime now = plat::safeLocalTime();
  t.put("\r\n\r\n");
  for (int i = 0; i < 70; ++i) t.putChar('-');
  t.put("\r\n");
  t.f("%s   %02d.%02d.%d  %02d:%02d", g_title, now.day, now.month, now.year, now.hour, now.minute);
  t.put("\r\n");
  for (int i = 0; i < 70; ++i) t.putChar('-');
  t.put("\r\n");
}

void putBytes(SafeText& t, uintptr_t address) {
  uint8_t bytes[8];
  bool readable[8];
  plat::readProcessBytes(address, bytes, readable, 8);
  for (int i = 0; i < 8; ++i) {
    if (readable[i])
      t.f("%.2x ", static_cast<unsigned>(bytes[i]));
    else
      t.put("?? ");
  }
}

void putRegisters(SafeText& t, const plat::FaultRegisters& r) {
  t.f("  rax=%.16x  rbx=%.16x  rcx=%.16x  rdx=%.16x\r\n", r.rax, r.rbx, r.rcx, r.rdx);
  t.f("  rsi=%.16x  rdi=%.16x  rbp=%.16x  rsp=%.16x\r\n", r.rsi, r.rdi, r.rbp, r.rsp);
  t.f("  rip=%.16x  Flags=%.8x\r\n\r\n", r.rip, r.flags);
  t.f("  %.16x   ", r.rip - 8);
  putBytes(t, r.rip - 8);
  t.put("\r\n");
  t.f("  %.16x > ", r.rip);
  putBytes(t, r.rip);
  t.put("\r\n");
  t.f("  %.16x   ", r.rip + 8);
  putBytes(t, r.rip + 8);
  t.put("\r\n\r\n");
}

// One line of /proc/self/maps: "start-end perms offset dev inode   path".
bool parseMapsLine(const char* line, uintptr_t* start, uintptr_t* end, uint64_t* offset,
                   const char** path) {
  auto hex = [](const char*& p, uint64_t* v) {
    uint64_t x = 0;
    bool any = false;
    for (;; ++p) {
      const char c = *p;
      int d;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
      else
        break;
      x = x * 16 + static_cast<uint64_t>(d);
      any = true;
    }
    *v = x;
    return any;
  };
  const char* p = line;
  uint64_t a, b, off;
  if (!hex(p, &a) || *p++ != '-' || !hex(p, &b)) return false;
  while (*p == ' ') ++p;
  while (*p && *p != ' ') ++p;  // perms
  while (*p == ' ') ++p;
  if (!hex(p, &off)) return false;
  for (int field = 0; field < 2; ++field) {  // dev, inode
    while (*p == ' ') ++p;
    while (*p && *p != ' ') ++p;
  }
  while (*p == ' ') ++p;
  *start = static_cast<uintptr_t>(a);
  *end = static_cast<uintptr_t>(b);
  *offset = off;
  *path = p;
  return true;
}

// Walks /proc/self/maps; fn(start, end, offset, path) returns true to stop.
template <typename F>
void forEachMapping(F fn) {
  const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char chunk[4096];
  char line[1024];
  size_t used = 0;
  bool stop = false;
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n && !stop; ++i) {
      if (chunk[i] != '\n') {
        if (used + 1 < sizeof line) line[used++] = chunk[i];
        continue;
      }
      line[used] = 0;
      used = 0;
      uintptr_t s, e;
      uint64_t off;
      const char* path;
      if (parseMapsLine(line, &s, &e, &off, &path)) stop = fn(s, e, off, path);
    }
    if (stop) break;
  }
  ::close(fd);
}

bool sameText(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

void fillFromEvent(const plat::FaultEvent& e, CrashException* x) {
  x->signal = e.signal;
  x->signalCode = e.code;
  x->code = e.terminating ? kCrashCppException : CrashCodeForSignal(e.signal, e.code);
  x->address = e.address;
  x->dataAddress = e.dataAddress;
  x->threadId = e.threadId;
  x->role = e.role;
  x->context = e.context;
  x->haveRegisters = e.context != nullptr;
  plat::faultRegistersFromContext(e.context, &x->registers);
  plat::safeCopy(x->text, sizeof x->text, e.exceptionText);
}

void store(const CrashException& x) {
  g_stored = x;
  g_haveStored.store(true);
}

void clearStored() {
  g_haveStored.store(false);
  g_stored = CrashException{};
}

// The signal handler's part (platform/base/FaultGuard.h). Signal-safe.
plat::FaultAction onFault(const plat::FaultEvent& event) {
  CrashException x;
  fillFromEvent(event, &x);
  // Only a fault of the instruction itself is resumed at the guard. An
  // abort may come from inside the allocator with its lock held, and what
  // runs after the resume allocates: it is reported and passed on.
  if (!event.terminating && ResumableFaultSignal(event.signal) &&
      event.role == plat::FaultThreadRole::Main && plat::faultJumpArmed()) {
    // CrashGuardFilter up to the dialog; the rest runs back at the guard.
    const int n = ++g_nesting;
    if (n > kMaxNestedFaults) _exit(-1);
    if (n == 1) {
      store(x);
      WriteCrashReport(x.code, &x);
      WriteCallStack(&x);
      return plat::FaultAction::Resume;
    }
    // A fault while one is being handled goes on to the top-level filter.
  }
  // The top-level filter: the report without call stack and dialog, then
  // the previous handler or the default action.
  store(x);
  WriteCrashReport(x.code, &x);
  return plat::FaultAction::Pass;
}

void makeProgramLine(SafeText& t, const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return;
  std::tm local{};
  const time_t when = st.st_mtime;
  localtime_r(&when, &local);
  t.f("%s\t%02d.%02d.%d  %02d:%02d  \t%.8x\r\n", file.filename().c_str(), local.tm_mday,
      local.tm_mon + 1, local.tm_year + 1900, local.tm_hour, local.tm_min,
      static_cast<unsigned>(CrashFileChecksum(file.c_str())));
}

void makeFixedLines() {
  SafeText lines(g_fixedLines, sizeof g_fixedLines);
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) makeProgramLine(lines, program);
  // Every library of the program's folder.
  std::vector<fs::path> libraries;
  for (fs::directory_iterator it(plat::executableFolder(), ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->path().extension() == ".so" && it->is_regular_file(ec)) libraries.push_back(it->path());
  }
  std::sort(libraries.begin(), libraries.end());
  for (const fs::path& library : libraries) makeProgramLine(lines, library);

  // The system line up to the memory figures, which are read at the fault.
  unsigned regs[4] = {};
  char vendor[13] = {};
  char family[49] = {};
  bool mmx = false, sse = false;
  if (__get_cpuid(0, &regs[0], &regs[1], &regs[2], &regs[3])) {
    std::memcpy(vendor, &regs[1], 4);
    std::memcpy(vendor + 4, &regs[3], 4);
    std::memcpy(vendor + 8, &regs[2], 4);
  }
  if (__get_cpuid(1, &regs[0], &regs[1], &regs[2], &regs[3])) {
    mmx = regs[3] & (1u << 23);
    sse = regs[3] & (1u << 25);
  }
  for (unsigned leaf = 0; leaf < 3; ++leaf)
    if (__get_cpuid(0x80000002 + leaf, &regs[0], &regs[1], &regs[2], &regs[3]))
      std::memcpy(family + leaf * 16, regs, 16);
  const char* name = family;
  while (*name == ' ') ++name;
  utsname os{};
  char osText[400] = "Linux";
  if (::uname(&os) == 0) {
    SafeText o(osText, sizeof osText);
    o.f("%s %s (%s) %s", os.sysname, os.release, os.version, os.machine);
  }
  SafeText head(g_systemHead, sizeof g_systemHead);
  head.f("\r\n%s (%s)  %s%s\r\n%s\r", name, vendor, mmx ? "MMX " : "", sse ? "SIMD" : "", osText);
}

bool runScoped(plat::FaultJumpScope& scope, bool (*work)(void*), void* context, bool* result) {
  if (sigsetjmp(scope.buffer, 1) == 0) {
    *result = work(context);
    return false;
  }
  return true;
}

// After the report: what may allocate, lock or wait. Main thread.
int finishFault() {
  char line[1024];
  CrashModuleEntry module;
  FormatFaultLine(line, sizeof line, &module, 1);
  CloseAsio(0);
  const int answer = RunCrashGuardDialog(static_cast<plat::HWND>(shellHook().MainFrame()));
  clearStored();
  --g_nesting;
  if (answer == kCrashGuardQuit) std::_Exit(-1);
  g_continued.store(true);
  return 1;
}

}  // namespace

bool ResumableFaultSignal(int signal) {
  return signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL;
}

const char* CrashModuleEntry::name() const {
  const char* base = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/') base = p + 1;
  return base;
}

uint32_t CrashCodeForSignal(int signal, int signalCode) {
  switch (signal) {
    case SIGSEGV:
      return kCrashAccessViolation;
    case SIGFPE:
      if (signalCode == FPE_INTDIV) return kCrashIntDivideByZero;
      if (signalCode == FPE_FLTDIV) return 0xC000008E;
      break;
    case SIGILL:
      return 0xC000001D;
    case SIGTRAP:
      return 0x80000003;
    default:
      break;
  }
  return static_cast<uint32_t>(signal);
}

const char* CrashExceptionName(uint32_t code, int signal) {
  for (const NamedCode& n : kExceptionNames)
    if (n.code == code) return n.name;
  if (signal > 0) {
    if (const char* d = sigdescr_np(signal)) return d;
  }
  return "Unknown";
}

int FindFaultModule(uintptr_t address, CrashModuleEntry* out) {
  int found = 0;
  uintptr_t fileBase = 0;
  char lastPath[256] = {};
  forEachMapping([&](uintptr_t s, uintptr_t e, uint64_t off, const char* path) {
    // A file's first mapping (offset 0) is its load base.
    if (off == 0 || !sameText(path, lastPath)) {
      fileBase = s - static_cast<uintptr_t>(off);
      plat::safeCopy(lastPath, sizeof lastPath, path);
    }
    if (address >= s && address < e) {
      if (*path != '/') return true;  // anonymous memory, stack, heap: no module
      if (out) {
        plat::safeCopy(out->path, sizeof out->path, path);
        out->base = fileBase;
        out->end = e;
      }
      found = 1;
      return true;
    }
    return false;
  });
  return found;
}

int FindAddressSection(uintptr_t address, char* fileName, int size, int* section,
                       uintptr_t* offset) {
  CrashModuleEntry module;
  if (!FindFaultModule(address, &module) || module.path[0] != '/') return 0;
  if (fileName && size > 0) plat::safeCopy(fileName, static_cast<size_t>(size), module.path);
  const int fd = ::open(module.path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  int result = 0;
  Elf64_Ehdr header;
  if (::pread(fd, &header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == ELFCLASS64 &&
      header.e_shentsize == sizeof(Elf64_Shdr)) {
    const uintptr_t vaddr = header.e_type == ET_DYN ? address - module.base : address;
    for (unsigned i = 1; i < header.e_shnum; ++i) {
      Elf64_Shdr sh;
      if (::pread(fd, &sh, sizeof sh, static_cast<off_t>(header.e_shoff + i * sizeof sh)) !=
          static_cast<ssize_t>(sizeof sh))
        break;
      if (!(sh.sh_flags & SHF_ALLOC) || sh.sh_size == 0) continue;
      if (vaddr >= sh.sh_addr && vaddr < sh.sh_addr + sh.sh_size) {
        if (section) *section = static_cast<int>(i);
        if (offset) *offset = vaddr - sh.sh_addr;
        result = 1;
        break;
      }
    }
  }
  ::close(fd);
  return result;
}

uintptr_t FormatFaultLine(char* out, size_t size, CrashModuleEntry* module, int fileUsage) {
  if (size) out[0] = 0;
  if (!g_haveStored.load()) return 0;
  const CrashException& x = g_stored;
  CrashModuleEntry found;
  const char* moduleName = "Unknown";
  if (FindFaultModule(x.address, &found)) moduleName = found.name();
  if (fileUsage) {
    const std::string event = std::string(moduleName) + ".crh";
    RecordUsageEvent(event.c_str());
  }
  const char* name =
      x.code == kCrashCppException && x.text[0] ? x.text : CrashExceptionName(x.code, x.signal);
  SafeText t(out, size);
  t.f(g_faultFormat[0] ? g_faultFormat : kDefaultFaultFormat, moduleName, x.address, x.code, name);
  if (module) *module = found;
  return x.address;
}

void WriteCrashReport(uint32_t, const CrashException* pointers) {
  const int fd = crashFd();
  if (fd < 0 || !pointers) return;
  char buffer[4096];
  SafeText t(buffer, sizeof buffer);
  putHeader(t);
  char line[1024];
  FormatFaultLine(line, sizeof line, nullptr, 0);
  t.put(line);
  t.put("\r\n\r\n");
  t.f("%s Thread   (ThreadID: %.8x)\r\n", plat::faultThreadRoleName(pointers->role),
      pointers->threadId);
  if (pointers->haveRegisters) putRegisters(t, pointers->registers);
  emit(fd, t);
  for (plat::FaultThreadRole role : {plat::FaultThreadRole::Main, plat::FaultThreadRole::Playback,
                                     plat::FaultThreadRole::Cache}) {
    if (role == pointers->role) continue;
    plat::FaultRegisters other;
    if (!plat::captureThreadRegisters(role, &other, kOtherThreadWaitMs)) continue;
    t.clear();
    t.f("%s Thread\r\n", plat::faultThreadRoleName(role));
    putRegisters(t, other);
    emit(fd, t);
  }
  plat::safeWriteAll(fd, g_fixedLines, plat::safeLength(g_fixedLines));
  t.clear();
  t.put(g_systemHead);
  struct sysinfo info {};
  int64_t freeMb = 0, totalMb = 0;
  if (syscall(SYS_sysinfo, &info) == 0) {
    const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
    freeMb = static_cast<int64_t>((info.freeram + info.freeswap) * unit >> 20);
    totalMb = static_cast<int64_t>((info.totalram + info.totalswap) * unit >> 20) + 1;
  }
  t.f("%cFree Virtual Memory: %d MB     Total Virtual Memory: %d MB\r\n", '\n', freeMb, totalMb);
  emit(fd, t);
}

void WriteCallStack(const CrashException* pointers) {
  const int fd = crashFd();
  if (fd < 0 || !pointers) return;
  uintptr_t frames[kStackFrames];
  const size_t n = plat::faultStackWalk(pointers->context, frames, kStackFrames);
  char buffer[1024];
  SafeText t(buffer, sizeof buffer);
  t.put("\r\n Call stack:\r\n");
  t.put("Address   Dump                    Module\r\n");
  emit(fd, t);
  for (size_t i = 0; i < n; ++i) {
    t.clear();
    t.f("%.16X  ", frames[i]);
    putBytes(t, frames[i]);
    CrashModuleEntry module;
    t.put(FindFaultModule(frames[i], &module) ? module.name() : "Unknown");
    t.put("\r\n");
    emit(fd, t);
  }
}

uint32_t CrashFileChecksum(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  // Per 256-byte block: every byte plus its position in the block, then the
  // block's start offset.
  std::vector<uint8_t> chunk(1 << 20);
  uint32_t sum = 0;
  uint64_t position = 0;
  for (;;) {
    const ssize_t got = ::read(fd, chunk.data(), chunk.size());
    if (got <= 0) break;
    for (ssize_t start = 0; start < got; start += 256) {
      const size_t len = static_cast<size_t>(std::min<ssize_t>(256, got - start));
      uint32_t bytes = 0;
      for (size_t i = 0; i < len; ++i) bytes += chunk[static_cast<size_t>(start) + i];
      sum += bytes + static_cast<uint32_t>(len * (len - 1) / 2) +
             static_cast<uint32_t>(position + static_cast<uint64_t>(start));
    }
    position += static_cast<uint64_t>(got);
  }
  ::close(fd);
  return sum;
}

int CrashGuardFilter(uint32_t code, const CrashException* pointers) {
  const int n = ++g_nesting;
  if (n > kMaxNestedFaults) std::_Exit(-1);
  if (n > 1) {
    // A fault while one is being handled: on to the next handler, which
    // (the top-level filter) reports it and ends the program.
    return 0;
  }
  CrashException x = pointers ? *pointers : CrashException{};
  x.code = code;
  x.context = nullptr;
  store(x);
  WriteCrashReport(code, &x);
  WriteCallStack(&x);
  return finishFault();
}

bool RunUnderCrashGuard(bool (*work)(void* context), void* context, bool* result) {
  bool faulted = false;
  bool threw = false;
  char what[256] = "unknown exception";
  {
    plat::FaultJumpScope scope;
    try {
      faulted = runScoped(scope, work, context, result);
    } catch (const std::exception& e) {
      threw = true;
      plat::safeCopy(what, sizeof what, e.what());
    } catch (...) {
      threw = true;
    }
  }
  if (faulted) {
    finishFault();
    return false;
  }
  if (!threw) return true;
  CrashException x;
  x.code = kCrashCppException;
  x.threadId = plat::faultCurrentThreadId();
  x.role = plat::faultThreadRole(x.threadId);
  plat::safeCopy(x.text, sizeof x.text, what);
  ucontext_t here;
  if (getcontext(&here) == 0) {
    plat::faultRegistersFromContext(&here, &x.registers);
    x.haveRegisters = true;
    x.address = static_cast<uintptr_t>(x.registers.rip);
  }
  if (!CrashGuardFilter(kCrashCppException, &x)) {
    // The top-level filter: report, then the end.
    store(x);
    WriteCrashReport(x.code, &x);
    plat::endProcessAfterReport();
  }
  return false;
}

bool InstallCrashGuard() {
  if (g_installed.load()) return true;
  plat::safeTimeCaptureZone();
  // The sync trace's buffers and header, here rather than on the first
  // driver thread that traces.
  if (!SyncTraceInit()) plat::log(plat::LogLevel::Warning, "the sync trace cannot be started");
  plat::safeCopy(g_title, sizeof g_title, LoadTextById(179, "corvadyne"));
  plat::safeCopy(g_faultFormat, sizeof g_faultFormat, LoadTextById(1021, kDefaultFaultFormat));
  plat::safeCopy(g_crashPath, sizeof g_crashPath, GetPathByIdStatic(57));
  if (g_crashPath[0]) {
    std::error_code ec;
    fs::create_directories(fs::path(g_crashPath).parent_path(), ec);
    g_crashFd = ::open(g_crashPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (g_crashFd < 0)
      plat::log(plat::LogLevel::Warning, "crash log %s cannot be opened: %s", g_crashPath,
                std::strerror(errno));
  }
  makeFixedLines();
  plat::installFaultGuard(&onFault);
  g_installed.store(true);
  return true;
}

void UninstallCrashGuard() {
  if (!g_installed.load()) return;
  plat::uninstallFaultGuard();
  if (g_crashFd >= 0) ::close(g_crashFd);
  g_crashFd = -1;
  g_installed.store(false);
}

bool CrashGuardInstalled() { return g_installed.load(); }
const char* CrashLogPath() { return g_crashPath; }
int CrashGuardNesting() { return g_nesting.load(); }
bool ContinuedAfterFault() { return g_continued.load(); }
