// The desktop keyring through libsecret's synchronous calls, in the default collection.
#include <libsecret/secret.h>

#include "tarnel_fe/bridge/secrets.hpp"

namespace tarnel_fe::bridge::secrets {

namespace {

// Built once on first use and kept until the program ends, so the pointer stays valid. Reading,
// storing and clearing must share it, because an item is found by its schema and attributes.
const SecretSchema* keyring_schema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    // With no flags set, libsecret matches on this name too; after a change, items already stored
    // would no longer be found.
    s.name = "app.ombric.relay";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    // A null name ends the attribute list.
    s.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

// The error's message, freed; never holds the secret.
std::string keyring_error(GError* error, const char* fallback) {
  // The message is copied before the error that owns it is freed.
  std::string text = error && error->message ? error->message : fallback;
  if (error) g_error_free(error);
  return text;
}

class Keyring final : public Secrets {
 public:
  std::expected<std::optional<std::string>, std::string> read(std::string_view service,
                                                              std::string_view account) override {
    // libsecret takes terminated strings, which a string_view doesn't promise.
    const std::string s(service), a(account);
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(keyring_schema(), nullptr, &error, "service", s.c_str(), "account",
                                                a.c_str(), nullptr);
    // A null secret can mean an error or no such item, so the error is tested first; no item is a
    // success with an empty optional.
    if (error) return std::unexpected(keyring_error(error, "the keyring can't be read"));
    if (!secret) return std::optional<std::string>();
    std::optional<std::string> out(secret);
    // Memory from a lookup goes back through libsecret's own free, which clears it; out already
    // holds a copy.
    secret_password_free(secret);
    return out;
  }

  std::expected<void, std::string> set(std::string_view service, std::string_view account,
                                       std::string_view secret) override {
    const std::string s(service), a(account), value(secret);
    const std::string label = s + " · " + a;
    GError* error = nullptr;
    // Storing under the same service and account replaces the earlier item.
    const gboolean ok = secret_password_store_sync(keyring_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                   value.c_str(), nullptr, &error, "service", s.c_str(), "account",
                                                   a.c_str(), nullptr);
    if (!ok || error) return std::unexpected(keyring_error(error, "the keyring refused the item"));
    return {};
  }

  std::expected<void, std::string> erase(std::string_view service, std::string_view account) override {
    const std::string s(service), a(account);
    GError* error = nullptr;
    // The result is left aside because false without an error means nothing matched. Erasing an
    // absent item therefore succeeds.
    secret_password_clear_sync(keyring_schema(), nullptr, &error, "service", s.c_str(), "account", a.c_str(), nullptr);
    if (error) return std::unexpected(keyring_error(error, "the keyring can't remove the item"));
    return {};
  }
};

}  // namespace

// The object holds no state, so separate handles reach the same items.
Handle keyring() { return std::make_shared<Keyring>(); }

}  // namespace tarnel_fe::bridge::secrets
