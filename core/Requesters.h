// Message boxes and requesters with two, three or four buttons.
//
// Everything is shown through the user-interface hook (core/UiHook.h). A
// message box asked for on a worker thread while the main frame exists is
// handed to the main thread (core/MainThread.h) and shown there later; each
// handed box is shown, in the order they were handed over. In quiet mode
// (core/ProgramState.h) message boxes and two-button requesters show
// nothing; three- and four-button requesters are always shown.
//
// Any thread. Texts given as string ids are loaded with LoadTextById.
#pragma once

#include <cstdint>
#include <string_view>

// Message box types: buttons, icon and default button, or-ed together.
constexpr uint32_t kMbOk = 0x00;
constexpr uint32_t kMbOkCancel = 0x01;
constexpr uint32_t kMbAbortRetryIgnore = 0x02;
constexpr uint32_t kMbYesNoCancel = 0x03;
constexpr uint32_t kMbYesNo = 0x04;
constexpr uint32_t kMbRetryCancel = 0x05;
constexpr uint32_t kMbIconError = 0x10;
constexpr uint32_t kMbIconQuestion = 0x20;
constexpr uint32_t kMbIconWarning = 0x30;
constexpr uint32_t kMbIconInformation = 0x40;
constexpr uint32_t kMbDefButton2 = 0x100;
constexpr uint32_t kMbDefButton3 = 0x200;

// Hands the box to the main thread: 1 when it was queued there (it is shown
// later with the product title as caption), 0 when the caller must show it
// itself (the caller is the main thread or there is no main frame). Boxes
// handed over while another one shows wait in the queue behind it.
int PostMessageBoxToMainThread(std::string_view text, uint32_t type);

// Modal message boxes: the button id (kIdOk ...), 0 in quiet mode, 1 when
// handed to the main thread. When the box cannot be shown (the hook answers
// 0), the main frame's status bar shows the text instead ("No memory!" for
// MessageBoxId).
int MessageBoxId(uint32_t textId, uint32_t type);
int MessageBoxText(const char* text, uint32_t type);
// An OK box offering help on `helpId`.
void MessageBoxHelp(const char* text, uint32_t helpId);

// Two-button requesters: 1 when the first button was chosen, else 0; 1 in
// quiet mode without showing anything. With a check-state pointer that
// holds non-zero the requester shows its check box (flag kRequesterCheckBox)
// and the pointer receives 1 when the box was left unticked, 0 when it was
// ticked; a pointer holding 0 is left alone (no box is shown). TwoReq and
// TwoReqId first dispatch the queued commands (dropping Cancel ones) and
// afterwards wait while Escape is held; TwoReqText does neither.
int TwoReq(const char* text, uint32_t firstId, uint32_t secondId, int* checkState, unsigned flags);
int TwoReqId(uint32_t textId, uint32_t firstId, uint32_t secondId, int* checkState, unsigned flags);
int TwoReqText(const char* text, const char* first, const char* second, int* checkState,
               unsigned flags);

// A button of ThreeReq and FourReq: a value below 65536 is a string id, a
// larger one a pointer to the literal text.
using ReqButton = uintptr_t;
inline ReqButton ReqButtonText(const char* text) { return reinterpret_cast<uintptr_t>(text); }

// 1, 2 or 5 for the first, second and third button (2 when closed without
// one, as the dialog's Cancel).
int ThreeReq(const char* text, ReqButton first, ReqButton second, ReqButton third, int flags);
int ThreeReqId(uint32_t textId, ReqButton first, ReqButton second, ReqButton third, int flags);
// 1, 5, 6 or 2 for the first to fourth button (2 when closed without one).
int FourReq(const char* text, ReqButton first, ReqButton second, ReqButton third, ReqButton fourth,
            int flags);

int MsgNeedsMarkedRange();          // MessageBoxId(21266, 0)
int MsgCannotOpenNewWaveProject();  // MessageBoxId(21240, 0)

// The message box for an error code of the CD audio-extraction layer; codes
// without a text show nothing.
void ShowDacError(unsigned code);
// The text id ShowDacError shows for a code; 0 for none.
uint32_t DacErrorTextId(unsigned code);
