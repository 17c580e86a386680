// Chamfer tools: a prism along a straight edge, a ring about a round rim, a corner cut by a plane, and
// the arms that combine them with the part's bodies.
#include "ombric_part/chamfer.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <vector>

#include <fmt/format.h>

#include "base/numtext.hpp"
#include "cadkernel/control.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/features.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/ops/sweep/revolve.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo/naming.hpp"
#include "ombric_part/part/eval.hpp"
#include "ombric_part/part/naming.hpp"
#include "ombric_part/refs.hpp"
#include "part/arms.hpp"

namespace ombric_part::chamfer {

namespace {

using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using cadkernel::topo::Solid;

// The finiteness test also turns away NaN and infinity, which could come from a derived distance.
bool chamfer_positive(double v) { return std::isfinite(v) && v > 0.0; }

std::unexpected<std::string> chamfer_refusal(std::string_view sentence) {
  return std::unexpected(std::string(sentence));
}

// The angle arrives in radians and is multiplied by 180/π for the message.
std::unexpected<std::string> angle_misses(double theta) {
  return std::unexpected(
      fmt::format("a chamfer angle of {}° does not meet the other face; use a smaller angle",
                  base::display(theta * 57.29577951308232)));
}

constexpr std::string_view STRAIGHT_ONLY =
    "this chamfer works on straight edges between flat faces and on round rims; use an equal-distance chamfer "
    "elsewhere";
constexpr std::string_view POSITIVE = "chamfer distances must be positive";

bool is_plane(const cadkernel::topo::Face& f) {
  return f.surface.as<cadkernel::geom::surface::Surface::Plane>() != nullptr;
}
bool is_cylinder(const cadkernel::topo::Face& f) {
  return f.surface.as<cadkernel::geom::surface::Surface::Cylinder>() != nullptr;
}

// Unit direction from the edge into the face: the face's outward normal across the edge as its loop runs.
Vec3 into_face(const cadkernel::topo::Face& f, Vec3 at, Vec3 along, bool fwd) {
  // With the outward normal along +z and the loop running along +x, the result is +y, the left
  // side of the loop. When the face uses the edge backwards the direction is negated first;
  // without that the result would point off the face.
  return f.normal_at(at).cross(fwd ? along : -along).unit();
}

std::expected<Solid, std::string> extruded(const Frame& frame, std::span<const Vec3> points, double length) {
  auto profile = polygon(frame, points);
  if (!profile) return std::unexpected(profile.error());
  return part::kernel(cadkernel::ops::sweep::extrude(*profile, length));
}

// Face j is the reference: d1 is measured in it from the edge, and `value` is either the distance
// in face k or the angle at j's end of the cut. The section is drawn at the edge's first vertex
// and swept along the edge.
std::expected<Cutter, std::string> straight_cutter(const Solid& body, const cadkernel::topo::Edge& edge,
                                                   const cadkernel::topo::EdgeUse& j, const cadkernel::topo::EdgeUse& k,
                                                   Type type, double d1, double value) {
  const Vec3 s = body.vertex(edge.v0);
  const Vec3 e = body.vertex(edge.v1);
  const Vec3 d = (e - s).unit();
  const auto& fj = body.face(j.face);
  const auto& fk = body.face(k.face);
  const Vec3 n_j = fj.normal_at(s);
  const Vec3 n_k = fk.normal_at(s);
  const Vec3 dir_j = into_face(fj, s, d, j.fwd);
  const Vec3 dir_k = into_face(fk, s, d, k.fwd);
  // The angle between the two faces, measured across the section: 90° at a box edge. Rounding can
  // push the dot product slightly past 1, where acos would give NaN, hence the clamp.
  const double phi = std::acos(std::clamp(dir_j.dot(dir_k), -1.0, 1.0));
  double d2 = value;
  if (type == Type::Angle) {
    const double theta = value;
    // The section is a triangle with phi at the edge, theta at the reference face and the
    // remainder, π - phi - theta, at the other face. The law of sines gives d2: for phi 90°, theta
    // 30° and d1 = 2 it is 2 × 0.5 / 0.866 = 1.155.
    const double sn = std::sin(std::numbers::pi - phi - theta);
    // Once the third angle shrinks to nothing, the cut runs parallel to the other face or away
    // from it, and the division below would blow up or change sign. Writing the first test as a
    // negation also catches NaN.
    if (!(theta > 0.0) || sn <= 1e-9) return angle_misses(theta);
    d2 = d1 * std::sin(theta) / sn;
  }
  if (!chamfer_positive(d1) || !chamfer_positive(d2)) return chamfer_refusal(POSITIVE);
  const Vec3 a = s + d1 * dir_j;
  const Vec3 b = s + d2 * dir_k;
  const double length = (e - s).length();
  // If the other face's normal leans the same way as the reference face runs from the edge, the
  // edge is an inside corner. For a floor meeting a wall the dot product is 1, for a box edge it
  // is -1. An inside corner gets a triangle of material to add, exactly as long as the edge.
  if (n_k.dot(dir_j) > 0.0) {
    const Vec3 tri[] = {s, a, b};
    auto tool = extruded(Frame::new_(s, d, dir_j), tri, length);
    if (!tool) return std::unexpected(tool.error());
    return Cutter{std::move(*tool), true};
  }
  // A cutting tool is made larger than the wedge it removes: it rises `reach` above both faces and
  // runs `reach` past both ends, so that apart from the chamfer plane its sides stay clear of the
  // faces it cuts. With d1 = d2 = 1 on an edge of 10, reach is 2 and the prism is 14 long.
  const double reach = d1 + d2;
  const Vec3 back = -reach * d;
  const Vec3 quad[] = {a + back, a + reach * n_j + back, b + reach * n_k + back, b + back};
  // The frame's origin moves back together with the points, so the section lies in the frame's
  // plane and the longer extrusion covers both ends.
  auto tool = extruded(Frame::new_(s + back, d, dir_j), quad, length + 2.0 * reach);
  if (!tool) return std::unexpected(tool.error());
  return Cutter{std::move(*tool), false};
}

std::expected<Cutter, std::string> rim_cutter(const Solid& body, const cadkernel::topo::Edge& edge,
                                              const cadkernel::geom::curve::Curve::Circle& circle,
                                              const cadkernel::topo::EdgeUse& j, const cadkernel::topo::EdgeUse& k,
                                              Type type, double d1, double value) {
  // The reference may be either face, while the section is built in terms of the flat one and the
  // cylinder. The uses are sorted here by kind, and c_p and c_c below give d1 back to whichever
  // face is the reference.
  const bool reference_flat = is_plane(body.face(j.face));
  const auto& p_use = reference_flat ? j : k;
  const auto& c_use = reference_flat ? k : j;
  const auto& fp = body.face(p_use.face);
  const auto& fc = body.face(c_use.face);
  const Vec3 p = body.vertex(edge.v0);
  const Vec3 centre = circle.f.o;
  const Vec3 axis = circle.f.z;
  const Vec3 r = (p - centre).unit();
  // The tangent at p in the circle's own sense; each use's fwd flag is read against it.
  const Vec3 t = axis.cross(r);
  const Vec3 n_p = fp.normal_at(p);
  const Vec3 n_c = fc.normal_at(p);
  const Vec3 dir_p = into_face(fp, p, t, p_use.fwd);
  const Vec3 dir_c = into_face(fc, p, t, c_use.fwd);
  // The same inside-corner test as for straight edges. It is positive at the foot of a boss and at
  // the floor of a blind hole, and negative at the mouth of a hole or the top rim of a pin.
  if (n_c.dot(dir_p) > 0.0) {
    return chamfer_refusal("this chamfer can't fill an inside round corner yet; use a fillet there");
  }
  const auto d2 = second(type, d1, value);
  if (!d2) return std::unexpected(d2.error());
  const double c_p = reference_flat ? d1 : *d2;
  const double c_c = reference_flat ? *d2 : d1;
  const Vec3 q = p + c_p * dir_p;
  // On the end of a pin the flat face runs inwards, so the cut point may reach the axis. With
  // radius 5, a distance of 4 leaves q at 1, while 5 or more is refused, because the section would
  // touch or cross the axis it is revolved about. At the mouth of a hole q moves outwards and
  // passes.
  if (r.dot(q - centre) <= 0.0) return chamfer_refusal("the chamfer is wider than the rim's radius; make it smaller");
  const double reach = c_p + c_c;
  const Vec3 down = p + c_c * dir_c;
  const Vec3 quad[] = {q, q + reach * n_p, down + reach * n_c, down};
  // The section's plane has its origin at the circle's centre, x along r and y along the circle's
  // axis, so the revolve about the point (0, 0) in the direction (0, 1) turns about that axis.
  auto profile = polygon(Frame::new_(centre, r.cross(axis), r), quad);
  if (!profile) return std::unexpected(profile.error());
  auto ring = part::kernel(cadkernel::ops::sweep::revolve(*profile, 0.0, 0.0, 0.0, 1.0, 2.0 * std::numbers::pi));
  if (!ring) return std::unexpected(ring.error());
  return Cutter{std::move(*ring), false};
}

}  // namespace

// The straight-edge formula for faces at a right angle, which comes to distance × tan(value): 2 at
// 30° gives 1.155. A value that is already a distance is returned unchanged, but both lengths must
// still be positive. At 90° the cosine vanishes and the angle is refused.
std::expected<double, std::string> second(Type type, double distance, double value) {
  double out = value;
  if (type == Type::Angle) {
    const double c = std::sin(std::numbers::pi / 2.0 - value);
    if (!(value > 0.0 && c > 1e-9)) return angle_misses(value);
    out = distance * std::sin(value) / c;
  }
  if (!chamfer_positive(distance) || !chamfer_positive(out)) return chamfer_refusal(POSITIVE);
  return out;
}

// Each point is reduced to its two coordinates in the frame, so any offset along the frame's
// normal is lost. The index wraps, so the last segment closes the loop: three points give 0-1, 1-2
// and 2-0.
std::expected<cadkernel::profile::Profile, std::string> polygon(const Frame& frame, std::span<const Vec3> points) {
  std::vector<cadkernel::math::Vec2> uv;
  for (const Vec3 p : points) uv.push_back({(p - frame.o).dot(frame.x), (p - frame.o).dot(frame.y)});
  std::vector<cadkernel::profile::Seg2> outer;
  for (std::size_t i = 0; i < uv.size(); ++i) outer.push_back(cadkernel::profile::Seg2::line(uv[i], uv[(i + 1) % uv.size()]));
  return part::kernel(cadkernel::profile::Profile::new_(frame, std::move(outer), {}));
}

std::expected<Cutter, std::string> cutter(const Solid& body, std::size_t edge, std::size_t reference, Type type,
                                          double distance, double value) {
  const auto uses = body.edge_faces();
  if (edge >= uses.size() || uses[edge].size() != 2) return chamfer_refusal("chamfer an edge between two faces");
  // The caller must pass one of the edge's two faces as the reference; any other index is treated
  // as if it were the second use's face.
  const bool first = uses[edge][0].face == reference;
  const auto& j = first ? uses[edge][0] : uses[edge][1];
  const auto& k = first ? uses[edge][1] : uses[edge][0];
  const auto& e = body.edge(edge);
  const auto& fj = body.face(j.face);
  const auto& fk = body.face(k.face);
  if (e.curve.as<cadkernel::geom::curve::Curve::Line>() != nullptr) {
    if (!is_plane(fj) || !is_plane(fk)) return chamfer_refusal(STRAIGHT_ONLY);
    return straight_cutter(body, e, j, k, type, distance, value);
  }
  if (const auto* circle = e.curve.as<cadkernel::geom::curve::Curve::Circle>()) {
    if (!((is_plane(fj) && is_cylinder(fk)) || (is_cylinder(fj) && is_plane(fk)))) {
      return chamfer_refusal("this chamfer works on round rims where a flat face meets a cylinder");
    }
    return rim_cutter(body, e, *circle, j, k, type, distance, value);
  }
  return chamfer_refusal(STRAIGHT_ONLY);
}

// Cuts off the tetrahedron between the vertex and one point on each of its three edges. The
// distances go to those edges in the order of their indices in the body, not in any geometric
// order.
std::expected<Solid, std::string> vertex_chamfer(const Solid& body, std::size_t vertex,
                                                 const std::array<double, 3>& distances) {
  if (!std::ranges::all_of(distances, chamfer_positive)) return chamfer_refusal(POSITIVE);
  std::vector<std::size_t> corner;
  for (std::size_t e = 0; e < body.edges.size(); ++e) {
    if (body.edges[e].v0 == vertex || body.edges[e].v1 == vertex) corner.push_back(e);
  }
  if (corner.size() != 3) {
    return std::unexpected(
        fmt::format("a vertex chamfer cuts a corner where three edges meet, not {}", corner.size()));
  }
  const Vec3 p = body.vertex(vertex);
  std::array<Vec3, 3> c{};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& e = body.edge(corner[i]);
    if (e.curve.as<cadkernel::geom::curve::Curve::Line>() == nullptr) {
      return chamfer_refusal("a vertex chamfer cuts a corner of straight edges");
    }
    const Vec3 q = body.vertex(e.v0 == vertex ? e.v1 : e.v0);
    const double m = (q - p).length();
    // A distance equal to the edge's length is refused too, since the cut would then pass through
    // the neighbouring vertex.
    if (distances[i] >= m) {
      return std::unexpected(fmt::format(
          "a chamfer distance of {} is longer than an edge at the corner; make it smaller", base::display(distances[i])));
    }
    c[i] = p + (q - p) * (distances[i] / m);
  }
  const Vec3 n = (c[1] - c[0]).cross(c[2] - c[0]);
  // The cross product vanishes when the three cut points lie on one line, which leaves no single
  // plane to cut with.
  if (n.length() <= 1e-300) return chamfer_refusal("the corner's edges lie flat; there is no corner to cut");
  auto pieces = part::kernel(cadkernel::ops::features::split(body, Frame::new_(c[0], n, (c[1] - c[0]).unit())));
  if (!pieces) return std::unexpected(pieces.error());
  // The piece on the vertex's side of the plane is wanted: the first when the vertex lies against
  // the normal n, otherwise the second.
  const Solid& side = n.dot(p - c[0]) < 0.0 ? pieces->first : pieces->second;
  // The plane runs through the whole body, so its vertex side may fall into several lumps. The
  // tetrahedron's centroid lies inside the wanted tip and picks out its lump.
  const Vec3 g = (p + c[0] + c[1] + c[2]) / 4.0;
  std::optional<Solid> tip;
  for (auto& lump : side.lumps()) {
    if (cadkernel::query::SolidIndex::new_(lump).classify(g) == cadkernel::topo::facepoly::Loc::In) {
      tip = std::move(lump);
      break;
    }
  }
  if (!tip) return chamfer_refusal("the chamfer plane misses the corner; check the vertex");
  // A tetrahedron has a sixth of the triple product as its volume: a box corner cut at 2, 3 and 4
  // gives 24 / 6 = 4. A lump of another volume means the plane also took in other parts of the
  // body. The tolerance is relative, with a floor of 1e-6 for volumes below 1.
  const double expected = std::abs((c[0] - p).dot((c[1] - p).cross(c[2] - p))) / 6.0;
  if (std::abs(cadkernel::query::mass_props(*tip).volume - expected) > std::max(expected, 1.0) * 1e-6) {
    return chamfer_refusal("the chamfer plane cuts more than this corner; use smaller distances");
  }
  // Only the tip is subtracted from the whole body. Keeping the other half of the split instead
  // would also lose any further lumps on the vertex's side.
  return part::kernel(
      cadkernel::ops::boolean::boolean_with(body, *tip, cadkernel::ops::boolean::BoolOp::Subtract, cadkernel::control::Control{}));
}

}  // namespace ombric_part::chamfer

namespace ombric_part::part {

ArmResult chamfer_arm(const feature::Feature& feature, std::span<const cadkernel::topo::Solid> bodies,
                      const feature::FeatureKind::Chamfer& kind) {
  if (kind.edges.empty()) return std::unexpected(std::string("pick the edges to chamfer"));
  const auto* angle = std::get_if<feature::ChamferOther::Angle>(&kind.other.kind);
  const chamfer::Type type = angle != nullptr ? chamfer::Type::Angle : chamfer::Type::Distances;
  const double value = angle != nullptr ? angle->angle : std::get<feature::ChamferOther::Distance>(kind.other.kind).distance;
  // All cutters are built against the incoming bodies before the first boolean runs, because the
  // resolved edge and face indices hold only for those. They are grouped by body, in index order,
  // and keep the order of the picks within a body.
  std::map<std::size_t, std::vector<chamfer::Cutter>> groups;
  for (const auto& ref : kind.edges) {
    const auto found = refs::resolve_edge(bodies, ref);
    if (!found) return std::unexpected(found.error());
    // Flip makes the edge's other named face the reference, which swaps the side that the distance
    // or angle is measured from.
    const auto& name = ref.faces[kind.flip ? 1 : 0];
    const std::uint64_t tag = cadkernel::topo::naming::salted_tag(name.tag, name.feature);
    const auto& body = bodies[found->body];
    const auto uses = body.edge_faces();
    std::optional<std::size_t> reference;
    for (const auto& u : uses[found->index]) {
      if (body.face(u.face).tag == tag) {
        reference = u.face;
        break;
      }
    }
    if (!reference) return std::unexpected(std::string("the chamfer's edge lost its face; pick the edge again"));
    auto tool = chamfer::cutter(body, found->index, *reference, type, kind.distance, value);
    if (!tool) return std::unexpected(tool.error());
    groups[found->body].push_back(std::move(*tool));
  }
  std::vector<cadkernel::topo::Solid> out(bodies.begin(), bodies.end());
  std::vector<std::uint64_t> tags;
  const cadkernel::control::Control plain;
  for (const auto& [at, cutters] : groups) {
    cadkernel::topo::Solid current = bodies[at];
    for (std::size_t i = 0; i < cutters.size(); ++i) {
      // Each tool is tagged with its place in the list before it is combined, so the tools of one
      // body carry different numbers.
      const auto tool = cadkernel::topo::naming::tag_solid(cutters[i].tool, i);
      const auto op = cutters[i].fill ? cadkernel::ops::boolean::BoolOp::Union : cadkernel::ops::boolean::BoolOp::Subtract;
      auto next = kernel(cadkernel::ops::boolean::boolean_with(current, tool, op, plain));
      if (!next) return std::unexpected(next.error());
      current = std::move(*next);
    }
    // The comparison is with the faces the body had before its first cutter, not between two
    // cutters, and `tags` gathers over all the bodies. Bodies without a picked edge stay as
    // copied.
    out[at] = stamp_new(feature.id, bodies[at].faces, std::move(current), 0, tags);
  }
  return Eval::modified(std::move(out), std::move(tags));
}

ArmResult vertex_chamfer_arm(const feature::Feature& feature, std::span<const cadkernel::topo::Solid> bodies,
                             const feature::FeatureKind::VertexChamfer& kind) {
  const auto found = refs::resolve_vertex(bodies, kind.vertex);
  if (!found) return std::unexpected(found.error());
  const auto& body = bodies[found->body];
  if (auto ok = require_solid(body, "a vertex chamfer"); !ok) return std::unexpected(ok.error());
  // Without separate distances, the one distance serves all three edges.
  const std::array<double, 3> distances =
      kind.others ? std::array<double, 3>{kind.distance, kind.others->first, kind.others->second}
                  : std::array<double, 3>{kind.distance, kind.distance, kind.distance};
  auto cut = chamfer::vertex_chamfer(body, found->index, distances);
  if (!cut) return std::unexpected(cut.error());
  std::vector<cadkernel::topo::Solid> out(bodies.begin(), bodies.end());
  std::vector<std::uint64_t> tags;
  out[found->body] = stamp_new(feature.id, body.faces, std::move(*cut), 0, tags);
  return Eval::modified(std::move(out), std::move(tags));
}

}  // namespace ombric_part::part
