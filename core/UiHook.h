// The user-interface hook of the engine tier.
//
// Engine-tier code never includes window code. When it has to ask the user
// something (a message box, a requester with two to four buttons, a file
// requester) or show progress, it calls the hook installed here. The program
// installs the Qt implementation of the GUI library at start-up; headless
// runs use ConsoleUiHook; tests install a scripted one.
//
// The hook itself is called on whatever thread calls it; implementations that
// need the main thread hand the request over themselves.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Answers of a message box, numbered as the system's callers test them.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kIdAbort = 3;
constexpr int kIdRetry = 4;
constexpr int kIdIgnore = 5;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;

enum class MessageButtons { Ok, OkCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };
enum class MessageIcon { None, Error, Question, Warning, Information };

struct MessageBoxRequest {
  std::string text;
  std::string caption;
  MessageButtons buttons = MessageButtons::Ok;
  MessageIcon icon = MessageIcon::None;
  int defaultButton = 0;     // 0-based index into the buttons
  uint32_t helpContext = 0;  // non-zero: the box offers help on this context id
};

// A modal requester with two, three or four buttons. The answer is the
// 0-based index of the chosen button, or -1 when it was closed without one.
struct RequesterRequest {
  std::string text;
  std::string caption;
  std::vector<std::string> buttons;
  int defaultButton = 0;
  unsigned flags = 0;  // kRequester* below
};

// Requester flags, as the requester dialogs take them.
constexpr unsigned kRequesterCheckBox = 1;  // show the check box, unticked
constexpr unsigned kRequesterIcon = 2;      // the variant with an icon
constexpr unsigned kRequesterLeftText = 4;  // left-align the message text
constexpr unsigned kRequesterWide = 8;      // widened, a short message raised

struct FileRequest {
  enum class Mode { Open, OpenMultiple, Save, Folder };
  Mode mode = Mode::Open;
  std::string title;
  // Filters as "Description|*.a;*.b|Description|*.c|"
  std::string filter;
  int filterIndex = 0;
  std::filesystem::path initialFolder;
  std::string initialName;
  std::string defaultExtension;
};

// Empty when cancelled.
using FileAnswer = std::vector<std::filesystem::path>;

class UiHook {
 public:
  virtual ~UiHook() = default;

  // Returns one of kIdOk ... kIdNo.
  virtual int messageBox(const MessageBoxRequest& request) = 0;
  virtual int requester(const RequesterRequest& request) = 0;
  virtual FileAnswer fileRequester(const FileRequest& request) = 0;

  // A requester whose check box (flag kRequesterCheckBox) the user may tick;
  // `ticked` receives whether it was ticked. The default shows a requester
  // without the box and reports it unticked.
  virtual int requesterWithCheckBox(const RequesterRequest& request, bool& ticked) {
    ticked = false;
    return requester(request);
  }

  // Progress display: begin, update any number of times, end. Cancellable
  // displays report a cancel through progressCancelled().
  virtual void beginProgress(const std::string& title, const std::string& text,
                             bool cancellable) = 0;
  virtual void updateProgress(double fraction, const std::string& text) = 0;
  virtual bool progressCancelled() = 0;
  virtual void endProgress() = 0;
};

// The installed hook; never null (a ConsoleUiHook stands in when none is set).
UiHook& uiHook();

// Installs a hook; nullptr restores the console default. The caller keeps
// ownership and keeps the hook alive while it is installed.
void setUiHook(UiHook* hook);

// Prints every request on standard error and answers with the default button;
// file requesters are cancelled. For headless runs.
class ConsoleUiHook : public UiHook {
 public:
  int messageBox(const MessageBoxRequest& request) override;
  int requester(const RequesterRequest& request) override;
  FileAnswer fileRequester(const FileRequest& request) override;
  void beginProgress(const std::string& title, const std::string& text, bool cancellable) override;
  void updateProgress(double fraction, const std::string& text) override;
  bool progressCancelled() override;
  void endProgress() override;

 private:
  std::mutex mutex_;  // progress may be reported from any thread
  int lastPercent_ = -1;
  std::string title_;
};

// The answer ids of a message box's buttons, in order.
std::vector<int> messageButtonIds(MessageButtons buttons);
