#include "core/ProgramState.h"

#include <atomic>

namespace {
std::atomic<uint32_t> g_programStateWord{0};
std::atomic<uint32_t> g_programOptionWord{0};
std::atomic<uint32_t> g_modeFlags2{0};
}

uint32_t GetProgramStateWord() { return g_programStateWord.load(); }
uint32_t SetProgramStateBits(uint32_t bits) { return g_programStateWord.fetch_or(bits); }
uint32_t ClearProgramStateBits(uint32_t bits) { return g_programStateWord.fetch_and(~bits); }

uint32_t GetProgramOptionWord() { return g_programOptionWord.load(); }
uint32_t SetProgramOptionBits(uint32_t bits) { return g_programOptionWord.fetch_or(bits); }
uint32_t ClearProgramOptionBits(uint32_t bits) { return g_programOptionWord.fetch_and(~bits); }

uint32_t GetModeFlags2() { return g_modeFlags2.load(); }
uint32_t SetModeFlags2Bits(uint32_t bits) { return g_modeFlags2.fetch_or(bits); }
uint32_t ClearModeFlags2Bits(uint32_t bits) { return g_modeFlags2.fetch_and(~bits); }
