// The agent's file commands on the interface thread: export of a 200-feature part to STEP, and import of
// a STEP file of about 5 MB into a part design (taken back after each run).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "support/design_script.hpp"
#include "support/part_tab.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"

namespace {

namespace fs = std::filesystem;
namespace fk = ombric_part::feature;
using tarnel_fe::state::AppState;
using tarnel_fe::state::DocId;

// Boxes side by side, `count` of them, each a body of its own.
ombric_part::part::Part boxes(std::size_t count) {
  std::vector<cadkernel::topo::Solid> solids;
  for (std::size_t i = 0; i < count; ++i) {
    // Boxes are 10 wide and placed 12 apart, so box 1 spans x from 12 to 22 and no two bodies
    // touch.
    const double x = static_cast<double>(i) * 12.0;
    solids.push_back(*cadkernel::ops::primitives::make_box({x, 0, 0}, {x + 10, 10, 10}));
  }
  return ombric_part::part::Part::from_bodies("Boxes", std::move(solids));
}

// An application state with a single part tab and a temporary folder of its own, driven without a
// real window. The constructor returns only after the design has settled, so the first rebuild
// stays out of the measured loops.
struct Window {
  fs::path dir;
  AppState s = AppState::new_();
  DocId id{};

  explicit Window(ombric_part::part::Part part) {
    // mkdtemp fills in the X's in place, so the pattern must be a modifiable string.
    std::string pattern = "/tmp/oaf-bench-XXXXXX";
    dir = ::mkdtemp(pattern.data());
    s.tabs.clear();
    s.files.saved.clear();
    s.agent.token = std::string(64, 'a');
    // The tab gets a duplicate and the design document below takes the original. The order
    // matters, since part is moved from in that later step.
    id = tarnel_fe::support::add_part_tab(s, std::make_shared<tarnel_fe::testing::DesignScript>(), "Bench",
                                          part.duplicate(), (dir / "bench.part").string());
    s.designs[id] = std::make_shared<tarnel_fe::engine::design::DesignDoc>(
        tarnel_fe::engine::design::DesignDoc::unstarted(std::move(part)));
    settle();
  }
  ~Window() {
    // The error_code overload reports a failed removal through ec, so it does not throw out of the
    // destructor.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void settle() {
    auto& engine = *tarnel_fe::state::design::design_of(s, id);
    engine.rebuild();
    // Finished work is only taken in by polling, so the loop keeps calling poll_designs until the
    // state calls the design settled, with a short sleep between rounds.
    while (!s.settled(id)) {
      tarnel_fe::state::design::poll_designs(s);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  ombric_agent::proto::Reply call(std::vector<std::string> words) {
    // Stays in place if no reply arrives during poll_agent(). Its code of -1 then reads as a
    // failure to the callers that check for 0. The callback writes to this local, so it must not
    // run after call() has returned.
    ombric_agent::proto::Reply got{"(none)", -1};
    ombric_agent::proto::Request r;
    r.version = "2";
    r.token = s.agent.token;
    r.session = "t1";
    r.cwd = dir.string();
    r.args = std::move(words);
    s.agent.queue.push_back(tarnel_fe::state::agent::Queued{
        std::move(r), [&](ombric_agent::proto::Reply reply) { got = std::move(reply); }, s.now});
    s.poll_agent();
    return got;
  }
};

void BM_AgentExport200FeaturesToStep(benchmark::State& state) {
  ombric_part::part::Part part = boxes(1);
  // f runs from 1 to 199, so 199 datum features join the one box.
  for (int f = 1; f < 200; ++f) part.add("Datum " + std::to_string(f), fk::FeatureKind(fk::FeatureKind::Datum{}));
  Window w(std::move(part));
  for (auto _ : state) {
    const auto reply = w.call({"export", "out.step"});
    if (reply.code != 0) {
      state.SkipWithError(reply.text.c_str());
      break;
    }
    // Deleting the file is not timed, and it makes every run write a new file instead of replacing
    // an old one.
    state.PauseTiming();
    fs::remove(w.dir / "out.step");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AgentExport200FeaturesToStep)->Unit(benchmark::kMillisecond);

void BM_AgentImportFiveMegabyteStep(benchmark::State& state) {
  // A STEP file of about 5 MB: enough boxes, exported once.
  Window source(boxes(800));
  if (source.call({"export", "big.step"}).code != 0) {
    state.SkipWithError("the STEP file was not made");
    return;
  }
  // The import goes into an empty part in a second window with its own folder, hence the copy of
  // the file: call() passes that folder as the working directory.
  Window w(ombric_part::part::Part::new_());
  fs::copy_file(source.dir / "big.step", w.dir / "big.step");
  // Reports the real file size beside the time, as the box count only brings it near 5 MB.
  state.counters["bytes"] = static_cast<double>(fs::file_size(w.dir / "big.step"));
  for (auto _ : state) {
    const auto reply = w.call({"import", "big.step"});
    if (reply.code != 0) {
      state.SkipWithError(reply.text.c_str());
      break;
    }
    state.PauseTiming();
    // Without the undo the imported bodies would pile up and each run would work on a larger part.
    // Settling here also keeps the rebuild after it out of the next measurement.
    w.call({"undo"});
    w.settle();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AgentImportFiveMegabyteStep)->Unit(benchmark::kMillisecond);

}  // namespace
