// The record text of the 1,000-feature part with 100 sketches: reading it into records and writing them back.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "base/decimal.hpp"
#include "ombric_sync/text.hpp"
#include "part_design_part.hpp"

namespace {

namespace text = ombric_sync::text;

// Times both directions of the record text on one generated design. Parsing starts from the text
// and writing from records parsed once before the loop, so neither figure includes the other's
// work or the building of the part.
void BM_SyncTextParse(benchmark::State& st) {
  const std::string design = part_bench::design_part().text(true);
  for (auto _ : st) {
    auto doc = text::parse(false, design);
    benchmark::DoNotOptimize(doc);
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(design.size()) * static_cast<std::int64_t>(st.iterations()));
}
BENCHMARK(BM_SyncTextParse)->Unit(benchmark::kMillisecond);

void BM_SyncTextWrite(benchmark::State& st) {
  const auto doc = text::parse(false, part_bench::design_part().text(true));
  // Gives the writer an owner's number from its `SI` field; a missing field or one that does not
  // parse as a whole number gives 0.
  const auto number = [](const text::Rec& owner) {
    const auto it = owner.fields.find("SI");
    return it == owner.fields.end() ? 0 : base::parse_whole<std::uint64_t>(it->second).value_or(0);
  };
  // Answers true for every index, so no record is singled out for different treatment.
  const auto verbatim = [](std::size_t) { return true; };
  std::size_t bytes = 0;
  for (auto _ : st) {
    auto out = text::write(false, doc->head, doc->recs, doc->next.value_or(0), number, verbatim);
    bytes = out.text.size();
    benchmark::DoNotOptimize(out.text.data());
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(bytes) * static_cast<std::int64_t>(st.iterations()));
}
BENCHMARK(BM_SyncTextWrite)->Unit(benchmark::kMillisecond);

}  // namespace
