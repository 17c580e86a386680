// Opening an assembly document with its designs located, most of them moved beside it, and relinking many
// instances of one design at once; on in-memory files.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/vfs.hpp"
#include "ombric_core/assembly_doc.hpp"
#include "ombric_part/feature.hpp"

namespace {

namespace vfs = cadkernel::vfs;
using ombric_core::assembly_doc::AssemblyDocument;

// Whole files by absolute path; nothing else is answered.
class OpenBenchFiles final : public vfs::Backend {
 public:
  // Replaces the text if the path is already stored. The benchmarks call it only before their
  // timed loops.
  void put(const std::string& path, const std::string& text) {
    const std::lock_guard guard(lock_);
    files_[path] = text;
  }
  vfs::IoResult<vfs::Bytes> read(const vfs::Path& path) const override {
    // The const readers take the lock as well, which is why lock_ is mutable.
    const std::lock_guard guard(lock_);
    const auto at = files_.find(path);
    if (at == files_.end()) return std::unexpected(missing());
    return vfs::Bytes(at->second.begin(), at->second.end());
  }
  vfs::IoResult<vfs::Metadata> metadata(const vfs::Path& path) const override {
    const std::lock_guard guard(lock_);
    const auto at = files_.find(path);
    if (at == files_.end()) return std::unexpected(missing());
    return vfs::Metadata{std::nullopt, at->second.size(), false};
  }
  vfs::IoResult<std::vector<vfs::DirEntry>> read_dir(const vfs::Path&) const override {
    // Listing fails even for a folder with stored files below it, so a design can be found only by
    // asking for its exact path.
    return std::unexpected(missing());
  }
  // This and the changes below report success but leave files_ as it was, so one round cannot
  // alter what the next one reads.
  vfs::IoResult<void> write(const vfs::Path&, const vfs::Bytes&) const override { return {}; }
  vfs::IoResult<void> create_dir_all(const vfs::Path&) const override { return {}; }
  vfs::IoResult<void> remove_file(const vfs::Path&) const override { return {}; }
  vfs::IoResult<void> remove_dir_all(const vfs::Path&) const override { return {}; }
  vfs::IoResult<void> rename(const vfs::Path&, const vfs::Path&) const override { return {}; }
  vfs::IoResult<void> append(const vfs::Path&, const vfs::Bytes&) const override { return {}; }
  vfs::IoResult<void> write_atomic(const vfs::Path&, const vfs::Bytes&) const override { return {}; }

 private:
  static vfs::IoError missing() { return {vfs::IoError::Kind::NotFound, 2, "No such file or directory"}; }
  mutable std::mutex lock_;
  std::map<std::string, std::string> files_;
};

// Makes a design with one imported cube of edge `size`. The callers link instances to it by its id
// and store its text as the file.
ombric_part::part::Part open_bench_design(double size) {
  auto part = ombric_part::part::Part::new_();
  std::vector<cadkernel::topo::Solid> solids{
      cadkernel::ops::primitives::make_box({0, 0, 0}, {size, size, size}).value()};
  part.add("Box", ombric_part::feature::FeatureKind::import("box.step", std::move(solids)));
  return part;
}

// 300 instances of 50 designs written under parts/, of which `range(0)` now lie beside the assembly.
void BM_OpenLocated300Of50(benchmark::State& state) {
  const auto moved = static_cast<int>(state.range(0));
  const auto files = std::make_shared<OpenBenchFiles>();
  const vfs::Restore guard(files);
  auto assembly = ombric_assembly::assembly::Assembly::new_();
  for (int d = 0; d < 50; ++d) {
    // Edges run from 2 to 51, so no two designs have the same geometry.
    const auto design = open_bench_design(2.0 + d);
    std::string name = "d";  // built step by step: GCC 12 warns falsely about "d" + std::to_string(d)
    name += std::to_string(d);
    name += ".part";
    // With 40 moved, d0 to d39 are stored beside the assembly and d40 to d49 under parts/; with 0
    // they all stay under parts/.
    files->put(d < moved ? "/bench/asm/" + name : "/bench/asm/parts/" + name, design.text(true));
    for (int k = 0; k < 6; ++k) {
      cadkernel::math::Frame at;
      // Design 3, copy 2 stands at {180, 120, 0}: one column for each design, one row for each
      // copy.
      at.o = {60.0 * d, 60.0 * k, 0};
      (void)assembly.insert("", ombric_assembly::model::Source::part(design.state.meta.id, "parts/" + name), at);
    }
  }
  // Written after the inserts, so the text holds the 300 instances.
  files->put("/bench/asm/Robot.asm", assembly.to_text());
  for (auto _ : state) {
    auto opened = AssemblyDocument::open_located("/bench/asm/Robot.asm", {});
    // The second half of the result must have 50 entries, one for each design and not one for each
    // instance, whether or not designs were moved.
    if (!opened || opened->second.size() != 50) state.SkipWithError("not opened");
    benchmark::DoNotOptimize(opened);
  }
}
BENCHMARK(BM_OpenLocated300Of50)->ArgName("moved")->Arg(40)->Arg(0)->Unit(benchmark::kMillisecond);

// 100 instances of one design relinked, back and forth between two copies of its file.
void BM_RelinkIds100(benchmark::State& state) {
  const auto files = std::make_shared<OpenBenchFiles>();
  const vfs::Restore guard(files);
  const auto design = open_bench_design(5.0);
  files->put("/bench/asm/a/Bracket.part", design.text(true));
  // The same text under both paths means the same design id, so relinking changes where the
  // instances point and not which design they show.
  files->put("/bench/asm/b/Bracket.part", design.text(true));
  auto doc = AssemblyDocument::new_("/bench/asm");
  std::vector<ombric_core::assembly_doc::RelinkPair> pairs;
  for (int i = 0; i < 100; ++i) {
    cadkernel::math::Frame at;
    at.o = {12.0 * i, 0, 0};
    const auto id = doc.assembly.insert("", ombric_assembly::model::Source::part(design.state.meta.id, "a/Bracket.part"), at);
    // Pairs the instance's id with the id of the design it is linked to.
    pairs.emplace_back(id.value_or(0), design.state.meta.id);
  }
  doc.refresh();
  bool to_b = true;
  for (auto _ : state) {
    // The instances start on a/, so the first round goes to b/ and the next one back; without the
    // alternation later rounds would relink to the file already in use.
    auto done = doc.relink_ids(pairs, to_b ? "/bench/asm/b/Bracket.part" : "/bench/asm/a/Bracket.part", "Relink");
    if (!done) state.SkipWithError("not relinked");
    to_b = !to_b;
    // Drops the recorded edit so that history does not grow with the number of rounds. This is
    // part of the timed work.
    doc.assembly.undo.clear();
    benchmark::DoNotOptimize(done);
  }
}
BENCHMARK(BM_RelinkIds100)->Unit(benchmark::kMillisecond);

}  // namespace
