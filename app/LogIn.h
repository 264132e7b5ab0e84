// The logon dialog of the start-up's logon step (restarting the program
// under another account) and how its values are kept, with three helpers
// beside it: the folder access check, the path clearing and the workspace
// lookup.
//
// The user name and the password are never stored readable: they go to the
// per-user secret store (platform/base/SecretStore.h) and the settings file
// (section "WinLogIn", "User" and "Password") keeps only the Base64 text of
// their references. Without a secret service nothing of them is written and
// the caller is told. Values in the older scrambled form (2 x 128 printable
// characters) are still read, never written.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "controls/BeautyDialog.h"

class CColoredFrame;
struct WorkspaceRecord;

constexpr unsigned kLogInTemplate = 5172;
constexpr int kLogInUser = 576, kLogInPassword = 102, kLogInDomain = 103, kLogInLocal = 4716,
              kLogInUseDomain = 4717, kLogInDomainLabel = 4718, kLogInRemember = 4191,
              kLogInHide = 4192, kLogInText1 = 4495, kLogInText2 = 4496, kLogInFrame = 1089;
constexpr int kLogInFrameColor = 4;
constexpr int kLogonFieldSize = 128;

struct LogonValues {
  char userName[kLogonFieldSize] = {};
  char password[kLogonFieldSize] = {};
  char domain[kLogonFieldSize] = {};
  uint8_t useDomain = 0;
  uint8_t remember = 0;
  uint8_t hide = 0;
};

class CLogIn : public CBeautyDialog {
 public:
  CLogIn(unsigned templateId, plat::HWND parent);
  ~CLogIn() override;

  // Filled by the caller before DoModal and read afterwards (also after
  // Cancel, which reads the dialog back as OK does).
  LogonValues values;

  bool onInitDialog() override;
  void onOK() override;
  void onCancel() override;
  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;

 private:
  void readBack();
  void updateDomainFields();

  std::unique_ptr<CColoredFrame> frame_;
};

// The stored text of a value: the Base64 text of its secret-store
// reference; empty when no secret service took it (nothing is stored).
std::string ProtectLogonValue(const char* value);
// The value back into out (at most length bytes, terminated); false when
// the text is not a stored reference or the service does not answer.
bool UnprotectLogonValue(const char* stored, char* out, int length);
// Whether a stored text has the older scrambled form's shape for a field of
// length bytes (2 x length printable characters of the pair alphabet).
bool IsScrambledLogonValue(const char* text, int length);
// Reads the older scrambled form; false when the text does not have it.
bool UnscrambleLogonValue(const char* text, char* out, int length);

// The "WinLogIn" section of the main settings file. Loading reads either
// form (*rewrite set when a scrambled value was found, so the caller saves
// it back protected). Saving writes "Domain", "UseDomain" and "Hide", and
// with remember the protected user name and password (without remember
// both keys go); false when they could not be protected (nothing of them
// is written then).
void LoadLogonValues(LogonValues* values, bool* rewrite);
bool SaveLogonValues(const LogonValues& values);

// The access check of a folder before the program writes into it (write 1)
// or reads from it (write 0): 1 when it exists and allows it, else 0.
int CheckPathAccess(const char* path, int write);
// Empties the path; returns 0.
int ClearPath(char* path);
// The record of the workspace with that id, null when none.
WorkspaceRecord* FindWorkspace(int id);
// A control's text with the product title put in.
void SetDlgItemTextWithProduct(plat::HWND dialog, int id);
