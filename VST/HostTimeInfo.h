// The plug-in host's time info: the block that plug-ins and instruments
// are processing (position and length), in four contexts. The renderer
// starts a block before its tracks run and ends it afterwards. Rendering
// thread; plain words, no allocation.
#pragma once

#include <cstdint>

struct HostTimeContext {
  int64_t position = 0;  // first frame of the block
  int32_t frames = 0;
  int32_t subOffset = 0;  // offset inside the block of the current sub-block
  int64_t lastEnd = -1;   // end of the previous block
  int32_t open = 0;       // a block is running
  uint32_t blocks = 0;    // blocks started since the reset
};

constexpr int kHostTimeContexts = 4;

// Context -1 takes the current one. subOffset < 0 starts a new block at
// position with frames; subOffset >= 0 only sets the offset. 1.
int SetHostTimeInfo(int64_t position, int frames, int subOffset, int context);
// Ends the block of the context (-1 the current one). 1.
int EndHostTimeInfo(int context);
HostTimeContext* GetHostTimeContext(int context);
// Resets the plug-in hosts' play state before a run.
void ResetPluginPlayState();
