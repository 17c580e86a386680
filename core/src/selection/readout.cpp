// Readouts of selected items: what a pick, plane, feature, body or other item is, with its size in
// millimetres, against the part's last bodies.
#include "ombric_core/selection/readout.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "cadkernel/topo.hpp"
#include "ombric_core/selection/item.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/refs.hpp"

namespace ombric_core::selection {
namespace {

// Stands between the parts of a readout, such as the kind of item and its name or size.
constexpr std::string_view READOUT_DOT = " \xC2\xB7 ";

using Bodies = std::span<const cadkernel::topo::Solid>;

// The span views bodies owned by the part, so it must not be used after the part changes. With no
// bodies it is empty, and the lookups then run over nothing.
Bodies readout_bodies(const ombric_part::part::Part& part) {
  if (part.results.empty() || !part.results.back().bodies) return {};
  return *part.results.back().bodies;
}

// "⌀ 8.00 mm" of a radius in design units.
std::string diameter_mm(double radius, double mm) { return fmt::format("\xE2\x8C\x80 {:.2f} mm", 2.0 * radius * mm); }

// The larger and the smaller extent of a flat face in its plane's frame, over its sampled edges.
std::pair<double, double> planar_extents(const cadkernel::topo::Solid& body, const cadkernel::topo::Face& face,
                                         const cadkernel::math::Frame& frame) {
  // Both limits go to the curve sampler. Extents are taken at the sampled points only, so for
  // curved boundaries the result depends on how finely these make it sample.
  constexpr double CHORD = 0.0001;
  constexpr double ANGLE = 0.001;
  // The bounds start inverted, so the first sample sets all four without a special case.
  double lo_u = std::numeric_limits<double>::infinity();
  double lo_v = lo_u;
  double hi_u = -lo_u;
  double hi_v = -lo_u;
  for (const auto& loop : face.loops)
    for (const auto& use : loop) {
      const auto& edge = body.edge(use.edge);
      for (const double t : edge.curve.sample(edge.t0, edge.t1, CHORD, ANGLE)) {
        // Measuring runs along the frame's own axes and not along the tightest rectangle: a 10 by
        // 10 square turned 45 degrees in its frame measures about 14.14 by 14.14.
        const auto d = edge.curve.eval(t) - frame.o;
        const double u = d.dot(frame.x);
        const double v = d.dot(frame.y);
        lo_u = std::min(lo_u, u);
        hi_u = std::max(hi_u, u);
        lo_v = std::min(lo_v, v);
        hi_v = std::max(hi_v, v);
      }
    }
  // A face that yields no samples still has the inverted bounds, whose difference would be minus
  // infinity; it reports zero extents instead.
  if (!(hi_u >= lo_u) || !(hi_v >= lo_v)) return {0.0, 0.0};
  const double a = hi_u - lo_u;
  const double b = hi_v - lo_v;
  return {std::max(a, b), std::min(a, b)};
}

// The reference is resolved afresh against the last bodies, and nullopt is returned when it no
// longer matches, which makes Item::readout fall back to the bare word. Sizes are in design units
// until multiplied by mm.
std::optional<std::string> face_readout(const ombric_part::part::Part& part, const ombric_part::feature::FaceRef& ref,
                                        double mm) {
  const Bodies bodies = readout_bodies(part);
  const auto found = ombric_part::refs::resolve_face(bodies, ref);
  if (!found) return std::nullopt;
  const auto& body = bodies[found->body];
  const auto& face = body.face(found->index);
  const std::string head = "Face" + std::string(READOUT_DOT);
  using S = cadkernel::geom::surface::Surface;
  if (const auto* plane = face.surface.as<S::Plane>()) {
    // The larger extent comes first whatever the frame's orientation. With mm at 25.4, extents of
    // 1 and 2 read as 50.8 by 25.4; trailing zeros are dropped here, while diameters keep two
    // decimals.
    const auto [a, b] = planar_extents(body, face, plane->f);
    return head + "planar" + std::string(READOUT_DOT) + readout::length(a * mm) + " \xC3\x97 " +
           readout::length(b * mm) + " mm";
  }
  if (const auto* cylinder = face.surface.as<S::Cylinder>())
    return head + "cylindrical" + std::string(READOUT_DOT) + diameter_mm(cylinder->r, mm);
  if (face.surface.as<S::Cone>() != nullptr) return head + "conical";
  if (const auto* sphere = face.surface.as<S::Sphere>())
    return head + "spherical" + std::string(READOUT_DOT) + diameter_mm(sphere->r, mm);
  if (face.surface.as<S::Torus>() != nullptr) return head + "toroidal";
  return head + "freeform";
}

std::optional<std::string> edge_readout(const ombric_part::part::Part& part, const ombric_part::feature::EdgeRef& ref,
                                        double mm) {
  const Bodies bodies = readout_bodies(part);
  const auto found = ombric_part::refs::resolve_edge(bodies, ref);
  if (!found) return std::nullopt;
  const auto& edge = bodies[found->body].edge(found->index);
  const std::string head = "Edge" + std::string(READOUT_DOT);
  // Kept as a lambda so that the curve is measured only in the branches that print a length. The
  // length covers the edge's range t0 to t1, not the whole curve.
  const auto length = [&] { return readout::length(edge.curve.length(edge.t0, edge.t1) * mm) + " mm"; };
  using C = cadkernel::geom::curve::Curve;
  if (edge.curve.as<C::Line>() != nullptr) return head + "straight" + std::string(READOUT_DOT) + length();
  // A circular edge reports the diameter of its circle even when it is only an arc, so its length
  // is not shown.
  if (const auto* circle = edge.curve.as<C::Circle>())
    return head + "circular" + std::string(READOUT_DOT) + diameter_mm(circle->r, mm);
  if (edge.curve.as<C::Ellipse>() != nullptr) return head + "elliptical" + std::string(READOUT_DOT) + length();
  return head + "curved" + std::string(READOUT_DOT) + length();
}

// The name of the feature with the id; none when the part has no such feature.
const ombric_part::feature::Feature* readout_feature(const ombric_part::part::Part& part, std::uint64_t id) {
  // The result points into the part's feature list, so it is only for use while that list stays
  // unchanged.
  const auto at = part.state.find(id);
  return at ? &part.state.features[*at] : nullptr;
}

// Tries the alternatives in turn and returns the detailed text, or nullopt when the target is gone
// or there is no text for that kind. The caller turns nullopt into the plain kind word, so a
// missing target is not an error.
std::optional<std::string> table_readout(const item::Item& item, const ombric_part::part::Part& part) {
  using I = item::Item;
  using K = item::ItemKind;
  const double mm = ombric_part::feature::mm_per_unit(part.state.meta.units);
  if (const auto* pick = std::get_if<I::Pick>(&item.value)) {
    const auto& value = pick->pick.value;
    if (const auto* face = std::get_if<Pick::Face>(&value)) return face_readout(part, face->face, mm);
    if (const auto* edge = std::get_if<Pick::Edge>(&value)) return edge_readout(part, edge->edge, mm);
    // Vertices are not resolved against the bodies, so this text comes back even if the vertex no
    // longer exists, unlike the face and edge cases.
    return "Vertex";
  }
  if (const auto* plane = std::get_if<I::Plane>(&item.value)) {
    if (const auto* standard = std::get_if<item::PlaneItem::Standard>(&plane->plane.value)) {
      // There is no default case: a value outside the three leaves the switch and returns nullopt,
      // which ends up as "Plane".
      switch (standard->plane.value) {
        case form::StandardPlane::Front:
          return "Front plane";
        case form::StandardPlane::Top:
          return "Top plane";
        case form::StandardPlane::Right:
          return "Right plane";
      }
      return std::nullopt;
    }
    const auto* datum = readout_feature(part, std::get<item::PlaneItem::Datum>(plane->plane.value).feature);
    if (datum == nullptr) return std::nullopt;
    // A datum plane reads as its feature's name alone, with no kind word in front.
    return datum->name;
  }
  if (const auto* feature = std::get_if<I::Feature>(&item.value)) {
    const auto* found = readout_feature(part, feature->id);
    if (found == nullptr) return std::nullopt;
    return "Feature" + std::string(READOUT_DOT) + std::string(found->kind.info().label) + " '" + found->name + "'";
  }
  if (const auto* sketch = std::get_if<I::Sketch>(&item.value)) {
    const auto* found = readout_feature(part, sketch->id);
    if (found == nullptr) return std::nullopt;
    return "Sketch" + std::string(READOUT_DOT) + found->name;
  }
  if (const auto* region = std::get_if<I::Region>(&item.value)) {
    const auto* found = readout_feature(part, region->sketch);
    // A region keeps its readout when its sketch is missing, with "?" for the name, where a
    // missing feature or sketch item gives nullopt.
    return item::count(K::Region, 1) + std::string(READOUT_DOT) + (found ? found->name : std::string("?"));
  }
  if (const auto* body = std::get_if<I::Body>(&item.value)) {
    // The key is checked first so that a body no longer in the part gives nullopt instead of a
    // label.
    if (!part.body_index(body->key)) return std::nullopt;
    return "Body" + std::string(READOUT_DOT) + part.body_label(body->key);
  }
  if (std::holds_alternative<I::Occurrence>(item.value)) return item::count(K::Part, 1);
  if (std::holds_alternative<I::Mate>(item.value)) return item::count(K::Mate, 1);
  if (std::holds_alternative<I::View>(item.value)) return item::count(K::View, 1);
  // The kind is asked of the item because this one alternative reads as either "1 point" or "1
  // entity".
  if (std::holds_alternative<I::SketchEntity>(item.value)) return item::count(item.kind(), 1);
  if (const auto* parameter = std::get_if<I::Parameter>(&item.value))
    return "Parameter" + std::string(READOUT_DOT) + parameter->name;
  if (const auto* axis = std::get_if<I::Axis>(&item.value)) {
    constexpr std::string_view NAMES[] = {"X", "Y", "Z"};
    const auto at = static_cast<std::size_t>(axis->axis.value);
    // The axis number comes from the item, so it is checked before it indexes the three names.
    if (at >= std::size(NAMES)) return std::nullopt;
    return "Axis" + std::string(READOUT_DOT) + std::string(NAMES[at]);
  }
  return std::nullopt;  // placed picks and annotations
}

}  // namespace

namespace readout {

// Rounds to two decimals and then trims: 12.5 becomes "12.50" and then "12.5", and 100 becomes
// "100.00" and then "100". Trimming stops at the decimal point, so zeros of the whole part
// survive.
std::string length(double value) {
  std::string text = fmt::format("{:.2f}", value);
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  // A small negative such as -0.001 is formatted as "-0.00" and trimmed to "-0"; the sign is
  // dropped here.
  if (text == "-0") text = "0";
  return text;
}

}  // namespace readout

namespace item {

// Always yields a text: the detailed one if table_readout has it, otherwise the singular word with
// a capital, such as "Dimension" for a dimension or "Face" for a face that cannot be resolved.
std::string Item::readout(const ombric_part::part::Part& part) const {
  if (auto text = table_readout(*this, part)) return *std::move(text);
  std::string word(singular(kind()));
  // The cast to unsigned char is required because std::toupper is undefined for negative char
  // values.
  if (!word.empty()) word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
  return word;
}

}  // namespace item

}  // namespace ombric_core::selection
