// The agent service's intake on the interface thread: 100 queued ls calls answered by one poll over a window
// of six part tabs, and a status call's round trip through the window's socket (client, connection thread,
// hand-off, the service's poll) on a saved 200-feature part.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "ombric_agent/client.hpp"
#include "support/design_script.hpp"
#include "support/part_tab.hpp"
#include "tarnel_fe/platform/agent.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"

namespace {

namespace pa = tarnel_fe::platform::agent;
namespace proto = ombric_agent::proto;
namespace fk = ombric_part::feature;
using tarnel_fe::state::AppState;

// Builds the given number of part tabs, each with its own part and file path, and settles each
// before adding the next, so no rebuild is pending when a benchmark starts.
struct Window {
  std::filesystem::path dir;
  std::shared_ptr<tarnel_fe::testing::DesignScript> script = std::make_shared<tarnel_fe::testing::DesignScript>();
  AppState s = AppState::new_();

  explicit Window(std::size_t tabs, std::size_t features) {
    std::string pattern = "/tmp/oas-bench-XXXXXX";
    dir = ::mkdtemp(pattern.data());
    s.tabs.clear();
    s.files.saved.clear();
    s.agent.token = std::string(64, 'a');
    for (std::size_t t = 0; t < tabs; ++t) {
      ombric_part::part::Part part = ombric_part::part::Part::new_();
      for (std::size_t f = 0; f < features; ++f) part.add("F" + std::to_string(f), fk::FeatureKind(fk::FeatureKind::Datum{}));
      const auto id = tarnel_fe::support::add_part_tab(s, script, "Part " + std::to_string(t), std::move(part),
                                                       (dir / ("part" + std::to_string(t) + ".part")).string());
      auto& engine = *tarnel_fe::state::design::design_of(s, id);
      engine.rebuild();
      while (!s.settled(id)) {
        engine.poll();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
  }
  ~Window() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // The token is read from the state at the time of the call, so a new token must be stored there
  // before the request is made.
  proto::Request request(std::vector<std::string> words) const {
    proto::Request r;
    r.version = "2";
    r.token = s.agent.token;
    r.session = "t1";
    r.cwd = dir.string();
    r.args = std::move(words);
    return r;
  }
};

void BM_AgentPollHundredLs(benchmark::State& state) {
  Window w(6, 3);
  std::size_t answered = 0;
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) {
      // Each callback adds 1 for a reply with text and 0 for an empty one, so an empty reply
      // counts as unanswered. Queueing the calls is part of the timed work.
      w.s.agent.queue.push_back({w.request({"ls"}), [&](proto::Reply r) { answered += r.text.size() > 0; }, 0});
    }
    // A single poll has to answer all 100 calls; the total is checked after the loop.
    w.s.poll_agent();
  }
  // For example, 1,000 iterations must give exactly 100,000 answers.
  if (answered != 100 * static_cast<std::size_t>(state.iterations())) state.SkipWithError("an ls went unanswered");
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_AgentPollHundredLs)->Unit(benchmark::kMicrosecond);

void BM_AgentStatusRoundTrip(benchmark::State& state) {
  Window w(1, 200);
  // The null argument means no wake-up callback; the loop below looks for calls by itself.
  auto started = pa::Listener::start((w.dir / "agent").string(), nullptr);
  if (!started) {
    state.SkipWithError(started.error().c_str());
    return;
  }
  // The listener has its own token. The state must take it over before the request copies it, or
  // the call would carry the wrong one.
  w.s.agent.token = started->token();
  const proto::Request request = w.request({"status"});
  for (auto _ : state) {
    std::atomic<bool> done{false};
    std::optional<std::expected<proto::Reply, proto::Error>> got;
    // The client blocks until it is answered, so it needs its own thread while this one plays the
    // interface thread. Starting that thread is included in the timing.
    std::thread caller([&] {
      got = ombric_agent::client::call(started->socket(), request);
      done = true;
    });
    // Spins without sleeping, so no sleep is added to the round trip. Taking before polling lets a
    // call be answered in the round that picks it up.
    while (!done) {
      started->take(w.s.agent, 0, false);
      w.s.poll_agent();
    }
    // Joined before got is read, and before done and got go out of scope, since the thread refers
    // to both.
    caller.join();
    // Covers three failures: no result stored, an error from the exchange, and a reply with a
    // non-zero code.
    if (!got || !*got || (*got)->code != 0) {
      state.SkipWithError("status was refused");
      break;
    }
  }
}
BENCHMARK(BM_AgentStatusRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace
