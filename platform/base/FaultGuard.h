// The process's fault guard: signal handlers for the hardware faults and
// aborts (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP), each run on an
// alternate stack so that a stack overflow can still be reported, and a
// terminate handler for C++ exceptions that nobody catches.
//
// The program installs one FaultHandler (app/CrashGuard). It is called on
// the faulting thread from inside the signal handler, so it may use only
// async-signal-safe calls (the helpers below are). It answers Resume to
// jump back to the guarded region of the faulting thread (FaultJumpScope)
// or Pass to hand the fault on: to the handler that was installed before
// the guard, else to the signal's default action (the process ends with
// the signal's status).
//
// Threads the program starts get an alternate stack (plat::Thread does it;
// other threads call registerFaultThread). The main, playback and cache
// threads register their role, so that a report names them and can read
// their registers: on request each of them answers a dump signal with its
// own context and waits (bounded) until the reporter has read it.
//
// installFaultGuard and uninstallFaultGuard: main thread only. The rest may
// be called from any thread, and the functions marked "signal-safe" from
// inside a signal handler.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>

#include <ucontext.h>

namespace plat {

enum class FaultThreadRole : int { Unknown = 0, Main = 1, Playback = 2, Cache = 3 };

// The x86-64 registers a report shows.
struct FaultRegisters {
  uint64_t rax = 0, rbx = 0, rcx = 0, rdx = 0, rsi = 0, rdi = 0, rbp = 0, rsp = 0;
  uint64_t rip = 0, flags = 0;
};

struct FaultEvent {
  int signal = 0;                       // 0: a C++ exception, not a signal
  int code = 0;                         // si_code of the signal
  uintptr_t dataAddress = 0;            // si_addr (the address touched, for SIGSEGV)
  uintptr_t address = 0;                // where it happened (instruction pointer)
  const ucontext_t* context = nullptr;  // the faulting context; null when unknown
  uint32_t threadId = 0;
  FaultThreadRole role = FaultThreadRole::Unknown;
  const char* exceptionText = nullptr;  // the exception's what(), for exceptions
  bool terminating = false;             // from the terminate handler
};

enum class FaultAction { Resume, Pass };
using FaultHandler = FaultAction (*)(const FaultEvent& event);

// Installs the signal handlers and the terminate handler, registers the
// calling thread as the main thread and gives it an alternate stack. The
// handlers that were there before are kept and put back by uninstall.
bool installFaultGuard(FaultHandler handler);
void uninstallFaultGuard();
bool faultGuardInstalled();

// An alternate signal stack for the calling thread, freed at thread exit.
void installFaultStack();
// Names the calling thread's role for reports (and installs its stack).
void registerFaultThread(FaultThreadRole role);
// The role of a thread id; Unknown when none registered it. Signal-safe.
FaultThreadRole faultThreadRole(uint32_t threadId);
// The id of the thread that registered a role, 0 when none. Signal-safe.
uint32_t faultThreadId(FaultThreadRole role);
// "Main", "Playback", "Cache", "Unknown". Signal-safe.
const char* faultThreadRoleName(FaultThreadRole role);
// The calling thread's kernel id. Signal-safe.
uint32_t faultCurrentThreadId();

// The registers of a context. Signal-safe.
void faultRegistersFromContext(const ucontext_t* context, FaultRegisters* out);
// Reads the registers of another registered thread: it is sent the dump
// signal and answers with its context, then waits (at most 2 s) until the
// reporter has copied it. False when the role has no thread, it is the
// calling thread, or it did not answer within waitMs. Signal-safe.
bool captureThreadRegisters(FaultThreadRole role, FaultRegisters* out, int waitMs);

// Copies n bytes of this process's memory; a byte that cannot be read
// leaves readable[i] false. Returns the number of readable bytes.
// Signal-safe (process_vm_readv, no fault on unmapped memory).
size_t readProcessBytes(uintptr_t address, uint8_t* out, bool* readable, size_t n);

// The return addresses of a context's stack, innermost first (the context's
// own instruction pointer is the first), walked with the unwinder's local
// cursor; with a null context the caller's stack. At most max entries.
// Signal-safe.
size_t faultStackWalk(const ucontext_t* context, uintptr_t* frames, size_t max);

// A guarded region of the calling thread. The guard (the caller) does
//   FaultJumpScope scope;
//   if (sigsetjmp(scope.buffer, 1) == 0) { ...work... } else { ...fault... }
// A handler that answers Resume returns into the else branch, on the
// thread's normal stack, with the signal mask restored. Scopes nest; the
// destructor restores the outer one. The scope is disarmed before the jump,
// so a fault after it (in the else branch) is not caught by it again.
struct FaultJumpScope {
  FaultJumpScope();
  ~FaultJumpScope();
  FaultJumpScope(const FaultJumpScope&) = delete;
  FaultJumpScope& operator=(const FaultJumpScope&) = delete;
  sigjmp_buf buffer;
  FaultJumpScope* outer;
  bool armed = true;
};
// True when the calling thread is inside an armed scope. Signal-safe.
bool faultJumpArmed();

// Ends the process after a report was written outside a signal handler:
// the abort that follows is not reported again.
[[noreturn]] void endProcessAfterReport();

}  // namespace plat
