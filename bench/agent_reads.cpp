// The agent's look lines, check, health line and read commands on large parts: a do call of 20 look lines,
// check of a 200-feature part, the health line after one write, find face over the faces of 200 features'
// bodies, and tree --since after one change there.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/design_script.hpp"
#include "support/part_tab.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/agent.hpp"
#include "tarnel_fe/state/agent_check.hpp"
#include "tarnel_fe/state/agent_do.hpp"
#include "tarnel_fe/state/agent_reads.hpp"
#include "tarnel_fe/state/design.hpp"

namespace {

namespace agent = tarnel_fe::state::agent;
namespace fk = ombric_part::feature;
using tarnel_fe::state::AppState;

// Holds an application state with a single part tab, built and settled before the constructor
// returns, so the first build stays out of every timing. The part's file path lies in a temporary
// folder that the destructor deletes.
struct Window {
  std::filesystem::path dir;
  std::shared_ptr<tarnel_fe::testing::DesignScript> script = std::make_shared<tarnel_fe::testing::DesignScript>();
  AppState s = AppState::new_();
  tarnel_fe::state::DocId id{};

  explicit Window(std::size_t features, std::size_t params) {
    // mkdtemp overwrites the six X characters with the name it picks, so the pattern has to be a
    // writable buffer and not a literal.
    std::string pattern = "/tmp/oar-bench-XXXXXX";
    dir = ::mkdtemp(pattern.data());
    s.tabs.clear();
    s.files.saved.clear();
    s.agent.token = std::string(64, 'a');
    ombric_part::part::Part part = ombric_part::part::Part::new_();
    for (std::size_t f = 0; f < features; ++f)
      part.add("F" + std::to_string(f), fk::FeatureKind(fk::FeatureKind::Datum{}));
    // Parameters are named P0, P1 and so on, and start at 1 mm, so a later write of 2 mm is a real
    // change.
    for (std::size_t p = 0; p < params; ++p) (void)part.set_param("P" + std::to_string(p), "1 mm");
    id = tarnel_fe::support::add_part_tab(s, script, "Part", std::move(part), (dir / "part.part").string());
    settle();
  }
  ~Window() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // Starts a rebuild and drives the engine by hand, since nothing else here polls it. Returns only
  // once the state reports the document settled; the 200 microsecond sleep keeps the wait from
  // spinning.
  void settle() {
    auto& engine = *tarnel_fe::state::design::design_of(s, id);
    engine.rebuild();
    while (!s.settled(id)) {
      engine.poll();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  const ombric_part::part::Part& part() { return tarnel_fe::state::design::design_of(s, id)->part(); }
  // Copies the token out of the state, so a request always agrees with the window it is sent to.
  agent::Request request(std::vector<std::string> words) const {
    agent::Request r;
    r.version = "2";
    r.token = s.agent.token;
    r.session = "t1";
    r.cwd = dir.string();
    r.args = std::move(words);
    return r;
  }
};

void BM_AgentDoTwentyLookLines(benchmark::State& state) {
  // Twenty parameters, so that each of the 20 lines addresses its own, P0 to P19.
  Window w(20, 20);
  bool on = true;
  for (auto _ : state) {
    std::vector<std::string> words = {"do"};
    // Runs alternate between two forms: the first sends "param.key name=P0", the second "param.key
    // name=P0 on=false". Repeating one form would ask for a state the part already has.
    for (int i = 0; i < 20; ++i) words.push_back("param.key name=P" + std::to_string(i) + (on ? "" : " on=false"));
    on = !on;
    const agent::Request request = w.request(words);
    const agent::Args args = agent::Args::of(request.args);
    const agent::Outcome out = agent::agent_do(w.s, agent::Call{request, args, w.id, w.s.now});
    // Any outcome but Landed ends the benchmark with an error, so a refused call can't pass for a
    // fast one.
    if (!std::holds_alternative<agent::Outcome::Landed>(out.value)) {
      state.SkipWithError("the look lines did not land");
      break;
    }
    // The next call waits for this one's rebuild.
    state.PauseTiming();
    w.settle();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AgentDoTwentyLookLines)->Unit(benchmark::kMillisecond);

void BM_AgentCheck200Features(benchmark::State& state) {
  Window w(200, 0);
  // The request and its parsed arguments are made once, before the loop, which leaves only the
  // check itself in the timing.
  const agent::Request request = w.request({"check", "-v"});
  const agent::Args args = agent::Args::of(request.args);
  for (auto _ : state) {
    const agent::Reply reply = tarnel_fe::state::agent_check::check(w.s, agent::Call{request, args, w.id, 0});
    benchmark::DoNotOptimize(reply.text.data());
  }
}
BENCHMARK(BM_AgentCheck200Features)->Unit(benchmark::kMillisecond);

void BM_AgentHealthLineAfterOneWrite(benchmark::State& state) {
  Window w(200, 10);
  // The two versions differ in P0 alone, 1 mm against 2 mm. They go straight to health_delta, so
  // neither the write nor a rebuild is timed.
  const ombric_part::part::Part before = w.part().detached();
  ombric_part::part::Part after = before.detached();
  (void)after.set_param("P0", "2 mm");
  for (auto _ : state) {
    const auto line = tarnel_fe::state::agent_check::health_delta(before, after);
    benchmark::DoNotOptimize(line);
  }
}
BENCHMARK(BM_AgentHealthLineAfterOneWrite)->Unit(benchmark::kMillisecond);

void BM_AgentFindFace200Features(benchmark::State& state) {
  Window w(200, 0);
  const agent::Request request = w.request({"find", "face"});
  const agent::Args args = agent::Args::of(request.args);
  for (auto _ : state) {
    const agent::Reply reply = tarnel_fe::state::agent_read::find(w.s, agent::Call{request, args, w.id, 0});
    benchmark::DoNotOptimize(reply.text.data());
  }
}
BENCHMARK(BM_AgentFindFace200Features)->Unit(benchmark::kMillisecond);

void BM_AgentTreeSinceOneChange(benchmark::State& state) {
  Window w(200, 1);
  const agent::Request first = w.request({"tree"});
  const agent::Args first_args = agent::Args::of(first.args);
  const agent::Reply before = tarnel_fe::state::agent_read::tree(w.s, agent::Call{first, first_args, w.id, 0});
  // Takes the last line of the reply as the marker for --since. If the text has no newline, rfind
  // gives npos, adding 1 wraps to 0, and the whole text is taken.
  const std::string at = before.text.substr(before.text.rfind('\n') + 1);
  // The write comes after the first tree call, so the marker is older than this one change.
  const agent::Request set = w.request({"set", "P0=2 mm"});
  const agent::Args set_args = agent::Args::of(set.args);
  (void)agent::agent_do(w.s, agent::Call{set, set_args, w.id, w.s.now});
  // The rebuild must end before the loop, or the first reads would run against a part still being
  // built.
  w.settle();
  const agent::Request request = w.request({"tree", "--since", at});
  const agent::Args args = agent::Args::of(request.args);
  for (auto _ : state) {
    const agent::Reply reply = tarnel_fe::state::agent_read::tree(w.s, agent::Call{request, args, w.id, 0});
    benchmark::DoNotOptimize(reply.text.data());
  }
}
BENCHMARK(BM_AgentTreeSinceOneChange)->Unit(benchmark::kMicrosecond);

}  // namespace
