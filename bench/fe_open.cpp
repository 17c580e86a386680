// Opening a 5 MB design file with embedded pictures into a tab, and the start of a window that brings back
// 20 recovery entries.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "ombric_core/picture.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/files/recovery.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/files/opening.hpp"

namespace {

namespace fs = std::filesystem;
namespace files = tarnel_fe::state::files;
namespace efiles = tarnel_fe::engine::files;
using ombric_part::feature::FeatureKind;
using ombric_part::part::Part;

// Builds a part of count datum features, Datum 0 up to Datum count - 1, and returns it with an
// empty undo list. The open benchmark takes its text from 200 of them, each recovery entry from
// 20.
Part datums(int count) {
  Part p = Part::new_();
  for (int i = 0; i < count; ++i) p.add("Datum " + std::to_string(i), FeatureKind(FeatureKind::Datum{}));
  p.undo.clear();
  return p;
}

// Closes the file descriptors the state holds, then empties the map so that no closed descriptor
// stays listed. A negative fd stands for no open file and is skipped.
void release(tarnel_fe::state::AppState& s) {
  for (auto& [id, held] : s.held) {
    if (held.fd >= 0) ::close(held.fd);
  }
  s.held.clear();
}

// The file is written once; each round opens that same path into a state with no tabs.
void BM_OpenDesign5MB(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / "fe_open_bench";
  fs::remove_all(dir);
  fs::create_directories(dir / "app");
  // Three pictures of random bytes, embedded: about 5 MB of design text.
  std::mt19937_64 random(7);
  ombric_core::picture::Pictures pictures;
  for (int i = 0; i < 3; ++i) {
    std::vector<std::uint8_t> bytes(1'250'000);
    // The cast keeps the low 8 bits of each 64-bit draw, and the fixed seed gives the same bytes
    // on every run.
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    pictures.emplace("pictures/p" + std::to_string(i) + ".png",
                     std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
  }
  const std::string text = ombric_core::picture::text_with(datums(200).text(true), pictures);
  const std::string path = (dir / "Bracket.part").string();
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before open_file reads it.
  std::ofstream(path, std::ios::binary) << text;
  tarnel_fe::state::AppState s;
  s.set_app_dir((dir / "app").string());
  for (auto _ : state) {
    files::open_file(s, path);
    state.PauseTiming();
    // Exactly one tab means this round's design opened and the previous round's tab is gone. The
    // check and the closing stay off the clock.
    if (s.tabs.size() != 1) state.SkipWithError("the design did not open");
    while (!s.tabs.empty()) s.close_tab(0);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  fs::remove_all(dir);
}
BENCHMARK(BM_OpenDesign5MB)->Unit(benchmark::kMillisecond);

// The entries are written once into a pristine folder and copied to the app folder for each round,
// so every launch meets the same 20 entries whatever the launch before it did there.
void BM_LaunchWith20Entries(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / "fe_launch_bench";
  fs::remove_all(dir);
  const std::string pristine = (dir / "pristine").string();
  const std::string app = (dir / "app").string();
  fs::create_directories(pristine);
  for (int i = 0; i < 20; ++i) {
    efiles::Entry entry;
    entry.title = "Design " + std::to_string(i);
    entry.at = 1000 + static_cast<std::uint64_t>(i);
    entry.saved = 1;
    (void)efiles::write_recovery(pristine, "old-" + std::to_string(i), entry, datums(20).text(true));
  }
  std::ofstream(pristine + "/migrated");
  ::setenv("TNFE_APP_DIR", app.c_str(), 1);
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(app);
    fs::copy(pristine, app, fs::copy_options::recursive);
    // Built anew each round, because new_ takes the seams by move.
    tarnel_fe::state::Seams seams;
    tarnel_fe::state::design::install(seams);
    files::install(seams);
    state.ResumeTiming();
    auto s = tarnel_fe::state::AppState::new_(std::move(seams));
    s.launch();
    state.PauseTiming();
    if (s.tabs.size() != 20) state.SkipWithError("the entries did not come back");
    // Must run while s still exists. The state itself is destroyed at the end of the loop body,
    // after timing has resumed, so its destructor counts in the measured time.
    release(s);
    state.ResumeTiming();
  }
  ::unsetenv("TNFE_APP_DIR");
  fs::remove_all(dir);
}
BENCHMARK(BM_LaunchWith20Entries)->Unit(benchmark::kMillisecond);

}  // namespace
