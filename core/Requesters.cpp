#include "core/Requesters.h"

#include <string>
#include <vector>

#include "core/KeyState.h"
#include "core/MainThread.h"
#include "core/ProgramState.h"
#include "core/ShellHooks.h"
#include "core/Texts.h"
#include "core/UiHook.h"

namespace {

MessageBoxRequest makeBoxRequest(std::string text, std::string caption, uint32_t type,
                                 uint32_t helpId) {
  MessageBoxRequest request;
  request.text = std::move(text);
  request.caption = std::move(caption);
  switch (type & 0x0F) {
    case kMbOkCancel:
      request.buttons = MessageButtons::OkCancel;
      break;
    case kMbAbortRetryIgnore:
      request.buttons = MessageButtons::AbortRetryIgnore;
      break;
    case kMbYesNoCancel:
      request.buttons = MessageButtons::YesNoCancel;
      break;
    case kMbYesNo:
      request.buttons = MessageButtons::YesNo;
      break;
    case kMbRetryCancel:
      request.buttons = MessageButtons::RetryCancel;
      break;
    default:
      request.buttons = MessageButtons::Ok;
      break;
  }
  switch (type & 0xF0) {
    case kMbIconError:
      request.icon = MessageIcon::Error;
      break;
    case kMbIconQuestion:
      request.icon = MessageIcon::Question;
      break;
    case kMbIconWarning:
      request.icon = MessageIcon::Warning;
      break;
    case kMbIconInformation:
      request.icon = MessageIcon::Information;
      break;
    default:
      request.icon = MessageIcon::None;
      break;
  }
  request.defaultButton = static_cast<int>((type >> 8) & 0x0F);
  request.helpContext = helpId;
  return request;
}

// Hands a box to the main thread; 1 when queued.
int postBox(std::string_view text, uint32_t type, uint32_t helpId) {
  if (IsMainThread()) {
    shellHook().ReleaseMouseCapture();
    return 0;
  }
  if (!shellHook().MainFrame()) return 0;
  bool posted = PostToMainThread([text = std::string(text), type, helpId] {
    MessageBoxRequest request = makeBoxRequest(text, GetProductTitleText(), type, helpId);
    ProgramStateScope showing(kStateBoxShowing);
    uiHook().messageBox(request);
  });
  return posted ? 1 : 0;
}

// `text` may live in this thread's text buffer, which the caption below
// reuses: it is copied first.
int showBox(std::string text, uint32_t type, uint32_t helpId, bool failureTextIsNoMemory) {
  if (IsQuietMode()) return 0;
  if (int handed = postBox(text, type, helpId)) return handed;
  if (IsMainThread()) shellHook().HidePleaseWaitWindow();
  MessageBoxRequest request = makeBoxRequest(text, GetAppTitleText(), type, helpId);
  int result;
  {
    ProgramStateScope showing(kStateBoxShowing);
    result = uiHook().messageBox(request);
  }
  if (result == 0 && shellHook().MainFrame()) {
    PostStatusText(failureTextIsNoMemory ? std::string_view("No memory!") : text);
  }
  return result;
}

// What the requesters do before they show: the please-wait window goes, the
// mouse is free.
void prepareRequester() {
  if (IsMainThread()) {
    shellHook().HidePleaseWaitWindow();
    shellHook().ReleaseMouseCapture();
  }
}

void dispatchQueuedCommands() {
  if (IsMainThread()) shellHook().DispatchQueuedCommandsExceptCancel();
}

int runTwoReq(std::string text, std::string first, std::string second, int* checkState,
              unsigned flags, bool waitForEscape) {
  if (checkState && *checkState) flags |= kRequesterCheckBox;
  RequesterRequest request{
      std::move(text), GetAppTitleText(), {std::move(first), std::move(second)}, 0, flags};
  bool ticked = false;
  int answer;
  {
    ProgramStateScope showing(kStateRequesterShowing);
    answer = uiHook().requesterWithCheckBox(request, ticked);
  }
  if (checkState && (flags & kRequesterCheckBox)) *checkState = ticked ? 0 : 1;
  if (waitForEscape) WaitForKeyRelease(kVkEscape);
  return answer == 0 ? 1 : 0;
}

std::string buttonText(ReqButton button) {
  if (button < 65536) return LoadTextById(static_cast<uint32_t>(button), "");
  return reinterpret_cast<const char*>(button);
}

// Runs a three- or four-button requester; the index of the chosen button,
// or -1 when it was closed without one.
int runMultiReq(const char* text, std::vector<ReqButton> buttons, int flags) {
  RequesterRequest request;
  request.text = text ? text : "";  // before the button texts reuse the text buffer
  prepareRequester();
  {
    ProgramStateScope constructing(kStateRequesterConstructing);
    request.caption = GetAppTitleText();
    for (ReqButton button : buttons) request.buttons.push_back(buttonText(button));
    request.flags = static_cast<unsigned>(flags);
  }
  int answer = uiHook().requester(request);
  return answer >= 0 && answer < static_cast<int>(buttons.size()) ? answer : -1;
}

struct DacError {
  unsigned code;
  uint32_t textId;
};

constexpr DacError kDacErrors[] = {
    {1, 270},  {2, 271},  {3, 272},   {6, 273},   {8, 274},   {11, 275},  {12, 276},
    {14, 277}, {15, 278}, {256, 279}, {257, 280}, {258, 281}, {259, 282}, {260, 283},
};

}  // namespace

int PostMessageBoxToMainThread(std::string_view text, uint32_t type) {
  return postBox(text, type, 0);
}

int MessageBoxId(uint32_t textId, uint32_t type) {
  if (IsQuietMode()) return 0;
  return showBox(LoadTextById(textId, ""), type, 0, true);
}

int MessageBoxText(const char* text, uint32_t type) {
  return showBox(text ? text : "", type, 0, false);
}

void MessageBoxHelp(const char* text, uint32_t helpId) {
  showBox(text ? text : "", kMbOk, helpId, true);
}

int TwoReq(const char* text, uint32_t firstId, uint32_t secondId, int* checkState, unsigned flags) {
  if (IsQuietMode()) return 1;
  std::string message = text ? text : "";  // before the button texts reuse the text buffer
  prepareRequester();
  dispatchQueuedCommands();
  std::string first = LoadTextById(firstId, "");
  std::string second = LoadTextById(secondId, "");
  return runTwoReq(std::move(message), std::move(first), std::move(second), checkState, flags,
                   true);
}

int TwoReqId(uint32_t textId, uint32_t firstId, uint32_t secondId, int* checkState,
             unsigned flags) {
  dispatchQueuedCommands();
  char text[kTextBufferSize];
  CopyTextCut(text, sizeof text, LoadTextById(textId, ""));
  return TwoReq(text, firstId, secondId, checkState, flags);
}

int TwoReqText(const char* text, const char* first, const char* second, int* checkState,
               unsigned flags) {
  if (IsQuietMode()) return 1;
  prepareRequester();
  return runTwoReq(text ? text : "", first ? first : "", second ? second : "", checkState, flags,
                   false);
}

int ThreeReq(const char* text, ReqButton first, ReqButton second, ReqButton third, int flags) {
  static constexpr int kCodes[] = {1, 2, 5};
  int index = runMultiReq(text, {first, second, third}, flags);
  return index < 0 ? 2 : kCodes[index];
}

int ThreeReqId(uint32_t textId, ReqButton first, ReqButton second, ReqButton third, int flags) {
  std::string text = LoadTextById(textId, "");
  return ThreeReq(text.c_str(), first, second, third, flags);
}

int FourReq(const char* text, ReqButton first, ReqButton second, ReqButton third, ReqButton fourth,
            int flags) {
  static constexpr int kCodes[] = {1, 5, 6, 2};
  int index = runMultiReq(text, {first, second, third, fourth}, flags);
  return index < 0 ? 2 : kCodes[index];
}

int MsgNeedsMarkedRange() { return MessageBoxId(21266, 0); }
int MsgCannotOpenNewWaveProject() { return MessageBoxId(21240, 0); }

uint32_t DacErrorTextId(unsigned code) {
  for (const DacError& error : kDacErrors) {
    if (error.code == code) return error.textId;
  }
  return 0;
}

void ShowDacError(unsigned code) {
  if (uint32_t textId = DacErrorTextId(code)) MessageBoxId(textId, 0);
}
