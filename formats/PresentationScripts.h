// The presentation-script writers of the streaming exports: a SMIL
// presentation (".smi") that lays a picture region over a text band, and a
// RealText file (".rt") of timed texts. Each writer first writes its pattern
// file (the root element with marker comments), then fills it line by line
// with the text line editor, formatting every line with the markup writer
// at the depth of the marker it continues from.
//
// They belong with the video services but live beside the markup writer and
// the text line editor they are built on (the video library sits below the
// formats library).
//
// Results are COM-style codes (0 success). One thread at a time per writer.
#pragma once

#include <string>

#include "formats/MarkupWriter.h"

class CScriptExport {
 public:
  explicit CScriptExport(const char* path);
  virtual ~CScriptExport();
  CScriptExport(const CScriptExport&) = delete;
  CScriptExport& operator=(const CScriptExport&) = delete;

  // Writes the pattern file at the writer's path; E_FAIL when it cannot be
  // created.
  HRESULT WritePattern();
  // Opens the pattern file for the following steps; E_FAIL when it cannot
  // be opened.
  HRESULT OpenForEditing();
  // Closes and removes the file; E_POINTER without an editor, E_FAIL when
  // the editor has no open file.
  HRESULT DiscardFile();
  // Continues behind the media marker line and opens the body's time
  // container; E_FAIL without the marker.
  HRESULT BeginBody();
  // Closes the open time containers before the end marker; E_FAIL when no
  // body is open or the marker is missing.
  HRESULT EndBody();
  // A media element: kind 0 "audio", 1 "video", 2 "text".
  HRESULT AddMedia(const char* region, const char* source, unsigned kind);

  const std::string& path() const { return path_; }

 protected:
  // The pattern's lines inside the root element (the writer is at depth 1).
  virtual HRESULT writePatternContent(MarkupWriter& writer) = 0;
  virtual const char* rootElement() const = 0;
  // The body's time container, or null for none.
  virtual const char* timeContainer() const { return nullptr; }

  // Inserts a formatted line at the editor's position and moves behind it.
  HRESULT insert(const char* line);
  // Replaces the first line containing `marker` by `line`.
  HRESULT replaceLineWith(const char* marker, const char* line);
  // Sets the formatting depth to that of the first line containing
  // `marker` (plus `deeper`), the editor at that line; false when missing.
  bool findAndIndent(const char* marker, int deeper);

  MarkupWriter markup_;
  TextLineEditor* editor_ = nullptr;
  std::string path_;
  bool bodyOpen_ = false;
  int openContainers_ = 0;
};

class CSMILExport : public CScriptExport {
 public:
  // The two numbers are not used.
  CSMILExport(const char* path, int, int);

  // Writes the root layout of height × width pixels, white, replacing an
  // earlier one; E_FAIL without a layout line.
  HRESULT SetRootLayout(int* height, int* width);
  // A region in percent of the root layout; at most ten; E_FAIL for a
  // percentage outside 0 … 100, a null name or a missing marker.
  HRESULT AddRegion(const char* name, float top, float left, float height, float width,
                    int zIndex);

 protected:
  HRESULT writePatternContent(MarkupWriter& writer) override;
  const char* rootElement() const override { return "smil"; }
  const char* timeContainer() const override { return "par"; }

 private:
  int rootHeight_ = 0;
  int rootWidth_ = 0;
  int regions_ = 0;
};

class CRealTextExport : public CScriptExport {
 public:
  explicit CRealTextExport(const char* path);

  HRESULT SetWindow(int height, int width, int durationMs);
  HRESULT RewriteWindow();
  HRESULT WriteFont();
  void SetDuration(int durationMs) { durationMs_ = durationMs; }
  // A time element, a clear element and the text, each on its own line.
  HRESULT AddTimedText(const char* text, unsigned ms);

 protected:
  HRESULT writePatternContent(MarkupWriter& writer) override;
  const char* rootElement() const override { return "window"; }

 private:
  std::string fontSize_ = "-1";
  std::string fontFace_ = "arial";
  std::string fontColour_ = "black";
  int height_ = 0;
  int width_ = 0;
  int durationMs_ = 0;
};

// Markers of the pattern files.
extern const char* const kScriptRegionMarker;     // "<!--region defines"
extern const char* const kScriptRegionEndMarker;  // "<!--end region defines"
extern const char* const kScriptMediaMarker;      // "<!--media allocation"
extern const char* const kScriptMediaEndMarker;   // "<!--end media allocation"
