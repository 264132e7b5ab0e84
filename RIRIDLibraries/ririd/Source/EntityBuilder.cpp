#include "RIRIDLibraries/ririd/Source/EntityBuilder.h"

#include "RIRIDLibraries/ririd/Source/SimpleFormatter.h"
#include "RIRIDLibraries/ririd/Source/SimpleString.h"

using common::general::io::DefaultException;
using common::general::io::XMLNode;
using common::general::io::XMLNodePtr;
using common::general::io::XMLReader;

EntityBuilder::EntityBuilder(LanguageMapperPtr mapper, uint8_t charSet)
    : mapper_(std::move(mapper)) {
  format_.charSet = charSet;
  if (!mapper_)
    throw DefaultException("EntityBuilder::EntityBuilder(): ILanguageMapper not instantiated.\n");
}

EntityPtr EntityBuilder::generateEntities(const std::string& markup) {
  if (!reader_) reader_ = SmartPointer<XMLReader>(new XMLReader());
  if (markup.size() > kMaxMarkupBytes)
    throw DefaultException("EntityBuilder::generateEntities()\nThe markup is longer than " +
                           std::to_string(kMaxMarkupBytes) + " bytes.\n");
  std::string escaped;
  escaped.reserve(markup.size() + markup.size() / 8);
  for (char c : markup) {
    if (c == '&')
      escaped += "&amp;";
    else
      escaped += c;
  }
  try {
    reader_->XMLReaderFromText(escaped);
  } catch (const DefaultException& e) {
    throw DefaultException("EntityBuilder::generateEntities()\n" + e.getMessage());
  }
  SmartPointer<IFormatter> formatter(new SimpleFormatter());
  auto* root = new FormattingEntity(formatter);
  EntityPtr result(root);
  XMLNodePtr node(new XMLNode());
  if (!reader_->getFirstChild(XMLNodePtr(), node)) return result;
  mapper_->applyFormat(node, &format_);
  int horizontal = 0, vertical = 0;
  mapper_->getAlignment(node, &horizontal, &vertical);
  formatter->setHorizontalAlignment(horizontal);
  formatter->setVerticalAlignment(vertical);
  addContent(root, node, format_, 1);
  return result;
}

void EntityBuilder::addContent(IGraphicalEntity* target, const XMLNodePtr& node, FontFormat format,
                               int depth) {
  if (!reader_ || !node || !node->hasChildNodes() || target == nullptr) return;
  XMLNodePtr child(new XMLNode());
  if (!reader_->getFirstChild(node, child)) return;
  do {
    FontFormat f = format;
    const std::string name = child->getName();
    if (name == "#text") {
      addTextRuns(target, child->getValue(), f);
    } else {
      EntityPtr entity;
      mapper_->createEntity(&entity, child);
      if (entity) {
        mapper_->applyAttributes(entity, child, &f);
        target->addChild(entity);
      } else {
        mapper_->applyFormat(child, &f);
      }
    }
    if (child->hasChildNodes()) {
      if (depth + 1 > kMaxDepth)
        throw DefaultException(
            "EntityBuilder::generateEntities()\nThe markup nests elements deeper than " +
            std::to_string(kMaxDepth) + ".\n");
      addContent(target, child, f, depth + 1);
    }
  } while (reader_->getNextSibling(child, child));
}

void EntityBuilder::addTextRuns(IGraphicalEntity* target, const std::string& value,
                                const FontFormat& f) {
  size_t space = value.find(' ');
  if (space == std::string::npos) {
    auto* run = new SimpleString(value);
    EntityPtr p(run);
    run->setFormat(f);
    run->replaceAll("\n", " ");
    run->removeTabs();
    run->removeLineFeeds();
    target->addChild(p);
    return;
  }
  auto addWord = [&](std::string word) {
    auto* run = new SimpleString(std::move(word));
    EntityPtr p(run);
    run->setFormat(f);
    run->removeLineFeeds();
    run->removeTabs();
    target->addChild(p);
  };
  size_t pos = 0;
  for (; space != std::string::npos; space = value.find(' ', pos)) {
    addWord(value.substr(pos, space - pos));
    auto* blank = new SpecialCharacter();
    EntityPtr p(blank);
    blank->setFormat(f);
    target->addChild(p);
    pos = space + 1;
  }
  if (pos < value.size()) addWord(value.substr(pos));
}
