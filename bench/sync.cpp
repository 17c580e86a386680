// Sync frames of a 100 000-record snapshot both ways, applying a million Sets, and liveness of a
// deleted record with 1 000 children.
#include <benchmark/benchmark.h>

#include <string>

#include "ombric_sync/state.hpp"
#include "ombric_sync/wire.hpp"

namespace {

using namespace ombric_sync;

// Times encoding, decoding, applying and querying replicated state, with inputs prepared ahead of
// the timed loops. The two frame benchmarks share one snapshot, whose ops must carry distinct,
// rising stamps: record 1 is created at 4 and gets its two fields at 5 and 6. The other two
// benchmarks build their own ops or state and stamp them by the same rule.
state::State bench_sync_snapshot_state() {
  state::State s;
  for (std::uint64_t i = 0; i < 100000; ++i) {
    const std::string id = "f" + std::to_string(i);
    s.apply({state::Op::Create{id}}, {3 * i + 1, 1});
    s.apply({state::Op::Set{id, "pos", "80" + std::to_string(i)}}, {3 * i + 2, 1});
    s.apply({state::Op::Set{id, "type", std::string("extrude")}}, {3 * i + 3, 2});
  }
  return s;
}

wire::Frame bench_sync_snapshot() {
  clock::Vector v;
  v.set(1, 100000);
  v.set(2, 100000);
  return wire::Frame{wire::Frame::Snapshot{1, v, bench_sync_snapshot_state()}};
}

void BM_SyncEncodeSnapshot(benchmark::State& st) {
  const wire::Frame frame = bench_sync_snapshot();
  std::size_t bytes = 0;
  for (auto _ : st) {
    auto out = wire::encode(frame);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(bytes) * st.iterations());
}
BENCHMARK(BM_SyncEncodeSnapshot)->Unit(benchmark::kMillisecond);

void BM_SyncDecodeSnapshot(benchmark::State& st) {
  const wire::Bytes bytes = wire::encode(bench_sync_snapshot());
  for (auto _ : st) {
    auto frame = wire::decode(bytes);
    benchmark::DoNotOptimize(frame.has_value());
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(bytes.size()) * st.iterations());
}
BENCHMARK(BM_SyncDecodeSnapshot)->Unit(benchmark::kMillisecond);

void BM_SyncApplySets(benchmark::State& st) {
  std::vector<state::Op> ops;
  // 1000 and 7 share no factor, so the Sets cycle through 7,000 record and field pairs, each
  // written about 143 times: most applies overwrite an earlier value.
  for (std::uint64_t i = 0; i < 1000000; ++i)
    ops.push_back({state::Op::Set{"f" + std::to_string(i % 1000), "w" + std::to_string(i % 7), std::string("1")}});
  for (auto _ : st) {
    state::State s;
    // Stamps start at 1 and rise with the index, so each Set is newer than the one it replaces.
    for (std::uint64_t i = 0; i < ops.size(); ++i) s.apply(ops[i], {i + 1, 1});
    benchmark::DoNotOptimize(s.records.size());
  }
}
BENCHMARK(BM_SyncApplySets)->Unit(benchmark::kMillisecond);

void BM_SyncLiveWithChildren(benchmark::State& st) {
  state::State s;
  s.apply({state::Op::Create{"r"}}, {1, 1});
  for (std::uint64_t i = 0; i < 1000; ++i) {
    const std::string kid = "r\x01" + std::to_string(i);
    s.apply({state::Op::Create{kid}}, {2 * i + 2, 1});
    s.apply({state::Op::Set{kid, "v", std::string("x")}}, {2 * i + 3, 1});
  }
  // The children's stamps end at 2001, so 5000 puts the delete after all of them. The argument
  // `s.edits("r")` is evaluated before the delete is applied.
  s.apply({state::Op::Delete{"r", s.edits("r")}}, {5000, 1});
  for (auto _ : st) benchmark::DoNotOptimize(s.live("r"));
}
BENCHMARK(BM_SyncLiveWithChildren);

}  // namespace
