// The skin bitmap folder the mixer and the older skinned controls draw from:
// the path table's entry 118, else entry 46 followed by "../bitmaps/". The
// path ends in '/'. Any thread (it only reads the path table).
#pragma once

constexpr int kSkinFolderBufferSize = 260;

// Writes the folder into out (at least kSkinFolderBufferSize characters),
// cut to fit and always terminated.
void GetBitmapsFolder(char* out);
