#include "formats/PresentationScripts.h"

#include <cstdio>
#include <new>

const char* const kScriptRegionMarker = "<!--region defines";
const char* const kScriptRegionEndMarker = "<!--end region defines";
const char* const kScriptMediaMarker = "<!--media allocation";
const char* const kScriptMediaEndMarker = "<!--end media allocation";

namespace {

constexpr int kMaxRegions = 10;

}  // namespace

// --- CScriptExport ------------------------------------------------------------------------

CScriptExport::CScriptExport(const char* path) : path_(path ? path : "") { markup_.Reset(); }

CScriptExport::~CScriptExport() { delete editor_; }

HRESULT CScriptExport::WritePattern() {
  MarkupWriter writer;
  if (path_.empty() || writer.OpenFile(path_.c_str()) != S_OK) return E_FAIL;
  HRESULT r = writer.WriteStartTag(rootElement(), nullptr, 0);
  if (r == S_OK) r = writePatternContent(writer);
  const HRESULT closed = writer.Finish();
  if (r == S_OK) r = closed;
  if (r != S_OK) std::remove(path_.c_str());
  return r == S_OK ? S_OK : E_FAIL;
}

HRESULT CScriptExport::OpenForEditing() {
  if (!editor_) {
    editor_ = new (std::nothrow) TextLineEditor;
    if (!editor_) return E_FAIL;
  }
  editor_->Open(path_.c_str());
  return editor_->IsOpen() ? S_OK : E_FAIL;
}

HRESULT CScriptExport::DiscardFile() {
  if (!editor_) return E_POINTER;
  const HRESULT r = editor_->Discard();
  if (r != S_OK) return E_FAIL;
  delete editor_;
  editor_ = nullptr;
  return S_OK;
}

HRESULT CScriptExport::insert(const char* line) {
  if (!editor_ || !editor_->IsOpen()) return E_FAIL;
  return editor_->InsertLine(line);
}

bool CScriptExport::findAndIndent(const char* marker, int deeper) {
  if (!editor_ || !editor_->IsOpen() || editor_->FindLine(marker) < 0) return false;
  markup_.Reset();
  markup_.SetIndent(editor_->GetIndent() + deeper);
  return true;
}

HRESULT CScriptExport::replaceLineWith(const char* marker, const char* line) {
  if (!editor_ || !editor_->IsOpen() || editor_->FindLine(marker) < 0) return E_FAIL;
  return editor_->ReplaceLine(line);
}

HRESULT CScriptExport::BeginBody() {
  if (!findAndIndent(kScriptMediaMarker, 0)) return E_FAIL;
  editor_->SkipLine();
  openContainers_ = 0;
  if (const char* container = timeContainer()) {
    char line[kMarkupLineBytes];
    HRESULT r = markup_.FormatStartTag(line, container, nullptr, 0);
    if (r == S_OK) r = insert(line);
    if (r != S_OK) return r;
    openContainers_ = 1;
  }
  bodyOpen_ = true;
  return S_OK;
}

HRESULT CScriptExport::EndBody() {
  if (!bodyOpen_ || !editor_ || editor_->FindLine(kScriptMediaEndMarker) < 0) return E_FAIL;
  for (; openContainers_ > 0; --openContainers_) {
    char line[kMarkupLineBytes];
    HRESULT r = markup_.FormatEndTag(line);
    if (r == S_OK) r = insert(line);
    if (r != S_OK) return r;
  }
  bodyOpen_ = false;
  return S_OK;
}

HRESULT CScriptExport::AddMedia(const char* region, const char* source, unsigned kind) {
  static const char* const kElements[] = {"audio", "video", "text"};
  if (!region || !source || kind > 2) return E_FAIL;
  const MarkupAttribute attributes[] = {
      {"src", source, 1}, {"region", region, 1}, {"fill", "freeze", 1}};
  char line[kMarkupLineBytes];
  const HRESULT r = markup_.FormatEmptyTag(line, kElements[kind], attributes, 3);
  return r == S_OK ? insert(line) : E_FAIL;
}

// --- CSMILExport --------------------------------------------------------------------------

CSMILExport::CSMILExport(const char* path, int, int) : CScriptExport(path) {}

HRESULT CSMILExport::writePatternContent(MarkupWriter& w) {
  HRESULT r = w.WriteStartTag("head", nullptr, 0);
  if (r == S_OK) r = w.WriteStartTag("layout", nullptr, 0);
  if (r == S_OK) r = w.WriteComment("region defines", 1);
  if (r == S_OK) r = w.WriteComment("end region defines", 1);
  if (r == S_OK) r = w.WriteEndTag();
  if (r == S_OK) r = w.WriteEndTag();
  if (r == S_OK) r = w.WriteStartTag("body", nullptr, 0);
  if (r == S_OK) r = w.WriteComment("media allocation", 1);
  if (r == S_OK) r = w.WriteComment("end media allocation", 1);
  if (r == S_OK) r = w.WriteEndTag();
  return r;
}

HRESULT CSMILExport::SetRootLayout(int* height, int* width) {
  if (!height || !width) return E_POINTER;
  if (!editor_ || !editor_->IsOpen()) return E_FAIL;
  if (editor_->FindLine("<root-layout") >= 0 && editor_->DeleteLine() != S_OK) return E_FAIL;
  if (!findAndIndent("<layout", 1)) return E_FAIL;
  editor_->SkipLine();
  char h[16], wd[16];
  std::snprintf(h, sizeof h, "%d", *height);
  std::snprintf(wd, sizeof wd, "%d", *width);
  const MarkupAttribute attributes[] = {
      {"width", wd, 1}, {"height", h, 1}, {"background-color", "white", 1}};
  char line[kMarkupLineBytes];
  HRESULT r = markup_.FormatComment(line, "layout of entire presentation", 1);
  if (r == S_OK) r = insert(line);
  if (r == S_OK) r = markup_.FormatEmptyTag(line, "root-layout", attributes, 3);
  if (r == S_OK) r = insert(line);
  if (r != S_OK) return E_FAIL;
  rootHeight_ = *height;
  rootWidth_ = *width;
  return S_OK;
}

HRESULT CSMILExport::AddRegion(const char* name, float top, float left, float height, float width,
                               int zIndex) {
  for (const float percent : {top, left, height, width})
    if (!(percent >= 0.0f && percent <= 100.0f)) return E_FAIL;
  if (!name || regions_ >= kMaxRegions) return E_FAIL;
  if (!editor_ || editor_->FindLine(kScriptRegionMarker) < 0) return E_FAIL;
  if (!findAndIndent(kScriptRegionEndMarker, 0)) return E_FAIL;
  char l[24], t[24], w[24], h[24], z[16];
  std::snprintf(l, sizeof l, "%.0f", rootWidth_ * left / 100.0);
  std::snprintf(t, sizeof t, "%.0f", rootHeight_ * top / 100.0);
  std::snprintf(w, sizeof w, "%.0f", rootWidth_ * width / 100.0);
  std::snprintf(h, sizeof h, "%.0f", rootHeight_ * height / 100.0);
  std::snprintf(z, sizeof z, "%d", zIndex);
  const MarkupAttribute attributes[] = {{"id", name, 1},  {"left", l, 1},   {"top", t, 1},
                                        {"width", w, 1},  {"height", h, 1}, {"z-index", z, 1}};
  char line[kMarkupLineBytes];
  if (markup_.FormatEmptyTag(line, "region", attributes, 6) != S_OK || insert(line) != S_OK)
    return E_FAIL;
  ++regions_;
  return S_OK;
}

// --- CRealTextExport ----------------------------------------------------------------------

CRealTextExport::CRealTextExport(const char* path) : CScriptExport(path) {}

HRESULT CRealTextExport::writePatternContent(MarkupWriter& w) {
  HRESULT r = w.WriteStartTag("font", nullptr, 0);
  if (r == S_OK) r = w.WriteComment("media allocation", 1);
  if (r == S_OK) r = w.WriteComment("end media allocation", 1);
  if (r == S_OK) r = w.WriteEndTag();
  return r;
}

HRESULT CRealTextExport::SetWindow(int height, int width, int durationMs) {
  height_ = height;
  width_ = width;
  durationMs_ = durationMs;
  return RewriteWindow();
}

HRESULT CRealTextExport::RewriteWindow() {
  if (!findAndIndent("<window", 0)) return E_FAIL;
  const int ms = durationMs_ < 0 ? 0 : durationMs_;
  const int minutes = ms / 60000, seconds = ms / 1000 % 60, tenths = ms / 100 % 10;
  char duration[32], h[16], w[16];
  if (tenths)
    std::snprintf(duration, sizeof duration, "%d:%02d.%d", minutes, seconds, tenths);
  else
    std::snprintf(duration, sizeof duration, "%d:%02d", minutes, seconds);
  std::snprintf(h, sizeof h, "%d", height_);
  std::snprintf(w, sizeof w, "%d", width_);
  const MarkupAttribute attributes[] = {{"type", "generic", 1}, {"duration", duration, 1},
                                        {"height", h, 1},       {"width", w, 1},
                                        {"link", "white", 1}};
  char line[kMarkupLineBytes];
  const HRESULT r = markup_.FormatStartTag(line, "window", attributes, 5);
  markup_.Reset();
  return r == S_OK ? replaceLineWith("<window", line) : E_FAIL;
}

HRESULT CRealTextExport::WriteFont() {
  if (!findAndIndent("<font", 0)) return E_FAIL;
  const MarkupAttribute attributes[] = {{"size", fontSize_.c_str(), 1},
                                        {"face", fontFace_.c_str(), 1},
                                        {"color", fontColour_.c_str(), 1}};
  char line[kMarkupLineBytes];
  const HRESULT r = markup_.FormatStartTag(line, "font", attributes, 3);
  markup_.Reset();
  return r == S_OK ? replaceLineWith("<font", line) : E_FAIL;
}

HRESULT CRealTextExport::AddTimedText(const char* text, unsigned ms) {
  if (!text || !bodyOpen_) return E_FAIL;
  char begin[32];
  std::snprintf(begin, sizeof begin, "%u:%02u.%1u", ms / 60000, ms / 1000 % 60, ms / 100 % 10);
  const MarkupAttribute at = {"begin", begin, 1};
  char line[kMarkupLineBytes];
  HRESULT r = markup_.FormatEmptyTag(line, "time", &at, 1);
  if (r == S_OK) r = insert(line);
  if (r == S_OK) r = markup_.FormatEmptyTag(line, "clear", nullptr, 0);
  if (r == S_OK) r = insert(line);
  if (r == S_OK) r = markup_.FormatText(line, text);
  if (r == S_OK) r = insert(line);
  return r == S_OK ? S_OK : E_FAIL;
}
