// The buffer switch's view of the engine's units (engine/ASIO/AsioUnits.h)
// over the output units and their device queue (engine/DeviceLayer.h) and
// the record units and their record buffers (record/RecordBuffers.h).
// Lives here because it needs both the engine and the record units.
//
// InstallAsioUnitTable: start-up, main thread. The table's members run on
// the driver thread inside the switch, which holds the device lock; they
// neither block nor allocate (the record buffers' overflow path aside,
// which allocates only while the recorder falls behind).
#pragma once

#include <cstdint>

// Makes the table the buffer switch's unit table (SetAsioUnitTable).
void InstallAsioUnitTable();

// Lost buffers counted against the output unit on pair `pair` while it was
// the clock master.
int32_t AsioOutputUnitLostBuffers(int pair);
