// The assembly text of 5,000 instances and 10,000 mates (one mate end in four an ad-hoc face, one mate in
// ten bound) written and read back, in bytes per second; and SipHash-1-3 over 1 MB.
#include <benchmark/benchmark.h>

#include <string>

#include "base/hash.hpp"
#include "ombric_assembly/assembly.hpp"

namespace {

namespace oa = ombric_assembly;

// Fills the state directly instead of through editing calls, so ids, ordinals and the next free id
// are all set by hand here.
oa::assembly::Assembly text_assembly() {
  oa::assembly::Assembly a;
  auto& s = a.state;
  s.id = "00000000000000ab";
  s.name = "Large assembly";
  constexpr std::uint64_t instances = 5000;
  constexpr std::uint64_t mates = 10000;
  for (std::uint64_t i = 1; i <= instances; ++i) {
    oa::model::Instance inst;
    inst.id = i;
    const auto design = i % 50;
    inst.source = oa::model::Source::part("doc" + std::to_string(design), "parts/Design " + std::to_string(design) + ".part");
    inst.ordinal = static_cast<std::uint32_t>(i / 50 + 1);
    // Many multiples of 0.1 have no short exact double (3 gives 0.30000000000000004), so the
    // coordinates are not all easy numbers.
    inst.placement.o = {static_cast<double>(i) * 12.5, 0.1 * static_cast<double>(i), -3.0};
    inst.fixed = i == 1;
    if (i % 7 == 0) inst.name = "Part " + std::to_string(i);
    s.instances.push_back(inst);
  }
  for (std::uint64_t m = 0; m < mates; ++m) {
    oa::model::Mate mate;
    // Mates continue the instances' numbering, from 5001 to 15000.
    mate.id = instances + 1 + m;
    mate.kind = m % 2 == 0 ? oa::model::MateKind::Distance : oa::model::MateKind::Revolute;
    // With 10,000 mates over 5,000 instances the ring is walked twice: mate 4999 joins instance
    // 5000 to 1, and mate 5000 starts again at 1.
    mate.a = oa::model::ConnRef::adhoc({m % instances + 1}, oa::model::Target::Named{"top"});
    if (m % 4 == 0)
      mate.a.target = oa::model::Target::Adhoc{ombric_part::interface::Connector::Face{{m % 90 + 1, 3, std::nullopt}}};
    mate.b = oa::model::ConnRef::adhoc({(m + 1) % instances + 1}, oa::model::Target::Named{"bottom"});
    // Even mates are the distance ones, so only they get a value. Multiples of ten are even too,
    // so the 1,000 expressions below all fall on distance mates.
    if (m % 2 == 0) mate.value = 2.0 + 0.001 * static_cast<double>(m);
    if (m % 10 == 0) s.mate_exprs[mate.id] = "2 mm * 3";
    s.mates.push_back(mate);
  }
  // The first unused id, 15001.
  a.next = instances + mates + 1;
  return a;
}

void BM_AssemblyToText(benchmark::State& st) {
  const auto a = text_assembly();
  std::size_t bytes = 0;
  for (auto _ : st) {
    auto text = a.to_text();
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(bytes) * st.iterations());
}
BENCHMARK(BM_AssemblyToText)->Unit(benchmark::kMillisecond);

void BM_AssemblyFromText(benchmark::State& st) {
  // Written once, outside the loop, so only the reading is timed.
  const auto text = text_assembly().to_text();
  for (auto _ : st) {
    auto back = oa::assembly::Assembly::from_text(text);
    if (!back) st.SkipWithError(back.error().c_str());
    benchmark::DoNotOptimize(back);
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * st.iterations());
}
BENCHMARK(BM_AssemblyFromText)->Unit(benchmark::kMillisecond);

void BM_SipHash13Megabyte(benchmark::State& st) {
  std::string bytes(1 << 20, '\0');
  // 131 is odd, so the low byte takes all 256 values before the pattern repeats.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + 7);
  for (auto _ : st) {
    // A new hasher for each pass, so that each digest covers just this one buffer.
    base::SipHash13 h;
    h.bytes(bytes.data(), bytes.size());
    benchmark::DoNotOptimize(h.finish());
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(bytes.size()) * st.iterations());
}
BENCHMARK(BM_SipHash13Megabyte)->Unit(benchmark::kMicrosecond);

}  // namespace
