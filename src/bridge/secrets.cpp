/*
 * Holds one process-wide secret store behind a mutex and implements a store that keeps its secrets
 * in an in-memory map. Callers install a handle once and later fetch their own copy of it, so the
 * first lock covers the handle and not the work done through it. The in-memory store guards its
 * map with a lock of its own.
 */
#include "tarnel_fe/bridge/secrets.hpp"

namespace tarnel_fe::bridge::secrets {

namespace {

std::mutex& installed_lock() {
  static std::mutex lock;
  return lock;
}
Handle& installed_store() {
  static Handle store;
  return store;
}

}  // namespace

void install(Handle store) {
  std::lock_guard g(installed_lock());
  installed_store() = std::move(store);
}

Handle installed() {
  std::lock_guard g(installed_lock());
  return installed_store();
}

std::expected<std::optional<std::string>, std::string> Memory::read(std::string_view service,
                                                                    std::string_view account) {
  std::lock_guard g(lock_);
  const auto it = items_.find({std::string(service), std::string(account)});
  // A missing entry is a successful read holding an empty optional, so callers must test both
  // layers.
  if (it == items_.end()) return std::optional<std::string>();
  return std::optional<std::string>(it->second);
}

std::expected<void, std::string> Memory::set(std::string_view service, std::string_view account,
                                             std::string_view secret) {
  std::lock_guard g(lock_);
  items_[{std::string(service), std::string(account)}] = std::string(secret);
  return {};
}

std::expected<void, std::string> Memory::erase(std::string_view service, std::string_view account) {
  std::lock_guard g(lock_);
  items_.erase({std::string(service), std::string(account)});
  return {};
}

std::map<std::pair<std::string, std::string>, std::string> Memory::items() const {
  std::lock_guard g(lock_);
  return items_;
}

}  // namespace tarnel_fe::bridge::secrets
