// The logon dialog over the real main frame, the logon values in the
// secret service (a private session bus with GNOME Keyring, started by the
// test) and without one, the older scrambled form, and the helpers beside
// the dialog.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/LogIn.h"
#include "core/SettingsIni.h"
#include "core/Texts.h"
#include "dialogs/Workspaces.h"
#include "platform/base/SecretStore.h"
#include "tests/app/OverMainFrame.h"

using namespace plat;

namespace {

std::string readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

using LogIn = OverMainFrame;

TEST_F(LogIn, AStoredUserPutsTheFocusIntoThePassword) {
  for (bool stored : {true, false}) {
    CLogIn dialog(kLogInTemplate, frame->hwnd());
    if (stored) std::snprintf(dialog.values.userName, kLogonFieldSize, "%s", "anna");
    int focusId = 0;
    setModalTestHook([&](HWND d) {
      focusId = GetDlgCtrlID(GetFocus());
      EXPECT_EQ(GetParent(GetFocus()), d);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(focusId, stored ? kLogInPassword : kLogInUser) << stored;
  }
}

TEST_F(LogIn, ThePairOfOptionsSwitchesTheDomainFieldsAndCancelHandsBackTheValues) {
  CLogIn dialog(kLogInTemplate, frame->hwnd());
  std::snprintf(dialog.values.domain, kLogonFieldSize, "%s", "STUDIO");
  dialog.values.hide = 1;
  bool domainAtStart = true, domainOn = false, domainOff = true;
  std::string productText;
  setModalTestHook([&](HWND d) {
    domainAtStart = IsWindowEnabled(GetDlgItem(d, kLogInDomain));
    EXPECT_EQ(dlgItemText(d, kLogInDomain), "STUDIO");
    productText = dlgItemText(d, kLogInText1);
    SendMessage(GetDlgItem(d, kLogInUseDomain), BM_CLICK, 0, 0);
    domainOn = IsWindowEnabled(GetDlgItem(d, kLogInDomain)) &&
               IsWindowEnabled(GetDlgItem(d, kLogInDomainLabel));
    EXPECT_EQ(SendMessage(GetDlgItem(d, kLogInLocal), BM_GETCHECK, 0, 0), 0);
    SendMessage(GetDlgItem(d, kLogInLocal), BM_CLICK, 0, 0);
    domainOff = IsWindowEnabled(GetDlgItem(d, kLogInDomain));
    SendMessage(GetDlgItem(d, kLogInUseDomain), BM_CLICK, 0, 0);
    SetDlgItemText(d, kLogInUser, "bernd");
    SetDlgItemText(d, kLogInPassword, "geheim");
    SendMessage(GetDlgItem(d, kLogInRemember), BM_CLICK, 0, 0);
    SetFocus(GetDlgItem(d, kLogInPassword));
    EXPECT_TRUE(saveOverFrame("logon-dialog.png"));
    SetDlgItemText(d, kLogInDomain, std::string(200, 'x'));  // longer than a field
    SendMessage(GetDlgItem(d, IDCANCEL), BM_CLICK, 0, 0);
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_FALSE(domainAtStart);
  EXPECT_TRUE(domainOn);
  EXPECT_FALSE(domainOff);
  EXPECT_EQ(productText.find("%v"), std::string::npos);
  EXPECT_NE(productText.find(GetProductTitleText()), std::string::npos);
  EXPECT_STREQ(dialog.values.userName, "bernd");
  EXPECT_STREQ(dialog.values.password, "geheim");
  EXPECT_EQ(std::string(dialog.values.domain), std::string(127, 'x'));
  EXPECT_EQ(dialog.values.useDomain, 1);
  EXPECT_EQ(dialog.values.remember, 1);
  EXPECT_EQ(dialog.values.hide, 1);
}

// The older form as the program once wrote it (for reading tests only).
std::string scramble(const std::string& value, int length) {
  std::string out;
  for (int i = 0; i < length; ++i) {
    const unsigned byte = i < static_cast<int>(value.size())
                              ? static_cast<unsigned char>(value[static_cast<size_t>(i)])
                          : i == static_cast<int>(value.size())
                              ? 0u
                              : static_cast<unsigned>(i * 31 + 7) & 0xFF;  // filler
    const unsigned x = byte ^ (static_cast<unsigned>(i * 73 + 29) & 0xFF);
    out += static_cast<char>('A' + (x >> 4));
    out += static_cast<char>('a' + (x & 15));
  }
  return out;
}

TEST_F(LogIn, TheOlderScrambledFormIsReadByItsShape) {
  char out[kLogonFieldSize];
  const std::string text = scramble("anna", kLogonFieldSize);
  ASSERT_EQ(text.size(), 256u);
  EXPECT_TRUE(IsScrambledLogonValue(text.c_str(), kLogonFieldSize));
  ASSERT_TRUE(UnscrambleLogonValue(text.c_str(), out, kLogonFieldSize));
  EXPECT_STREQ(out, "anna");
  struct Row {
    std::string text;
    const char* why;
  };
  const Row bad[] = {{text.substr(0, 254), "too short"},
                     {"QUJD", "a stored reference"},
                     {std::string(256, 'z'), "outside the pair alphabet"},
                     {scramble(std::string(200, 'q'), kLogonFieldSize), "no end inside"}};
  for (const Row& r : bad)
    EXPECT_FALSE(UnscrambleLogonValue(r.text.c_str(), out, kLogonFieldSize)) << r.why;
  // Loading finds it and asks for the protected rewrite.
  WriteIniString("WinLogIn", "User", text.c_str());
  WriteIniString("WinLogIn", "Domain", "STUDIO");
  WriteIniInt("WinLogIn", "UseDomain", 1);
  LogonValues v;
  bool rewrite = false;
  LoadLogonValues(&v, &rewrite);
  EXPECT_TRUE(rewrite);
  EXPECT_STREQ(v.userName, "anna");
  EXPECT_STREQ(v.domain, "STUDIO");
  EXPECT_EQ(v.useDomain, 1);
}

// The keyring cases run in a child process of this test program, inside a
// private session bus (with or without the keyring daemon).
int runChild(const std::string& filter, bool withKeyring, const std::filesystem::path& home) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string inner = "CORVADYNE_LOGON_CHILD=" + home.string() + " '" + self +
                      "' --gtest_filter=" + filter + " >'" + (home / "child.log").string() +
                      "' 2>&1";
  std::string command;
  if (withKeyring) {
    if (std::system("command -v dbus-run-session gnome-keyring-daemon secret-tool >/dev/null") != 0)
      return 77;
    command = "cd '" + home.string() + "' && HOME='" + home.string() + "' XDG_DATA_HOME='" +
              (home / "data").string() + "' XDG_RUNTIME_DIR='" + (home / "run").string() +
              "' dbus-run-session -- sh -c \"mkdir -p run && chmod 700 run && "
              "printf pw | gnome-keyring-daemon --unlock --components=secrets --daemonize "
              ">/dev/null && " +
              inner + "\" 2>/dev/null";
  } else {
    command = "env -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY " + inner;
  }
  return WEXITSTATUS(std::system(command.c_str()));
}

bool isChild() { return std::getenv("CORVADYNE_LOGON_CHILD") != nullptr; }

TEST_F(LogIn, TheValuesRoundTripThroughTheKeyringAndTheSettingsKeepOnlyReferences) {
  if (!isChild()) {
    testkit::TempDir home;
    const int code = runChild("LogIn.TheValuesRoundTrip*", true, home.path());
    if (code == 77) GTEST_SKIP() << "needs dbus-run-session, gnome-keyring-daemon, secret-tool";
    EXPECT_EQ(code, 0) << readAll(home.path() / "child.log");
    return;
  }
  const std::string stored = ProtectLogonValue("geheim");
  ASSERT_FALSE(stored.empty());
  char out[kLogonFieldSize];
  ASSERT_TRUE(UnprotectLogonValue(stored.c_str(), out, kLogonFieldSize));
  EXPECT_STREQ(out, "geheim");
  LogonValues v;
  std::snprintf(v.userName, kLogonFieldSize, "%s", "anna");
  std::snprintf(v.password, kLogonFieldSize, "%s", "streng-geheim");
  std::snprintf(v.domain, kLogonFieldSize, "%s", "STUDIO");
  v.remember = 1;
  ASSERT_TRUE(SaveLogonValues(v));
  const std::string settings = readAll(MainSettingsFilePath());
  EXPECT_EQ(settings.find("streng-geheim"), std::string::npos);
  EXPECT_EQ(settings.find("anna"), std::string::npos);
  EXPECT_NE(settings.find("STUDIO"), std::string::npos);
  // The outside tool finds the password under the stored reference.
  const std::string ref = GetIniString("WinLogIn", "Password", "");
  char decoded[64] = {};
  ASSERT_FALSE(ref.empty());
  const std::string cmd = "printf %s '" + ref + "' | base64 -d > ref.txt";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::string reference = readAll("ref.txt");
  std::snprintf(decoded, sizeof decoded, "%s", reference.c_str());
  const std::string lookup = std::string("secret-tool lookup application ") + kSecretApplication +
                             " reference " + decoded + " > found.txt";
  ASSERT_EQ(std::system(lookup.c_str()), 0);
  EXPECT_EQ(readAll("found.txt"), "streng-geheim");
  LogonValues back;
  bool rewrite = true;
  LoadLogonValues(&back, &rewrite);
  EXPECT_FALSE(rewrite);
  EXPECT_STREQ(back.userName, "anna");
  EXPECT_STREQ(back.password, "streng-geheim");
  EXPECT_EQ(back.remember, 1);
  // Forgetting them takes them out of the keyring too.
  v.remember = 0;
  ASSERT_TRUE(SaveLogonValues(v));
  EXPECT_EQ(GetIniString("WinLogIn", "Password", "none"), "none");
  EXPECT_NE(std::system(lookup.c_str()), 0);
}

TEST_F(LogIn, WithoutASecretServiceNothingIsStoredAndTheCallerIsTold) {
  if (!isChild()) {
    testkit::TempDir home;
    EXPECT_EQ(runChild("LogIn.WithoutASecretService*", false, home.path()), 0)
        << readAll(home.path() / "child.log");
    return;
  }
  EXPECT_TRUE(ProtectLogonValue("geheim").empty());
  LogonValues v;
  std::snprintf(v.userName, kLogonFieldSize, "%s", "anna");
  std::snprintf(v.password, kLogonFieldSize, "%s", "streng-geheim");
  std::snprintf(v.domain, kLogonFieldSize, "%s", "STUDIO");
  v.remember = 1;
  EXPECT_FALSE(SaveLogonValues(v));
  const std::string settings = readAll(MainSettingsFilePath());
  EXPECT_EQ(settings.find("streng-geheim"), std::string::npos);
  EXPECT_EQ(settings.find("anna"), std::string::npos);
  EXPECT_EQ(GetIniString("WinLogIn", "User", "none"), "none");
  EXPECT_EQ(GetIniString("WinLogIn", "Password", "none"), "none");
  char out[kLogonFieldSize] = "x";
  EXPECT_FALSE(UnprotectLogonValue("QUJDRA==", out, kLogonFieldSize));
  EXPECT_STREQ(out, "");
}

TEST_F(LogIn, ThePathCheckIsRealAndTheWorkspaceLookupFindsOnlyKnownIds) {
  const std::string folder = dir.path().string();
  EXPECT_EQ(CheckPathAccess(folder.c_str(), 1), 1);
  EXPECT_EQ(CheckPathAccess(folder.c_str(), 0), 1);
  EXPECT_EQ(CheckPathAccess((folder + "/missing").c_str(), 1), 0);
  EXPECT_EQ(CheckPathAccess(MainSettingsFilePath().c_str(), 1), 0);  // a file is no folder
  EXPECT_EQ(CheckPathAccess("", 1), 0);
  EXPECT_EQ(CheckPathAccess(nullptr, 0), 0);
  if (geteuid() != 0) {
    const std::string locked = folder + "/locked";
    ::mkdir(locked.c_str(), 0555);
    EXPECT_EQ(CheckPathAccess(locked.c_str(), 1), 0);
    EXPECT_EQ(CheckPathAccess(locked.c_str(), 0), 1);
  }
  char path[32] = "/tmp/x";
  EXPECT_EQ(ClearPath(path), 0);
  EXPECT_STREQ(path, "");

  WorkspaceList().clear();
  EXPECT_EQ(FindWorkspace(1), nullptr);  // empty list
  const std::string file = (dir.path() / "tb.ini").string();
  WriteIniIntToFile("WorkspaceSetup", "Count", 3, file.c_str());
  WriteIniStringToFile("Workspace0", "Name", "Aufnahme", file.c_str());
  WriteIniIntToFile("Workspace0", "WorkspaceID", 4, file.c_str());
  WriteIniIntToFile("Workspace0", "Flags", 8, file.c_str());
  WriteIniStringToFile("Workspace1", "Name", "ohne Nummer", file.c_str());
  WriteIniStringToFile("Workspace2", "Name", "Schnitt", file.c_str());
  WriteIniIntToFile("Workspace2", "WorkspaceID", 9, file.c_str());
  EXPECT_EQ(LoadWorkspaces(file.c_str()), 2);
  WorkspaceRecord* w = FindWorkspace(9);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->name, "Schnitt");
  ASSERT_NE(FindWorkspace(4), nullptr);
  EXPECT_EQ(FindWorkspace(4)->flags, kWorkspaceVip);
  EXPECT_EQ(FindWorkspace(5), nullptr);
  WorkspaceList().clear();
}

}  // namespace
