// The engine's thread kinds and its audio device section.
//
// The playback thread and the ASIO buffer-switch thread register themselves
// when they start, so that any code can ask which of them it runs on (core
// reaches this through core/EngineHooks.h). AudioDeviceSection is taken by
// the ASIO host and the wave device code around device access.
//
// All functions may be called from any thread; GetAudioThreadKind never
// blocks and never allocates (it is called on the audio threads).
#pragma once

#include <cstdint>

#include "platform/base/Sync.h"

constexpr int kAudioThreadOther = 0;
constexpr int kAudioThreadPlayback = 1;
constexpr int kAudioThreadAsio = 2;

// Records the calling thread as the playback (1) or ASIO (2) thread; a
// later registration of the same kind replaces it. Other kinds are refused
// with a log line (false).
bool RegisterAudioThreadKind(int kind);
// Forgets the thread of a kind (when that thread ends).
void UnregisterAudioThreadKind(int kind);

// 2 on the ASIO buffer-switch thread, 1 on the playback thread, else 0.
int GetAudioThreadKind();

// The audio device section; MyInitializeCriticalSection (core/AccessLocks.h)
// applies the configured spin count to it.
extern plat::CriticalSection AudioDeviceSection;

// Hands GetAudioThreadKind and the device-section spin count to core. The
// program calls it at start-up, engine tests before they use core.
void InstallEngineHooks();
