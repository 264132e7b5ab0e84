// The file requester family: every "open file" and "save file" question of
// the engine tier. The dialog itself belongs to the GUI tier, which installs
// a FileRequesterHook; without one the question goes to the plain file
// requester of the user-interface hook (core/UiHook.h), which cannot report
// the filter index or the raw-import box (both then stay as they were).
// Tests install a scripted hook.
//
// The requesters remember the filter index between calls (one index for the
// whole family), put the chosen path into the last-file buffer
// (core/FileNames.h) unless the caller names another output, keep the
// recently used import folders (16 at most, newest first) and the folder
// history of the dialogs (the last 4 visited folders), and answer 1 at once
// in quiet mode. Folders handed back end in '/'.
//
// Main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Requester flags.
constexpr unsigned kFileReqShowControl107 = 0x1;
constexpr unsigned kFileReqShowReadOnly = 0x2;
constexpr unsigned kFileReqRawImport = 0x4;  // the "Rohdaten (Dump) importieren" box
constexpr unsigned kFileReqImportDialog = 0x8;
constexpr unsigned kFileReqImportPreview = 0x10;
constexpr unsigned kFileReqSave = 0x100;  // a save question (no must-exist test)
// Bit 2 of the option state: import raw data.
constexpr int kFileOptionRaw = 0x4;

// A filter below this value is a string id, else a pointer to the text.
constexpr uintptr_t kFilterIdLimit = 65537;
inline uintptr_t FilterText(const char* text) { return reinterpret_cast<uintptr_t>(text); }

// The export dialog's panel beside the file list: the texts and enabled
// states going in, the user's choices coming back. The dialog calls update
// after every change of the file type or of a choice, and formatSettings
// for its format-settings button; both refresh the texts.
struct FileRequesterExportPanel {
  std::string formatText, lengthText;
  bool rangeEnabled = true, perTrackEnabled = true;
  bool wholeProject = false, perTrack = false, playExported = false;
  std::function<void(FileRequesterExportPanel&, int filterIndex)> update;
  std::function<void(FileRequesterExportPanel&, int filterIndex)> formatSettings;
};

struct FileRequesterQuery {
  enum class Mode { Open, OpenMultiple, Save, Folder };
  Mode mode = Mode::Open;
  uint32_t titleId = 0;
  std::string title;
  std::string filter;  // "Text|*.a;*.b|...||"
  int filterIndex = 0;
  std::filesystem::path folder;
  std::string name;
  std::string okText;          // empty: "OK"
  bool showRawImport = false;  // with its state in rawImport
  bool rawImport = false;
  bool preview = false;  // the import dialog with media preview
  // The folder combo box: "<Current project folder>" while a project is
  // active, "<Last folder>", then the recently used import folders.
  std::vector<std::string> folderCombo;
  // The export dialog's panel (null for every other requester).
  FileRequesterExportPanel* exportPanel = nullptr;
};

struct FileRequesterAnswer {
  std::vector<std::filesystem::path> paths;  // empty: cancelled
  int filterIndex = 0;
  bool rawImport = false;
  // Folders the user visited in the dialog, in order (for the history).
  std::vector<std::string> visitedFolders;
};

// The options dialog behind the import dialog's options button: its check
// boxes by control id, as they stand going in and as the user left them
// coming back. hideDisableBoxes hides 4449, 4056 and 4057.
struct FileRequesterImportOptions {
  struct Box {
    int id;
    bool checked;
  };
  std::vector<Box> boxes;
  bool hideDisableBoxes = false;
};

// The format dialog for a channel file whose format must be given by hand
// (caption "Dateiformat"): the file it is shown for, the rate text and the
// bit and channel buttons, as they stand going in and as the user left
// them coming back. bits 32 is the dialog's "32 Bit Float".
struct FileRequesterWaveFormat {
  std::string fileName;
  std::string rateText;
  int bits = 16;
  int channels = 2;
};

class FileRequesterHook {
 public:
  virtual ~FileRequesterHook() = default;
  virtual FileRequesterAnswer ask(const FileRequesterQuery& query) = 0;
  // The import options dialog: true for OK with the choices in options.
  // A requester without that dialog answers false (cancel).
  virtual bool askImportOptions(FileRequesterImportOptions& options) {
    (void)options;
    return false;
  }
  // The format dialog: true for OK with the choice in format. A requester
  // without that dialog answers false (cancel).
  virtual bool askWaveFormat(FileRequesterWaveFormat& format) {
    (void)format;
    return false;
  }
};
// Null restores the default (the user-interface hook's plain requester).
void setFileRequesterHook(FileRequesterHook* hook);
FileRequesterHook& fileRequesterHook();

// 1 when a file was chosen (1 at once in quiet mode), else 0. startFolder
// and fileName (kPathBytes each, may be null) are in and out: the chosen
// file's folder with a final '/' and its name. output null: the last-file
// buffer. optionState (may be null) is in and out (bit kFileOptionRaw).
int FileRequester(uint32_t titleId, char* startFolder, char* fileName, uintptr_t filter,
                  unsigned flags, int* optionState, char* output);
// FileRequester into output; 0 when output is null.
int FileRequesterTo(char* output, uint32_t titleId, char* startFolder, char* fileName,
                    uintptr_t filter, unsigned flags);
// The plain dialog with a literal filter; the path goes to the last-file buffer.
int FileRequesterSimple(uint32_t titleId, char* startFolder, char* fileName, const char* filter);
// The open dialog with media preview (video files): playback stops and
// the output units are reset first. The path goes to the last-file buffer,
// the folder to startFolder, name and extension to fileName. 1 on a choice.
int FileRequesterPreview(uint32_t titleId, char* startFolder, char* fileName, uint32_t filterId);
// Several files; the chosen paths in out. 1 on a choice.
int FileRequesterMultiple(uint32_t titleId, const char* folder, uintptr_t filter,
                          const char* okText, std::vector<std::filesystem::path>* out);

// The folder picker: folder (kPathBytes) in and out, with a final '/'.
// Nonzero when a folder was chosen; text is shown above the tree.
int BrowseForFolder(uint32_t titleId, char* folder, const char* text);

// The delete-wave-projects command: a multi-selection on folder, the
// confirmation, open wave projects closed on request (detached from the
// objects that play them), each file deleted with its companions. 1 when
// the command ran to its end; folder (kPathBytes) receives the folder.
int DeleteWaveProjectRequester(uint32_t titleId, char* folder, uint32_t filterId);
// Deletes a sound file with its split parts, overview files and header file.
// With the full deletion of the audio file formats installed, its answer
// (1 done, 0 failed); otherwise the number of files deleted.
int DeleteSoundFileAndCompanions(const char* path);
using SoundFileDeletion = int (*)(const char* path, int toRecycleBin, int numberedVariants);
// Installs the full deletion (formats/SampleLookup.h); null removes it.
void SetSoundFileDeletion(SoundFileDeletion deletion);
// The installed full deletion, null when none.
SoundFileDeletion InstalledSoundFileDeletion();

int RememberedFilterIndex();
void SetRememberedFilterIndex(int index);

// The recently used import folders, newest first (each with a final '/').
const std::vector<std::string>& RecentImportFolders();
// Puts the folder of the file path at the front (no duplicates, 16 at most).
void AddRecentFolder(const char* path);
// The last 4 folders visited in the dialogs, newest first.
const std::vector<std::string>& FolderHistory();
void AddFolderToHistory(const char* folder);
// The folder of the active project, for the combo's first entry (set by the
// project code; empty: no project active).
void SetCurrentProjectFolderForRequesters(const char* folder);
// For tests.
void ResetFileRequesterState();

// The filter text of a requester: a string id below kFilterIdLimit (loaded
// with LoadTextById, fallback used when it is missing), else the text.
std::string ResolveRequesterFilter(uintptr_t filter, const char* fallback = nullptr);
