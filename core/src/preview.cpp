// The feature preview: the feature a form makes, built on a detached copy at its place among the features
// and turned into the volumes it adds and takes away, or the bodies it moves, with the bodies it acts on.
#include "ombric_core/preview.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "cadkernel/control.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/change.hpp"
#include "ombric_part/feature/kind.hpp"

namespace ombric_core::preview {
namespace {

namespace fk = ombric_part::feature;
namespace pp = ombric_part::part;
using cadkernel::topo::Solid;

// Where the feature is built: its own place, else the end of the active features.
std::size_t position(const pp::Part& part, std::uint64_t id) {
  if (const auto at = part.state.find(id)) return *at;
  const auto& rollback = part.state.rollback;
  // A rollback mark beyond the end of the list is ignored, and the feature then goes after the
  // last one.
  if (rollback && *rollback <= part.state.features.size()) return static_cast<std::size_t>(*rollback);
  return part.state.features.size();
}

// The result before the feature: the one just before its place, or the last one for a new feature.
const pp::FeatureResult* previous(const pp::Part& part, std::uint64_t id) {
  if (const auto at = part.state.find(id)) {
    // The first feature has nothing before it, and the results can be fewer than the features, so
    // both ends are checked: place 3 reads results[2] only if there are at least three results.
    if (*at == 0 || *at - 1 >= part.results.size()) return nullptr;
    return &part.results[*at - 1];
  }
  return part.results.empty() ? nullptr : &part.results.back();
}

std::size_t keyed(const pp::FeatureResult& result) {
  return result.bodies ? std::min(result.bodies->size(), result.body_keys.size()) : 0;
}

// The body under the key in the result; null when it lists none.
const Solid* body_of(const pp::FeatureResult& result, fk::BodyKey key) {
  // The pointer reaches into the result's own list of bodies and holds only while that list lives
  // unchanged.
  for (std::size_t i = 0; i < keyed(result); ++i)
    if (result.body_keys[i] == key) return &(*result.bodies)[i];
  return nullptr;
}

bool listed(const std::vector<fk::BodyKey>& keys, fk::BodyKey key) { return std::ranges::find(keys, key) != keys.end(); }

// Faces named and bounded alike, as many vertices, each within the gap of its place before.
bool same_body(const Solid& before, const Solid& after) {
  // Equal counts make the indexing below valid. Faces and vertices are matched by position, so the
  // same shape with its lists in another order counts as a different body.
  if (before.faces.size() != after.faces.size() || before.vertices.size() != after.vertices.size()) return false;
  for (std::size_t f = 0; f < before.faces.size(); ++f) {
    const auto& a = before.faces[f];
    const auto& b = after.faces[f];
    if (a.tag != b.tag || a.reversed != b.reversed || a.loops != b.loops) return false;
  }
  // The allowance is the earlier body's gap, but at least 1e-6: with a gap of 0, a vertex that
  // moved 5e-7 still matches and one that moved 2e-6 does not.
  const double reach = std::max(before.gap, 1e-6);
  for (std::size_t v = 0; v < before.vertices.size(); ++v)
    if ((before.vertices[v] - after.vertices[v]).length() > reach) return false;
  return true;
}

bool has_tools(const pp::FeatureResult& result) { return result.tools && !result.tools->empty(); }

Change empty_change() {
  Change change;
  change.exact = true;
  return change;
}

}  // namespace

std::expected<fk::Feature, std::string> feature(const form::Form& form, const pp::Part& part,
                                                const form::HoleSketches& holes) {
  // A form that still has something to ask is not applied; its question comes back as the error.
  if (const auto asking = form.prompt()) return std::unexpected(std::string(*asking));
  // The form edits this copy, so the caller's part keeps its features as they were.
  pp::Part copy = part.detached();
  auto id = form.apply(copy, holes);
  if (!id) return std::unexpected(std::move(id.error()));
  // The form gives back an id, not a place, so the feature is looked up again in the copy.
  const auto at = copy.state.find(*id);
  if (!at) return std::unexpected("no feature #" + std::to_string(*id));
  return copy.state.features[*at];
}

pp::FeatureResult with_changes(const pp::Part& part, pp::FeatureResult result) {
  // A result that has tools or already lists new or changed keys is passed on as it is; bodies are
  // compared only when it says nothing about what it did.
  if (has_tools(result) || !result.new_keys.empty() || !result.changed_keys.empty()) return result;
  const auto* before = previous(part, result.feature_id);
  if (before == nullptr || keyed(*before) == 0) return result;
  for (std::size_t i = 0; i < keyed(result); ++i) {
    const fk::BodyKey key = result.body_keys[i];
    // A key the earlier result doesn't have is skipped here, so it is not reported as changed.
    const Solid* old = body_of(*before, key);
    if (old != nullptr && !same_body(*old, (*result.bodies)[i])) result.changed_keys.push_back(key);
  }
  return result;
}

std::optional<std::pair<std::vector<Solid>, std::vector<Solid>>> moved_whole(const pp::Part& part,
                                                                            const fk::FeatureKind& kind,
                                                                            const pp::FeatureResult& result) {
  static constexpr std::array<std::string_view, 3> MOVING{"move_body", "body_pattern.linear", "body_pattern.circular"};
  // Nothing returned here sends run to the volume calculation instead, as for other kinds of
  // feature and for results with tools.
  if (std::ranges::find(MOVING, kind.key()) == MOVING.end() || has_tools(result)) return std::nullopt;
  const auto* before = previous(part, result.feature_id);
  if (before == nullptr) return std::nullopt;
  std::vector<Solid> after_list;
  for (std::size_t i = 0; i < keyed(result); ++i) {
    const fk::BodyKey key = result.body_keys[i];
    // New and changed bodies are taken whole, not as the difference in volume.
    if (listed(result.new_keys, key) || listed(result.changed_keys, key)) after_list.push_back((*result.bodies)[i]);
  }
  if (after_list.empty()) return std::nullopt;
  std::vector<Solid> before_list;
  // Only changed bodies have an earlier shape to show. A pattern that makes two new bodies and
  // changes none gives two bodies after and an empty list before.
  for (std::size_t i = 0; i < keyed(*before); ++i)
    if (listed(result.changed_keys, before->body_keys[i])) before_list.push_back((*before->bodies)[i]);
  return std::pair{std::move(after_list), std::move(before_list)};
}

ombric_part::parts::Targets targets(const pp::Part& part, const pp::FeatureResult& result) {
  ombric_part::parts::Targets out;
  std::vector<fk::BodyKey> touched;
  if (const auto* before = previous(part, result.feature_id)) {
    const std::span<const fk::BodyKey> now(result.body_keys.data(), keyed(result));
    for (std::size_t i = 0; i < keyed(*before); ++i) {
      const fk::BodyKey key = before->body_keys[i];
      // A body is touched if it changed or is gone from the result: with A, B and C before, and A
      // and a changed B now, the touched ones are B and C.
      if (listed(result.changed_keys, key) || std::ranges::find(now, key) == now.end()) touched.push_back(key);
    }
  }
  // Without tools there is no mode to sort the touched bodies by, so the targets stay empty.
  if (!result.tools) return out;
  for (const auto& [tool, mode] : *result.tools) {
    switch (mode) {
      // The whole touched list is added for each tool, so a key appears again when several tools
      // add, or several cut or intersect.
      case fk::Mode::Add: out.joined.insert(out.joined.end(), touched.begin(), touched.end()); break;
      case fk::Mode::Cut:
      case fk::Mode::Intersect: out.cut.insert(out.cut.end(), touched.begin(), touched.end()); break;
      case fk::Mode::NewBody: out.new_body = true; break;
    }
  }
  return out;
}

// An empty return means there is nothing to show, as when the run was stopped. A feature that
// can't be built still returns a Preview under the id, with a Failure inside.
std::optional<Preview> run(std::uint64_t id, Job job, std::atomic<bool>& stop) {
  if (stop.load(std::memory_order_acquire)) return std::nullopt;
  cadkernel::control::Control control;
  // An aliasing pointer with an empty owner never deletes the flag, so stop must outlive every
  // copy of this pointer.
  control.cancel = std::shared_ptr<std::atomic<bool>>(std::shared_ptr<void>(), &stop);  // borrowed for the call
  const pp::Part& part = job.part;
  auto built = part.preview_at(position(part, job.feature.id), job.feature, control);
  // Two layers are unwrapped: an error becomes a Failure with its message, while success without a
  // result ends the run with no Preview.
  if (!built) return Preview{id, Failure{std::nullopt, std::move(built.error()), {}}};
  if (!*built) return std::nullopt;
  pp::FeatureResult result = std::move(**built);
  // A sketch has no volumes to compare, so it is answered with an empty change before any of that
  // work.
  if (job.feature.kind.as<fk::FeatureKind::Sketch>() != nullptr)
    return Preview{id, std::make_shared<const Change>(empty_change())};
  if (std::holds_alternative<pp::Status::Suppressed>(result.status.value))
    return Preview{id, Failure{std::nullopt, "the feature is suppressed", {}}};
  if (const auto* failed = std::get_if<pp::Status::Error>(&result.status.value)) {
    Failure failure{std::nullopt, failed->message, {}};
    if (result.error) {
      // The detail goes on a line of its own under the message, and the culprits become the
      // failure's refs.
      if (result.error->detail) failure.message += "\n" + *result.error->detail;
      failure.refs = result.error->culprits;
    }
    return Preview{id, std::move(failure)};
  }

  // Must come before moved_whole and targets, which both read changed_keys.
  result = with_changes(part, std::move(result));
  std::vector<Solid> added;
  std::vector<Solid> removed;
  bool exact = true;
  if (auto moved = moved_whole(part, job.feature.kind, result)) {
    added = std::move(moved->first);
    removed = std::move(moved->second);
  } else {
    auto volumes = part.change_volumes_with(result, control);
    if (!volumes) return std::nullopt;
    added = std::move(volumes->added);
    removed = std::move(volumes->removed);
    exact = volumes->exact;
  }
  // Catches a stop raised during the volume work before the scenes are built; the flag is not
  // looked at again after this.
  if (stop.load(std::memory_order_acquire)) return std::nullopt;
  auto change = std::make_shared<Change>();
  change->added = scene::Scene::from_solids(added, job.at);
  change->removed = scene::Scene::from_solids(removed, job.at);
  change->targets = targets(part, result);
  change->plane = result.plane;
  change->axis = result.axis;
  change->path = result.path;
  change->kind_key = job.feature.kind.key();
  change->made = result.new_keys.size();
  change->exact = exact;
  return Preview{id, std::shared_ptr<const Change>(std::move(change))};
}

}  // namespace ombric_core::preview
