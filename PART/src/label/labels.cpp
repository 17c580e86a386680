// Plain words for faces, edges, vertices, planes and axes of the current model, and the region or pattern
// copy a face belongs to.
#include <algorithm>
#include <map>
#include <string>
#include <type_traits>
#include <variant>

#include "cadkernel/topo.hpp"
#include "cadkernel/topo/naming.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/label.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/model.hpp"

namespace ombric_part {

namespace {

using cadkernel::math::Vec3;
using cadkernel::topo::naming::salted_tag;
using feature::FeatureKind;

// Turns references into the model into short phrases such as "Boss: top face". A face is looked up
// in the bodies of the last result and described by its surface and direction; when it can't be
// found there, its tag alone gives a vaguer phrase. Edge, vertex, placement and axis labels build
// on those face labels and on feature names. face_instance() tells which region or pattern copy
// made a face by working out the tags each would give and comparing, so the salting here has to
// follow the scheme of the stored tags.
struct LabelDirection {
  Vec3 d;
  const char* word;
};

// Tested in order; the first the normal follows within 1e-6 names the face.
constexpr LabelDirection LABEL_DIRECTIONS[] = {
    {{0, 0, 1}, "top face"},  {{0, 0, -1}, "bottom face"}, {{0, -1, 0}, "front face"},
    {{0, 1, 0}, "back face"}, {{-1, 0, 0}, "left face"},   {{1, 0, 0}, "right face"},
};

// Only a plane is named by its direction. A cylinder needs the point as well, because a hole shows
// in the side the normal points to; n must be the normal at that same point.
std::string label_surface_words(const cadkernel::topo::Face& face, Vec3 at, Vec3 n) {
  using S = cadkernel::geom::surface::Surface;
  return std::visit(
      [&](const auto& s) -> std::string {
        using K = std::remove_cvref_t<decltype(s)>;
        if constexpr (std::is_same_v<K, S::Plane>) {
          for (const auto& d : LABEL_DIRECTIONS) {
            // For unit vectors, 0.999999 allows a tilt of about 0.08 degrees; a normal of (0, 0.6,
            // 0.8) matches no entry and ends up as slanted.
            if (n.dot(d.d) >= 0.999999) return d.word;
          }
          return "slanted face";
        } else if constexpr (std::is_same_v<K, S::Cylinder>) {
          const Vec3 a = s.f.z;
          // Drops the part along the axis and leaves the vector from the axis out to the point.
          // With the axis on Z through the origin and the point (5, 0, 3), r is (5, 0, 0); a
          // normal of (-1, 0, 0) gives -5, so the wall faces its axis.
          const Vec3 r = at - (s.f.o + a * (at - s.f.o).dot(a));
          return n.dot(r) < 0.0 ? "hole wall" : "round face";
        } else if constexpr (std::is_same_v<K, S::Cone>) {
          return "conical face";
        } else if constexpr (std::is_same_v<K, S::Sphere>) {
          return "spherical face";
        } else if constexpr (std::is_same_v<K, S::Torus>) {
          return "rounded face";
        } else {
          return "curved face";
        }
      },
      face.surface.kind);
}

std::string_view label_entity_word(const ombric_sketch::model::Entity& e) {
  using E = ombric_sketch::model::Entity;
  return std::visit(
      [](const auto& k) -> std::string_view {
        using K = std::remove_cvref_t<decltype(k)>;
        if constexpr (std::is_same_v<K, E::Line>) return "line";
        if constexpr (std::is_same_v<K, E::Circle>) return "circle";
        if constexpr (std::is_same_v<K, E::Arc>) return "arc";
        if constexpr (std::is_same_v<K, E::Spline>) return "spline";
        if constexpr (std::is_same_v<K, E::Ellipse>) return "ellipse";
        return "text";
      },
      e.kind);
}

// The pointer aims into part.results, so it holds only while that list is unchanged. Null means
// the feature has no result.
const part::FeatureResult* label_result_of(const part::Part& part, std::uint64_t id) {
  for (const auto& r : part.results) {
    if (r.feature_id == id) return &r;
  }
  return nullptr;
}

// The feature label of a face: a deleted feature on record reads "Name (deleted)".
std::string label_face_feature(const part::Part& part, std::uint64_t id) {
  if (!part.state.find(id)) {
    if (const auto it = part.state.deleted_names.find(id); it != part.state.deleted_names.end())
      return it->second + " (deleted)";
  }
  return part.feature_label(id);
}

// Null means the kind isn't listed here, so a new kind built from regions has to be added or its
// faces get no region number. label_seeds_of() works the same way for patterns.
const FeatureKind::Regions* label_regions_of(const FeatureKind& kind) {
  if (const auto* k = kind.as<FeatureKind::ExtrudeEnds>()) return &k->regions;
  if (const auto* k = kind.as<FeatureKind::ThinExtrude>()) return &k->regions;
  if (const auto* k = kind.as<FeatureKind::Extrude>()) return &k->regions;
  if (const auto* k = kind.as<FeatureKind::ExtrudeUpTo>()) return &k->regions;
  if (const auto* k = kind.as<FeatureKind::Wrap>()) return &k->regions;
  if (const auto* k = kind.as<FeatureKind::PlanarSurface>()) return &k->regions;
  return nullptr;
}

const FeatureKind::Ids* label_seeds_of(const FeatureKind& kind) {
  if (const auto* k = kind.as<FeatureKind::Pattern>()) return &k->seeds;
  if (const auto* k = kind.as<FeatureKind::PointPattern>()) return &k->seeds;
  if (const auto* k = kind.as<FeatureKind::TablePattern>()) return &k->seeds;
  if (const auto* k = kind.as<FeatureKind::CurvePattern>()) return &k->seeds;
  if (const auto* k = kind.as<FeatureKind::GridPattern>()) return &k->seeds;
  if (const auto* k = kind.as<FeatureKind::FillPattern>()) return &k->seeds;
  if (const auto* k = kind.as<FeatureKind::VariablePattern>()) return &k->seeds;
  return nullptr;
}

// Whether the tag is a cap or side tag the region's profile gives its faces.
bool label_region_has(const region::RegionKey& key, std::size_t i, std::uint64_t tag) {
  // The first region keeps the plain cap tags 1 and 2; later ones salt them with a hash of their
  // pairs. The hash is chained, so the order of the pairs counts, and piece 0 adds nothing to it.
  if (i == 0) {
    if (tag == 1 || tag == 2) return true;
  } else {
    std::uint64_t h = 0;
    for (const auto& [entity, piece] : key.pairs) {
      h = salted_tag(entity, h);
      if (piece != 0) h = salted_tag(piece, h);
    }
    if (tag == salted_tag(1, h) || tag == salted_tag(2, h)) return true;
  }
  return std::ranges::any_of(key.pairs, [&](const auto& pair) {
    // Entity 4 with piece 0 gives side tag 14; with piece 2, the 2 is salted with 14.
    // face_detail_of() undoes the offset of 10.
    const std::uint64_t side = pair.first + 10;
    return tag == (pair.second == 0 ? side : salted_tag(pair.second, side));
  });
}

}  // namespace

std::string label::Instance::text() const {
  return (copy ? "copy " : "") + std::to_string(index) + " of " + std::to_string(count);
}

// Folds two equal labels into one phrase: "Boss: round face" twice becomes "Boss: an edge between
// two round faces". Nothing comes back when the labels differ or lack a ": ", and the callers then
// write out both.
std::optional<std::string> label::said_once(std::string_view a, std::string_view b) {
  if (a != b) return std::nullopt;
  const auto colon = a.find(": ");
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view rest = a.substr(colon + 2);
  if (rest.starts_with("a ")) rest.remove_prefix(2);
  return std::string(a.substr(0, colon)) + ": an edge between two " + std::string(rest) + "s";
}

std::string label::between(std::string_view a, std::string_view b) {
  if (auto once = said_once(a, b)) return std::move(*once);
  return "the edge between " + std::string(a) + " and " + std::string(b);
}

namespace part {

std::string Part::face_label(const feature::FaceRef& ref) const {
  return face_label_of(ref, label_face_feature(*this, ref.feature));
}

std::string Part::face_detail(const feature::FaceRef& ref) const {
  return face_detail_of(ref.feature, ref.tag, label_face_feature(*this, ref.feature));
}

std::string Part::face_label_of(const feature::FaceRef& ref, std::string_view feature) const {
  // Static, so that what bodies refers to outlives this line when there is no result.
  static const std::vector<cadkernel::topo::Solid> no_bodies;
  const auto& bodies = results.empty() || !results.back().bodies ? no_bodies : *results.back().bodies;
  const cadkernel::topo::Solid* body = nullptr;
  const cadkernel::topo::Face* face = nullptr;
  if (const auto found = refs::resolve_face(bodies, ref)) {
    body = &bodies[found->body];
    face = &body->face(found->index);
  } else {
    // Second try: a face whose stored tag is the reference's tag salted with its feature id. The
    // first body that has one wins.
    const std::uint64_t stamped = salted_tag(ref.tag, ref.feature);
    for (const auto& b : bodies) {
      const auto it = std::ranges::find(b.faces, stamped, &cadkernel::topo::Face::tag);
      if (it != b.faces.end()) {
        body = &b;
        face = &*it;
        break;
      }
    }
  }
  // Without a first edge there is no point to take a normal at, so the tag has to do.
  if (face == nullptr || face->loops.empty() || face->loops.front().empty())
    return face_detail_of(ref.feature, ref.tag, feature);
  const auto& edge = body->edge(face->loops.front().front().edge);
  // One boundary point is enough: a plane's normal is the same everywhere, and a cylinder's keeps
  // to one side of its wall.
  const Vec3 at = body->vertex(edge.v0);

  bool inside = false;
  if (const auto index = state.find(ref.feature)) {
    if (const auto* result = label_result_of(*this, ref.feature)) {
      const auto& kind = state.features[*index].kind;
      // For a shell, a tag in its own stamped list counts as inside; for other features it does
      // when it is the inside_tag() of a stamped one. A deleted feature, or one without a result,
      // leaves inside false.
      if (kind.as<FeatureKind::Shell>() != nullptr || kind.as<FeatureKind::ShellMulti>() != nullptr) {
        inside = std::ranges::find(result->stamped, ref.tag) != result->stamped.end();
      } else {
        inside = std::ranges::any_of(
            result->stamped, [&](std::uint64_t l) { return cadkernel::topo::naming::inside_tag(l) == ref.tag; });
      }
    }
  }
  Vec3 n = face->normal_at(at);
  // Turned round so that an inner face goes by the wall it belongs to: a cavity floor with normal
  // (0, 0, 1) reads "inside bottom face", and an inner cylinder reads round instead of hole.
  if (inside) n = -n;
  return std::string(feature) + ": " + (inside ? "inside " : "") + label_surface_words(*face, at, n);
}

// Works without the geometry, so it also serves faces that are gone from the bodies. Tags that are
// neither caps nor sketch sides are told apart by their position in the feature's stamped list,
// counted from 1.
std::string Part::face_detail_of(std::uint64_t id, std::uint64_t tag, std::string_view feature) const {
  std::string word;
  if (tag == 1) {
    word = "start cap";
  } else if (tag == 2) {
    word = "end cap";
  } else if (tag >= 10 && tag - 10 <= 0xFFFFFFFFull) {
    // The tag is at least 10 here, so tag - 10 can't wrap; tag 14 stands for entity 4. This
    // general word stays when no parent sketch has that entity.
    word = "side face";
    if (state.find(id)) {
      for (const std::uint64_t parent : parents(id)) {
        const auto at = state.find(parent);
        const auto* sketch = at ? state.features[*at].kind.as<FeatureKind::Sketch>() : nullptr;
        if (sketch == nullptr || !sketch->sketch) continue;
        if (const auto* entity = sketch->sketch->entities.get(tag - 10)) {
          const std::string_view w = label_entity_word(*entity);
          const bool vowel = std::string_view("aeiou").find(w.front()) != std::string_view::npos;
          word = std::string("side of ") + (vowel ? "an " : "a ") + std::string(w);
          break;
        }
      }
    }
  } else {
    word = "a face";
    if (const auto* result = label_result_of(*this, id)) {
      const auto it = std::ranges::find(result->stamped, tag);
      if (it != result->stamped.end()) word = "face " + std::to_string(1 + (it - result->stamped.begin()));
    }
  }
  return std::string(feature) + ": " + word;
}

std::string Part::edge_label(const feature::EdgeRef& ref) const {
  const std::string a = face_label(ref.faces[0]);
  const std::string b = face_label(ref.faces[1]);
  if (auto once = label::said_once(a, b)) return std::move(*once);
  return a + " / " + b;
}

std::string Part::vertex_label(const feature::VertexRef& ref) const {
  std::string out;
  std::string last;
  for (std::size_t i = 0; i < ref.faces.size(); ++i) {
    std::string l = face_label(ref.faces[i]);
    // Only neighbours are compared: labels A, A, B, A give "A / B / A".
    if (i > 0 && l == last) continue;
    if (i > 0) out += " / ";
    out += l;
    last = std::move(l);
  }
  return out;
}

// Each kind returns from its own branch and there is no common fallback, so a new kind of
// placement needs a branch here. The same goes for axis_label().
std::string Part::placement_label(const feature::Placement& placement) const {
  using P = feature::Placement;
  return std::visit(
      [&](const auto& k) -> std::string {
        using K = std::remove_cvref_t<decltype(k)>;
        if constexpr (std::is_same_v<K, P::Plane>) return "fixed plane";
        if constexpr (std::is_same_v<K, P::Datum>) return feature_label(k.feature);
        if constexpr (std::is_same_v<K, P::Face>) return face_label(k.face);
        if constexpr (std::is_same_v<K, P::Vertex>)
          return "through " + vertex_label(k.vertex) + " parallel to " + feature_label(k.parallel_to);
      },
      placement.kind);
}

std::string Part::axis_label(const feature::AxisRef& axis) const {
  using A = feature::AxisRef;
  using C = interface::Connector;
  return std::visit(
      [&](const auto& k) -> std::string {
        using K = std::remove_cvref_t<decltype(k)>;
        if constexpr (std::is_same_v<K, A::Along>) {
          return std::visit(
              [&](const auto& c) -> std::string {
                using CK = std::remove_cvref_t<decltype(c)>;
                if constexpr (std::is_same_v<CK, C::Face>) return face_label(c.face);
                if constexpr (std::is_same_v<CK, C::Edge>) return edge_label(c.edge);
                if constexpr (std::is_same_v<CK, C::Vertex>) return vertex_label(c.vertex);
                if constexpr (std::is_same_v<CK, C::Plane>) return placement_label(c.plane);
              },
              k.connector.kind);
        }
        if constexpr (std::is_same_v<K, A::Points>) return vertex_label(k.first) + " \u2192 " + vertex_label(k.second);
        if constexpr (std::is_same_v<K, A::Planes>)
          return placement_label(k.first) + " \u00d7 " + placement_label(k.second);
        if constexpr (std::is_same_v<K, A::Datum>) return feature_label(k.feature);
        if constexpr (std::is_same_v<K, A::Normal>)
          return "normal to " + placement_label(k.plane) + " through " + vertex_label(k.through);
      },
      axis.kind);
}

// A feature still in the state goes by its row name. The instance stands in brackets before the
// colon, as in "Boss (2 of 3): top face".
std::string Part::instance_face_label(const feature::FaceRef& ref) const {
  const std::string feature = state.find(ref.feature) ? row_name(ref.feature) : label_face_feature(*this, ref.feature);
  const auto instance = face_instance(ref);
  if (!instance) return face_label_of(ref, feature);
  return face_label_of(ref, feature + " (" + instance->text() + ")");
}

std::optional<label::Instance> Part::face_instance(const feature::FaceRef& ref) const {
  const auto at = state.find(ref.feature);
  if (!at) return std::nullopt;
  const auto& kind = state.features[*at].kind;
  if (const auto* regions = label_regions_of(kind)) {
    if (regions->size() < 2) return std::nullopt;
    std::optional<std::size_t> hit;
    for (std::size_t i = 0; i < regions->size(); ++i) {
      if (!label_region_has((*regions)[i], i, ref.tag)) continue;
      // Two regions claiming the same tag leave the question open, so no number is given.
      if (hit) return std::nullopt;
      hit = i;
    }
    if (!hit) return std::nullopt;
    return label::Instance{*hit + 1, regions->size(), false};
  }
  const auto* seeds = label_seeds_of(kind);
  if (seeds == nullptr) return std::nullopt;
  const auto* own = label_result_of(*this, ref.feature);
  if (own == nullptr || own->stamped.empty()) return std::nullopt;
  // The number of stamped tags is the limit for the copy numbers to try: with 12 tags, copies 1 to
  // 11 are worked out.
  const std::uint64_t m = own->stamped.size();
  std::map<std::uint64_t, std::uint64_t> copies;
  for (const std::uint64_t s : *seeds) {
    const auto* seed = label_result_of(*this, s);
    if (seed == nullptr || !seed->tools) continue;
    for (std::size_t j = 0; j < seed->tools->size(); ++j) {
      const auto& tool = (*seed->tools)[j].first;
      // The salts nest in a fixed order: tool index with seed id, then copy number, then the
      // face's own tag. Another order would give other numbers and no match.
      const std::uint64_t sj = salted_tag(j, s);
      for (std::uint64_t c = 1; c < m; ++c) {
        const std::uint64_t sc = salted_tag(c, sj);
        for (const auto& face : tool.faces) copies.insert_or_assign(salted_tag(face.tag, sc), c);
      }
    }
  }
  const auto it = copies.find(ref.tag);
  if (it == copies.end()) return std::nullopt;
  std::uint64_t count = 0;
  // Only copies that left a stamped tag count, and the highest number is the total: if the tags
  // match copies 1 to 3, a face of copy 2 reads "copy 2 of 3".
  for (const std::uint64_t t : own->stamped) {
    if (const auto c = copies.find(t); c != copies.end()) count = std::max(count, c->second);
  }
  if (count < 2) return std::nullopt;
  return label::Instance{it->second, count, true};
}

}  // namespace part
}  // namespace ombric_part
