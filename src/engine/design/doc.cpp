// The design document: submitting the part to its workers and taking their results back once per frame.
#include <cmath>
#include <limits>

#include "cadkernel/control.hpp"
#include "ombric_part/display.hpp"
#include "ombric_part/starters.hpp"
#include "tarnel_fe/engine/design.hpp"

namespace tarnel_fe::engine::design {

namespace wk = ombric_core::worker;
namespace rb = ombric_core::rebuild;
namespace pv = ombric_core::preview;
using ombric_part::part::Part;

DesignDoc::DesignDoc() = default;
DesignDoc::DesignDoc(DesignDoc&&) noexcept = default;
DesignDoc& DesignDoc::operator=(DesignDoc&&) noexcept = default;
DesignDoc::~DesignDoc() = default;

namespace {

template <class J, class R>
bool has_thread(const wk::Worker<J, R>& worker) {
  return std::holds_alternative<wk::Threaded<J, R>>(worker.mode);
}

template <class J, class R>
bool idle_worker(const wk::Worker<J, R>& worker) {
  // A panicked worker counts as idle even while busy is set, because its job will never answer and
  // waiting for it would hold up queued work for good.
  return !worker.busy || worker.panicked();
}

// A dead thread's answers, taken before it is replaced: the last success; failures are dropped unread.
template <class J, class R>
std::optional<R> drain_dead(wk::Worker<J, R>& worker) {
  std::optional<R> kept;
  // A live thread, or a worker that runs its jobs in place, is left untouched here; take_waiting
  // reads its answers.
  if (!has_thread(worker) || !worker.panicked()) return kept;
  while (auto answer = worker.take()) {
    if (auto* result = std::get_if<0>(&*answer)) kept = std::move(*result);
  }
  return kept;
}

// Every answer waiting, the newest success kept. A job that threw leaves its message as the notice and
// the worker counted as dead, so it gets a fresh thread and the revived notice.
template <class J, class R>
std::optional<R> take_waiting(wk::Worker<J, R>& worker) {
  std::optional<R> kept;
  bool died = false;
  while (auto answer = worker.take()) {
    if (auto* result = std::get_if<0>(&*answer)) {
      kept = std::move(*result);
    } else {
      worker.notice = std::get<1>(*answer).message;
      died = true;
    }
  }
  if (died) {
    // The flag is set before revive so that revive finds a dead worker to replace, and after the
    // loop so that the waiting answers have already been read.
    worker.shared->panicked.store(true, std::memory_order_release);
    worker.revive();
  }
  return kept;
}

// The order matters: a dead thread's answers must be out before revive replaces it. The queue is
// read again only when nothing was rescued.
template <class J, class R>
std::optional<R> intake(wk::Worker<J, R>& worker) {
  auto kept = drain_dead(worker);
  worker.revive();
  if (!kept) kept = take_waiting(worker);
  return kept;
}

void wake_app() { wk::app_wake(); }

// A worker with its thread started; when the system refuses the thread, one that runs its jobs in place
// and keeps the result for the next poll.
template <class W>
W started(std::string name, typename W::Run run, const wk::Starter& starter) {
  // The job function is passed as a copy here because the fallback below needs it again if the
  // thread does not start.
  W worker = W::new_(name, run, wake_app, starter);
  if (!worker.panicked()) return worker;
  return W::unstarted(std::move(name), std::move(run), wake_app, starter);
}

}  // namespace

rb::Services part_services() {
  rb::Services services;
  services.evaluate = [](const Part& part, std::size_t index, const ombric_part::feature::Feature& feature,
                         const ombric_part::params::Quantities& params, const cadkernel::control::Control& context) {
    return part.evaluate(index, feature, params, context);
  };
  services.mesh = [](const Part& part, double tolerance,
                     const std::atomic<bool>* stop) -> std::optional<ombric_part::display::DisplayMesh> {
    cadkernel::control::Control control;
    // Without a stop flag the control keeps its default. Otherwise the raw pointer is wrapped with
    // an empty owner, so the shared pointer counts nothing and never deletes the flag.
    if (stop != nullptr) {
      // Borrowed for the call: the flag outlives the mesh.
      control.cancel = std::shared_ptr<std::atomic<bool>>(std::shared_ptr<void>(), const_cast<std::atomic<bool>*>(stop));
    }
    auto mesh = part.display_mesh_with(control, tolerance);
    // A failed mesh becomes nullopt and its error is dropped.
    if (!mesh) return std::nullopt;
    return std::move(*mesh);
  };
  return services;
}

// Starts both workers but submits nothing, so no rebuild runs until the caller asks for one. The
// text, facts and holes are read before the part is moved into the document.
DesignDoc DesignDoc::unstarted(Part part, rb::Services services, wk::Starter starter) {
  DesignDoc d;
  std::string text = part.design_text();
  d.facts = facts::Facts::of(part);
  d.holes = files::holes_in(part);
  d.doc = ombric_core::document::Document::new_(std::move(part));
  d.doc.saved_text = std::move(text);
  d.services = services;
  d.rebuild_worker = started<rb::RebuildWorker>(
      "rebuild",
      [services](std::uint64_t id, rb::RebuildJob job, std::atomic<bool>& stop) {
        return std::optional<rb::Rebuilt>(rb::run(services, id, std::move(job), stop));
      },
      starter);
  d.preview_worker = started<PreviewWorker>(
      "preview",
      [](std::uint64_t id, pv::Job job, std::atomic<bool>& stop) { return pv::run(id, std::move(job), stop); },
      starter);
  return d;
}

void DesignDoc::submit_document() { rb::submit_doc(rebuild_worker, doc); }

// Must be called after the part has been altered. It either submits a rebuild at once or, when the
// running preview already computes the same feature, leaves that to take_previews.
void DesignDoc::changed() {
  adopted = false;
  scrubbing = false;
  facts = facts::Facts::of(doc.part);
  // Preview match: the rebuild waits while the preview computes the very feature the part now holds.
  bool matches = false;
  if (preview_worker.busy && !preview_worker.panicked() && preview_feature) {
    if (const auto at = doc.part.state.find(preview_feature->id)) {
      matches = doc.part.state.features[*at] == *preview_feature;
    }
  }
  preview_matches = matches;
  if (matches) return;
  // The new submission replaces whatever was queued or being stopped, so that state is cleared
  // first.
  queued.reset();
  stopping.reset();
  stopped_at.reset();
  submit_document();
}

// Submits without the preview check made in changed, so the rebuild is never held back.
void DesignDoc::rebuild() {
  scrubbing = false;
  queued.reset();
  stopping.reset();
  stopped_at.reset();
  submit_document();
}

void DesignDoc::stop() {
  // The queue is emptied first, or the waiting rebuild would start as soon as the cancelled one
  // ended.
  queued.reset();
  const auto id = rebuild_worker.busy;
  if (!id) return;
  rebuild_worker.cancel();
  // Remembers the cancelled job's id until take_rebuilds sees its result or finds the worker idle.
  stopping = id;
  stopped_at.reset();
}

std::optional<std::string> DesignDoc::step(bool redo_flag) {
  // A shared design steps its replica's history.
  if (SharedStep sharedly = shared_step(redo_flag); sharedly.kind != SharedStep::Kind::NotShared) {
    if (sharedly.kind == SharedStep::Kind::Nothing) return std::nullopt;
    return std::move(sharedly.label);
  }
  // The stack is a reference into the part, so its label is copied before the step changes the
  // stack. A step without a label returns an empty string, and nullopt means there was nothing to
  // step.
  const auto& stack = redo_flag ? doc.part.redo : doc.part.undo;
  std::string label;
  if (!stack.empty() && stack.back().label) label = *stack.back().label;
  doc.changed();
  const bool stepped = doc.part.step(redo_flag);
  changed();
  if (!stepped) return std::nullopt;
  return label;
}

std::optional<std::string> DesignDoc::undo() { return step(false); }
std::optional<std::string> DesignDoc::redo() { return step(true); }

void DesignDoc::restore(Part part) {
  doc.part = std::move(part);
  doc.changed();
  changed();
  if (!shared) return;
  std::string text = sync::text_of(doc.part);
  if (text == shared->last_text) return;
  // last_text moves on only when the replica takes the text; otherwise the next restore still sees
  // a difference and tries again.
  if (shared->replica.absorb(shared->name, "Put back", text)) shared->last_text = std::move(text);
}

void DesignDoc::refine(double t) {
  // Each pass aims at a quarter of the current tolerance, and only when that tolerance is more
  // than three times the wanted t. At 0.4, a t of 0.1 gives a pass at 0.1, while a t of 0.2 gives
  // none.
  const double q = tolerance / 4.0;
  if (!(tolerance > 3.0 * t) || q < FINEST_TOLERANCE) return;
  if (scene && scene->corner_positions.size() / 3 >= REFINE_LIMIT) return;
  // The floor is the coarsest tolerance that went over budget, so nothing at or below it is tried
  // again.
  if (refine_floor && !(q > *refine_floor)) return;
  // Refining starts only from an adopted, fully built part with no other rebuild work pending,
  // since a coming rebuild would discard the result.
  if (refining || !adopted || !idle_worker(rebuild_worker) || queued || stopping || preview_matches ||
      !facts::fully_built(doc.part)) {
    return;
  }
  refine_count += 1;
  refining = true;
  refining_to = q;
  if (!refine_worker) {
    // Copied out so that the job holds the function itself and not this document, which can be
    // moved.
    const auto mesh = services.mesh;
    refine_worker = started<rb::RefineWorker>(
        "refine",
        [mesh](std::uint64_t id, rb::RefineJob job, std::atomic<bool>& stop) {
          return std::optional<rb::Refined>(rb::refine(mesh, id, std::move(job), stop));
        },
        rebuild_worker.starter);
  }
  // The revision travels with the job so that take_refines can reject a mesh of an older part.
  refine_worker->submit(refine_count, rb::RefineJob{doc.part.revision, doc.part.detached(), q});
}

void DesignDoc::preview(const command::Command& command) {
  if (!facts::fully_built(doc.part)) return;
  if (previewed && *previewed == command && previewed_at == doc.part.revision) return;
  // Recorded before the feature is made, so a command that fails is not tried again until it or
  // the part changes.
  previewed = command;
  previewed_at = doc.part.revision;
  auto made = command.feature(doc.part);
  if (!made) {
    problem = std::move(made.error());
    preview_feature.reset();
    shown.reset();
    return;
  }
  // Two different commands can make the same feature; the preview already submitted or shown then
  // stays valid.
  if (preview_feature && *preview_feature == *made) {
    problem.reset();
    return;
  }
  preview_count += 1;
  const cadkernel::math::Vec3 at = scene ? scene->origin : cadkernel::math::Vec3{0, 0, 0};
  // The job takes a copy of the feature, which is moved into preview_feature only afterwards.
  preview_worker.submit(preview_count, pv::Job{doc.part.detached(), *made, at});
  problem.reset();
  preview_feature = std::move(*made);
  preview_id = preview_count;
}

void DesignDoc::end_preview() {
  const bool had = preview_feature.has_value();
  preview_feature.reset();
  // A preview that a held-back rebuild is waiting for is left to finish.
  if (had && preview_worker.busy && !preview_worker.panicked() && !preview_matches) preview_worker.cancel();
  previewed.reset();
  shown.reset();
  problem.reset();
}

bool DesignDoc::stop_preview() {
  if (!preview_worker.busy || preview_worker.panicked() || preview_matches) return false;
  preview_worker.cancel();
  // previewed stays set, so the same command at the same revision does not start again by itself;
  // end_preview clears it.
  preview_feature.reset();
  return true;
}

std::expected<ombric_part::feature::Feature, std::string> DesignDoc::feature_for(const command::Command& command) const {
  // Reuses the previewed feature when neither the command nor the part has changed since, which
  // avoids making it a second time.
  if (previewed && preview_feature && *previewed == command && previewed_at == doc.part.revision) {
    return *preview_feature;
  }
  if (!facts::fully_built(doc.part)) return std::unexpected(std::string(REBUILDING));
  return command.feature(doc.part);
}

bool DesignDoc::take_rebuilds() {
  bool visible = false;
  // Read before intake, which can take answers and revive the worker. It tells whether the worker
  // had already finished before this poll.
  const bool was_idle = rebuild_worker.pending() == 0 || rebuild_worker.panicked();
  auto kept = intake(rebuild_worker);
  if (kept && rebuild_worker.busy == kept->job && kept->shown) rebuild_worker.busy.reset();
  if (kept) {
    // The id is copied because kept is moved into adopt on the next line.
    const std::uint64_t job = kept->job;
    if (auto adopted_now = doc.adopt(std::move(*kept))) {
      if (stopping == job) {
        stopping.reset();
        stopped_at = adopted_now->stopped_at;
      }
      facts = facts::Facts::of(doc.part);
      if (adopted_now->adopted) check_health();
      if (adopted_now->shown) {
        adopted = adopted_now->adopted;
        scene_box = adopted_now->shown->bbox;
        scene = adopted_now->shown->scene;
        unshown = std::move(adopted_now->shown->problems);
        scene_revision += 1;
        // A rebuilt scene starts again at the rebuild tolerance, so the refining state and floor
        // of the old mesh no longer apply.
        tolerance = REBUILT_TOLERANCE;
        refining = false;
        refine_floor.reset();
        visible = true;
      }
    }
  }
  if (rebuild_worker.notice) notice = std::exchange(rebuild_worker.notice, std::nullopt);
  // The cancelled job ended without an answer that cleared stopping, so the stopping point is
  // worked out from the counts: 3 of 5 active features built gives 3, and all built gives none.
  if (was_idle && stopping) {
    stopping.reset();
    const std::size_t built = facts::built_count(doc.part);
    if (built < facts::active_count(doc.part)) {
      stopped_at = built;
    } else {
      stopped_at.reset();
    }
  }
  if (idle_worker(rebuild_worker) && queued) {
    auto [id, stamp, part] = std::move(*queued);
    // Moving the value out leaves the optional engaged, so it must be reset or the job would be
    // submitted again.
    queued.reset();
    rebuild_worker.submit(id, rb::RebuildJob{stamp, std::move(part)});
  }
  return visible;
}

bool DesignDoc::take_previews() {
  bool visible = false;
  auto kept = intake(preview_worker);
  if (kept && preview_worker.busy == kept->id) preview_worker.busy.reset();
  // A result with an older id than the current preview frees the worker but is not shown.
  if (kept && preview_feature && kept->id == preview_id) {
    shown = Shown{std::move(kept->value), *preview_feature};
    visible = true;
  }
  if (preview_worker.notice) notice = std::exchange(preview_worker.notice, std::nullopt);
  // The rebuild held back by changed is submitted here once the preview worker is idle, whether it
  // succeeded or died.
  if (preview_matches && idle_worker(preview_worker)) {
    preview_matches = false;
    queued.reset();
    stopping.reset();
    stopped_at.reset();
    submit_document();
  }
  return visible;
}

bool DesignDoc::take_refines() {
  if (!refine_worker) return false;
  auto kept = intake(*refine_worker);
  if (kept && refine_worker->busy == kept->job) refine_worker->busy.reset();
  if (refine_worker->notice) {
    notice = std::exchange(refine_worker->notice, std::nullopt);
    refining = false;
  }
  if (!kept) return false;
  if (kept->job == refine_count) refining = false;
  // A mesh of another revision, or one that a pending rebuild will replace, is discarded.
  if (kept->revision != doc.part.revision || !adopted || !idle_worker(rebuild_worker) || queued || stopping ||
      preview_matches) {
    return false;
  }
  if (kept->over_budget) refine_floor = refine_floor ? std::max(*refine_floor, kept->tolerance) : kept->tolerance;
  // Only a finer mesh than the one on screen replaces it.
  if (kept->scene && kept->tolerance < tolerance) {
    scene = std::move(kept->scene);
    tolerance = kept->tolerance;
    scene_revision += 1;
    return true;
  }
  return false;
}

bool DesignDoc::poll() {
  // The three results are stored before being combined, because a short-circuiting test would skip
  // the later workers in a frame where an earlier one had news. Rebuilds go first so that
  // refinements are checked against the new state.
  const bool rebuilt = take_rebuilds();
  const bool previewed_now = take_previews();
  const bool refined = take_refines();
  return rebuilt || previewed_now || refined;
}

}  // namespace tarnel_fe::engine::design

namespace tarnel_fe::engine {

// The name must match exactly. The caller gets a duplicate of the starter part, and an unknown
// name gives nullopt.
std::optional<ombric_part::part::Part> starter(std::string_view name) {
  if (name == "Enclosure") return ombric_part::starters::enclosure().duplicate();
  if (name == "Planter shelf") return ombric_part::starters::planter_shelf().duplicate();
  return std::nullopt;
}

}  // namespace tarnel_fe::engine
