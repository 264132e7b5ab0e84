// Deferred posting of window messages from the ASIO callback thread.
//
// With setting IndirectAsioPost on (1 or 2) the ASIO buffer-switch thread
// does not post window messages itself: PostMessageDeferred writes them into
// a ring of 50000 entries, and they are posted later, in order, by
// FlushDeferredMessages: with setting 1 by the ASIO thread at the end of its
// callback (mode 2), with setting 2 by the main thread's timer and the
// recording engine (mode 0), or before the next post from another thread.
//
// The ring exists only while the ASIO driver runs (AllocDeferredMessageRing
// when it starts, FreeDeferredMessageRing when it stops). It has one writer,
// the ASIO thread, and takes no lock: PostMessageDeferred never blocks and
// never allocates. When the writer is a full ring ahead of the reader the
// message is dropped and counted (DeferredMessagesDropped), never written
// over an entry not yet posted. A flush that finds another flush running
// leaves the ring to it, so every entry is posted once.
#pragma once

#include <cstdint>

#include "core/ShellHooks.h"

constexpr int kDeferredMessageRingEntries = 50000;

// Setting IndirectAsioPost: 0 off (default), 1 or 2 as above.
int IndirectAsioPostSetting();
void SetIndirectAsioPostSetting(int value);

// 1 when the message was posted or queued, 0 when posting failed or the
// ring was full.
int PostMessageDeferred(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Mode 0 flushes only with the setting at 2 or more, mode 2 only with the
// setting at 1, other modes always. Nothing happens without a ring.
void FlushDeferredMessages(int mode);

// The ring starts empty; no effect when it exists. False when its
// memory (type 50) could not be had.
bool AllocDeferredMessageRing();
// Posts what is still queued, then frees the ring. Call after the ASIO
// thread has stopped writing.
void FreeDeferredMessageRing();

// Messages dropped because the ring was full, since the program started.
int64_t DeferredMessagesDropped();
// Messages queued and not posted yet.
int32_t DeferredMessagesPending();
