// Typed form texts turned into values (a plain number, and an expression over the part's parameters), and
// the feature tree's row states of every feature of a 500-feature part.
#include <benchmark/benchmark.h>

#include <string>

#include "ombric_core/browser.hpp"
#include "ombric_core/form.hpp"
#include "ombric_part/part.hpp"

namespace {

namespace pp = ombric_part::part;
namespace fk = ombric_part::feature;

// A part with a dozen parameters, one of them "width".
pp::Part parameter_part() {
  pp::Part part = pp::Part::new_();
  (void)part.set_param("width", "40");
  for (int i = 0; i < 11; ++i) {
    std::string name = "p";
    name += std::to_string(i);
    std::string text = "width / ";
    text += std::to_string(i + 2);
    (void)part.set_param(name, text);
  }
  return part;
}

void BM_FormValueNumber(benchmark::State& state) {
  const pp::Part part = parameter_part();
  for (auto _ : state) benchmark::DoNotOptimize(ombric_core::form::value(" 12.5 ", part));
}
BENCHMARK(BM_FormValueNumber);

void BM_FormValueExpression(benchmark::State& state) {
  const pp::Part part = parameter_part();
  for (auto _ : state) benchmark::DoNotOptimize(ombric_core::form::value("width*2+3", part));
}
BENCHMARK(BM_FormValueExpression);

// 500 features: every 50th fails on its own and the next three fail upstream of it in a chain, every
// 40th is suppressed, every 25th has a note; the last hundred are stale after an edit.
pp::Part tree_part() {
  constexpr std::size_t COUNT = 500;
  pp::Part part = pp::Part::new_();
  for (std::size_t i = 0; i < COUNT; ++i) {
    fk::Feature f;
    f.id = i + 1;
    f.name = "Feature ";
    f.name += std::to_string(i + 1);
    f.kind = fk::FeatureKind::Shell{};
    part.state.features.push_back(std::move(f));
    pp::FeatureResult r;
    r.feature_id = i + 1;
    if (i % 50 == 10) {
      r.status = pp::Status::Error{"the wall is too thin"};
      r.error = pp::FeatureError{};
      r.error->message = "the wall is too thin";
    } else if (i % 50 > 10 && i % 50 <= 13) {
      r.status = pp::Status::Error{"depends on a failed feature"};
      r.error = pp::FeatureError{};
      r.error->kind = pp::FailureKind::UpstreamFailed;
      r.error->upstream = i;  // the feature just before
    } else if (i % 40 == 5) {
      r.status = pp::Status::Suppressed{};
      r.suppressed_by = 1;
    } else if (i % 25 == 3) {
      r.notes.push_back("body 0 merges 2 bodies");
    }
    part.results.push_back(std::move(r));
  }
  part.first_changed = COUNT - 100;
  return part;
}

void BM_BrowserStateEveryRow(benchmark::State& state) {
  const pp::Part part = tree_part();
  const std::size_t count = part.state.features.size();
  for (auto _ : state) {
    for (std::size_t i = 0; i < count; ++i) benchmark::DoNotOptimize(ombric_core::browser::state(part, i, count));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}
BENCHMARK(BM_BrowserStateEveryRow);

}  // namespace
