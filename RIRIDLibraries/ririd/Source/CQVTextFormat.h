// How one piece of caption text is drawn: font, colour, margins inside the
// target rectangle and the DrawText flags (by default one centred line that
// ends in an ellipsis, in black with the system's default font).
//
// User-interface thread only.
#pragma once

#include <string>

#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/gdi/GdiObjects.h"

class IQVTextFormat {
 public:
  virtual ~IQVTextFormat() = default;
  // Reduces *rect by the margins in place, then draws; the text's height.
  virtual int Draw(plat::HDC dc, const std::string& text, plat::Rect* rect) = 0;
  virtual IQVTextFormat* Clone() const = 0;
};

class CQVTextFormat : public IQVTextFormat {
 public:
  CQVTextFormat();
  ~CQVTextFormat() override;
  CQVTextFormat(const CQVTextFormat&) = delete;
  CQVTextFormat& operator=(const CQVTextFormat&) = delete;

  // A font already made stays in use until CreateFont.
  void SetLogFont(const plat::LogFont* font);
  const plat::LogFont& GetLogFont() const { return logFont_; }
  plat::ColorRef GetColor() const { return color_; }
  void SetColor(plat::ColorRef c) { color_ = c; }
  const plat::Rect* GetMargins() const { return &margins_; }
  void SetMargins(const plat::Rect* margins);
  void SetFormat(unsigned flags) { flags_ = flags; }
  unsigned GetFormat() const { return flags_; }
  // False when the font cannot be made: no new attempt is made then, and
  // drawing uses the DC's current font.
  bool CreateFont();
  void DeleteFont();
  bool HasFont() const { return fontMade_; }

  int Draw(plat::HDC dc, const std::string& text, plat::Rect* rect) override;
  IQVTextFormat* Clone() const override;

 private:
  plat::LogFont logFont_;
  plat::ColorRef color_ = 0;
  plat::Rect margins_;
  unsigned flags_ = 0x8025;
  plat::HFONT font_ = nullptr;
  bool fontMade_ = false;  // a font object exists (its handle may have failed)
};
