// The template sub-records that several classes share: fonts with a
// fallback face, text formats and their per-state lists, the generic drawing
// of a bitmap, the icon animation, the dialog caption and region points.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>

#include "RIRIDLibraries/ririd/Source/CQVControlTemplateCacheEntry.h"
#include "RIRIDLibraries/ririd/Source/QVTemplateReading.h"

using namespace qvtemplate;

namespace {
constexpr uint8_t kClearTypeQuality = 5, kAntialiasedQuality = 4;
}

bool ReadLogFont(plat::LogFont* font, CQVIniFileReader* reader, const char* section,
                 const char* prefix) {
  if (font == nullptr || reader == nullptr || section == nullptr || prefix == nullptr) return false;
  char face[32];
  face[0] = 0;
  reader->GetString(section, Key(prefix, ".name"), "", face, sizeof face);
  if (face[0] == 0) return false;
  std::memset(font->lfFaceName, 0, sizeof font->lfFaceName);
  std::strncpy(font->lfFaceName, face, sizeof font->lfFaceName - 1);

  ReadInt(reader, section, Key(prefix, ".height"), &font->lfHeight);
  ReadInt(reader, section, Key(prefix, ".weight"), &font->lfWeight);
  ReadInt(reader, section, Key(prefix, ".width"), &font->lfWidth);
  ReadInt(reader, section, Key(prefix, ".escapement"), &font->lfEscapement);
  ReadInt(reader, section, Key(prefix, ".orientation"), &font->lfOrientation);
  auto readByte = [&](const char* suffix, uint8_t* field) {
    int32_t v = *field;
    if (ReadInt(reader, section, Key(prefix, suffix), &v)) *field = static_cast<uint8_t>(v);
  };
  readByte(".charset", &font->lfCharSet);
  if (font->lfCharSet == 0) font->lfCharSet = GetDefaultCharSet();
  readByte(".precision", &font->lfOutPrecision);
  readByte(".clip", &font->lfClipPrecision);
  if (ReadFlagsAs(reader, section, Key(prefix, ".quality"), &font->lfQuality)) {
    // Windows 2000 drew ClearType as plain anti-aliasing.
    if (font->lfQuality == kClearTypeQuality && GetGUIUtils().GetMajorVersion() == 5 &&
        GetGUIUtils().GetMinorVersion() == 0)
      font->lfQuality = kAntialiasedQuality;
  }
  ReadFlagsAs(reader, section, Key(prefix, ".family"), &font->lfPitchAndFamily);
  readByte(".underline", &font->lfUnderline);
  readByte(".strikeout", &font->lfStrikeOut);
  readByte(".italic", &font->lfItalic);
  return true;
}

bool ReadFont(plat::LogFont* font, CQVIniFileReader* reader, const char* section, const char* key,
              const char* alternativeKey) {
  if (font == nullptr || reader == nullptr || section == nullptr || key == nullptr) return false;
  const plat::LogFont before = *font;
  plat::LogFont primary = before;
  if (!ReadLogFont(&primary, reader, section, key)) return false;
  if (IsFontUsable(primary.lfFaceName)) {
    *font = primary;
    return true;
  }
  plat::LogFont alternative = before;
  if (alternativeKey != nullptr && ReadLogFont(&alternative, reader, section, alternativeKey)) {
    *font = alternative;
    return true;
  }
  *font = primary;
  return false;
}

bool ReadTextFormat(CQVTextFormat* format, CQVIniFileReader* reader, const char* section,
                    const char* prefix) {
  if (format == nullptr || reader == nullptr || section == nullptr || prefix == nullptr)
    return false;
  plat::LogFont font = QVZeroLogFont();
  font.lfCharSet = GetDefaultCharSet();
  if (ReadFont(&font, reader, section, Key(prefix, ".font"), Key(prefix, ".font.alternative")))
    format->SetLogFont(&font);
  plat::ColorRef color = format->GetColor();
  ReadColor(reader, section, Key(prefix, ".color"), &color);
  format->SetColor(color);
  plat::Rect offset;
  if (ReadRect(reader, section, Key(prefix, ".offset"), &offset)) format->SetMargins(&offset);
  uint32_t flags = format->GetFormat();
  ReadFlags(reader, section, Key(prefix, ".format"), &flags);
  format->SetFormat(flags);
  return true;
}

bool ReadTextFormatList(CQVMultipleTextFormat* multiple, CQVIniFileReader* reader,
                        const char* section, const char* prefix, const char* stateName, int state) {
  if (multiple == nullptr || reader == nullptr || section == nullptr || prefix == nullptr ||
      stateName == nullptr)
    return false;
  // One format for the whole list: values an entry does not give carry over
  // from the entry before it.
  CQVTextFormat format;
  for (int n = 1; n <= 7; ++n) {
    char key[kValueSize];
    std::snprintf(key, sizeof key, "%s%02d.%s.index", prefix, n, stateName);
    const int index = ReadIntValue(reader, section, key, 0);
    if (index == 0) continue;
    char entryPrefix[kValueSize];
    std::snprintf(entryPrefix, sizeof entryPrefix, "%s%02d.%s", prefix, n, stateName);
    ReadTextFormat(&format, reader, section, entryPrefix);
    IQVTextFormat* copy = format.Clone();
    if (!multiple->SetFormat(static_cast<unsigned>(index), state, copy)) delete copy;
  }
  return true;
}

bool ReadStateTextFormats(CQVMultipleTextFormat* multiple, CQVIniFileReader* reader,
                          const char* section, const char* prefix) {
  if (multiple == nullptr || reader == nullptr || section == nullptr || prefix == nullptr)
    return false;
  // The lists fill the multiple text format's states 0 to 3 in this order.
  const char* states[] = {"default", "highlighted", "pressed", "disabled"};
  for (int s = 0; s < 4; ++s) ReadTextFormatList(multiple, reader, section, prefix, states[s], s);
  return true;
}

bool ReadGenericOptions(tagsRIRIDGenericOptions* o, CQVIniFileReader* reader, const char* section,
                        const char* prefix) {
  if (o == nullptr || reader == nullptr || section == nullptr || prefix == nullptr ||
      GetConstantTable() == nullptr)
    return false;
  bool any = false;
  // Constant-name fields are cleared first, then the names are ORed in.
  auto flags = [&](const char* suffix, auto* field) {
    uint32_t v = 0;
    if (ReadFlags(reader, section, Key(prefix, suffix), &v)) {
      *field = static_cast<std::remove_pointer_t<decltype(field)>>(v);
      any = true;
    }
  };
  auto rect = [&](const char* suffix, plat::Rect* field) {
    if (ReadRect(reader, section, Key(prefix, suffix), field)) any = true;
  };
  flags(".type", &o->type);
  flags(".flags", &o->flags);
  rect(".source", &o->source);
  rect(".inner", &o->inner);
  rect(".borders", &o->borders);
  flags(".center", &o->center);
  flags(".left", &o->left);
  flags(".top", &o->top);
  flags(".right", &o->right);
  flags(".bottom", &o->bottom);
  ReadInt16(reader, section, Key(prefix, ".quality"), &o->quality);  // does not count
  flags(".ROP", &o->ROP);
  if (ReadColor(reader, section, Key(prefix, ".transparency"), &o->transparency)) any = true;
  if (ReadColor(reader, section, Key(prefix, ".centerColor"), &o->centerColor)) any = true;
  return any;
}

bool ReadIconAnimation(QVIconAnimation* animation, CQVIniFileReader* reader, const char* section) {
  if (animation == nullptr || reader == nullptr || section == nullptr) return false;
  plat::Rect v;
  if (ReadRect(reader, section, "iconAnimation", &v)) {
    animation->first = static_cast<uint32_t>(v.left);
    animation->last = static_cast<uint32_t>(v.top);
    animation->noWrap = static_cast<uint32_t>(v.right);
    animation->interval = static_cast<uint32_t>(v.bottom);
  }
  int32_t cycles = static_cast<int32_t>(animation->loopLimit);
  if (ReadInt(reader, section, "iconAnimation.cycles", &cycles))
    animation->loopLimit = static_cast<uint32_t>(cycles);
  return true;
}

bool ReadCaption(tagsQVCaptionTemplate* c, const char* folder, CQVIniFileReader* reader,
                 const char* section, const char* prefix) {
  if (c == nullptr || reader == nullptr || section == nullptr || prefix == nullptr) return false;
  bool any = false;
  uint32_t flags = 0;
  if (ReadFlags(reader, section, Key(prefix, ".flags"), &flags)) any = true;
  c->captionFlags = flags;
  char path[kValueSize];
  if (ReadText(reader, section, Key(prefix, ".path"), path)) {
    // Folder and value are cut together to the 259 characters of the path.
    const std::string joined = std::string(folder ? folder : "") + path;
    const size_t n = std::min(joined.size(), sizeof c->captionPath - 1);
    std::memcpy(c->captionPath, joined.data(), n);
    c->captionPath[n] = 0;
    any = true;
  }
  any |= ReadColor(reader, section, Key(prefix, ".fontcolor"), &c->captionFontColor);
  any |= ReadColor(reader, section, Key(prefix, ".inactivecolor"), &c->captionInactiveColor);
  any |= ReadColor(reader, section, Key(prefix, ".background"), &c->captionBackground);
  ReadInt(reader, section, Key(prefix, ".ID"), &c->captionId);
  ReadInt(reader, section, Key(prefix, ".height"), &c->captionHeight);
  any |= ReadPoint(reader, section, Key(prefix, ".position"), &c->captionPosition);
  any |= ReadRect(reader, section, Key(prefix, ".area"), &c->captionArea);
  any |= ReadGenericOptions(&c->captionDrawing, reader, section, Key(prefix, ".generic"));
  return any;
}

bool ReadRegionPoints(CQVIniFileReader* regionReader, std::string* text) {
  if (regionReader == nullptr || text == nullptr) return false;
  std::vector<char> value(10240);
  int absent = 0;
  bool firstTen = false;
  for (int n = 0; absent < 10; ++n) {
    char key[32];
    std::snprintf(key, sizeof key, "regionPoint%d", n);
    value[0] = 0;
    regionReader->GetString("REGION1", key, "", value.data(), static_cast<int>(value.size()));
    if (value[0] == 0) {
      ++absent;
      continue;
    }
    if (n < 10) firstTen = true;
    text->append(value.data());
  }
  return firstTen;
}
