// Selected items: their kinds and the words of the kinds, and the form references they stand for.
#include "ombric_core/selection/item.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <variant>

#include "ombric_part/form.hpp"
#include "ombric_part/part.hpp"

namespace ombric_core::selection::item {
namespace {

using PT = ombric_part::schema::PickType;
using Ref = ombric_part::form::Ref;

// Singular and plural words, by kind number.
constexpr std::array<std::string_view, 16> SINGULAR{"face",   "edge",   "vertex",    "plane", "feature", "sketch",
                                                    "region", "body",   "part",      "mate",  "view",    "dimension",
                                                    "point",  "entity", "parameter", "axis"};
// The position of each word in both tables must equal the number of its ItemKind, so a new kind
// needs a word at the same place in each.
constexpr std::array<std::string_view, 16> PLURAL{
    "faces", "edges", "vertices", "planes",     "features", "sketches", "regions",    "bodies",
    "parts", "mates", "views",    "dimensions", "points",   "entities", "parameters", "axes"};

}  // namespace

// Neither lookup checks its index, so the kind must be one of the numbers 0 to 15; number 4, for
// instance, gives "feature" here and "features" from plural.
std::string_view singular(ItemKind kind) { return SINGULAR[static_cast<std::size_t>(kind)]; }
std::string_view plural(ItemKind kind) { return PLURAL[static_cast<std::size_t>(kind)]; }

// Only exactly one takes the singular: 1 gives "1 edge", while 0 gives "0 edges" and 3 gives "3
// edges".
std::string count(ItemKind kind, std::uint64_t n) {
  return std::to_string(n) + " " + std::string(n == 1 ? singular(kind) : plural(kind));
}

// The moves below are declared noexcept, so an alternative whose move could throw would end the
// program at run time; this stops the build instead.
static_assert(std::is_nothrow_move_constructible_v<Item::Value> && std::is_nothrow_move_assignable_v<Item::Value>);
Item::Item(const Item& other) = default;
Item::Item(Item&& other) noexcept = default;
Item& Item::operator=(const Item& other) = default;
Item& Item::operator=(Item&& other) noexcept = default;
Item::~Item() = default;
// Two items are equal when they hold the same alternative with equal contents, so a face picked
// directly never equals a face picked on an occurrence.
bool operator==(const Item& a, const Item& b) { return a.value == b.value; }

// The case numbers are positions in the Value variant, so moving or inserting an alternative there
// changes the kinds given here without a build error. The outer default covers the axis, and it
// would also take in an alternative appended after it.
ItemKind Item::kind() const {
  using K = ItemKind;
  switch (value.index()) {
    case 0:
      // A direct pick is split further by what was hit, so one alternative of Value yields three
      // kinds.
      switch (std::get<Pick>(value).pick.value.index()) {
        case 0:
          return K::Face;
        case 1:
          return K::Edge;
        default:
          return K::Vertex;
      }
    case 1:
      return K::Plane;
    case 2:
      return K::Feature;
    case 3:
      return K::Sketch;
    case 4:
      return K::Region;
    case 5:
      return K::Body;
    case 6:
      return K::Part;
    case 7:
      // A pick on an occurrence takes its kind from its connector; a connector that is not a face,
      // edge or vertex counts as a plane.
      switch (std::get<OccurrencePick>(value).connector.kind.index()) {
        case 0:
          return K::Face;
        case 1:
          return K::Edge;
        case 2:
          return K::Vertex;
        default:
          return K::Plane;
      }
    case 8:
      return K::Mate;
    case 9:
      return K::View;
    case 10:
      return K::Dimension;
    case 11:
      // Points inside a sketch have their own word; other sketch geometry shares K::Entity.
      return std::holds_alternative<SketchWhat::Point>(std::get<SketchEntity>(value).entity.what.value) ? K::Point
                                                                                                        : K::Entity;
    case 12:
      return K::Parameter;
    default:
      return K::Axis;
  }
}

// Turns the item into the reference a form field can hold. Only the body case reads the part; the
// others are built from the item alone, so a reference coming back does not show that its target
// still exists. Occurrences and picks on them, mates, views, dimensions, sketch entities,
// parameters and axes have no reference and reach the final nullopt.
std::optional<Ref> Item::to_ref(const ombric_part::part::Part& part) const {
  namespace fk = ombric_part::feature;
  if (const auto* pick = std::get_if<Pick>(&value)) {
    const auto& hit = pick->pick.value;
    // The qualified name is needed because plain Pick means Item::Pick in this scope, the wrapper
    // around the selection::Pick read here.
    if (const auto* face = std::get_if<selection::Pick::Face>(&hit)) return Ref(Ref::Face{face->face});
    if (const auto* edge = std::get_if<selection::Pick::Edge>(&hit)) return Ref(Ref::Edge{edge->edge});
    return Ref(Ref::Vertex{std::get<selection::Pick::Vertex>(hit).vertex});
  }
  if (const auto* plane = std::get_if<Plane>(&value)) {
    // A datum plane stays tied to its feature by id, while a standard plane is turned into a
    // placement straight away.
    if (const auto* datum = std::get_if<PlaneItem::Datum>(&plane->plane.value))
      return Ref(Ref::Placement{fk::Placement::Datum{datum->feature}});
    const auto standard = std::get<PlaneItem::Standard>(plane->plane.value).plane;
    return Ref(Ref::Placement{form::StandardPlane::placement(standard.value)});
  }
  if (const auto* feature = std::get_if<Feature>(&value)) return Ref(Ref::Feature{feature->id});
  // A sketch gives the same kind of reference as a feature, so fits cannot tell the two apart
  // afterwards.
  if (const auto* sketch = std::get_if<Sketch>(&value)) return Ref(Ref::Feature{sketch->id});
  if (const auto* region = std::get_if<Region>(&value)) return Ref(Ref::Section{region->sketch, region->key});
  if (const auto* body = std::get_if<Body>(&value)) {
    if (part.results.empty()) return std::nullopt;
    // A body is referred to through its face 0. The position of its key in body_keys serves as the
    // body index: with keys {a, b, c}, key b asks for face_ref(1, 0). A key absent from the last
    // result, or a face without a reference, gives nullopt.
    const auto& keys = part.results.back().body_keys;
    const auto found = std::ranges::find(keys, body->key);
    if (found == keys.end()) return std::nullopt;
    auto face = part.face_ref(static_cast<std::size_t>(found - keys.begin()), 0);
    if (!face) return std::nullopt;
    return Ref(Ref::Body{std::move(*face)});
  }
  return std::nullopt;
}

// Decides by the kind of the reference alone and does not look at geometry: every face reference
// fits CylindricalFace and every edge reference fits StraightEdge. An item without a reference
// fits nothing.
bool Item::fits(const ombric_part::part::Part& part, PT type) const {
  const auto ref = to_ref(part);
  if (!ref) return false;
  const auto takes = [type](std::initializer_list<PT> types) { return std::ranges::find(types, type) != types.end(); };
  return std::visit(
      [&](const auto& r) {
        using R = std::decay_t<decltype(r)>;
        // The branches are chosen at compile time for each alternative of Ref; one not named here
        // falls to the last branch and fits no type.
        if constexpr (std::is_same_v<R, Ref::Face>)
          return takes({PT::Face, PT::CylindricalFace, PT::Entity});
        else if constexpr (std::is_same_v<R, Ref::Edge>)
          return takes({PT::Edge, PT::StraightEdge, PT::CircularEdge, PT::Entity});
        else if constexpr (std::is_same_v<R, Ref::Vertex>)
          return takes({PT::Vertex, PT::Entity});
        else if constexpr (std::is_same_v<R, Ref::Placement>)
          return takes({PT::Plane});
        else if constexpr (std::is_same_v<R, Ref::Feature>)
          return takes({PT::Sketch, PT::Plane, PT::Path, PT::Feature});
        else if constexpr (std::is_same_v<R, Ref::Section>)
          return takes({PT::Section});
        else if constexpr (std::is_same_v<R, Ref::Body>)
          return takes({PT::Body});
        else
          return false;
      },
      ref->kind);
}

}  // namespace ombric_core::selection::item
