// The side-chain recording that effect dialogs use to capture what an effect
// receives in the arrangement: the arrangement is bounced while the effect
// fills a record buffer, and the buffer becomes a new wave project
// (IProjectAccess operation 14).
//
// The bounce and the record file lie in the user's private folder
// (SideChainWorkFolder), never in the shared temporary folder, so another
// user cannot plant or read them. Main thread only.
#pragma once

#include <cstdint>
#include <string>

class IAudioEffect;
struct ProjektInfo;

// The five fields the caller of SideChainRecordAndBounce hands over; the
// effect fills them during the bounce. formatFlags bit 0: 32-bit samples
// (else 16-bit), bit 1: two channels.
struct SideChainRecordBuffer {
  int64_t* recordedBytes = nullptr;
  int32_t* valid = nullptr;
  uint8_t** buffer = nullptr;
  int64_t* size = nullptr;
  int32_t* formatFlags = nullptr;
  bool Complete() const { return recordedBytes && valid && buffer && size && formatFlags; }
};

inline constexpr unsigned kSideChainBounceMode = 0x8000000;
inline constexpr uint32_t kTextNoValidSamples = 41691;
inline constexpr uint32_t kTextNoSamples = 41690;

// The user's private folder of the side-chain files ($XDG_DATA_HOME/Orvanta/
// SideChain/, mode 0700), created when missing; with a final '/'. Empty
// when it cannot be made private.
std::string SideChainWorkFolder();

// Bounces the project's span from its range left over `length` samples
// (cut at the project's end) while the effect records into `record`, then
// makes the record project. `sampleRate` 0 is the mixer project's rate.
// Null (with the messages the recording calls for) when nothing usable was
// recorded.
ProjektInfo* SideChainRecordAndBounce(ProjektInfo* project, IAudioEffect* effect, int sampleRate,
                                      int64_t length, void* record);

// The record project of a filled buffer: only when the byte count is above
// 0 and the valid flag is 1. Null otherwise.
ProjektInfo* MakeSideChainRecordProject(const SideChainRecordBuffer& record, int sampleRate);
