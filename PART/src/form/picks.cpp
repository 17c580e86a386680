// Pick slots through the schema: where each slot stores in a feature kind, reading and storing its
// references with their checks, one-entry edits, and switching a feature to another method of its family.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "feature/descriptor.hpp"
#include "is.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/form.hpp"
#include "ombric_part/schema.hpp"

namespace ombric_part::feature {

namespace {

using FK = FeatureKind;
using form::Ref;
using schema::PickType;

using form_detail::is;

using LineTarget = descriptor::Line;
using FaceThicknesses = std::vector<std::pair<FaceRef, double>>;

// The value a pick slot stores into in the kind's current state; monostate when it has none there.
using Target = std::variant<std::monostate, std::uint64_t*, std::optional<std::uint64_t>*, FK::Ids*, region::RegionKey*,
                            FK::Regions*, Section*, std::vector<Section>*, FaceRef*, FK::Faces*, FaceThicknesses*,
                            EdgeRef*, FK::Edges*, VertexRef*, std::array<VertexRef, 3>*, Placement*, AxisRef*,
                            std::optional<AxisRef>*, Axis*, Vec3*, LineTarget, interface::Connector*>;

// Finds the field the first pick slot of the name stores into.
struct PickFinder : descriptor::Ignore {
  std::string_view slot;
  // Stays monostate when the walk does not offer the slot; read() then gives an empty list and
  // write() does nothing.
  Target found;
  bool seen = false;
  explicit PickFinder(std::string_view slot_) : slot(slot_) {}

  // Keeps the address of the field inside the walked kind, so the target is usable only while that
  // kind holds the same alternative.
  template <class T>
  void pick(std::string_view name, T& field) {
    // Stops the build when a descriptor offers a field type that Target does not list. A type
    // added to Target also needs a branch in write(), which passes over unmatched types without an
    // error.
    static_assert(std::is_constructible_v<Target, T*>, "every pick slot stores into a field a pick can fill");
    if (seen || name != slot) return;
    seen = true;
    found = &field;
  }
  // A line is spread over two fields, its origin and its direction, so it arrives as a pair of
  // pointers and is kept by value rather than by address.
  void pick(std::string_view name, LineTarget line) {
    if (seen || name != slot) return;
    seen = true;
    found = line;
  }
};

// Unset references: no feature has id 0, and a zero vector is no direction.
bool blank(std::uint64_t id) { return id == 0; }
// Unset means equal to a default-built reference; the same test serves the edge, vertex, axis and
// connector overloads below.
bool blank(const FaceRef& f) { return f == FaceRef{}; }
bool blank(const EdgeRef& e) { return e == EdgeRef{}; }
bool blank(const VertexRef& v) { return v == VertexRef{}; }
bool blank(const AxisRef& a) { return a == AxisRef{}; }
bool blank(const interface::Connector& c) {
  return c == interface::Connector {};
}
bool blank(const Vec3& v) { return v == Vec3{}; }
// The direction alone decides: an axis with an origin but a zero direction still counts as unset.
bool blank(const Axis& a) { return a.dir == Vec2{}; }
bool blank(const region::RegionKey& key) { return key.pairs.empty(); }
// Both parts must be missing. A section that names a sketch but no region yet is still shown.
bool blank(const Section& s) { return s.sketch == 0 && s.region.pairs.empty(); }

// A face as the slot shows it: one face of a body in a body slot.
Ref face_ref(const FaceRef& f, PickType type) {
  if (type == PickType::Body) return Ref::Body{f};
  return Ref::Face{f};
}

// One overload per stored type lets read() wrap any field in the same way. The pick type makes a
// difference for plain faces only, which a body slot shows as a body; the other overloads ignore
// it.
Ref ref_of(std::uint64_t id, PickType) { return Ref::Feature{id}; }
Ref ref_of(const region::RegionKey& key, PickType) { return Ref::Region{key}; }
Ref ref_of(const Section& s, PickType) { return Ref::Section{s.sketch, s.region}; }
Ref ref_of(const FaceRef& f, PickType type) { return face_ref(f, type); }
Ref ref_of(const std::pair<FaceRef, double>& f, PickType) { return Ref::FaceThickness{f.first, f.second}; }
Ref ref_of(const EdgeRef& e, PickType) { return Ref::Edge{e}; }
Ref ref_of(const VertexRef& v, PickType) { return Ref::Vertex{v}; }
Ref ref_of(const Placement& p, PickType) { return Ref::Placement{p}; }
Ref ref_of(const AxisRef& a, PickType) { return Ref::Axis{a}; }
Ref ref_of(const Axis& a, PickType) { return Ref::SketchAxis{a}; }
Ref ref_of(const Vec3& v, PickType) { return Ref::Direction{v}; }
Ref ref_of(const interface::Connector& c, PickType) { return Ref::Point{c}; }

// Turns a target into the list of refs it holds, without changing it. Single fields, optionals,
// lists and the two-part line all end up in the same form.
std::vector<Ref> read(const Target& t, PickType type) {
  std::vector<Ref> out;
  const auto one = [&](const auto& v) {
    // A type that blank() cannot take has no unset state here, so its value is always listed.
    if constexpr (requires { blank(v); })
      if (blank(v)) return;
    out.push_back(ref_of(v, type));
  };
  std::visit(
      [&](const auto& p) {
        using P = std::remove_cvref_t<decltype(p)>;
        if constexpr (is<P, std::monostate>) {
        } else if constexpr (is<P, LineTarget>) {
          // A line with a zero direction is unset, whatever its origin says.
          if (!blank(*p.direction)) out.push_back(Ref::Line{*p.origin, *p.direction});
        } else if constexpr (is<P, std::optional<std::uint64_t>*> || is<P, std::optional<AxisRef>*>) {
          if (*p) one(**p);
        } else if constexpr (requires { p->begin(); }) {
          // Blank entries are dropped, so a position in the result can differ from the position in
          // the stored list: with the first of three points unset, the second one comes out at
          // index 0.
          for (const auto& v : *p) one(v);
        } else {
          one(*p);
        }
      },
      t);
  return out;
}

// The payload of an accepted ref in the field's type; nothing for a ref of another shape.
struct Convert {
  // Borrows the ref, so a Convert is good only for the conversion it is made for.
  const Ref& r;
  std::optional<std::uint64_t> id() const { return r.id(); }
  std::optional<FaceRef> face() const { return r.face(); }
  std::optional<EdgeRef> edge() const { return r.edge(); }
  std::optional<VertexRef> vertex() const { return r.vertex(); }
  template <class K>
  const K* as() const {
    return std::get_if<K>(&r.kind);
  }
};

// Writes the first ref into a single field. With no refs, or with one that does not convert, the
// field keeps its old value, so clearing an optional field has to be done by the caller.
template <class F, class Pick>
void first_of(std::span<const Ref> refs, F& field, Pick pick) {
  if (refs.empty()) return;
  if (auto v = pick(Convert{refs.front()})) field = std::move(*v);
}

// Replaces the whole list, so no refs means an empty list. Refs that do not convert are left out.
// The new list is built aside and moved in at the end, so a failed allocation leaves the old one
// intact.
template <class F, class Pick>
void all_of(std::span<const Ref> refs, std::vector<F>& field, Pick pick) {
  std::vector<F> values;
  for (const Ref& r : refs)
    if (auto v = pick(Convert{r})) values.push_back(std::move(*v));
  field = std::move(values);
}

// A plane slot takes either a full placement or the bare id of a feature, and the id is stored as
// a datum placement.
std::optional<Placement> placement_of(const Convert& c) {
  if (const auto* p = c.as<Ref::Placement>()) return p->placement;
  if (const auto id = c.id()) return Placement::Datum{*id};
  return std::nullopt;
}

// Expects refs that set_picks has already checked. One of the wrong shape is dropped without a
// message, so a caller that skips the checks would not learn that nothing was stored.
void write(const Target& t, std::span<const Ref> refs) {
  const auto id = [](const Convert& c) { return c.id(); };
  const auto face = [](const Convert& c) { return c.face(); };
  const auto edge = [](const Convert& c) { return c.edge(); };
  const auto vertex = [](const Convert& c) { return c.vertex(); };
  const auto key = [](const Convert& c) -> std::optional<region::RegionKey> {
    if (const auto* r = c.as<Ref::Region>()) return r->key;
    return std::nullopt;
  };
  const auto section = [](const Convert& c) -> std::optional<Section> {
    if (const auto s = c.r.section()) return Section{s->first, s->second};
    return std::nullopt;
  };
  const auto axis = [](const Convert& c) -> std::optional<AxisRef> {
    if (const auto* a = c.as<Ref::Axis>()) return a->axis;
    return std::nullopt;
  };
  std::visit(
      [&](const auto& p) {
        using P = std::remove_cvref_t<decltype(p)>;
        if constexpr (is<P, std::uint64_t*>) {
          first_of(refs, *p, id);
        } else if constexpr (is<P, std::optional<std::uint64_t>*>) {
          // No refs clears an optional field. The reset is needed because first_of leaves the
          // field alone when the list is empty.
          if (refs.empty()) p->reset();
          first_of(refs, *p, id);
        } else if constexpr (is<P, FK::Ids*>) {
          all_of(refs, *p, id);
        } else if constexpr (is<P, region::RegionKey*>) {
          first_of(refs, *p, key);
        } else if constexpr (is<P, FK::Regions*>) {
          all_of(refs, *p, key);
        } else if constexpr (is<P, Section*>) {
          form::set(*p, refs, true);
        } else if constexpr (is<P, std::vector<Section>*>) {
          all_of(refs, *p, section);
        } else if constexpr (is<P, FaceRef*>) {
          first_of(refs, *p, face);
        } else if constexpr (is<P, FK::Faces*>) {
          all_of(refs, *p, face);
        } else if constexpr (is<P, FaceThicknesses*>) {
          all_of(refs, *p, [](const Convert& c) { return c.r.face_thickness(); });
        } else if constexpr (is<P, EdgeRef*>) {
          first_of(refs, *p, edge);
        } else if constexpr (is<P, FK::Edges*>) {
          all_of(refs, *p, edge);
        } else if constexpr (is<P, VertexRef*>) {
          first_of(refs, *p, vertex);
        } else if constexpr (is<P, std::array<VertexRef, 3>*>) {
          std::vector<VertexRef> points;
          all_of(refs, points, vertex);
          // The three points are replaced together or not at all: with any other number the array
          // keeps its old points.
          if (points.size() == 3) std::copy(points.begin(), points.end(), p->begin());
        } else if constexpr (is<P, Placement*>) {
          first_of(refs, *p, placement_of);
        } else if constexpr (is<P, AxisRef*>) {
          first_of(refs, *p, axis);
        } else if constexpr (is<P, std::optional<AxisRef>*>) {
          if (refs.empty()) p->reset();
          first_of(refs, *p, axis);
        } else if constexpr (is<P, Axis*>) {
          first_of(refs, *p, [](const Convert& c) -> std::optional<Axis> {
            if (const auto* a = c.as<Ref::SketchAxis>()) return a->axis;
            return std::nullopt;
          });
        } else if constexpr (is<P, Vec3*>) {
          first_of(refs, *p, [](const Convert& c) -> std::optional<Vec3> {
            if (const auto* d = c.as<Ref::Direction>()) return d->direction;
            return std::nullopt;
          });
        } else if constexpr (is<P, LineTarget>) {
          if (refs.empty()) return;
          // Origin and direction are written as a pair, so the line cannot mix an old origin with
          // a new direction.
          if (const auto* l = std::get_if<Ref::Line>(&refs.front().kind)) {
            *p.origin = l->origin;
            *p.direction = l->direction;
          }
        } else if constexpr (is<P, interface::Connector*>) {
          first_of(refs, *p, [](const Convert& c) -> std::optional<interface::Connector> {
            if (const auto* pt = c.as<Ref::Point>()) return pt->point;
            return std::nullopt;
          });
        }
      },
      t);
}

// Whether a slot of the pick type takes the ref.
bool accepts(PickType type, const Ref& r) {
  using T = PickType;
  // Each Ref alternative needs a line in this visitor. One without a line would make the lambda
  // return void for it, which std::visit rejects because the results must share one type.
  return std::visit(
      [type](const auto& k) {
        using K = std::remove_cvref_t<decltype(k)>;
        // A bare feature id serves several slot types; in a plane slot placement_of turns it into
        // a datum.
        if constexpr (is<K, Ref::Feature>)
          return type == T::Sketch || type == T::Path || type == T::Feature || type == T::Plane;
        if constexpr (is<K, Ref::Region>) return type == T::Region;
        if constexpr (is<K, Ref::Section>) return type == T::Section;
        // Only the shape of the ref is compared. A face passes for a cylindrical slot without its
        // geometry being looked at, and the same goes for straight and circular edges below.
        if constexpr (is<K, Ref::Face>) return type == T::Face || type == T::CylindricalFace || type == T::Entity;
        if constexpr (is<K, Ref::FaceThickness>) return type == T::FaceThickness;
        if constexpr (is<K, Ref::Edge>)
          return type == T::Edge || type == T::StraightEdge || type == T::CircularEdge || type == T::Entity;
        if constexpr (is<K, Ref::Vertex>) return type == T::Vertex || type == T::Entity;
        if constexpr (is<K, Ref::Placement>) return type == T::Plane;
        if constexpr (is<K, Ref::Axis>) return type == T::Axis;
        if constexpr (is<K, Ref::SketchAxis>) return type == T::SketchAxis;
        if constexpr (is<K, Ref::Direction>) return type == T::Direction;
        if constexpr (is<K, Ref::Line>) return type == T::Line;
        if constexpr (is<K, Ref::Point>) return type == T::Point;
        if constexpr (is<K, Ref::Body>) return type == T::Body;
      },
      r.kind);
}

// Whether every number a pick holds is finite: points, hints, planes, thicknesses.
bool finite_pick(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// A missing hint holds no numbers, so it passes.
bool finite_pick(const std::optional<Vec3>& hint) { return !hint || finite_pick(*hint); }
bool finite_pick(const FaceRef& f) { return finite_pick(f.hint); }
template <std::size_t N>
bool finite_pick(const std::array<FaceRef, N>& faces, const std::optional<Vec3>& hint) {
  // A hint can sit on the edge or vertex itself and also on each of its faces; all of them are
  // tested.
  return finite_pick(hint) && std::ranges::all_of(faces, [](const FaceRef& f) { return finite_pick(f); });
}
bool finite_pick(const EdgeRef& e) { return finite_pick(e.faces, e.hint); }
bool finite_pick(const VertexRef& v) { return finite_pick(v.faces, v.hint); }
bool finite_pick(const Placement& p) {
  if (const auto* plane = std::get_if<Placement::Plane>(&p.kind)) {
    const auto& s = plane->plane;
    for (const auto* v : {&s.origin, &s.x_axis, &s.y_axis, &s.normal})
      if (!std::isfinite(v->x) || !std::isfinite(v->y) || !std::isfinite(v->z)) return false;
    return true;
  }
  if (const auto* f = std::get_if<Placement::Face>(&p.kind)) return finite_pick(f->face);
  if (const auto* v = std::get_if<Placement::Vertex>(&p.kind)) return finite_pick(v->vertex);
  // Reached by placements that are not a plane, face or vertex, such as a datum; they pass without
  // a test.
  return true;
}
bool finite_pick(const interface::Connector& c) {
  return std::visit(
      [](const auto& k) {
        using K = std::remove_cvref_t<decltype(k)>;
        if constexpr (is<K, interface::Connector::Face>) return finite_pick(k.face);
        if constexpr (is<K, interface::Connector::Edge>) return finite_pick(k.edge);
        if constexpr (is<K, interface::Connector::Vertex>) return finite_pick(k.vertex);
        if constexpr (is<K, interface::Connector::Plane>) return finite_pick(k.plane);
      },
      c.kind);
}
// Follows the axis into whatever defines it, so a bad number nested in a connector or a plane is
// found from here.
bool finite_pick(const AxisRef& a) {
  return std::visit(
      [](const auto& k) {
        using K = std::remove_cvref_t<decltype(k)>;
        if constexpr (is<K, AxisRef::Datum>) return true;
        if constexpr (is<K, AxisRef::Along>) return finite_pick(k.connector);
        if constexpr (is<K, AxisRef::Planes>) return finite_pick(k.first) && finite_pick(k.second);
        if constexpr (is<K, AxisRef::Normal>) return finite_pick(k.plane) && finite_pick(k.through);
        if constexpr (is<K, AxisRef::Points>) return finite_pick(k.first) && finite_pick(k.second);
      },
      a.kind);
}
bool finite_pick(const Ref& r) {
  return std::visit(
      [](const auto& k) {
        using K = std::remove_cvref_t<decltype(k)>;
        // These are accepted without looking inside; the tests below are for picks that carry
        // coordinates or sizes.
        if constexpr (is<K, Ref::Feature> || is<K, Ref::Region> || is<K, Ref::Section>) return true;
        if constexpr (is<K, Ref::Face> || is<K, Ref::Body>) return finite_pick(k.face);
        if constexpr (is<K, Ref::FaceThickness>) return std::isfinite(k.thickness) && finite_pick(k.face);
        if constexpr (is<K, Ref::Edge>) return finite_pick(k.edge);
        if constexpr (is<K, Ref::Vertex>) return finite_pick(k.vertex);
        if constexpr (is<K, Ref::Placement>) return finite_pick(k.placement);
        if constexpr (is<K, Ref::Axis>) return finite_pick(k.axis);
        if constexpr (is<K, Ref::SketchAxis>)
          return std::isfinite(k.axis.origin.x) && std::isfinite(k.axis.origin.y) && std::isfinite(k.axis.dir.x) &&
                 std::isfinite(k.axis.dir.y);
        if constexpr (is<K, Ref::Direction>) return finite_pick(k.direction);
        if constexpr (is<K, Ref::Line>) return finite_pick(k.origin) && finite_pick(k.direction);
        if constexpr (is<K, Ref::Point>) return finite_pick(k.point);
      },
      r.kind);
}

std::string_view type_name(PickType type) {
  // Indexed by the enumerator's numeric value, so the names must keep the order of PickType. An
  // enumerator added without a name here would shift the later names or read past the end of the
  // array.
  constexpr std::string_view NAMES[] = {"Sketch",     "Region",       "Face",         "Plane",   "CylindricalFace",
                                        "Edge",       "StraightEdge", "CircularEdge", "Vertex",  "Axis",
                                        "Path",       "Feature",      "Body",         "Section", "FaceThickness",
                                        "SketchAxis", "Direction",    "Line",         "Point",   "Entity"};
  return NAMES[static_cast<std::size_t>(type)];
}

// The result points into the row's own list, so it lasts as long as the row does. Null means that
// the feature has no slot of that name.
const schema::PickSlot* find_slot(const schema::FeatureInfo& row, std::string_view name) {
  const auto slot = std::ranges::find(row.picks, name, &schema::PickSlot::name);
  return slot == row.picks.end() ? nullptr : &*slot;
}

// The target points into the value passed in, so use it before that value is replaced or switches
// to another alternative.
Target target_of(FeatureKind::Kind& value, std::string_view slot) {
  PickFinder finder{slot};
  descriptor::describe(value, finder);
  return finder.found;
}

}  // namespace

std::vector<form::Ref> FeatureKind::picks(std::string_view slot) const {
  const schema::PickSlot* found = find_slot(info(), slot);
  // An unknown slot and a hidden one both read as empty, which lets with_method ask for slots this
  // kind may not have. set_picks tells the two cases apart in its messages.
  if (found == nullptr || !shows(found->shown_when)) return {};
  // Finding the target takes addresses only; nothing is written through them here.
  auto& self = const_cast<FeatureKind&>(*this);
  return read(target_of(self.value, slot), found->accepts);
}

std::optional<std::string> FeatureKind::set_picks(std::string_view slot, std::span<const form::Ref> refs) {
  const auto& row = info();
  const schema::PickSlot* found = find_slot(row, slot);
  if (found == nullptr) return fmt::format("{} has no pick {}", row.label, slot);
  // The message reads through shown_when, so shows() may answer false only for a slot that has a
  // condition.
  if (!shows(found->shown_when))
    return fmt::format("{} shows only while {} is {}; set that first", slot, found->shown_when->field,
                       found->shown_when->value);
  // Every ref is checked before anything is stored, so a bad one late in the list leaves the
  // earlier picks as they were.
  for (const Ref& r : refs) {
    if (!accepts(found->accepts, r))
      return fmt::format("{} takes a {}, not {}", slot, type_name(found->accepts), r.debug());
    if (!finite_pick(r)) return fmt::format("{} takes finite numbers, not {}", slot, r.debug());
  }
  if (found->count == schema::PickCount::One && refs.size() > 1)
    return fmt::format("{} takes one pick, not {}", slot, refs.size());
  // An empty list is refused for a required single slot, and the slot's own prompt serves as the
  // message. Slots that take several picks pass this test even when empty.
  if (refs.empty() && found->count == schema::PickCount::One && found->required) return std::string(found->prompt);
  // write() ignores a point list that is not exactly three long, so without this test a wrong
  // number would be reported as success while the old points stayed.
  if (row.key == "plane_through" && slot == "points" && refs.size() != 3)
    return fmt::format("pick exactly {} points, not {}", 3, refs.size());
  write(target_of(value, slot), refs);
  return std::nullopt;
}

std::optional<std::string> FeatureKind::remove_pick(std::string_view slot, std::size_t index) {
  std::vector<form::Ref> list = picks(slot);
  // Indexes start at 0 but are shown from 1: asking for index 2 in a list of two reports that
  // there is no item 3. The index refers to the list as picks() gives it, without blank entries.
  if (index >= list.size()) return fmt::format("{} has no item {}", slot, index + 1);
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
  // The shortened list goes through the same checks as a fresh one, so taking away a required
  // single pick, or one of the three points of a plane, is refused and the pick stays.
  return set_picks(slot, list);
}

std::optional<std::string> FeatureKind::replace_pick(std::string_view slot, std::size_t index, const form::Ref& ref) {
  std::vector<form::Ref> list = picks(slot);
  if (index >= list.size()) return fmt::format("{} has no item {}", slot, index + 1);
  list[index] = ref;
  // The whole list is stored again, so the entries that were not replaced are checked once more
  // along with the new ref.
  return set_picks(slot, list);
}

std::optional<FeatureKind> FeatureKind::with_method(std::string_view key) const {
  // Starts from the new method's template, so whatever is not carried over keeps the template's
  // value. This kind itself is not changed, and an unknown key gives nothing.
  auto out = template_(key);
  if (!out) return std::nullopt;
  const schema::FeatureInfo& row = out->info();
  // Choices and toggles go before the picks because set_picks refuses a slot whose condition is
  // not yet met.
  for (const auto& c : row.choices)
    if (const auto option = choice(c.name)) (void)out->set_choice(c.name, *option);
  for (const auto& t : row.toggles)
    if (const auto on = toggle(t.name)) (void)out->set_toggle(t.name, *on);
  // Results are dropped on purpose: a number the new method does not have is refused by set_field
  // and so is left behind.
  for (const Field& f : fields()) (void)out->set_field(f.name, f.value);
  // Walks the new method's slots and looks each name up in this kind. Empty lists are skipped, so
  // they do not overwrite what the template holds, and a pick of a type the new slot does not take
  // is refused and left out.
  for (const auto& p : row.picks)
    if (const auto refs = picks(p.name); !refs.empty()) (void)out->set_picks(p.name, refs);
  return out;
}

}  // namespace ombric_part::feature
