#include "RIRIDLibraries/ririd/Source/CQVMultipleTextFormat.h"

CQVMultipleTextFormat::Entry& CQVMultipleTextFormat::entry(unsigned key) {
  auto& e = entries_[key];
  if (!e) e = std::make_unique<Entry>();
  return *e;
}

bool CQVMultipleTextFormat::SetFormat(unsigned key, int state, IQVTextFormat* format) {
  if (format == nullptr || state < 0 || state > 3) return false;
  entry(key).formats[static_cast<size_t>(state)].reset(format);
  return true;
}

bool CQVMultipleTextFormat::SetText(unsigned key, const char* text) {
  if (text == nullptr) return false;
  entry(key).text = text;
  return true;
}

bool CQVMultipleTextFormat::Draw(plat::HDC dc, plat::Rect* rect, int state) {
  if (dc == nullptr || rect == nullptr || state < 0 || state > 3) return false;
  for (auto& [key, e] : entries_) {
    IQVTextFormat* f = e->formats[static_cast<size_t>(state)].get();
    if (f == nullptr) f = e->formats[0].get();
    if (f == nullptr) continue;
    plat::Rect r = *rect;  // each entry gets its own copy
    f->Draw(dc, e->text, &r);
  }
  return true;
}

IQVMultipleTextFormat* CQVMultipleTextFormat::Clone() const {
  auto* copy = new CQVMultipleTextFormat();
  for (const auto& [key, e] : entries_) {
    Entry& c = copy->entry(key);
    c.text = e->text;
    for (size_t s = 0; s < 4; ++s)
      if (e->formats[s]) c.formats[s].reset(e->formats[s]->Clone());
  }
  return copy;
}
