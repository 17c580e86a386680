// The bridge driver's poll of a paired, connected and idle window, once per frame: what every frame costs while
// web access is on and no browser watches. Connected to the tests' relay over wss on 127.0.0.1.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/fe_files.hpp"
#include "support/relay.hpp"
#include "support/temp_dir.hpp"
#include "tarnel_fe/bridge/bridge.hpp"
#include "tarnel_fe/bridge/secrets.hpp"
#include "tarnel_fe/state.hpp"

namespace {

namespace tb = tarnel_fe::bridge;

void BM_BridgeMacPollPairedIdle(benchmark::State& st) {
  cadkernel::support::TempDir dir;
  tarnel_fe::support::EnvScope env;
  test_relay::Config config;
  config.tls = test_relay::Pki::shared().localhost;
  test_relay::Relay relay(config);
  env.set("TNFE_APP_DIR", (dir.path() / "app").c_str());
  env.set("TNFE_RELAY", relay.http_address().c_str());
  tb::secrets::install(std::make_shared<tb::secrets::Memory>());
  relay.add_refresh("r1", "dev-1", "ann");
  (void)tb::mac::Store::of_folder((dir.path() / "app").string()).save({relay.http_address(), "dev-1", "r1", "ann"});
  tarnel_fe::state::AppState app;
  app.labs = true;
  app.bridge.mac.options.authority = test_relay::Pki::shared().authority;
  tb::Gui gui;
  gui.wake = [] {};
  const auto open = [&] {
    return app.bridge.link && std::holds_alternative<ombric_bridge::link::Open>(app.bridge.link->state);
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!open() && std::chrono::steady_clock::now() < end) {
    tb::poll(gui, app);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (!open()) st.SkipWithError("the bridge didn't connect");
  for (auto _ : st) {
    tb::poll(gui, app);
    benchmark::DoNotOptimize(app.bridge.link);
  }
  app.bridge = tb::Bridge{};
  tb::secrets::install(nullptr);
}
BENCHMARK(BM_BridgeMacPollPairedIdle)->Unit(benchmark::kMicrosecond);

}  // namespace
