#include "platform/base/SecretStore.h"

#include <libsecret/secret.h>

#include <cstdio>
#include <random>

#include "platform/base/Log.h"

namespace plat {

namespace {

const SecretSchema* schema() {
  static const SecretSchema s = {"org.orvanta.corvadyne.Secret",
                                 SECRET_SCHEMA_DONT_MATCH_NAME,
                                 {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"reference", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr};
  return &s;
}

void report(const char* what, GError* error) {
  if (!error) return;
  log(LogLevel::Warning, "secret service: %s: %s", what, error->message);
  g_error_free(error);
}

}  // namespace

bool storeSecret(const std::string& reference, const std::string& label,
                 const std::string& secret) {
  if (reference.empty()) return false;
  GError* error = nullptr;
  const gboolean ok = secret_password_store_sync(
      schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr, &error,
      "application", kSecretApplication, "reference", reference.c_str(), nullptr);
  report("store", error);
  return ok != FALSE;
}

std::optional<std::string> lookupSecret(const std::string& reference) {
  if (reference.empty()) return std::nullopt;
  GError* error = nullptr;
  gchar* found =
      secret_password_lookup_sync(schema(), nullptr, &error, "application", kSecretApplication,
                                  "reference", reference.c_str(), nullptr);
  report("lookup", error);
  if (!found) return std::nullopt;
  std::string value(found);
  secret_password_free(found);
  return value;
}

bool clearSecret(const std::string& reference) {
  if (reference.empty()) return false;
  GError* error = nullptr;
  const gboolean ok =
      secret_password_clear_sync(schema(), nullptr, &error, "application", kSecretApplication,
                                 "reference", reference.c_str(), nullptr);
  report("clear", error);
  return ok != FALSE;
}

std::string newSecretReference() {
  std::random_device device;
  std::string out;
  char hex[3];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>(device() & 0xFF));
    out += hex;
  }
  return out;
}

}  // namespace plat
