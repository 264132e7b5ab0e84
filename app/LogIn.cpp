#include "app/LogIn.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "core/SettingsIni.h"
#include "core/Texts.h"
#include "dialogs/Workspaces.h"
#include "platform/base/SecretStore.h"
#include "project/ProjectOpenSave.h"
#include "transport/ColoredFrame.h"

using namespace plat;

namespace {

constexpr const char* kSection = "WinLogIn";

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64Encode(const std::string& in) {
  std::string out;
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(in[i]) << 16) |
                       (static_cast<unsigned char>(in[i + 1]) << 8) |
                       static_cast<unsigned char>(in[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (i < in.size()) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < in.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

bool base64Decode(const std::string& in, std::string* out) {
  if (in.empty() || in.size() % 4) return false;
  out->clear();
  unsigned v = 0;
  int bits = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (c == '=') {
      if (i + 2 < in.size()) return false;
      break;
    }
    const char* p = std::strchr(kAlphabet, c);
    if (!p || !c) return false;
    v = (v << 6) | static_cast<unsigned>(p - kAlphabet);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      *out += static_cast<char>((v >> bits) & 0xFF);
    }
  }
  return true;
}

// The older form's key byte of a position (the pair mapping of our own).
unsigned scrambleKey(int position) { return static_cast<unsigned>(position * 73 + 29) & 0xFF; }

void copyField(char* out, int length, const std::string& value) {
  if (!out || length <= 0) return;
  CopyTextCut(out, static_cast<size_t>(length), value);
}

}  // namespace

// --- the dialog -----------------------------------------------------------------

CLogIn::CLogIn(unsigned templateId, HWND parent) : CBeautyDialog(templateId, parent, BDS_DEFAULT) {}

CLogIn::~CLogIn() = default;

bool CLogIn::onInitDialog() {
  CBeautyDialog::onInitDialog();
  for (int id : {kLogInText1, kLogInText2, kLogInRemember}) SetDlgItemTextWithProduct(hwnd(), id);
  SetDlgItemText(hwnd(), kLogInUser, values.userName);
  SendMessage(GetDlgItem(hwnd(), kLogInRemember), BM_SETCHECK, values.remember ? BST_CHECKED : 0,
              0);
  SendMessage(GetDlgItem(hwnd(), kLogInHide), BM_SETCHECK, values.hide ? BST_CHECKED : 0, 0);
  SendMessage(GetDlgItem(hwnd(), kLogInLocal), BM_SETCHECK, values.useDomain ? 0 : BST_CHECKED, 0);
  SendMessage(GetDlgItem(hwnd(), kLogInUseDomain), BM_SETCHECK, values.useDomain ? BST_CHECKED : 0,
              0);
  frame_ = std::make_unique<CColoredFrame>();
  frame_->SubclassItem(kLogInFrame, this, kLogInFrameColor);
  SetDlgItemText(hwnd(), kLogInDomain, values.domain);
  updateDomainFields();
  return true;
}

void CLogIn::updateDomainFields() {
  const bool domain =
      SendMessage(GetDlgItem(hwnd(), kLogInUseDomain), BM_GETCHECK, 0, 0) == BST_CHECKED;
  EnableWindow(GetDlgItem(hwnd(), kLogInDomainLabel), domain);
  EnableWindow(GetDlgItem(hwnd(), kLogInDomain), domain);
}

LRESULT CLogIn::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED &&
      (LOWORD(wParam) == kLogInLocal || LOWORD(wParam) == kLogInUseDomain)) {
    // One of the pair is checked: the clicked one.
    const int clicked = LOWORD(wParam);
    SendMessage(GetDlgItem(hwnd(), kLogInLocal), BM_SETCHECK,
                clicked == kLogInLocal ? BST_CHECKED : 0, 0);
    SendMessage(GetDlgItem(hwnd(), kLogInUseDomain), BM_SETCHECK,
                clicked == kLogInUseDomain ? BST_CHECKED : 0, 0);
    updateDomainFields();
    return 0;
  }
  if (msg == WM_SHOWWINDOW && wParam) {
    const LRESULT r = CBeautyDialog::windowProc(msg, wParam, lParam);
    SetFocus(GetDlgItem(hwnd(), values.userName[0] ? kLogInPassword : kLogInUser));
    return r;
  }
  return CBeautyDialog::windowProc(msg, wParam, lParam);
}

void CLogIn::readBack() {
  copyField(values.userName, kLogonFieldSize, dlgItemText(hwnd(), kLogInUser));
  copyField(values.password, kLogonFieldSize, dlgItemText(hwnd(), kLogInPassword));
  copyField(values.domain, kLogonFieldSize, dlgItemText(hwnd(), kLogInDomain));
  auto checked = [&](int id) {
    return SendMessage(GetDlgItem(hwnd(), id), BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
  };
  values.useDomain = static_cast<uint8_t>(checked(kLogInUseDomain));
  values.remember = static_cast<uint8_t>(checked(kLogInRemember));
  values.hide = static_cast<uint8_t>(checked(kLogInHide));
}

void CLogIn::onOK() {
  readBack();
  CBeautyDialog::onOK();
}

void CLogIn::onCancel() {
  readBack();
  CBeautyDialog::onCancel();
}

// --- stored values ----------------------------------------------------------------

std::string ProtectLogonValue(const char* value) {
  if (!value) return {};
  const std::string reference = newSecretReference();
  if (!storeSecret(reference, "corvadyne logon value", value)) return {};
  return base64Encode(reference);
}

bool UnprotectLogonValue(const char* stored, char* out, int length) {
  if (!stored || !out || length <= 0) return false;
  out[0] = 0;
  std::string reference;
  if (!base64Decode(stored, &reference) || reference.empty()) return false;
  const auto value = lookupSecret(reference);
  if (!value) return false;
  copyField(out, length, *value);
  return true;
}

bool IsScrambledLogonValue(const char* text, int length) {
  if (!text || length <= 0 || std::strlen(text) != static_cast<size_t>(2 * length)) return false;
  for (int i = 0; i < length; ++i)
    if (text[2 * i] < 'A' || text[2 * i] > 'P' || text[2 * i + 1] < 'a' || text[2 * i + 1] > 'p')
      return false;
  return true;
}

bool UnscrambleLogonValue(const char* text, char* out, int length) {
  if (!out || length <= 0) return false;
  out[0] = 0;
  if (!IsScrambledLogonValue(text, length)) return false;
  bool terminated = false;
  for (int i = 0; i < length; ++i) {
    const unsigned x = (static_cast<unsigned>(text[2 * i] - 'A') << 4) |
                       static_cast<unsigned>(text[2 * i + 1] - 'a');
    out[i] = static_cast<char>(x ^ scrambleKey(i));
    if (!out[i]) {
      terminated = true;
      break;  // the rest is filler
    }
  }
  if (!terminated) {
    out[0] = 0;  // a value without its end is no value
    return false;
  }
  return true;
}

void LoadLogonValues(LogonValues* v, bool* rewrite) {
  if (!v) return;
  *v = LogonValues{};
  if (rewrite) *rewrite = false;
  auto readSecret = [&](const char* key, char* out) {
    const std::string stored = GetIniString(kSection, key, "");
    if (stored.empty()) return false;
    if (IsScrambledLogonValue(stored.c_str(), kLogonFieldSize)) {
      if (rewrite) *rewrite = true;
      return UnscrambleLogonValue(stored.c_str(), out, kLogonFieldSize);
    }
    return UnprotectLogonValue(stored.c_str(), out, kLogonFieldSize);
  };
  const bool user = readSecret("User", v->userName);
  readSecret("Password", v->password);
  v->remember = user ? 1 : 0;
  copyField(v->domain, kLogonFieldSize, GetIniString(kSection, "Domain", ""));
  v->useDomain = GetIniInt(kSection, "UseDomain", 0) ? 1 : 0;
  v->hide = GetIniInt(kSection, "Hide", 0) ? 1 : 0;
}

namespace {

// The secret a stored text refers to goes with it.
void forgetStored(const std::string& stored) {
  std::string reference;
  if (!stored.empty() && base64Decode(stored, &reference)) clearSecret(reference);
}

}  // namespace

bool SaveLogonValues(const LogonValues& v) {
  WriteIniString(kSection, "Domain", v.domain);
  WriteIniInt(kSection, "UseDomain", v.useDomain);
  WriteIniInt(kSection, "Hide", v.hide);
  const std::string oldUser = GetIniString(kSection, "User", "");
  const std::string oldPassword = GetIniString(kSection, "Password", "");
  if (!v.remember) {
    forgetStored(oldUser);
    forgetStored(oldPassword);
    WriteIniString(kSection, "User", nullptr);
    WriteIniString(kSection, "Password", nullptr);
    return true;
  }
  const std::string user = ProtectLogonValue(v.userName);
  const std::string password = user.empty() ? std::string() : ProtectLogonValue(v.password);
  if (user.empty() || password.empty()) {
    forgetStored(user);
    return false;
  }
  WriteIniString(kSection, "User", user.c_str());
  WriteIniString(kSection, "Password", password.c_str());
  forgetStored(oldUser);
  forgetStored(oldPassword);
  return true;
}

// --- helpers ----------------------------------------------------------------------

int CheckPathAccess(const char* path, int write) {
  if (!path || !*path) return 0;
  if (write) return CheckPathAccess(path) ? 1 : 0;
  std::error_code ec;
  return std::filesystem::is_directory(path, ec) && ::access(path, R_OK | X_OK) == 0 ? 1 : 0;
}

int ClearPath(char* path) {
  if (path) path[0] = 0;
  return 0;
}

WorkspaceRecord* FindWorkspace(int id) {
  for (WorkspaceRecord& r : WorkspaceList())
    if (r.id == id) return &r;
  return nullptr;
}

void SetDlgItemTextWithProduct(HWND dialog, int id) {
  if (HWND item = GetDlgItem(dialog, id)) SetWindowText(item, WithProductTitle(windowText(item)));
}
