#include "app/DocTemplate.h"

#include "platform/base/TextCatalogue.h"

CCorMultiDocTemplate::CCorMultiDocTemplate(int resourceId)
    : resourceId_(resourceId),
      documentString_(plat::findText(static_cast<uint32_t>(resourceId)).value_or("")) {}
