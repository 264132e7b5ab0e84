#include "RIRIDLibraries/ririd/Source/XAMLLanguageMapper.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "RIRIDLibraries/ririd/Source/SimpleString.h"

using common::general::io::XMLNodePtr;

namespace {

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

int XAMLLanguageMapper::readNumber(const std::string& text, int base) {
  errno = 0;
  long v = std::strtol(text.c_str(), nullptr, base);
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  return static_cast<int>(v);
}

void XAMLLanguageMapper::readColor(const std::string& value, uint8_t* red, uint8_t* green,
                                   uint8_t* blue) {
  int r = 0, g = 0, b = 0;
  if (value.size() == 7 && value.find('#') != std::string::npos) {
    r = readNumber(value.substr(1, 2), 16);
    g = readNumber(value.substr(3, 2), 16);
    b = readNumber(value.substr(5, 2), 16);
  } else {
    const std::string name = lower(value);
    if (name == "red")
      r = 255;
    else if (name == "green")
      g = 255;
    else if (name == "blue")
      b = 255;
  }
  *red = static_cast<uint8_t>(r);
  *green = static_cast<uint8_t>(g);
  *blue = static_cast<uint8_t>(b);
}

void XAMLLanguageMapper::createEntity(EntityPtr* result, const std::string& name) {
  if (result == nullptr) return;
  const std::string n = lower(name);
  if (n == "textblock")
    *result = EntityPtr(new SimpleString());
  else if (n == "linebreak")
    *result = EntityPtr(new SpecialCharacter(SpecialCharacter::kLineBreak));
  else if (n == "hyperlink")
    *result = EntityPtr(new HyperLink());
  else
    *result = EntityPtr();
}

void XAMLLanguageMapper::createEntity(EntityPtr* result, XMLNodePtr node) {
  if (result == nullptr) return;
  if (!node) {
    *result = EntityPtr();
    return;
  }
  createEntity(result, node->getName());
}

void XAMLLanguageMapper::applyFormat(XMLNodePtr node, FontFormat* format) {
  if (!node || format == nullptr) return;
  const std::string name = node->getName();
  if (name == "textblock") {
    if (const std::string v = node->getAttribute("fontweight"); !v.empty() && v == "bold")
      format->weight = 700;
    if (const std::string v = node->getAttribute("fontfamily"); !v.empty()) format->faceName = v;
    if (const std::string v = node->getAttribute("fontsize"); !v.empty())
      format->height = readNumber(v, 10);
    if (const std::string v = node->getAttribute("foreground"); !v.empty())
      readColor(v, &format->red, &format->green, &format->blue);
  } else if (name == "hyperlink") {
    format->underline = 1;
  } else if (name == "italic") {
    format->italic = 1;
  } else if (name == "bold") {
    format->weight = 700;
  }
}

void XAMLLanguageMapper::applyAttributes(EntityPtr entity, XMLNodePtr node, FontFormat* format) {
  applyFormat(node, format);
  if (!entity || !node || format == nullptr || node->getName() != "hyperlink") return;
  auto* link = dynamic_cast<HyperLink*>(entity.get());
  if (link == nullptr) return;
  link->setNavigateURL(node->getAttribute("NavigateURL"));
  link->setText(node->getAttribute("Content"));
  format->setColor(0, 0, 255);
  link->setFormat(*format);
}

void XAMLLanguageMapper::getAlignment(XMLNodePtr node, int* horizontal, int*) {
  if (!node || horizontal == nullptr || node->getName() != "textblock") return;
  const std::string v = node->getAttribute("textalignment");
  if (v == "center")
    *horizontal = 1;
  else if (v == "right")
    *horizontal = 2;
  else if (v == "left")
    *horizontal = 0;
}
