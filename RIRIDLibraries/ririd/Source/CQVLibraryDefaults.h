// Library-wide values the controls read when they are made or when the
// mouse moves: the hover-message switch, the dialog style switch, the
// default font, the default edit colours and cursors, and the default state
// of a menu template record. One value per process; controls copy what they
// need when they are constructed, so later changes reach only new controls.
//
// User-interface thread only; nothing is locked.
#pragma once

#include <cstdint>

#include "platform/ui/gdi/GdiObjects.h"

// Posted to the parent while the hover switch is on.
constexpr unsigned WM_QVCONTROL_HOVER = 0x901A;
// A wheel turn handed on to the control under the pointer (a skinned dialog
// reflects its wheel this way); wParam is the signed delta.
constexpr unsigned WM_QVFORWARDED_WHEEL = 0x4E0;

// SetMouseMoveReporting
bool SetControlHoverNotify(bool on);
bool GetControlHoverNotify();
// SetGlassFrame
bool SetVistaDialogStyle(bool on);
bool GetVistaDialogStyle();

void CopyDefaultLogFont(plat::LogFont* out);
// SetDefaultFont
void SetDefaultLogFont(const plat::LogFont* in);

void ResetDefaultEditBackground();
void SetDefaultEditColors(plat::ColorRef idleBackground, plat::ColorRef background);
void GetDefaultEditColors(plat::ColorRef* idleBackground, plat::ColorRef* background);
void SetDefaultEditCursors(uint16_t a, uint16_t b, uint16_t c);
void GetDefaultEditCursors(uint16_t out[3]);

// The menu template record, read by the template cache for "CQV_Menu".
struct CQVMenuTemplateRecord {
  int itemWidth = 0;
  int itemHeight = 0;
  int textHeight = 0;
  int selTextHeight = 0;
  plat::ColorRef textColor = 0;
  plat::ColorRef selTextColor = 0;
  plat::ColorRef disabledTextColor = 0;
  plat::ColorRef selBkgColor = 0;
  plat::ColorRef bkgColor = 0;
  plat::ColorRef headColor = 0;
  plat::ColorRef headTextColor = 0;
  plat::ColorRef headULColor = 0;
  plat::ColorRef defaultItemColor = 0;
  plat::ColorRef selDefaultItemColor = 0;
  plat::LogFont font, fontSelected, fontHeadline, fontDefault;
  plat::Rect itemMargins;
  uint32_t options = 0;  // set by the template cache
  uint32_t flags = 0;    // set by the template cache
};

// Puts the record into its default state; options and flags stay.
CQVMenuTemplateRecord* InitMenuTemplateRecord(CQVMenuTemplateRecord* record);
