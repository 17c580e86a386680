// Saving a 5 MB design whose sketches trace embedded pictures: the text, its hash, the atomic write and
// reading it back; and the check of that file on disk before a save.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "ombric_core/picture.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/model.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/files/opening.hpp"
#include "tarnel_fe/state/files/saving.hpp"

namespace {

namespace fs = std::filesystem;
namespace files = tarnel_fe::state::files;
namespace efiles = tarnel_fe::engine::files;
using ombric_part::feature::FeatureKind;
using ombric_part::part::Part;

// 200 datums and three sketches, each tracing one picture of 1.25 MB random bytes, embedded.
struct SavedDesign {
  // Must stay declared before path: members are initialised in declaration order, and path is
  // built from dir.
  fs::path dir = fs::temp_directory_path() / "fe_save_bench";
  std::string path = (dir / "Bracket.part").string();
  tarnel_fe::state::AppState s;
  tarnel_fe::state::DocId doc{};

  // Writes the design to disk and opens it through open_file, so the benchmarks work on a document
  // that came from path, not on one made in memory.
  SavedDesign() {
    fs::remove_all(dir);
    fs::create_directories(dir / "app");
    std::mt19937_64 random(7);
    ombric_core::picture::Pictures pictures;
    Part part = Part::new_();
    for (int i = 0; i < 200; ++i) part.add("Datum " + std::to_string(i), FeatureKind(FeatureKind::Datum{}));
    for (int i = 0; i < 3; ++i) {
      // The same name is the key in pictures and the name given to add_picture; that ties the
      // sketch to its bytes, so the two must match.
      const std::string name = "pictures/p" + std::to_string(i) + ".png";
      std::vector<std::uint8_t> bytes(1'250'000);
      for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
      pictures.emplace(name, std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
      ombric_sketch::model::Sketch sketch;
      (void)sketch.add_picture(name, 10, 10, 0, 0, 5);
      part.add_sketch("Sketch " + std::to_string(i), std::move(sketch), {});
    }
    part.undo.clear();
    std::ofstream(path, std::ios::binary) << ombric_core::picture::text_with(part.text(true), pictures);
    s.set_app_dir((dir / "app").string());
    files::open_file(s, path);
    // With no tab open, doc keeps its default value.
    if (!s.tabs.empty()) doc = s.tabs[0].id;
  }
  // Closes the tabs while their folder still exists, then removes it. Index 0 is always the next
  // tab, as the list shrinks with each call.
  ~SavedDesign() {
    while (!s.tabs.empty()) s.close_tab(0);
    fs::remove_all(dir);
  }
};

// Each round times the save, the rebuilding of the text and the reading back together; nothing is
// paused.
void BM_SaveDesign5MB(benchmark::State& state) {
  SavedDesign d;
  std::size_t size = 0;
  for (auto _ : state) {
    if (files::save_checked_as(d.s, d.doc, d.path, "Saved") != files::WriteOutcome::Done) {
      state.SkipWithError("the design was not saved");
      break;
    }
    // The expected text comes from the document in memory, not from the file, so the comparison
    // below can tell when the two differ.
    const auto design = files::design_file(d.s, d.doc);
    const std::string text = ombric_core::picture::text_with(design->part->text(true), design->pictures);
    size = text.size();
    // A result that tests true is the failure here; an empty one means the file matched.
    if (efiles::reads_back(d.path, {text.begin(), text.end()})) state.SkipWithError("the file does not read back");
  }
  // Guards the benchmark's name: the pictures are 3 × 1,250,000 = 3,750,000 raw bytes, and only
  // their embedded form brings the text to 5,000,000 or more. Size holds the last round's text, or
  // 0 if no round got that far.
  if (size < 5'000'000) state.SkipWithError("the design text is smaller than 5 MB");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_SaveDesign5MB)->Unit(benchmark::kMillisecond);

// The design is saved once before the loop and the file is then left alone, so each round should
// get DiskFine.
void BM_DiskSays5MB(benchmark::State& state) {
  SavedDesign d;
  (void)files::save_checked_as(d.s, d.doc, d.path, "Saved");
  for (auto _ : state) {
    const auto says = files::disk_says(d.s, d.doc, d.path);
    if (!std::holds_alternative<files::DiskFine>(says)) state.SkipWithError("the file reads as changed");
    benchmark::DoNotOptimize(says);
  }
  // No text is built here, so the size is taken from the file itself.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(d.path)));
}
BENCHMARK(BM_DiskSays5MB)->Unit(benchmark::kMillisecond);

}  // namespace
