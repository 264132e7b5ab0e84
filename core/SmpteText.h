// SMPTE time texts of sample positions in the synchronisation frame type
// (MainSettings.SyncSMPTEType: 2 30 fps, 3 30 drop frame, 4 25, 5 24,
// 6 29.97; another type counts milliseconds) and the sync offset
// (MainSettings.SyncSMPTEOffset, milliseconds).
//
// The transport's time-code code builds the full family on this; here
// stands the formatter that the engine tier's reports need. Any thread.
#pragma once

#include <cstdint>

// Flags: 0x1 or 0x100000 no sync offset; 0x2 hours:minutes:seconds only;
// 0x20 hours folded into the minutes. Rate 0 gives "00:00:00:00". Returns
// the number of characters written into out (at least 32 bytes).
int FormatSmpteSync(int rate, int64_t samples, char* out, unsigned flags);
