// Play speed and the play-context table.
//
// When the speed changes while several output units play, every unit must
// take the new speed at the same point of its rendered stream or the
// outputs drift apart. The table keeps one context per registered unit
// (its render position, speed and direction) and up to ten pending speed
// changes, each stamped with the render position of the most advanced unit
// when it was made; a unit takes a change once its own render position
// reaches the stamp.
//
// Every operation but the plain read of the current speed (GetPlaySpeed(0))
// takes the table's section. Register and unregister run on the main
// thread (they allocate); AdvancePlayContext and the per-unit queries run
// on the rendering threads and never allocate (the pending list is fixed).
#pragma once

#include <atomic>
#include <cstdint>

struct PlayUnit;
struct ProjektInfo;

// The raw speed while the engine runs in live-input mode (else 1.0).
extern std::atomic<double> LiveInputSpeed;

constexpr int kMaxPendingSpeedChanges = 10;
constexpr uint32_t kPiOptionPracticeMode = 0x2000000;
constexpr uint32_t kPiOutputChildProject = 0x4000000;

// Kind 0 (and 2 outside live-input mode): the current speed, without the
// lock; kind 1 (and 2 in live-input mode): LiveInputSpeed quantised to
// +-2, 1, 0.5 ... 1/32 or 0. Any thread.
double GetPlaySpeed(int kind);
// Main thread.
void SetPlaySpeed(double speed);
// The target becomes minus the current speed. Main thread.
void ReversePlayDirection();

// 0 for no unit, else 1 when the unit has a context afterwards. Main thread.
int RegisterPlayContext(PlayUnit* unit);
// 1 when a context was removed. The last one takes the pending changes
// with it; base and current speed become the target. Main thread.
int UnregisterPlayContext(PlayUnit* unit);
// Once per buffer of the unit: takes the speed that applies to its next
// buffer, sets the unit's stateBits 0x10/0x4 for a direction or stop/start
// change, and advances its render position by framesToRender. 1 when the
// unit has a context. Rendering threads.
int AdvancePlayContext(PlayUnit* unit);
// The context's speed; the current speed without one; 1.0 for no unit.
double GetUnitPlaySpeed(PlayUnit* unit);
// The marks of the unit's last advance (0 without a context).
uint8_t GetUnitDirectionChanged(PlayUnit* unit);
uint8_t GetUnitSpeedChanged(PlayUnit* unit);
// Removes every context and pending change. Main thread.
void ClearPlayContexts();

// For tests and diagnostics: the pending changes and the base speed.
int GetPendingSpeedChangeCount();
double GetBaseSpeed();

// The project's practice-mode bit ("Übungsmodus"): set only for a virtual
// project that is not a child project. A null project means the mixer's.
// Main thread.
void SetPracticeMode(int on, ProjektInfo* project);
int IsPracticeMode(ProjektInfo* project);
