// The keeping pass as it runs every frame over 20 tabs with nothing changed, and one recovery entry write
// of a 2 MB design.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "base/hash.hpp"
#include "cadkernel/vfs.hpp"
#include "ombric_part/feature.hpp"
#include "support/counting_backend.hpp"
#include "support/design_script.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/files/recovery.hpp"
#include "tarnel_fe/state.hpp"

namespace {

namespace vfs = cadkernel::vfs;
namespace files = tarnel_fe::state::files;


// Times the recovery pass over 20 unchanged design tabs, and the writing of one large recovery
// entry. The idle case lets a first pass settle the unsaved edits, then puts a counting file
// backend in place and fails if later passes touch the file system. Both cases work in their own
// folder under the temporary directory, emptied before and removed after.
void BM_KeepRecoveryIdle(benchmark::State& state) {
  const std::string app = (std::filesystem::temp_directory_path() / "fe_keep_bench_app").string();
  std::filesystem::remove_all(app);
  auto script = std::make_shared<tarnel_fe::testing::DesignScript>();
  tarnel_fe::state::AppState s;
  s.files.app_dir = app;
  for (int i = 0; i < 20; ++i) {
    auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
    s.tabs.push_back(tarnel_fe::state::document::Document::new_(
        "Design " + std::to_string(i),
        tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, builder)));
    // The id is read once the tab is in the list, and it keys both the design engine and its saved
    // record below.
    const auto id = s.tabs.back().id;
    auto engine = std::make_shared<tarnel_fe::engine::design::DesignDoc>(tarnel_fe::engine::design::DesignDoc::unstarted(
        ombric_part::part::Part::new_(), tarnel_fe::testing::design_services(script)));
    files::Saved record;
    // The hash is taken before the edit below, so on odd tabs it describes the design without the
    // added datum and the tab counts as edited. Hashing afterwards would make those tabs look
    // saved.
    record.saved_hash = base::hash_bytes(engine->part().design_text());
    // Half the tabs are saved designs, the other half carry unsaved edits.
    if (i % 2 == 0) {
      record.path = app + "/designs/d" + std::to_string(i) + ".part";
    } else {
      engine->doc.part.add("Datum", ombric_part::feature::FeatureKind(ombric_part::feature::FeatureKind::Datum{}));
    }
    s.designs[id] = std::move(engine);
    s.files.saved[id] = std::move(record);
  }
  // This untimed pass does the work that the edited tabs call for. It has to come before the
  // counting backend, or its writes would count against the idle passes.
  files::keep_recovery(s);
  auto counting = std::make_shared<tarnel_fe::support::CountingBackend>();
  const vfs::Restore scope(counting);
  // Frames a sixtieth of a second apart, so that the views are looked at again after each second.
  for (auto _ : state) {
    s.now += 1.0 / 60.0;
    files::keep_recovery(s);
  }
  // Checked once after the loop, so a single call in any pass is enough to fail the run.
  if (counting->calls != 0) state.SkipWithError("an idle pass reached the file system");
  // The descriptors held for the tabs are closed by hand before their folder is removed.
  for (const auto& [name, held] : s.held) ::close(held.fd);
  std::filesystem::remove_all(app);
}
BENCHMARK(BM_KeepRecoveryIdle)->Unit(benchmark::kMicrosecond);

void BM_RecoveryEntryWrite2MB(benchmark::State& state) {
  namespace efiles = tarnel_fe::engine::files;
  const std::string app = (std::filesystem::temp_directory_path() / "fe_keep_bench_write").string();
  std::filesystem::remove_all(app);
  std::string text = ombric_part::part::Part::new_().text(true);
  while (text.size() < (2u << 20)) text += "F 17 extrude \"Boss\" depth=12.5mm sketch=4 mode=join\n";
  // The text is now at least 2 MiB, 2097152 bytes, and exceeds that by less than one appended
  // line.
  efiles::Entry entry;
  entry.title = "Big";
  entry.saved = base::hash_bytes(text);
  // The folder, key and text are the same on every pass, so after the first one the entry already
  // exists.
  for (auto _ : state) benchmark::DoNotOptimize(efiles::write_recovery(app, "big", entry, text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  std::filesystem::remove_all(app);
}
BENCHMARK(BM_RecoveryEntryWrite2MB)->Unit(benchmark::kMillisecond);

}  // namespace
