// Reading markup: XMLReader loads a document from text in memory and walks
// its nodes; XMLNode is a shared handle to one node. Both sit on the XML
// document layer of platform/base, which keeps whitespace text, the
// declaration (named "xml"), comments, processing instructions and CDATA
// sections as nodes of their own and never loads a DTD or external entity.
// Text is UTF-8 throughout; names, values and messages come back as they
// stand in the document.
//
// Used by the entity builder and the language mapper. GUI thread only.
#pragma once

#include <string>

#include "RIRIDLibraries/ririd/Source/DefaultException.h"
#include "RIRIDLibraries/ririd/Source/QVProperty.h"
#include "platform/base/XmlDocument.h"

namespace common::general::io {

class XMLReader;

class XMLNode {
 public:
  XMLNode() = default;
  virtual ~XMLNode() = default;

  // True when the node has children; false for an empty handle.
  bool hasChildNodes() const;
  // The element's tag, "#text", "#comment", "#cdata-section", the target of
  // a processing instruction or "xml" for the declaration; empty for an
  // empty handle.
  std::string getName() const;
  // The text of a text, CDATA, comment or PI node, the text content of an
  // element; empty for an empty handle.
  std::string getValue() const;
  // The attribute of exactly that name; empty when missing or empty.
  std::string getAttribute(const std::string& name) const;
  bool isEmpty() const { return !node_.valid(); }

 private:
  friend class XMLReader;
  plat::XmlNode node_;
};

using XMLNodePtr = SmartPointer<XMLNode>;

class XMLReader {
 public:
  XMLReader();
  virtual ~XMLReader() = default;

  // Parses the text as a whole document, replacing the previous one. Throws
  // DefaultException when the text is not well-formed.
  void XMLReaderFromText(const std::string& text);
  // The first child of the parent's node, or of the document when the
  // parent is empty or holds no node. Re-points the node that `out` holds
  // (it must exist); false, `out` unchanged, when there is no such child.
  bool getFirstChild(const XMLNodePtr& parent, const XMLNodePtr& out) const;
  // The next sibling of the node; an empty `out` first receives a new node.
  // Passing the same pointer twice advances one handle. False, `out`
  // unchanged, for an empty node or when there is no next sibling.
  bool getNextSibling(const XMLNodePtr& node, XMLNodePtr& out) const;
  // The last load failure: reason, code, line, character and source line.
  // Empty when the last load succeeded.
  std::string getParseErrorText() const;

 private:
  plat::XmlDocument document_;
  bool failed_ = false;
};

}  // namespace common::general::io
