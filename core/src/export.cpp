// Part export: the bodies of the last result chosen by key, STEP products scaled to millimetres, joined
// meshes written as STL and OBJ, and a 3MF package of the closed bodies turned onto their down faces and
// set out on the plate.
#include "ombric_core/export.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

#include "base/white_space.hpp"
#include "cadkernel/control.hpp"
#include "cadkernel/io/obj.hpp"
#include "cadkernel/io/step.hpp"
#include "cadkernel/io/stl.hpp"
#include "cadkernel/io/threemf.hpp"
#include "cadkernel/ops/transform.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/feature/named.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/refs.hpp"

namespace ombric_core::export_ {
namespace {

namespace topo = cadkernel::topo;
using cadkernel::math::Vec3;
using ombric_part::feature::BodyKey;
using Bytes = std::vector<std::uint8_t>;

// The step below 1e-5: the least chord any body is meshed at.
constexpr double CHORD_FLOOR = 9.999999999999999e-06;
constexpr double MESH_ANGLE = 0.35;
constexpr double PLATE_MM = 256.0;

// At least one face, and no edge used by exactly one face.
bool export_closed(const topo::Solid& solid) {
  if (solid.faces.empty()) return false;
  std::vector<std::uint32_t> uses(solid.edges.size(), 0);
  for (const auto& face : solid.faces)
    for (const auto& loop : face.loops)
      for (const auto& coedge : loop)
        if (coedge.edge < uses.size()) ++uses[coedge.edge];
  return std::ranges::find(uses, 1u) == uses.end();
}

struct LastBodies {
  std::span<const topo::Solid> solids;
  std::span<const BodyKey> keys;
};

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
    if (record != records.end() && record->second.reference) continue;
    if (solid_at(last, last.keys[i]) != i) continue;  // a repeated key names its first body
    if (wanted(keys, last.keys[i])) out.push_back(i);
  }
  return out;
}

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
    if (!export_closed(solid)) return std::unexpected(part.part_name(last.keys[i]) + " is not a solid part");
    auto scaled = cadkernel::ops::transform::scale(solid, Vec3{}, mm);
    if (!scaled) return std::unexpected(scaled.error().display());
    cadkernel::io::step::StepProduct product;
    product.name = part.part_name(last.keys[i]);
    product.solids.push_back(*std::move(scaled));
    assembly.products.push_back(std::move(product));
  }
  const std::size_t root = assembly.products.size();
  for (std::size_t i = 0; i < root; ++i)
    assembly.instances.push_back({assembly.products[i].name, root, i, cadkernel::math::Transform::identity()});
  assembly.products.push_back({assembly_name(part, name), {}});
  assembly.root = root;
  auto text = cadkernel::io::step::write_assembly_with(assembly, cadkernel::control::Control{});
  if (!text) return std::unexpected(text.error().display());
  return Bytes(text->begin(), text->end());
}

// The turn laying the outward normal n onto (0, 0, -1), about the origin.
cadkernel::math::Transform laid_on(Vec3 n) {
  const Vec3 axis{-n.y, n.x, 0.0};
  const double s = axis.length();
  const double c = std::clamp(-n.z, -1.0, 1.0);
  cadkernel::math::Transform out;
  if (s > 1e-300 && c < 0.999999999999) {
    const Vec3 k = axis / s;
    const Vec3 u = k / k.length();
    const double sn = std::sin(std::acos(c));
    const double kk[3] = {u.x, u.y, u.z};
    const double cross[3][3] = {{0.0, -u.z, u.y}, {u.z, 0.0, -u.x}, {-u.y, u.x, 0.0}};
    for (std::size_t r = 0; r < 3; ++r)
      for (std::size_t q = 0; q < 3; ++q)
        out.r[r][q] = (r == q ? c : 0.0) + sn * cross[r][q] + (1.0 - c) * kk[r] * kk[q];
    return out;
  }
  if (c >= 0.0) return out;
  constexpr double EPS = 1.2246467991473532e-16;
  out.r = {{{1.0, 0.0, 0.0}, {0.0, -1.0, -EPS}, {0.0, EPS, -1.0}}};
  return out;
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
  if (!(length > 0.0) || !std::isfinite(length)) return std::nullopt;
  return n / length;
}

cadkernel::io::threemf::Rgb package_rgb(const ombric_part::part::Rgb& c) { return {c.r, c.g, c.b}; }

std::optional<cadkernel::io::threemf::Rgb> package_colour(const ombric_part::part::Part& part, const BodyKey& key) {
  auto colour = part.body_color(key);
  if (!colour) {
    const auto at = part.state.find(key.feature);
    if (at) colour = part.state.features[*at].colour;
  }
  if (!colour) return std::nullopt;
  return package_rgb(*colour);
}

// Per triangle the colour of the face it was made from, when some face's colour says more than the
// object's; empty otherwise.
std::vector<std::optional<cadkernel::io::threemf::Rgb>> triangle_colours(
    const ombric_part::part::Part& part, const ombric_part::part::NameMap& names, const BodyKey& key,
    const topo::Solid& solid, const cadkernel::tess::Mesh& mesh,
    const std::optional<cadkernel::io::threemf::Rgb>& object) {
  using Rgb = cadkernel::io::threemf::Rgb;
  const auto body = part.body_color(key);
  const auto feature_colour = [&](std::uint64_t id) -> std::optional<ombric_part::part::Rgb> {
    const auto at = part.state.find(id);
    return at ? part.state.features[*at].colour : std::nullopt;
  };
  std::vector<std::optional<Rgb>> faces;
  faces.reserve(solid.faces.size());
  bool says_more = false;
  for (const auto& face : solid.faces) {
    std::optional<ombric_part::part::Rgb> colour;
    if (const auto named = names.find(face.tag); named != names.end()) {
      const auto set = part.state.face_colours.find({named->second.feature, named->second.tag});
      if (set != part.state.face_colours.end()) colour = set->second;
      if (!colour) colour = body;
      if (!colour) colour = feature_colour(named->second.feature);
    } else {
      colour = body;
    }
    const auto rgb = colour ? std::optional<Rgb>(package_rgb(*colour)) : std::nullopt;
    if (rgb && (!object || *rgb != *object)) says_more = true;
    faces.push_back(rgb);
  }
  if (!says_more) return {};
  std::vector<std::optional<Rgb>> out;
  out.reserve(mesh.face_of.size());
  for (const auto f : mesh.face_of) out.push_back(f < faces.size() ? faces[f] : std::nullopt);
  return out;
}

cadkernel::io::threemf::Unit package_unit(ombric_part::feature::LengthUnit unit) {
  using U = cadkernel::io::threemf::Unit;
  switch (unit) {
    case ombric_part::feature::LengthUnit::Millimeter:
      return U::Millimeter;
    case ombric_part::feature::LengthUnit::Centimeter:
      return U::Centimeter;
    case ombric_part::feature::LengthUnit::Meter:
      return U::Meter;
    case ombric_part::feature::LengthUnit::Inch:
      return U::Inch;
  }
  return U::Inch;
}

// The closed bodies, each meshed in the part's unit, turned onto its down face and placed on plates of the
// size given in millimetres, side by side along +X.
std::expected<Bytes, std::string> print_package(const ombric_part::part::Part& part, std::span<const std::size_t> chosen,
                                                std::uint8_t quality, double mm) {
  const LastBodies last = last_of(part);
  struct Placed {
    cadkernel::tess::Mesh mesh;
    cadkernel::math::Transform turn;
    Vec3 lo;
    Vec3 hi;
    std::string name;
    std::optional<cadkernel::io::threemf::Rgb> colour;
    std::vector<std::optional<cadkernel::io::threemf::Rgb>> triangles;
  };
  const auto names = ombric_part::part::Part::tag_names(part.results);
  std::vector<Placed> placed;
  placed.reserve(chosen.size());
  for (const std::size_t i : chosen) {
    const auto& solid = last.solids[i];
    Placed p{cadkernel::tess::tessellate(solid, {mesh_chord(solid.size(), quality), MESH_ANGLE}), {}, {}, {}, {}, {},
             {}};
    if (const auto n = down_normal(part, last.keys[i])) p.turn = laid_on(*n);
    constexpr double INF = std::numeric_limits<double>::infinity();
    p.lo = {INF, INF, INF};
    p.hi = {-INF, -INF, -INF};
    for (const auto& v : p.mesh.positions) {
      const Vec3 q = p.turn.apply(v);
      p.lo = {std::min(p.lo.x, q.x), std::min(p.lo.y, q.y), std::min(p.lo.z, q.z)};
      p.hi = {std::max(p.hi.x, q.x), std::max(p.hi.y, q.y), std::max(p.hi.z, q.z)};
    }
    p.name = part.part_name(last.keys[i]);
    p.colour = package_colour(part, last.keys[i]);
    p.triangles = triangle_colours(part, names, last.keys[i], solid, p.mesh, p.colour);
    placed.push_back(std::move(p));
  }
  const double width = PLATE_MM / mm;
  const double depth = PLATE_MM / mm;
  std::vector<cadkernel::io::threemf::Object3mf> objects;
  std::vector<cadkernel::io::threemf::Item3mf> items;
  const auto place = [&](std::size_t k, Vec3 at) {
    cadkernel::math::Transform move;
    move.t = at;
    objects.push_back({.slot = std::nullopt,
                       .name = placed[k].name,
                       .mesh = placed[k].mesh,
                       .triangle_colours =
                           placed[k].triangles.empty()
                               ? std::nullopt
                               : std::optional<std::span<const std::optional<cadkernel::io::threemf::Rgb>>>(
                                     placed[k].triangles),
                       .colour = placed[k].colour});
    items.push_back({placed[k].name, k, move.then_after(placed[k].turn)});
  };
  if (placed.size() == 1 && placed[0].lo.x >= 0.0 && placed[0].lo.y >= 0.0 && placed[0].hi.x <= width &&
      placed[0].hi.y <= depth) {
    place(0, {0.0, 0.0, -placed[0].lo.z});
  } else {
    const double gap = 5.0 / mm;
    const double pitch = width + 20.0 / mm;
    std::size_t plate = 0;
    double x = gap;
    double y = gap;
    double row = 0.0;
    for (std::size_t k = 0; k < placed.size(); ++k) {
      const double w = placed[k].hi.x - placed[k].lo.x;
      const double d = placed[k].hi.y - placed[k].lo.y;
      if (x > gap && x + w > width - gap) {
        y += row + gap;
        x = gap;
        row = 0.0;
      }
      if (y > gap && y + d > depth - gap) {
        ++plate;
        y = gap;
        x = gap;
        row = 0.0;
      }
      place(k, {static_cast<double>(plate) * pitch + x - placed[k].lo.x, y - placed[k].lo.y, -placed[k].lo.z});
      x += w + gap;
      row = std::max(row, d);
    }
  }
  cadkernel::io::threemf::Model3mf model;
  model.title = part.state.meta.name.empty() ? std::string("part") : part.state.meta.name;
  model.application = "OMBRIC";
  model.unit = package_unit(part.state.meta.units);
  auto package = cadkernel::io::threemf::to_3mf_with(objects, items, model);
  if (!package) return std::unexpected(package.error().display());
  return *std::move(package);
}

}  // namespace

double chord_factor(std::uint8_t quality) {
  constexpr double FACTORS[] = {0.005, 0.001, 0.0002};
  return FACTORS[std::min<std::size_t>(quality, 2)];
}

double mesh_chord(double diagonal, std::uint8_t quality) {
  const double chord = chord_factor(quality) * diagonal;
  return std::isfinite(chord) && chord > CHORD_FLOOR ? chord : CHORD_FLOOR;
}

cadkernel::tess::Mesh solids_mesh(std::span<const topo::Solid> solids, std::uint8_t quality, double mm_per_unit) {
  cadkernel::tess::Mesh out;
  for (const auto& solid : solids) {
    if (!export_closed(solid)) continue;
    const auto mesh = cadkernel::tess::tessellate(solid, {mesh_chord(solid.size(), quality), MESH_ANGLE});
    const auto base = static_cast<std::uint32_t>(out.positions.size());
    for (const auto& p : mesh.positions) out.positions.push_back(p * mm_per_unit);
    for (const auto& t : mesh.triangles) out.triangles.push_back({t[0] + base, t[1] + base, t[2] + base});
    out.face_of.insert(out.face_of.end(), mesh.face_of.begin(), mesh.face_of.end());
    out.normals.insert(out.normals.end(), mesh.normals.begin(), mesh.normals.end());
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
  if (keys) {
    for (const auto& key : *keys)
      if (const auto at = solid_at(last, key)) solids.push_back(last.solids[*at]);
  } else {
    solids.assign(last.solids.begin(), last.solids.end());
  }
  const auto mesh = solids_mesh(solids, quality, mm);
  if (mesh.triangles.empty()) return std::unexpected("nothing to export: the part has no solid bodies");
  switch (format) {
    case Format::Stl:
      return cadkernel::io::stl::to_stl(mesh);
    case Format::Obj: {
      const auto text = cadkernel::io::obj::to_obj(mesh);
      return Bytes(text.begin(), text.end());
    }
    case Format::ThreeMf: {
      std::vector<std::size_t> chosen;
      for (const std::size_t i : record_bodies(part, last, keys))
        if (export_closed(last.solids[i])) chosen.push_back(i);
      return print_package(part, chosen, quality, mm);
    }
    case Format::Step:
      break;
  }
  return std::unexpected("nothing to export: the part has no solid bodies");
}

Vec3 print_up(const ombric_part::part::Part& part, BodyKey key) {
  const auto n = down_normal(part, key);
  if (!n) return {0.0, 0.0, 1.0};
  return Vec3{} - *n;
}

}  // namespace ombric_core::export_
