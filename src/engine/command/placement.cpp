// Where a Hole command's holes go: at a position sketch's points or at clicks on a flat face, the plane they
// lie on, clicks and moves turned into places on it, and faces that share the first face's plane.
#include <cmath>

#include "ombric_part/bridge.hpp"
#include "ombric_part/hole_place.hpp"
#include "ombric_part/refs.hpp"
#include "reads.hpp"
#include "tarnel_fe/engine/command.hpp"

namespace tarnel_fe::engine::command {

namespace {

using cadkernel::math::Vec3;
using ombric_core::commands::NeedKind;
using ombric_sketch::plane::SketchPlane;
using SketchWhat = ombric_core::selection::item::SketchWhat;

// The refusal hole_centre and place_at give when there is no face, no plane, no position or no
// crossing with the plane. Errors from the form itself are passed on in their own words instead.
constexpr std::string_view CLICK_ON_FACE = "Click on the face where each hole goes";
// Normals closer than this agree in orientation; plane origins nearer than this share the plane.
constexpr double SAME_NORMAL = 0.999999;
constexpr double SAME_PLANE = 1e-4;
// 2^-52: a ray this close to parallel never meets the plane.
constexpr double PARALLEL_RAY = 0x1p-52;

// Shortens the step from the sketch plane's vector type to the kernel's, so all dot products and
// sums below run on one type.
Vec3 kernel(ombric_sketch::plane::Vec3 v) { return ombric_part::bridge::kernel_vec(v); }

// The first slot when it takes the placement face (a Plane pick) and holds something.
const ombric_core::slots::Slot* face_slot(const ombric_core::slots::Fill& fill) {
  // This test must come first: front() on an empty vector is undefined.
  if (fill.slots.empty()) return nullptr;
  const auto& slot = fill.slots.front();
  if (slot.need.kind.tag != NeedKind::Tag::Pick || slot.need.kind.pick != ombric_part::schema::PickType::Plane ||
      slot.items.empty())
    return nullptr;
  // The slot returned has at least one item, so callers read items.front() without a check. That
  // item need not be a face; face_of settles it.
  return &slot;
}

const ombric_part::feature::FaceRef* face_of(const Item& item) {
  const auto* pick = reads::pick_in(item);
  if (pick == nullptr) return nullptr;
  const auto* face = std::get_if<ombric_core::selection::Pick::Face>(&pick->value);
  return face != nullptr ? &face->face : nullptr;
}

// None for an item that is not a face pick, and for a face that yields no plane on the current
// bodies. The plane is worked out anew at each call, so it follows the part as it now stands.
std::optional<SketchPlane> plane_of_face(const ombric_part::part::Part& part, const Item& item) {
  const auto* face = face_of(item);
  if (face == nullptr) return std::nullopt;
  auto plane = ombric_part::refs::face_plane(reads::current_bodies(part), *face);
  if (!plane) return std::nullopt;
  return *plane;
}

}  // namespace

// The id means something only when the flag is true; the 0 beside false is a filler. The first
// sketch point found in any slot decides the sketch, and points from other sketches after it are
// not looked at.
std::pair<bool, std::uint64_t> hole_sketch(const ombric_core::slots::Fill& fill) {
  if (fill.alternative != 1) return {false, 0};
  for (const auto& slot : fill.slots)
    for (const auto& [item, by] : slot.items) {
      const auto* entity = std::get_if<Item::SketchEntity>(&item.value);
      if (entity != nullptr && std::holds_alternative<SketchWhat::Point>(entity->entity.what.value))
        return {true, entity->entity.sketch};
    }
  return {false, 0};
}

// A picked face takes precedence over a sketch. Once the first slot holds a face there is no
// falling back: if that face has no plane, the answer is none even when a sketch could have given
// one.
std::optional<SketchPlane> places_plane(const ombric_part::part::Part& part, const ombric_core::slots::Fill& fill) {
  if (const auto* slot = face_slot(fill); slot != nullptr && face_of(slot->items.front().first) != nullptr)
    return plane_of_face(part, slot->items.front().first);
  const auto [by_sketch, sketch] = hole_sketch(fill);
  if (!by_sketch) return std::nullopt;
  const auto* result = reads::result_of(part, sketch);
  if (result == nullptr || !result->plane) return std::nullopt;
  return ombric_part::bridge::plane_of(*result->plane);
}

// Turns plane coordinates into model points, the reverse of what place_at does. With origin (0, 0,
// 5) and axes along X and Y, the place (2, 3) becomes (2, 3, 5). With no plane the result is
// empty, so its size can differ from that of places.
std::vector<Vec3> hole_places(const ombric_part::part::Part& part, const ombric_core::slots::Fill& fill,
                              std::span<const Place> places) {
  std::vector<Vec3> out;
  const auto plane = places_plane(part, fill);
  if (!plane) return out;
  const Vec3 o = kernel(plane->origin);
  const Vec3 x = kernel(plane->x_axis);
  const Vec3 y = kernel(plane->y_axis);
  out.reserve(places.size());
  for (const auto& [s, t] : places) out.push_back(o + x * s + y * t);
  return out;
}

// The two vectors run in step: entry i of the second describes the point behind place i of the
// first. Both are empty when the part has no hole positions for the sketch.
std::pair<std::vector<Place>, std::vector<std::optional<PlacePoint>>> sketch_places(
    const ombric_part::part::Part& part, std::uint64_t sketch) {
  std::pair<std::vector<Place>, std::vector<std::optional<PlacePoint>>> out;
  const auto positions = part.hole_positions(sketch);
  if (!positions) return out;
  out.first.reserve(positions->size());
  out.second.reserve(positions->size());
  for (const auto& p : *positions) {
    out.first.emplace_back(p.at.x, p.at.y);
    out.second.emplace_back(PlacePoint{p.point, static_cast<std::uint8_t>(p.x_free ? 1 : 0),
                                       static_cast<std::uint8_t>(p.y_free ? 1 : 0)});
  }
  return out;
}

// Walks the same positions in the same order as sketch_places, so for an unchanged part item i is
// the point behind place i.
std::vector<Item> sketch_points(const ombric_part::part::Part& part, std::uint64_t sketch) {
  std::vector<Item> out;
  const auto positions = part.hole_positions(sketch);
  if (!positions) return out;
  out.reserve(positions->size());
  for (const auto& p : *positions)
    out.push_back(Item{Item::SketchEntity{{sketch, SketchWhat{SketchWhat::Point{p.point}}}}});
  return out;
}

std::expected<Place, std::string> hole_centre(const ombric_part::part::Part& part, const Item& face, Vec3 hit,
                                              Vec3 direction) {
  const auto* picked = face_of(face);
  if (picked == nullptr) return std::unexpected(std::string(CLICK_ON_FACE));
  // A temporary Hole form holding this face alone does the placing, so the centre follows the
  // form's own rules and the command's state is untouched.
  auto form = ombric_core::form::Form::for_selection(ombric_core::form::FormKind(ombric_core::form::FormKind::Hole),
                                                     part, std::span<const Item>(&face, 1));
  if (auto added = form.add_hole_at(part, hit, direction, ombric_part::form::Ref{ombric_part::form::Ref::Face{*picked}});
      !added)
    return std::unexpected(std::move(added.error()));
  // Guards the back() below, which is undefined on an empty vector.
  if (form.positions.empty()) return std::unexpected(std::string(CLICK_ON_FACE));
  return form.positions.back();
}

std::expected<Place, std::string> place_at(const ombric_part::part::Part& part, const ombric_core::slots::Fill& fill,
                                           Vec3 hit, Vec3 direction) {
  // A filled face slot goes to the form's placing; only a hole placed by a sketch reaches the
  // plane crossing below.
  if (const auto* slot = face_slot(fill)) return hole_centre(part, slot->items.front().first, hit, direction);
  const auto plane = places_plane(part, fill);
  if (!plane) return std::unexpected(std::string(CLICK_ON_FACE));
  const Vec3 n = kernel(plane->normal);
  const double along = n.dot(direction);
  // Tested before the division by along, which would otherwise give a huge or infinite t.
  if (std::abs(along) < PARALLEL_RAY) return std::unexpected(std::string(CLICK_ON_FACE));
  const Vec3 o = kernel(plane->origin);
  // Solves n · (hit + direction * t - o) = 0 for t. With o = (0, 0, 5), n = (0, 0, 1), hit = (2,
  // 3, 10) and direction (0, 0, -1), along is -1 and t is -5 / -1 = 5, so d is (2, 3, 0) and the
  // place is (2, 3).
  const double t = n.dot(o - hit) / along;
  const Vec3 d = hit + direction * t - o;
  return Place{d.dot(kernel(plane->x_axis)), d.dot(kernel(plane->y_axis))};
}

bool coplanar(const ombric_part::part::Part& part, const Item& first, const Item& clicked) {
  const auto a = plane_of_face(part, first);
  if (!a) return false;
  const auto b = plane_of_face(part, clicked);
  if (!b) return false;
  const Vec3 n = kernel(a->normal);
  // The sign counts: faces looking opposite ways give -1 and do not match. The limit allows a tilt
  // of about 0.08 degrees. Written as a negated test so that a NaN is refused too.
  if (!(n.dot(kernel(b->normal)) > SAME_NORMAL)) return false;
  // Only the offset along the normal is measured, as two faces in one plane may have origins far
  // apart. Origins (0, 0, 5) and (40, 10, 5) with normal (0, 0, 1) give 0 and match.
  return std::abs(n.dot(kernel(b->origin) - kernel(a->origin))) < SAME_PLANE;
}

}  // namespace tarnel_fe::engine::command
