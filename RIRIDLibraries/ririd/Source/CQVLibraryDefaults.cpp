#include "RIRIDLibraries/ririd/Source/CQVLibraryDefaults.h"

#include <cstring>

#include "platform/ui/gdi/Gdi.h"

namespace {

plat::LogFont initialFont() {
  plat::LogFont lf;
  lf.lfHeight = 10;
  lf.lfWeight = 400;
  lf.lfQuality = 4;  // antialiased
  std::strcpy(lf.lfFaceName, "Arial");
  return lf;
}

struct Defaults {
  bool hover = false;
  bool vista = false;
  plat::LogFont font = initialFont();
  plat::ColorRef idleBackground = plat::GetSysColor(plat::COLOR_BTNFACE);
  plat::ColorRef background = 0xFFFFFFFFu;
  uint16_t cursors[3] = {0xFFFF, 0xFFFF, 0xFFFF};
};

Defaults& defaults() {
  static Defaults d;
  return d;
}

}  // namespace

bool SetControlHoverNotify(bool on) {
  const bool previous = defaults().hover;
  defaults().hover = on;
  return previous;
}
bool GetControlHoverNotify() { return defaults().hover; }

bool SetVistaDialogStyle(bool on) {
  const bool previous = defaults().vista;
  defaults().vista = on;
  return previous;
}
bool GetVistaDialogStyle() { return defaults().vista; }

void CopyDefaultLogFont(plat::LogFont* out) {
  if (out != nullptr) *out = defaults().font;
}
void SetDefaultLogFont(const plat::LogFont* in) {
  if (in != nullptr) defaults().font = *in;
}

void ResetDefaultEditBackground() {
  defaults().idleBackground = plat::GetSysColor(plat::COLOR_BTNFACE);
}
void SetDefaultEditColors(plat::ColorRef idleBackground, plat::ColorRef background) {
  defaults().idleBackground = idleBackground;
  defaults().background = background;
}
void GetDefaultEditColors(plat::ColorRef* idleBackground, plat::ColorRef* background) {
  if (idleBackground != nullptr) *idleBackground = defaults().idleBackground;
  if (background != nullptr) *background = defaults().background;
}
void SetDefaultEditCursors(uint16_t a, uint16_t b, uint16_t c) {
  defaults().cursors[0] = a;
  defaults().cursors[1] = b;
  defaults().cursors[2] = c;
}
void GetDefaultEditCursors(uint16_t out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = defaults().cursors[i];
}

CQVMenuTemplateRecord* InitMenuTemplateRecord(CQVMenuTemplateRecord* r) {
  if (r == nullptr) return nullptr;
  const uint32_t options = r->options, flags = r->flags;
  *r = CQVMenuTemplateRecord{};
  r->itemWidth = 5;
  r->itemHeight = 10;
  r->textHeight = 11;
  r->selTextHeight = 11;
  r->disabledTextColor = 0x808080;
  r->selBkgColor = 0x3000;
  r->bkgColor = 0x3000;
  r->headColor = 0x3000;
  for (plat::LogFont* f : {&r->font, &r->fontSelected, &r->fontHeadline, &r->fontDefault}) {
    *f = plat::LogFont{};
    f->lfWeight = 0;  // all zero
  }
  r->options = options;
  r->flags = flags;
  return r;
}
