// Per-frame cost of key routing (no keys; 20 key events of letters, arrows and chords, the produced actions
// handed to a sink) and of choosing the operation bar's row.
#include <benchmark/benchmark.h>

#include <string>

#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"

namespace {

namespace state = tarnel_fe::state;
namespace ac = tarnel_fe::state::action;
namespace keys = tarnel_fe::keys;
namespace model = tarnel_fe::model;

// Times key routing and the choice of the operation bar's row on a window with one empty design
// tab. A rig owns the key state and the input, and its run hook merely counts the actions that
// routing produces, so their execution is not measured. Each routed frame first advances the clock
// by a sixtieth of a second and the pass number, as a running window would. The bar is timed with
// no command armed and with one armed.
state::AppState keys_bench_window() {
  state::AppState s;
  s.labs = true;
  s.ui.start_card = false;
  s.tabs.push_back(state::document::Document::new_(
      "Plate", model::Model::new_(model::ModelKind::Design, {}, {}, model::build_nothing)));
  return s;
}

// The hook captures this, so a rig must stay where it was constructed: in a copied or moved rig
// the hook would still count into the old one.
struct KeysBenchRig {
  keys::KeyState key_state;
  keys::Gui gui;
  std::size_t produced = 0;
  KeysBenchRig() {
    key_state.hooks.run = [this](keys::Gui&, state::AppState&, ac::Action) { ++produced; };
  }
};

void BM_RouteNoKeys(benchmark::State& bench) {
  auto s = keys_bench_window();
  KeysBenchRig rig;
  double now = 0;
  for (auto _ : bench) {
    rig.gui.now = (now += 1.0 / 60);
    ++rig.gui.pass;
    rig.key_state.route(rig.gui, s);
    benchmark::DoNotOptimize(rig.produced);
  }
}
BENCHMARK(BM_RouteNoKeys)->Unit(benchmark::kNanosecond);

void BM_Route20KeyEvents(benchmark::State& bench) {
  auto s = keys_bench_window();
  KeysBenchRig rig;
  using keys::Event;
  using keys::Key;
  keys::Mods cmd;
  // Both flags are set together, and the copy below carries them into the chord with Shift.
  cmd.cmd = cmd.command = true;
  keys::Mods shift_cmd = cmd;
  shift_cmd.shift = true;
  // Slot letters with their text, an unbound letter, arrows, ⌘Z, ⇧⌘Z, Escape, ⏎ and releases: 20 events.
  rig.gui.input.events = {Event::press(Key::E),         Event::typed("e"),       Event::press(Key::H),
                          Event::typed("h"),            Event::press(Key::Q),    Event::typed("q"),
                          Event::press(Key::Left),      Event::release(Key::Left), Event::press(Key::Up),
                          Event::release(Key::Up),      Event::press(Key::Z, cmd), Event::release(Key::Z, cmd),
                          Event::press(Key::Z, shift_cmd), Event::release(Key::Z, shift_cmd),
                          Event::press(Key::Escape),    Event::release(Key::Escape), Event::press(Key::Enter),
                          Event::release(Key::Enter),   Event::press(Key::Y),    Event::typed("y")};
  double now = 0;
  for (auto _ : bench) {
    // The same 20 events serve every frame. Clearing the used marks makes each frame start with
    // fresh input; otherwise marks left by one frame would carry over to the next.
    for (auto& event : rig.gui.input.events) event.used = false;
    rig.gui.now = (now += 1.0 / 60);
    ++rig.gui.pass;
    rig.key_state.route(rig.gui, s);
    benchmark::DoNotOptimize(rig.produced);
  }
  // The count runs over the whole loop, so dividing by the iterations gives the actions of one
  // frame: 3000 actions in 1000 frames would show as 3.
  bench.counters["actions/frame"] = static_cast<double>(rig.produced) / static_cast<double>(bench.iterations());
}
BENCHMARK(BM_Route20KeyEvents)->Unit(benchmark::kNanosecond);

void BM_BarModeRow(benchmark::State& bench) {
  auto s = keys_bench_window();
  for (auto _ : bench) {
    auto row = s.bar();
    benchmark::DoNotOptimize(row);
  }
}
BENCHMARK(BM_BarModeRow)->Unit(benchmark::kNanosecond);

void BM_BarArmedCommand(benchmark::State& bench) {
  auto s = keys_bench_window();
  // The armed state is optional and must be filled before its command can be set on the next line.
  // Index 0 is valid because the window is built with one tab.
  s.tabs[0].armed = state::document::Armed{};
  s.tabs[0].armed->command = "Hole";
  for (auto _ : bench) {
    auto row = s.bar();
    benchmark::DoNotOptimize(row);
  }
}
BENCHMARK(BM_BarArmedCommand)->Unit(benchmark::kNanosecond);

}  // namespace
