// Packing an assembly of 200 instances of 50 designs held in memory, and rebasing 5,000 instances to
// another folder (each design file looked up once per instance).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ombric_assembly/assembly.hpp"
#include "ombric_assembly/files.hpp"
#include "ombric_part/part.hpp"

namespace {

namespace oa = ombric_assembly;

// Times packing an assembly with its design files, and rewriting its instances for another folder.
// Both runs start from files_assembly, which fills the state directly instead of inserting one by
// one. The pack run answers each file read with one text from memory, while the rebase run creates
// small real files in the temporary directory first and deletes them after the loop.
oa::assembly::Assembly files_assembly(std::uint64_t instances, std::uint64_t designs) {
  oa::assembly::Assembly a;
  a.state.id = "00000000000000ab";
  for (std::uint64_t i = 1; i <= instances; ++i) {
    oa::model::Instance inst;
    inst.id = i;
    const auto design = i % designs;
    inst.source = oa::model::Source::part("doc" + std::to_string(design), "parts/Design " + std::to_string(design) + ".part");
    // With 50 designs, instances 1, 51 and 101 share design 1 and get the ordinals 1, 2 and 3.
    inst.ordinal = static_cast<std::uint32_t>(i / designs + 1);
    inst.placement.o = {static_cast<double>(i) * 12.5, 0.0, 0.0};
    a.state.instances.push_back(inst);
  }
  // No insert has advanced the counter, so it is set past the highest id by hand.
  a.next = instances + 1;
  return a;
}

void BM_PackWith200Instances(benchmark::State& st) {
  const auto a = files_assembly(200, 50);
  const auto part = ombric_part::part::Part::new_().design_text();
  // The reader holds `part` by reference, so `part` has to outlive it.
  const auto read = oa::files::pack_from([&part](const std::string&) -> std::optional<std::string> { return part; });
  std::size_t bytes = 0;
  for (auto _ : st) {
    auto pack = oa::files::pack_with(a, "/work/Main.asm", {}, read);
    bytes = pack.entries.size();
    benchmark::DoNotOptimize(pack);
  }
  st.counters["entries"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PackWith200Instances)->Unit(benchmark::kMillisecond);

void BM_Rebased5000Instances(benchmark::State& st) {
  const auto dir = std::filesystem::temp_directory_path() / "ombric_bench_rebase";
  std::filesystem::create_directories(dir / "a" / "parts");
  // The names match the paths files_assembly writes, so the lookups find a file.
  for (int d = 0; d < 50; ++d) std::ofstream(dir / "a" / "parts" / ("Design " + std::to_string(d) + ".part")) << "x";
  const auto a = files_assembly(5000, 50);
  const auto from = (dir / "a").string();
  // This folder is not created. It lies one level deeper than `from`, so the way back to the
  // designs climbs two folders.
  const auto to = (dir / "b" / "c").string();
  for (auto _ : st) {
    auto [copy, issues] = a.rebased(from, to);
    benchmark::DoNotOptimize(copy);
    benchmark::DoNotOptimize(issues);
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_Rebased5000Instances)->Unit(benchmark::kMillisecond);

}  // namespace
