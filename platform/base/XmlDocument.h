// An XML document read from text in memory, for markup that the GUI library
// renders. Parsed by pugixml and checked for well-formedness on top of it
// (one root element, unique attributes, predefined entity references only,
// no '<' in attribute values, "--" only as a comment's end, valid UTF-8 and
// XML characters), so it accepts and refuses what a conforming parser does.
//
// What the reader keeps: every text node, whitespace-only ones included; the
// declaration as a node of its own named "xml"; comments, processing
// instructions and CDATA sections as distinct nodes. Character and the five
// predefined entity references are decoded. A document type declaration is
// skipped: nothing is ever loaded from a DTD, an external entity, a file or
// the network.
//
// A failed load leaves an empty document and describes the failure: reason,
// code (XmlErrorCode), 1-based line and column (in characters) and the text
// of the failing line.
//
// Not thread-safe; nodes keep their document alive and stay valid after the
// document they came from loaded another text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pugi {
struct xml_node_struct;
}

namespace plat {

enum class XmlNodeKind { None, Element, Text, CData, Comment, ProcessingInstruction, Declaration };

// Failure codes of XmlDocument::load.
enum class XmlErrorCode : std::uint32_t {
  None = 0,
  Malformed = 0x1,            // broken markup (tag, attribute, comment, PI, CDATA)
  EndTagMismatch = 0x2,       // an end tag that does not close the open element
  UnclosedElement = 0x3,      // the text ends inside an element
  NoRootElement = 0x4,        // no element at all
  ContentOutsideRoot = 0x5,   // text or a second element outside the root
  DuplicateAttribute = 0x6,   // an attribute name used twice on one element
  BadReference = 0x7,         // an '&' that does not start a predefined or character reference
  BadCharacter = 0x8,         // broken UTF-8, or a character XML does not allow
  MisplacedDeclaration = 0x9  // an XML declaration after the start of the text
};

struct XmlError {
  std::string reason;
  XmlErrorCode code = XmlErrorCode::None;
  long line = 0;
  long column = 0;
  std::string sourceLine;
};

struct XmlTree;

class XmlNode {
 public:
  XmlNode() = default;
  bool valid() const { return node_ != nullptr; }
  XmlNodeKind kind() const;
  // Element tag, PI target, "xml" for the declaration; empty otherwise.
  std::string name() const;
  // Text of a text, CDATA, comment or PI node; the declaration's pseudo
  // attributes as written (version="1.0" …); the text content of an element.
  std::string value() const;
  XmlNode firstChild() const;
  XmlNode nextSibling() const;
  bool hasChildren() const;
  // An element's attribute by its exact name; nothing when it is missing.
  std::optional<std::string> attribute(std::string_view name) const;

 private:
  friend class XmlDocument;
  XmlNode(std::shared_ptr<const XmlTree> tree, pugi::xml_node_struct* node)
      : tree_(std::move(tree)), node_(node) {}
  std::shared_ptr<const XmlTree> tree_;
  pugi::xml_node_struct* node_ = nullptr;
};

class XmlDocument {
 public:
  XmlDocument();
  // Parses the whole text as a document (UTF-8), replacing the previous one.
  // False for a text that is not well-formed; error() then says why.
  bool load(std::string_view text);
  const XmlError& error() const { return error_; }
  // The first node of the document (declaration, comment, PI or the root).
  XmlNode firstChild() const;

 private:
  std::shared_ptr<const XmlTree> tree_;
  XmlError error_;
};

}  // namespace plat
