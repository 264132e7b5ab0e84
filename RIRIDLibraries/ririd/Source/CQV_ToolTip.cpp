// The tooltip window: tools, layout and wrapping, shapes, painting, mouse,
// link actions and the check timer.
#include "RIRIDLibraries/ririd/Source/CQV_ToolTip.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "RIRIDLibraries/ririd/Source/CQVDCSelection.h"
#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "platform/base/Log.h"

namespace {

int gLiveTips = 0;
constexpr const char* kClassName = "QVToolTipWindow";
constexpr plat::ColorRef kDefaultBody = plat::RGB(255, 255, 225);

// The base font's description, made once per process.
const plat::LogFont& baseLogFont() {
  static const plat::LogFont lf = [] {
    plat::LogFont f;
    f.lfHeight = 4 - (11 * 96 + 36) / 72;  // 4 - MulDiv(11, LOGPIXELSY, 72)
    f.lfCharSet = GetDefaultCharSet();
    f.lfQuality = 0;
    f.lfClipPrecision = 18;
    f.lfPitchAndFamily = 0x20;  // FF_SWISS
    return f;
  }();
  return lf;
}

bool isLinkChar(char c) { return c == QVTT_TEXTLINK_CHAR || c == QVTT_BITMAPLINK_CHAR; }

// The length of the UTF-8 character at s[i].
size_t charLength(const std::string& s, size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  return std::min(n, s.size() - i);
}

bool inside(const plat::Rect& r, plat::Point p) {  // edges included
  return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

const sQVToolTipRow& rowOf(const sQVToolTipTool& t, int line, int lines) {
  if (line >= lines - t.footer.lines) return t.footer;
  if (line < t.header.lines) return t.header;
  return t.body;
}

}  // namespace

CQV_ToolTip::CQV_ToolTip() { ++gLiveTips; }

CQV_ToolTip::~CQV_ToolTip() {
  if (plat::IsWindow(hwnd())) {
    plat::KillTimer(hwnd(), QVTT_CHECK_TIMER);
    Hide();
    plat::HWND w = hwnd();
    plat::DestroyWindow(w);
  }
  if (--gLiveTips == 0) FreeSharedBitmaps();
}

bool CQV_ToolTip::Create(plat::HWND owner, uint32_t classStyle, const char* styleName) {
  plat::WNDCLASS wc;
  if (!plat::GetClassInfo(kClassName, &wc)) {
    wc.style = classStyle;
    wc.lpfnWndProc = &plat::DefWindowProc;
    wc.lpszClassName = kClassName;
    if (!plat::RegisterClass(wc)) return false;
  }
  owner_ = owner;
  const bool made =
      plat::createWindowWith(this, plat::WS_EX_TOOLWINDOW | plat::WS_EX_TOPMOST, kClassName, "",
                             plat::WS_POPUP, plat::Rect{}, owner, 0) != nullptr;
  if (!made) return false;
  if (fonts_.empty())
    fonts_.push_back({"", std::unique_ptr<plat::Font>(plat::CreateFontIndirect(&baseLogFont()))});
  if (findTool(0) == nullptr && AddTool(nullptr, nullptr) == 0) return false;
  if (styleName != nullptr) {
    ReadStyle(styleName, 0);
    sQVToolTipTool copy = *findTool(0);
    style_ = copy;
    style_.id = -1;
    style_.text.clear();
    style_.links.clear();
    style_.lines.clear();
  }
  return true;
}

sQVToolTipTool* CQV_ToolTip::findTool(int id) const {
  for (const auto& t : tools_)
    if (t->id == id) return t.get();
  return nullptr;
}

sQVToolTipTool* CQV_ToolTip::toolFor(int id) {
  sQVToolTipTool* t = findTool(id == -1 ? current_ : id);
  if (t != nullptr) current_ = t->id;
  return t;
}

bool CQV_ToolTip::SelectTool(int id) {
  if (findTool(id) == nullptr) return false;
  current_ = id;
  return true;
}

int CQV_ToolTip::AddTool(const char* text, const plat::Rect* area) {
  int id = 0;
  while (findTool(id) != nullptr) ++id;
  auto tool = std::make_unique<sQVToolTipTool>(style_);
  tool->id = id;
  if (area != nullptr) tool->rect = *area;
  tools_.push_back(std::move(tool));
  current_ = id;
  findTool(id)->text = ParseMarkup(text);
  return id + 1;
}

int CQV_ToolTip::SetToolRect(const char* text, int id, const plat::Rect* area) {
  sQVToolTipTool* t = findTool(id);
  if (t == nullptr) return 0;
  const plat::Rect keep = t->rect;
  *t = style_;
  t->id = id;
  t->rect = keep;
  current_ = id;
  t->text = ParseMarkup(text);
  if (area != nullptr) t->rect = *area;
  return 1;
}

sQVToolTipTool* CQV_ToolTip::HitTestTool(plat::Point p) {
  for (auto& t : tools_)
    if (t->rect.right > t->rect.left && inside(t->rect, p)) return t.get();
  return nullptr;
}

// --- showing --------------------------------------------------------------------------

int CQV_ToolTip::ShowTip(int id, const plat::Point* at, uint32_t flags) {
  sQVToolTipTool* t = findTool(id);
  if (t == nullptr || !plat::IsWindow(hwnd())) return 0;
  current_ = id;
  if (!OnMayShow(1)) return 0;
  flags_ = flags;
  if (flags & QVTT_FLG_CHECKTIMER)
    plat::SetTimer(hwnd(), QVTT_CHECK_TIMER, delay_);
  else
    plat::KillTimer(hwnd(), QVTT_CHECK_TIMER);
  if (at != nullptr)
    anchor_ = *at;
  else
    plat::GetCursorPos(&anchor_);
  underAnchor_ = plat::WindowFromPoint(anchor_);
  ticks_ = 0;
  for (sQVToolTipLink& l : t->links) l.state = 1;
  plat::SetWindowText(hwnd(), t->text);  // lays out and sizes the window
  t = findTool(id);

  plat::Rect screen{0, 0, plat::GetSystemMetrics(plat::SM_CXVIRTUALSCREEN),
                    plat::GetSystemMetrics(plat::SM_CYVIRTUALSCREEN)};
  if (anchor_.x > screen.right) {
    screen.left = plat::GetSystemMetrics(plat::SM_XVIRTUALSCREEN);
    screen.top = plat::GetSystemMetrics(plat::SM_YVIRTUALSCREEN);
    screen.right = screen.left + plat::GetSystemMetrics(plat::SM_CXVIRTUALSCREEN);
    screen.bottom = screen.top + plat::GetSystemMetrics(plat::SM_CYVIRTUALSCREEN);
  }
  plat::Rect wr;
  plat::GetWindowRect(hwnd(), &wr);
  int w = wr.width(), h = wr.height();
  int x = anchor_.x + 2;
  int y = (flags & QVTT_FLG_ABOVE) ? anchor_.y - h - 5 : anchor_.y + 18;
  contentOffset_ = {0, 0};
  plat::Region region;
  const bool rounded = (t->windowStyle & QVTT_STYLE_ROUNDED) != 0;
  if (t->windowStyle & QVTT_STYLE_BALLOON) {
    if (rounded) {
      w += t->rounded[0];
      h += t->rounded[1];
      contentOffset_ = {t->rounded[0] / 2, t->rounded[1] / 2};
    }
    const int total = h + 14;
    const bool top = y + total <= screen.bottom;
    if (!top) y = y - total - 18;
    const int p = top ? 0 : total;
    if (top) contentOffset_.y += 14;
    plat::Point tri[3] = {
        {0, p}, {std::min(total / 2, w / 4), total / 2}, {std::min(total, w / 2), total / 2}};
    const int over = x + w - screen.right;
    if (over > 0) {
      if (x + w / 2 > screen.right)
        for (plat::Point& q : tri) q.x = w - q.x;  // mirrored
      for (plat::Point& q : tri) q.x += over;
    }
    const plat::Rect body{0, top ? 14 : 0, w, top ? total : h};
    const plat::Region bodyRegion =
        rounded ? plat::Region::fromRoundRect(body, t->rounded[0], t->rounded[1])
                : plat::Region::fromRect(body);
    region = plat::Region::combine(
        bodyRegion, plat::Region::fromPolygon(tri, plat::FillMode::Winding), plat::RegionOp::Or);
    h = total;
  } else if (rounded) {
    w += t->rounded[0];
    h += t->rounded[1];
    contentOffset_ = {t->rounded[0] / 2, t->rounded[1] / 2};
    region = plat::Region::fromRoundRect({0, 0, w, h}, t->rounded[0], t->rounded[1]);
  } else {
    region = plat::Region::fromRect({0, 0, w, h});
  }
  // Past the right or bottom edge the tip flips to the other side.
  if (x + w > screen.right) x = 2 * anchor_.x - x - w;
  if (y + h > screen.bottom) y = 2 * anchor_.y - y - h;
  region_ = std::make_unique<plat::Region>(region);
  plat::SetWindowRgn(hwnd(), region_.get(), false);
  plat::SetWindowPos(hwnd(), plat::HWND_TOPMOST, x, y, w, h, plat::SWP_NOACTIVATE);
  plat::ShowWindow(hwnd(), plat::SW_SHOWNOACTIVATE);
  plat::InvalidateRect(hwnd(), nullptr, true);
  flags_ |= QVTT_FLG_VISIBLE;
  return 1;
}

bool CQV_ToolTip::ShowText(const char* text, const plat::Point* at, uint32_t flags) {
  SetToolRect(text, 0, nullptr);
  const bool shown = ShowTip(0, at, flags) != 0;
  plat::KillTimer(hwnd(), QVTT_CHECK_TIMER);  // up until hidden
  return shown;
}

void CQV_ToolTip::Dismiss() {
  flags_ &= ~QVTT_FLG_CHECKTIMER;
  plat::KillTimer(hwnd(), QVTT_HOVER_TIMER);
  Hide();
}

void CQV_ToolTip::Hide() {
  if (flags_ & QVTT_FLG_VISIBLE) {
    plat::ShowWindow(hwnd(), plat::SW_HIDE);
    flags_ &= ~QVTT_FLG_VISIBLE;
  }
  anchor_ = {};
  underAnchor_ = nullptr;
  ticks_ = 0;
  plat::KillTimer(hwnd(), QVTT_HOVER_TIMER);
  flags_ &= ~QVTT_FLG_CHECKTIMER;
}

// --- layout ---------------------------------------------------------------------------

plat::Font* CQV_ToolTip::linkFont(const sQVToolTipLink& link) {
  const size_t i = static_cast<size_t>(std::max(link.fontIndex, 0));
  if (i < fonts_.size() && fonts_[i].font) return fonts_[i].font.get();
  return fonts_.empty() ? nullptr : fonts_[0].font.get();
}

int CQV_ToolTip::linkWidth(plat::HDC dc, const sQVToolTipLink& link) {
  CQVDCSelection sel(dc);
  sel.select(linkFont(link));
  plat::Size ext;
  plat::GetTextExtentPoint32(dc, link.text, &ext);
  if (link.bitmap == 0) return ext.cx;
  const int image = link.plain ? link.plain->GetWidth() : 0;
  if (link.text.empty()) return image;
  if (link.stretchLeft >= 0 && link.stretchRight >= 0)
    return ext.cx + link.stretchLeft + link.stretchRight;
  return std::max(image, ext.cx);
}

void CQV_ToolTip::layoutOnce(sQVToolTipTool& t, plat::HDC dc, plat::Size* size) {
  plat::Size all;
  plat::GetTextExtentPoint32(dc, t.text.empty() ? " " : t.text, &all);
  const int textHeight = all.cy;
  t.lines.clear();
  t.lines.push_back({0, textHeight});
  size_t link = 0;
  for (size_t i = 0; i < t.text.size();) {
    const char c = t.text[i];
    if (c == '\n' && !(flags_ & QVTT_FLG_SINGLELINE)) {
      t.lines.push_back({0, textHeight});
      ++i;
      continue;
    }
    plat::Size& line = t.lines.back();
    if (isLinkChar(c) && link < t.links.size()) {
      sQVToolTipLink& l = t.links[link++];
      const int lw = linkWidth(dc, l);
      l.rect.left = line.cx;
      l.rect.right = line.cx + lw;
      line.cx += lw;
      if (l.bitmap && l.plain) line.cy = std::max(line.cy, l.plain->GetAbsHeight());
      ++i;
      continue;
    }
    const size_t n = charLength(t.text, i);
    plat::Size ext;
    plat::GetTextExtentPoint32(dc, t.text.substr(i, n), &ext);
    line.cx += ext.cx;
    i += n;
  }
  const int lines = static_cast<int>(t.lines.size());
  const auto extras = [](const sQVToolTipRow& r) {
    return r.spacing[0] + r.spacing[2] + 2 * r.borderSize;
  };
  const auto vertical = [](const sQVToolTipRow& r) {
    return r.spacing[1] + r.spacing[3] + 2 * r.borderSize;
  };
  int widest = 0, sum = 0, header = 0, body = 0, footer = 0;
  for (int i = 0; i < lines; ++i) {
    const sQVToolTipRow& r = rowOf(t, i, lines);
    widest = std::max(widest, t.lines[i].cx + extras(r));
    sum += t.lines[i].cy;
    (&r == &t.footer ? footer : &r == &t.header ? header : body) += t.lines[i].cy;
  }
  const int hasHeader = std::min(t.header.lines, lines) > 0,
            hasFooter = std::min(t.footer.lines, lines) > 0;
  size->cx = 2 * t.borderSize + t.spacing[0] + t.spacing[2] + widest;
  size->cy = 2 * t.borderSize + t.spacing[1] + t.spacing[3] + sum +
             (hasHeader ? vertical(t.header) : 0) + (hasFooter ? vertical(t.footer) : 0) +
             vertical(t.body);
  t.header.height = hasHeader ? header + vertical(t.header) : 0;
  t.footer.height = hasFooter ? footer + vertical(t.footer) : 0;
  t.body.height = 2 * t.borderSize + t.spacing[1] + t.spacing[3] + body;
  if (lines >= 2)
    flags_ |= QVTT_FLG_MULTILINE;
  else
    flags_ &= ~QVTT_FLG_MULTILINE;
}

void CQV_ToolTip::layout() {
  sQVToolTipTool* t = findTool(current_);
  if (t == nullptr) return;
  plat::HDC dc = plat::CreateCompatibleDC(nullptr);
  plat::Size size;
  {
    CQVDCSelection sel(dc);
    sel.select(fonts_.empty() ? nullptr : fonts_[0].font.get());
    layoutOnce(*t, dc, &size);
    if (t->forcedWidth >= 0 && t->forcedWidth < size.cx) {
      // Each line is cut greedily at spaces for the width its row leaves.
      std::string wrapped;
      size_t link = 0;
      const int lines = static_cast<int>(t->lines.size());
      size_t start = 0;
      for (int li = 0; li < lines; ++li) {
        size_t end = t->text.find('\n', start);
        if (end == std::string::npos || (flags_ & QVTT_FLG_SINGLELINE)) end = t->text.size();
        const std::string line = t->text.substr(start, end - start);
        const sQVToolTipRow& r = rowOf(*t, li, lines);
        const int avail =
            t->forcedWidth - 2 * (r.borderSize + t->borderSize) - r.spacing[0] - r.spacing[2];
        std::string out;
        if (t->lines[li].cx <= avail || avail <= 0) {
          out = line;
          for (char c : line) link += isLinkChar(c) ? 1 : 0;
        } else {
          size_t i = 0;
          while (i < line.size()) {
            int width = 0;
            size_t lastSpace = std::string::npos, j = i;
            size_t linkAt = link;
            size_t cut = line.size();
            while (j < line.size()) {
              if (line[j] == ' ') {
                if (width < avail)
                  lastSpace = j;
                else
                  break;
              }
              int cw;
              if (isLinkChar(line[j]) && linkAt < t->links.size()) {
                cw = linkWidth(dc, t->links[linkAt++]);
                j += 1;
              } else {
                const size_t n = charLength(line, j);
                plat::Size ext;
                plat::GetTextExtentPoint32(dc, line.substr(j, n), &ext);
                cw = ext.cx;
                j += n;
              }
              width += cw;
            }
            if (j >= line.size() && width < avail)
              cut = line.size();
            else if (lastSpace != std::string::npos && lastSpace > i)
              cut = lastSpace;
            else
              cut = j < line.size() ? j : line.size();  // the first space after a long word
            const std::string piece = line.substr(i, cut - i);
            for (char c : piece) link += isLinkChar(c) ? 1 : 0;
            if (!out.empty()) out += '\n';
            out += piece;
            i = cut;
            while (i < line.size() && line[i] == ' ') ++i;  // dropped at the next piece's start
          }
        }
        if (li > 0) wrapped += '\n';
        wrapped += out;
        start = end + 1;
      }
      t->text = wrapped;
      layoutOnce(*t, dc, &size);
    }
  }
  plat::DeleteDC(dc);
  plat::Rect wr;
  plat::GetWindowRect(hwnd(), &wr);
  if (flags_ & QVTT_FLG_GROWONLY) {
    size.cx = std::max(size.cx, wr.width());
    size.cy = std::max(size.cy, wr.height());
    flags_ &= ~QVTT_FLG_GROWONLY;
  }
  if (size.cx != wr.width() || size.cy != wr.height())
    plat::SetWindowPos(hwnd(), nullptr, 0, 0, size.cx, size.cy,
                       plat::SWP_NOMOVE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
}

// --- painting -------------------------------------------------------------------------

void CQV_ToolTip::paintBackground(plat::HDC dc, const sQVToolTipTool* t) {
  plat::Rect client;
  plat::GetClientRect(hwnd(), &client);
  if (t == nullptr || !(flags_ & QVTT_FLG_MULTILINE)) {
    dc->fillSolidRect(client, t != nullptr ? t->body.background : kDefaultBody);
  } else {
    dc->fillSolidRect(client, t->borderColor);
    const int b = t->borderSize;
    const plat::Rect inner{client.left + b, client.top + b, client.right - b, client.bottom - b};
    dc->fillSolidRect(inner, t->body.background);
    const plat::Rect content{
        inner.left + t->spacing[0] + contentOffset_.x, inner.top + t->spacing[1] + contentOffset_.y,
        inner.right - t->spacing[2] - contentOffset_.x, inner.bottom - t->spacing[3]};
    const int lines = static_cast<int>(t->lines.size());
    const auto rowHeight = [&](const sQVToolTipRow& r) {
      int h = r.spacing[1] + r.spacing[3] + 2 * r.borderSize;
      for (int i = 0; i < lines; ++i)
        if (&rowOf(*t, i, lines) == &r) h += t->lines[i].cy;
      return h;
    };
    int y = content.top;
    const auto frame = [&](const sQVToolTipRow& r, int height) {
      dc->fillSolidRect({content.left, y, content.right, y + height}, r.borderColor);
      dc->fillSolidRect({content.left + r.borderSize, y + r.borderSize,
                         content.right - r.borderSize, y + height - r.borderSize},
                        r.background);
      y += height + r.borderSize;
    };
    if (t->header.lines > 0) frame(t->header, rowHeight(t->header));
    frame(t->body, rowHeight(t->body));
    if (t->footer.lines > 0) frame(t->footer, rowHeight(t->footer));
  }
  if (region_) {
    std::unique_ptr<plat::Brush> brush(plat::CreateSolidBrush(t != nullptr ? t->borderColor : 0));
    const int size = t != nullptr ? std::max(t->borderSize, 0) : 1;
    if (size > 0) plat::FrameRgn(dc, region_.get(), brush.get(), size, size);
  }
  if (t == nullptr) return;
  for (const sQVToolTipImage& img : t->images) {
    if (!img.image) continue;
    plat::Rect a = client;
    const sQVToolTipRow* row = nullptr;
    if (img.row == 1) {
      a.bottom -= t->body.height + t->footer.height;
      row = &t->header;
    } else if (img.row == 2) {
      a.top += t->header.height;
      a.bottom -= t->footer.height;
      row = &t->body;
    } else if (img.row == 4) {
      a.top += t->body.height + t->header.height;
      row = &t->footer;
    }
    if (row != nullptr)
      a = {a.left + row->borderSize, a.top + row->borderSize, a.right - row->borderSize,
           a.bottom - row->borderSize};
    a.left += contentOffset_.x;
    a.right += contentOffset_.x;
    a.top += contentOffset_.y;
    a.bottom += contentOffset_.y;
    const int iw = img.image->GetWidth(), ih = img.image->GetAbsHeight();
    const int sx = std::max(img.startX, 0), sy = std::max(img.startY, 0);
    const int col = static_cast<int>(img.alignment % 3), line = static_cast<int>(img.alignment / 3);
    int x = col == 0 ? a.left + sx : col == 1 ? a.left + (a.width() - iw) / 2 : a.right - iw - sx;
    int y = line == 0 ? a.top + sy : line == 1 ? a.top + (a.height() - ih) / 2 : a.bottom - ih - sy;
    if (img.alignment == 7) y = a.bottom - ih - sy;
    if (img.hStretch[0] < 0 && img.hStretch[1] < 0) {
      img.image->Draw(dc, x, y, plat::SRCCOPY);
    } else {
      const int left = a.left + (row ? row->spacing[0] : 0) + std::max(img.hStretch[0], 0);
      const int right = a.right - (row ? row->spacing[2] : 0) - std::max(img.hStretch[1], 0);
      img.image->DrawStretched(dc, left, y, right - left, ih, 0, 0, iw, ih, plat::SRCCOPY);
    }
  }
}

void CQV_ToolTip::paintText(plat::HDC dc, sQVToolTipTool& t) {
  plat::Rect client;
  plat::GetClientRect(hwnd(), &client);
  CQVDCSelection sel(dc);
  sel.select(fonts_.empty() ? nullptr : fonts_[0].font.get());
  plat::SetTextAlign(dc, plat::TA_LEFT);
  plat::SetBkMode(dc, plat::TRANSPARENT);
  plat::SetTextColor(dc, t.body.foreground);
  plat::Size all;
  plat::GetTextExtentPoint32(dc, t.text.empty() ? " " : t.text, &all);
  const int textHeight = all.cy;
  const int lines = static_cast<int>(t.lines.size());
  const sQVToolTipRow& first = t.header.lines > 0 ? t.header : t.body;
  int y = t.borderSize + t.spacing[1] + contentOffset_.y + first.spacing[1] + first.borderSize;
  size_t link = 0, pos = 0;
  for (int li = 0; li < lines; ++li) {
    const sQVToolTipRow& r = rowOf(t, li, lines);
    const int L = t.lines[li].cx;
    int x;
    if (r.alignment == 2)
      x = client.right - r.spacing[2] - r.borderSize - t.spacing[2] - L - t.borderSize;
    else if (r.alignment == 6)
      x = t.borderSize + r.borderSize + r.spacing[0] + t.spacing[0] +
          (client.width() - 2 * r.borderSize - 2 * t.borderSize - r.spacing[0] - r.spacing[2] -
           t.spacing[0] - t.spacing[2] - L) /
              2;
    else
      x = t.spacing[0] + r.spacing[0] + r.borderSize + t.borderSize;
    const int ty = y + (t.lines[li].cy - textHeight) / 2;
    size_t end = t.text.find('\n', pos);
    if (end == std::string::npos || (flags_ & QVTT_FLG_SINGLELINE)) end = t.text.size();
    size_t runStart = pos;
    const auto flush = [&](size_t upto) {
      if (upto <= runStart) return;
      const std::string run = t.text.substr(runStart, upto - runStart);
      plat::TextOut(dc, x, ty, run);
      plat::Size e;
      plat::GetTextExtentPoint32(dc, run, &e);
      x += e.cx;
    };
    for (size_t i = pos; i < end; ++i) {
      if (!isLinkChar(t.text[i]) || link >= t.links.size()) continue;
      flush(i);
      runStart = i + 1;
      sQVToolTipLink& l = t.links[link++];
      CQVDCSelection fs(dc);
      fs.select(linkFont(l));
      plat::Size ext;
      plat::GetTextExtentPoint32(dc, l.text, &ext);
      int drawn = ext.cx;
      if (l.bitmap == 0) {
        const plat::ColorRef c = l.state == 3   ? l.pressColor
                                 : l.state == 2 ? l.moverColor
                                                : l.plainColor;
        const plat::ColorRef old = plat::SetTextColor(dc, c);
        plat::TextOut(dc, x, ty, l.text);
        plat::SetTextColor(dc, old);
      } else {
        const CQV_DIB* img = (l.state == 3 ? l.press : l.state == 2 ? l.mover : l.plain).get();
        const int iw = img ? img->GetWidth() : 0, ih = img ? img->GetAbsHeight() : 0;
        if (img != nullptr && !l.text.empty() && l.stretchLeft >= 0 && l.stretchRight >= 0) {
          // A three-part button with the text over its middle.
          const int mid = std::max(iw - l.stretchLeft - l.stretchRight, 1);
          img->DrawStretched(dc, x, ty, l.stretchLeft, ih, 0, 0, l.stretchLeft, ih, plat::SRCCOPY);
          img->DrawStretched(dc, x + l.stretchLeft, ty, ext.cx, ih, l.stretchLeft, 0, mid, ih,
                             plat::SRCCOPY);
          img->DrawStretched(dc, x + l.stretchLeft + ext.cx, ty, l.stretchRight, ih,
                             iw - l.stretchRight, 0, l.stretchRight, ih, plat::SRCCOPY);
          plat::TextOut(dc, x + l.stretchLeft, ty + (ih - ext.cy) / 2, l.text);
          drawn = ext.cx + l.stretchLeft + l.stretchRight;
        } else if (img != nullptr) {
          img->Draw(dc, x, ty, plat::SRCCOPY);
          drawn = iw;
        }
      }
      l.rect = {x, ty, x + drawn, ty + textHeight};
      x += drawn;
    }
    flush(end);
    pos = end + 1;
    y += t.lines[li].cy;
    if (li + 1 == t.header.lines && t.header.lines > 0)
      y += t.header.spacing[3] + t.header.borderSize + t.body.spacing[1] + t.body.borderSize + 1;
    if (li + 1 == lines - t.footer.lines && t.footer.lines > 0)
      y += t.body.spacing[3] + t.body.borderSize + t.footer.spacing[1] + t.footer.borderSize + 1;
  }
}

void CQV_ToolTip::paint() {
  plat::PAINTSTRUCT ps;
  plat::HDC dc = plat::BeginPaint(hwnd(), &ps);
  plat::Rect client;
  plat::GetClientRect(hwnd(), &client);
  if (dc != nullptr && client.width() > 0 && client.height() > 0) {
    plat::HDC mem = plat::CreateCompatibleDC(dc);
    std::unique_ptr<plat::Bitmap> bitmap(
        plat::CreateCompatibleBitmap(dc, client.width(), client.height()));
    {
      CQVDCSelection sel(mem);
      sel.select(bitmap.get());
      sQVToolTipTool* t = findTool(current_);
      paintBackground(mem, t);
      if (t != nullptr) paintText(mem, *t);
      plat::BitBlt(dc, 0, 0, client.width(), client.height(), mem, 0, 0, plat::SRCCOPY);
    }
    plat::DeleteDC(mem);
  }
  plat::EndPaint(hwnd(), &ps);
}

// --- mouse and timers -----------------------------------------------------------------

void CQV_ToolTip::setLinkStates(plat::Point p) {
  sQVToolTipTool* t = findTool(current_);
  if (t == nullptr) return;
  bool changed = false;
  for (sQVToolTipLink& l : t->links) {
    const int state = !inside(l.rect, p) ? 1 : buttonDown_ ? 3 : 2;
    if (state != l.state) {
      l.state = state;
      changed = true;
    }
  }
  if (changed) {
    plat::InvalidateRect(hwnd(), nullptr, false);
    plat::UpdateWindow(hwnd());
  }
}

bool CQV_ToolTip::cursorOverTip() const {
  plat::Point c;
  plat::Rect r;
  plat::GetCursorPos(&c);
  plat::GetWindowRect(hwnd(), &r);
  return c.x >= r.left && c.x < r.right && c.y >= r.top && c.y < r.bottom;
}

void CQV_ToolTip::onTimer(unsigned id) {
  if (id == QVTT_HOVER_TIMER) {
    plat::KillTimer(hwnd(), QVTT_HOVER_TIMER);
    plat::Point c;
    plat::GetCursorPos(&c);
    plat::Point client = c;
    plat::ScreenToClient(owner_, &client);
    if (sQVToolTipTool* t = HitTestTool(client)) {
      if (flags_ & QVTT_FLG_VISIBLE) Hide();
      current_ = t->id;
      ShowTip(t->id, &c, QVTT_FLG_CHECKTIMER);
    }
    return;
  }
  if (!(flags_ & QVTT_FLG_VISIBLE)) {
    if (flags_ & QVTT_FLG_CHECKTIMER) {
      flags_ &= ~(QVTT_FLG_CHECKTIMER | QVTT_FLG_SINGLELINE);
      ShowTip(current_, nullptr, 0);
    }
    return;
  }
  plat::Point c;
  plat::GetCursorPos(&c);
  plat::Point client = c;
  plat::ScreenToClient(owner_, &client);
  const bool moved = plat::WindowFromPoint(anchor_) != underAnchor_;
  const sQVToolTipTool* t = findTool(current_);
  if (t != nullptr && t->rect.right > t->rect.left && !inside(t->rect, client)) {
    if (moved || !cursorOverTip()) Hide();
    return;
  }
  if (moved) {
    Hide();
  } else if (ticks_ <= 6) {
    ++ticks_;
  } else if (!cursorOverTip()) {
    Hide();
  }
}

plat::LRESULT CQV_ToolTip::windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
  const plat::Point p{static_cast<int16_t>(plat::LOWORD(lParam)),
                      static_cast<int16_t>(plat::HIWORD(lParam))};
  switch (msg) {
    case plat::WM_SETTEXT:
      layout();
      return defaultProc(msg, wParam, lParam);
    case plat::WM_ERASEBKGND:
      return 1;  // painted with the text
    case plat::WM_PAINT:
      paint();
      return 0;
    case plat::WM_TIMER:
      onTimer(static_cast<unsigned>(wParam));
      return 0;
    case plat::WM_LBUTTONDOWN: {
      buttonDown_ = true;
      plat::KillTimer(hwnd(), QVTT_CHECK_TIMER);
      plat::KillTimer(hwnd(), QVTT_HOVER_TIMER);
      sQVToolTipTool* t = findTool(current_);
      bool hit = false, changed = false;
      if (t != nullptr)
        for (sQVToolTipLink& l : t->links)
          if (l.actionFlag != 0 && inside(l.rect, p)) {
            hit = true;
            changed |= l.state != 3;
            l.state = 3;
          }
      if (changed) {
        plat::InvalidateRect(hwnd(), nullptr, false);
        plat::UpdateWindow(hwnd());
      }
      if (!hit) Dismiss();
      return 0;
    }
    case plat::WM_LBUTTONUP: {
      buttonDown_ = false;
      if (sQVToolTipTool* t = findTool(current_)) {
        for (const sQVToolTipLink& l : t->links) {
          if (!inside(l.rect, p) || !plat::IsWindow(owner_)) continue;
          plat::LPARAM arg;
          if (l.actionFlag < 4) {
            // The posted text outlives any re-texting of the tool.
            postedTexts_.push_back(l.actionText);
            arg = reinterpret_cast<plat::LPARAM>(postedTexts_.back().c_str());
          } else {
            arg = static_cast<plat::LPARAM>(std::strtol(l.actionText.c_str(), nullptr, 10));
          }
          plat::PostMessage(owner_, OnActionMessage(WM_QVTOOLTIP_ACTION), l.actionFlag, arg);
        }
      }
      [[fallthrough]];
    }
    case plat::WM_MOUSEMOVE: {
      sQVToolTipTool* t = findTool(current_);
      if (t == nullptr || t->links.empty()) {
        Dismiss();
        return 0;
      }
      plat::KillTimer(hwnd(), QVTT_CHECK_TIMER);
      plat::KillTimer(hwnd(), QVTT_HOVER_TIMER);
      setLinkStates(p);
      plat::SetTimer(hwnd(), QVTT_CHECK_TIMER, delay_);
      return 0;
    }
    default:
      return defaultProc(msg, wParam, lParam);
  }
}
