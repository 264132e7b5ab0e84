#include "NewStyleMixer/model/SkinFolder.h"

#include <cstdio>

#include "core/PathTable.h"

void GetBitmapsFolder(char* out) {
  if (!out) return;
  const char* skin = GetPathByIdStatic(118);
  if (skin && *skin) {
    std::snprintf(out, kSkinFolderBufferSize, "%s", skin);
    return;
  }
  const char* program = GetPathByIdStatic(46);
  std::snprintf(out, kSkinFolderBufferSize, "%s../bitmaps/", program ? program : "");
}
