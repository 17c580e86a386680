// The navigator's hot paths: `look::name` and `look::title` of every feature of a 500-feature part (each name
// counts the features of its word before it), the same from one `look::Names` table, and one frame of the pop-up menu with 40 entries.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"
#include "support/null_painter.hpp"
#include "tarnel_fe/navigator/look.hpp"
#include "tarnel_fe/navigator/menu.hpp"

namespace {

namespace look = tarnel_fe::navigator::look;
namespace menu = tarnel_fe::navigator::menu;
namespace fk = ombric_part::feature;


// Extrudes, cuts, fillets and planes in turn, a few of them named.
ombric_part::part::Part navigator_bench_part(std::size_t count) {
  auto cut = *fk::FeatureKind::template_("extrude");
  (void)cut.set_choice("mode", "cut");
  const fk::FeatureKind kinds[] = {*fk::FeatureKind::template_("extrude"), cut,
                                   *fk::FeatureKind::template_("blend.fillet"),
                                   *fk::FeatureKind::template_("plane_mid")};
  auto part = ombric_part::part::Part::new_();
  for (std::size_t i = 0; i < count; ++i) part.add(i % 7 == 0 ? "Named " + std::to_string(i) : "", kinds[i % 4]);
  return part;
}

void BM_LookNameAndTitle500(benchmark::State& state) {
  const auto part = navigator_bench_part(500);
  std::vector<std::uint64_t> ids;
  for (const auto& f : part.state.features) ids.push_back(f.id);
  for (auto _ : state) {
    std::size_t chars = 0;
    for (const std::uint64_t id : ids) {
      chars += look::name(part, id)->size();
      chars += look::title(part, id)->size();
    }
    benchmark::DoNotOptimize(chars);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ids.size()));
}
BENCHMARK(BM_LookNameAndTitle500)->Unit(benchmark::kMillisecond);

// The same names and titles from one table made in a pass, as the tree's rows read them.
void BM_LookNamesTable500(benchmark::State& state) {
  const auto part = navigator_bench_part(500);
  for (auto _ : state) {
    const look::Names names(part);
    std::size_t chars = 0;
    for (const auto& f : part.state.features) {
      chars += names.of(f.id)->size();
      chars += names.title(f.id)->size();
    }
    benchmark::DoNotOptimize(chars);
  }
  state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_LookNamesTable500)->Unit(benchmark::kMillisecond);

void BM_MenuShow40(benchmark::State& state) {
  namespace ac = tarnel_fe::state::action;
  std::vector<menu::Entry> entries;
  for (int i = 0; i < 40; ++i) {
    if (i % 10 == 9) {
      entries.push_back(menu::Entry::separator());
    } else if (i % 5 == 3) {
      entries.push_back(menu::Entry::dimmed("Entry " + std::to_string(i), "\u232b", "Finish what is open first"));
    } else {
      entries.push_back(menu::Entry::item("Entry " + std::to_string(i), i % 2 == 0 ? "\u2318I" : std::optional<std::string_view>{},
                                          ac::Fit{}));
    }
  }
  tarnel_fe::viewport::painter_testing::NullPainter painter;
  std::optional<std::size_t> lit;
  const menu::Pointer pointer{std::array<float, 2>{300, 200}, false};
  for (auto _ : state) {
    auto shown = menu::show(painter, nullptr, "bench-menu", entries, tarnel_fe::theme::LIGHT, {200, 100},
                            tarnel_fe::layout::Rect{0, 0, 1440, 900}, pointer, lit);
    benchmark::DoNotOptimize(shown);
  }
}
BENCHMARK(BM_MenuShow40);

}  // namespace
