// The rebuild and refine jobs and the submission of a document's part to the rebuild worker.
#include "ombric_core/rebuild.hpp"

#include "ombric_core/clock.hpp"
#include "ombric_core/document.hpp"
#include "ombric_core/jobs.hpp"

namespace ombric_core::rebuild {

using ombric_part::part::FeatureProgress;

// Moves the part out of the job, rebuilds it, then meshes it in the same call. A stopped rebuild
// returns early with stopped_at set and no shown scene, so a caller has to check which of the two
// is there.
Rebuilt run(const Services& services, std::uint64_t id, RebuildJob job, std::atomic<bool>& stop) {
  const auto clock = clock::system();
  const auto start = clock->now();
  const auto progress = jobs::current();

  const ombric_part::part::ProgressFn report = [&](const FeatureProgress& event) {
    // Only events without the after flag move the progress, and the index counts from zero: index
    // 0 of 5 is reported as 1 of 5.
    if (!event.after) progress->set(event.label, event.index + 1, event.total);
  };
  const ombric_part::part::ClockFn time = [&] { return clock->now(); };
  ombric_part::part::RebuildOptions options;
  options.progress = &report;
  options.clock = &time;
  // An aliasing pointer with an empty owner holds the address and never deletes it, so stop must
  // outlive the rebuild.
  options.stop = std::shared_ptr<std::atomic<bool>>(std::shared_ptr<void>(), &stop);  // borrowed for the call

  Rebuilt rebuilt;
  rebuilt.doc = job.first;
  rebuilt.job = id;
  rebuilt.part = std::move(job.second);
  const auto outcome = rebuilt.part.rebuild_with(options, services.evaluate);
  if (const auto* stopped = std::get_if<ombric_part::part::RebuildOutcome::Stopped>(&outcome.value)) {
    rebuilt.stopped_at = stopped->index;
    return rebuilt;
  }
  Shown shown;
  auto scene = std::make_shared<const scene::Scene>(scene::Scene::shown(rebuilt.part, services.mesh, &shown.problems));
  shown.bbox = scene->bbox();
  shown.scene = std::move(scene);
  const auto end = clock->now();
  // The duration is clamped to zero if the clock has not advanced or has gone backwards.
  shown.took = end > start ? end - start : std::chrono::nanoseconds{0};
  rebuilt.shown = std::move(shown);
  return rebuilt;
}

Refined refine(const scene::DisplayMeshFn& mesh, std::uint64_t id, RefineJob job, std::atomic<bool>& stop) {
  Refined refined;
  refined.job = id;
  refined.revision = job.revision;
  refined.tolerance = job.tolerance;
  auto finer = scene::Scene::shown_finer(job.part, REFINE_BUDGET, stop, job.tolerance, mesh);
  if (auto* made = std::get_if<scene::Scene>(&finer.value)) {
    refined.scene = std::make_shared<const scene::Scene>(std::move(*made));
  } else {
    // When the meshing was stopped, both the scene stays empty and over_budget stays false.
    refined.over_budget = std::holds_alternative<scene::Finer::TooMany>(finer.value);
  }
  return refined;
}

void submit_doc(RebuildWorker& worker, const document::Document& doc) {
  // The identity travels with the part, and run hands it back as the result's doc.
  worker.submit(doc.generation, RebuildJob{doc.identity, doc.part.detached()});
}

}  // namespace ombric_core::rebuild
