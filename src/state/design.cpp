// The front end's access to its part-design engines, the view services built on them and the design edit
// step.
#include "tarnel_fe/state/design.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "base/casemap.hpp"
#include "ombric_core/regions.hpp"
#include "ombric_core/scene.hpp"
#include "ombric_core/selection/item.hpp"
#include "ombric_part/feature/named.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/region.hpp"
#include "ombric_sketch/sketch3d/model.hpp"
#include "ombric_sketch/sketch3d/path.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/repair.hpp"
#include "tarnel_fe/engine/facts.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/files/opening.hpp"

namespace tarnel_fe::state::design {

namespace {

// Gives the rest of the front end its way to the part-design engine behind a tab, and builds on it
// the answers a view needs: units, planes, bounds, labels and selection. Lookups go from the front
// document's id to the entry in `state.designs`, which may be missing or null. Edits funnel into
// `edit_part`, which snapshots the part, runs the caller's edit and then either rolls everything
// back or records one undo step. Edit labels begin with an imperative verb, and the tables here
// turn that verb into the wording of notices and history.
constexpr Verb kDesignVerbs[] = {
    {"Unsuppress ", "Unsuppressed ", "unsuppressing "},
    {"Suppress ", "Suppressed ", "suppressing "},
    {"Delete ", "Deleted ", "deleting "},
    {"Hide ", "Hid ", "hiding "},
    {"Show only ", "Showing only ", "showing only "},
    {"Show ", "Showed ", "showing "},
    {"Rename ", "Renamed ", "renaming "},
    {"Add configuration ", "Added configuration ", "adding configuration "},
    {"Move ", "Moved ", "moving "},
    {"Edit ", "Edited ", "editing "},
};

// Searched by prefix with case respected, so each imperative ends in its space or colon and a
// label must start with exactly that text.
constexpr Verb kAssemblyVerbs[] = {
    {"Keep both, driven: ", "Kept both, driven: ", "keeping both, driven: "},
    {"Turn ", "Turned ", "turning "},
    {"Unfix ", "Unfixed ", "unfixing "},
    {"Fix ", "Fixed ", "fixing "},
    {"Use ", "Used ", "using "},
    {"Insert ", "Inserted ", "inserting "},
    {"Mate ", "Added the mate ", "adding the mate "},
    {"Replace ", "Replaced ", "replacing "},
    {"Ungroup ", "Ungrouped ", "ungrouping "},
    {"Group ", "Grouped ", "grouping "},
    {"Remove ", "Removed ", "removing "},
    {"Change ", "Changed ", "changing "},
    {"Update ", "Updated ", "updating "},
    {"Add ", "Added ", "adding "},
};

const Verbs kDesignList[] = {Verbs(kDesignVerbs)};
// Assembly verbs are tried first. "Add configuration 'Long'" therefore matches "Add ", yet still
// reads "adding configuration Long", the same as through the design table.
const Verbs kMixedList[] = {Verbs(kAssemblyVerbs), Verbs(kDesignVerbs)};

// Only space, tab and newline separate words; digits and punctuation count as part of one.
bool word_char(char c) { return c != ' ' && c != '\t' && c != '\n'; }

// Row states by number: 4 failed, 5 failed after an earlier failure, 6 failed through another, 8 warnings.
std::size_t row_kind(const engine::facts::FeatureRow& row) { return row.state.value.index(); }
// Warnings count as trouble here as well as failures, so `hurt` remembers both.
bool troubled_kind(std::size_t k) { return k == 4 || k == 5 || k == 6 || k == 8; }

// One value per thread, starting at millimetres; a unit set on one thread isn't seen on another.
thread_local ombric_part::feature::LengthUnit tl_display_unit = ombric_part::feature::LengthUnit::Millimeter;

}  // namespace

Verbs design_verbs() { return kDesignVerbs; }
Verbs assembly_verbs() { return kAssemblyVerbs; }
std::span<const Verbs> design_list() { return kDesignList; }
std::span<const Verbs> mixed_list() { return kMixedList; }

// Drops the single quotes that wrap a name and keeps apostrophes within a word: "'Lid's rim'"
// becomes "Lid's rim", because only the first and last quote touch an end of the text or a blank.
std::string unquoted(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\'') {
      // The tests for the first and last position come first, so the neighbour is read only where
      // there is one.
      const bool opens = i == 0 || !word_char(text[i - 1]);
      const bool closes = i + 1 == text.size() || !word_char(text[i + 1]);
      if (opens || closes) continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

// Turns a label into the past tense for a notice: "Hide 'Lid'" becomes "Hid Lid". A label with no
// listed verb comes back unchanged, quotes included.
std::string news(std::string_view label) {
  // The first match wins, so "Show only " has to stand before "Show " in the table; otherwise
  // "Show only 'Lid'" would read "Showed only Lid".
  for (const Verb& v : kDesignVerbs) {
    if (label.starts_with(v.imperative)) return std::string(v.past) + unquoted(label.substr(v.imperative.size()));
  }
  return std::string(label);
}

// Puts `lead` before the progressive form: "Undid" with "Suppress 'Fillet 2'" gives "Undid
// suppressing Fillet 2". Unlike `news`, it removes the quotes even when no verb matches.
std::string said_with(std::span<const Verbs> lists, std::string_view lead, std::string_view label) {
  for (const Verbs& list : lists) {
    for (const Verb& v : list) {
      if (label.starts_with(v.imperative)) {
        return std::string(lead) + " " + std::string(v.progressive) + unquoted(label.substr(v.imperative.size()));
      }
    }
  }
  return std::string(lead) + " " + unquoted(label);
}

// True only with no rebuild running, pending or queued, no refinement under way and
// `preview_matches` unset. The refine worker may not exist, hence the null test.
bool settled(const DesignDoc& engine) {
  if (engine.rebuild_worker.busy || engine.rebuild_worker.pending() != 0 || engine.queued) return false;
  if (engine.refining || (engine.refine_worker && engine.refine_worker->busy)) return false;
  return !engine.preview_matches;
}

// Wider than the opposite of `settled`: a preview still being computed counts as work although the
// part itself is at rest.
bool working(const DesignDoc& engine) {
  return !settled(engine) || engine.preview_worker.busy.has_value() || engine.refining;
}

// Looks at the part, not at its workers, so code that needs finished results asks for `settled` as
// well.
bool fully_built(const DesignDoc& engine) { return engine::facts::fully_built(engine.part()); }

// Ids of the rows that fail or carry a warning. `edit_part` takes this list before an edit so that
// later news can leave out what was already in trouble.
std::vector<std::uint64_t> hurt(const DesignDoc& engine) {
  std::vector<std::uint64_t> out;
  for (const auto& row : engine.facts.rows) {
    if (troubled_kind(row_kind(row))) out.push_back(row.id);
  }
  return out;
}

// Ids of the rows that need a repair, kept before an edit for the same comparison as `hurt`.
std::vector<std::uint64_t> waiting(const DesignDoc& engine) {
  std::vector<std::uint64_t> out;
  for (const auto& row : engine.facts.rows) {
    if (engine::repair::needs(engine, row.id)) out.push_back(row.id);
  }
  return out;
}

// Null means either no entry or an entry without an engine; `open_designs` stores such null
// entries for tabs that have no design.
const DesignDoc* design_of(const AppState& state, DocId id) {
  const auto it = state.designs.find(id);
  return it == state.designs.end() ? nullptr : it->second.get();
}
DesignDoc* design_of(AppState& state, DocId id) {
  const auto it = state.designs.find(id);
  return it == state.designs.end() ? nullptr : it->second.get();
}
const DesignDoc* design(const AppState& state) {
  const auto* doc = state.front_doc();
  return doc ? design_of(state, doc->id) : nullptr;
}
DesignDoc* design_mut(AppState& state) {
  auto* doc = state.front_doc();
  return doc ? design_of(state, doc->id) : nullptr;
}

// Covers background tabs too, not just the front one, and skips the null entries.
bool busy(const AppState& state) {
  return std::ranges::any_of(state.designs, [](const auto& entry) { return entry.second && working(*entry.second); });
}

// Tells whether `line` is the entity of one of the wires the sketch yields in this part; handed to
// `editing_as` as its test.
bool offers_wire(const ombric_part::part::Part& part, std::uint64_t sketch, std::uint64_t line) {
  const auto wires = ombric_core::regions::wires(part, sketch);
  return std::ranges::any_of(wires, [line](const ombric_core::regions::Wire& wire) { return wire.entity == line; });
}

// Installs the hook that turns an existing feature back into a command. The lambda captures
// nothing and gets the design at each call, so it doesn't tie itself to this engine object.
void reopen_in_commands(DesignDoc& engine) {
  engine.editing_as = [](const DesignDoc& design, std::uint64_t feature, const tarnel_fe::engine::command::Command* kept) {
    return tarnel_fe::engine::command::Command::editing_as(design.part(), feature, kept, offers_wire);
  };
}

// Opens a tab around `engine`, brings it to the front and returns its id. A null engine is
// accepted and stored as such. An engine that already has an `editing_as` hook keeps it.
DocId open_design(AppState& state, std::string title, std::shared_ptr<DesignDoc> engine) {
  if (engine && !engine->editing_as) reopen_in_commands(*engine);
  auto doc = document::Document::new_(std::move(title), model::Model{});
  doc.camera.target = {0, 0, 0};
  // Together with the elevation below this is the isometric view, which meets all three axes at
  // the same angle.
  doc.camera.azimuth = 45.0f;
  doc.camera.elevation = 35.26439f;
  doc.camera.height = 300.0f;
  doc.camera.hidden_planes = 0;
  // Auto shows the reference planes only while the design has no features, so they go away by
  // themselves with the first one.
  doc.camera.plane_mode = viewport::nav::PlaneMode::Auto;
  // Read before the document is moved into the tab list; the engine and the file record are filed
  // under this id.
  const DocId id = doc.id;
  state.tabs.push_back(std::move(doc));
  state.front = state.tabs.size() - 1;
  state.designs[id] = std::move(engine);
  files::track(state, id, std::nullopt, tarnel_fe::engine::files::Origin{tarnel_fe::engine::files::Untitled{}});
  return id;
}

// The engine is created unstarted, so the rebuild has to be asked for here; it is requested before
// the tab exists.
DocId open_part(AppState& state, std::string title, ombric_part::part::Part part) {
  auto engine = std::make_shared<DesignDoc>(DesignDoc::unstarted(std::move(part)));
  engine->rebuild();
  return open_design(state, std::move(title), std::move(engine));
}

ombric_part::feature::LengthUnit display_unit() { return tl_display_unit; }
void set_display_unit(ombric_part::feature::LengthUnit unit) { tl_display_unit = unit; }

// Millimetres in one unit. The guard keeps values above 3 away from `mm_per_unit`, and the factor
// 1 leaves lengths as they are.
double unit_factor(ombric_part::feature::LengthUnit unit) {
  // 4 (none yet) and bytes past it count as millimetres.
  return static_cast<std::uint8_t>(unit) <= 3 ? ombric_part::feature::mm_per_unit(unit) : 1.0;
}

// Makes the display unit that of the front design, or millimetres without one, and keeps the
// picture steady when the design's unit changes by rescaling the camera.
void follow_units(AppState& state) {
  const DesignDoc* engine = design(state);
  if (!engine) {
    set_display_unit(ombric_part::feature::LengthUnit::Millimeter);
    return;
  }
  const auto unit = engine->part().state.meta.units;
  set_display_unit(unit);
  document::Document& doc = *state.front_doc();
  // An empty `doc.unit` means the tab hasn't been seen yet: its camera is taken as it stands and
  // only the unit is noted.
  if (doc.unit && *doc.unit != unit) {
    using ombric_part::feature::mm_per_unit;
    // From millimetres to inches k is 1/25.4, so a camera height of 254 becomes 10 and the same
    // stretch of the part stays in view.
    const float k = static_cast<float>(mm_per_unit(*doc.unit) / mm_per_unit(unit));
    doc.camera.target.x *= k;
    doc.camera.target.y *= k;
    doc.camera.target.z *= k;
    doc.camera.height *= k;
  }
  // Noted after the scaling, so the next call finds equal units and doesn't scale again.
  doc.unit = unit;
}

namespace {
bool bare_design_in_front(const AppState& state) {
  const DesignDoc* engine = design(state);
  return engine && engine->part().state.features.empty();
}
}  // namespace

// Planes are numbered 0 to 2; a larger number, or no front tab, counts as not shown. In Auto the
// planes need a design without features, and in On only the hidden bits decide.
bool plane_on(const AppState& state, std::size_t plane) {
  const auto* doc = state.front_doc();
  if (!doc || plane > 2) return false;
  const auto& cam = doc->camera;
  using viewport::nav::PlaneMode;
  if (cam.plane_mode == PlaneMode::Off) return false;
  if (cam.plane_mode == PlaneMode::Auto && !bare_design_in_front(state)) return false;
  return (cam.hidden_planes & (1u << plane)) == 0;
}

// Shows or hides one plane and leaves Auto for good, since both branches set the mode to On or
// Off.
void show_plane(AppState& state, std::size_t plane, bool on) {
  auto* doc = state.front_doc();
  if (!doc || plane > 2) return;
  auto& cam = doc->camera;
  const auto bit = static_cast<std::uint8_t>(1u << plane);
  using viewport::nav::PlaneMode;
  // Worked out before the mode changes: in Auto with features present nothing is drawn, even
  // though `hidden_planes` may be 0.
  const bool drawn = cam.plane_mode == PlaneMode::Auto ? bare_design_in_front(state) : cam.plane_mode == PlaneMode::On;
  if (on) {
    // If planes are already drawn, only this one's bit is cleared. If none are, the other two are
    // marked hidden so that they don't appear along with it: for plane 1 the mask becomes 7 & ~2 =
    // 5.
    cam.hidden_planes = drawn ? static_cast<std::uint8_t>(cam.hidden_planes & ~bit) : static_cast<std::uint8_t>(7 & ~bit);
    cam.plane_mode = PlaneMode::On;
  } else {
    cam.hidden_planes = static_cast<std::uint8_t>(cam.hidden_planes | bit);
    // Hiding the last visible plane switches the mode to Off; until then On keeps the remaining
    // ones drawn.
    cam.plane_mode = (cam.hidden_planes & 7) != 7 ? PlaneMode::On : PlaneMode::Off;
  }
  // Once the mode is Off the mask isn't needed to hide anything, so it returns to 0 and all three
  // hidden bits are never stored together.
  if ((cam.hidden_planes & 7) == 7) cam.hidden_planes = 0;
}

namespace {

model::Box narrowed(const cadkernel::math::BBox& box) {
  return {{static_cast<float>(box.min.x), static_cast<float>(box.min.y), static_cast<float>(box.min.z)},
          {static_cast<float>(box.max.x), static_cast<float>(box.max.y), static_cast<float>(box.max.z)}};
}

// Grows the box by the outlines the feature at `index` draws: a built sketch's region loops on its plane,
// a 3D sketch's curves; other features draw none.
void grow_by_outlines(const ombric_part::part::Part& part, std::size_t index, cadkernel::math::BBox& box) {
  using ombric_part::feature::FeatureKind;
  // `index` must be valid for the features. The results are checked apart because there may be
  // fewer of them than features.
  const auto& kind = part.state.features[index].kind;
  if (kind.as<FeatureKind::Sketch>() != nullptr) {
    if (index >= part.results.size() || !part.results[index].plane) return;
    const cadkernel::math::Frame& plane = *part.results[index].plane;
    for (const auto& region : part.results[index].regions) {
      const auto mesh = ombric_part::region::mesh(region, 0.0);
      if (!mesh) continue;
      // Loop points are in the sketch's own two coordinates; the plane's origin and axes carry
      // them into space.
      for (const auto& loop : mesh->loops)
        for (const auto& p : loop) box.grow(plane.o + plane.x * p.x + plane.y * p.y);
    }
  } else if (const auto* sketch3 = kind.as<FeatureKind::Sketch3D>(); sketch3 != nullptr && sketch3->sketch) {
    for (const std::uint64_t id : sketch3->sketch->entities.ids) {
      const auto curve = sketch3->sketch->curve(id);
      if (!curve) continue;
      // A thousandth of the curve's length, so the work per curve doesn't depend on its size: a
      // curve 50 long is flattened to within 0.05.
      const double tolerance = 0.001 * curve->length();
      // Written as a negation so that NaN is caught along with zero length. Such a curve adds just
      // its start point.
      if (!(tolerance > 0.0) || !std::isfinite(tolerance)) {
        const auto p = curve->at(0.0);
        box.grow(cadkernel::math::Vec3{p.x, p.y, p.z});
        continue;
      }
      for (const auto& p : curve->flatten(tolerance)) box.grow(cadkernel::math::Vec3{p.x, p.y, p.z});
    }
  }
}

}  // namespace

// The box of what the front design shows. A scene with a box settles it; otherwise, as in a design
// that has only sketches, the outlines of the visible sketches are gathered. Empty when the tab is
// an assembly, has no engine or draws nothing.
std::optional<model::Box> shown_bounds(const AppState& state) {
  const auto* doc = state.front_doc();
  if (!doc) return std::nullopt;
  // An assembly's scene box comes with its engine.
  if (const auto it = state.assemblies.find(doc->id); it != state.assemblies.end() && it->second) return std::nullopt;
  const DesignDoc* engine = design_of(state, doc->id);
  if (!engine) return std::nullopt;
  if (engine->scene) {
    if (const auto box = engine->scene->bbox()) return narrowed(*box);
  }
  const auto& part = engine->part();
  const auto& visible = part.state.feature_visible.get();
  cadkernel::math::BBox box;
  for (std::size_t i = 0; i < part.state.features.size(); ++i) {
    const auto& feature = part.state.features[i];
    bool shown = true;
    // An explicit visibility entry wins. Without one, a sketch shows only until another feature is
    // built on it, and other features count as shown.
    if (const auto entry = visible.find(feature.id); entry != visible.end()) {
      shown = entry->second;
    } else if (feature.kind.as<ombric_part::feature::FeatureKind::Sketch>() != nullptr) {
      shown = part.children(feature.id).empty();
    }
    if (shown) grow_by_outlines(part, i, box);
  }
  if (box.is_empty()) return std::nullopt;
  return narrowed(box);
}

// Like `shown_bounds`, but with an answer in each case: the tab's own model when the design has no
// box, and a default box without a tab.
model::Box bounds(const AppState& state) {
  if (auto box = shown_bounds(state)) return *box;
  const auto* doc = state.front_doc();
  return doc ? doc->model.bounds() : model::Box{};
}

// Asks the engine for a display mesh that suits the zoom. The value passed is the height of one
// pixel as a share of the part's diagonal: camera height 300 over 600 pixels is 0.5, and for a
// diagonal of 1000 that gives 0.0005.
void refine_view(AppState& state, std::array<float, 2> size) {
  const auto* doc = state.front_doc();
  DesignDoc* engine = design_mut(state);
  if (doc == nullptr || engine == nullptr || !engine->scene || !(size[1] > 0.0f)) return;
  const auto box = engine->scene->bbox();
  if (!box || box->is_empty()) return;
  const double diagonal = (box->max - box->min).length();
  const double t = static_cast<double>(doc->camera.height) / static_cast<double>(size[1]) / diagonal;
  // A part of zero diagonal divides by zero, and a camera height of 0 gives 0; neither reaches the
  // engine.
  if (std::isfinite(t) && t > 0.0) engine->refine(t);
}

std::optional<std::string> pick_label(const AppState& state, const ombric_core::selection::item::Item& item) {
  using ombric_core::selection::item::Item;
  using ombric_core::selection::item::PlaneItem;
  // Placed parts and mates are named by the assembly engine.
  if (std::holds_alternative<Item::Occurrence>(item.value) || std::holds_alternative<Item::Mate>(item.value)) {
    return std::nullopt;
  }
  const DesignDoc* engine = design(state);
  if (!engine) return std::nullopt;
  const auto& part = engine->part();
  // An id the part no longer has gives no label instead of a made-up name.
  const auto name = [&](std::uint64_t id) -> std::optional<std::string> {
    if (!part.state.find(id)) return std::nullopt;
    return part.row_name(id);
  };
  if (const auto* f = std::get_if<Item::Feature>(&item.value)) return name(f->id);
  if (const auto* s = std::get_if<Item::Sketch>(&item.value)) return name(s->id);
  if (const auto* plane = std::get_if<Item::Plane>(&item.value)) {
    // A plane that isn't a datum feature has no row to take a name from, so it falls through to
    // the engine's own label.
    if (const auto* datum = std::get_if<PlaneItem::Datum>(&plane->plane.value)) return name(datum->feature);
  }
  return engine->label(item);
}

// Removes selected features, sketches, regions and sketch entities whose feature has left the
// part. It needs only the feature list, so it can run before a rebuild; picks of faces and edges
// are left to `drop_lost_picks`, which waits for the built part.
void prune_selection(AppState& state) {
  const DesignDoc* engine = design(state);
  if (!engine) return;
  const auto& part = engine->part();
  using ombric_core::selection::item::Item;
  const auto gone = [&](const Item& item) {
    std::optional<std::uint64_t> id;
    if (const auto* f = std::get_if<Item::Feature>(&item.value)) id = f->id;
    if (const auto* s = std::get_if<Item::Sketch>(&item.value)) id = s->id;
    if (const auto* r = std::get_if<Item::Region>(&item.value)) id = r->sketch;
    if (const auto* e = std::get_if<Item::SketchEntity>(&item.value)) id = e->entity.sketch;
    return id && !part.state.find(*id);
  };
  // The front tab exists here, since `design` found the engine through it.
  std::erase_if(state.front_doc()->selection, gone);
}

// Runs `edit` on the part as one transaction. On failure the state, ids, redo list and revision
// return to what they were and the error is passed on; on success the change becomes a single undo
// step, however many calls the edit made.
std::expected<void, std::string> edit_part(AppState& state, const EditStep& step, const Edit& edit) {
  const auto* front = state.front_doc();
  const std::optional<DocId> id = step.doc ? step.doc : (front ? std::optional<DocId>(front->id) : std::nullopt);
  DesignDoc* engine = id ? design_of(state, *id) : nullptr;
  if (!engine) return std::unexpected(std::string(NOT_ON_KERNEL));
  ombric_part::part::Part& part = engine->doc.part;

  // Both lists are read before the edit, so they describe the design as it was.
  std::vector<std::uint64_t> hurt_before = hurt(*engine);
  std::vector<std::uint64_t> waiting_before = waiting(*engine);
  const std::uint64_t revision = part.revision;
  // This copy serves twice: it is put back if the edit fails, and becomes the undo step if it
  // succeeds.
  ombric_part::part::State model = part.state;
  const std::uint64_t next_id = part.next_id;
  const std::size_t undo_length = part.undo.size();
  std::vector<ombric_part::part::Step> redo = part.redo;

  auto done = edit(part);
  // Undo steps pushed by the part's own methods are cut off. With 5 steps before and 3 pushed, the
  // list shrinks from 8 to 5 and gains one below. The minimum keeps `resize` from adding empty
  // steps if the edit shortened the list.
  part.undo.resize(std::min(part.undo.size(), undo_length));

  if (!done) {
    // Has to come before the state is moved back, as it compares the two. Results from this
    // feature on may belong to the abandoned state if the edit rebuilt the part; the minimum keeps
    // an earlier mark that is still due.
    part.first_changed = std::min(part.first_changed, ombric_part::part::first_change(model, part.state));
    part.state = std::move(model);
    part.next_id = next_id;
    part.redo = std::move(redo);
    part.revision = revision;
    const std::size_t active = part.state.active_count();
    // A rebuild is asked for only when the results still valid don't reach all active features:
    // with 6 active and the first change at index 4, the last two are due.
    if (std::min(part.results.size(), part.first_changed) < active) engine->changed();
    return done;
  }

  const bool same = part.state == model;
  if (same) {
    part.revision = revision;
  } else {
    // The move empties `model`, so it comes after the comparison above.
    part.undo.push_back(ombric_part::part::Step{std::move(model), step.label, step.author});
    // One up from the old number whatever the edit did to it: 12 becomes 13 even if the edit left
    // 15.
    part.revision = revision + 1;
  }
  engine->doc.changed();
  engine->changed();
  if (!same) engine->synced(step.author, step.label);

  // A step marked `health` leaves no baseline, notice or window history entry, though the part's
  // own undo step is kept.
  if (!same && !step.health) {
    auto& baseline = state.design_records.baseline;
    // Edits made before the design settles share the first one's baseline. If a second follows
    // quickly, a feature the first one broke is still reported as new. An edit in another design
    // replaces the baseline.
    if (!baseline || baseline->doc != *id) baseline = Baseline{*id, std::move(hurt_before), std::move(waiting_before)};
    const std::string& history = step.history_label ? *step.history_label : step.label;
    if (!step.quiet) {
      state.toast_with(step.notice ? *step.notice : news(step.label),
                       std::pair<std::string, action::Action>{"Undo \u2318Z", action::Undo{}});
    }
    // Recorded for quiet steps too: `quiet` suppresses only the notice, not the entry in the
    // window's history.
    state.record_for(*id, history::DesignStep{true}, history, said_with(design_list(), "Undid", history));
  }
  return done;
}

// Adds an imported feature to the given design, names the parts it makes and records its origin,
// all in one undo step. Without a `notice` the step is quiet.
std::expected<std::uint64_t, std::string> edit_part_in(AppState& state, DocId doc, std::string label,
                                                       std::string author, std::string history,
                                                       std::optional<std::string> notice, Imported feature) {
  using ombric_part::part::Part;
  const DesignDoc* engine = design_of(state, doc);
  const Part::Evaluate evaluate = engine ? engine->services.evaluate : Part::Evaluate{};
  EditStep step{.doc = doc, .label = std::move(label), .author = author, .history_label = std::move(history)};
  step.quiet = !notice;
  step.notice = std::move(notice);
  return edit_part_with<std::uint64_t>(state, step, [&](Part& part) -> std::expected<std::uint64_t, std::string> {
    auto id = part.add_bound(feature.name, std::move(feature.kind), feature.bindings);
    if (!id) return id;
    // Bodies get their keys only when the feature is built, so names to assign call for a rebuild
    // inside the edit. Without names that cost is skipped.
    if (!feature.part_names.empty()) {
      if (evaluate) {
        part.rebuild_with({}, evaluate);
      } else {
        part.rebuild_with({});
      }
      const auto at = part.state.find(*id);
      // A copy, since naming parts changes the part while the loop runs. It is empty when the
      // feature has no result, and then no name is set.
      const std::vector<ombric_part::feature::BodyKey> keys =
          at && *at < part.results.size() ? part.results[*at].new_keys : std::vector<ombric_part::feature::BodyKey>{};
      // Names and bodies are paired by position up to the shorter list; a gap in the names leaves
      // that body with its default.
      for (std::size_t k = 0; k < keys.size() && k < feature.part_names.size(); ++k) {
        if (!feature.part_names[k]) continue;
        const std::string wanted = base::lower(*feature.part_names[k]);
        // Listed afresh each round so that names just given count as taken. For "Lid" and "lid"
        // the first is set and the second skipped, as case is ignored.
        const auto parts = part.parts();
        const bool taken =
            std::ranges::any_of(parts, [&](const auto& info) { return base::lower(info.name) == wanted; });
        if (taken) continue;
        // A refused name fails the edit as a whole, not just the naming.
        if (auto named = part.set_part_name(keys[k], *feature.part_names[k]); !named) {
          return std::unexpected(std::move(named.error()));
        }
      }
    }
    if (auto made = part.set_provenance(*id, author, std::nullopt); !made) return std::unexpected(std::move(made.error()));
    return *id;
  });
}

// Adds a 3D sketch to the front design without a success notice. A failure is both shown as a
// notice and returned.
std::expected<std::uint64_t, std::string> edit_part_quietly(AppState& state, std::string label,
                                                            ombric_sketch::sketch3d::model::Sketch3 sketch) {
  using ombric_part::feature::FeatureKind;
  const EditStep step{.label = std::move(label), .quiet = true};
  auto done = edit_part_with<std::uint64_t>(
      state, step, [&](ombric_part::part::Part& part) -> std::expected<std::uint64_t, std::string> {
        return part.add_bound("3D Sketch", FeatureKind(FeatureKind::Sketch3D(std::move(sketch))), {});
      });
  if (!done) state.toast(done.error());
  return done;
}

// Hides all bodies but `key` in one undoable step. The key is checked against the last result
// first, so a body that has since gone gives an error before anything is edited.
std::expected<void, std::string> show_only_body(AppState& state, ombric_part::feature::BodyKey key) {
  const DesignDoc* engine = design(state);
  if (!engine) return std::unexpected(std::string(NOT_ON_KERNEL));
  const auto& part = engine->part();
  const auto& keys =
      part.results.empty() ? std::vector<ombric_part::feature::BodyKey>{} : part.results.back().body_keys;
  if (std::ranges::find(keys, key) == keys.end())
    return std::unexpected(std::string("That part isn't in the design now"));
  EditStep step;
  // The quotes are for the stored label; `news` drops them, giving "Showing only Lid".
  step.label = "Show only '" + part.part_name(key) + "'";
  return edit_part(state, step, [key](ombric_part::part::Part& p) -> std::expected<void, std::string> {
    // There is a last result here, since the key was found in it above. Each body gets a flag, so
    // those hidden earlier are covered as well.
    std::vector<std::pair<ombric_part::feature::BodyKey, bool>> flags;
    for (const auto& k : p.results.back().body_keys) flags.emplace_back(k, k == key);
    return p.set_bodies_visible(flags);
  });
}

std::string display_name(const ombric_part::part::Part& part, std::uint64_t id) { return part.feature_label(id); }

}  // namespace tarnel_fe::state::design
