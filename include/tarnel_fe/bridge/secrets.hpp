// The secret store that keeps the relay pairing: items named by a service and an account, each holding one
// secret text. The program installs the desktop's keyring; tests install an in-memory store. With none
// installed, reading finds nothing and saving fails.
#pragma once

#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tarnel_fe::bridge::secrets {

// The service of the relay pairing's items.
inline constexpr std::string_view kService = "OMBRIC relay";

// Safe to call from any thread. Secrets never appear in an error text.
class Secrets {
 public:
  virtual ~Secrets() = default;
  // The item's secret; none when there is no such item.
  virtual std::expected<std::optional<std::string>, std::string> read(std::string_view service,
                                                                      std::string_view account) = 0;
  // Creates or replaces the item.
  virtual std::expected<void, std::string> set(std::string_view service, std::string_view account,
                                               std::string_view secret) = 0;
  // Removes the item; no item is no error.
  virtual std::expected<void, std::string> erase(std::string_view service, std::string_view account) = 0;
};

using Handle = std::shared_ptr<Secrets>;

// The process-wide store (none removes it); any thread.
void install(Handle store);
Handle installed();

// Items kept in this process's memory only.
class Memory final : public Secrets {
 public:
  std::expected<std::optional<std::string>, std::string> read(std::string_view service,
                                                              std::string_view account) override;
  std::expected<void, std::string> set(std::string_view service, std::string_view account,
                                       std::string_view secret) override;
  std::expected<void, std::string> erase(std::string_view service, std::string_view account) override;
  // Every item's service and account, for tests.
  std::map<std::pair<std::string, std::string>, std::string> items() const;

 private:
  mutable std::mutex lock_;
  std::map<std::pair<std::string, std::string>, std::string> items_;
};

// The desktop's keyring through the Secret Service (libsecret), in its default collection.
Handle keyring();

}  // namespace tarnel_fe::bridge::secrets
