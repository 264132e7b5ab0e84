#include "formats/WindowsMediaProfiles.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "core/MainThread.h"
#include "core/PathTable.h"
#include "core/ProjectLifecycle.h"
#include "core/Requesters.h"
#include "core/SettingsIni.h"
#include "core/ShellHooks.h"
#include "core/Texts.h"
#include "core/UiHook.h"

namespace fs = std::filesystem;

namespace {

// Creating an object of a class nobody registered.
constexpr HRESULT kClassNotRegistered = static_cast<HRESULT>(0x80040154u);

WmvExportDialogHook g_dialogHook = nullptr;
WvxConfigDialogHook g_wvxHook = nullptr;
WmvCdTextHook g_cdTextHook = nullptr;

bool audioOnly(const plat::WmProfile& p) { return !p.hasVideo(); }

int32_t knownVersion(uint32_t v) {
  return v == 0x40000 || v == 0x70000 || v == 0x80000 || v == 0x90000 ? static_cast<int32_t>(v) : 0;
}

void showProgress(uint32_t textId, int percent) {
  char line[300];
  std::snprintf(line, sizeof line, "%s (%d%%)", LoadTextById(textId, ""), percent);
  ShowStatusText(line);
}

// The text keys of the section and where they are held.
struct TextKey {
  const char* key;
  std::string* field;
};

// The editor of a Windows Media encoder installation: none here.
bool encoderEditorAvailable() { return false; }

void editorMissing() {
  const char* text = LoadTextById(
      1615,
      "Windows Media Encoder 9 is required to edit this profile. Please install this software.");
  MessageBoxText(text, kMbOk | kMbIconError);
}

}  // namespace

void ShowStatusText(const char* text) {
  if (!PostStatusText(text ? text : "")) shellHook().ShowStatusText(text ? text : "");
}

std::string GetEncoderProfileFolder() {
  // No encoder installation registers a profile folder here.
  static const std::string folder;
  return folder;
}

// --- CBaseWMVExport -----------------------------------------------------------------------

CBaseWMVExport::CBaseWMVExport() {
  outputOptions.scripting = 1;
  outputOptions.localAsx = 0;
  outputOptions.webAsx = 1;
  outputOptions.slideshow = 0;
  outputOptions.activeProfile = 0;
}

std::string CBaseWMVExport::ProgramProfileFolder() { return ProgramFolderPath() + "Default/"; }

void CBaseWMVExport::addProfile(int32_t kind, const std::string& path,
                                const plat::WmProfilePtr& profile) {
  if (!profile || !audioOnly(*profile)) return;
  SProfileInfo e;
  e.kind = kind;
  e.filePath = path;
  e.name = profile->name;
  e.description = profile->description;
  e.audioOnly = 1;
  e.version = knownVersion(profile->version);
  e.profile = profile;
  profiles.push_back(std::move(e));
}

HRESULT CBaseWMVExport::loadSystemProfiles() {
  ShowStatusText(LoadTextById(1613, ""));
  const plat::WindowsMediaLibrary* lib = WindowsMediaProxy();
  if (!lib || !lib->createProfileManager) return E_POINTER;
  std::unique_ptr<plat::WmProfileManager> manager;
  int32_t r = lib->createProfileManager(&manager);
  if (r < 0 || !manager) return r < 0 ? r : E_POINTER;
  HRESULT result = S_OK;
  const struct {
    uint32_t version;
    double weight;
  } passes[] = {{0x80000, 0.5}, {0x90000, 1.0}};
  for (const auto& pass : passes) {
    result = manager->SetSystemProfileVersion(pass.version);
    if (result < 0) continue;
    uint32_t count = 0;
    result = manager->GetSystemProfileCount(&count);
    if (result < 0) continue;
    for (uint32_t i = 0; i < count; ++i) {
      plat::WmProfilePtr p;
      if (manager->LoadSystemProfile(i, &p) >= 0) addProfile(kProfileSystem, "", p);
      showProgress(1613, static_cast<int>((i + 1) * pass.weight * 100 / count));
    }
  }
  return result < 0 ? result : S_OK;
}

HRESULT CBaseWMVExport::loadProgramProfiles() {
  ShowStatusText(LoadTextById(1607, ""));
  const fs::path folder = ProgramProfileFolder();
  std::error_code ec;
  std::vector<fs::path> files;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    std::error_code dirEc;
    if (it->is_directory(dirEc)) continue;
    if (strcasecmp(p.extension().c_str(), ".prx") == 0) files.push_back(p);
  }
  if (ec) {
    profiles.clear();
    return E_FAIL;
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) {
    plat::WmProfilePtr p;
    if (LoadProfileFromFile(&p, f.c_str()) == S_OK && p)
      addProfile(kProfileProgramFile, f.string(), p);
  }
  profiles.shrink_to_fit();
  return S_OK;
}

void CBaseWMVExport::loadEncoderProfiles() {
  ShowStatusText(LoadTextById(1608, ""));
  // Without an encoder installation this source adds nothing.
}

HRESULT CBaseWMVExport::ReloadProfiles() {
  profiles.clear();
  profiles.reserve(100);
  const HRESULT system = loadSystemProfiles();
  const HRESULT program = loadProgramProfiles();
  loadEncoderProfiles();
  ShowStatusText("");
  profiles.shrink_to_fit();
  return system < 0 && program < 0 ? E_FAIL : S_OK;
}

int CBaseWMVExport::FindProfileByName(const std::string& name) const {
  for (size_t i = 0; i < profiles.size(); ++i)
    if (profiles[i].name == name) return static_cast<int>(i);
  return -1;
}

HRESULT CBaseWMVExport::SelectProfile(unsigned index) {
  if (index >= profiles.size()) return E_FAIL;
  if (!profiles[index].profile) return E_POINTER;
  selectedProfile = profiles[index].profile;
  selectedIndex = static_cast<int32_t>(index);
  return S_OK;
}

HRESULT CBaseWMVExport::GetSelectedProfile(plat::WmProfilePtr* out) const {
  if (!out) return E_POINTER;
  *out = selectedProfile;
  return S_OK;
}

HRESULT CBaseWMVExport::EditProfile(unsigned index, std::string& name) {
  if (index >= profiles.size()) return E_FAIL;
  const SProfileInfo& e = profiles[index];
  if (e.kind == kProfileSystem) {
    MessageBoxText(LoadTextById(1609, "This profile cannot be changed."), kMbOk | kMbIconWarning);
    return E_FAIL;
  }
  if (!encoderEditorAvailable()) {
    editorMissing();
    return kClassNotRegistered;
  }
  if (e.kind == kProfileProgramFile && e.filePath.empty()) return E_FAIL;
  if (e.kind == kProfileEncoderFile && e.name.empty()) return E_FAIL;
  name = e.name;
  return ReloadProfiles();
}

HRESULT CBaseWMVExport::CreateNewProfile() {
  std::string prefix = LoadTextById(1610, "");
  if (prefix.empty()) prefix = "New Profile ";
  const std::string folder = GetEncoderProfileFolder();
  std::string name;
  for (int n = 1; n <= 999 && name.empty(); ++n) {
    const std::string candidate = prefix + std::to_string(n);
    std::error_code ec;
    if (folder.empty() || !fs::exists(fs::path(folder) / (candidate + ".prx"), ec))
      name = candidate;
  }
  if (name.empty()) {
    MessageBoxText(LoadTextById(1611, "Error. No new profile could be created."),
                   kMbOk | kMbIconError);
    return E_FAIL;
  }
  if (!encoderEditorAvailable()) {
    editorMissing();
    return kClassNotRegistered;
  }
  return ReloadProfiles();
}

HRESULT CBaseWMVExport::DeleteProfile(unsigned index) {
  if (index >= profiles.size()) return E_FAIL;
  const SProfileInfo& e = profiles[index];
  if (e.kind == kProfileEncoderFile) {
    const int answer = MessageBoxText(
        LoadTextById(1612,
                     "This profile is also used by other applications.\nDo you really want "
                     "to delete it?"),
        kMbYesNoCancel | kMbIconQuestion);
    if (answer != kIdYes) return S_OK;
    std::error_code ec;
    if (e.filePath.empty() || !fs::remove(e.filePath, ec)) return E_FAIL;
    return ReloadProfiles();
  }
  MessageBoxText(LoadTextById(1614, "This profile cannot be deleted."), kMbOk | kMbIconWarning);
  return E_FAIL;
}

HRESULT CBaseWMVExport::GetClipInfo(WmvClipInfo* out) const {
  if (!out) return E_POINTER;
  *out = clipInfo;
  return S_OK;
}
HRESULT CBaseWMVExport::SetClipInfo(const WmvClipInfo* in) {
  if (!in) return E_POINTER;
  clipInfo = *in;
  return S_OK;
}
HRESULT CBaseWMVExport::GetShowInfo(WmvShowInfo* out) const {
  if (!out) return E_POINTER;
  *out = showInfo;
  return S_OK;
}
HRESULT CBaseWMVExport::SetShowInfo(const WmvShowInfo* in) {
  if (!in) return E_POINTER;
  showInfo = *in;
  return S_OK;
}
HRESULT CBaseWMVExport::GetWebPageOptions(WmvWebPageOptions* out) const {
  if (!out) return E_POINTER;
  *out = webPage;
  return S_OK;
}
HRESULT CBaseWMVExport::SetWebPageOptions(const WmvWebPageOptions* in) {
  if (!in) return E_POINTER;
  webPage = *in;
  return S_OK;
}
HRESULT CBaseWMVExport::GetOutputOptions(WmvOutputOptions* out) const {
  if (!out) return E_POINTER;
  *out = outputOptions;
  return S_OK;
}
HRESULT CBaseWMVExport::SetOutputOptions(const WmvOutputOptions* in) {
  if (!in) return E_POINTER;
  outputOptions = *in;
  return S_OK;
}

namespace {

struct IntKey {
  const char* key;
  int defaultValue;
  int32_t WmvWebPageOptions::*field;
};
constexpr IntKey kWebKeys[] = {
    {"webAnimation", 1, &WmvWebPageOptions::animationAtStart},
    {"webAudioControls", 1, &WmvWebPageOptions::audioControls},
    {"webAutoRewind", 1, &WmvWebPageOptions::autoRewind},
    {"webAutoStart", 1, &WmvWebPageOptions::autoStart},
    {"webClickToPlay", 0, &WmvWebPageOptions::clickToPlay},
    {"webContextMenu", 0, &WmvWebPageOptions::contextMenu},
    {"webControls", 1, &WmvWebPageOptions::controls},
    {"webDisplay", 1, &WmvWebPageOptions::display},
    {"webDisplayChange", 0, &WmvWebPageOptions::displaySizeChange},
    {"webPositioning", 0, &WmvWebPageOptions::positionControls},
    {"webStatusBar", 1, &WmvWebPageOptions::statusBar},
    {"webTracker", 0, &WmvWebPageOptions::tracker},
    {"webTransparent", 0, &WmvWebPageOptions::transparentAtStart},
};

}  // namespace

void CBaseWMVExport::LoadWmvSettings() {
  const TextKey texts[] = {{"BannerAbstract", &showInfo.bannerAbstract},
                           {"BannerURL", &showInfo.bannerImage},
                           {"BannerLink", &showInfo.bannerLink},
                           {"ShowAuthor", &showInfo.showAuthor},
                           {"ShowMediaRef", &showInfo.mediaBase},
                           {"ShowLogo", &showInfo.logo},
                           {"ShowCopyright", &showInfo.showCopyright},
                           {"ClipCopyright", &clipInfo.copyright},
                           {"ClipAuthor", &clipInfo.author},
                           {"webTitle", &webPage.pageTitle},
                           {"webFName", &webPage.pageFileName}};
  for (const TextKey& t : texts) *t.field = GetIniString(kWmvSection, t.key, "");
  auto flag = [](const char* key, int def) { return GetIniInt(kWmvSection, key, def) ? 1 : 0; };
  outputOptions.localAsx = flag("localWVX", 0);
  outputOptions.webAsx = flag("webWVX", 0);
  outputOptions.scripting = flag("Scripting", 0);
  outputOptions.activeProfile = GetIniInt(kWmvSection, "ActiveProfile", 0);
  profileName = GetIniString(kWmvSection, "LastProfileName", "");
  outputOptions.profileName = profileName;
  outputOptions.slideshow = flag("Slideshow", 0);
  for (const IntKey& k : kWebKeys) webPage.*k.field = flag(k.key, k.defaultValue);
}

void CBaseWMVExport::SaveWmvSettings() {
  auto text = [](const char* key, const std::string& value) {
    WriteIniString(kWmvSection, key, value.empty() ? nullptr : value.c_str());
  };
  text("BannerAbstract", showInfo.bannerAbstract);
  text("BannerURL", showInfo.bannerImage);
  text("BannerLink", showInfo.bannerLink);
  text("ShowAuthor", showInfo.showAuthor);
  text("ShowMediaRef", showInfo.mediaBase);
  text("ShowLogo", showInfo.logo);
  text("ShowCopyright", showInfo.showCopyright);
  text("ClipAuthor", clipInfo.author);
  text("ClipCopyright", clipInfo.copyright);
  WriteIniInt(kWmvSection, "localWVX", outputOptions.localAsx ? 1 : 0);
  WriteIniInt(kWmvSection, "webWVX", outputOptions.webAsx ? 1 : 0);
  WriteIniInt(kWmvSection, "ActiveProfile", outputOptions.activeProfile);
  text("LastProfileName", profileName);
  WriteIniInt(kWmvSection, "Slideshow", outputOptions.slideshow ? 1 : 0);
  text("webTitle", webPage.pageTitle);
  text("webFName", webPage.pageFileName);
  for (const IntKey& k : kWebKeys) WriteIniInt(kWmvSection, k.key, webPage.*k.field ? 1 : 0);
}

// --- CWMVExDlg ----------------------------------------------------------------------------

CWMVExDlg::CWMVExDlg(unsigned options) {
  dialogOptions = options;
  description = "Corvadyne Tonehall Clip";
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  copyright = "(c) " + std::to_string(utc.tm_year + 1900);
  scripting = (options & 2) ? 1 : 0;
}

void CWMVExDlg::FillProfileList(const std::string& selectName) {
  listItems.clear();
  for (const SProfileInfo& e : profiles) listItems.push_back(e.name);
  listSelection = -1;
  for (size_t i = 0; i < listItems.size(); ++i)
    if (listItems[i] == selectName) {
      listSelection = static_cast<int>(i);
      break;
    }
  if (listSelection < 0 && !listItems.empty()) listSelection = 0;
  if (listSelection >= 0 &&
      (listSelection < listTop || listTop >= static_cast<int>(listItems.size())))
    listTop = listSelection;
  okEnabled = !listItems.empty();
  OnSelectionChanged(listSelection);
}

void CWMVExDlg::OnSelectionChanged(int item) {
  listSelection = item >= 0 && item < static_cast<int>(profiles.size()) ? item : -1;
  info = listSelection >= 0 ? profiles[static_cast<size_t>(listSelection)].description : "";
}

void CWMVExDlg::OnInitDialog() {
  LoadWmvSettings();
  webAsx = outputOptions.webAsx;
  localAsx = outputOptions.localAsx;
  if (dialogOptions & 1) {
    slideshow = outputOptions.slideshow;
    slideshowEnabled = true;
  } else {
    slideshowEnabled = false;
  }
  const bool cdText = (dialogOptions & 0x40000000) != 0;
  clipEditsShown = !cdText;
  cdTextShown = cdText;
  if (!clipInfo.author.empty()) author = clipInfo.author;
  if (!clipInfo.copyright.empty()) copyright = clipInfo.copyright;
  wvxButtonEnabled = webAsx || localAsx;
  scriptingEnabled = scripting != 0;
  htmlButtonEnabled = slideshow != 0;
  ReloadProfiles();
  FillProfileList(profileName);
}

void CWMVExDlg::storeSwitches() {
  outputOptions.scripting = scripting;
  outputOptions.localAsx = localAsx;
  outputOptions.webAsx = webAsx;
  outputOptions.slideshow = slideshow;
  outputOptions.activeProfile = 0;
}

void CWMVExDlg::OnOK() {
  selectedProfile.reset();
  selectedIndex = -1;
  if (listSelection >= 0) SelectProfile(static_cast<unsigned>(listSelection));
  clipInfo.title = title;
  clipInfo.description = description;
  clipInfo.copyright = copyright;
  clipInfo.author = author;
  storeSwitches();
  profileName = listSelection >= 0 ? listItems[static_cast<size_t>(listSelection)] : "";
  outputOptions.profileName = profileName;
  SaveWmvSettings();
}

void CWMVExDlg::OnChangeProfile() {
  const int top = listTop;
  std::string name;
  if (listSelection >= 0) EditProfile(static_cast<unsigned>(listSelection), name);
  FillProfileList(name);
  listTop = std::min(top, std::max(0, static_cast<int>(listItems.size()) - 1));
}

void CWMVExDlg::OnCreateProfile() {
  const std::string before =
      listSelection >= 0 ? listItems[static_cast<size_t>(listSelection)] : std::string();
  CreateNewProfile();
  FillProfileList(before);
}

void CWMVExDlg::OnDeleteProfile() {
  if (listSelection >= 0) DeleteProfile(static_cast<unsigned>(listSelection));
  FillProfileList("");
  if (!listItems.empty()) {
    listSelection = 0;
    listTop = 0;
    OnSelectionChanged(0);
  }
}

void CWMVExDlg::OnAsxClicked() { wvxButtonEnabled = webAsx || localAsx; }
void CWMVExDlg::OnSlideshowClicked() { htmlButtonEnabled = slideshow != 0; }

void CWMVExDlg::OnWvxConfig() {
  storeSwitches();
  CWVXConfig config(this);
  config.OnInitDialog();
  if (g_wvxHook && g_wvxHook(config)) config.OnOK();
}

void CWMVExDlg::OnCdText() {
  if (g_cdTextHook) g_cdTextHook(GetMixerProject(), 1);
}

// --- CWVXConfig ---------------------------------------------------------------------------

CWVXConfig::CWVXConfig(CBaseWMVExport* o) : owner(o) {
  showAbstract = showTitle = "Corvadyne Tonehall Clip";
  showAuthor = "Orvanta AG";
  showCopyright = "(c) 2002";
  moreInfo = GetIniString(kWmvSection, kWmvHomePageKey, "");
}

void CWVXConfig::OnInitDialog() {
  if (!owner) return;
  const WmvShowInfo& s = owner->showInfo;
  bannerAbstract = s.bannerAbstract;
  bannerLink = s.bannerLink;
  logo = s.logo;
  mediaBase = s.mediaBase;
  bannerImage = s.bannerImage;
  if (!s.showAbstract.empty()) showAbstract = s.showAbstract;
  if (!s.showAuthor.empty()) showAuthor = s.showAuthor;
  if (!s.showCopyright.empty()) showCopyright = s.showCopyright;
  if (!s.moreInfo.empty()) moreInfo = s.moreInfo;
  if (!s.showTitle.empty()) showTitle = s.showTitle;
  mediaAddressEnabled = owner->outputOptions.webAsx != 0;
}

void CWVXConfig::OnOK() {
  if (!owner) return;
  WmvShowInfo& s = owner->showInfo;
  s.bannerAbstract = bannerAbstract;
  s.bannerLink = bannerLink;
  s.bannerImage = bannerImage;
  s.showAbstract = showAbstract;
  s.showAuthor = showAuthor;
  s.showCopyright = showCopyright;
  s.logo = logo;
  s.mediaBase = mediaBase;
  s.moreInfo = moreInfo;
  s.showTitle = showTitle;
}

// --- Hooks and the dialog run -------------------------------------------------------------

void SetWmvExportDialogHook(WmvExportDialogHook hook) { g_dialogHook = hook; }
WmvExportDialogHook GetWmvExportDialogHook() { return g_dialogHook; }
void SetWvxConfigDialogHook(WvxConfigDialogHook hook) { g_wvxHook = hook; }
WvxConfigDialogHook GetWvxConfigDialogHook() { return g_wvxHook; }
void SetWmvCdTextHook(WmvCdTextHook hook) { g_cdTextHook = hook; }
WmvCdTextHook GetWmvCdTextHook() { return g_cdTextHook; }

plat::WmProfilePtr RunWmvExportDialog(CWMVExport* exporter, unsigned options) {
  if (!exporter || !g_dialogHook) return nullptr;
  CWMVExDlg dialog(options & 0x40000000u);
  dialog.OnInitDialog();
  if (!g_dialogHook(dialog)) return nullptr;
  exporter->showInfo = dialog.showInfo;
  exporter->clipInfo = dialog.clipInfo;
  exporter->outputOptions = dialog.outputOptions;
  exporter->webPage = dialog.webPage;
  plat::WmProfilePtr chosen;
  dialog.GetSelectedProfile(&chosen);
  return chosen;
}
