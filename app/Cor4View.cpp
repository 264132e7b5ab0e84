#include "app/Cor4View.h"

#include "app/Heartbeat.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/Cor4Doc.h"
#include "app/CorMDIChildWnd.h"
#include "core/ProjectRecords.h"
#include "engine/PlaybackControl.h"
#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/gdi/GdiObjects.h"

namespace {

constexpr plat::ColorRef kBackground = 0x00302824, kBar = 0x00584A40, kRange = 0x00A07850,
                         kCursor = 0x0040C0FF, kText = 0x00F0E8E0, kDimText = 0x00B0A49C;

}  // namespace

std::string FormatProjectTime(int64_t frames, int rate) {
  if (rate <= 0) rate = 44100;
  if (frames < 0) frames = 0;
  const int64_t ms = frames * 1000 / rate;
  char text[48];
  std::snprintf(text, sizeof text, "%d:%02d:%02d.%03d", static_cast<int>(ms / 3600000),
                static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60),
                static_cast<int>(ms % 1000));
  return text;
}

ProjektInfo* CCor4View::project() const {
  auto* doc = dynamic_cast<CCor4Doc*>(document());
  return doc ? doc->project() : nullptr;
}

void CCor4View::setPlayCursor(int64_t position) {
  if (position == cursor_) return;
  cursor_ = position;
  if (hwnd()) plat::InvalidateRect(hwnd(), nullptr, false);
}

void CCor4View::onDraw(plat::HDC dc) {
  plat::Rect client;
  plat::GetClientRect(hwnd(), &client);
  dc->fillSolidRect(client, kBackground);
  ProjektInfo* p = project();
  if (!p) return;
  plat::HFONT title = plat::CreateFont(-15, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 4, 0, "Arial");
  plat::HFONT body = plat::CreateFont(-12, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 4, 0, "Arial");
  plat::HGDIOBJ old = plat::SelectObject(dc, title);
  dc->setBkMode(plat::BkMode::Transparent);
  dc->setTextColor(kText);
  const int margin = 12;
  plat::Rect line{client.left + margin, client.top + margin, client.right - margin,
                  client.top + margin + 20};
  dc->drawText(p->pi_Name, &line, plat::DT_LEFT | plat::DT_SINGLELINE | plat::DT_END_ELLIPSIS);
  plat::SelectObject(dc, body);
  dc->setTextColor(kDimText);
  const bool vip = p->pi_Kind == kProjektKindVip;
  char info[160];
  std::snprintf(info, sizeof info, "%s, %d Hz, %d %s", vip ? "Virtuelles Projekt" : "Wave-Projekt",
                p->pi_SampleRate, p->pi_Mode, vip ? "Spuren" : "Kanäle");
  plat::OffsetRect(&line, 0, 22);
  dc->drawText(info, &line, plat::DT_LEFT | plat::DT_SINGLELINE | plat::DT_END_ELLIPSIS);
  const int64_t length = std::max<int64_t>(p->pi_Length, 0);
  const RangeInfo& range = p->pi_RangeInfo;
  const bool hasRange = range.ri_Right > range.ri_Left;
  std::string lengthText = "Länge: " + FormatProjectTime(length, p->pi_SampleRate);
  if (hasRange)
    lengthText += "    Bereich: " + FormatProjectTime(range.ri_Left, p->pi_SampleRate) + " – " +
                  FormatProjectTime(range.ri_Right, p->pi_SampleRate);
  if (cursor_ >= 0) lengthText += "    Position: " + FormatProjectTime(cursor_, p->pi_SampleRate);
  plat::OffsetRect(&line, 0, 18);
  dc->drawText(lengthText, &line, plat::DT_LEFT | plat::DT_SINGLELINE | plat::DT_END_ELLIPSIS);
  // The time bar: the whole project, the range on it and the play cursor.
  plat::Rect bar{client.left + margin, line.bottom + 12, client.right - margin,
                 std::min(client.bottom - margin, line.bottom + 12 + 48)};
  if (bar.width() > 4 && bar.height() > 4) {
    dc->fillSolidRect(bar, kBar);
    auto xOf = [&](int64_t pos) {
      if (length <= 0) return bar.left;
      pos = std::clamp<int64_t>(pos, 0, length);
      return bar.left + static_cast<int>(pos * (bar.width() - 1) / length);
    };
    if (hasRange)
      dc->fillSolidRect({xOf(range.ri_Left), bar.top, xOf(range.ri_Right) + 1, bar.bottom}, kRange);
    if (cursor_ >= 0) {
      const int x = xOf(cursor_);
      dc->fillSolidRect({x, bar.top - 4, x + 2, bar.bottom + 4}, kCursor);
    }
  }
  plat::SelectObject(dc, old);
  plat::DeleteObject(title);
  plat::DeleteObject(body);
}

plat::LRESULT CCor4View::windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
  if (msg == plat::WM_KEYDOWN && wParam == plat::VK_SPACE) {
    if (ProjektInfo* p = project()) MySpace(p, 0);
    return 0;
  }
  // A Space key-up with the previous-key-state bit (bit 14 of the key
  // flags) clear arms the heartbeat's background stop.
  if (msg == plat::WM_KEYUP && wParam == plat::VK_SPACE && !(lParam & (1 << 30))) {
    heartbeatState().spaceStopArmed = 1;
    return 0;
  }
  if (msg == plat::WM_ERASEBKGND) return 1;
  return plat::View::windowProc(msg, wParam, lParam);
}

CCor4View* ViewOfProject(ProjektInfo* project) {
  CCor4Doc* doc = DocumentOfProject(project);
  if (!doc) return nullptr;
  for (plat::View* v : doc->views())
    if (auto* view = dynamic_cast<CCor4View*>(v)) return view;
  return nullptr;
}
