#include "platform/base/FaultGuard.h"

#define UNW_LOCAL_ONLY
#include <libunwind.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace plat {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
// Large enough for the report writer and the unwinder, also with the
// sanitizers' bigger frames.
constexpr size_t kAltStackBytes = 256 * 1024;
// How long a thread asked for its context waits for the reporter to read it.
constexpr int kDumpHoldMs = 2000;

FaultHandler g_handler = nullptr;
bool g_installed = false;
struct sigaction g_previous[kSignalCount];
struct sigaction g_previousDump;
int g_dumpSignal = 0;
std::terminate_handler g_previousTerminate = nullptr;
std::atomic<bool> g_terminateReported{false};

std::atomic<uint32_t> g_roleThreads[4];

// The dump hand-over: 0 idle, 1 requested, 2 capturing, 3 captured.
std::atomic<int> g_dumpState{0};
std::atomic<uint32_t> g_dumpThread{0};
FaultRegisters g_dumpRegisters;

thread_local FaultJumpScope* t_scope = nullptr;

struct AltStack {
  void* memory = nullptr;
  ~AltStack() {
    if (!memory) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(memory, kAltStackBytes);
  }
};
thread_local AltStack t_altStack;

void sleepOneMs() {
  timespec ts{0, 1000000};
  nanosleep(&ts, nullptr);
}

int signalIndex(int sig) {
  for (int i = 0; i < kSignalCount; ++i)
    if (kSignals[i] == sig) return i;
  return -1;
}

// The previous handler, else the signal's default action: it is raised
// again and, blocked while this handler runs, arrives as soon as it returns.
void passOn(int sig, siginfo_t* info, void* context) {
  const int i = signalIndex(sig);
  if (i >= 0) {
    const struct sigaction& prev = g_previous[i];
    if ((prev.sa_flags & SA_SIGINFO) && prev.sa_sigaction) {
      prev.sa_sigaction(sig, info, context);
      return;
    }
    if (!(prev.sa_flags & SA_SIGINFO) && prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN &&
        prev.sa_handler != nullptr) {
      prev.sa_handler(sig);
      return;
    }
  }
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  syscall(SYS_tgkill, getpid(), faultCurrentThreadId(), sig);
}

void onFault(int sig, siginfo_t* info, void* contextVoid) {
  const int savedErrno = errno;
  if (sig == SIGABRT && g_terminateReported.load()) {
    passOn(sig, info, contextVoid);
    errno = savedErrno;
    return;
  }
  const auto* context = static_cast<const ucontext_t*>(contextVoid);
  FaultEvent event;
  event.signal = sig;
  event.code = info ? info->si_code : 0;
  event.dataAddress = info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
  event.context = context;
  event.address = context ? static_cast<uintptr_t>(context->uc_mcontext.gregs[REG_RIP]) : 0;
  event.threadId = faultCurrentThreadId();
  event.role = faultThreadRole(event.threadId);
  const FaultAction action = g_handler ? g_handler(event) : FaultAction::Pass;
  if (action == FaultAction::Resume) {
    FaultJumpScope* scope = t_scope;
    if (scope && scope->armed) {
      scope->armed = false;
      errno = savedErrno;
      siglongjmp(scope->buffer, sig);
    }
  }
  passOn(sig, info, contextVoid);
  errno = savedErrno;
}

void onDumpRequest(int, siginfo_t*, void* contextVoid) {
  const int savedErrno = errno;
  if (g_dumpThread.load() == faultCurrentThreadId()) {
    int expected = 1;
    if (g_dumpState.compare_exchange_strong(expected, 2)) {
      faultRegistersFromContext(static_cast<const ucontext_t*>(contextVoid), &g_dumpRegisters);
      g_dumpState.store(3);
      // Held while the reporter reads the registers.
      for (int i = 0; i < kDumpHoldMs && g_dumpState.load() == 3; ++i) sleepOneMs();
      int captured = 3;
      g_dumpState.compare_exchange_strong(captured, 0);
    }
  }
  errno = savedErrno;
}

void onTerminate() {
  FaultEvent event;
  event.terminating = true;
  event.threadId = faultCurrentThreadId();
  event.role = faultThreadRole(event.threadId);
  char text[256] = "unknown exception";
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      std::strncpy(text, e.what(), sizeof text - 1);
      text[sizeof text - 1] = 0;
    } catch (...) {
    }
  } else {
    std::strncpy(text, "terminate without an exception", sizeof text - 1);
  }
  event.exceptionText = text;
  ucontext_t context;
  if (getcontext(&context) == 0) {
    event.context = &context;
    event.address = static_cast<uintptr_t>(context.uc_mcontext.gregs[REG_RIP]);
  }
  if (g_handler) g_handler(event);
  g_terminateReported.store(true);
  if (g_previousTerminate) g_previousTerminate();
  std::abort();
}

}  // namespace

uint32_t faultCurrentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

void installFaultStack() {
  if (t_altStack.memory) return;
  void* memory =
      mmap(nullptr, kAltStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return;
  stack_t stack{};
  stack.ss_sp = memory;
  stack.ss_size = kAltStackBytes;
  if (sigaltstack(&stack, nullptr) != 0) {
    munmap(memory, kAltStackBytes);
    return;
  }
  t_altStack.memory = memory;
}

void registerFaultThread(FaultThreadRole role) {
  installFaultStack();
  const int i = static_cast<int>(role);
  if (i > 0 && i < 4) g_roleThreads[i].store(faultCurrentThreadId());
}

FaultThreadRole faultThreadRole(uint32_t threadId) {
  if (threadId == 0) return FaultThreadRole::Unknown;
  for (int i = 1; i < 4; ++i)
    if (g_roleThreads[i].load() == threadId) return static_cast<FaultThreadRole>(i);
  return FaultThreadRole::Unknown;
}

uint32_t faultThreadId(FaultThreadRole role) {
  const int i = static_cast<int>(role);
  return i > 0 && i < 4 ? g_roleThreads[i].load() : 0;
}

const char* faultThreadRoleName(FaultThreadRole role) {
  switch (role) {
    case FaultThreadRole::Main:
      return "Main";
    case FaultThreadRole::Playback:
      return "Playback";
    case FaultThreadRole::Cache:
      return "Cache";
    default:
      return "Unknown";
  }
}

void faultRegistersFromContext(const ucontext_t* context, FaultRegisters* out) {
  *out = FaultRegisters{};
  if (!context) return;
  const greg_t* g = context->uc_mcontext.gregs;
  out->rax = static_cast<uint64_t>(g[REG_RAX]);
  out->rbx = static_cast<uint64_t>(g[REG_RBX]);
  out->rcx = static_cast<uint64_t>(g[REG_RCX]);
  out->rdx = static_cast<uint64_t>(g[REG_RDX]);
  out->rsi = static_cast<uint64_t>(g[REG_RSI]);
  out->rdi = static_cast<uint64_t>(g[REG_RDI]);
  out->rbp = static_cast<uint64_t>(g[REG_RBP]);
  out->rsp = static_cast<uint64_t>(g[REG_RSP]);
  out->rip = static_cast<uint64_t>(g[REG_RIP]);
  out->flags = static_cast<uint64_t>(g[REG_EFL]);
}

bool captureThreadRegisters(FaultThreadRole role, FaultRegisters* out, int waitMs) {
  const uint32_t tid = faultThreadId(role);
  if (!tid || tid == faultCurrentThreadId() || g_dumpSignal == 0) return false;
  int idle = 0;
  if (!g_dumpState.compare_exchange_strong(idle, 1)) return false;
  g_dumpThread.store(tid);
  if (syscall(SYS_tgkill, getpid(), tid, g_dumpSignal) != 0) {
    g_dumpState.store(0);
    return false;
  }
  for (int i = 0; i <= waitMs; ++i) {
    if (g_dumpState.load() == 3) {
      *out = g_dumpRegisters;
      g_dumpState.store(0);  // lets the thread go on
      return true;
    }
    sleepOneMs();
  }
  int requested = 1;
  if (!g_dumpState.compare_exchange_strong(requested, 0)) {
    // It is answering just now: a moment more.
    for (int i = 0; i < 50 && g_dumpState.load() == 2; ++i) sleepOneMs();
    if (g_dumpState.load() == 3) {
      *out = g_dumpRegisters;
      g_dumpState.store(0);
      return true;
    }
  }
  return false;
}

size_t readProcessBytes(uintptr_t address, uint8_t* out, bool* readable, size_t n) {
  size_t good = 0;
  const pid_t pid = getpid();
  for (size_t i = 0; i < n; ++i) {
    iovec local{out + i, 1};
    iovec remote{reinterpret_cast<void*>(address + i), 1};
    const bool ok = syscall(SYS_process_vm_readv, pid, &local, 1UL, &remote, 1UL, 0UL) == 1;
    readable[i] = ok;
    if (!ok) out[i] = 0;
    good += ok ? 1 : 0;
  }
  return good;
}

size_t faultStackWalk(const ucontext_t* context, uintptr_t* frames, size_t max) {
  unw_context_t own;
  unw_cursor_t cursor;
  int started;
  if (context) {
    // On x86-64 the unwinder's context is the signal's ucontext.
    started =
        unw_init_local2(&cursor, reinterpret_cast<unw_context_t*>(const_cast<ucontext_t*>(context)),
                        UNW_INIT_SIGNAL_FRAME);
  } else {
    unw_getcontext(&own);
    started = unw_init_local(&cursor, &own);
  }
  if (started != 0) return 0;
  size_t n = 0;
  do {
    unw_word_t ip = 0;
    if (unw_get_reg(&cursor, UNW_REG_IP, &ip) != 0 || ip == 0) break;
    frames[n++] = static_cast<uintptr_t>(ip);
  } while (n < max && unw_step(&cursor) > 0);
  return n;
}

FaultJumpScope::FaultJumpScope() : outer(t_scope) { t_scope = this; }
FaultJumpScope::~FaultJumpScope() { t_scope = outer; }

bool faultJumpArmed() { return t_scope && t_scope->armed; }

bool installFaultGuard(FaultHandler handler) {
  if (g_installed) {
    g_handler = handler;
    return true;
  }
  g_handler = handler;
  registerFaultThread(FaultThreadRole::Main);
  struct sigaction action {};
  action.sa_sigaction = &onFault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &action, &g_previous[i]);
  g_dumpSignal = SIGRTMIN + 6;
  struct sigaction dump {};
  dump.sa_sigaction = &onDumpRequest;
  dump.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
  sigemptyset(&dump.sa_mask);
  sigaction(g_dumpSignal, &dump, &g_previousDump);
  g_terminateReported.store(false);
  g_previousTerminate = std::set_terminate(&onTerminate);
  g_installed = true;
  return true;
}

void uninstallFaultGuard() {
  if (!g_installed) return;
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
  sigaction(g_dumpSignal, &g_previousDump, nullptr);
  std::set_terminate(g_previousTerminate);
  g_previousTerminate = nullptr;
  g_handler = nullptr;
  g_installed = false;
}

bool faultGuardInstalled() { return g_installed; }

void endProcessAfterReport() {
  g_terminateReported.store(true);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGABRT, &dfl, nullptr);
  std::abort();
}

}  // namespace plat
