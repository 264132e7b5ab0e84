// Folder and file-name helpers shared by the project copy, the import and
// the wave-mode code: folder creation with all parents, folder tests,
// deletion into the recycle bin, path comparison, de-duplication of file
// names within one arrangement and a case-free substring search.
//
// The recycle bin is the freedesktop trash of the user
// ($XDG_DATA_HOME/Trash, default ~/.local/share/Trash): the file goes to
// Trash/files/<name> and Trash/info/<name>.trashinfo records where it came
// from (Path=, percent-encoded) and when (DeletionDate=); a name already in
// the trash gets ".2", ".3", ... so nothing there is replaced. The info file
// is created exclusively first, so two programs trashing at once never share
// a name. A file on another file system is copied into the trash (never a
// partial copy) and then removed.
//
// Paths are the program's own ('/' separated). Any thread; nothing here
// keeps state.
#pragma once

#include <cstdint>
#include <string>

#include "core/ProjectRecords.h"

// A drive root: "D:", "D:/" (a stored drive name), or the root folder "/".
int IsDriveRoot(const char* path);
// 1 when the folder exists afterwards (parents are created as needed).
int CreateDirectoryPath(const char* path);
// 1 for a drive root or an existing directory (one trailing '/' ignored).
int FolderExists(const char* path);
// 1 when the file existed and went to the trash; 0 otherwise.
int DeleteFileToRecycleBin(const char* path);
// Compares without case after removing one trailing '/' from each (in place).
int ComparePathsIgnoringTrailingBackslash(char* a, char* b);
// 1 when no wave project that an object of vip plays (other than own) has
// the file name of path (compared without case). Otherwise 0: with testOnly
// the path stays, else its name gets the next free two-digit number (a
// trailing number of the name is the start: Take07 -> Take08, Vocal ->
// Vocal01), the extension kept. -1 when no free number was found in 1000
// tries (path unchanged).
int MakeProjectFileNameUnique(ProjektInfo* vip, ProjektInfo* own, char* path, int testOnly);
// The first occurrence of pattern in text compared without case, or null.
const char* FindTextNoCase(const char* text, const char* pattern);

// The trash folder in use ($XDG_DATA_HOME/Trash or ~/.local/share/Trash).
std::string TrashFolder();

// A solid rectangle fill on a device context of the window layer, which
// installs the fill at start-up (main thread). Without it nothing is drawn
// and the answer is 0, as for a null context or rectangle.
struct FillRectangle {
  int32_t left, top, right, bottom;
};
struct FillRectHooks {
  // Fills with the colour and restores the context's background colour; 1
  // when filled.
  int (*fillSolid)(void* dc, const FillRectangle& rect, uint32_t colour) = nullptr;
};
FillRectHooks& fillRectHooks();
int FillRectWithColor(void* dc, const FillRectangle* rect, uint32_t colour);
