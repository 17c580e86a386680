// Reference geometry: datum planes, planes through points, parallel, angled, mid, tangent and normal planes,
// coordinate systems, axes, points and helices. None of them touches the bodies: each fills only the plane,
// axis, point or curve of its outcome.
#include <cmath>
#include <string>

#include "base/panic.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/bridge.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/refs.hpp"
#include "part/arms.hpp"

namespace ombric_part::part {

namespace {

using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using ombric_sketch::plane::SketchPlane;
using K = feature::FeatureKind;
using RefBodies = std::span<const cadkernel::topo::Solid>;

// Turns a reference feature into an outcome by visiting its kind with a functor that carries the
// part, the feature's index and the bodies. An overload resolves what was picked, returns the
// first error it meets, rejects degenerate geometry and then builds its result. Planes go through
// ref_plane, so a failure to construct one becomes the arm's error; axes, points and curves are
// set on the outcome directly. The bridge helpers convert between sketch and kernel vectors along
// the way.
constexpr double REF_PARALLEL = 1e-9;
// Guards a division by a vector's length, so it only has to exclude zero and values next to it.
constexpr double REF_ZERO = 1e-300;
// A relative factor: it is multiplied by both side lengths, which makes the collinearity test
// independent of the model's size.
constexpr double REF_COLLINEAR = 1e-9;

ArmResult ref_plane(std::expected<SketchPlane, std::string> plane) {
  if (!plane) return std::unexpected(std::move(plane.error()));
  Eval e;
  e.plane = *plane;
  return e;
}

std::expected<Vec3, std::string> ref_vertex(RefBodies bodies, const feature::VertexRef& ref) {
  const auto at = refs::resolve_vertex(bodies, ref);
  if (!at) return std::unexpected(at.error());
  return bodies[at->body].vertex(at->index);
}

// Holds a reference and a span, so it must not outlive the part or the bodies; it is built for a
// single visit.
struct ReferenceArms {
  const Part& part;
  std::size_t index;
  RefBodies bodies;

  ArmResult operator()(const K::Datum& d) const {
    const auto base = part.plane(index, bodies, d.base);
    if (!base) return std::unexpected(base.error());
    // The offset is signed along the base normal, and the x axis is kept so the orientation does
    // not turn. Origin (0,0,2), normal (0,0,1) and offset 3 give origin (0,0,5).
    return ref_plane(SketchPlane::new_(base->origin + base->normal * d.offset, base->normal, base->x_axis));
  }

  ArmResult operator()(const K::PlaneThrough& t) const {
    Vec3 p[3];
    for (std::size_t i = 0; i < 3; ++i) {
      auto v = ref_vertex(bodies, t.points[i]);
      if (!v) return std::unexpected(std::move(v.error()));
      p[i] = *v;
    }
    const Vec3 u = p[1] - p[0];
    const Vec3 v = p[2] - p[0];
    const Vec3 n = u.cross(v);
    // The cross product's length is both side lengths times the sine of the angle between them.
    // Coincident points give 0 > 0 and are refused, and the negated form refuses NaN as well.
    if (!(n.length() > u.length() * v.length() * REF_COLLINEAR))
      return std::unexpected(std::string("the three points lie on one line; pick a third point off that line"));
    // Point order matters: the first is the origin, the second sets the x direction, and swapping
    // the second and third reverses the normal.
    return ref_plane(SketchPlane::new_(bridge::sketch_vec(p[0]), bridge::sketch_vec(n), bridge::sketch_vec(u)));
  }

  ArmResult operator()(const K::PlaneParallel& p) const {
    return ref_plane(part.plane_through(index, bodies, p.parallel, p.through));
  }

  ArmResult operator()(const K::PlaneAngled& a) const {
    const auto base = part.plane(index, bodies, a.base);
    if (!base) return std::unexpected(base.error());
    const auto axis = part.axis_frame(bodies, a.axis);
    if (!axis) return std::unexpected(axis.error());
    const Vec3 n = bridge::kernel_vec(base->normal);
    // An axis lying in the plane is perpendicular to its normal, so the dot product must vanish.
    if (std::fabs(n.dot(axis->z)) > REF_PARALLEL)
      return std::unexpected(std::string("pick an axis lying in the plane, e.g. an edge of the face"));
    // Only the normal is turned, while the origin is taken from the axis, so the new plane
    // contains that axis. The axis stays perpendicular to the turned normal and can serve as the x
    // direction.
    const auto turn = cadkernel::math::Transform::rotation(axis->o, axis->z, a.angle);
    return ref_plane(SketchPlane::new_(bridge::sketch_vec(axis->o), bridge::sketch_vec(turn.apply_dir(n)),
                                       bridge::sketch_vec(axis->z)));
  }

  ArmResult operator()(const K::PlaneMid& m) const {
    const auto a = part.plane(index, bodies, m.first);
    if (!a) return std::unexpected(a.error());
    const auto b = part.plane(index, bodies, m.second);
    if (!b) return std::unexpected(b.error());
    const Vec3 na = bridge::kernel_vec(a->normal), nb = bridge::kernel_vec(b->normal);
    const Vec3 oa = bridge::kernel_vec(a->origin), ob = bridge::kernel_vec(b->origin);
    const Vec3 c = na.cross(nb);
    const double length = c.length();
    // Parallel or opposed normals leave no line of intersection. The origin then moves half the
    // signed gap along the first normal: planes at heights 0 and 10 give 5, and any sideways shift
    // between the origins drops out.
    if (!(length > REF_PARALLEL)) {
      const Vec3 origin = oa + na * (0.5 * na.dot(ob - oa));
      return ref_plane(SketchPlane::new_(bridge::sketch_vec(origin), a->normal, a->x_axis));
    }
    const double ha = na.dot(oa), hb = nb.dot(ob);
    // A point on both planes. Dotted with na, the first term gives ha and the second gives zero;
    // dotted with nb, it is the other way round and gives hb.
    const Vec3 p = (nb.cross(c) * ha + c.cross(na) * hb) / c.dot(c);
    // The difference of the normals selects one of two bisecting planes. Normals (1,0,0) and
    // (0,1,0) give (1,-1,0); reversing one input normal selects the other bisector.
    return ref_plane(SketchPlane::new_(bridge::sketch_vec(p), bridge::sketch_vec(na - nb), bridge::sketch_vec(c)));
  }

  ArmResult operator()(const K::PlaneTangent& t) const {
    const auto at = refs::resolve_face(bodies, t.face);
    if (!at) return std::unexpected(at.error());
    using S = cadkernel::geom::surface::Surface;
    const auto* round = bodies[at->body].face(at->index).surface.as<S::Cylinder>();
    if (round == nullptr)
      return std::unexpected(std::string("a tangent plane touches a round face (a cylinder); pick one"));
    const auto base = part.plane(index, bodies, t.parallel);
    if (!base) return std::unexpected(base.error());
    const Vec3 n = bridge::kernel_vec(base->normal) * (t.flip ? -1.0 : 1.0);
    // The cylinder's axis must run parallel to the chosen plane, otherwise a plane shifted by the
    // radius would cut the surface instead of touching it.
    if (std::fabs(round->f.z.dot(n)) > REF_PARALLEL)
      return std::unexpected(std::string("pick a plane along the cylinder's axis to be parallel to"));
    // Steps from the axis by the radius along the normal, so flip lands on the opposite side.
    // Radius 5 around the z axis with normal +x touches at x = 5.
    return ref_plane(SketchPlane::new_(bridge::sketch_vec(round->f.o + n * round->r), bridge::sketch_vec(n),
                                       bridge::sketch_vec(round->f.z)));
  }

  ArmResult operator()(const K::PlaneNormal& p) const {
    const auto edge = refs::resolve_edge(bodies, p.edge);
    if (!edge) return std::unexpected(edge.error());
    const auto point = ref_vertex(bodies, p.at);
    if (!point) return std::unexpected(point.error());
    const auto& curve = bodies[edge->body].edge(edge->index).curve;
    // The vertex is turned into a curve parameter first, because the tangent of a curved edge
    // depends on where it is taken.
    const Vec3 d = curve.deriv(curve.param_of(*point));
    const double length = d.length();
    if (!(length > REF_ZERO)) return std::unexpected(std::string("the edge has no direction there; pick another"));
    const Vec3 n = d / length;
    return ref_plane(
        SketchPlane::new_(bridge::sketch_vec(*point), bridge::sketch_vec(n), bridge::sketch_vec(n.any_perp())));
  }

  ArmResult operator()(const K::PathPlane& p) const {
    const auto curve = part.path_curve(index, p.path);
    if (!curve) return std::unexpected(curve.error());
    const double t = p.at_end ? curve->t1() : curve->t0();
    const auto tangent = curve->tangent(t);
    if (!tangent) return std::unexpected(std::string("the path has no direction there"));
    return ref_plane(SketchPlane::new_(bridge::sketch_vec(curve->point(t)), bridge::sketch_vec(*tangent),
                                       bridge::sketch_vec(tangent->any_perp())));
  }

  ArmResult operator()(const K::CoordinateSystem& c) const {
    const auto at = part.resolve_connector(bodies, c.origin);
    if (!at) return std::unexpected(at.error());
    Vec3 z = at->z;
    if (c.z) {
      const auto f = part.axis_frame(bodies, *c.z);
      if (!f) return std::unexpected(f.error());
      z = f->z;
    }
    Vec3 x;
    if (c.x) {
      const auto f = part.axis_frame(bodies, *c.x);
      if (!f) return std::unexpected(f.error());
      x = f->z;
    } else if (at->x.cross(z).length() > REF_PARALLEL) {
      x = at->x;
    } else if (at->y.cross(z).length() > REF_PARALLEL) {
      x = at->y;
    } else {
      // Picks a helper axis well away from z so the cross product cannot vanish: z = (1,0,0) uses
      // (0,1,0) and gives x = (0,0,1).
      const Vec3 h = std::fabs(z.x) < 0.9 ? Vec3{1.0, 0.0, 0.0} : Vec3{0.0, 1.0, 0.0};
      x = z.cross(h).unit();
    }
    // The fallbacks above have already been tested or built across z, so this mainly catches a
    // picked x axis.
    if (!(x.cross(z).length() > REF_PARALLEL))
      return std::unexpected(std::string("the x axis runs along z; pick an x axis across it"));
    const Frame f = Frame::new_(at->o, z, x);
    auto e = ref_plane(SketchPlane::new_(bridge::sketch_vec(f.o), bridge::sketch_vec(f.z), bridge::sketch_vec(f.x)));
    // Fills the axis as well as the plane, and only when the plane could be built.
    if (e) e->axis = f;
    return e;
  }

  ArmResult operator()(const K::Axis& a) const {
    const auto f = part.axis_frame(bodies, a.through);
    if (!f) return std::unexpected(f.error());
    Eval e;
    e.axis = *f;
    return e;
  }

  ArmResult operator()(const K::Point& p) const {
    const auto at = part.resolve_connector(bodies, p.at);
    if (!at) return std::unexpected(at.error());
    Eval e;
    e.point = at->o;
    return e;
  }

  ArmResult operator()(const K::Helix& h) const {
    const auto f = part.axis_frame(bodies, h.axis);
    if (!f) return std::unexpected(f.error());
    auto curve = cadkernel::geom::nurbs::curve::NurbsCurve::helix(*f, h.left_hand, h.radius, h.pitch, h.turns);
    if (!curve) return std::unexpected(std::move(curve.error()));
    Eval e;
    e.curve = std::move(*curve);
    return e;
  }

  // std::visit needs a call for every alternative. The exact overloads win over this template, so
  // only kinds that are not references reach the panic.
  template <class Other>
  ArmResult operator()(const Other&) const {
    base::panic("a reference arm asked of another kind");
  }
};

}  // namespace

ArmResult reference_arm(const Part& part, std::size_t index, const feature::Feature& feature, RefBodies bodies) {
  return std::visit(ReferenceArms{part, index, bodies}, feature.kind.value);
}

}  // namespace ombric_part::part
