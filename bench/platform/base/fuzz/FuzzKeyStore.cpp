// libFuzzer target over the key store: any byte string is the store's file;
// every key and value found is read back under each type.
#include <filesystem>
#include <functional>

#include "bench/fuzz/FuzzInput.h"
#include "platform/base/KeyStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzzinput::tempPath("fuzz_key_store", ".ini");
  if (!fuzzinput::writeFile(path, data, size)) return 0;
  const plat::KeyStore store{std::filesystem::path(path)};
  int visited = 0;
  const std::function<void(plat::RegistryRoot, const std::string&, int)> walk =
      [&](plat::RegistryRoot root, const std::string& key, int depth) {
        if (depth > 8 || ++visited > 256) return;
        for (const std::string& value : store.valueNames(root, key)) {
          store.queryString(root, key, value);
          store.queryDword(root, key, value);
          store.queryBinary(root, key, value);
        }
        for (const std::string& sub : store.subKeys(root, key))
          walk(root, key.empty() ? sub : key + "\\" + sub, depth + 1);
      };
  for (auto root : {plat::RegistryRoot::LocalMachine, plat::RegistryRoot::CurrentUser,
                    plat::RegistryRoot::ClassesRoot})
    walk(root, "", 0);
  std::remove(path.c_str());
  return 0;
}
