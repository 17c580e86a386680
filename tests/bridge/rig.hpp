// The bridge driver's rig: a temporary application folder, an in-memory secret store, the tests' own relay over
// wss with its authority trusted, a clock the test moves, and loops that poll until something holds.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "ombric_core/clock.hpp"
#include "support/fe_files.hpp"
#include "support/relay.hpp"
#include "support/temp_dir.hpp"
#include "tarnel_fe/bridge/bridge.hpp"
#include "tarnel_fe/bridge/secrets.hpp"
#include "tarnel_fe/state.hpp"

namespace tarnel_fe::bridge::rig {

namespace sec = tarnel_fe::bridge::secrets;

// A monotonic clock that moves only when the test says so.
class HandClock final : public ombric_core::clock::Clock {
 public:
  std::string debug() const override { return "hand"; }
  ombric_core::clock::Duration now() const override { return ombric_core::clock::Duration(ns_.load()); }
  ombric_core::clock::WallTime wall() const override { return {}; }
  void advance(double seconds) { ns_ += static_cast<long long>(seconds * 1e9); }

 private:
  std::atomic<long long> ns_{1'000'000'000};
};

inline test_relay::Config tls_relay() {
  test_relay::Config c;
  c.tls = test_relay::Pki::shared().localhost;
  c.browser_tokens = {"web-1", "web-2"};
  return c;
}

class Rig : public ::testing::Test {
 protected:
  Rig() {
    env_.set("TNFE_APP_DIR", app_dir().c_str());
    env_.set("TNFE_DOCUMENTS", nullptr);
    env_.set("TNFE_RELAY", relay.http_address().c_str());
    sec::install(keys);
    app.labs = true;
    bridge().clock = ombric_core::clock::Stopwatch{clock, clock->now()};
    bridge().mac.options.authority = test_relay::Pki::shared().authority;
  }
  ~Rig() override { sec::install(nullptr); }

  std::string app_dir() const { return (dir_.path() / "app").string(); }
  std::string file(const std::string& name) const { return (dir_.path() / "app" / name).string(); }
  Bridge& bridge() { return app.bridge; }
  mac::Store store() const { return mac::Store::of_folder(app_dir()); }
  // The pairing the relay's refresh token r belongs to, kept for this relay.
  void keep_pairing(const std::string& refresh, const std::string& device = "dev-1", const std::string& user = "ann") {
    ASSERT_TRUE(store().save({relay.http_address(), device, refresh, user}).has_value());
  }
  void poll() {
    Gui gui;
    gui.wake = [] {};
    bridge::poll(gui, app);
    last_repaint = gui.repaint_after;
  }
  // Polls every 5 ms until the test holds, at most 10 s of wall time; whether it did.
  bool pump(const std::function<bool()>& test) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      poll();
      if (test()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  bool open() const {
    return bridge_const().link && std::holds_alternative<ombric_bridge::link::Open>(bridge_const().link->state);
  }
  const Bridge& bridge_const() const { return app.bridge; }
  // Paired with the relay's refresh token "r1" and connected.
  void connect() {
    relay.add_refresh("r1", "dev-1", "ann");
    keep_pairing("r1");
    ASSERT_TRUE(pump([&] { return open(); }));
  }
  bool noticed(const std::string& text) const {
    for (const auto& n : app.notices)
      if (n.text == text) return true;
    return false;
  }

  cadkernel::support::TempDir dir_;
  support::EnvScope env_;
  test_relay::Relay relay{tls_relay()};
  std::shared_ptr<sec::Memory> keys = std::make_shared<sec::Memory>();
  std::shared_ptr<HandClock> clock = std::make_shared<HandClock>();
  state::AppState app;
  std::optional<double> last_repaint;
};

}  // namespace tarnel_fe::bridge::rig
