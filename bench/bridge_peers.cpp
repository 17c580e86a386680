// The state sent to browsers per poll: eight terminal sessions of 200 × 60, ten rows of each changed between
// polls, over an open link with two browsers (the link's queue is emptied outside the timing).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "ombric_bridge/ctl.hpp"
#include "tarnel_fe/bridge/bridge.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/terminal.hpp"

namespace {

namespace term = tarnel_fe::terminal;
namespace lk = ombric_bridge::link;

// Times one send_state per iteration, after a round of screen changes made with the timer paused.
// The bridge shares a clock that moves only when change() advances it, so time passes between
// sends without any waiting. The link is set to open by hand, with no socket behind it. One send
// before the loop keeps the first one out of the measurement.
class StepClock final : public ombric_core::clock::Clock {
 public:
  std::string debug() const override { return "step"; }
  ombric_core::clock::Duration now() const override { return ombric_core::clock::Duration(ns); }
  ombric_core::clock::WallTime wall() const override { return {}; }
  // Public so that change() can move it; until then now() repeats the same time.
  long long ns = 1'000'000'000;
};

void BM_SendStateEightSessionsTenRowsEach(benchmark::State& state) {
  tarnel_fe::state::AppState app;
  auto clock = std::make_shared<StepClock>();
  auto& b = app.bridge;
  b.clock = ombric_core::clock::Stopwatch{clock, clock->now()};
  b.link.emplace(true, "0.1.0", "dev-1", "", 1);
  b.link->state = lk::Open{};
  b.link->welcomed = true;
  b.link->you = 1;
  // The two browsers are peers 2 and 3, as the link itself is peer 1.
  for (std::uint32_t n = 2; n < 4; ++n) {
    ombric_bridge::ctl::Peer p;
    p.peer = n;
    p.browser = true;
    b.link->peers.push_back(p);
  }
  for (int i = 0; i < 8; ++i) {
    term::Session s;
    s.id = "t" + std::to_string(i + 1);
    term::Live live;
    // Rows come before columns here and in the size below.
    live.term = std::make_shared<term::core::Locked>(60, 200);
    live.events = std::make_shared<term::Events>();
    live.size = term::core::Size{60, 200, 1, 1};
    s.live = std::move(live);
    app.terms.sessions.push_back(std::move(s));
  }
  std::vector<term::core::Event> events;
  int round = 0;
  const auto change = [&] {
    for (auto& s : app.terms.sessions) {
      std::string bytes;
      // Steps of 6 spread ten different rows over the 60: round 0 rewrites rows 1, 7, up to 55,
      // and round 1 rows 2, 8, up to 56. Round 6 returns to the rows of round 0 with another
      // letter and colour, so their content still changes. The 200 letters fill a row exactly.
      for (int r = 0; r < 10; ++r)
        bytes += "\x1b[" + std::to_string((round + r * 6) % 60 + 1) + ";1H\x1b[3" + std::to_string(round % 8) + "m" +
                 std::string(200, static_cast<char>('a' + round % 26));
      const std::lock_guard lock(s.live->term->mutex);
      s.live->term->term.feed(bytes, events);
    }
    ++round;
    clock->ns += 60'000'000;
  };
  b.send_state(app);
  for (auto _ : state) {
    state.PauseTiming();
    change();
    b.link->clear_queue();
    state.ResumeTiming();
    b.send_state(app);
  }
}
BENCHMARK(BM_SendStateEightSessionsTenRowsEach);

}  // namespace
