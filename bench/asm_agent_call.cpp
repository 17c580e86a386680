// One agent call of 50 lines (inserts, mates, moves and fixes) on a 100-part assembly: the lines on a scratch
// copy, the final solve and the one undo step, with the engine put back between runs.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "ombric_part/feature.hpp"
#include "tarnel_fe/engine/asm/agent.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"

namespace {

namespace ea = tarnel_fe::engine::asm_;
namespace agent = tarnel_fe::engine::asm_::agent;
using agent::Call;
using agent::Invocation;

// A part with one imported 10 × 10 × 10 solid. It is rebuilt before it is returned, so the
// placings made from it start from a built part.
ombric_part::part::Part box_part() {
  auto part = ombric_part::part::Part::new_();
  std::vector<cadkernel::topo::Solid> solids{cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 10, 10}).value()};
  part.add("Box", ombric_part::feature::FeatureKind::import("box.step", std::move(solids)));
  (void)part.transact([&](ombric_part::part::State& s) { s.meta.name = "Box"; });
  part.rebuild();
  return part;
}

void BM_AgentCallFiftyLinesOn100Parts(benchmark::State& state) {
  auto engine = ea::AsmDoc::new_("/bench", "Bench");
  const ea::Placing box{box_part(), std::nullopt, "Box", "/bench/box.part", {}};
  // Seats the boxes on a 10 by 10 grid with a pitch of 20, which leaves gaps of 10. Box 37 goes to
  // (140, 60, 0). All are staged first and then inserted by one commit.
  for (int i = 0; i < 100; ++i)
    (void)engine.stage(box, ea::Seat{ea::Seat::At{{20.0 * (i % 10), 20.0 * (i / 10), 0}}}, false);
  (void)engine.commit_staged("Insert Box");
  if (!engine.doc || engine.doc->assembly.state.instances.size() != 100) {
    state.SkipWithError("the assembly did not build");
    return;
  }
  const auto& instances = engine.doc->assembly.state.instances;
  // Top faces of the first parts, bottom faces of the parts behind them, found as the find would list them.
  std::vector<std::pair<std::vector<std::uint64_t>, ombric_part::interface::Connector>> rows;
  // Only the first 20 instances are searched: 0 to 9 form the front row and 10 to 19 the row
  // behind it.
  for (std::size_t i = 0; i < 20; ++i) {
    const std::uint64_t path[] = {instances[i].id};
    for (const auto& row : engine.agent_picks(path)) {
      const auto shape = engine.doc->library.connector_shape(
          engine.doc->resolved, ombric_assembly::model::ConnRef::adhoc(
                                    {instances[i].id}, ombric_assembly::model::Target::Adhoc{row.reference}));
      // The sign selects the wanted side, +Z for the front row and -Z for the one behind. The
      // limit of 0.999 accepts directions within about 2.6 degrees of that axis.
      const double facing = i < 10 ? 1.0 : -1.0;
      if (shape && shape->first.z.z * facing > 0.999) {
        rows.emplace_back(std::vector<std::uint64_t>{instances[i].id}, row.reference);
        // One face per instance, so rows[i] belongs to instance i; the mates below rely on that
        // pairing.
        break;
      }
    }
  }
  if (rows.size() != 20) {
    state.SkipWithError("the faces were not found");
    return;
  }
  // Reads a word as one letter and a number. "r11" is the eleventh found face, rows[10], because r
  // counts from 1; with another letter the number is taken as an instance id, so "c37" means id
  // 37.
  const agent::Resolver resolver = [&](std::string_view word) -> std::expected<Call, std::string> {
    const auto n = std::stoull(std::string(word.substr(1)));
    if (word.front() == 'r') return Call{Call::Pick{{rows[n - 1].first, rows[n - 1].second}}};
    return Call{Call::Placed{n}};
  };
  std::vector<std::pair<std::string, ea::Placing>> designs{{"box.part", box}};
  std::vector<Invocation> lines;
  // Ten rounds of five lines make the 50 lines.
  for (int i = 0; i < 10; ++i) {
    // y = 300 lies well beyond the grid, whose last row ends at y = 190.
    lines.push_back({"asm.insert", {{"design", "box.part"}, {"at", std::to_string(20 * i) + ",300,0"}}, {}});
    // The size is read before this line is appended, so it is the number of the insert just above:
    // "$1" in the first round, "$6" in the second.
    lines.push_back({"asm.move", {{"id", "$" + std::to_string(lines.size())}, {"by", "0,5,0"}}, {}});
    // Pairs r1 with r11 up to r10 with r20, each time a top face with the bottom face of the box
    // behind.
    lines.push_back({"asm.mate",
                     {{"a", "r" + std::to_string(i + 1)}, {"b", "r" + std::to_string(i + 11)}, {"kind", "coincident"}},
                     {}});
    // Fixes act on instances 30 to 39 and turns on 40 to 49, apart from the mated ones, so these
    // lines don't pull against the mates.
    lines.push_back({"asm.fix", {{"ids", "c" + std::to_string(instances[30 + i].id)}}, {}});
    lines.push_back({"asm.move", {{"id", "c" + std::to_string(instances[40 + i].id)}, {"turn", "Z:90"}}, {}});
  }
  // A copy of the assembly with its 100 parts, taken before any call has changed it.
  const auto start = engine.doc->assembly;
  for (auto _ : state) {
    const auto answer = engine.agent_call("Bench", "Claude", designs, lines, resolver);
    if (!answer) {
      state.SkipWithError(answer.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(answer->size());
    // Puts the copy back untimed. Without it each run would add ten more parts and the next would
    // be measured on a larger assembly.
    state.PauseTiming();
    engine.doc->assembly = start;
    engine.redraw();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AgentCallFiftyLinesOn100Parts)->Unit(benchmark::kMillisecond);

}  // namespace
