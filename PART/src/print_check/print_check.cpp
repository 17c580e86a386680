// The print check: per body a solid index for point tests, faces scanned for small details, thin tube and
// flat walls, sideways holes and overhangs; the findings grouped into issues with their fixes.
#include "ombric_part/print_check.hpp"

#include <algorithm>
#include <limits>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/integrate.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/naming.hpp"
#include "ombric_part/callout.hpp"
#include "ombric_part/draft_analysis.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/refs.hpp"

namespace ombric_part::print_check {

// Checks the bodies of the last result for 3D printing and reports issues, with ready-made fixes
// where one can be worked out. Each body gets a point index and a helper that looks for thin
// tubes, thin plates and sagging holes face by face; the draft analysis then supplies the
// overhangs. Sagging holes are reported as they are found, while thin walls, overhangs and small
// details are collected over all bodies and reported at the end. Lengths are compared in part
// units and shown in millimetres. Faces are described by corners, one start vertex per edge use.
std::vector<cadkernel::math::Vec3> corners(const cadkernel::topo::Solid& solid, std::size_t face) {
  std::vector<cadkernel::math::Vec3> out;
  for (const auto& loop : solid.faces[face].loops) {
    for (const auto& coedge : loop) out.push_back(solid.vertices[solid.edges[coedge.edge].v0]);
  }
  return out;
}

}  // namespace ombric_part::print_check

namespace ombric_part::part {

namespace {

using cadkernel::math::PI;
using cadkernel::math::Vec3;
using cadkernel::topo::Face;
using cadkernel::topo::Solid;
using Cylinder = cadkernel::geom::surface::Surface::Cylinder;
using Plane = cadkernel::geom::surface::Surface::Plane;
using print_check::PrintFix;
using print_check::PrintIssue;
using print_check::PrintIssueKind;

// Upper limit for the teardrop's angle. An overhang limit near 0° would otherwise ask for almost
// 90°.
constexpr double PRINT_TEARDROP_CAP = 1.3962634015954636;  // 80°
// Limit on the cosine between a hole's axis and the build direction: below it the axis lies within
// about 9.8° of the bed's plane.
constexpr double PRINT_SIDEWAYS = 0.17;
constexpr double PRINT_DEG = 180.0 / PI;

// One overhanging face, its area in square millimetres, and a chamfer that would support it if the
// ledge is simple enough.
struct PrintOverhang {
  feature::FaceRef face;
  double area = 0.0;
  std::optional<PrintFix> fix;
};

// The point of the axis line at height z along its own direction.
Vec3 print_axis_at(const cadkernel::math::Frame& f, double z) { return f.o + f.z * (z - f.z.dot(f.o)); }

// The first cross product tests that the axes are parallel in either sense, the second that the
// step between origins has no part across the axis. Origins may therefore differ along the line.
bool print_same_line(const cadkernel::math::Frame& a, const cadkernel::math::Frame& b) {
  return a.z.cross(b.z).length() <= 1e-6 && a.z.cross(b.o - a.o).length() <= 1e-6;
}

// The plane's own normal may point into the body; the face's reversed flag says when it does.
Vec3 print_outward(const Face& face, const Plane& plane) { return face.reversed ? -plane.f.z : plane.f.z; }

// The checks of one body, sharing its index, its tag names and the running lists.
struct PrintBody {
  // The names, solid and index are references, so this helper is only valid while the body loop
  // that made it still holds them.
  const NameMap& names;
  const Solid& solid;
  const cadkernel::query::SolidIndex& index;
  Vec3 u;
  // Smallest wall, two nozzle widths, and the widest sideways hole that needs no teardrop, both in
  // part units.
  double w = 0.0;
  double h = 0.0;

  std::optional<feature::FaceRef> ref(std::size_t f) const {
    const auto it = names.find(solid.faces[f].tag);
    // A face whose tag has no name gives nothing, and callers then leave it out of their lists.
    if (it == names.end()) return std::nullopt;
    feature::FaceRef out = it->second;
    out.hint = refs::face_hint(solid, f);
    return out;
  }
  // Points on the face's boundary count as in, so a seam between two faces leaves no gap.
  bool in(std::size_t f, Vec3 p) const { return index.point_in_face(f, p) != cadkernel::topo::facepoly::Loc::Out; }

  // The outside of a tube confirmed against a hole wall on its axis thinner than w.
  std::optional<std::size_t> tube_wall(std::size_t f, const Cylinder& outer) const {
    for (std::size_t g = 0; g < solid.faces.size(); ++g) {
      const Face& hole = solid.faces[g];
      const auto* inner = hole.surface.as<Cylinder>();
      if (inner == nullptr || !hole.reversed || !print_same_line(outer.f, inner->f)) continue;
      // The factor just under one keeps a wall of exactly w from being reported through rounding.
      // Writing the tests as negations also turns away NaN.
      if (!(inner->r < outer.r) || !(outer.r - inner->r < 0.999999 * w)) continue;
      const auto [fa, fb] = refs::extent_along(solid, f, outer.f.z, 0.01 * outer.r);
      const auto [ga, gb] = refs::extent_along(solid, g, outer.f.z, 0.01 * outer.r);
      // Both extents are measured along the outer axis, so they can be compared even if the hole's
      // axis points the other way. Extents 0 to 10 and 4 to 20 share 4 to 10, and the wall is
      // probed at 7.
      const double lo = std::max(fa, ga);
      const double hi = std::min(fb, gb);
      if (!(hi - lo > 0.0)) continue;
      const Vec3 c = print_axis_at(outer.f, 0.5 * (lo + hi));
      const double mean = 0.5 * (outer.r + inner->r);
      for (int k = 0; k < 8; ++k) {
        const double phi = k * 2.0 * PI / 8.0;
        const Vec3 r = outer.f.x * std::cos(phi) + outer.f.y * std::sin(phi);
        // One of eight directions is enough, but there both surfaces must really exist and the
        // point midway must be inside the material. Matching radii alone would also pair cylinders
        // with no wall between them.
        if (in(f, c + r * outer.r) && in(g, c + r * inner->r) &&
            index.classify(c + r * mean) == cadkernel::topo::facepoly::Loc::In) {
          return g;
        }
      }
    }
    return std::nullopt;
  }

  // A sideways hole wider than h whose top line is there and that is round all the way at some height.
  bool sagging(std::size_t f, const Cylinder& hole) const {
    if (!(std::abs(u.dot(hole.f.z)) < PRINT_SIDEWAYS) || !(2.0 * hole.r > h)) return false;
    // The build direction without its part along the axis points to the top of the hole. It can't
    // be near zero length, because the axis was just found to be almost level.
    const Vec3 t0 = u - hole.f.z * u.dot(hole.f.z);
    const Vec3 t = t0 / t0.length();
    const auto [lo, hi] = refs::extent_along(solid, f, hole.f.z, 0.01 * hole.r);
    bool top = false;
    // Samples sit at eighths of the face's length and leave out both ends, where another face may
    // cut in.
    for (int k = 1; k <= 7 && !top; ++k) top = in(f, print_axis_at(hole.f, lo + (hi - lo) * k / 8.0) + t * hole.r);
    if (!top) return false;
    std::vector<std::size_t> walls;
    for (std::size_t g = 0; g < solid.faces.size(); ++g) {
      const auto* c = solid.faces[g].surface.as<Cylinder>();
      // A hole may be split into several faces, so all those with the same radius and axis are
      // gathered, this one included, and the ring test accepts a point on any of them.
      if (c != nullptr && solid.faces[g].reversed && std::abs(c->r - hole.r) <= 1e-6 && print_same_line(hole.f, c->f)) {
        walls.push_back(g);
      }
    }
    for (int k = 1; k <= 7; ++k) {
      const Vec3 c = print_axis_at(hole.f, lo + (hi - lo) * k / 8.0);
      bool round = true;
      // Eight points 45° apart must all lie on hole wall. One such complete ring is enough; a
      // groove or an open half-round channel has none.
      for (int j = 0; j < 8 && round; ++j) {
        const double phi = j * PI / 4.0;
        const Vec3 p = c + (hole.f.x * std::cos(phi) + hole.f.y * std::sin(phi)) * hole.r;
        round = std::any_of(walls.begin(), walls.end(), [&](std::size_t g) { return in(g, p); });
      }
      if (round) return true;
    }
    return false;
  }

  // A later plane facing the other way, closer than w behind f, overlapping it across.
  std::optional<std::size_t> flat_wall(std::size_t f, const Plane& plane) const {
    const Vec3 n = print_outward(solid.faces[f], plane);
    // The helper axis must not be nearly parallel to n, or the cross product would be too short to
    // normalise.
    const Vec3 aux = std::abs(n.x) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    const Vec3 p0 = n.cross(aux);
    const Vec3 p = p0 / p0.length();
    const Vec3 q = n.cross(p);
    const auto mine = print_check::corners(solid, f);
    // Starting after f means each pair of planes is looked at once, from its lower index.
    for (std::size_t g = f + 1; g < solid.faces.size(); ++g) {
      const auto* other = solid.faces[g].surface.as<Plane>();
      if (other == nullptr || !(n.dot(print_outward(solid.faces[g], *other)) <= -0.999999)) continue;
      // Depth of the other plane behind this one. For an upward face at height 5 and a downward
      // one at 4.5 it is 0.5, which is thin when w is 0.8; a negative value means the two faces
      // look at each other across a gap.
      const double d = n.dot(plane.f.o - other->f.o);
      if (!(d > 0.0) || !(d < 0.999999 * w)) continue;
      const auto theirs = print_check::corners(solid, g);
      // Compares the corners' ranges along one direction. The ends are strict, so faces that only
      // touch edge to edge don't count. Both directions must overlap, which compares bounding
      // rectangles and not the exact outlines.
      const auto overlap = [&](Vec3 axis) {
        if (mine.empty() || theirs.empty()) return false;
        double a_lo = mine[0].dot(axis), a_hi = a_lo, b_lo = theirs[0].dot(axis), b_hi = b_lo;
        for (const Vec3& v : mine) a_lo = std::min(a_lo, v.dot(axis)), a_hi = std::max(a_hi, v.dot(axis));
        for (const Vec3& v : theirs) b_lo = std::min(b_lo, v.dot(axis)), b_hi = std::max(b_hi, v.dot(axis));
        return b_hi > a_lo && b_lo < a_hi;
      };
      if (overlap(p) && overlap(q)) return g;
    }
    return std::nullopt;
  }

  // A chamfer under a rectangular ledge hanging from one vertical wall tall enough for it.
  std::optional<PrintFix> support_chamfer(std::size_t f, const std::vector<std::vector<cadkernel::topo::EdgeUse>>& uses,
                                          double theta) const {
    const Face& face = solid.faces[f];
    if (face.loops.size() != 1 || face.loops[0].size() != 4) return std::nullopt;
    const auto& loop = face.loops[0];
    for (const auto& ce : loop) {
      if (solid.edges[ce.edge].curve.as<cadkernel::geom::curve::Curve::Line>() == nullptr) return std::nullopt;
    }
    if (face.surface.as<Plane>() == nullptr) return std::nullopt;
    const auto start = [&](std::size_t e) { return solid.vertices[solid.edges[e].v0]; };
    const auto end = [&](std::size_t e) { return solid.vertices[solid.edges[e].v1]; };
    const Vec3 n = face.normal_at(start(loop[0].edge));
    // Only a ledge facing straight down qualifies; a sloping overhang gets no chamfer.
    if (!(n.dot(u) <= -0.999999)) return std::nullopt;

    std::optional<std::size_t> wall_edge;
    std::size_t wall_face = 0;
    Vec3 into;
    for (const auto& ce : loop) {
      const auto& edge_uses = uses[ce.edge];
      const auto o = std::find_if(edge_uses.begin(), edge_uses.end(),
                                  [f](const cadkernel::topo::EdgeUse& e) { return e.face != f; });
      if (o == edge_uses.end()) continue;
      Vec3 t = end(ce.edge) - start(ce.edge);
      t = t / t.length();
      // Neighbouring faces run along a shared edge in opposite directions. If the neighbour
      // follows the edge forward, this face follows it backward, and the cross product below then
      // points into the ledge.
      if (o->fwd) t = -t;
      const Face& other = solid.faces[o->face];
      if (other.surface.as<Plane>() == nullptr) continue;
      const Vec3 no = other.normal_at(start(ce.edge));
      if (!(std::abs(no.dot(u)) <= 1e-6)) continue;
      Vec3 c = n.cross(t);
      c = c / c.length();
      // The wall under a ledge faces the same way as the ledge sticks out, so its normal points
      // across the ledge. The ledge's outer sides face away from it and are dropped here.
      if (!(c.dot(no) > 0.0)) continue;
      // A second wall means an inner corner or a slot, which one chamfer can't support.
      if (wall_edge) return std::nullopt;
      wall_edge = ce.edge;
      wall_face = o->face;
      into = c;
    }
    if (!wall_edge) return std::nullopt;
    const Vec3 P = start(*wall_edge);
    Vec3 e = end(*wall_edge) - P;
    e = e / e.length();
    double depth = 0.0;
    for (const auto& ce : loop) {
      Vec3 d = end(ce.edge) - start(ce.edge);
      d = d / d.length();
      // Each side must run along the wall edge or square to it. With four straight sides this
      // makes the ledge a rectangle, so one depth describes it.
      if (!(std::abs(d.dot(e)) <= 1e-6) && !(d.cross(e).length() <= 1e-6)) return std::nullopt;
      depth = std::max(depth, into.dot(start(ce.edge) - P));
    }
    if (!(depth > 0.0)) return std::nullopt;
    double below = -std::numeric_limits<double>::infinity();
    for (const auto& l : solid.faces[wall_face].loops) {
      // The largest drop from the ledge to any corner of the wall gives the height available for
      // the chamfer.
      for (const auto& ce : l) below = std::max(below, u.dot(P - start(ce.edge)));
    }
    const double height = 1.000001 * below;
    // How far the chamfer reaches down the wall so that its slope lies at theta from horizontal. A
    // ledge 10 deep needs 10 at 45°, or about 5.77 at 30°. If the wall is shorter than that, no
    // fix is offered.
    const double along = std::tan(theta) * depth;
    if (!(height >= along)) return std::nullopt;
    const auto edge = edge_ref_of(names, solid, *wall_edge, uses[*wall_edge]);
    if (!edge) return std::nullopt;
    feature::FeatureKind::Chamfer chamfer;
    chamfer.edges = {*edge};
    chamfer.distance = depth;
    chamfer.other = feature::ChamferOther::Distance{along};
    const auto& second = edge->faces[1];
    // The two distances differ unless theta is 45°, so it matters which face gets which. The flip
    // is set when the reference lists the ledge second, found by comparing its salted tag with the
    // ledge's own.
    chamfer.flip = cadkernel::topo::naming::salted_tag(second.tag, second.feature) == face.tag;
    return PrintFix{PrintFix::AddFeature{"Add " + callout::shown(theta * PRINT_DEG) + "° support chamfer under this ledge",
                                         "Support chamfer",
                                         std::make_shared<const feature::FeatureKind>(std::move(chamfer))}};
  }
};

// Fixes of the thin-wall issue: a thickness or depth of some feature raised to w.
std::vector<PrintFix> print_thicken_fixes(const Part& part, const std::vector<feature::FaceRef>& thin, double w,
                                          double s) {
  std::vector<PrintFix> out;
  // True when both face tags, 1 and 2, of the feature are in the thin list, so it is the distance
  // between them that is too short.
  const auto caps = [&thin](std::uint64_t id) {
    const auto has = [&](std::uint64_t tag) {
      return std::any_of(thin.begin(), thin.end(), [&](const auto& r) { return r.feature == id && r.tag == tag; });
    };
    return has(1) && has(2);
  };
  for (const auto& f : part.state.features) {
    if (f.suppressed) continue;
    std::optional<std::pair<const char*, double>> field;
    if (const auto* shell = f.kind.as<feature::FeatureKind::Shell>()) {
      field = {"thickness", shell->thickness};
    } else if (const auto* multi = f.kind.as<feature::FeatureKind::ShellMulti>()) {
      field = {"thickness", multi->thickness};
    } else if (const auto* sheet = f.kind.as<feature::FeatureKind::ThickenSheet>()) {
      field = {"thickness", sheet->thickness};
    } else if (const auto* k = f.kind.as<feature::FeatureKind::ExtrudeEnds>()) {
      const auto* blind = k->forward.kind.index() == 0 ? &std::get<feature::Extent::Blind>(k->forward.kind) : nullptr;
      // A thin extrude is judged by its wall thickness. The distance is offered only for a plain
      // one-way blind extrude that adds material, where that number alone sets the thickness.
      if (k->thin) {
        field = {"thickness", k->thin->thickness};
      } else if (blind != nullptr && !k->backward && !k->symmetric && !k->taper &&
                 (k->mode == feature::Mode::NewBody || k->mode == feature::Mode::Add) && caps(f.id)) {
        field = {"distance", blind->distance};
      }
    }
    // Signs are used for direction, so the size is compared without the sign and the new value
    // takes it back: -0.5 with w at 0.8 becomes -0.8.
    if (!field || !(std::abs(field->second) < w)) continue;
    out.push_back(PrintFix{PrintFix::SetNumber{"Thicken " + f.name + " to " + callout::shown(s * w) + " mm",
                                               field->first, f.id, std::copysign(w, field->second)}});
  }
  return out;
}

}  // namespace

std::expected<std::vector<PrintIssue>, std::string> Part::check_for_printing(
    const print_check::PrintOptions& options) const {
  const double length = options.build_direction.length();
  // A near-zero direction can't be normalised, and the negated test also catches NaN.
  if (!(length > 1e-300)) return std::unexpected("pick the build direction, e.g. the bed's normal");
  if (!(options.nozzle > 0.0) || !(options.safe_hole_diameter > 0.0) ||
      !(options.overhang >= 0.0 && options.overhang < PI / 2)) {
    return std::unexpected("the nozzle and hole size must be positive, and the overhang under 90°");
  }
  std::vector<PrintIssue> issues;
  // A part with no bodies is not an error; it simply has no issues.
  if (results.empty() || !results.back().bodies) return issues;

  const double s = feature::mm_per_unit(state.meta.units);
  const double theta = options.overhang;
  const Vec3 u = options.build_direction / length;
  // Options come in millimetres and the geometry in part units. With a 0.4 mm nozzle and 25.4 mm
  // per unit, w is 0.8 / 25.4, about 0.0315.
  const double n = options.nozzle / s;
  const double w = 2.0 * options.nozzle / s;
  const double h = options.safe_hole_diameter / s;
  // The teardrop's sides must be as steep as the overhang limit asks: 45° gives 45°, while 5°
  // would give 85° and is capped at 80°.
  const double angle = std::min(PI / 2 - theta, PRINT_TEARDROP_CAP);

  // Run once for the whole part, with the build direction as the pull; each body picks out its own
  // entries by key further down.
  auto drafts = draft_analysis(u, 0.0);
  if (!drafts) return std::unexpected(std::move(drafts.error()));

  const auto& owner = results.back().bodies;
  const auto& keys = results.back().body_keys;
  const std::size_t count = std::min(owner->size(), keys.size());
  const NameMap names = tag_names(results);
  std::vector<feature::FaceRef> thin;
  std::vector<feature::FaceRef> small;
  std::vector<PrintOverhang> overhangs;

  for (std::size_t b = 0; b < count; ++b) {
    const Solid& solid = (*owner)[b];
    if (solid.faces.empty()) continue;
    // The lowest vertex along the build direction is taken as the bed, separately for each body.
    double bed = std::numeric_limits<double>::infinity();
    for (const Vec3& v : solid.vertices) bed = std::min(bed, u.dot(v));
    const auto index = cadkernel::query::SolidIndex::new_(owner.share(b));
    const PrintBody body{names, solid, index, u, w, h};
    const auto uses = solid.edge_faces();

    for (std::size_t f = 0; f < solid.faces.size(); ++f) {
      const Face& face = solid.faces[f];
      const auto pts = print_check::corners(solid, f);
      double size = 0.0;
      for (std::size_t i = 0; i < pts.size(); ++i) {
        for (std::size_t j = i + 1; j < pts.size(); ++j) size = std::max(size, (pts[i] - pts[j]).length());
      }
      if (size < n) {
        if (auto r = body.ref(f)) small.push_back(std::move(*r));
      }
      if (const auto* c = face.surface.as<Cylinder>()) {
        // An outward cylinder can be the outside of a tube, a reversed one is a hole. Handling the
        // wall from its outer side reports each tube from one side only.
        if (!face.reversed) {
          if (const auto g = body.tube_wall(f, *c)) {
            if (auto r = body.ref(f)) thin.push_back(std::move(*r));
            if (auto r = body.ref(*g)) thin.push_back(std::move(*r));
          }
        } else if (body.sagging(f, *c)) {
          PrintIssue issue;
          issue.kind = PrintIssueKind::SaggingHole;
          issue.message = "a ⌀" + callout::shown(s * 2.0 * c->r) +
                          " hole lies sideways and its top will sag; give it a pointed (teardrop) top, or print it "
                          "upright";
          // Without a name the hole is still reported, but with no face to show and no fix to
          // apply.
          if (auto r = body.ref(f)) {
            issue.faces.push_back(*r);
            issue.fixes.push_back(PrintFix{PrintFix::AddFeature{
                "Make teardrop", "Teardrop",
                std::make_shared<const feature::FeatureKind>(feature::FeatureKind::Teardrop{{*r}, u, angle})}});
          }
          issues.push_back(std::move(issue));
        }
      } else if (const auto* p = face.surface.as<Plane>()) {
        if (const auto g = body.flat_wall(f, *p)) {
          if (auto r = body.ref(f)) thin.push_back(std::move(*r));
          if (auto r = body.ref(*g)) thin.push_back(std::move(*r));
        }
      }
    }

    // The tolerance grows with the body, so large parts don't lose their bed contact to rounding.
    const double on_bed = 1e-6 * std::max(1.0, solid.size());
    for (const auto& d : *drafts) {
      if (d.body != keys[b] || d.face >= solid.faces.size()) continue;
      // Draft is negative for faces that look down, reaching -90° for a flat ceiling. With theta
      // at 45°, faces below -45° count, and the small margin lets a face exactly at the limit
      // pass.
      if (!(d.min < theta - PI / 2 - 1e-6)) continue;
      const std::size_t f = d.face;
      const Face& face = solid.faces[f];
      const auto pts = print_check::corners(solid, f);
      // A face with all its corners on the bed is held up by it.
      if (std::all_of(pts.begin(), pts.end(), [&](Vec3 v) { return std::abs(u.dot(v) - bed) <= on_bed; })) continue;
      if (const auto* c = face.surface.as<Cylinder>()) {
        // Level holes up to the chosen diameter are accepted without support, matching the limit
        // used for sagging holes.
        if (face.reversed && std::abs(u.dot(c->f.z)) < PRINT_SIDEWAYS && 2.0 * c->r <= h) continue;
      }
      auto r = body.ref(f);
      if (!r) continue;
      if (const auto* p = face.surface.as<Plane>()) {
        // The flat underside made by a teardrop feature is left out, or applying that fix would
        // raise a new overhang issue.
        if (print_outward(face, *p).dot(u) <= -0.999999) {
          const auto at = state.find(r->feature);
          if (at && state.features[*at].kind.as<feature::FeatureKind::Teardrop>() != nullptr) continue;
        }
      }
      const double area = s * s * cadkernel::integrate::face_integrals_about(solid, f, {0, 0, 0}).area;
      overhangs.push_back({std::move(*r), area, body.support_chamfer(f, uses, theta)});
    }
  }

  if (!thin.empty()) {
    PrintIssue issue;
    issue.kind = PrintIssueKind::ThinWall;
    issue.message = "walls under " + callout::shown(s * w) + " mm (two nozzle widths) may not print solid; thicken them";
    // The fixes read the thin list, so they must be made before it is moved into the issue.
    issue.fixes = print_thicken_fixes(*this, thin, w, s);
    issue.faces = std::move(thin);
    issues.push_back(std::move(issue));
  }

  // One issue per feature, in the order in which the features first appear among the overhangs.
  std::vector<std::uint64_t> groups;
  for (const auto& o : overhangs) {
    if (std::find(groups.begin(), groups.end(), o.face.feature) == groups.end()) groups.push_back(o.face.feature);
  }
  for (const std::uint64_t id : groups) {
    PrintIssue issue;
    issue.kind = PrintIssueKind::Overhang;
    double area = 0.0;
    for (const auto& o : overhangs) {
      if (o.face.feature != id) continue;
      area += o.area;
      issue.faces.push_back(o.face);
      if (o.fix) issue.fixes.push_back(*o.fix);
    }
    // The id may belong to no feature in the current state, in which case its number stands in for
    // the name.
    const std::string name = state.find(id) ? row_name(id) : "feature #" + std::to_string(id);
    const std::string subject = issue.faces.size() == 1
                                    ? "a face of " + name + " overhangs"
                                    : std::to_string(issue.faces.size()) + " faces of " + name + " overhang";
    issue.message = subject + " flatter than " + callout::shown(theta * PRINT_DEG) + "° from horizontal (= " +
                    callout::shown((PI / 2 - theta) * PRINT_DEG) + "° from vertical) and will need support (" +
                    callout::shown(std::round(area)) + " mm²); chamfer under it or turn the part";
    issues.push_back(std::move(issue));
  }

  if (!small.empty()) {
    PrintIssue issue;
    issue.kind = PrintIssueKind::SmallDetail;
    issue.message = "details under " + callout::shown(options.nozzle) + " mm are smaller than the nozzle and won't print";
    issue.faces = std::move(small);
    issues.push_back(std::move(issue));
  }
  return issues;
}

}  // namespace ombric_part::part
