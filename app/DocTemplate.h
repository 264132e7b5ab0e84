// The program's document template: the resource id whose text is the
// template's document string (window title, document name, new-file name,
// filter name, filter extension, shell type id and type name, separated by
// line feeds). The document, frame and view classes it creates join it with
// the project windows.
//
// Main thread only.
#pragma once

#include <string>

class CCorMultiDocTemplate {
 public:
  explicit CCorMultiDocTemplate(int resourceId);
  int resourceId() const { return resourceId_; }
  const std::string& documentString() const { return documentString_; }

 private:
  int resourceId_;
  std::string documentString_;
};

// The program's template (resource id 3).
constexpr int kProjectTemplateResource = 3;
// Document strings of the two project types registered beside it.
constexpr int kHybridProjectDocString = 39, kVirtualProjectDocString = 40;
