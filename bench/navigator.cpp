// The navigator's hot paths: `look::name` and `look::title` of every feature of a 500-feature part (each name
// counts the features of its word before it), the same from one `look::Names` table, one frame of the pop-up menu with 40 entries,
// one frame of the start page with five recent files, ten kept designs and a pop-up open, and building the thumbnails.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"
#include "support/null_painter.hpp"
#include "support/toolkit_bench.hpp"
#include "tarnel_fe/app.hpp"
#include "tarnel_fe/model/previews.hpp"
#include "tarnel_fe/model/starters.hpp"
#include "tarnel_fe/navigator/actions.hpp"
#include "tarnel_fe/navigator/look.hpp"
#include "tarnel_fe/navigator/menu.hpp"
#include "tarnel_fe/navigator/start.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/viewport/frame.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"

namespace {

namespace look = tarnel_fe::navigator::look;
namespace menu = tarnel_fe::navigator::menu;
namespace fk = ombric_part::feature;


// Extrudes, cuts, fillets and planes in turn, a few of them named.
ombric_part::part::Part navigator_bench_part(std::size_t count) {
  // `cut` is a separate object, so setting its mode leaves the plain extrude fetched again for
  // `kinds[0]` as it was.
  auto cut = *fk::FeatureKind::template_("extrude");
  (void)cut.set_choice("mode", "cut");
  const fk::FeatureKind kinds[] = {*fk::FeatureKind::template_("extrude"), cut,
                                   *fk::FeatureKind::template_("blend.fillet"),
                                   *fk::FeatureKind::template_("plane_mid")};
  auto part = ombric_part::part::Part::new_();
  // Names fall on multiples of 7 and kinds repeat every 4, so the named features spread over all
  // four kinds: 0 is an extrude, 7 a plane, 14 a fillet, 21 a cut. The others get an empty name.
  for (std::size_t i = 0; i < count; ++i) part.add(i % 7 == 0 ? "Named " + std::to_string(i) : "", kinds[i % 4]);
  return part;
}

void BM_LookNameAndTitle500(benchmark::State& state) {
  const auto part = navigator_bench_part(500);
  // Collected ahead of the loop, so an iteration times just the lookups by id.
  std::vector<std::uint64_t> ids;
  for (const auto& f : part.state.features) ids.push_back(f.id);
  for (auto _ : state) {
    // The summed lengths give every string a use; handing the sum to `DoNotOptimize` keeps the
    // compiler from dropping the lookups.
    std::size_t chars = 0;
    for (const std::uint64_t id : ids) {
      chars += look::name(part, id)->size();
      chars += look::title(part, id)->size();
    }
    benchmark::DoNotOptimize(chars);
  }
  // An item is one feature, with its name and its title together, not one string.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ids.size()));
}
BENCHMARK(BM_LookNameAndTitle500)->Unit(benchmark::kMillisecond);

// The same names and titles from one table made in a pass, as the tree's rows read them.
void BM_LookNamesTable500(benchmark::State& state) {
  const auto part = navigator_bench_part(500);
  for (auto _ : state) {
    // Built inside the loop, so each iteration pays for the table as well as for the 500 reads
    // from it.
    const look::Names names(part);
    std::size_t chars = 0;
    for (const auto& f : part.state.features) {
      chars += names.of(f.id)->size();
      chars += names.title(f.id)->size();
    }
    benchmark::DoNotOptimize(chars);
  }
  // The 500 here must stay equal to the count passed to `navigator_bench_part`, or the rate per
  // item is wrong.
  state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_LookNamesTable500)->Unit(benchmark::kMillisecond);

void BM_MenuShow40(benchmark::State& state) {
  namespace ac = tarnel_fe::state::action;
  std::vector<menu::Entry> entries;
  for (int i = 0; i < 40; ++i) {
    // Of the 40 entries 4 are separators (9, 19, 29, 39), 8 are dimmed (3, 8, 13 up to 38) and the
    // other 28 are live items, the even ones with a shortcut.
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
  // Kept outside the loop, so one object serves all the frames.
  std::optional<std::size_t> lit;
  const menu::Pointer pointer{std::array<float, 2>{300, 200}, false};
  for (auto _ : state) {
    auto shown = menu::show(painter, nullptr, "bench-menu", entries, tarnel_fe::theme::LIGHT, {200, 100},
                            tarnel_fe::layout::Rect{0, 0, 1440, 900}, pointer, lit);
    benchmark::DoNotOptimize(shown);
  }
}
BENCHMARK(BM_MenuShow40);

void BM_StartPageFrame(benchmark::State& state) {
  namespace vr = tarnel_fe::viewport::renderer;
  // Declared first and therefore destroyed last, after the state and canvas memory used alongside
  // it.
  tarnel_fe::bench_support::ToolkitBench toolkit;
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "ombric-bench-start";
  std::filesystem::create_directories(folder);
  tarnel_fe::state::AppState app;
  app.tabs.push_back(tarnel_fe::state::document::Document::new_(
      "A", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, tarnel_fe::model::build_nothing)));
  for (int i = 0; i < 10; ++i) {
    // The temporary stream closes at the end of the statement, so each file is complete on disk
    // before the first frame.
    std::ofstream(folder / ("Kept " + std::to_string(i) + ".part")) << "PART 2\nNEXT 2\nF 1 datum\n";
  }
  // Just paths go into the list; nothing is written at them, so the folder holds the ten "Kept"
  // files alone.
  for (int i = 0; i < 5; ++i) app.files.recent.push_back((folder / ("Recent " + std::to_string(i) + ".part")).string());
  app.files.documents_dir = folder.string();
  app.files.keep_designs = true;
  app.nav_state.start_pop = tarnel_fe::navigator::actions::StartPop::Keys;
  const auto bench = tarnel_fe::layout::bench({0, 0, 1440, 900}, {});
  // Lives across the iterations, so later frames start from what earlier ones left in it.
  tarnel_fe::viewport::CanvasMemory canvas;
  for (auto _ : state) {
    // ImGui needs each `NewFrame` closed by `Render` before the next one, and each `Begin` matched
    // by `End`, so an early exit from this body would break the following frame.
    ImGui::NewFrame();
    // Position and size apply to the next `Begin`, so both calls must come before it.
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("bench", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
    // `GetWindowDrawList` returns the current window's list, so the painter is made anew each
    // frame between `Begin` and `End`.
    vr::ImGuiPainter painter(*ImGui::GetWindowDrawList(), *ImGui::GetFont(), 1.0f, tarnel_fe::theme::LIGHT);
    tarnel_fe::app::Frame frame;
    tarnel_fe::app::Cx cx{frame, app, bench, vr::palette_of(false), painter, false};
    tarnel_fe::navigator::start::show(*toolkit.ctx, bench.canvas, cx, canvas);
    ImGui::End();
    ImGui::Render();
    // Emptied each frame without being run, so queued actions neither pile up over the iterations
    // nor change the page being timed.
    app.queue.clear();
  }
  // Runs after the timed loop, since the app's documents folder points here throughout.
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_StartPageFrame)->Unit(benchmark::kMillisecond);

// What the once-built previews cost: the thumbnail models and their scenes, built afresh each time.
void BM_StartThumbnailsBuild(benchmark::State& state) {
  for (auto _ : state) {
    // Counting the geometries of every scene gives the builds a result that `DoNotOptimize` can
    // hold on to.
    std::size_t geos = 0;
    for (auto& [name, model] : tarnel_fe::model::thumbnails()) {
      geos += tarnel_fe::viewport::scene::Scene::build(model, false).geos.size();
    }
    benchmark::DoNotOptimize(geos);
  }
}
BENCHMARK(BM_StartThumbnailsBuild)->Unit(benchmark::kMillisecond);

}  // namespace
