// Opening a sketch session on a stored sketch or a new placement, the parameter bookkeeping that tells
// whether it follows the design, and the links it hands back.
#include "ombric_core/sketch_mode/session.hpp"

#include <string>
#include <utility>
#include <variant>

#include "../form/internal.hpp"
#include "ombric_core/form.hpp"
#include "ombric_core/sketch_mode.hpp"
#include "ombric_part/bridge.hpp"
#include "ombric_part/convert.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/refs.hpp"

namespace ombric_core::sketch_mode {

namespace {

namespace fk = ombric_part::feature;
using ombric_sketch::model::Sketch;
using ombric_sketch::plane::SketchPlane;

// Millimetres, whatever the design's unit; `five_mm_in` converts it.
constexpr double CORNER_MM = 5.0;
constexpr double HOSTED_PAN_Y = -ombric_sketch::editor::VIEW_TOP;

// The plane a sketch feature's result resolved, else its placement's.
std::optional<SketchPlane> sketch_plane_of(const ombric_part::part::Part& part, std::uint64_t id,
                                           const fk::Placement& placement) {
  // A result without a plane is treated like no result, and the placement decides.
  if (const auto* result = form::detail::result_of(part, id); result != nullptr && result->plane) {
    return ombric_part::bridge::plane_of(*result->plane);
  }
  return form::placement_plane(part, placement);
}

// The step 5 mm makes in the unit: 5 in millimetres.
double five_mm_in(fk::LengthUnit unit) {
  if (unit == fk::LengthUnit::Millimeter) return CORNER_MM;
  // In inches, 5 / 25.4 gives about 0.197, which is then turned into a step suited to that unit.
  return nice_step(CORNER_MM / fk::mm_per_unit(unit));
}

}  // namespace

// Opens a copy of the stored sketch, with its linked curves first brought up to the bodies before
// it. The stored feature is not changed.
std::expected<SketchSession, std::string> SketchSession::begin(const ombric_part::part::Part& part, std::uint64_t id) {
  const auto at = part.state.find(id);
  // Null both for an unknown id and for a feature of another kind, so one error covers the two.
  const auto* kind = at ? part.state.features[*at].kind.as<fk::FeatureKind::Sketch>() : nullptr;
  if (kind == nullptr) return std::unexpected("feature #" + std::to_string(id) + " is not a sketch");
  // A feature that holds no sketch yet opens as an empty one.
  Sketch sketch = kind->sketch ? *kind->sketch : Sketch{};
  const std::vector<fk::Link> saved = kind->links;
  const std::optional<SketchPlane> plane = sketch_plane_of(part, id, kind->placement);
  if (!plane) return std::unexpected(std::string("the sketch has no plane: rebuild, or fix its placement"));
  if (!saved.empty()) {
    // Both layers are tested: the call may fail, and it may succeed with no bodies. In either case
    // the linked curves stay as stored.
    if (const auto bodies = part.bodies_before(id); bodies && *bodies) {
      // A link that cannot be followed keeps the curves it had.
      for (const fk::Link& link : saved) static_cast<void>(ombric_part::convert::follow(sketch, link, **bodies, *plane));
    }
  }
  return open(part, id, kind->placement, *plane, std::move(sketch));
}

// Opens an empty sketch that belongs to no feature yet. Each kind of placement finds its plane in
// its own way, so that a failure can name what is wrong.
std::expected<SketchSession, std::string> SketchSession::start(const ombric_part::part::Part& part,
                                                               const fk::Placement& placement) {
  using P = fk::Placement;
  SketchPlane plane;
  if (const auto* fixed = std::get_if<P::Plane>(&placement.kind)) {
    plane = fixed->plane;
  } else if (const auto* face = std::get_if<P::Face>(&placement.kind)) {
    // The face is looked up in the final bodies, the same ones `project_as` uses while the session
    // has no feature.
    auto found = ombric_part::refs::face_plane(form::detail::final_bodies(part), face->face);
    if (!found) return std::unexpected(std::move(found.error()));
    plane = *found;
  } else if (const auto* datum = std::get_if<P::Datum>(&placement.kind)) {
    const auto* result = form::detail::result_of(part, datum->feature);
    if (result == nullptr || !result->plane) {
      return std::unexpected(part.feature_label(datum->feature) + " is not a plane to sketch on");
    }
    plane = ombric_part::bridge::plane_of(*result->plane);
  } else {
    // The last kind left; `std::get` would throw if another kind were added without a branch of
    // its own.
    const auto& through = std::get<P::Vertex>(placement.kind);
    const auto found = form::placement_plane(part, placement);
    if (!found) return std::unexpected(part.feature_label(through.parallel_to) + " is not a plane to lie parallel to");
    plane = *found;
  }
  return open(part, std::nullopt, placement, plane, Sketch{});
}

// The shared end of `begin` and `start`: sets up the editor, loads the sketch, builds the session
// and makes it follow the parameters.
std::expected<SketchSession, std::string> SketchSession::open(const ombric_part::part::Part& part,
                                                              std::optional<std::uint64_t> feature,
                                                              fk::Placement placement, const SketchPlane& plane,
                                                              Sketch sketch) {
  using ombric_sketch::editor::Editor;
  Editor editor = Editor::new_();
  const fk::LengthUnit unit = part.state.meta.units;
  const double corner = five_mm_in(unit);
  editor.corner_size = corner;
  editor.chamfer_second = corner;
  // Millimetres per sketch unit: 1 in a millimetre design, 25.4 in an inch design.
  editor.dimension_unit = unit == fk::LengthUnit::Millimeter ? 1.0 : fk::mm_per_unit(unit);
  auto& style = editor.style;
  style.defined_colour = {0.08, 0.09, 0.11, 1.0};
  style.one_free_colour = {0.0, 0.25, 0.78, 1.0};
  style.free_colour = {0.18, 0.12, 0.6, 1.0};
  style.unknown_colour = {0.6, 0.02, 0.02, 1.0};
  style.origin_colour = {0.05, 0.36, 0.16, 1.0};
  // Starting values that hold until a camera is known; `editor_position` then sets the same
  // fields.
  editor.scale = 1.0;
  editor.origin = {0.0, HOSTED_PAN_Y};
  editor.panels = false;
  editor.hosted = true;
  // A sketch the editor refuses ends the opening here, before any session exists.
  if (auto loaded = editor.set_sketch(std::move(sketch)); !loaded) return std::unexpected(std::move(loaded.error()));

  // The links start empty even for a stored sketch: they hold only what this session adds, and
  // `project_as` looks at the feature's saved links separately.
  SketchSession session{
      .feature = feature,
      .editor = std::move(editor),
      .placement = std::move(placement),
      .plane = plane,
      .links = {},
      .host_sources = {},
      .others = {},
      .crossings = {},
      .params = {},
      .followed = std::nullopt,
      .follow_note = std::nullopt,
      .followed_revision = 0,
      .reopened = std::nullopt,
      .entry_point = std::nullopt,
      .step = corner,
      .opened_revision = 0,
      .visible = std::nullopt,
      .pending_text = PendingText{.content = {}, .height = corner, .counter = 0},
      .curve_clicks = {},
      .conic_rho = 0.5,
  };
  // A design whose parameters the sketch cannot follow still opens; the reason stays in the note.
  static_cast<void>(session.follow_params(part));
  // Taken after following the parameters, so changes made by that step belong to the opened state
  // and are not mistaken for later edits.
  session.opened_revision = session.editor.revision;
  return session;
}

// The session's text wins over the design's. With w = 10 and h = 5 in the design and h = 7 and d =
// 2 in the session, the result is w = 10, h = 7, d = 2.
ombric_part::params::Params SketchSession::merged(const ombric_part::part::Part& part) const {
  ombric_part::params::Params out = *part.state.params;
  for (const auto& [name, text] : params) out.insert_or_assign(name, text);
  return out;
}

// True when the last attempt was made with the present parameters and, if it failed, the sketch
// has not changed since.
bool SketchSession::follows(const ombric_part::part::Part& part) const {
  if (!followed) return false;
  // Compared with `merged` entry by entry without building it: it runs every frame.
  const ombric_part::params::Params& design = *part.state.params;
  // Counts the names of the merged set: the design's, plus the session's that the design lacks.
  // With equal counts, finding every followed entry unchanged proves the two sets equal.
  std::size_t names = design.size();
  for (const auto& entry : params) names += design.contains(entry.first) ? 0 : 1;
  if (names != followed->size()) return false;
  for (const auto& [name, text] : *followed) {
    // The session's entry is looked up first and settles the matter, just as it takes precedence
    // in `merged`.
    const auto own = params.find(name);
    if (own != params.end()) {
      if (own->second != text) return false;
      continue;
    }
    const auto theirs = design.find(name);
    if (theirs == design.end() || theirs->second != text) return false;
  }
  // After a failure an edit to the sketch may have removed the cause, so a new revision calls for
  // another try. After a success the revision does not matter.
  return !follow_note || followed_revision == editor.revision;
}

// Keeps a link as long as one of its curves is still in the sketch and still marked as linked. The
// link is returned whole, with the ids of curves that are gone.
std::vector<fk::Link> SketchSession::live_links() const {
  const Sketch& sketch = editor.sketch;
  std::vector<fk::Link> out;
  for (const fk::Link& link : links) {
    for (const std::uint64_t id : link.entities) {
      if (sketch.entities.contains(id) && sketch.linked.contains(id)) {
        out.push_back(link);
        // One surviving curve is enough; going on would add the same link again.
        break;
      }
    }
  }
  return out;
}

}  // namespace ombric_core::sketch_mode
