// The platform's share of a frame: taking the window menus' clicks, with none queued and with a paste of
// 1 MiB of clipboard text.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <string>

#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/platform/mac.hpp"
#include "tarnel_fe/state.hpp"

namespace {

namespace mac = tarnel_fe::platform::mac;

void BM_MenuClicksIdleFrame(benchmark::State& state) {
  ImGuiContext* ctx = ImGui::CreateContext();
  tarnel_fe::state::AppState s;
  tarnel_fe::keys::Gui gui;
  gui.clipboard.read = [] { return std::string(); };
  for (auto _ : state) {
    mac::poll(*ctx, gui, s);
    benchmark::DoNotOptimize(gui.input.events.data());
  }
  ImGui::DestroyContext(ctx);
}
BENCHMARK(BM_MenuClicksIdleFrame);

void BM_MenuClicksPaste1MiB(benchmark::State& state) {
  ImGuiContext* ctx = ImGui::CreateContext();
  tarnel_fe::state::AppState s;
  tarnel_fe::keys::Gui gui;
  const std::string text(1 << 20, 'x');
  gui.clipboard.read = [&] { return text; };
  for (auto _ : state) {
    mac::click(*ctx, {tarnel_fe::chrome::menus::NativeRole::Paste, false});
    mac::poll(*ctx, gui, s);
    benchmark::DoNotOptimize(gui.input.events.back().text.data());
    gui.input.events.clear();
  }
  ImGui::DestroyContext(ctx);
}
BENCHMARK(BM_MenuClicksPaste1MiB);

}  // namespace
