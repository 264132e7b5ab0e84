// Fonts and text of DeviceContext. Qt maps a LogFont to a QFont and
// rasterises glyph coverage into an 8-bit image; the colour is composited
// here, leaving alpha 0 like every other GDI drawing.
//
// The test font (kTestFontFace) needs no Qt: cell height H (|lfHeight|, 16 for
// 0), advance H / 2, ascent H - H / 4, descent H / 4; every glyph but the
// space is a solid box from row 1 to the baseline, one column narrower than
// the advance.
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <functional>
#include <cstring>
#include <string>

#include "platform/base/Log.h"
#include "platform/ui/gdi/Raster.h"

namespace plat {

namespace {

// Text needs a Qt GUI application; one is created on the offscreen platform
// when the process has none and no display.
void ensureGuiApplication() {
  if (QCoreApplication::instance()) return;
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "corvadyne";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  (void)app;
}

std::u32string decodeUtf8(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) {
      out.push_back(0xFFFD);  // broken sequence
      ++i;
      continue;
    }
    char32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += static_cast<std::size_t>(n);
  }
  return out;
}

QString toQString(const std::u32string& s) {
  return QString::fromUcs4(s.data(), static_cast<qsizetype>(s.size()));
}

QString mapFace(const char* face) {
  static const struct {
    const char* from;
    const char* to;
  } table[] = {{"Arial", "Liberation Sans"},
               {"Helvetica", "Liberation Sans"},
               {"Times New Roman", "Liberation Serif"},
               {"Courier New", "Liberation Mono"},
               // The system's own interface face is not shipped here.
               {"Orvanta Corpid", "DejaVu Sans"}};
  for (const auto& e : table)
    if (qstricmp(face, e.from) == 0) return QString::fromLatin1(e.to);
  const QString name = QString::fromUtf8(face);
  if (!name.isEmpty() && QFontDatabase::hasFamily(name)) return name;
  return QStringLiteral("DejaVu Sans");
}

}  // namespace

struct FontEngine {
  bool test = false;
  int height = 16, ascent = 12, descent = 4, advance = 8, maxWidth = 8;
  bool underline = false, strikeOut = false;
  QFont font;

  explicit FontEngine(const LogFont& lf) {
    underline = lf.lfUnderline != 0;
    strikeOut = lf.lfStrikeOut != 0;
    if (std::strncmp(lf.lfFaceName, kTestFontFace, kLogFontFaceSize) == 0) {
      test = true;
      const long h = lf.lfHeight == 0 ? 16 : std::labs(static_cast<long>(lf.lfHeight));
      height = static_cast<int>(std::min<long>(h, 4096));
      descent = height / 4;
      ascent = height - descent;
      advance = std::max(1, height / 2);
      maxWidth = advance;
      return;
    }
    ensureGuiApplication();
    font = QFont(mapFace(lf.lfFaceName));
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setWeight(
        static_cast<QFont::Weight>(std::clamp<int>(lf.lfWeight == 0 ? 400 : lf.lfWeight, 1, 1000)));
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(underline);
    font.setStrikeOut(strikeOut);
    const int requested = std::min(4096, static_cast<int>(std::labs(lf.lfHeight)));
    if (lf.lfHeight < 0) {
      font.setPixelSize(std::max(1, requested));
    } else {
      // Positive and default heights are cell heights: scale the em to fit.
      const int cell = lf.lfHeight == 0 ? 16 : std::max(1, requested);
      font.setPixelSize(cell);
      const int got = QFontMetrics(font).height();
      if (got > 0) font.setPixelSize(std::max(1, (cell * cell + got / 2) / got));
    }
    QFontMetrics m(font);
    ascent = m.ascent();
    descent = m.descent();
    height = ascent + descent;
    advance = m.averageCharWidth();
    maxWidth = m.maxWidth();
  }

  int width(const std::u32string& s) const {
    if (test) return static_cast<int>(s.size()) * advance;
    return QFontMetrics(font).horizontalAdvance(toQString(s));
  }

  // Coverage of the string with its origin at (pad, 0) of a width x height
  // image; the caller places column pad at the pen position.
  QImage coverage(const std::u32string& s, int* pad) const {
    const int w = width(s);
    if (test) {
      *pad = 0;
      QImage img(std::max(1, w), std::max(1, height), QImage::Format_Alpha8);
      img.fill(0);
      for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == U' ') continue;
        const int x0 = static_cast<int>(i) * advance;
        for (int y = 1; y < ascent; ++y)
          for (int x = x0; x < x0 + advance - 1; ++x) img.scanLine(y)[x] = 255;
      }
      if (underline && descent > 0)
        for (int x = 0; x < w; ++x) img.scanLine(ascent)[x] = 255;
      return img;
    }
    *pad = height / 2 + 2;
    QImage img(std::max(1, w + 2 * *pad), std::max(1, height), QImage::Format_Alpha8);
    img.fill(0);
    QPainter p(&img);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setFont(font);
    p.setPen(QColor(0, 0, 0, 255));
    p.drawText(*pad, ascent, toQString(s));
    return img;
  }
};

Font::Font(const LogFont& lf) : logFont_(lf) { logFont_.lfFaceName[kLogFontFaceSize - 1] = 0; }
Font::~Font() = default;

FontEngine& Font::engine() {
  if (!engine_) engine_ = std::make_unique<FontEngine>(logFont_);
  return *engine_;
}

namespace {

// Draws a line of text with its cell's top-left at device (x, y), limited to
// the device clip rectangle when one is given. underlineAt marks one
// character (prefix underline), -1 for none.
void drawRun(DeviceContext& dc, Surface& s, FontEngine& fe, const std::u32string& text, Point at,
             const Rect* clip, int underlineAt,
             const std::function<void(int, int, std::uint32_t, std::uint8_t)>& put) {
  if (text.empty()) return;
  int pad = 0;
  QImage cov = fe.coverage(text, &pad);
  if (underlineAt >= 0 && underlineAt < static_cast<int>(text.size())) {
    const int x0 = fe.width(text.substr(0, static_cast<std::size_t>(underlineAt))) + pad;
    const int x1 = fe.width(text.substr(0, static_cast<std::size_t>(underlineAt) + 1)) + pad;
    const int uy = std::min(fe.ascent + (fe.descent > 1 ? 1 : 0), cov.height() - 1);
    for (int x = std::max(0, x0); x < std::min(x1, cov.width()); ++x) cov.scanLine(uy)[x] = 255;
  }
  const std::uint32_t textValue = dc.deviceValue(dc.textColor());
  Rect area{at.x - pad, at.y, at.x - pad + cov.width(), at.y + cov.height()};
  if (clip) IntersectRect(&area, area, *clip);
  (void)s;
  for (int y = area.top; y < area.bottom; ++y) {
    const uchar* line = cov.constScanLine(y - at.y);
    for (int x = area.left; x < area.right; ++x) {
      const std::uint8_t c = line[x - at.x + pad];
      if (c) put(x, y, textValue, c);
    }
  }
}

}  // namespace

// The text raster needs the DC's internals; these sit with Raster.
struct TextRaster {
  static void draw(DeviceContext& dc, const std::u32string& text, Point deviceAt, const Rect* clip,
                   int underlineAt) {
    FontEngine& fe = dc.font()->engine();
    Surface s = dc.surface();
    const bool mono = s.format == PixelFormat::Mono1;
    drawRun(dc, s, fe, text, deviceAt, clip, underlineAt,
            [&](int x, int y, std::uint32_t tv, std::uint8_t c) {
              if (!dc.ptVisible(Point{x - dc.viewportOrg().x, y - dc.viewportOrg().y})) return;
              if (mono) {
                if (c >= 128) Raster::write(s, x, y, tv);
                return;
              }
              const std::uint32_t dv = Raster::read(s, x, y);
              std::uint32_t out = 0;
              for (int shift = 0; shift < 24; shift += 8) {
                const int d = static_cast<int>((dv >> shift) & 0xFF);
                const int t = static_cast<int>((tv >> shift) & 0xFF);
                out |= static_cast<std::uint32_t>(d + ((t - d) * c + (t > d ? 127 : -127)) / 255)
                       << shift;
              }
              Raster::write(s, x, y, out);  // alpha 0
            });
  }
};

bool DeviceContext::extTextOut(int x, int y, unsigned options, const Rect* rect,
                               std::string_view text) {
  if ((options & ETO_OPAQUE) && rect) {
    auto b = Brush::solid(bkColor_);
    Raster::fillRect(*this, toDevice(*rect), *b);
  }
  if (text.empty()) return true;
  std::optional<Rect> clip;
  if ((options & ETO_CLIPPED) && rect) clip = toDevice(*rect);
  const std::u32string u = decodeUtf8(text);
  FontEngine& fe = font_->engine();
  const int w = fe.width(u);
  Point origin = (textAlign_ & TA_UPDATECP) ? position_ : Point{x, y};
  int left = origin.x, top = origin.y;
  const unsigned h = textAlign_ & TA_CENTER;
  if (h == TA_CENTER)
    left -= w / 2;
  else if (h == TA_RIGHT)
    left -= w;
  const unsigned v = textAlign_ & TA_BASELINE;
  if (v == TA_BASELINE)
    top -= fe.ascent;
  else if (v == TA_BOTTOM)
    top -= fe.height;
  if (textAlign_ & TA_UPDATECP) {
    if (h == TA_LEFT)
      position_.x += w;
    else if (h == TA_RIGHT)
      position_.x -= w;
  }
  const Rect box = toDevice(Rect{left, top, left + w, top + fe.height});
  if (bkMode_ == BkMode::Opaque) {
    Rect fill = box;
    if (clip) IntersectRect(&fill, fill, *clip);
    auto b = Brush::solid(bkColor_);
    Raster::fillRect(*this, fill, *b);
  }
  TextRaster::draw(*this, u, Point{box.left, box.top}, clip ? &*clip : nullptr, -1);
  return true;
}

bool DeviceContext::textOut(int x, int y, std::string_view text) {
  return extTextOut(x, y, 0, nullptr, text);
}

Size DeviceContext::textExtent(std::string_view text) {
  FontEngine& fe = font_->engine();
  return Size{fe.width(decodeUtf8(text)), fe.height};
}

TextMetrics DeviceContext::textMetrics() {
  FontEngine& fe = font_->engine();
  const LogFont& lf = font_->logFont();
  TextMetrics m;
  m.tmHeight = fe.height;
  m.tmAscent = fe.ascent;
  m.tmDescent = fe.descent;
  m.tmAveCharWidth = fe.advance;
  m.tmMaxCharWidth = fe.maxWidth;
  m.tmWeight = lf.lfWeight == 0 ? 400 : lf.lfWeight;
  m.tmItalic = lf.lfItalic;
  m.tmUnderlined = lf.lfUnderline;
  m.tmStruckOut = lf.lfStrikeOut;
  return m;
}

namespace {

struct Line {
  std::u32string text;
  int underlineAt = -1;
};

// Removes '&' prefixes: "&&" is a literal '&', "&x" underlines x.
Line stripPrefix(const std::u32string& s) {
  Line out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == U'&' && i + 1 < s.size()) {
      ++i;
      if (s[i] != U'&') out.underlineAt = static_cast<int>(out.text.size());
    } else if (s[i] == U'&') {
      continue;  // a trailing '&' shows nothing
    }
    out.text.push_back(s[i]);
  }
  return out;
}

void endEllipsis(std::u32string& s, const FontEngine& fe, int width) {
  if (fe.width(s) <= width) return;
  while (!s.empty() && fe.width(s + U"...") > width) s.pop_back();
  s += U"...";
}

void pathEllipsis(std::u32string& s, const FontEngine& fe, int width) {
  if (fe.width(s) <= width) return;
  const auto sep = s.find_last_of(U"\\/");
  if (sep == std::u32string::npos) {
    endEllipsis(s, fe, width);
    return;
  }
  std::u32string head = s.substr(0, sep);
  const std::u32string tail = s.substr(sep);
  while (!head.empty() && fe.width(head + U"..." + tail) > width) head.pop_back();
  s = head + U"..." + tail;
}

}  // namespace

int DeviceContext::drawText(std::string_view text, Rect* rect, unsigned format) {
  if (!rect) return 0;
  FontEngine& fe = font_->engine();
  std::u32string all = decodeUtf8(text);
  if (format & DT_EXPANDTABS) {
    std::u32string expanded;
    int column = 0;
    for (char32_t c : all) {
      if (c == U'\t') {
        do expanded.push_back(U' ');
        while (++column % 8 != 0);
      } else {
        expanded.push_back(c);
        column = (c == U'\n') ? 0 : column + 1;
      }
    }
    all = std::move(expanded);
  }
  const bool single = format & DT_SINGLELINE;
  const int width = rect->right - rect->left;
  std::vector<std::u32string> raw;
  {
    std::u32string cur;
    for (char32_t c : all) {
      if (c == U'\r') continue;
      if (c == U'\n') {
        if (!single) raw.push_back(std::move(cur));
        cur.clear();
        continue;
      }
      cur.push_back(c);
    }
    raw.push_back(std::move(cur));
  }
  std::vector<Line> lines;
  for (const std::u32string& r : raw) {
    Line line = (format & DT_NOPREFIX) ? Line{r, -1} : stripPrefix(r);
    if ((format & DT_WORDBREAK) && !single && fe.width(line.text) > width) {
      // Break at spaces; a word wider than the rectangle keeps its own line.
      std::size_t start = 0;
      while (start < line.text.size()) {
        std::size_t end = start, lastFit = std::u32string::npos;
        while (end <= line.text.size()) {
          if (end == line.text.size() || line.text[end] == U' ') {
            if (fe.width(line.text.substr(start, end - start)) <= width ||
                lastFit == std::u32string::npos)
              lastFit = end;
            else
              break;
            if (end == line.text.size()) break;
          }
          ++end;
        }
        Line part{line.text.substr(start, lastFit - start), -1};
        if (line.underlineAt >= static_cast<int>(start) &&
            line.underlineAt < static_cast<int>(lastFit))
          part.underlineAt = line.underlineAt - static_cast<int>(start);
        lines.push_back(std::move(part));
        start = lastFit;
        while (start < line.text.size() && line.text[start] == U' ') ++start;
      }
      if (line.text.empty()) lines.push_back(Line{});
    } else {
      lines.push_back(std::move(line));
    }
  }
  for (Line& l : lines) {
    if (format & DT_PATH_ELLIPSIS)
      pathEllipsis(l.text, fe, width);
    else if (format & DT_END_ELLIPSIS)
      endEllipsis(l.text, fe, width);
  }
  const int lineHeight = fe.height;
  const int total = lineHeight * static_cast<int>(lines.size());
  int top = rect->top;
  if (single && (format & DT_VCENTER))
    top = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
  else if (single && (format & DT_BOTTOM))
    top = rect->bottom - lineHeight;
  int widest = 0;
  for (const Line& l : lines) widest = std::max(widest, fe.width(l.text));
  if (format & DT_CALCRECT) {
    if (!((format & DT_WORDBREAK) && lines.size() > 1) || widest > width)
      rect->right = rect->left + widest;
    rect->bottom = rect->top + total;
    return total;
  }
  const Rect clip = toDevice(*rect);
  int y = top;
  for (const Line& l : lines) {
    const int w = fe.width(l.text);
    int x = rect->left;
    if (format & DT_CENTER)
      x = rect->left + (width - w) / 2;
    else if (format & DT_RIGHT)
      x = rect->right - w;
    const Point at = toDevice(Point{x, y});
    if (bkMode_ == BkMode::Opaque) {
      Rect fill{at.x, at.y, at.x + w, at.y + lineHeight};
      if (!(format & DT_NOCLIP)) IntersectRect(&fill, fill, clip);
      auto b = Brush::solid(bkColor_);
      Raster::fillRect(*this, fill, *b);
    }
    TextRaster::draw(*this, l.text, at, (format & DT_NOCLIP) ? nullptr : &clip, l.underlineAt);
    y += lineHeight;
  }
  if (single && (format & (DT_VCENTER | DT_BOTTOM))) return top - rect->top + lineHeight;
  return total;
}

}  // namespace plat
