// Live take objects: while a take records into an arrangement (VIP), its
// object on the track grows with the data, so the arrangement shows the
// take as it arrives. In VIP record mode (punch recording) the object
// covers the take from its punch-in frame and stays 8192 samples behind
// the written end until the take is finished; otherwise it covers what the
// recording added, all takes of a recording growing in step. Objects under
// the newly covered part are cut away; a live object itself is never cut
// by that. When the object editing splits a live object the right part
// carries the take on, and a removed one is forgotten.
//
// The objects' colours come from the object palette by channel and a
// colour counter per track.
//
// Main thread (the recording's buffer processing and the record stop).
#pragma once

#include <cstdint>

struct InputDeviceEntry;
struct PlayListEntry;
struct ProjektInfo;

// How far a live take object stays behind the written end (samples).
constexpr int64_t kLiveTakeLag = 8192;

// The object palette of the arrangement views (256 entries 0x00RRGGBB);
// null while none is loaded.
extern const uint32_t* ObjectPalette;

// The palette entry (channelIndex x 16 + 20 + counter) modulo 256 as a
// colour 0x00BBGGRR; 0x804000 without a palette.
uint32_t GetObjectColor(int channelIndex, int colourCounter);

// The colour counter of a track (its index modulo 16), 0..15.
int GetTrackColourCounter(int trackIndex);
// The colour of the objects a stop makes for a kept take on the track: the
// track's colour counter counts up (wrapping after 15) and picks the
// palette entry by channel (stereo units: track index modulo 4; mono units:
// half of it, modulo 4). The objects of a child project (pi_Flags
// 0x4000000) keep 0x804000.
uint32_t NextTakeObjectColour(ProjektInfo* vip, int trackIndex, bool stereoUnit);

// Creates or extends the live object of target k; final: the take is
// finished, the object covers it whole. groupId: the group the object joins
// (0: one shared by the objects made for the same start).
void UpdateLiveTakeObject(InputDeviceEntry* unit, int k, int groupId, int final);

// The live object of target k on its track, or null.
PlayListEntry* FindLiveTakeObject(InputDeviceEntry* unit, int k);
// Whether the object is the live object of any unit's target.
bool IsLiveTakeObject(const PlayListEntry* object);

// Removes the live object of target k and the objects of its finished
// takes from the track (the takes are discarded).
void RemoveLiveTakeObjects(InputDeviceEntry* unit, int k);

// The live objects of every unit recording into the project, outside VIP
// record mode: all grow to the shortest length recorded.
void UpdateRecordObjects(ProjektInfo* project);

// The live objects of one unit of the project: each target's object
// covers `length` recorded frames (made when it has none); *created (may
// be null) counts the objects made here.
void UpdateUnitTakeObjects(ProjektInfo* project, InputDeviceEntry* unit, int64_t length,
                           int* created);
// Makes the live objects of a unit's targets that have none, over what
// they recorded; the objects of target 0 and 1 (null when none was made).
void CreateLiveTakeObjects(InputDeviceEntry* unit, PlayListEntry** object0,
                           PlayListEntry** object1);

// The object editing's calls: a split live object's right part takes the
// take over; a removed one is forgotten.
void ReplaceLiveTakeObjectId(ProjektInfo* project, PlayListEntry* newObject,
                             PlayListEntry* oldObject);
void ForgetLiveTakeObject(ProjektInfo* project, PlayListEntry* object);

// Installs UpdateRecordObjects as recordEngineHooks().updateRecordObjects
// and the two calls above as the object editing's live take hooks.
void InstallLiveTakeObjectHooks();
