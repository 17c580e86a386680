// Starting a sketch from the picks, re-opening a sketch feature and the sketch through a corner.
#include "tarnel_fe/sketch/start.hpp"

#include <span>
#include <utility>
#include <variant>

#include "ombric_core/form.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/refs.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/navigator/look.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/design.hpp"

namespace tarnel_fe::sketch {

namespace {

namespace fk = ombric_part::feature;
using ombric_core::selection::Pick;
using ombric_core::selection::item::PlaneItem;
using ombric_core::sketch_mode::SketchSession;

// Handed to StandardPlane::placement when no pick gives a plane to sketch on.
constexpr std::size_t kTopPlane = 1;
// Starts with a space because through_corner puts the item's label directly in front of it.
constexpr std::string_view kNotAPlane =
    " isn't a plane \u00b7 pick the datum plane or sketch the sketch through the corner lies parallel to, or a face "
    "or plane to sketch on";
constexpr std::string_view kCornerPrompt =
    "Sketch through the corner \u00b7 pick the datum plane or sketch it lies parallel to, or a face to sketch on "
    "\u00b7 esc Cancel";
constexpr std::string_view kCornerAsk = "Pick the datum plane or sketch the sketch through the corner lies parallel to";

const Pick* pick_of(const Item& item) {
  const auto* p = std::get_if<Item::Pick>(&item.value);
  return p == nullptr ? nullptr : &p->pick;
}

// A pick that isn't a face counts as a corner, so an edge qualifies as well as a vertex. start
// later turns an edge into one of its ends.
bool is_corner(const Item& item) {
  const Pick* p = pick_of(item);
  return p != nullptr && !std::holds_alternative<Pick::Face>(p->value);
}

bool is_standard(const Item& item) {
  const auto* plane = std::get_if<Item::Plane>(&item.value);
  return plane != nullptr && std::holds_alternative<PlaneItem::Standard>(plane->plane.value);
}

// The feature a plane feature, feature item or sketch item names.
std::optional<std::uint64_t> named_feature(const Item& item) {
  if (const auto* f = std::get_if<Item::Feature>(&item.value)) return f->id;
  if (const auto* s = std::get_if<Item::Sketch>(&item.value)) return s->id;
  // Only a datum plane comes from a feature. A standard plane has no id to return and falls
  // through to nullopt.
  if (const auto* plane = std::get_if<Item::Plane>(&item.value)) {
    if (const auto* datum = std::get_if<PlaneItem::Datum>(&plane->plane.value)) return datum->feature;
  }
  return std::nullopt;
}

// The feature's last rebuild made a plane.
bool makes_plane(const ombric_part::part::Part& part, std::uint64_t feature) {
  // The first result with this id decides. A feature that has no result counts as making no plane.
  for (const auto& result : part.results) {
    if (result.feature_id == feature) return result.plane.has_value();
  }
  return false;
}

const ombric_part::part::Part* front_part(const state::AppState& app) {
  const auto* design = state::design::design(app);
  return design == nullptr ? nullptr : &design->part();
}

// The span borrows the bodies held by the part's last result, so it must not be kept across a
// change to the part. It is empty when there are no results or the last one has no bodies.
std::span<const cadkernel::topo::Solid> last_bodies(const ombric_part::part::Part& part) {
  if (part.results.empty() || !part.results.back().bodies) return {};
  return *part.results.back().bodies;
}

// The first corner among the front document's picks.
const Item* first_corner(const state::document::Document& doc) {
  // The pointer returned leads into the document's selection and dies when that selection is
  // reassigned.
  for (const Item& item : doc.selection) {
    if (is_corner(item)) return &item;
  }
  return nullptr;
}

// "{label}", else the item's kind word and the number it names.
std::string item_label(const state::AppState& app, const Item& item) {
  if (auto label = state::design::pick_label(app, item)) return std::move(*label);
  std::string out(ombric_core::selection::item::singular(item.kind()));
  if (const auto id = named_feature(item)) out += " " + std::to_string(*id);
  return out;
}

}  // namespace

// Turns one item into a plane to sketch on, or nullopt if it can't serve. Faces must be flat in
// the last result's bodies, standard planes map directly, and other features must exist, not be
// sketches and have made a plane.
std::optional<fk::Placement> placement_of(const state::AppState& app, const Item& item) {
  const ombric_part::part::Part* part = front_part(app);
  if (const Pick* p = pick_of(item)) {
    const auto* face = std::get_if<Pick::Face>(&p->value);
    if (face == nullptr || part == nullptr) return std::nullopt;
    if (!ombric_part::refs::face_plane(last_bodies(*part), face->face)) return std::nullopt;
    return fk::Placement{fk::Placement::Face{face->face}};
  }
  if (const auto* plane = std::get_if<Item::Plane>(&item.value)) {
    if (const auto* standard = std::get_if<PlaneItem::Standard>(&plane->plane.value)) {
      return ombric_core::form::StandardPlane::placement(standard->plane.value);
    }
  }
  // Sketch items stop here even though named_feature would give their id. A sketch can only lend
  // its plane's direction to a placement through a corner, which start handles itself.
  if (!std::holds_alternative<Item::Plane>(item.value) && !std::holds_alternative<Item::Feature>(item.value)) {
    return std::nullopt;
  }
  const auto id = named_feature(item);
  if (!id || part == nullptr) return std::nullopt;
  const auto at = part->state.find(*id);
  // A feature item can name a sketch too, so the kind is checked again on the feature itself.
  if (!at || part->state.features[*at].kind.as<fk::FeatureKind::Sketch>() != nullptr) return std::nullopt;
  if (!makes_plane(*part, *id)) return std::nullopt;
  return fk::Placement{fk::Placement::Datum{*id}};
}

// Standard planes are turned away first because placement_of would accept them. What remains is a
// face, datum plane or feature that can carry a sketch.
bool flat_face(const state::AppState& app, const Item& item) {
  if (is_standard(item)) return false;
  const bool kind = pick_of(item) != nullptr || std::holds_alternative<Item::Feature>(item.value) ||
                    std::holds_alternative<Item::Plane>(item.value);
  return kind && placement_of(app, item).has_value();
}

// There are three outcomes: nullopt when no part is in front, an error text when the session can't
// start, and otherwise whatever host returns for the new session.
std::optional<std::expected<SketchFrame, std::string>> start(state::AppState& app) {
  // 1.
  const ombric_part::part::Part* part = front_part(app);
  auto* doc = app.front_doc();
  if (part == nullptr || doc == nullptr) return std::nullopt;
  // 2.
  std::optional<fk::Placement> chosen;
  // The first pick that can carry a sketch wins, and later ones are ignored. With no such pick,
  // the default plane is used.
  for (const Item& item : doc->selection) {
    if ((chosen = placement_of(app, item))) break;
  }
  fk::Placement placement = chosen ? std::move(*chosen) : ombric_core::form::StandardPlane::placement(kTopPlane);
  // 3.
  const Item* corner = first_corner(*doc);
  const Pick* vertex = corner == nullptr ? nullptr : pick_of(*corner);
  // 4. A placement passes through a vertex: an edge's is its first end's, which puts the whole edge in the
  // plane whenever the edge lies parallel to it.
  std::optional<fk::VertexRef> through;
  if (vertex != nullptr) {
    if (const auto* at = std::get_if<Pick::Vertex>(&vertex->value)) {
      through = at->vertex;
    } else if (const auto* along = std::get_if<Pick::Edge>(&vertex->value)) {
      const auto bodies = last_bodies(*part);
      // Both indices are checked against the last bodies before use. An edge that doesn't resolve
      // leaves through empty, and the placement chosen above stands.
      if (const auto found = part->resolve_edge(along->edge);
          found && found->body < bodies.size() && found->index < bodies[found->body].edges.size())
        through = part->vertex_ref(found->body, bodies[found->body].edges[found->index].v0);
    }
  }
  if (through) {
    // A corner only counts together with a feature that made a plane, and sketches are allowed
    // here. With a vertex and sketch 4 picked, the default plane chosen above is replaced by a
    // placement through the vertex, parallel to sketch 4. With a vertex alone, the default plane
    // stays.
    for (const Item& item : doc->selection) {
      const auto id = named_feature(item);
      if (!id || !makes_plane(*part, *id)) continue;
      placement = fk::Placement{fk::Placement::Vertex{*through, *id}};
      break;
    }
  }
  // 5.
  auto session = SketchSession::start(*part, placement);
  if (!session) {
    // An empty error would leave the user without a reason, so NO_PLANE stands in for it.
    return std::unexpected(session.error().empty() ? std::string(NO_PLANE) : std::move(session.error()));
  }
  // 6.
  doc->new_sketch_name.reset();
  return host(app, std::move(*session));
}

// Opens an existing sketch feature for editing. The document changes only after both the session
// and its framing succeed, so a refusal leaves its mode, picks and armed tool as they were.
bool edit(state::AppState& app, std::uint64_t feature) {
  // 1.
  const ombric_part::part::Part* part = front_part(app);
  if (part == nullptr || app.front_doc() == nullptr) return false;
  const auto at = part->state.find(feature);
  if (!at) return false;
  // 2. A sketch without a name of its own is called as the tree calls it.
  const std::string& stored = part->state.features[*at].name;
  // Copied before the session is handed to host, so the name no longer depends on the part's
  // storage.
  const std::string name = stored.empty() ? navigator::look::name(*part, feature).value_or(stored) : stored;
  const std::size_t position = *at;
  // 3.
  auto session = SketchSession::begin(*part, feature);
  if (!session) {
    app.run(state::action::Refuse{std::move(session.error())});
    return false;
  }
  // 4.
  auto framing = host(app, std::move(*session));
  if (!framing) {
    app.run(state::action::Refuse{std::move(framing.error())});
    return false;
  }
  // 5.
  app.sketches.finished.reset();
  auto* doc = app.front_doc();
  doc->sketch_plane = std::move(*framing);
  doc->new_sketch_name = name;
  // This is the feature's position in the part's list, not its id.
  doc->sketch = position;
  doc->armed.reset();
  doc->selection.clear();
  doc->mode = state::document::Mode::Sketch;
  return true;
}

// Tells whether a click on the item belongs to the corner flow. Corners do; other items do only
// once a corner is picked, and faces and standard planes are left out.
bool takes_through_corner(const state::AppState& app, const Item& item) {
  if (is_corner(item)) return true;
  const auto* doc = app.front_doc();
  if (doc == nullptr || first_corner(*doc) == nullptr) return false;
  if (pick_of(item) != nullptr || is_standard(item)) return false;
  // Items without a placement are accepted on purpose: through_corner then either uses a sketch's
  // plane or refuses the item with a message.
  if (!placement_of(app, item)) return true;
  const ombric_part::part::Part* part = front_part(app);
  const auto id = named_feature(item);
  return part != nullptr && id && makes_plane(*part, *id);
}

// Returns true only when the selection holds both a corner and a plane feature, ready for start.
// Picking a corner returns false, since the plane is still to come, and drops the earlier picks.
bool through_corner(state::AppState& app, const Item& item) {
  auto* doc = app.front_doc();
  if (doc == nullptr) return false;
  if (is_corner(item)) {
    doc->selection = {item};
    return false;
  }
  const Item* corner = first_corner(*doc);
  if (corner == nullptr) return false;
  const ombric_part::part::Part* part = front_part(app);
  const auto id = named_feature(item);
  if (part != nullptr && id && makes_plane(*part, *id)) {
    // The braces copy both items before the old selection is replaced, which matters because
    // corner points into that selection. It must not be used after this line.
    doc->selection = {*corner, item};
    return true;
  }
  app.run(state::action::Refuse{item_label(app, item) + std::string(kNotAPlane)});
  return false;
}

std::optional<std::string> corner_prompt(const state::AppState& app) {
  const auto* doc = app.front_doc();
  if (doc == nullptr || first_corner(*doc) == nullptr) return std::nullopt;
  return std::string(kCornerPrompt);
}

// Narrower than corner_prompt: besides a picked corner, the document must be in Part mode with the
// Sketch command armed.
std::optional<std::string> corner_ask(const state::AppState& app) {
  const auto* doc = app.front_doc();
  if (doc == nullptr || first_corner(*doc) == nullptr) return std::nullopt;
  if (doc->mode != state::document::Mode::Part || !doc->armed || doc->armed->command != "Sketch") return std::nullopt;
  return std::string(kCornerAsk);
}

}  // namespace tarnel_fe::sketch
