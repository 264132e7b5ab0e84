// The markup language of the renderer, in one place. Elements:
//   textblock  an empty run; its attributes fontweight ("bold"), fontfamily,
//              fontsize (a decimal number, read as far as it goes), foreground
//              (a colour) format its content; textalignment ("left",
//              "center", "right") counts on the root element only
//   linebreak  a line break in the default format
//   hyperlink  a link showing its Content attribute and reporting its
//              NavigateURL; its content is underlined blue text
//   bold       weight 700 for its content
//   italic     italic content
// Colours: seven characters containing "#" are three hexadecimal pairs at
// positions 1, 3 and 5; else "red", "green" or "blue" in any case; else
// black. Whether an element makes an entity is decided on its name in lower
// case; its formatting only on the name exactly as above. Any other element
// or attribute is ignored (an unknown element's content keeps the format
// around it).
//
// The entity builder asks the mapper through ILanguageMapper. GUI thread only.
#pragma once

#include <string>

#include "RIRIDLibraries/ririd/Source/IGraphicalEntity.h"
#include "RIRIDLibraries/ririd/Source/XMLReader.h"

class ILanguageMapper {
 public:
  virtual ~ILanguageMapper() = default;
  virtual void createEntity(EntityPtr* result, const std::string& name) = 0;
  virtual void createEntity(EntityPtr* result, common::general::io::XMLNodePtr node) = 0;
  virtual void applyAttributes(EntityPtr entity, common::general::io::XMLNodePtr node,
                               FontFormat* format) = 0;
  virtual void applyFormat(common::general::io::XMLNodePtr node, FontFormat* format) = 0;
  virtual void getAlignment(common::general::io::XMLNodePtr node, int* horizontal,
                            int* vertical) = 0;
};

using LanguageMapperPtr = SmartPointer<ILanguageMapper>;

class XAMLLanguageMapper : public ILanguageMapper {
 public:
  void createEntity(EntityPtr* result, const std::string& name) override;
  void createEntity(EntityPtr* result, common::general::io::XMLNodePtr node) override;
  void applyAttributes(EntityPtr entity, common::general::io::XMLNodePtr node,
                       FontFormat* format) override;
  void applyFormat(common::general::io::XMLNodePtr node, FontFormat* format) override;
  void getAlignment(common::general::io::XMLNodePtr node, int* horizontal, int* vertical) override;

  // The colour of a foreground value (see above), as red, green, blue.
  static void readColor(const std::string& value, uint8_t* red, uint8_t* green, uint8_t* blue);
  // A number read as far as it goes, with leading blanks and a sign; 0 when
  // there are no digits. Kept within 32 bits.
  static int readNumber(const std::string& text, int base);
};
