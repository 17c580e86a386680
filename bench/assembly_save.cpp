// Saving an open assembly under another folder: the document brought up to date, its history of 100 steps
// over 200 instances carried over to the new folder.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/vfs.hpp"
#include "ombric_core/assembly_doc.hpp"

namespace {

namespace vfs = cadkernel::vfs;
using ombric_core::assembly_doc::AssemblyDocument;

// Every file is the one design; every folder is there.
class BenchSaveDisk final : public vfs::Backend {
 public:
  // Takes the text of the one design, which each read hands back whatever the path.
  explicit BenchSaveDisk(std::string design) : design_(std::move(design)) {}
  vfs::IoResult<vfs::Bytes> read(const vfs::Path&) const override { return vfs::Bytes(design_.begin(), design_.end()); }
  // The flag is false just for paths ending in ".part", which are the design files; all others,
  // "/bench/moved" among them, get true. The size always agrees with what read returns.
  vfs::IoResult<vfs::Metadata> metadata(const vfs::Path& path) const override {
    return vfs::Metadata{std::nullopt, design_.size(), !path.ends_with(".part")};
  }
  // This and the calls below report success and keep nothing, so the timing holds no real disk
  // work, and a later read still gives the design.
  vfs::IoResult<void> write(const vfs::Path&, const vfs::Bytes&) const override { return {}; }
  vfs::IoResult<void> write_atomic(const vfs::Path&, const vfs::Bytes&) const override { return {}; }
  vfs::IoResult<std::vector<vfs::DirEntry>> read_dir(const vfs::Path&) const override { return {}; }
  vfs::IoResult<void> create_dir_all(const vfs::Path&) const override { return {}; }
  vfs::IoResult<void> remove_file(const vfs::Path&) const override { return {}; }
  vfs::IoResult<void> remove_dir_all(const vfs::Path&) const override { return {}; }
  vfs::IoResult<void> rename(const vfs::Path&, const vfs::Path&) const override { return {}; }
  vfs::IoResult<void> append(const vfs::Path&, const vfs::Bytes&) const override { return {}; }

 private:
  std::string design_;
};

ombric_part::part::Part bench_save_design() {
  auto part = ombric_part::part::Part::new_();
  std::vector<cadkernel::topo::Solid> solids{cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 6, 8}).value()};
  part.add("Box", ombric_part::feature::FeatureKind::import("box.step", std::move(solids)));
  return part;
}

// 200 instances of the design in /bench/asm, with 100 undo steps each moving one of them.
AssemblyDocument bench_save_doc(const ombric_part::part::Part& design) {
  auto doc = ombric_core::assembly_doc::holding(ombric_assembly::assembly::Assembly::new_(), "/bench/asm",
                                                "/bench/asm/Robot.asm", std::nullopt);
  // The id is the one in the text the disk serves, so the file found under this path is the design
  // that the instances ask for.
  const auto source = ombric_assembly::model::Source::part(design.state.meta.id, "parts/box.part");
  // The box is 10 long and the step is 12, so neighbours stand 2 apart.
  for (int i = 0; i < 200; ++i) {
    cadkernel::math::Frame at;
    at.o = {i * 12.0, 0, 0};
    (void)doc.assembly.insert("", source, at);
  }
  // One transaction for each of the first 100 instances, so each undo step holds a different
  // change.
  for (int k = 0; k < 100; ++k) {
    (void)doc.assembly.transaction_as("Move", std::nullopt,
                                      [&](ombric_assembly::assembly::Assembly& a) -> std::expected<void, std::string> {
                                        // Instance 0 moves to y = 5 and instance 99 to y = 104; no
                                        // step leaves its instance where it was.
                                        a.state.instances[static_cast<std::size_t>(k)].placement.o.y = 5.0 + k;
                                        return {};
                                      });
  }
  // Keeps the newest 100 steps, the moves, and drops whatever the inserts left before them. The
  // history must hold at least 100 steps here, or the end of the range would lie before its
  // beginning.
  doc.assembly.undo.erase(doc.assembly.undo.begin(), doc.assembly.undo.end() - 100);
  // Comes after the last edit, since the edits went straight to doc.assembly.
  doc.refresh();
  return doc;
}

// `steps` is the length of history to carry and must not exceed the 100 that bench_save_doc
// leaves. The design is made before the disk, which needs its text, and the disk is in place
// before the document, whose part files are read through it.
void bench_saved_elsewhere(benchmark::State& state, std::size_t steps) {
  const auto design = bench_save_design();
  const vfs::Restore guard(std::make_shared<BenchSaveDisk>(design.text(true)));
  auto doc = bench_save_doc(design);
  // With 100 steps the range is empty and nothing goes; with 0 the whole history goes.
  doc.assembly.undo.erase(doc.assembly.undo.begin(), doc.assembly.undo.end() - static_cast<std::ptrdiff_t>(steps));
  // Planned once, outside the loop, so only the work of `saved` is measured. A refused plan ends
  // the run with its message.
  const auto plan = ombric_core::assembly_doc::save_plan_of(doc, doc.assembly, "/bench/moved/Robot.asm", {}, false);
  if (!plan) {
    state.SkipWithError(plan.error().c_str());
    return;
  }
  for (auto _ : state) {
    // `saved` changes the document and takes the plan by move, so each pass gets its own copies,
    // made off the clock.
    state.PauseTiming();
    auto copy = doc;
    auto handed = *plan;
    state.ResumeTiming();
    ombric_core::assembly_doc::saved(copy, std::move(handed));
    benchmark::DoNotOptimize(copy.assembly.undo.size());
    // The check and the freeing of the copied document, moved into a block of its own below, stay
    // out of the timing.
    state.PauseTiming();
    if (copy.assembly.undo.size() != steps) state.SkipWithError("the history was not carried");
    { auto dropped = std::move(copy); }
    state.ResumeTiming();
  }
}

void BM_SavedElsewhere100Steps200Instances(benchmark::State& state) { bench_saved_elsewhere(state, 100); }
BENCHMARK(BM_SavedElsewhere100Steps200Instances)->Unit(benchmark::kMillisecond);

// The same save with no history to carry: what the new library and the refresh cost alone.
void BM_SavedElsewhereNoHistory200Instances(benchmark::State& state) { bench_saved_elsewhere(state, 0); }
// Subtracting this time from that of the run above gives the cost of carrying the 100 steps.
BENCHMARK(BM_SavedElsewhereNoHistory200Instances)->Unit(benchmark::kMillisecond);

}  // namespace
