// The part-design jobs of the background workers: rebuilding a detached copy of a part and making its
// scene, refining its scene for a tolerance, and handing a document's part to the rebuild worker.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ombric_core/scene.hpp"
#include "ombric_core/worker.hpp"
#include "ombric_part/part.hpp"

namespace ombric_core::document {
struct Document;
}

namespace ombric_core::rebuild {

// A finer mesh with more triangles than this is refused whole.
inline constexpr std::size_t REFINE_BUDGET = 400000;

// What the jobs need of the part library: how one feature is evaluated and how a part is meshed.
struct Services {
  ombric_part::part::Part::Evaluate evaluate;
  scene::DisplayMeshFn mesh;
};

struct Shown {
  std::shared_ptr<const scene::Scene> scene;
  std::optional<cadkernel::math::BBox> bbox;  // none when nothing is shown
  std::chrono::nanoseconds took{0};           // from the job's start to the box, on the system clock
  std::vector<std::string> problems;          // the bodies that could not be meshed, each in a sentence
};

struct Rebuilt {
  ombric_part::part::Part part;
  std::optional<std::size_t> stopped_at;  // the feature the stop flag ended it at
  std::optional<Shown> shown;             // only when it ran through every feature
  std::uint64_t doc = 0;                  // the document identity of the job
  std::uint64_t job = 0;                  // the document generation it was submitted for
};

struct Refined {
  std::shared_ptr<const scene::Scene> scene;  // none when over budget, failed or stopped
  std::uint64_t job = 0;
  std::uint64_t revision = 0;
  double tolerance = 0.0;
  bool over_budget = false;
};

// (document identity, detached part copy)
using RebuildJob = std::pair<std::uint64_t, ombric_part::part::Part>;
// (part revision, detached part copy, tolerance)
struct RefineJob {
  std::uint64_t revision = 0;
  ombric_part::part::Part part;
  double tolerance = 0.0;
};

using RebuildWorker = worker::Worker<RebuildJob, Rebuilt>;
using RefineWorker = worker::Worker<RefineJob, Refined>;

// The rebuild worker's job: rebuilds the copy with progress per feature, the system clock and the stop
// flag; makes its scene when it ran through. Always answers.
Rebuilt run(const Services& services, std::uint64_t id, RebuildJob job, std::atomic<bool>& stop);

// The refine worker's job: the finer scene within the budget. Always answers.
Refined refine(const scene::DisplayMeshFn& mesh, std::uint64_t id, RefineJob job, std::atomic<bool>& stop);

// Submits a detached copy of the document's part, under its generation and identity.
void submit_doc(RebuildWorker& worker, const document::Document& doc);

}  // namespace ombric_core::rebuild
