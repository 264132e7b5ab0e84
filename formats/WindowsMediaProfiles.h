// The Windows Media export's profile list and settings dialog logic.
//
// CBaseWMVExport holds the list of audio-only profiles the user can pick
// from, the clip and show texts, the web page options and the output
// switches, and keeps them in section "Windows Media Export" of the main
// settings file. The list has three sources in this order: the profile
// manager's system profiles (this build's manager has none), the program's
// own ".prx" files in folder "Default" of the program folder, and the
// profiles of a Windows Media encoder installation (none here: there is no
// encoder, so creating and changing a profile shows message 1615).
//
// CWMVExDlg (dialog 962) and CWVXConfig (dialog 846) are the state and the
// handlers of the two dialogs; their windows come with the GUI and run
// through the hooks below. RunWmvExportDialog is what the exporter's Setup
// calls.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ProjectRecords.h"
#include "formats/WindowsMediaExport.h"

constexpr int32_t kProfileProgramFile = 1;
constexpr int32_t kProfileSystem = 2;  // or an encoder profile without its own file
constexpr int32_t kProfileEncoderFile = 4;

struct SProfileInfo {
  int32_t kind = 0;
  std::string filePath;
  std::string name;
  std::string description;
  int32_t audioOnly = 0;
  int32_t version = 0;  // 0x40000, 0x70000, 0x80000 or 0x90000, else 0
  plat::WmProfilePtr profile;
};

class CBaseWMVExport {
 public:
  CBaseWMVExport();

  // 0, or E_FAIL when both the system profiles and the program's files failed.
  HRESULT ReloadProfiles();
  HRESULT SelectProfile(unsigned index);
  HRESULT GetSelectedProfile(plat::WmProfilePtr* out) const;
  HRESULT EditProfile(unsigned index, std::string& name);
  HRESULT CreateNewProfile();
  HRESULT DeleteProfile(unsigned index);

  HRESULT GetClipInfo(WmvClipInfo* out) const;
  HRESULT SetClipInfo(const WmvClipInfo* in);
  HRESULT GetShowInfo(WmvShowInfo* out) const;
  HRESULT SetShowInfo(const WmvShowInfo* in);
  HRESULT GetWebPageOptions(WmvWebPageOptions* out) const;
  HRESULT SetWebPageOptions(const WmvWebPageOptions* in);
  HRESULT GetOutputOptions(WmvOutputOptions* out) const;
  HRESULT SetOutputOptions(const WmvOutputOptions* in);

  void LoadWmvSettings();
  void SaveWmvSettings();

  // The index of the entry of that name (exact), -1 when none.
  int FindProfileByName(const std::string& name) const;
  // Folder "Default" of the program folder (with a final '/').
  static std::string ProgramProfileFolder();

  std::vector<SProfileInfo> profiles;
  plat::WmProfilePtr selectedProfile;
  int32_t selectedIndex = -1;
  WmvClipInfo clipInfo;
  WmvShowInfo showInfo;
  WmvWebPageOptions webPage;
  WmvOutputOptions outputOptions;
  uint32_t dialogOptions = 0;
  std::string profileName;

 private:
  HRESULT loadSystemProfiles();
  HRESULT loadProgramProfiles();
  void loadEncoderProfiles();
  void addProfile(int32_t kind, const std::string& path, const plat::WmProfilePtr& profile);
};

// The profile folder of a Windows Media encoder installation; empty here.
std::string GetEncoderProfileFolder();
// The status bar's text (progress of the profile loading); empty clears it.
void ShowStatusText(const char* text);

// The settings dialog (962).
class CWMVExDlg : public CBaseWMVExport {
 public:
  explicit CWMVExDlg(unsigned options);

  void OnInitDialog();
  // Closes with OK: the selection and the texts become the choice; saved.
  void OnOK();
  void OnSelectionChanged(int item);
  void OnChangeProfile();     // 320
  void OnCreateProfile();     // 321
  void OnDeleteProfile();     // 322
  void OnAsxClicked();        // 829, 830
  void OnSlideshowClicked();  // 839
  void OnWvxConfig();         // 828
  void OnCdText();            // 4207

  // The list box: entries' names in list order (an item's index is its
  // entry's index), the selected item (-1 none) and the first visible one.
  void FillProfileList(const std::string& selectName);
  std::vector<std::string> listItems;
  int listSelection = -1;
  int listTop = 0;

  std::string info, author, copyright, description, title;
  int32_t webAsx = 0, localAsx = 0, scripting = 0, slideshow = 0;
  bool okEnabled = false;
  bool wvxButtonEnabled = false;   // 828
  bool scriptingEnabled = false;   // 822
  bool htmlButtonEnabled = false;  // 862
  bool slideshowEnabled = false;   // 839
  bool clipEditsShown = true;      // 806, 469, 101, 313, 4189, 6146..6148
  bool cdTextShown = false;        // 4207

 private:
  void storeSwitches();
};

// The ASX texts dialog (846), editing the show info of `owner`.
class CWVXConfig {
 public:
  explicit CWVXConfig(CBaseWMVExport* owner);
  void OnInitDialog();
  void OnOK();

  CBaseWMVExport* owner;
  std::string mediaBase, showTitle, showAbstract, showAuthor, showCopyright, moreInfo, logo,
      bannerImage, bannerLink, bannerAbstract;
  bool mediaAddressEnabled = true;  // 840, 831
};

// Run the windows: true when closed with OK (the hook has called OnOK).
using WmvExportDialogHook = bool (*)(CWMVExDlg& dialog);
using WvxConfigDialogHook = bool (*)(CWVXConfig& dialog);
// The CD-TEXT dialog of a project (mode 1), for control 4207.
using WmvCdTextHook = void (*)(ProjektInfo* project, int mode);
void SetWmvExportDialogHook(WmvExportDialogHook hook);
WmvExportDialogHook GetWmvExportDialogHook();
void SetWvxConfigDialogHook(WvxConfigDialogHook hook);
WvxConfigDialogHook GetWvxConfigDialogHook();
void SetWmvCdTextHook(WmvCdTextHook hook);
WmvCdTextHook GetWmvCdTextHook();

// Runs the settings dialog; after OK the texts and switches go into the
// exporter and the chosen profile is returned; null after Cancel, without
// a window or without a selected profile.
plat::WmProfilePtr RunWmvExportDialog(CWMVExport* exporter, unsigned options);
