// libFuzzer target over the dialog template parser: any text is parsed as a
// template file; errors come back as a message, never a crash.
#include <string>
#include <vector>

#include "platform/ui/wnd/Dialog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<plat::DialogTemplate> dialogs;
  std::string error;
  plat::parseDialogTemplates(std::string(reinterpret_cast<const char*>(data), size), &dialogs,
                             &error);
  return 0;
}
