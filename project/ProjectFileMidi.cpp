#include "project/ProjectFileMidi.h"

#include <cstring>
#include <vector>

#include "core/Memory.h"

namespace {

// The kept chunk with that id, whole; false when the project has none.
bool writeKept(ProjectWriteContext& ctx, FOURCC id) {
  const ProjektInfo* p = ctx.project;
  if (!p->pi_FileChunks) return true;
  const uint8_t* at = p->pi_FileChunks;
  const uint8_t* end = at + p->pi_FileChunkBytes;
  while (end - at >= 8) {
    const uint32_t size = GetLE32(at + 4);
    const size_t whole = 8 + static_cast<size_t>(size) + (size & 1);
    if (whole > static_cast<size_t>(end - at)) return false;
    if (GetLE32(at) == id && !ctx.out->put(at, whole)) return false;
    at += whole;
  }
  return true;
}

}  // namespace

int WriteScoreViewChunk(ProjectWriteContext& ctx) { return writeKept(ctx, kFccScvh) ? 1 : 0; }
int WriteMidiObjectList(ProjectWriteContext& ctx) { return writeKept(ctx, kFccMpli) ? 1 : 0; }

int ReadMidiProjectChunk(ProjectReadContext& ctx, const ProjectChunk& c) {
  ProjektInfo* p = ctx.project;
  if (!p) return 0;
  if (c.id == kFccMpli) ctx.midiListRead = true;
  // Only a virtual project this read makes takes them; merged files leave
  // the target's own lists alone.
  if (!ctx.created || p->pi_Kind != kProjektKindVip) return 1;
  const int64_t whole = 8 + static_cast<int64_t>(c.size) + (c.size & 1);
  const int64_t held = p->pi_FileChunks ? p->pi_FileChunkBytes : 0;
  if (held + whole > 0x7FFFFFFF) return 0;
  const auto total = static_cast<unsigned>(held + whole);
  auto* block = static_cast<uint8_t*>(MyGlobalAllocMemPtr(total, 8));
  if (!block) return 0;
  if (held) std::memcpy(block, p->pi_FileChunks, static_cast<size_t>(held));
  uint8_t* chunk = block + held;
  PutLE32(chunk, c.id);
  PutLE32(chunk + 4, c.size);
  chunk[whole - 1] = 0;
  if (c.size && !ctx.in->readAt(chunk + 8, c.size, c.data)) {
    MyGlobalFreeMemPtr(block, total, 8);
    return 0;
  }
  if (p->pi_FileChunks)
    MyGlobalFreeMemPtr(p->pi_FileChunks, static_cast<unsigned>(p->pi_FileChunkBytes), 8);
  p->pi_FileChunks = block;
  p->pi_FileChunkBytes = static_cast<int32_t>(total);
  return 1;
}
