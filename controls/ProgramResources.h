// The program's own bitmap and icon resources, by number or by name.
//
// The skin generator draws them into the program folder's "res" folder:
// bitmaps as "res/bitmap/<name>.bmp" (uncompressed Windows BMP files, their
// pixel rows directly behind the colour table, so that the bytes behind the
// 14-byte file header are the packed DIB a bitmap resource holds) and icons
// as "res/icon/<number>.png". A build tree that has not installed them looks
// in the build's generated folder. Names are a number ("#123" or "123") or a
// word of letters, digits and '_'; anything else names no resource, so a name
// can never reach outside the folder. Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/gdi/Icon.h"

// The file of a resource, or nothing when the name is not a resource name or
// no such file exists. kind is "bitmap" or "icon".
std::optional<std::filesystem::path> FindProgramResource(const char* kind, const std::string& name,
                                                         const char* extension);

// The bytes of a bitmap resource's file (a BMP file), or nothing.
std::optional<std::vector<uint8_t>> LoadBitmapResourceFile(const char* name);

// An icon resource, loaded once and shared (never freed by its users); null
// when missing or unreadable.
plat::HICON LoadSharedIconResource(unsigned id);

// For tests: the folder searched before the program folder (empty: none).
// Forgets the icons loaded so far (their users must be gone).
void SetResourceFolderForTesting(const std::filesystem::path& folder);
