// The records of the project model and the element pools of its list entries.
//
// A project (ProjektInfo) is a wave project (kind 1: channels of one
// recording) or a virtual project (kind 2: tracks with objects). Its
// channels and tracks are SampleInfo records; a sample owns its BlockEntry
// list and, when bound to a file, its SampleExtension (si_Extension). Objects
// (PlayListEntry), undo references (UndoPlayListEntry) and markers
// (MarkerListEntry) share their head (list node, use-lock word, kind byte),
// so mixed lists are walked by the kind byte. Curve points are
// RubberListEntry records.
//
// Ownership: a project owns its samples, range and marker entries and undo
// copies; a sample owns its blocks, its objects and its file record; an
// object lives while ple_RefCount > 0 (undo copies share objects by taking
// references). Attached records (extensions, MIDI maps, long names) are made
// on first use by their getters and freed with their owner.
//
// The list entries come from pools that grow in chunks and never shrink;
// a take or give-back is one list step under list lock 0 (curve points:
// the whole take under list lock 0; peak pool 0: list lock 6). These are
// memory records only: nothing here is written to a file as it stands.
// Callable from any thread that holds the locks the fields' users name.
#pragma once

#include <cstdint>

#include "core/Lists.h"
#include "core/MidiRecords.h"
#include "core/TrackMidiSettings.h"
#include "core/TrackView.h"

namespace plat {
class File;
}

constexpr int kPathBytes = 260;

// --- Project -----------------------------------------------------------------

struct RangeInfo {
  int64_t ri_Left;
  int64_t ri_Right;  // exclusive
  int32_t ri_Top;
  int32_t ri_Bottom;
  int32_t ri_StartChannel;
  int32_t ri_EndChannel;
};

// The loop-information block of the program's own "mede" chunk, kept as the
// 176 bytes of the file (fields are read and written by offset, see
// core/WaveMetadata.h).
struct MedeInfo {
  uint8_t bytes[176];
};

constexpr int kInfoTextCount = 9;

struct SampleInfo;
struct MarkerListEntry;

struct ProjektInfo {
  ListNode pi_Node;
  int32_t pi_UseLock;
  char pi_Name[kPathBytes];
  char pi_AudioExt[8];
  ListHead pi_Samples;
  ListHead pi_Ranges;
  int32_t pi_RangeCount;
  ListHead pi_Markers[2];
  int32_t pi_MarkerCount[2];
  void* pi_CurrentEntry;
  ListHead pi_UndoList;
  int32_t pi_UndoCount;
  int32_t pi_RedoCount;
  ListHead pi_WaveUndoList;
  int32_t pi_WaveUndoCount;
  int32_t pi_WaveUndoPosition;
  int32_t pi_VisibleStartChannels[3];
  int32_t pi_VisibleEndChannels[3];
  float pi_DisplayScale[3];
  int32_t pi_Displays;
  int32_t pi_CurrentDisplay;
  int32_t pi_OptionSet;
  // The view flags, the project word after the option set (kept in undo
  // copies and in the project file's "PROI" at offset 12); see
  // kPiViewProtectedNew.
  uint32_t pi_ViewFlags;
  int64_t pi_Length;
  int32_t pi_SampleBytes;
  int32_t pi_Kind;  // 1 wave project, 2 VIP
  uint32_t pi_Flags;
  int32_t pi_BeatsPerBar;
  int32_t pi_BeatUnit;
  double pi_Tempo;
  float pi_Tuning;
  int32_t pi_TicksPerQuarter;
  double pi_SamplesPerBeat;
  int32_t pi_TimeFormat;
  void* pi_TrackSetting;
  char pi_Path[kPathBytes];
  char pi_UndoName[360];
  RangeInfo pi_RangeInfo;
  int32_t pi_HasFileName;
  int32_t pi_Changes;
  uint32_t pi_State;
  uint32_t pi_Options;
  void* pi_Frame;
  void* pi_Template;
  int32_t pi_TemplateIndex;
  uint32_t pi_CreatedTime;
  uint32_t pi_ChangedTime;
  int32_t pi_AutoFade;
  void* pi_ExtData;
  ListHead pi_OwnedProjects;
  int32_t pi_OwnedCount;
  ListHead pi_AuxProjects;
  int32_t pi_AuxCount;
  void* pi_VipInfo;
  void* pi_LockFile;
  char pi_LockPath[kPathBytes];
  void* pi_MasterSettings;
  int32_t pi_UndoKeep;
  void* pi_CdData;
  int32_t pi_ProjectId;
  int32_t pi_ProjectIdMark;
  uint32_t pi_Flags2;
  uint32_t pi_Flags3;
  int32_t pi_Mode;
  int32_t pi_SampleRate;
  int32_t pi_CurrentTrack;
  // Metadata carried in sample and project files (core/WaveMetadata.h).
  char* pi_InfoTexts[kInfoTextCount];
  uint8_t* pi_SamplerChunk;  // 36-byte header + 24 bytes per loop
  MedeInfo pi_MedeInfo;
  int32_t pi_ChrpValues[3];
  // Set by every edit of the metadata above or of the markers and ranges
  // (MarkWaveMetadataChanged); the metadata is written back to the sample
  // file only while it is set, and a write or a read of the file clears it.
  int32_t pi_MetadataChanged;
  // The fingerprint of the metadata chunks as the last read or write of the
  // sample file left them (valid while pi_MetadataStamped is set): an edit
  // that bypasses MarkWaveMetadataChanged (the range, the loop and tempo
  // blocks, the marker lists changed in place) still counts as a change.
  uint64_t pi_MetadataStamp;
  int32_t pi_MetadataStamped;
  // The file's INFO items other than the nine texts (id, size, body and pad
  // as read), written back behind them; new[]'d, freed with the record.
  uint8_t* pi_OtherInfoItems;
  int32_t pi_OtherInfoBytes;
  int32_t pi_VerticalLock;  // 1: the selection always spans the whole height
  // A VIP in wave mode: the wave project it edits (core/WaveMode.h).
  ProjektInfo* pi_LinkedWave;
  // The engine's words (engine/RenderCore.h, engine/PlayPosition.h):
  // play-mode word (0x10 reverse play, 0x800000 data readable while
  // edited), output-mode word (0x40 mono fold, 0x800 and 0x1000 channel
  // silence, 0x4000000 child project), edit-lock word (nonzero: the sample
  // blocks are being edited).
  uint32_t pi_PlayMode;
  uint32_t pi_OutputMode;
  int32_t pi_EditLock;
  // Project file state: the path the file was written under (its "SVIP"
  // header), the second position pair of the header, the source number the
  // last write or read gave this wave project (-1 none), and the two grids of
  // view slots (grid, display, slot, 14 words; word 7 is not stored).
  char pi_SavedPath[kPathBytes];
  int64_t pi_SecondRange[2];
  int32_t pi_SourceNumber;
  int32_t pi_ViewSlots[2][3][4][14];
  // The MIDI object list, score view, drum map and side-chain chunks of the
  // project file ("mpli", "scvh", LIST "mdrl", LIST "schl"), whole, kept to
  // be written back until the MIDI, score and effect services keep them
  // (project/ProjectFileMidi.h). Freed with the record.
  uint8_t* pi_FileChunks;
  int32_t pi_FileChunkBytes;
  // The "PROI" words of the last read or write that the model keeps nowhere
  // else (project, video, CD, synchronisation and master words), written
  // back as they were; pi_InfoVersion is the file version they came from
  // (0: none read).
  uint8_t pi_InfoWords[1560];
  int32_t pi_InfoVersion;
  // The master section, instrument slot and master effect chunks of a
  // project file, kept whole until the mixer and the plug-in hosts take
  // them (project/ProjectFileMaster.h). Freed with the record (type 8).
  uint8_t* pi_MasterChunks;
  int32_t pi_MasterChunkBytes;
  uint8_t* pi_PluginChunks;
  int32_t pi_PluginChunkBytes;
  // The mixer snapshot slots 0 to 7 and the two temporary slots 8 and 9:
  // a mixer setup file compressed with zlib (data type 18).
  struct MixerSnapshot {
    uint32_t flags;  // bit 0 used
    char name[30];
    int32_t rawBytes;
    int32_t dataBytes;
    uint8_t* data;
  } pi_Snapshots[10];
  int32_t pi_SnapshotTurn;  // the temporary slot used next (0 or 1)
  // A virtual project's own record folder (path id 43), MyMalloc'd; null
  // when it has none (core/PathTable.h).
  char* pi_RecordFolder;
  // A MIDI source project's events, the events of a running recording pass
  // and their SysEx bodies (core/MidiRecords.h), freed with the record;
  // midiLengthQuarters: the source's length in quarters (0 unknown).
  MidiEventArray midiEvents;
  MidiEventArray midiRecordEvents;
  SysExList sysExList;
  double midiLengthQuarters;
  // The drum maps of a virtual project (DrumMap), their count and the
  // highest id handed out. Freed with the record.
  ListHead drumMaps;
  int32_t drumMapCount;
  int32_t lastDrumMapId;
  // The tempo map (MIDI/TempoMap.h): the base tempo record before the first
  // tempo marker (made on first use, freed with the record), the tempo
  // flags (bit 0: the map is switched off), the tempo options, the snap
  // flags (bit 0 snap on, bit 2 whole divisions) and the snap division.
  MarkerListEntry* pi_BaseTempo;
  uint32_t pi_TempoFlags;
  uint32_t pi_TempoOptions;
  uint32_t pi_SnapFlags;
  int32_t pi_SnapDivision;
  // A MIDI source project's counts (MIDI/MidiSourceProjects.h): file
  // tracks, tracks with events, note-ons; the project it was copied from,
  // its number among copies, the purges in a row that found it unused and
  // its flags (kMidiSourceKeep, kMidiSourceNotInUse). A virtual project's
  // MIDI source projects (midiSources, midiSourceCount of them in a block
  // of midiSourceCapacity pointers, freed with the record; the sources
  // themselves go with DeleteProjekt) and its edit word for them
  // (kMidiPurgeLock).
  int32_t midiTrackCount;
  int32_t midiUsedTracks;
  int32_t midiNoteCount;
  ProjektInfo* midiOrigin;
  int32_t midiSourceNumber;
  int32_t midiUnusedCount;
  uint32_t midiSourceFlags;
  ProjektInfo** midiSources;
  int32_t midiSourceCount;
  int32_t midiSourceCapacity;
  uint32_t midiEditFlags;
  // A MIDI source project's state word as project files carry it (-1 for
  // sources the import and the copies make).
  int32_t midiStateWord;
  // The take counter of a recording into the project: the last take number
  // a take name used (0: not yet determined). It only grows.
  int32_t pi_TakeCounter;
  // The usage mark of a wave project an effect opened for its own use (-1
  // none): the effect host clears all marks, effects set them, and the
  // project access closes the marked ones (AudioEffects/ProjectAccess.h).
  int32_t pi_UsageMark;
};
constexpr uint32_t kMidiSourceKeep = 0x10;
constexpr uint32_t kMidiSourceNotInUse = 0x80000000u;
constexpr uint32_t kMidiPurgeLock = 0x4000000;
constexpr uint32_t kPiStateOwnedByVip = 0x40000;

constexpr int kProjektKindWave = 1;
constexpr int kProjektKindVip = 2;
constexpr uint32_t kPiFlags2WriteMetadata = 0x4000;
constexpr uint32_t kPiFlags2BeingDeleted = 0x2000;
constexpr uint32_t kPiFlags2KeepOpen = 0x20000000;  // not closed with an unused VIP
// pi_ViewFlags: a new wave project made protected because the program
// option asks that of every new wave project.
constexpr uint32_t kPiViewProtectedNew = 0x8000000;

// --- Sample and its file record ----------------------------------------------

// The chunk information of the multimedia file layer (core/RiffFile.h).
struct MMCKINFO {
  uint32_t ckid;
  uint32_t cksize;
  uint32_t fccType;
  uint32_t dwDataOffset;
  uint32_t dwFlags;
};
constexpr uint32_t MMIO_DIRTY = 0x10000000;

class MmioFile;
using HMMIO = MmioFile*;

// The 16-byte PCM format record of a "fmt " chunk.
struct WaveFormat {
  uint16_t wFormatTag;
  uint16_t nChannels;
  uint32_t nSamplesPerSec;
  uint32_t nAvgBytesPerSec;
  uint16_t nBlockAlign;
  uint16_t wBitsPerSample;
};

constexpr int kMaxSplitParts = 16;

// One file of a large split wave (part 0 is the main file).
struct SplitPart {
  HMMIO mmio;             // parts 1 and up; part 0 uses se_Mmio
  plat::File* diskCache;  // the disk cache's handle on the part
  char ext[8];
  MMCKINFO riff, fmt, data;
  int64_t first;  // first data byte, in the sample's data byte space
  int64_t end;    // end data byte, exclusive
};

struct SampleExtension {
  char se_Path[kPathBytes];
  HMMIO se_Mmio;
  uint32_t se_DataOffset;
  MMCKINFO se_RiffChunk;
  MMCKINFO se_FmtChunk;
  MMCKINFO se_DataChunk;
  WaveFormat se_Format;
  int64_t se_FileTime;  // last-write time (ns since 1970) restored on close; 0 none
  uint8_t* se_ExtraChunks;
  uint32_t se_ExtraSize;
  int32_t se_SplitParts;
  SplitPart se_Parts[kMaxSplitParts];  // se_Parts[0].end is the split limit
  plat::File* se_Handle;               // the file when held with 64-bit I/O (0x20000)
  void* se_Reader;
  int32_t se_ReaderKind;
  void* se_Owner;
  // The file's sample kind: 1 integer PCM, 3 IEEE float (0: as si_Bits says,
  // float for 32 bits). A 32-bit integer file is held as floats in memory.
  uint16_t se_FileKind;
  // The file's own "fmt " body beyond the 16 common bytes (an extensible
  // header's size word, valid bits, channel mask and sub-format), kept so a
  // changed file is written back with them.
  uint16_t se_FmtExtraSize;
  uint8_t se_FmtExtra[24];
  // Set when the samples or the size changed: only then is the header
  // written back. A file nobody changed is left byte for byte as it was.
  uint8_t se_Changed;
  // The file came as RF64: it is written back as RF64.
  uint8_t se_KeepRF64;
  // The chunks behind the data were too large to be kept in memory: the
  // metadata, written there, would destroy them, so it is not written.
  uint8_t se_TrailingNotKept;
  // The file's own metadata chunks were read into the project (a source
  // opened from its file): written back, the project's chunks replace the
  // file's, wherever they stood.
  uint8_t se_MetadataRead;
};

inline constexpr int kMaxTrackInputRoutes = 16;

struct SampleInfo {
  ListNode si_Node;
  int32_t si_UseLock;
  ListHead si_BlockList;
  int32_t si_Blocks;
  int64_t si_Size;
  int32_t si_SampleBytes;
  int32_t si_FileBytes;
  int32_t si_Bits;
  int32_t si_MinValue;
  int32_t si_MaxValue;
  uint32_t si_Flags;
  int32_t si_SampleRate;
  int32_t si_Channels;
  int32_t si_OverviewLevel;
  int32_t si_Users;
  ListHead si_Cursors;
  int32_t si_CursorCount;
  SampleInfo* si_Overview;
  TrackView si_Displays[3];
  SampleExtension* si_Extension;
  ListHead si_Objects;
  int32_t si_ObjectCount;
  ListHead si_AuxList;
  int32_t si_AuxCount;
  ListHead si_Curves;
  int32_t si_CurveCount;
  int32_t si_CurrentCurve;
  void* si_TrackExt;
  char si_Label[128];
  uint32_t si_Flags2;
  uint32_t si_State;
  int32_t si_TrackIndex;
  int32_t si_TrackNumber;
  int32_t si_FolderTracks;
  char si_Name[kPathBytes];
  int32_t si_MidiOutDevice;
  int32_t si_MidiInDevice;
  void* si_MidiPlayer;
  void* si_MidiName;
  void* si_MidiData;  // the track MIDI engine record
  int32_t si_TrackKind;
  ListHead si_Events;
  int32_t si_EventCount;
  uint32_t si_Identity;
  int32_t si_TrackId;
  uint8_t* si_Buffer;
  int32_t si_BufferBytes;
  int32_t si_CurveView;
  // The track's mute and solo word (engine/TrackAudibility.h): 0x1 mute,
  // 0x4 solo, 0x10 muted by another track's solo, 0x100 record-armed,
  // 0x400 folder track.
  uint32_t si_TrackFlags;
  // The track's part of a project file that no reader of this program takes
  // (the mixer's and other services' chunks), kept to be written back as
  // read (project/ProjectFileTracks.h). Freed with the record.
  uint8_t* si_FileChunks;
  int32_t si_FileChunkBytes;
  // The drum map of the track (DrumMap id, 0 none).
  int32_t drumMapId;
  // The track's MIDI settings and play state (core/TrackMidiSettings.h).
  TrackMidiSettings si_Midi;
  // The track's record input (input number 0..127) and channel mode (1
  // left, 2 right, 4 stereo, 8 mono mix of both channels; 0 reads as 4).
  int32_t si_RecordInput;
  int32_t si_RecordChannelMode;
  // The track words of the track helpers (AudioEffects/TrackHelpers.h).
  // The input routing table: si_InputRouteCount entries of three words,
  // the third the source (low byte the input device or instrument number,
  // 0 and -1 none; bits 16 to 23 the first channel).
  int32_t si_InputRouteCount;
  int32_t si_InputRoutes[kMaxTrackInputRoutes][3];
  // The size code per arranger view: 0 default, above 0 the size as a
  // fraction of the default size x 32768, -1 minimised, -2 and -3 hidden,
  // below -3 hidden with the negated former size.
  int32_t si_SizeCodes[3];
  // The automation mode: -1 off, 0 read, 1 touch, 2 to 4 the further write
  // modes; 0x100 pauses a write mode.
  int32_t si_AutomationMode;
  // The 1-based software instrument the track plays (0 none, negative an
  // effect plug-in played through MIDI).
  int32_t si_Instrument;
  // Derived by UpdateTrackFolders: the folder depth and the running number
  // among the visible ordinary tracks.
  int32_t si_FolderDepth;
  int32_t si_ShownNumber;
};

// si_Flags
constexpr uint32_t kSiRam = 0x1;
constexpr uint32_t kSiDisk = 0x2;
constexpr uint32_t kSiWaveFile = 0x20;
constexpr uint32_t kSiMono = 0x40;
constexpr uint32_t kSiStereo = 0x80;
constexpr uint32_t kSiHasSplitParts = 0x4000;
constexpr uint32_t kSiRF64Handle = 0x20000;
// With kSiWaveFile: a new file replaces an existing one whose last-write
// time is kept and given back on close.
constexpr uint32_t kSiKeepFileTime = 0x10000000;
constexpr uint32_t kSiCompressed = 0x20000000;
// si_Flags2, si_State
constexpr uint32_t kSiReadOnly = 0x20000;
constexpr uint32_t kSiStateIoError = 4;
constexpr uint32_t kSiStateErrorsExpected = 8;
constexpr uint32_t kSiStateBeingDeleted = 0x10;

// The track of the project with that identity pair (si_Identity,
// si_TrackId; the same in a project and its undo copies), or null.
SampleInfo* FindTrackByIdentity(ProjektInfo* project, uint32_t identity, int32_t id);

// Bytes a sample value takes in a file: 3 for 24 bits (packed), else
// si_SampleBytes. The header writer, the data size and the sample file I/O
// all use this, so sizes and layout agree.
int32_t FileBytesPerValue(const SampleInfo* sample);
// A 32-bit sample whose file holds integer PCM (memory holds floats).
bool IsInt32File(const SampleInfo* sample);
// The format tag the sample's file carries: 1 integer PCM, 3 IEEE float.
uint16_t SampleFormatTag(const SampleInfo* sample);

struct BlockEntry {
  ListNode be_Node;
  int32_t be_Word;
  uint8_t* be_Memory;
  int32_t be_MemBytes;
  int32_t be_Word2;
  int64_t be_Start;
  int64_t be_End;
  uint32_t be_Flags;
  int32_t be_Word3;
  int64_t be_ByteStart;
  int64_t be_ByteEnd;
  void* be_Page;  // the PageEntry the block is (or was last) mapped into
};
constexpr uint32_t kBeRam = 1;
constexpr uint32_t kBeNoRead = 4;
constexpr uint32_t kBeReadError = 8;

// --- List entries of one family ------------------------------------------------

constexpr uint8_t kEntryObject = 0;
constexpr uint8_t kEntryUndoRef = 1;
constexpr uint8_t kEntryMarker = 3;
constexpr uint8_t kEntryMarker2 = 4;

constexpr int kShortNameBytes = 30;
constexpr int kLongNameBytes = 128;

struct ObjectMidiMap;

struct PlayListEntry {
  ListNode ple_Node;
  int32_t ple_UseLock;
  uint8_t ple_Kind;
  int32_t ple_Id;
  void* ple_UndoTarget;
  int32_t ple_RefCount;
  char* ple_Name;
  SampleInfo* ple_Sample;
  ProjektInfo* ple_Project;
  int64_t ple_SourceStart;
  int64_t ple_SourceEnd;
  int64_t ple_StartZeit;
  int64_t ple_EndZeit;
  int32_t ple_VRangeLow;
  int32_t ple_VRangeHigh;
  int32_t ple_Offset;
  char ple_ShortName[kShortNameBytes];
  uint32_t ple_Colour;
  uint32_t ple_Colour2;
  uint32_t ple_Flags;
  uint32_t ple_Flags2;
  uint16_t ple_Group;
  uint16_t ple_SavedGroup;
  int32_t ple_FadeIn;
  int32_t ple_FadeOut;
  int32_t ple_FadeWord;  // 0xFFFF at creation
  int64_t ple_SourceMin;
  int64_t ple_SourceMax;
  int32_t ple_SourceWord;  // -1 at creation
  float ple_Tempo;
  int32_t ple_InsertWords[2];
  double ple_PanX;
  double ple_PanY;
  int64_t ple_SavedRanges[4];
  float ple_RateFactor;
  void* ple_Attachments[5];
  uint32_t ple_Options;
  void* ple_Equalizer;
  void* ple_Dynamics;
  void* ple_Echo;  // the object's echo block (AudioEffects/ObjectEcho.h)
  ObjectMidiMap* ple_MidiMap;
  uint32_t ple_Flags3;
  ListHead ple_Curves;
  int32_t ple_CurveCount;
  int32_t ple_CurveWord;  // -1 at creation
  void* ple_Plugins;
  void* ple_EffectChain;
  int32_t ple_EffectCount;
  void* ple_Owned;
  int32_t ple_SourceIndex;
  void* ple_Ext;
  int32_t ple_Volume;  // 65535 is unity; 0xFFFF at creation
  // Work mark of the object edits: bit 0 the left and bit 1 the right
  // object of the crossfade being edited; the nudge order writes the same
  // bits (1 the earliest selected object, 2 a later one, 3 the only one).
  uint8_t ple_CrossfadeMark;
  // The renderer's fields (engine/ObjectRender.h). ple_AudibleEnd is the end
  // used for rendering, kept by the overlap computation; 0 (not yet
  // computed) reads as ple_EndZeit. Fade curvatures -100..100. ple_State:
  // render and edit states (kPleState... in engine/ObjectRender.h). ple_Pan
  // -32768..32767 and ple_Pan2, the second pan, width or gain offset of the
  // pan step. The loop range and the reverse end are source positions in
  // project samples (reverse end 0: the source's end). ple_SilentFrames
  // counts silent frames for the silence detection.
  int64_t ple_AudibleEnd;
  int16_t ple_FadeInCurve;
  int16_t ple_FadeOutCurve;
  uint32_t ple_State;
  int32_t ple_Pan;
  float ple_Pan2;
  int64_t ple_LoopStart;
  int64_t ple_LoopEnd;
  int64_t ple_ReverseEnd;
  int32_t ple_SilentFrames;
  // The object's chunks of a project file that no reader of this program
  // takes (its equalizer, dynamics, echo, MIDI settings, effect chain and
  // instrument chunks), whole with headers and pad bytes, kept to be written
  // back as read (project/ProjectFileObjects.h). Freed with the record.
  uint8_t* ple_FileChunks;
  int32_t ple_FileChunkBytes;
  // The number of the MIDI object the object plays from, as read (0 none).
  int32_t ple_MidiObject;
  // The object's cache of its tempo/pitch effect's settings, kept while no
  // effect exists and pushed into a new one (AudioEffects/ObjectTempoPitch.h):
  // formant factor, automation smoothing time, the option bits (0x1 auto or
  // patched, 0x2 formant correction, 0x4 automation, 0x8 slice-wise rate
  // conversion, 0x10 high-quality grains), harmonizer voices and offset.
  float ple_FormantFactor;
  float ple_Smoothing;
  uint32_t ple_TempoOptions;
  int32_t ple_HarmonyVoices;
  float ple_HarmonyOffset;
};

struct UndoPlayListEntry {
  ListNode uple_Node;
  int32_t uple_UseLock;
  uint8_t uple_Kind;
  PlayListEntry* uple_Target;
};

struct MarkerListEntry {
  ListNode mle_Node;
  int32_t mle_UseLock;
  uint8_t mle_Kind;
  int64_t mle_Start;
  int64_t mle_End;
  int32_t mle_CueId;
  uint32_t mle_Flags;
  char* mle_Name;
  char mle_ShortName[kShortNameBytes];
  uint8_t* mle_CdText;  // 1544 bytes
  char* mle_Extra;      // 260 bytes
  // mle_CueId doubles as the marker's number (CD track number, beats per
  // bar of a tempo marker) and mle_Flags holds its source bits; the kind and
  // tempo words and the CD and tempo values follow.
  // A stored range keeps its vertical extent in mle_CueId and mle_Number2
  // and its own flags (0x40 point marker, core/RangeShortcuts.h) with the
  // source bits in mle_Flags; mle_KindFlags is its kind word, and with
  // kMarkerFromFile mle_TempoFlags holds the cue identifier it has in its
  // sample file (RangeCueId, core/WaveMetadata.h).
  int32_t mle_Number2;  // sub-index within the track; beat unit
  uint32_t mle_KindFlags;
  uint32_t mle_TempoFlags;
  char mle_Isrc[13];
  double mle_BarPosition;
  double mle_QuarterPosition;
  double mle_Tempo;
  double mle_TempoSlope;
  // A stored range's take offset (64-bit) and two further words of its
  // project file record, kept as read.
  int64_t mle_TakeOffset;
  int32_t mle_RangeWords[2];
  // The tempo map's words of a tempo marker (MIDI/TempoMap.h): the position
  // of the next tempo marker (-1 none) and a work word; neither is stored.
  int64_t mle_NextTempoPosition;
  uint32_t mle_TempoWork;
};
constexpr uint32_t kMarkerFromFile = 0x100;

struct RubberListEntry {
  ListNode rle_Node;
  int64_t rle_Position;
  float rle_Value;
  int32_t rle_Kind;
  double rle_Position2;
};

// The part of an automation curve that the pool code and the track curve
// functions touch. rc_Id is the curve's target (CurveId, core/TrackCurves.h).
// rc_Users counts the curve itself and every curve that uses its points
// (flag 0x800, rc_SharedSource); records are made and disposed of only
// through core/TrackCurves.h, which keeps that count.
struct RubberCurve {
  ListNode rc_Node;
  ListHead rc_Points;
  int32_t rc_PointCount;
  int32_t rc_Users;
  uint32_t rc_Flags;  // 1 active, 2 visible
  int32_t rc_Id;
  RubberListEntry* rc_CachedPoint;
  int64_t rc_CachedPosition;
  // The fields of the curve operations (project/RubberCurves.h).
  char rc_Name[30];  // zero-terminated; with 0x400 the index of a shared fade shape
  float rc_Minimum;  // value range
  float rc_Maximum;
  int32_t rc_Words[2];
  RubberCurve* rc_SharedSource;  // owner of the points while flag 0x800 is set
  int32_t rc_PlaybackWord;       // -131072 at creation
  int32_t rc_Reserved;
  int32_t rc_Words2[2];
  uint32_t rc_Colour;           // a COLORREF; 0xFFFFFFFF: the default colour of the id
  int32_t rc_PlaybackWords[3];  // -65536, 0, -131072 at creation
};

// --- Pools --------------------------------------------------------------------

// Each adds one chunk to its pool; false (reported) when memory is missing.
bool CreateBlockEntryPool(int index = 0);
bool CreatePLPool(int index = 0);
bool CreateUPLPool(int index = 0);
bool CreateMLPool(int index = 0);
bool CreateRLPool(int index = 0);
bool CreatePPPool(int index);

BlockEntry* CreateBlockEntry();
void FreeBlockEntry(BlockEntry* entry);
void FreeBlockEntryList(ListHead* list, int32_t* count);

// kind 0: a new object; kinds 3 and 4: a marker of that kind; else null.
void* CreatePlayListEntry(const char* file, int line, int kind);
void FreePlayListEntry(void* entry, unsigned flags);
// Unless flags has 0x8000: the object's curves (ReleaseObjectCurves), its
// extension and MIDI map go, its name is reset and the record zeroed but for
// its id (with 0x4000 also its list node and use-lock).
void ReleasePlayListEntryParts(PlayListEntry* entry, unsigned flags);
// Frees every entry of a mixed list (objects unlock their source sample).
void FreePlayList(ListHead* list, int32_t* count, unsigned flags);
// Fades not below 0 and together not longer than the object.
void ClampObjectFades(PlayListEntry* object);

UndoPlayListEntry* CreateUndoPlayListEntry();
void FreeUndoPlayListEntry(UndoPlayListEntry* entry);

MarkerListEntry* CreateMarkerListEntry(const char* file, int line);
void FreeMarkerListEntry(MarkerListEntry* entry);
void FreeMarkerListEntryThunk(void* entry);

// Up to 29 characters inline; longer names also go, cut to 127, to a 128-byte
// block. Null entry or name: nothing.
void SetPlayListEntryName(PlayListEntry* entry, const char* name);
void SetMarkerName(MarkerListEntry* entry, const char* name);

RubberListEntry* CreateRubberListEntry(const char* file, int line);
void FreeRubberListEntry(RubberListEntry* entry);
void ReleaseRubberList(RubberCurve* curve);

// Index with 0x100 only makes sure that pool exists (null). Pools 1..7.
void* CreatePeakPositionListEntry(const char* file, int line, int index);
void FreePeakPositionListEntry(void* entry, int index);
constexpr int kPeakPoolCount = 8;
constexpr int kPeakPositionEntryBytes = 32;

void LockSample(SampleInfo* sample);
int UnLockSample(SampleInfo* sample);
int IsProjectInUse(ProjektInfo* project);

// Free elements of the pools, for diagnostics and tests.
int32_t FreePlayListEntryCount();
int32_t FreeMarkerListEntryCount();
int32_t FreeUndoPlayListEntryCount();
int32_t FreeRubberListEntryCount();
int32_t FreePeakPositionCount(int index);

// For tests: the next object id the counter hands out is `next`.
void SetNextObjectIdForTesting(int32_t next);

// --- Attached records ----------------------------------------------------------

void* GetProjectExtData(ProjektInfo* project, int create);
void* GetProjectExtSlot(ProjektInfo* project, int index, unsigned kindAndFlags, int sub);
void FreeProjectExtData(ProjektInfo* project);
// The project's shared fade shapes: the curve list in its extension (made
// with the extension when create is set); null without one. *count receives
// the list's counter.
ListHead* GetProjectFadeShapes(ProjektInfo* project, int create, int32_t** count);
// An object's extension record (memory type 1): the musical positions the
// tempo map keeps (MIDI/TempoMap.h) in quarters, the MIDI playback cursor,
// two words of plug-in play state, the run-time words of the object's
// effects (three -1 and the play word 0 at each play start; the play word
// is zeroed again when playback jumps) and the object's private reader (an
// object that plays a compressed wave file while another object plays it
// too decodes through a reader of its own, formats/ImportReaders.h; it is
// released with the record through sampleReaderHooks().releaseObject).
struct ObjectExtData {
  int32_t word;  // -1 at creation
  ListHead list;
  int32_t listCount;
  void* plugins;
  double startQuarters;
  double endQuarters;
  double startInSource;
  double endInSource;
  double originResidual;  // samples: rounded origin minus exact origin
  int32_t playCursor;
  int32_t pluginPlayState[2];
  int32_t effectRunWords[3];
  int32_t effectPlayWord;
  void* privateReader;
};
void* GetObjectExtData(PlayListEntry* entry, int create);
void FreeObjectExtData(PlayListEntry* entry);
// An object's MIDI map (memory type 1, 120 bytes, the object chunk "omid"
// carries it): per source channel the transposition, output channel,
// program, bank (LSB, MSB) and volume sent at the first job (0xFF none),
// a value the object's MIDI settings edit, the channels that play, the
// import's source track word, the channels released at the next job, the
// map flags (kMidiMap...) and the play-time quantisation (parts of a bar,
// 0 off). Read by MIDI playback on the playback thread; edited on the main
// thread while nothing plays.
struct ObjectMidiMap {
  int8_t transpose[16];
  uint8_t channelMap[16];
  uint8_t program[16];
  uint8_t bank[16][2];  // LSB, MSB
  uint8_t volume[16];
  uint8_t editValue[16];
  uint16_t channelMask;
  uint16_t sourceTrack;
  uint16_t releaseChannels;
  uint8_t mapFlags;
  uint8_t quantizeDivisions;
};
static_assert(sizeof(ObjectMidiMap) == 120);
constexpr int kObjectMidiMapBytes = sizeof(ObjectMidiMap);
// mapFlags
constexpr uint8_t kMidiMapGridFromObject = 0x1;
constexpr uint8_t kMidiMapUnmapped = 0x2;
constexpr uint8_t kMidiMapNoControllers = 0x4;
constexpr uint8_t kMidiMapNoSysEx = 0x8;
constexpr uint8_t kMidiMapNotesSounding = 0x10;
constexpr uint8_t kMidiMapFirstJob = 0x20;
constexpr uint8_t kMidiMapNoChaseState = 0x40;
constexpr uint8_t kMidiMapSendStartState = 0x80;
// Made on demand with the defaults: no transposition, identity channels,
// no program, bank or volume, edit values 0, all channels, source track
// 0xFFFF, nothing released, flags and quantisation 0.
ObjectMidiMap* GetObjectMidiMap(PlayListEntry* entry, int create);
void FreeObjectMidiMap(PlayListEntry* entry);
void* GetTrackExtData(SampleInfo* track, int create);
void FreeTrackExtData(SampleInfo* track);
// The track MIDI engine record: four words and a value (-131072 at
// creation), the MIDI activity bits playback sets (kTrackMidiActivity) and
// the two MIDI level words per output unit (peak velocity x 256).
constexpr int kTrackMidiLevelUnits = 8;
constexpr uint32_t kTrackMidiActivity = 1u << 17;
constexpr uint32_t kTrackMidiActivityClear = (1u << 16) | (1u << 18) | (1u << 19);
struct TrackMidiData {
  int32_t words[4];
  float value;
  uint32_t activity;
  int32_t unitLevel[kTrackMidiLevelUnits][2];
};
void* GetTrackMidiData(SampleInfo* track, int create);
void FreeTrackMidiData(SampleInfo* track);
void AllocTrackBuffer(SampleInfo* track, int bytes);
void FreeTrackBuffer(SampleInfo* track);

// A zeroed project or sample record with its lists initialised (the full
// set-up of new projects and samples belongs to their creators).
ProjektInfo* AllocProjektRecord();
void FreeProjektRecord(ProjektInfo* project);
SampleInfo* AllocSampleRecord();
void FreeSampleRecord(SampleInfo* sample);
SampleExtension* AllocSampleExtension();
void FreeSampleExtension(SampleExtension* extension);
