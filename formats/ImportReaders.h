// Import through readers: a foreign or compressed file is not converted on
// import; the sample that stands for it keeps an open reader (the reader
// interface of formats/AudioInterfaces.h) and its frames are read through
// it on demand.
//
// - CorUI shows a long open's progress (on the main thread only) and lets Esc
//   stop it.
// - OpenImportReader opens a file for import and leaves its format in
//   CheckFileInfo; ImportAudioFileWithUi puts a new reader into a sample;
//   ReleaseSampleReader ends it.
// - The reopen chunk "mp3t" of a wave project's header file keeps what
//   speeds up reopening (the MP3 frame table). It is used only when the
//   sound file still has the size and last-write time it had when the chunk
//   was written; a changed file is scanned again.
// - The import file dialog's logic: preview permission, the Ogg Vorbis
//   crash test, the options masks and the multi-selection names. The
//   dialog's window is the GUI tier's.
//
// Main thread, except CorUI, which only reports on the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ProjectRecords.h"
#include "formats/AudioInterfaces.h"

// The progress of a reader's Open: the main progress bar with text 21319
// and the status line, on the main thread only. Step answers E_FAIL while
// Esc is held.
class CorUI : public WorkSimpleCallback {
 public:
  ~CorUI() override;
  HRESULT Begin(const char* text, int64_t start, int64_t end, int reserved) override;
  HRESULT Step(int64_t position) override;
  HRESULT End() override;

 private:
  bool inUse_ = false;
};

// The largest length reported for a reader's file: one week at 44.1 kHz.
constexpr int64_t kMaxReaderLengthFrames = 26671680000;

// The sample format bit of a reader kind (MP3, AIFF, Ogg Vorbis, MPEG unless
// the file is a ".wav", FLAC); 0 for the others.
uint32_t ReaderKindFormatBit(int kind, const char* fileName);

// 1 when the file is open and its format is in CheckFileInfo; channel >= 0
// reads that channel of a wave file. A failed open shows text 1093 with the
// file's name (not for MP3) and hands out no reader.
int OpenImportReader(const char* fileName, AudioReader2** outReader, int* outKind, int channel);

// The channel a file of a split multichannel file stands for: the number
// that follows the source file's base name in the channel file's base name
// ("Take1.wav" → "Take111.WAV" is channel 11). Without a source, the digits
// that end the channel file's base name. -1 when there is no number.
int SplitChannelIndex(const char* channelFile, const char* sourceFile);

// 1 when the sample now reads fileName through a new reader. An existing
// reader of the sample is ended first. adjustLength: the project takes the
// reader's exact length. sourceFile (may be null): the multichannel file a
// one-channel sample (flag 0x40000) was split from.
int ImportAudioFileWithUi(ProjektInfo* project, SampleInfo* sample, const char* fileName,
                          const ReaderOpenOptions* options, int adjustLength,
                          const char* sourceFile = nullptr);
// Ends the sample's reader and forgets it; exceptions are swallowed.
void ReleaseSampleReader(SampleInfo* sample);

// Private readers of arrangement objects. Two objects that play the same
// compressed wave file at the same time decode through separate readers,
// so that neither disturbs the other's decoder position.
// AttachObjectReader gives the object a reader of its own for its source
// sample's file: only for a source project read through a reader (flag
// 0x20000000) whose sample's reader is the wave reader (kind 0), and only
// once; a reader that does not open is destroyed.
void AttachObjectReader(PlayListEntry* object);
// The render core calls this for every object a block [blockStart,
// blockEnd) of the virtual project touches (engine/ObjectRender.h), on its
// thread while the arrangement is locked. For a source read through the
// wave reader that is not a 24-bit source: when another object of the same
// source, neither of them with a private reader, overlaps the object in
// time and lies across the block, the one of the two that starts later
// gets a private reader (the other keeps its decoder running); an
// object whose private reader lies wholly before or after the block loses
// it. Objects whose use lock is taken elsewhere are left as they are.
void UpdateObjectReaders(ProjektInfo* project, PlayListEntry* object, int64_t blockStart,
                         int64_t blockEnd);
// The object's private reader, or null.
AudioReader2* ObjectPrivateReader(PlayListEntry* object);
// Ends and forgets the object's private reader.
void ReleaseObjectReader(PlayListEntry* object);

// 1 for a wave project whose first sample reads through an MP3 or MPEG
// reader.
int HasStreamReader(ProjektInfo* project);

// The reopen chunk: a 32-byte header (private kind, private size, the
// sound file's size, 0, its last-write time as 100 ns since 1601, 0) and the
// reader's private block.
constexpr int kReopenChunkHeaderBytes = 32;
// The chunk's body for the project's first sample; false without a private
// block or when the sound file cannot be examined.
bool WriteReaderReopenChunk(ProjektInfo* project, const char* fileName, std::vector<uint8_t>* out);
// 1 when the first sample of the project got its reader again. The block
// is used only when the chunk holds all of it and the file's size and time
// match the stored ones.
int ReopenReaderFromChunk(ProjektInfo* project, const uint8_t* chunk, int chunkSize,
                          const char* fileName);
// Installs the two as the project file code's "mp3t" hooks.
void InstallImportReaderHooks();

// --- The import file dialog's logic -------------------------------------------------------

// Flags5 bit 0x20 switches the preview off for good; 0x20000000 allows it
// while the ASIO driver system is in use.
int PreviewAllowed();

// What one import dialog keeps between its previews.
struct FormatImportState {
  bool oggTestArmed = false;  // this dialog set "OGGCrashTest"
  std::string lastPreviewed;
};
// The preview of a file: 1, with the name the player opens in *playName
// (empty: nothing is played). An Ogg Vorbis file is played only when
// "OGGCrashTest" is 0 or this dialog armed it; any other file disarms the test.
int PreviewFile(FormatImportState& state, const char* name, int allow, std::string* playName);
// OK, cancel and the dialog's end: an armed Ogg Vorbis test goes back to 0.
void EndFormatImportDialog(FormatImportState& state);

// The check boxes of the import options dialog (a box missing from the
// template counts as unchecked).
struct FormatImportOptionChecks {
  bool sortNames = false;        // 4053: Flags5 0x08
  bool trackPerFile = false;     // 4055: Flags5 0x10
  bool previewOff = false;       // 4056: Flags5 0x20
  bool previewWithAsio = false;  // 4057 unchecked: Flags5 0x20000000
  bool byTimeStamp = false;      // 291: Flags5 0x40
  bool deselectFirst = false;    // 319: Flags5 0x80
  bool option4957 = false;       // Flags8 0x800
};
FormatImportOptionChecks ReadFormatImportOptions();
// OK of the options dialog: clears the bits (Flags5 & 0xDFFFFF07, Flags8
// bit 0x800) and sets each from its box.
void ApplyFormatImportOptions(const FormatImportOptionChecks& checks);

// The options button of the import dialog: the options dialog is asked
// through the file requester hook (core/FileRequester.h, whose dialogs are
// the GUI tier's; tests script it) with the boxes as they stand. OK applies
// the choices and answers PreviewAllowed() as it holds now (the dialog's
// player follows it); cancel, or a requester without the dialog, changes
// nothing and answers -1.
int RunFormatImportOptions();

// The file information panel of the import dialog: lines of a label, a tab
// and a value (type, format, length, size) in *text; answers whether the
// file may be previewed (never ".flac", ".mov", ".aac", RF64 files and the
// other kinds the player cannot take, nor a file without a type line).
// tallPreview: the media dialog, which also previews ".vob".
int BuildFileInfoText(const char* name, int tallPreview, std::string* text);

// The position after the next "quoted" name of a multi-selection text
// (names separated by blanks; a single name may stand without quotes), the
// name in out (kPathBytes); -1 when no name follows.
int NextQuotedName(const char* text, int position, char* out);
