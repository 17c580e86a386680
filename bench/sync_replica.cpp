// Replicas at work: Changes frames of 10 ops applied per second, and three replicas converging after 10,000
// concurrent edits whose frames arrive shuffled (most wait in `pending` for the ones before them).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>

#include "ombric_sync/replica.hpp"

namespace {

using namespace ombric_sync;

const char* const bench_replica_text = "PART 2\nNEXT 20\nF 1 box w=1\nF 2 box w=2\nV width 10 mm\nID bench\n";

replica::Replica bench_replica(std::uint64_t id) { return *replica::Replica::new_(id, 0, false, bench_replica_text); }

std::vector<state::Op> bench_replica_ops(std::uint64_t step) {
  std::vector<state::Op> ops;
  for (std::uint64_t i = 0; i < 10; ++i)
    ops.push_back({state::Op::Set{"V p" + std::to_string((step * 10 + i) % 500), "v", std::to_string(step)}});
  return ops;
}

void BM_SyncReplicaApplyFrames(benchmark::State& st) {
  // 10,000 frames of one change each from a peer, in order.
  replica::Replica peer = bench_replica(7);
  std::vector<wire::Bytes> frames;
  for (std::uint64_t s = 0; s < 10000; ++s) {
    (void)peer.apply_local("peer", "step", bench_replica_ops(s));
    frames.push_back(std::move(peer.outbox.back()));
    peer.outbox.clear();
  }
  const replica::Replica start = bench_replica(1);
  for (auto _ : st) {
    st.PauseTiming();
    replica::Replica r = start;
    st.ResumeTiming();
    for (const auto& f : frames) benchmark::DoNotOptimize(r.receive(f));
    if (r.log.size() != frames.size()) st.SkipWithError("not every frame landed");
  }
  st.SetItemsProcessed(static_cast<std::int64_t>(frames.size()) * st.iterations());
}
BENCHMARK(BM_SyncReplicaApplyFrames)->Unit(benchmark::kMillisecond);

// Three replicas each make a third of 10,000 edits without hearing the others; then every frame reaches the two
// other replicas in a shuffled order, and the time runs until all three hold the same state.
void BM_SyncReplicaConvergeThree(benchmark::State& st) {
  std::vector<replica::Replica> start{bench_replica(1)};
  start.push_back(*replica::Replica::from_snapshot(2, 1, false, start[0].design, start[0].version, start[0].snapshot()));
  start.push_back(*replica::Replica::from_snapshot(3, 2, false, start[0].design, start[0].version, start[0].snapshot()));
  std::vector<std::pair<std::size_t, wire::Bytes>> flights;
  for (std::uint64_t e = 0; e < 10000; ++e) {
    replica::Replica& r = start[e % 3];
    (void)r.apply_local("r", "edit", {{state::Op::Set{"V p" + std::to_string(e % 700), "v", std::to_string(e)}}});
    for (std::size_t to = 0; to < 3; ++to)
      if (to != e % 3) flights.emplace_back(to, r.outbox.back());
    r.outbox.clear();
  }
  std::mt19937_64 rng(267);
  std::shuffle(flights.begin(), flights.end(), rng);
  std::size_t most_pending = 0;
  for (auto _ : st) {
    st.PauseTiming();
    std::vector<replica::Replica> rs = start;
    st.ResumeTiming();
    for (const auto& [to, bytes] : flights) {
      benchmark::DoNotOptimize(rs[to].receive(bytes));
      most_pending = std::max(most_pending, rs[to].pending.size());
    }
    if (!(rs[0].state == rs[1].state && rs[1].state == rs[2].state)) st.SkipWithError("the replicas differ");
  }
  st.counters["most_pending"] = static_cast<double>(most_pending);
}
BENCHMARK(BM_SyncReplicaConvergeThree)->Unit(benchmark::kMillisecond);

}  // namespace
