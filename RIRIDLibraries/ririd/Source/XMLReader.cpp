#include "RIRIDLibraries/ririd/Source/XMLReader.h"

#include <cstdio>
#include <vector>

namespace common::general::io {

bool XMLNode::hasChildNodes() const { return node_.valid() && node_.hasChildren(); }

std::string XMLNode::getName() const {
  switch (node_.kind()) {
    case plat::XmlNodeKind::Text:
      return "#text";
    case plat::XmlNodeKind::Comment:
      return "#comment";
    case plat::XmlNodeKind::CData:
      return "#cdata-section";
    case plat::XmlNodeKind::None:
      return {};
    default:
      return node_.name();
  }
}

std::string XMLNode::getValue() const { return node_.valid() ? node_.value() : std::string(); }

std::string XMLNode::getAttribute(const std::string& name) const {
  return node_.attribute(name).value_or(std::string());
}

XMLReader::XMLReader() = default;

void XMLReader::XMLReaderFromText(const std::string& text) {
  failed_ = !document_.load(text);
  if (!failed_) return;
  throw DefaultException(
      "XMLReader::XMLReader () failed to load the given document.\nPlease, verify that the "
      "document is well-formed!\n" +
      getParseErrorText());
}

bool XMLReader::getFirstChild(const XMLNodePtr& parent, const XMLNodePtr& out) const {
  if (!out) return false;
  const plat::XmlNode child =
      parent && !parent->isEmpty() ? parent->node_.firstChild() : document_.firstChild();
  if (!child.valid()) return false;
  out->node_ = child;
  return true;
}

bool XMLReader::getNextSibling(const XMLNodePtr& node, XMLNodePtr& out) const {
  if (!node || node->isEmpty()) return false;
  const plat::XmlNode next = node->node_.nextSibling();
  if (!next.valid()) return false;
  if (!out) out = XMLNodePtr(new XMLNode);
  out->node_ = next;
  return true;
}

std::string XMLReader::getParseErrorText() const {
  if (!failed_) return {};
  const plat::XmlError& e = document_.error();
  const char* format = "%s\n\tCode = 0x%x\n\tSource = Line : %ld; Char : %ld\nText: \n%s";
  const int n = std::snprintf(nullptr, 0, format, e.reason.c_str(), static_cast<unsigned>(e.code),
                              e.line, e.column, e.sourceLine.c_str());
  if (n < 0) return {};
  std::vector<char> buf(static_cast<size_t>(n) + 1);
  std::snprintf(buf.data(), buf.size(), format, e.reason.c_str(), static_cast<unsigned>(e.code),
                e.line, e.column, e.sourceLine.c_str());
  return std::string(buf.data(), static_cast<size_t>(n));
}

}  // namespace common::general::io
