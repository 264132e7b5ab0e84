// Internal failure reports: the engine's assertions. A report goes to the
// program's default log with the header block; nothing is shown to the user
// and the program goes on.
//
// Callable from any thread. Source files are named by base name ("PRIM",
// "INTERN", "LoadSave", ...).
#pragma once

// Writes "Internal Failure !" with the text; with a source file its name and
// the line; with a non-null withLockStatistics the "DeadLocksDetected" line
// with the five timeout counts of the access locks (core/AccessLocks.h).
// The report is at most 511 characters: a long text is cut so that the file,
// line and lock lines always fit. Returns the log writer's result.
int ReportInternalFailure(const char* text, const char* sourceFile, int line,
                          const void* withLockStatistics);
