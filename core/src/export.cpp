// Part export: the bodies of the last result chosen by key, STEP products scaled to millimetres, joined
// meshes written as STL and OBJ, and the part's 3MF print package of the closed bodies on a 256 mm plate.
#include "ombric_core/export.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "base/white_space.hpp"
#include "cadkernel/control.hpp"
#include "cadkernel/io/obj.hpp"
#include "cadkernel/io/step.hpp"
#include "cadkernel/io/stl.hpp"
#include "cadkernel/ops/transform.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/feature/named.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/query.hpp"
#include "ombric_part/refs.hpp"

namespace ombric_core::export_ {
namespace {

namespace topo = cadkernel::topo;
using cadkernel::math::Vec3;
using ombric_part::feature::BodyKey;
using Bytes = std::vector<std::uint8_t>;

// The step below 1e-5: the least chord any body is meshed at.
constexpr double CHORD_FLOOR = 9.999999999999999e-06;
// Quality changes only the chord; this second tessellation setting is the same at every quality.
constexpr double MESH_ANGLE = 0.35;
constexpr double PLATE_MM = 256.0;

// Both spans view storage owned by the part, so they must not outlive its last result or be kept
// across a change to it. Entry i of one matches entry i of the other, but the lengths may differ,
// so an index from one list is checked against the other before use.
struct LastBodies {
  std::span<const topo::Solid> solids;
  std::span<const BodyKey> keys;
};

// Only the newest result counts. When there is none, or it holds no bodies, both spans are empty
// and the loops over them do nothing; there is no fallback to an earlier result.
LastBodies last_of(const ombric_part::part::Part& part) {
  if (part.results.empty() || !part.results.back().bodies) return {};
  return {*part.results.back().bodies, part.results.back().body_keys};
}

// The key's position in the key list when it falls inside the solid list.
std::optional<std::size_t> solid_at(const LastBodies& last, const BodyKey& key) {
  const auto at = std::ranges::find(last.keys, key);
  if (at == last.keys.end()) return std::nullopt;
  const auto i = static_cast<std::size_t>(at - last.keys.begin());
  if (i >= last.solids.size()) return std::nullopt;
  return i;
}

// No key list means no limit, while a list that is present but empty wants nothing.
bool wanted(const std::optional<std::span<const BodyKey>>& keys, const BodyKey& key) {
  return !keys || std::ranges::find(*keys, key) != keys->end();
}

// The bodies standing for parts, in body order: every body of the last result but those recorded as
// references, limited to the keys when given.
std::vector<std::size_t> record_bodies(const ombric_part::part::Part& part, const LastBodies& last,
                                       const std::optional<std::span<const BodyKey>>& keys) {
  std::vector<std::size_t> out;
  const auto& records = part.state.part_records.get();
  for (std::size_t i = 0; i < last.keys.size() && i < last.solids.size(); ++i) {
    const auto record = records.find(last.keys[i]);
    // A body without any record still counts as a part; only a record marked as a reference drops
    // it.
    if (record != records.end() && record->second.reference) continue;
    // With keys A, B, A, index 2 looks up A, gets 0 and is skipped, so A is exported once.
    if (solid_at(last, last.keys[i]) != i) continue;  // a repeated key names its first body
    if (wanted(keys, last.keys[i])) out.push_back(i);
  }
  return out;
}

// Trimming serves only the blank test: a name of spaces falls through to the next choice, but a
// usable name is returned with its outer spaces kept.
std::string assembly_name(const ombric_part::part::Part& part, std::optional<std::string_view> name) {
  if (name && !base::trim(*name).empty()) return std::string(*name);
  if (!base::trim(part.state.meta.name).empty()) return part.state.meta.name;
  return "part";
}

std::expected<Bytes, std::string> step_bytes(const ombric_part::part::Part& part, double mm,
                                             const std::optional<std::span<const BodyKey>>& keys,
                                             std::optional<std::string_view> name) {
  const LastBodies last = last_of(part);
  if (last.solids.empty()) return std::unexpected("nothing to export: the part has no bodies");
  cadkernel::io::step::StepAssembly assembly;
  for (const std::size_t i : record_bodies(part, last, keys)) {
    const auto& solid = last.solids[i];
    // One open body fails the whole STEP export, whereas solids_mesh passes over open bodies.
    if (!ombric_part::query::is_closed(solid)) return std::unexpected(part.part_name(last.keys[i]) + " is not a solid part");
    // Scaling about the shared origin moves the bodies apart as well as enlarging them, so their
    // layout holds and the identity placements below are enough. At 25.4 mm per unit, a point at x
    // = 2 goes to 50.8.
    auto scaled = cadkernel::ops::transform::scale(solid, Vec3{}, mm);
    if (!scaled) return std::unexpected(scaled.error().display());
    cadkernel::io::step::StepProduct product;
    product.name = part.part_name(last.keys[i]);
    product.solids.push_back(*std::move(scaled));
    assembly.products.push_back(std::move(product));
  }
  // The root's index is fixed before the root product exists. With three bodies they hold 0 to 2,
  // the instances name 3 as parent, and the push after the loop must land at 3.
  const std::size_t root = assembly.products.size();
  for (std::size_t i = 0; i < root; ++i)
    assembly.instances.push_back({assembly.products[i].name, root, i, cadkernel::math::Transform::identity()});
  assembly.products.push_back({assembly_name(part, name), {}});
  assembly.root = root;
  auto text = cadkernel::io::step::write_assembly_with(assembly, cadkernel::control::Control{});
  if (!text) return std::unexpected(text.error().display());
  return Bytes(text->begin(), text->end());
}

// The outward normal of the body's down face, when it still resolves to a flat face.
std::optional<Vec3> down_normal(const ombric_part::part::Part& part, const BodyKey& key) {
  const auto& records = part.state.part_records.get();
  const auto record = records.find(key);
  if (record == records.end() || !record->second.down) return std::nullopt;
  const auto plane = ombric_part::refs::face_plane(last_of(part).solids, *record->second.down);
  if (!plane) return std::nullopt;
  const Vec3 n{plane->normal.x, plane->normal.y, plane->normal.z};
  const double length = n.length();
  // Written as a negation so that a NaN length is refused along with zero; dividing by either
  // would give a useless direction.
  if (!(length > 0.0) || !std::isfinite(length)) return std::nullopt;
  return n / length;
}

}  // namespace

double chord_factor(std::uint8_t quality) {
  constexpr double FACTORS[] = {0.005, 0.001, 0.0002};
  // Qualities above 2 use the finest factor, so 7 gives 0.0002.
  return FACTORS[std::min<std::size_t>(quality, 2)];
}

// The chord is in the same unit as the diagonal. A diagonal of 100 at quality 1 gives 0.1; one of
// 0.001 at quality 2 gives 2e-7, which is raised to the floor. NaN and infinite products also end
// at the floor.
double mesh_chord(double diagonal, std::uint8_t quality) {
  const double chord = chord_factor(quality) * diagonal;
  return std::isfinite(chord) && chord > CHORD_FLOOR ? chord : CHORD_FLOOR;
}

// Each body is meshed in part units and its positions are scaled afterwards, so the unit does not
// alter how finely it is divided. Normals are copied as they are, because a uniform scale does not
// turn them.
cadkernel::tess::Mesh solids_mesh(std::span<const topo::Solid> solids, std::uint8_t quality, double mm_per_unit) {
  cadkernel::tess::Mesh out;
  for (const auto& solid : solids) {
    if (!ombric_part::query::is_closed(solid)) continue;
    const auto mesh = cadkernel::tess::tessellate(solid, {mesh_chord(solid.size(), quality), MESH_ANGLE});
    // Must be read before this body's positions are appended. If 8 vertices are already there, its
    // triangle 0, 1, 2 becomes 8, 9, 10.
    const auto base = static_cast<std::uint32_t>(out.positions.size());
    for (const auto& p : mesh.positions) out.positions.push_back(p * mm_per_unit);
    for (const auto& t : mesh.triangles) out.triangles.push_back({t[0] + base, t[1] + base, t[2] + base});
    out.face_of.insert(out.face_of.end(), mesh.face_of.begin(), mesh.face_of.end());
    out.normals.insert(out.normals.end(), mesh.normals.begin(), mesh.normals.end());
    // Edge chains hold vertex indices too, so they need the same shift as the triangles.
    for (const auto& chain : mesh.edges) {
      auto& raised = out.edges.emplace_back(chain);
      for (auto& v : raised) v += base;
    }
    out.capped_faces.insert(out.capped_faces.end(), mesh.capped_faces.begin(), mesh.capped_faces.end());
  }
  return out;
}

std::expected<Bytes, std::string> export_named(const ombric_part::part::Part& part, Format format,
                                               std::uint8_t quality, std::optional<std::span<const BodyKey>> keys,
                                               std::optional<std::string_view> name) {
  const double mm = ombric_part::feature::mm_per_unit(part.state.meta.units);
  if (format == Format::Step) return step_bytes(part, mm, keys, name);
  const LastBodies last = last_of(part);
  std::vector<topo::Solid> solids;
  // Bodies follow the order of the given keys, and a key that finds no body is dropped without an
  // error. References are not filtered out here, unlike in record_bodies.
  if (keys) {
    for (const auto& key : *keys)
      if (const auto at = solid_at(last, key)) solids.push_back(last.solids[*at]);
  } else {
    solids.assign(last.solids.begin(), last.solids.end());
  }
  const auto mesh = solids_mesh(solids, quality, mm);
  // For 3MF the joined mesh serves only this check; the package is built from the part itself.
  if (mesh.triangles.empty()) return std::unexpected("nothing to export: the part has no solid bodies");
  switch (format) {
    case Format::Stl:
      return cadkernel::io::stl::to_stl(mesh);
    case Format::Obj: {
      const auto text = cadkernel::io::obj::to_obj(mesh);
      return Bytes(text.begin(), text.end());
    }
    case Format::ThreeMf: {
      std::vector<BodyKey> chosen;
      for (const std::size_t i : record_bodies(part, last, keys))
        if (ombric_part::query::is_closed(last.solids[i])) chosen.push_back(last.keys[i]);
      // Takes the relative factor, not a chord length as tessellate does.
      return part.to_3mf_for_print(chosen, chord_factor(quality), PLATE_MM, PLATE_MM);
    }
    // Step has already returned before the meshing, so this case is not reached.
    case Format::Step:
      break;
  }
  return std::unexpected("nothing to export: the part has no solid bodies");
}

// Up is the reverse of the down face's outward normal: a face looking along -Y gives +Y. Without a
// usable down face the body keeps +Z.
Vec3 print_up(const ombric_part::part::Part& part, BodyKey key) {
  const auto n = down_normal(part, key);
  if (!n) return {0.0, 0.0, 1.0};
  return Vec3{} - *n;
}

}  // namespace ombric_core::export_
