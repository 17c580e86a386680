// The sketch session registry: the lookups of the open sketch, hosting a session, the framing of a sketch
// plane, the sketches shown in the model and the axis words of a distance being placed.
#include "tarnel_fe/sketch/sessions.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <utility>

#include "base/panic.hpp"
#include "ombric_core/form.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/navigator/look.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/viewport/nav.hpp"

namespace tarnel_fe::sketch {

namespace {

namespace fk = ombric_part::feature;
using ombric_core::sketch_mode::SketchSession;

constexpr std::string_view kNoDesign = "Sketches need a design";
constexpr std::string_view kThroughCorner = "a plane through a corner, parallel to ";
// The standard planes by their placement index (Front, Top, Right) as the reference frames number them.
constexpr std::array<viewport::scene::RefPlane, 3> kReferenceOfStandard{
    viewport::scene::RefPlane::Front, viewport::scene::RefPlane::Top, viewport::scene::RefPlane::Right};
// Separations at or below this count as zero when axes() picks its words, so rounding noise in
// point positions does not offer an axis that has nothing to measure.
constexpr double kMeasures = 1e-6;

// The document in front; none without tabs. A front index past the tabs is a broken invariant.
const state::document::Document* front_checked(const state::AppState& app) {
  // No tabs is a normal state that callers handle as null; an index past the tabs stops the
  // program instead, because reading app.tabs there would be undefined.
  if (app.tabs.empty()) return nullptr;
  if (app.front >= app.tabs.size()) {
    base::panic("the front tab " + std::to_string(app.front) + " is past the " + std::to_string(app.tabs.size()) +
                " open tabs");
  }
  return &app.tabs[app.front];
}

// The feature's name as the navigator shows it, else the part's label.
std::string feature_name(const ombric_part::part::Part& part, std::uint64_t id) {
  if (auto name = navigator::look::name(part, id)) return std::move(*name);
  return part.feature_label(id);
}

float length_of(const std::array<float, 3>& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The bodies a new or re-opened sketch snaps to: those before the sketch it edits, else the last built.
std::optional<ombric_part::part::Bodies> snap_bodies(const ombric_part::part::Part& part,
                                                     const SketchSession& session) {
  // A part with nothing built has no last result, and back() on an empty list is undefined, so
  // this test must come first.
  if (part.results.empty()) return std::nullopt;
  if (session.feature) {
    auto before = part.bodies_before(*session.feature);
    // When the bodies before the edited sketch can't be had there is no fallback to the last built
    // ones, since those may already depend on that sketch.
    if (!before) return std::nullopt;
    return *before;
  }
  return part.results.back().bodies;
}

}  // namespace

namespace {

// The front sketch tab's session, as constant as the state it is found in.
template <class App>
auto* session_in(App& app) {
  // App is deduced as const or plain AppState, so one body serves both session() and session_mut()
  // and the pointer it returns carries the matching constness.
  const auto* doc = front_checked(app);
  // The null is given the exact pointer type of a stored session, because a function returning
  // auto needs the same type from its returns.
  decltype(&app.sketches.sessions.begin()->second) none = nullptr;
  // A document in another mode yields none even if a session is still stored under its id.
  if (doc == nullptr || doc->mode != state::document::Mode::Sketch) return none;
  const auto at = app.sketches.sessions.find(doc->id);
  return at == app.sketches.sessions.end() ? none : &at->second;
}

}  // namespace

const SketchSession* session(const state::AppState& app) { return session_in(app); }

SketchSession* session_mut(state::AppState& app) { return session_in(app); }

// Everything that can fail runs before the registry is touched: a missing design or a plane that
// can't be framed returns an error and leaves the stored sessions and steps as they were. Until
// then only the by-value session is changed.
std::expected<SketchFrame, std::string> host(state::AppState& app, SketchSession session) {
  // 1.
  const engine::design::DesignDoc* design = state::design::design(app);
  const auto* doc = front_checked(app);
  if (design == nullptr || doc == nullptr) return std::unexpected(std::string(kNoDesign));
  const ombric_part::part::Part& part = design->part();
  const DocId id = doc->id;
  // 2.
  session.editor.hosted = true;
  session.editor.panels = false;
  session.editor.host_keys = true;
  // 3-4.
  if (const auto bodies = snap_bodies(part, session); bodies && design->scene) {
    // The span stays empty when the bodies hold nothing, so snaps_from still runs with the scene
    // alone.
    std::span<const cadkernel::topo::Solid> solids;
    if (*bodies) solids = **bodies;
    session.snaps_from(*design->scene, solids);
  }
  const std::vector<std::uint64_t> shown = shown_sketches(part);
  session.snap_to_sketches(part, shown);
  // 5.
  auto framing = frame(app, part, session);
  if (!framing) return framing;
  // 6.
  auto& registry = app.sketches;
  // A session counts as closed when no tab carries its id. Entries are not looked at by mode, so a
  // tab that is open in another mode keeps its session and steps.
  const auto closed = [&](DocId key) {
    return std::ranges::none_of(app.tabs, [&](const state::document::Document& tab) { return tab.id == key; });
  };
  // Leftovers of closed tabs are cleared here, when the next sketch is hosted. Sessions and steps
  // are swept with the same test so the two maps stay in step.
  std::erase_if(registry.sessions, [&](const auto& entry) { return closed(entry.first); });
  std::erase_if(registry.steps, [&](const auto& entry) { return closed(entry.first); });
  // 7-9.
  registry.steps.insert_or_assign(
      id,
      Steps{
          .undo = {}, .redo = {}, .names = Names::of(session.editor), .base = session.editor.revision, .hold = false});
  registry.relations_shown.erase(id);
  registry.followed.erase(id);
  registry.sessions.insert_or_assign(id, std::move(session));
  return framing;
}

// Gives the base revision of the document's sketch once it has an undo or a redo step. A sketch
// whose steps are both empty gives none, as does a document that is closed, in another mode or
// without a session.
std::optional<std::uint64_t> drawn(const state::AppState& app, DocId doc) {
  const auto tab = std::ranges::find_if(app.tabs, [&](const state::document::Document& d) { return d.id == doc; });
  if (tab == app.tabs.end() || tab->mode != state::document::Mode::Sketch) return std::nullopt;
  if (!app.sketches.sessions.contains(doc)) return std::nullopt;
  const auto steps = app.sketches.steps.find(doc);
  // Redo counts too: after undoing the one step made, undo is empty but redo is not, and the
  // sketch still reports its base.
  if (steps == app.sketches.steps.end() || (steps->second.undo.empty() && steps->second.redo.empty())) {
    return std::nullopt;
  }
  return steps->second.base;
}

// Tries the three standard planes first and returns their reference frame. Another placement gets
// a name from its kind, then an origin, a unit normal and an up direction from the plane itself.
std::expected<SketchFrame, std::string> frame_of(const state::AppState& app, const ombric_part::part::Part& part,
                                                 const fk::Placement& placement,
                                                 const ombric_sketch::plane::SketchPlane& plane) {
  using P = fk::Placement;
  // 1.
  for (std::size_t i = 0; i < kReferenceOfStandard.size(); ++i) {
    // The loop index is both the placement number and the index into kReferenceOfStandard, so that
    // table must keep the numbering of StandardPlane::placement.
    if (placement == ombric_core::form::StandardPlane::placement(i)) {
      return state::document::SketchPlane::reference(kReferenceOfStandard[i]);
    }
  }
  // 2.
  SketchFrame out;
  if (const auto* face = std::get_if<P::Face>(&placement.kind)) {
    const ombric_core::selection::item::Item item{ombric_core::selection::item::Item::Pick{
        ombric_core::selection::Pick{ombric_core::selection::Pick::Face{face->face}}}};
    // The label the design state gives for a picked face is preferred; the part's own face label
    // stands in when there is none.
    auto label = state::design::pick_label(app, item);
    out.name = label ? std::move(*label) : part.face_label(face->face);
  } else if (const auto* datum = std::get_if<P::Datum>(&placement.kind)) {
    out.name = feature_name(part, datum->feature);
  } else if (const auto* through = std::get_if<P::Vertex>(&placement.kind)) {
    out.name = std::string(kThroughCorner) + feature_name(part, through->parallel_to);
  } else {
    // A placement of another kind has no name to show, so the caller gets the reason instead of a
    // frame with an empty name.
    return std::unexpected(std::string(NO_PLANE));
  }
  // 3.
  out.origin = {static_cast<float>(plane.origin.x), static_cast<float>(plane.origin.y),
                static_cast<float>(plane.origin.z)};
  const std::array<float, 3> n{static_cast<float>(plane.normal.x), static_cast<float>(plane.normal.y),
                               static_cast<float>(plane.normal.z)};
  // The length is floored at EPS so that a zero normal gives a zero vector instead of a division
  // by zero.
  const float length = std::max(length_of(n), viewport::nav::EPS);
  out.normal = {n[0] / length, n[1] / length, n[2] / length};
  const viewport::nav::AzEl angles = viewport::nav::az_el_of({out.normal[0], out.normal[1], out.normal[2]});
  const float az = angles.azimuth * viewport::nav::DEG;
  const float el = angles.elevation * viewport::nav::DEG;
  // Up is at right angles to the direction with this azimuth and elevation and has length 1. At
  // elevation 0 it is (0, 0, 1) for each azimuth; at azimuth 0 and elevation 90 it is (0, 1, 0),
  // so it stays defined when looking straight along z.
  out.up = {-std::sin(az) * std::sin(el), std::cos(az) * std::sin(el), std::cos(el)};
  return out;
}

std::expected<SketchFrame, std::string> frame(const state::AppState& app, const ombric_part::part::Part& part,
                                              const SketchSession& session) {
  return frame_of(app, part, session.placement, session.plane);
}

// Lists the sketches to show, in feature order. The first pass gathers the ids that features
// depend on, and the second uses them for sketches with no visibility entry of their own.
std::vector<std::uint64_t> shown_sketches(const ombric_part::part::Part& part) {
  const auto& features = part.state.features;
  std::set<std::uint64_t> used;
  for (const auto& f : features) {
    for (const std::uint64_t dep : f.dependencies()) used.insert(dep);
  }
  const std::map<std::uint64_t, bool>& visible = *part.state.feature_visible;
  std::vector<std::uint64_t> out;
  for (const auto& f : features) {
    if (f.kind.as<fk::FeatureKind::Sketch>() == nullptr) continue;
    const auto entry = visible.find(f.id);
    // An explicit entry wins either way. Without one, a sketch that another feature depends on is
    // hidden: if feature 5 uses sketch 4, then 4 is left out until its entry says true.
    const bool shown = entry != visible.end() ? entry->second : !used.contains(f.id);
    if (shown) out.push_back(f.id);
  }
  return out;
}

// Returns the word for the axis in use and the word for the one to offer next, or none when the
// entry is not a distance, a point is gone or there is no other axis to measure.
std::optional<std::pair<std::string_view, std::string_view>> axes(
    const ombric_sketch::editor::Editor& editor, const ombric_sketch::editor::host::DimensionEntry& entry) {
  using C = ombric_sketch::model::Constraint;
  static constexpr std::array<std::string_view, 3> kWords{"aligned", "horizontal", "vertical"};
  // current indexes both kWords and measure below, so the three branches must keep the order
  // aligned, horizontal, vertical.
  std::size_t current = 0;
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  if (const auto* d = entry.dimension.as<C::Distance>()) {
    current = 0, a = d->a, b = d->b;
  } else if (const auto* h = entry.dimension.as<C::HorizontalDistance>()) {
    current = 1, a = h->a, b = h->b;
  } else if (const auto* v = entry.dimension.as<C::VerticalDistance>()) {
    current = 2, a = v->a, b = v->b;
  } else {
    return std::nullopt;
  }
  const auto pa = editor.sketch.point(a);
  const auto pb = editor.sketch.point(b);
  if (!pa || !pb) return std::nullopt;
  const double dx = std::fabs(pb->x - pa->x);
  const double dy = std::fabs(pb->y - pa->y);
  // For points (0, 0) and (3, 0) this is {3, 3, 0}. An aligned distance offers horizontal; a
  // horizontal one skips vertical, which measures 0, and offers aligned.
  const std::array<double, 3> measure{std::hypot(dx, dy), dx, dy};
  const std::size_t next = (current + 1) % 3;
  // Adding 2 modulo 3 steps back by one without going below zero in the unsigned index.
  const std::size_t before = (current + 2) % 3;
  if (measure[next] > kMeasures) return std::pair{kWords[current], kWords[next]};
  if (measure[before] > kMeasures) return std::pair{kWords[current], kWords[before]};
  // Neither other axis has anything to measure, as with two points in the same place.
  return std::nullopt;
}

}  // namespace tarnel_fe::sketch
