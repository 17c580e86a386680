// What a 3D sketch constraint names, by role: its point, entity and plane references, without building
// lists; and the point ids an entity uses.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "ombric_sketch/sketch3d/model.hpp"

namespace ombric_sketch::sketch3d::model {

// At most three ids, in field order.
struct Refs3 {
  std::array<std::uint64_t, 3> ids{};
  std::size_t count = 0;

  const std::uint64_t* begin() const { return ids.data(); }
  const std::uint64_t* end() const { return ids.data() + count; }
};

// The ids that must be points (0 allowed).
Refs3 point_refs(const Constraint3& c);
// The ids that must be entities.
Refs3 entity_refs3(const Constraint3& c);
// The id that must be a plane or, for a face, a curved face.
std::optional<std::uint64_t> plane_ref(const Constraint3& c);
// The constraint's name in sentences: "Coincident", "Along Y", "ΔZ", "On Plane", …
std::string_view constraint_name3(const Constraint3& c);

// The coincident relations as (smaller id, larger id) pairs, sorted: for many partner-end questions on one
// sketch.
struct Joins3 {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;

  explicit Joins3(const Sketch3& s);
  bool joined(std::uint64_t a, std::uint64_t b) const;
};

// Sketch3::partner_end and shared_end, reading the joins when given and scanning the constraints when not.
std::optional<std::uint64_t> partner_end_in(const Sketch3& s, std::uint64_t entity, std::uint64_t point,
                                            const Joins3* joins);
std::optional<std::uint64_t> shared_end_in(const Sketch3& s, std::uint64_t a, std::uint64_t b, const Joins3* joins);

// The sketch id a link points at, whatever its kind.
inline std::uint64_t link_target3(const linked::LinkTarget3& link) {
  return std::visit(
      [](const auto& t) {
        if constexpr (requires { t.point; })
          return t.point;
        else if constexpr (requires { t.entity; })
          return t.entity;
        else
          return t.id;
      },
      link.kind);
}

// Every linked id (link targets and the points of linked edges), sorted without repeats.
std::vector<std::uint64_t> linked_ids3(const Sketch3& s);

// Takes one id out of the map; nothing when absent.
template <class T>
void erase_id3(idmap::IdMap<T>& map, std::uint64_t id) {
  const idmap::Position p = idmap::find(map.ids, id);
  if (!p.found) return;
  const auto at = static_cast<std::ptrdiff_t>(p.index);
  map.ids.erase(map.ids.begin() + at);
  map.values.erase(map.values.begin() + at);
}

// Whether f holds for any point id of the entity, in the order of Entity3::points.
template <class F>
bool any_point_of(const Entity3& e, F&& f) {
  if (const auto* l = std::get_if<Entity3::Line>(&e.kind)) return f(l->start) || f(l->end);
  if (const auto* a = std::get_if<Entity3::Arc>(&e.kind)) return f(a->centre) || f(a->start) || f(a->end);
  const auto& points = std::get<Entity3::Spline>(e.kind).points;
  return std::any_of(points.begin(), points.end(), f);
}

}  // namespace ombric_sketch::sketch3d::model
