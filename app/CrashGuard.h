// The crash guard: a fault (a signal of platform/base/FaultGuard.h or a C++
// exception) that reaches the guarded dispatch of the message loop writes
// the crash report into the crash log (path id 57), closes the low-latency
// driver, shows the "Crash Guard" dialog (resource 433) with the open
// projects to save, and then goes on with the next message or ends the
// program. A fault anywhere else (another thread, a second fault while the
// dialog is open) writes the report without the call stack and ends the
// program with the fault's default action.
//
// The report is written on the faulting thread from inside the signal
// handler, with async-signal-safe calls only: the crash log is kept open
// from start-up, every fixed line (program, libraries, system, texts) is
// made at start-up, the formatter allocates nothing. What allocates, locks
// or waits (the usage event, CloseAsio, the dialog) runs after the handler
// has returned to the guard.
//
// After "Programm fortführen" the program runs on with memory that may be
// damaged: ContinuedAfterFault() is set from then on, so autosave writes
// backups only, and the dialog's saves go through the project writer's
// temporary file and rename.
//
// InstallCrashGuard and the guard: main thread. The report functions:
// any thread, signal-safe unless they say otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/FaultGuard.h"

// Exception codes of the report (the system's numbering).
constexpr uint32_t kCrashAccessViolation = 0xC0000005;
constexpr uint32_t kCrashIntDivideByZero = 0xC0000094;
constexpr uint32_t kCrashCppException = 0xE06D7363;

// The fault being handled ("exception pointers"): a copy, so it outlives
// the signal handler's stack.
struct CrashException {
  uint32_t code = 0;
  int signal = 0;
  int signalCode = 0;
  uintptr_t address = 0;  // the instruction that faulted
  uintptr_t dataAddress = 0;
  uint32_t threadId = 0;
  plat::FaultThreadRole role = plat::FaultThreadRole::Unknown;
  plat::FaultRegisters registers;
  bool haveRegisters = false;
  const ucontext_t* context = nullptr;  // valid only inside the handler
  char text[256] = {};                  // the exception's message
};

// A module of the process: the file mapped at base..end.
struct CrashModuleEntry {
  uintptr_t base = 0;
  uintptr_t end = 0;
  char path[256] = {};
  const char* name() const;  // the file name part
};

// The exception code of a signal; the name of a code (the table, else
// the signal's description, else "Unknown").
uint32_t CrashCodeForSignal(int signal, int signalCode);
// Whether a fault of the main thread under the guard resumes there: SIGSEGV,
// SIGBUS, SIGFPE and SIGILL. An abort (SIGABRT) or a trap is reported and
// passed on.
bool ResumableFaultSignal(int signal);
const char* CrashExceptionName(uint32_t code, int signal);

// The module of /proc/self/maps that holds the address; 0 when none.
int FindFaultModule(uintptr_t address, CrashModuleEntry* out);
// The file that holds the address and the ELF section (its index in the
// section table, counted from 1 as the table does after its null entry)
// and the offset within it. 0 when any step fails.
int FindAddressSection(uintptr_t address, char* fileName, int size, int* section,
                       uintptr_t* offset);
// Text 1021 for the stored fault; with fileUsage the usage event
// "<module>.crh" is filed (not signal-safe then). Returns the fault
// address, 0 without a stored fault.
uintptr_t FormatFaultLine(char* out, size_t size, CrashModuleEntry* module, int fileUsage);
// The report (header, fault line, threads, program, libraries, system)
// appended to the crash log; nothing when it cannot be opened.
void WriteCrashReport(uint32_t code, const CrashException* pointers);
// " Call stack:" with up to 16 frames.
void WriteCallStack(const CrashException* pointers);
// The file checksum of the program and library lines; 0 when unreadable.
// Not signal-safe.
uint32_t CrashFileChecksum(const char* path);

// The guard's filter for a fault outside a signal handler (an exception at
// the guard): 1 the caller goes on, 0 the fault goes on to the next
// handler. May end the process. Main thread.
int CrashGuardFilter(uint32_t code, const CrashException* pointers);

// Runs work under the guard; false when a fault was caught (and handled:
// the program goes on). *result is work's answer when it returned.
bool RunUnderCrashGuard(bool (*work)(void* context), void* context, bool* result);

// Start-up: opens the crash log, makes the fixed lines, installs the
// signal and terminate handlers. Exit: puts the previous handlers back.
bool InstallCrashGuard();
void UninstallCrashGuard();
bool CrashGuardInstalled();
// The crash log's path as opened at start-up.
const char* CrashLogPath();

// Faults being handled (the nesting counter).
int CrashGuardNesting();
// Set once the user chose to go on after a fault.
bool ContinuedAfterFault();
