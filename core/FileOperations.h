// File operations of the engine: attributes, moving (across file systems
// with a free-space check and a progress bar), copying, deleting (also into
// the recycle bin, core/FolderHelpers.h) and resolving links.
//
// Guarantees: a failed or refused move or copy leaves the source as it was
// and no partial target. Data is copied in 2 MiB chunks into a hidden
// temporary file beside the target and only renamed onto the target name
// when every byte is written, so an existing target is replaced, never
// half-written. The overwrite and free-space questions go through the
// requesters (core/Requesters.h) and so through the user-interface hook.
//
// Windows attribute words are mapped: read-only 0x1, hidden 0x2, directory
// 0x10, normal 0x80 (none of the others). Main thread for the calls that may
// ask or show progress (MoveFileAskOverwrite, MyDeleteFile with show
// error); the others from any thread.
#pragma once

#include <cstdint>

#include "core/ShellHooks.h"

constexpr uint32_t kFileAttributeReadOnly = 0x1;
constexpr uint32_t kFileAttributeHidden = 0x2;
constexpr uint32_t kFileAttributeDirectory = 0x10;
constexpr uint32_t kFileAttributeNormal = 0x80;

constexpr int64_t kMoveCopyChunkBytes = 2 * 1024 * 1024;

// 0 and the attributes, or -1 (0 in the output) when the path does not exist.
int GetFileAttributesChecked(const char* path, uint32_t* attributes);
// Sets read-only and hidden as given; 0 or -1.
int SetFileAttributesChecked(const char* path, uint32_t attributes);
// A rename, else a copy over the target and the source deleted: 1, or 0.
int MoveOrCopyFile(const char* source, const char* target);
// 1 when the target holds a complete copy, else 0 (no partial target).
int CopyFileChecked(const char* source, const char* target, int failIfExists);
// -1 when the source was moved, or when there is nothing to move (source
// and target are the same file, or the source is missing); 0 when the user
// declined, there is not enough room, or the move failed.
int MoveFileAskOverwrite(const char* source, const char* target, int ask, int quiet);
// Non-zero on success; 0 when the file does not exist or cannot be deleted.
int MyDeleteFile(const char* path, int showError, int toRecycleBin);
// The target of a symbolic link (or the path itself when it is none): 1 for a
// folder (out then ends in '/'), 0 for a file, -1 when it cannot be resolved.
int ResolveShellLink(WindowHandle window, const char* linkPath, char* outPath, int outSize);

// For tests: force the copy path of a move, make the copy's write fail at
// a byte position, stand in for the free space (-1: unknown), and the chunk
// count of the last copy.
struct FileOperationsTestHooks {
  bool forceCopy = false;
  int64_t failWriteAt = -1;
  bool overrideFreeSpace = false;
  int64_t freeSpace = 0;
  int lastCopyChunks = 0;
};
FileOperationsTestHooks& fileOperationsTestHooks();
