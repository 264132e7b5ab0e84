// XmlDocument: pugixml builds the tree; the checker below refuses what
// pugixml lets through but XML does not allow, and says where. Text outside
// the root element is not kept (a document holds no text nodes of its own).
#include "platform/base/XmlDocument.h"

#include <pugixml.hpp>

#include <cstdio>
#include <cstring>
#include <unordered_set>

namespace plat {

struct XmlTree {
  pugi::xml_document doc;
};

namespace {

struct Failure {
  std::size_t offset = 0;
  XmlErrorCode code = XmlErrorCode::None;
  std::string reason;
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isNameStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}
bool isNameChar(unsigned char c) {
  return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}
bool allowedChar(std::uint32_t cp) {
  if (cp < 0x20) return cp == 0x9 || cp == 0xA || cp == 0xD;
  if (cp >= 0xD800 && cp <= 0xDFFF) return false;
  if (cp == 0xFFFE || cp == 0xFFFF) return false;
  return cp <= 0x10FFFF;
}

// The first byte that is not part of a valid UTF-8 sequence of an allowed
// XML character.
std::optional<Failure> checkCharacters(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool ok = n != 0 && i + static_cast<std::size_t>(n) <= s.size();
    std::uint32_t cp = n == 1 ? c : c & (0x7Fu >> n);
    for (int k = 1; ok && k < n; ++k) {
      const auto t = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((t & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (t & 0x3Fu);
    }
    static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (ok && cp < kLeast[n]) ok = false;  // overlong form
    if (!ok) return Failure{i, XmlErrorCode::BadCharacter, "Input is not proper UTF-8"};
    if (!allowedChar(cp)) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "Character 0x%X is not allowed in XML", cp);
      return Failure{i, XmlErrorCode::BadCharacter, buf};
    }
    i += static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

// What pugixml lets through but XML does not allow. The checker only reads
// far enough to know where it is (tag, attribute value, text, comment, CDATA,
// PI, document type) and how deep; broken markup it cannot read (an
// unfinished construct, a bad tag or attribute, an end tag without a start)
// ends its walk, and pugixml's own report stands for it. It does not match
// end tags to start tags: pugixml does.
class Checker {
 public:
  explicit Checker(std::string_view s) : s_(s) {}

  std::optional<Failure> run() {
    std::size_t i = 0;
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
    const std::size_t start = i;
    std::size_t depth = 0;
    bool rootSeen = false;
    while (i < s_.size()) {
      const char c = s_[i];
      if (c == '<') {
        if (starts(i, "<!--")) {
          const std::size_t e = s_.find("--", i + 4);
          if (e == std::string_view::npos) return std::nullopt;
          if (e + 2 >= s_.size() || s_[e + 2] != '>')
            return fail(e, XmlErrorCode::Malformed, "Double hyphen within comment");
          i = e + 3;
        } else if (starts(i, "<![CDATA[")) {
          if (depth == 0)
            return fail(i, XmlErrorCode::ContentOutsideRoot,
                        "CDATA section outside the root element");
          const std::size_t e = s_.find("]]>", i + 9);
          if (e == std::string_view::npos) return std::nullopt;
          i = e + 3;
        } else if (starts(i, "<?")) {
          std::size_t j = i + 2;
          const std::string_view target = readName(j);
          if (target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' &&
              (target[2] | 0x20) == 'l' && i != start)
            return fail(i, XmlErrorCode::MisplacedDeclaration,
                        "XML declaration allowed only at the start of the document");
          const std::size_t e = s_.find("?>", j);
          if (target.empty() || e == std::string_view::npos) return std::nullopt;
          i = e + 2;
        } else if (starts(i, "<!DOCTYPE")) {
          if (rootSeen || depth != 0)
            return fail(i, XmlErrorCode::Malformed, "Document type declaration after the root");
          std::size_t j = i + 9;
          int brackets = 0;
          char quote = 0;
          for (; j < s_.size(); ++j) {
            const char d = s_[j];
            if (quote != 0) {
              if (d == quote) quote = 0;
            } else if (d == '"' || d == '\'') {
              quote = d;
            } else if (d == '[') {
              ++brackets;
            } else if (d == ']') {
              --brackets;
            } else if (d == '>' && brackets <= 0) {
              break;
            }
          }
          if (j >= s_.size()) return std::nullopt;
          i = j + 1;
        } else if (starts(i, "</")) {
          const std::size_t e = s_.find('>', i + 2);
          if (depth == 0 || e == std::string_view::npos) return std::nullopt;
          --depth;
          i = e + 1;
        } else {
          std::size_t j = i + 1;
          const std::string_view name = readName(j);
          if (name.empty()) return std::nullopt;
          if (depth == 0) {
            if (rootSeen)
              return fail(i, XmlErrorCode::ContentOutsideRoot,
                          "Extra content at the end of the document");
            rootSeen = true;
          }
          auto end = startTag(j);
          if (!end) return std::nullopt;
          if (end->failure) return end->failure;
          if (!end->empty) ++depth;
          i = end->next;
        }
      } else if (depth == 0) {
        if (!isSpace(c))
          return fail(i, XmlErrorCode::ContentOutsideRoot,
                      rootSeen ? "Extra content at the end of the document"
                               : "Text before the root element");
        ++i;
      } else if (c == '&') {
        if (auto f = reference(i)) return f;
      } else if (c == ']' && starts(i, "]]>")) {
        return fail(i, XmlErrorCode::Malformed, "']]>' is not allowed in text");
      } else {
        ++i;
      }
    }
    return std::nullopt;
  }

 private:
  struct TagEnd {
    std::size_t next = 0;
    bool empty = false;
    std::optional<Failure> failure;
  };

  // The attributes of a start tag from j (just past its name): a duplicate
  // name, a '<' or a bad reference in a value. Nothing when the tag cannot
  // be read.
  std::optional<TagEnd> startTag(std::size_t j) {
    seen_.clear();
    for (;;) {
      j = skipSpace(j);
      if (j >= s_.size()) return std::nullopt;
      if (s_[j] == '>') return TagEnd{j + 1, false, std::nullopt};
      if (starts(j, "/>")) return TagEnd{j + 2, true, std::nullopt};
      const std::size_t at = j;
      const std::string_view attr = readName(j);
      if (attr.empty()) return std::nullopt;
      if (!seen_.insert(attr).second)
        return TagEnd{0, false,
                      fail(at, XmlErrorCode::DuplicateAttribute,
                           "Attribute '" + std::string(attr) + "' used twice")};
      j = skipSpace(j);
      if (j >= s_.size() || s_[j] != '=') return std::nullopt;
      j = skipSpace(j + 1);
      if (j >= s_.size() || (s_[j] != '"' && s_[j] != '\'')) return std::nullopt;
      const char quote = s_[j++];
      while (j < s_.size() && s_[j] != quote) {
        if (s_[j] == '<')
          return TagEnd{
              0, false,
              fail(j, XmlErrorCode::Malformed, "'<' is not allowed in an attribute value")};
        if (s_[j] == '&') {
          if (auto f = reference(j)) return TagEnd{0, false, f};
        } else {
          ++j;
        }
      }
      if (j >= s_.size()) return std::nullopt;
      ++j;
    }
  }

  bool starts(std::size_t i, std::string_view what) const {
    return s_.substr(i, what.size()) == what;
  }
  std::size_t skipSpace(std::size_t j) const {
    while (j < s_.size() && isSpace(s_[j])) ++j;
    return j;
  }
  std::string_view readName(std::size_t& j) const {
    const std::size_t b = j;
    if (j >= s_.size() || !isNameStart(static_cast<unsigned char>(s_[j]))) return {};
    while (j < s_.size() && isNameChar(static_cast<unsigned char>(s_[j]))) ++j;
    return s_.substr(b, j - b);
  }
  static std::optional<Failure> fail(std::size_t at, XmlErrorCode code, std::string reason) {
    return Failure{at, code, std::move(reason)};
  }
  // An '&' at j must start a predefined entity or a character reference;
  // j moves past it.
  std::optional<Failure> reference(std::size_t& j) const {
    const std::size_t at = j;
    std::size_t k = j + 1;
    if (k < s_.size() && s_[k] == '#') {
      ++k;
      const bool hex = k < s_.size() && s_[k] == 'x';
      if (hex) ++k;
      std::uint32_t cp = 0;
      const std::size_t digits = k;
      for (; k < s_.size(); ++k) {
        const char d = s_[k];
        int v = d >= '0' && d <= '9' ? d - '0' : -1;
        if (hex && v < 0 && ((d | 0x20) >= 'a' && (d | 0x20) <= 'f')) v = (d | 0x20) - 'a' + 10;
        if (v < 0) break;
        cp = cp * (hex ? 16u : 10u) + static_cast<std::uint32_t>(v);
        if (cp > 0x10FFFF) cp = 0x110000;
      }
      if (k == digits || k >= s_.size() || s_[k] != ';')
        return fail(at, XmlErrorCode::BadReference, "Invalid character reference");
      if (!allowedChar(cp))
        return fail(at, XmlErrorCode::BadReference,
                    "Character reference to a character XML does not allow");
      j = k + 1;
      return std::nullopt;
    }
    const std::string_view name = readName(k);
    if (name.empty() || k >= s_.size() || s_[k] != ';')
      return fail(at, XmlErrorCode::BadReference, "'&' does not start an entity reference");
    if (name != "lt" && name != "gt" && name != "amp" && name != "apos" && name != "quot")
      return fail(at, XmlErrorCode::BadReference, "Entity '" + std::string(name) + "' not defined");
    j = k + 1;
    return std::nullopt;
  }

  std::string_view s_;
  // The attribute names of the start tag being read.
  std::unordered_set<std::string_view> seen_;
};

// pugixml's account of a failure, in our codes. pugixml reports an end tag
// that does not match at the start of its name, and an element still open
// at the end of the text as a mismatch at the text's last character.
Failure failureOf(std::string_view s, const pugi::xml_parse_result& r) {
  const std::size_t offset =
      r.offset < 0 ? 0 : std::min(static_cast<std::size_t>(r.offset), s.size());
  switch (r.status) {
    case pugi::status_end_element_mismatch: {
      if (offset >= 2 && s[offset - 2] == '<' && s[offset - 1] == '/') {
        std::size_t e = offset;
        while (e < s.size() && isNameChar(static_cast<unsigned char>(s[e]))) ++e;
        const std::string_view name = s.substr(offset, e - offset);
        if (name.empty())
          return Failure{offset - 2, XmlErrorCode::Malformed, "End tag without a name"};
        return Failure{offset - 2, XmlErrorCode::EndTagMismatch,
                       "End tag '" + std::string(name) + "' does not match the open element"};
      }
      return Failure{s.size(), XmlErrorCode::UnclosedElement, "The text ends inside an element"};
    }
    case pugi::status_no_document_element:
      return Failure{s.size(), XmlErrorCode::NoRootElement, "No root element"};
    default:
      return Failure{offset, XmlErrorCode::Malformed, r.description()};
  }
}

XmlError describe(std::string_view text, const Failure& f) {
  XmlError e;
  e.reason = f.reason;
  e.code = f.code;
  const std::size_t at = std::min(f.offset, text.size());
  std::size_t lineStart = 0;
  e.line = 1;
  for (std::size_t i = 0; i < at; ++i) {
    if (text[i] == '\n') {
      ++e.line;
      lineStart = i + 1;
    }
  }
  e.column = 1;
  for (std::size_t i = lineStart; i < at; ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++e.column;
  std::size_t lineEnd = text.find('\n', lineStart);
  if (lineEnd == std::string_view::npos) lineEnd = text.size();
  e.sourceLine = std::string(text.substr(lineStart, lineEnd - lineStart));
  if (!e.sourceLine.empty() && e.sourceLine.back() == '\r') e.sourceLine.pop_back();
  return e;
}

// The text of every text and CDATA node below n, in document order; no
// recursion, so any depth of nesting is fine.
void appendText(pugi::xml_node n, std::string& out) {
  for (pugi::xml_node cur = n.first_child(); cur;) {
    if (cur.type() == pugi::node_pcdata || cur.type() == pugi::node_cdata) out += cur.value();
    if (cur.type() == pugi::node_element && cur.first_child()) {
      cur = cur.first_child();
      continue;
    }
    while (cur != n && !cur.next_sibling()) cur = cur.parent();
    if (cur == n) break;
    cur = cur.next_sibling();
  }
}

}  // namespace

XmlDocument::XmlDocument() : tree_(std::make_shared<XmlTree>()) {}

bool XmlDocument::load(std::string_view text) {
  auto tree = std::make_shared<XmlTree>();
  error_ = XmlError{};
  constexpr unsigned kOptions = pugi::parse_default | pugi::parse_ws_pcdata |
                                pugi::parse_declaration | pugi::parse_comments | pugi::parse_pi;
  const pugi::xml_parse_result r =
      tree->doc.load_buffer(text.data(), text.size(), kOptions, pugi::encoding_utf8);
  // The first failure in the text stands, whoever found it.
  std::optional<Failure> failure = checkCharacters(text);
  auto keepFirst = [&failure](std::optional<Failure> f) {
    if (f && (!failure || f->offset < failure->offset)) failure = std::move(f);
  };
  keepFirst(Checker(text).run());
  if (!r) keepFirst(failureOf(text, r));
  if (failure) {
    error_ = describe(text, *failure);
    tree_ = std::make_shared<XmlTree>();
    return false;
  }
  tree_ = std::move(tree);
  return true;
}

XmlNode XmlDocument::firstChild() const {
  pugi::xml_node first = tree_->doc.first_child();
  return first ? XmlNode(tree_, first.internal_object()) : XmlNode();
}

XmlNodeKind XmlNode::kind() const {
  switch (pugi::xml_node(node_).type()) {
    case pugi::node_element:
      return XmlNodeKind::Element;
    case pugi::node_pcdata:
      return XmlNodeKind::Text;
    case pugi::node_cdata:
      return XmlNodeKind::CData;
    case pugi::node_comment:
      return XmlNodeKind::Comment;
    case pugi::node_pi:
      return XmlNodeKind::ProcessingInstruction;
    case pugi::node_declaration:
      return XmlNodeKind::Declaration;
    default:
      return XmlNodeKind::None;
  }
}

std::string XmlNode::name() const {
  const pugi::xml_node n(node_);
  switch (n.type()) {
    case pugi::node_element:
    case pugi::node_pi:
      return n.name();
    case pugi::node_declaration:
      return "xml";
    default:
      return {};
  }
}

std::string XmlNode::value() const {
  const pugi::xml_node n(node_);
  switch (n.type()) {
    case pugi::node_pcdata:
    case pugi::node_cdata:
    case pugi::node_comment:
    case pugi::node_pi:
      return n.value();
    case pugi::node_declaration: {
      std::string out;
      for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        if (!out.empty()) out += ' ';
        out += a.name();
        out += "=\"";
        out += a.value();
        out += '"';
      }
      return out;
    }
    case pugi::node_element: {
      std::string out;
      appendText(n, out);
      return out;
    }
    default:
      return {};
  }
}

XmlNode XmlNode::firstChild() const {
  pugi::xml_node c = pugi::xml_node(node_).first_child();
  return c ? XmlNode(tree_, c.internal_object()) : XmlNode();
}

XmlNode XmlNode::nextSibling() const {
  pugi::xml_node c = pugi::xml_node(node_).next_sibling();
  return c ? XmlNode(tree_, c.internal_object()) : XmlNode();
}

bool XmlNode::hasChildren() const {
  return node_ != nullptr && pugi::xml_node(node_).first_child();
}

std::optional<std::string> XmlNode::attribute(std::string_view name) const {
  const pugi::xml_node n(node_);
  if (n.type() != pugi::node_element) return std::nullopt;
  for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
    if (name == a.name()) return std::string(a.value());
  return std::nullopt;
}

}  // namespace plat
