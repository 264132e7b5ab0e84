// The recording's words that the main settings file sets: the flags word,
// the option flags and the record format type.
//
// The settings loader reaches them through core's settings hooks, which
// InstallRecordHooks installs; the recording reads them when it starts a
// take. Main thread only (loading and saving the settings, the recording
// dialog); the record thread only reads them while a take runs.
#pragma once

#include <cstdint>

// Bit 2 follows "Flags4" bit 0x40 and bit 4 follows "Flags" bit 0x1000000
// once the main settings file is loaded.
extern uint32_t RecordFlagsWord;
// The recording option flags and the recording options word that decides
// them (RefreshRecordOptionFlags).
extern uint32_t RecordOptionFlags;
extern uint32_t RecordOptionsWord;
// The current record format type; "DefaultRecordFormatType" of the main
// settings file is copied in after loading and taken back before saving.
extern int32_t RecordFormatType;

// Clears bits 0x204 of RecordOptionFlags and sets bit 4 unless
// RecordOptionsWord has bit 0x20.
void RefreshRecordOptionFlags();

// Hands the words above to the settings loader and saver. The program calls
// it at start-up, tests before they load settings.
void InstallRecordHooks();
