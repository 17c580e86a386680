// The agent's pictures and readings of a 200-feature part (a box and 199 datum planes): a 512 × 384 shot
// rendered off screen (llvmpipe without a GPU), `at` on a kept shot, and `section` through the part.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "support/design_script.hpp"
#include "support/part_tab.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/agent.hpp"
#include "tarnel_fe/state/design.hpp"

namespace {

namespace agent = tarnel_fe::state::agent;
namespace fk = ombric_part::feature;
using tarnel_fe::state::AppState;

// Sends commands through the agent's queue and poll_agent, rather than calling the command
// functions directly, so a timing covers the whole path from queued request to delivered reply.
// The constructor leaves a settled 200-feature part in the front tab.
struct Seen {
  std::filesystem::path dir;
  AppState s = AppState::new_();
  tarnel_fe::state::DocId id{};
  std::vector<agent::Reply> answers;

  Seen() {
    std::string pattern = "/tmp/oas-bench-XXXXXX";
    const char* made = ::mkdtemp(pattern.data());
    // Checked before the assignment below, because a path can't be built from a null pointer.
    if (made == nullptr) throw std::runtime_error("no temporary folder for the benchmark");
    dir = made;
    s.tabs.clear();
    s.files.saved.clear();
    s.agent.token = std::string(64, 'a');
    // The pictures' folder sits inside the temporary one, so the destructor removes it with the
    // rest.
    s.agent.shots = (dir / "shots").string();
    std::filesystem::create_directories(s.agent.shots);
    tarnel_fe::state::design::install(s.seams);
    ombric_part::part::Part part = ombric_part::part::Part::new_();
    std::vector<cadkernel::topo::Solid> box;
    // A box of 60 by 40 by 10, centred on the origin in x and y, with its bottom at z = 0.
    box.push_back(*cadkernel::ops::primitives::make_box({-30, -20, 0}, {30, 20, 10}));
    part.add("Box", fk::FeatureKind::import("box.step", std::move(box)));
    // Counting from 1 gives 199 planes, which with the box make 200 features; their offsets run
    // from 0.5 to 99.5.
    for (int f = 1; f < 200; ++f) {
      fk::FeatureKind::Datum datum;
      datum.offset = f * 0.5;
      part.add("Plane " + std::to_string(f), fk::FeatureKind(datum));
    }
    // The tab gets a detached copy because the part itself is moved into the design document in
    // the next statement.
    id = tarnel_fe::support::add_part_tab(s, std::make_shared<tarnel_fe::testing::DesignScript>(), "Part",
                                          part.detached(), (dir / "part.part").string());
    // Stored under the tab's id before the rebuild below; putting it in afterwards would replace
    // the built document with an unstarted one.
    s.designs[id] = std::make_shared<tarnel_fe::engine::design::DesignDoc>(
        tarnel_fe::engine::design::DesignDoc::unstarted(std::move(part)));
    s.front = 0;
    auto& engine = *tarnel_fe::state::design::design_of(s, id);
    engine.rebuild();
    while (!s.settled(id)) {
      engine.poll();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  ~Seen() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // Queues one request and polls on this thread until its callback has filled answers. The list is
  // cleared first, so the front entry belongs to this call.
  agent::Reply call(std::vector<std::string> words) {
    answers.clear();
    agent::Request r;
    r.version = "2";
    r.token = s.agent.token;
    r.session = "t1";
    r.agent = "claude";
    r.cwd = dir.string();
    r.args = std::move(words);
    s.agent.queue.push_back(agent::Queued{std::move(r), [this](agent::Reply reply) { answers.push_back(std::move(reply)); },
                                          s.now});
    // Gives up after 100,000 rounds, which is at least 10 seconds of sleeping. A call answered in
    // the first poll never sleeps, so the wait adds nothing to quick commands.
    for (int i = 0; i < 100000 && answers.empty(); ++i) {
      s.poll_agent();
      if (answers.empty()) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return answers.empty() ? agent::Reply{} : answers.front();
  }
};

void BM_AgentShot512x384Of200Features(benchmark::State& state) {
  Seen w;
  // An untimed trial: it ends the benchmark where no picture can be made, and any setup the first
  // picture needs is paid here instead of in the loop.
  if (w.call({"shot", "--size", "512x384"}).code != 0) {
    state.SkipWithError("no picture (no GPU, or the part did not build)");
    return;
  }
  for (auto _ : state) {
    const agent::Reply reply = w.call({"shot", "--size", "512x384"});
    benchmark::DoNotOptimize(reply.text.data());
  }
}
BENCHMARK(BM_AgentShot512x384Of200Features)->Unit(benchmark::kMillisecond);

void BM_AgentAtOnAKeptShot(benchmark::State& state) {
  Seen w;
  // This shot is the one the loop asks about as s1, so it has to be taken first.
  if (w.call({"shot", "--size", "512x384"}).code != 0) {
    state.SkipWithError("no picture (no GPU, or the part did not build)");
    return;
  }
  for (auto _ : state) {
    // 256,192 is the middle of the 512 by 384 picture.
    const agent::Reply reply = w.call({"at", "s1", "256,192"});
    benchmark::DoNotOptimize(reply.text.data());
  }
}
BENCHMARK(BM_AgentAtOnAKeptShot)->Unit(benchmark::kMicrosecond);

void BM_AgentSectionOf200Features(benchmark::State& state) {
  Seen w;
  // The same command as in the loop, tried once so that a refusal is reported rather than timed.
  if (w.call({"section", "Top", "--offset", "5", "--size", "512x384"}).code != 0) {
    state.SkipWithError("no section (no GPU, or the part did not build)");
    return;
  }
  for (auto _ : state) {
    const agent::Reply reply = w.call({"section", "Top", "--offset", "5", "--size", "512x384"});
    benchmark::DoNotOptimize(reply.text.data());
  }
}
BENCHMARK(BM_AgentSectionOf200Features)->Unit(benchmark::kMillisecond);

}  // namespace
