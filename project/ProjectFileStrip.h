// The mixer chunks of tracks and of the master ("teq1".."teq4", the "tpq"
// sections, "tcmp" or "comp", "teco", a track's "tsur") read into and written from the
// channel records (AudioEffects/ChannelSettings.h).
//
// The reader keeps these chunks whole with the rest of a track's or the
// master's unread chunks; after a project is read, ReadStripChunks fills the
// records from them, and before it is written WriteStripChunks brings the
// kept bytes up to date, so every other kept byte goes back as it was read.
// A damaged chunk (wrong size, NaN or impossible words) leaves the record's
// defaults or a cleared section, with a log line. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct ChannelSettings;
struct SurroundPanSettings;
struct ProjektInfo;
struct SampleInfo;
struct PlayListEntry;

void ReadStripChunks(ProjektInfo* project);
void WriteStripChunks(ProjektInfo* project);

// The payload of one mixer chunk from a record (master: the master's
// chunk names). False when the id is not a mixer chunk or size differs
// from its form; out is then left alone.
bool StripChunkPayload(const ChannelSettings* cs, uint32_t id, bool master, uint8_t* out,
                       size_t size);
// The channel words of a track record ("trci", 788 bytes): the channel
// flag word (0), the volume (36), the pan (76), the output (88), the echo
// set-up's reverb range, reverb time and damping (120-128, floats), the
// gain (316; -65535 means missing), the module order (328, 20 bytes) and
// the equalizer's output gain (632, the masked word: the caller hands the
// record with it unmasked). The master track keeps its own flag word (with
// the master bit); an empty order gives the built-in one and a full one gets
// its end byte. An impossible word (a level below silence, a pan out of
// range, a NaN or unusable float) gets its default, with a log line; echo
// parameters a record never stored (all zero) keep the channel's.
void ReadTrciChannelWords(ChannelSettings* cs, const uint8_t* trci, bool masterTrack);

// The master's main values among the "PROI" words (1560 bytes): the flag
// word (500, stored without bit 0x20000000; the master's bits 0x20020000
// stay its own), the two level words (504 and 508, (word + 32768) / 65535
// as floats, read back as value x 65535 - 32767.9 truncated; a second word
// below -32768 follows the first) and the equalizer's output gain (1152,
// the masked word: the caller hands it unmasked). A NaN or impossible value
// gets its default (full level, the right level following, no equalizer
// gain), with a log line.
void ReadProiMasterWords(ChannelSettings* master, const uint8_t* proi);
// Writes into the words only what the master changed, so that a master
// read from them writes them back as they were.
void PutProiMasterWords(uint8_t* proi, const ChannelSettings* master);
// Writes the words the record changed (a record read from the bytes leaves
// them as they are).
void PutTrciChannelWords(uint8_t* trci, const ChannelSettings* cs, bool masterTrack);

// The track's surround chunk ("tsur", 636 bytes, 159 words) from the
// channel's surround panning record and back: words 0-23 from the main
// part (static positions, fade, LFE and display words, the main part's
// last word), 24-94 from the extension part (speaker offsets, source mode,
// panner mode, parallel vector, centre level, speaker mutes, pan law
// level) but for word 56, the main part's field zoom; 95-158 the matrix
// gains. The window, run-time block, automated
// positions, delays and speaker levels are not stored.
constexpr size_t kTrackSurroundBytes = 636;
void PackTrackSurround(const SurroundPanSettings& s, uint8_t* out);
void UnpackTrackSurround(const uint8_t* in, SurroundPanSettings* s);
// What a reader takes for words a short chunk does not give.
void TrackSurroundReaderDefaults(uint8_t* out);

// Reads one mixer chunk into a record; false when the id is not one.
bool ReadStripChunk(ProjektInfo* project, ChannelSettings* cs, uint32_t id, bool master,
                    const uint8_t* data, size_t size);

// One send of the channel's send list ("taux", 32 bytes): word 0 its index,
// words 1-3 the entry (target, flags, gain), the rest zero.
constexpr size_t kTauxBytes = 32;
// Brings a kept "taux" payload up to date from the record's entry of its
// index (only the words that changed); false when the record has no such
// entry.
bool PutTauxEntry(uint8_t* data, size_t size, const ChannelSettings* cs);
// Marks in present the send indexes that the kept chunks of a block (from
// offset from on) already hold.
bool StoredTauxIndexes(const uint8_t* block, int32_t bytes, size_t from,
                       std::vector<bool>* present);

// An object's equalizer bands ("oequ", 84 bytes: index, the band's first
// three words, its section's first 14 words, its type, two trailing words),
// dynamics ("ocmp") and echo ("oeco", with the set-up's parameters) read
// into its records; a record is made only when the chunk gives it
// something to do (a band other than the default, an active or switched-on
// dynamics record, any echo). False when the id is not one of them.
bool ReadObjectStripChunk(ProjektInfo* project, PlayListEntry* object, uint32_t id,
                          const uint8_t* data, size_t size);
// The payload of one object chunk from the object's records; current is
// the chunk as it stands (its band index and trailing words), or null.
// False when the object has no record for it.
bool ObjectStripChunkPayload(const PlayListEntry* object, uint32_t id, const uint8_t* current,
                             uint8_t* out, size_t size);
// Whether the object's kept chunks hold one of this id.
bool KeptObjectHoldsChunk(const PlayListEntry* object, uint32_t id);
