// Turns markup text into entities: parses it (every "&" is taken literally,
// so entity references show as written), walks the elements, asks the
// language mapper what each means, hands the formatting down the tree
// (each element starts from its parent's) and splits text into word and
// space runs. The result is a FormattingEntity holding every run of the
// document in document order, with a SimpleFormatter that knows the root's
// horizontal alignment; lines are the formatter's business.
//
// Markup comes from outside (the news feed): a text longer than
// kMaxMarkupBytes or elements nested deeper than kMaxDepth are refused with
// a DefaultException, as is text that is not well-formed.
//
// The builder's own format takes the root element's formatting, so a
// builder is best used for one document. GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "RIRIDLibraries/ririd/Source/XAMLLanguageMapper.h"
#include "RIRIDLibraries/ririd/Source/XMLReader.h"

class EntityBuilder {
 public:
  static constexpr int kMaxDepth = 256;
  static constexpr std::size_t kMaxMarkupBytes = std::size_t{1} << 20;

  // Throws DefaultException for an empty mapper.
  EntityBuilder(LanguageMapperPtr mapper, uint8_t charSet);
  virtual ~EntityBuilder() = default;

  // The root of the document's entities; throws DefaultException when the
  // markup cannot be used.
  EntityPtr generateEntities(const std::string& markup);

 private:
  void addContent(IGraphicalEntity* target, const common::general::io::XMLNodePtr& node,
                  FontFormat format, int depth);
  void addTextRuns(IGraphicalEntity* target, const std::string& value, const FontFormat& f);

  FontFormat format_;
  SmartPointer<common::general::io::XMLReader> reader_;
  LanguageMapperPtr mapper_;
};
