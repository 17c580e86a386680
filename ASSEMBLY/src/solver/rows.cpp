// Residual rows of every mate kind, each with its exact partials by the world frames of the ends.
#include <algorithm>
#include <cmath>

#include "ombric_assembly/solver.hpp"

namespace ombric_assembly::solver {

namespace {

using model::MateKind;

// Turns mate equations into scalar residual rows that vanish when the mates hold, each with its
// partial derivatives by the origins and axes of the ends it reads. System::rows builds the world
// frames of an equation's ends and hands them over in a RowContext. From there rows_of_kind emits
// the rows of the mate itself, and rows_of_limit those of a range on a revolute or sliding mate.
// Both build on small dot-product and offset helpers that append to one shared buffer. Angular
// rows are multiplied by the system's scale so that they compare with the length rows beside them.
// Some mates emit fewer rows while a pose lies within their limits, so the row count can change
// between calls.
constexpr double ROW_TWO_PI = cadkernel::math::TWO_PI;
constexpr int ROW_O = 0;
constexpr int ROW_X = 1;
constexpr int ROW_Y = 2;
constexpr int ROW_Z = 3;

// A gradient holds 12 numbers per end: origin, x, y and z, three components each. End 1's z axis
// thus starts at 1 * 12 + 3 * 3 = 21. The += matters because one slot can be fed twice: in the
// screw row both the offset and the turn depend on a's z axis. It relies on a fresh Row starting
// with zero partials.
void add_grad(Row& row, int block, int part, Vec3 g) {
  double* p = row.grad.data() + block * 12 + part * 3;
  p[0] += g.x;
  p[1] += g.y;
  p[2] += g.z;
}

// Anything but ROW_X or ROW_Y yields z, ROW_O included, so callers must pass an axis slot. The
// reference points into f and lives only as long as f does.
const Vec3& axis_of(const Frame& f, int part) { return part == ROW_X ? f.x : part == ROW_Y ? f.y : f.z; }

// s·(a·b) − c over two axes.
Row dot_row(const Frame& f, int bf, int pf, const Frame& g, int bg, int pg, double w, double c) {
  // The weight covers the target as well as the product: w = 100, a·b = 0.5 and c = 1 give −50.
  // Each axis has the other, times w, as its partial.
  Row row;
  const Vec3 a = axis_of(f, pf);
  const Vec3 b = axis_of(g, pg);
  row.value = w * (a.dot(b) - c);
  add_grad(row, bf, pf, w * b);
  add_grad(row, bg, pg, w * a);
  return row;
}

// (o_g − o_f)·n with n an axis of frame h.
Row offset_row(const Frame& f, int bf, const Frame& g, int bg, const Frame& h, int bh, int ph, double c) {
  // The value is a length, so it takes no weight. The third partial, d, accounts for the axis n
  // tilting with its own frame; h is usually f or g again, and since origin and axis have separate
  // slots the contributions do not mix.
  Row row;
  const Vec3 d = g.o - f.o;
  const Vec3 n = axis_of(h, ph);
  row.value = d.dot(n) - c;
  add_grad(row, bg, ROW_O, n);
  add_grad(row, bf, ROW_O, -n);
  add_grad(row, bh, ph, d);
  return row;
}

// Holding g's z square to f's x and y leaves it parallel or opposed to f's z, and the first two
// rows cannot tell which. The third row picks the sense through c: with c = −1 and the axes
// pointing the same way it reads w * (1 + 1) = 2w, while the other two read zero.
void align_in(const Frame& f, int bf, const Frame& g, int bg, bool third, std::vector<Row>& rows, double w,
              double c) {
  rows.push_back(dot_row(g, bg, ROW_Z, f, bf, ROW_X, w, 0.0));
  rows.push_back(dot_row(g, bg, ROW_Z, f, bf, ROW_Y, w, 0.0));
  if (third) rows.push_back(dot_row(g, bg, ROW_Z, f, bf, ROW_Z, w, c));
}

// The axis of r must lie square to the plane normal p.z, and its origin must stand d from the
// plane on the chosen side. With d = 5 and side = −1 the signed height has to be −5. The plane is
// passed both as the origin measured from and as the frame that owns the normal.
void cyl_plane_in(const Frame& r, int br, const Frame& p, int bp, std::vector<Row>& rows, double d, double side,
                  double w) {
  rows.push_back(dot_row(r, br, ROW_Z, p, bp, ROW_Z, w, 0.0));
  rows.push_back(offset_row(p, bp, r, br, p, bp, ROW_Z, d * side));
}

// θ = atan2(z·(X × x), X·x) with its partials by x and z (X held).
struct Turn {
  double angle = 0.0;
  Vec3 by_x;
  Vec3 by_z;
};
// The result lies between −π and π, so whole turns are not counted. With X = (1,0,0), x = (0,1,0)
// and z = (0,0,1), a = 1 and b = 0, which gives π/2. The partials follow d atan2 = (b·da − a·db) /
// (a² + b²); when both terms are zero the angle has no direction and the partials keep their
// defaults.
Turn turn_of(const Frame& now, const Frame& start) {
  const Vec3 big_x = start.x;
  const double a = now.z.dot(big_x.cross(now.x));
  const double b = big_x.dot(now.x);
  Turn t;
  t.angle = std::atan2(a, b);
  const double q = a * a + b * b;
  if (q > 0.0) {
    const Vec3 da_dx = now.z.cross(big_x);
    const Vec3 da_dz = big_x.cross(now.x);
    t.by_x = (b * da_dx - a * big_x) / q;
    t.by_z = (b / q) * da_dz;
  }
  return t;
}
// w is the derivative of the row by the angle, so this is the chain rule from the angle on to the
// x and z axes of the block.
void add_turn(Row& row, int block, const Turn& t, double w) {
  add_grad(row, block, ROW_X, w * t.by_x);
  add_grad(row, block, ROW_Z, w * t.by_z);
}

// Needs lo <= hi to be meaningful. A NaN fails both comparisons and comes back unchanged.
double clamp_to(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

// Bundles what the row builders share for one equation. The members are references, so a context
// must not outlive the equation, the frames or the buffer it was made from. The index into w is
// also the block number given to add_grad, and s is the weight of angular rows.
struct RowContext {
  const Eq& eq;
  const std::array<Frame, 4>& w;  // world frames of the ends
  double s;
  std::vector<Row>& out;
};

void rows_a3(const RowContext& c, double target) { align_in(c.w[0], 0, c.w[1], 1, true, c.out, c.s, target); }
void rows_a2(const RowContext& c) { align_in(c.w[0], 0, c.w[1], 1, false, c.out, c.s, 0.0); }
// The origin of b must have no offset along a's x or y, which puts it on a's z axis and leaves it
// free to slide along that axis.
void rows_n(const RowContext& c) {
  c.out.push_back(offset_row(c.w[0], 0, c.w[1], 1, c.w[0], 0, ROW_X, 0.0));
  c.out.push_back(offset_row(c.w[0], 0, c.w[1], 1, c.w[0], 0, ROW_Y, 0.0));
}
void rows_p(const RowContext& c) { c.out.push_back(offset_row(c.w[0], 0, c.w[1], 1, c.w[0], 0, ROW_Z, c.eq.value)); }

void rows_tangent(const RowContext& c) {
  const Frame& a = c.w[0];
  const Frame& b = c.w[1];
  const double v = c.eq.value;
  const double side = c.eq.flipped ? -1.0 : 1.0;
  // The mode was fixed by SetupBuilder::one_mate from the start pose and the shapes of the ends,
  // and it does not change as the poses move.
  switch (c.eq.mode) {
    case 0:
      cyl_plane_in(a, 0, b, 1, c.out, v, side, c.s);
      return;
    case 1:
      cyl_plane_in(b, 1, a, 0, c.out, v, side, c.s);
      return;
    // For parallel cylinders the distance between the axes is the length of d once its part along
    // a.z is removed. With d = (3,4,10) and a.z = (0,0,1), h = 10, p = (3,4,0) and len = 5, so v =
    // 5 is met. On coincident axes p has no direction, and a.x stands in so that the row still has
    // a gradient to separate them.
    case 2: {
      rows_a2(c);
      Row row;
      const Vec3 d = b.o - a.o;
      const double h = d.dot(a.z);
      const Vec3 p = d - h * a.z;
      const double len2 = p.dot(p);
      const double len = std::sqrt(len2);
      const Vec3 u = len2 > 0.0 ? p / len : a.x;
      row.value = (len2 > 0.0 ? len : 0.0) - v;
      add_grad(row, 0, ROW_O, -u);
      add_grad(row, 1, ROW_O, u);
      add_grad(row, 0, ROW_Z, -h * u);
      c.out.push_back(row);
      return;
    }
    // For crossing axes the distance is d measured along the common normal n. The sign stored at
    // set-up keeps the cylinders on the side they started from. gm is the derivative of d·n by the
    // unnormalised cross product m, which the last two cross products carry on to each z axis.
    default: {
      Row row;
      const Vec3 m = a.z.cross(b.z);
      const double len = m.length();
      const Vec3 n = m / len;
      const Vec3 d = b.o - a.o;
      const double dn = d.dot(n);
      const double sg = c.eq.sign;
      row.value = sg * dn - v;
      const Vec3 gm = (d - dn * n) / len;
      add_grad(row, 1, ROW_O, sg * n);
      add_grad(row, 0, ROW_O, -sg * n);
      add_grad(row, 0, ROW_Z, sg * b.z.cross(gm));
      add_grad(row, 1, ROW_Z, sg * gm.cross(a.z));
      c.out.push_back(row);
      return;
    }
  }
}

// Besides the turns of both gears, the turn phi of the line between their centres counts, which
// lets one gear orbit the other. If the whole pair rotates rigidly by 0.3 about parallel,
// like-pointing axes, both angles and phi are 0.3 and the value is 0.3 + 0.3κ − 0.3(κ + 1) = 0.
void rows_gear(const RowContext& c) {
  const Frame& sa = c.eq.start[0];
  const Frame& sb = c.eq.start[1];
  const double kappa = c.eq.flipped ? -c.eq.value : c.eq.value;
  const Turn ta = turn_of(c.w[0], sa);
  const Turn tb = turn_of(c.w[1], sb);
  const Vec3 za = sa.z;
  const Vec3 d0 = sb.o - sa.o;
  const Vec3 q0 = d0 - za * d0.dot(za);
  const Vec3 d1 = c.w[1].o - c.w[0].o;
  const Vec3 q1 = d1 - za * d1.dot(za);
  double phi = 0.0;
  Vec3 phi_by_d;
  // The centre line has a direction only when the centres are apart across the axis, at the start
  // and now. Both tests use the same 1e-6 length, the second one squared. Otherwise phi and its
  // partial stay at their initial values and only the gears' own turns remain.
  if (q0.length() > 1e-6 && q1.dot(q1) > 1e-12) {
    const Vec3 zq0 = za.cross(q0);
    const double a = q1.dot(zq0);
    const double b = q0.dot(q1);
    phi = std::atan2(a, b);
    const double q = a * a + b * b;
    if (q > 0.0) {
      const Vec3 g = (b * zq0 - a * q0) / q;
      phi_by_d = g - za * g.dot(za);
    }
  }
  Row row;
  row.value = c.s * (ta.angle + kappa * tb.angle - (kappa + 1.0) * phi);
  add_turn(row, 0, ta, c.s);
  add_turn(row, 1, tb, c.s * kappa);
  const Vec3 gd = -c.s * (kappa + 1.0) * phi_by_d;
  add_grad(row, 1, ROW_O, gd);
  add_grad(row, 0, ROW_O, -gd);
  c.out.push_back(row);
}

void rows_slot(const RowContext& c) {
  const Frame& sb = c.eq.start[1];
  const Frame& sc = c.eq.start[2];
  // The slot's direction and length are taken from the start frames and kept as numbers in b's
  // axes. This holds in later poses because set-up requires both slot ends to be on one part. End
  // 2 therefore receives no partials.
  const double du = (sc.o - sb.o).dot(sb.x);
  const double dv = (sc.o - sb.o).dot(sb.y);
  const double ell = std::hypot(du, dv);
  const double u = ell > 0.0 ? du / ell : 0.0;
  const double w = ell > 0.0 ? dv / ell : 0.0;
  const Frame& a = c.w[0];
  const Frame& b = c.w[1];
  align_in(b, 1, a, 0, false, c.out, c.s, 0.0);
  const Vec3 d = a.o - b.o;
  const Vec3 e = u * b.x + w * b.y;
  const Vec3 n = u * b.y - w * b.x;
  Row across;
  across.value = d.dot(n);
  add_grad(across, 0, ROW_O, n);
  add_grad(across, 1, ROW_O, -n);
  add_grad(across, 1, ROW_X, -w * d);
  add_grad(across, 1, ROW_Y, u * d);
  c.out.push_back(across);
  const double t = d.dot(e);
  // Between the slot's ends the pin slides freely and there is no row along it. Past an end the
  // overshoot becomes the residual: with ell = 20, t = 23 gives 3 and t = −2 gives −2.
  if (t < 0.0 || t > ell) {
    Row along;
    along.value = t < 0.0 ? t : t - ell;
    add_grad(along, 0, ROW_O, e);
    add_grad(along, 1, ROW_O, -e);
    add_grad(along, 1, ROW_X, u * d);
    add_grad(along, 1, ROW_Y, w * d);
    c.out.push_back(along);
  }
}

void rows_cam(const RowContext& c) {
  const Frame& a = c.w[0];
  const Frame& b = c.w[1];
  // The follower's origin is expressed in b's x and y, the coordinates in which the outline was
  // stored, so the outline needs no transform when the cam moves.
  const Vec3 d = a.o - b.o;
  const double su = d.dot(b.x);
  const double sw = d.dot(b.y);
  const auto& pts = c.eq.profile;
  double best = INFINITY;
  double nu = 0.0;
  double nv = 0.0;
  bool inside = false;
  const std::size_t n = pts.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto [u0, v0] = pts[i];
    const auto [u1, v1] = pts[(i + 1) % n];
    const double eu = u1 - u0;
    const double ev = v1 - v0;
    // The floor is the smallest normal double. An edge of zero length then gives 0 divided by a
    // tiny number, so t = 0 and its single point is used, where a plain division would give NaN.
    const double len2 = std::max(eu * eu + ev * ev, 2.2250738585072014e-308);
    const double t = clamp_to(((su - u0) * eu + (sw - v0) * ev) / len2, 0.0, 1.0);
    const double pu = u0 + t * eu;
    const double pv = v0 + t * ev;
    const double dist = std::hypot(su - pu, sw - pv);
    if (dist < best) {
      best = dist;
      nu = pu;
      nv = pv;
    }
    // Even-odd test with a ray towards +u. The comparison treats a vertex level with the ray as
    // lying on one side, so it is not counted for both of its edges, and it also guarantees ev is
    // not zero in the division.
    if ((v0 > sw) != (v1 > sw)) {
      const double cross_u = u0 + (sw - v0) * eu / ev;
      if (cross_u > su) inside = !inside;
    }
  }
  // The distance is negative inside the outline. For a square from (0,0) to (10,10) and a value of
  // 2, the point (12,5) gives 2 − 2 = 0, while (9,5) gives −1 − 2 = −3.
  const double g = inside ? -1.0 : 1.0;
  Row row;
  row.value = g * best - c.eq.value;
  // The partial is the unit direction from the nearest outline point to the follower. At zero
  // distance that direction does not exist, and the row goes out without partials.
  if (best > 0.0 && std::isfinite(best)) {
    const double gu = g * (su - nu) / best;
    const double gv = g * (sw - nv) / best;
    const Vec3 k = gu * b.x + gv * b.y;
    add_grad(row, 0, ROW_O, k);
    add_grad(row, 1, ROW_O, -k);
    add_grad(row, 1, ROW_X, gu * d);
    add_grad(row, 1, ROW_Y, gv * d);
  }
  c.out.push_back(row);
}

void rows_path(const RowContext& c) {
  const auto& chain = c.eq.chain;
  if (chain.empty()) return;
  const Frame& a = c.w[0];
  const Frame& b = c.w[1];
  const Vec3 d = a.o - b.o;
  const Vec3 m{d.dot(b.x), d.dot(b.y), d.dot(b.z)};
  Vec3 q = chain[0];
  Vec3 t{1.0, 0.0, 0.0};
  // An open chain of one point has no segments to search. Starting as clamped adds the third row,
  // which pins the follower to that point. A closed chain has one more segment than an open one,
  // joining the last point to the first.
  bool clamped = !c.eq.closed && chain.size() == 1;
  const std::size_t segments = chain.size() < 2 ? 0 : c.eq.closed ? chain.size() : chain.size() - 1;
  double best = INFINITY;
  for (std::size_t i = 0; i < segments; ++i) {
    const Vec3 p0 = chain[i];
    const Vec3 p1 = chain[(i + 1) % chain.size()];
    const Vec3 e = p1 - p0;
    const double len2 = e.dot(e);
    const double raw = len2 > 0.0 ? (m - p0).dot(e) / len2 : 0.0;
    const double s = clamp_to(raw, 0.0, 1.0);
    const Vec3 p = p0 + s * e;
    const double dist = (m - p).length();
    if (dist < best) {
      best = dist;
      q = p;
      t = len2 > 0.0 ? e / std::sqrt(len2) : Vec3{1.0, 0.0, 0.0};
      // raw is the unclamped position on the segment, so values outside 0 to 1 on the first or
      // last segment mean the follower has run off the end of an open chain. At raw = 1.2 on the
      // last segment the end point is nearest, and a row along t must hold it there. Overshoot at
      // an inner corner does not count.
      clamped = !c.eq.closed && ((i == 0 && raw < 0.0) || (i + 1 == segments && raw > 1.0));
    }
  }
  // Any vector not near t will do to build two directions across the path. When |t.x| is 0.9 or
  // more, |t.y| is at most about 0.44, so the y axis is far enough from t for the cross product to
  // be normalised.
  const Vec3 hint = std::fabs(t.x) < 0.9 ? Vec3{1.0, 0.0, 0.0} : Vec3{0.0, 1.0, 0.0};
  const Vec3 n1 = t.cross(hint).unit();
  const Vec3 n2 = t.cross(n1);
  // Each row is dir·(m − q), written with the world vectors k and d so that it can be
  // differentiated by b's axes. The nearest point q and the direction are held constant in the
  // partials.
  const auto push = [&](Vec3 dir) {
    Row row;
    const Vec3 k = dir.x * b.x + dir.y * b.y + dir.z * b.z;
    row.value = k.dot(d) - dir.dot(q);
    add_grad(row, 0, ROW_O, k);
    add_grad(row, 1, ROW_O, -k);
    add_grad(row, 1, ROW_X, dir.x * d);
    add_grad(row, 1, ROW_Y, dir.y * d);
    add_grad(row, 1, ROW_Z, dir.z * d);
    c.out.push_back(row);
  };
  push(n1);
  push(n2);
  if (clamped) push(t);
}

void rows_of_kind(const RowContext& c) {
  const Eq& eq = c.eq;
  const Frame& a = c.w[0];
  const Frame& b = c.w[1];
  const double s = c.s;
  // Unflipped, the z axes of the two ends must oppose each other, as with two faces in contact;
  // flipped, they must point the same way.
  const double sigma = eq.flipped ? 1.0 : -1.0;
  const double kappa = eq.flipped ? -eq.value : eq.value;
  switch (eq.kind) {
    case MateKind::Coincident:
    case MateKind::Distance:
    case MateKind::Planar:
      rows_a3(c, sigma);
      rows_p(c);
      return;
    case MateKind::Concentric:
      rows_a2(c);
      rows_n(c);
      return;
    case MateKind::Angle:
      c.out.push_back(dot_row(a, 0, ROW_Z, b, 1, ROW_Z, s, std::cos(eq.value)));
      return;
    case MateKind::Parallel:
      rows_a2(c);
      return;
    case MateKind::Perpendicular:
      c.out.push_back(dot_row(a, 0, ROW_Z, b, 1, ROW_Z, s, 0.0));
      return;
    case MateKind::Tangent:
      rows_tangent(c);
      return;
    case MateKind::Lock: {
      for (int i = 0; i < 3; ++i) {
        Row row;
        const Vec3 e = i == 0 ? Vec3{1, 0, 0} : i == 1 ? Vec3{0, 1, 0} : Vec3{0, 0, 1};
        row.value = (b.o - a.o).dot(e);
        add_grad(row, 1, ROW_O, e);
        add_grad(row, 0, ROW_O, -e);
        c.out.push_back(row);
      }
      rows_a3(c, 1.0);
      c.out.push_back(dot_row(b, 1, ROW_X, a, 0, ROW_Y, s, 0.0));
      // The row before it is met with b's x along a's x or half a turn away. Asking for a product
      // of 1 rules out the second.
      c.out.push_back(dot_row(b, 1, ROW_X, a, 0, ROW_X, s, 1.0));
      return;
    }
    case MateKind::Width: {
      const Frame& fc = c.w[2];
      const Frame& fd = c.w[3];
      align_in(fc, 2, a, 0, false, c.out, s, 0.0);
      Row row;
      // Compares the midpoint of ends a and b with that of c and d along c's z axis. Origins at 2
      // and 8 against 0 and 10 both have their middle at 5, so the row is zero.
      const Vec3 mid = (a.o + b.o) / 2.0 - (fc.o + fd.o) / 2.0;
      row.value = fc.z.dot(mid);
      add_grad(row, 0, ROW_O, fc.z / 2.0);
      add_grad(row, 1, ROW_O, fc.z / 2.0);
      add_grad(row, 2, ROW_O, -fc.z / 2.0);
      add_grad(row, 3, ROW_O, -fc.z / 2.0);
      add_grad(row, 2, ROW_Z, mid);
      c.out.push_back(row);
      return;
    }
    case MateKind::Symmetric: {
      const Frame& fc = c.w[2];
      const Vec3 rel = a.o - fc.o;
      const double h = fc.z.dot(rel);
      // q is a's origin mirrored in the plane of end c: with the plane z = 0, (1,2,3) has h = 3
      // and becomes (1,2,−3). Only origins are matched, so the orientation of a and b is left
      // free.
      const Vec3 q = a.o - 2.0 * h * fc.z;
      const double zc[3] = {fc.z.x, fc.z.y, fc.z.z};
      for (int i = 0; i < 3; ++i) {
        const Vec3 e = i == 0 ? Vec3{1, 0, 0} : i == 1 ? Vec3{0, 1, 0} : Vec3{0, 0, 1};
        Row row;
        row.value = (b.o - q).dot(e);
        add_grad(row, 1, ROW_O, e);
        add_grad(row, 0, ROW_O, -e + 2.0 * zc[i] * fc.z);
        add_grad(row, 2, ROW_O, -2.0 * zc[i] * fc.z);
        add_grad(row, 2, ROW_Z, 2.0 * zc[i] * rel + 2.0 * h * e);
        c.out.push_back(row);
      }
      return;
    }
    case MateKind::LimitDistance: {
      const double d = (b.o - a.o).dot(a.z);
      if (d < eq.lo) {
        c.out.push_back(offset_row(a, 0, b, 1, a, 0, ROW_Z, eq.lo));
      } else if (d > eq.hi) {
        c.out.push_back(offset_row(a, 0, b, 1, a, 0, ROW_Z, eq.hi));
      }
      return;
    }
    case MateKind::LimitAngle: {
      const double cz = a.z.dot(b.z);
      // Cosine falls as the angle grows, so a product above cos(lo) means the angle is too small.
      // For 30° to 60° the limits are 0.866 and 0.5; a product of 0.9 is about 26° and is pulled
      // back to 0.866. Within the range there is no row.
      if (cz > std::cos(eq.lo)) {
        c.out.push_back(dot_row(a, 0, ROW_Z, b, 1, ROW_Z, s, std::cos(eq.lo)));
      } else if (cz < std::cos(eq.hi)) {
        c.out.push_back(dot_row(a, 0, ROW_Z, b, 1, ROW_Z, s, std::cos(eq.hi)));
      }
      return;
    }
    case MateKind::Gear:
      rows_gear(c);
      return;
    case MateKind::RackPinion: {
      const Turn ta = turn_of(a, eq.start[0]);
      const Frame& sb = eq.start[1];
      Row row;
      // Rolling without slip: travel along the rack equals radius times angle. A radius of 10 and
      // a quarter turn ask for a travel of about 15.7 from the start position.
      row.value = kappa * ta.angle - (b.o - sb.o).dot(sb.z);
      add_turn(row, 0, ta, kappa);
      add_grad(row, 1, ROW_O, -sb.z);
      c.out.push_back(row);
      return;
    }
    case MateKind::Hinge:
      rows_a2(c);
      rows_n(c);
      c.out.push_back(offset_row(c.w[2], 2, c.w[3], 3, c.w[2], 2, ROW_Z, 0.0));
      return;
    case MateKind::Slot:
      rows_slot(c);
      return;
    case MateKind::Screw: {
      rows_a2(c);
      rows_n(c);
      const Frame& sa = eq.start[0];
      const Frame& sb = eq.start[1];
      const Turn ta = turn_of(a, sa);
      const Turn tb = turn_of(b, sb);
      const double g = a.z.dot(b.z) < 0.0 ? -1.0 : 1.0;
      // The value is the advance per full turn, hence the division by 2π. With a value of 2, a
      // held still and b a quarter turn on about a like-pointing axis, b must have advanced 0.5. g
      // reverses b's turn when its axis opposes a's, since that turn is measured about b's own
      // axis.
      const double k = kappa / ROW_TWO_PI;
      const Vec3 d = b.o - a.o;
      Row row;
      row.value = a.z.dot(d) - sa.z.dot(sb.o - sa.o) - k * (g * tb.angle - ta.angle);
      add_grad(row, 0, ROW_Z, d);
      add_grad(row, 1, ROW_O, a.z);
      add_grad(row, 0, ROW_O, -a.z);
      add_turn(row, 1, tb, -k * g);
      add_turn(row, 0, ta, k);
      c.out.push_back(row);
      return;
    }
    case MateKind::LinearCoupler: {
      const Frame& sa = eq.start[0];
      const Frame& sb = eq.start[1];
      Row row;
      row.value = (b.o - sb.o).dot(sb.z) - kappa * (a.o - sa.o).dot(sa.z);
      add_grad(row, 1, ROW_O, sb.z);
      add_grad(row, 0, ROW_O, -kappa * sa.z);
      c.out.push_back(row);
      return;
    }
    case MateKind::Universal: {
      const Turn ta = turn_of(a, eq.start[0]);
      const Turn tb = turn_of(b, eq.start[1]);
      const double cz = a.z.dot(b.z);
      const double ac = std::fabs(cz);
      const double sgn = cz < 0.0 ? -1.0 : 1.0;
      const double sa = std::sin(ta.angle);
      const double ca = std::cos(ta.angle);
      const double sb = std::sin(tb.angle);
      const double cb = std::cos(tb.angle);
      Row row;
      // This is tan θa = |cos β|·tan θb, β being the angle between the axes, multiplied out so
      // that it stays finite at quarter turns. With the axes in line it reduces to s·sin(θa − θb).
      row.value = s * (sa * cb - ca * sb * ac);
      add_turn(row, 0, ta, s * (ca * cb + sa * sb * ac));
      add_turn(row, 1, tb, s * (-sa * sb - ca * cb * ac));
      const double by_c = -s * ca * sb * sgn;
      add_grad(row, 0, ROW_Z, by_c * b.z);
      add_grad(row, 1, ROW_Z, by_c * a.z);
      c.out.push_back(row);
      return;
    }
    case MateKind::ProfileCentre:
      rows_a3(c, sigma);
      rows_p(c);
      rows_n(c);
      return;
    case MateKind::Cam:
      rows_cam(c);
      return;
    case MateKind::Path:
      rows_path(c);
      return;
    case MateKind::Fastened: {
      rows_a3(c, sigma);
      rows_n(c);
      rows_p(c);
      // b's x must match a's x turned by the clocking angle about a's z. At 90° that target is a's
      // y. r1 keeps b's x square to the direction a quarter turn on, and r2 excludes the opposite
      // heading.
      const double ca = std::cos(eq.clocking);
      const double sa = std::sin(eq.clocking);
      Row r1;
      r1.value = s * b.x.dot(ca * a.y - sa * a.x);
      add_grad(r1, 1, ROW_X, s * (ca * a.y - sa * a.x));
      add_grad(r1, 0, ROW_Y, s * ca * b.x);
      add_grad(r1, 0, ROW_X, -s * sa * b.x);
      c.out.push_back(r1);
      Row r2;
      r2.value = s * (b.x.dot(ca * a.x + sa * a.y) - 1.0);
      add_grad(r2, 1, ROW_X, s * (ca * a.x + sa * a.y));
      add_grad(r2, 0, ROW_X, s * ca * b.x);
      add_grad(r2, 0, ROW_Y, s * sa * b.x);
      c.out.push_back(r2);
      return;
    }
    case MateKind::Revolute:
      rows_a3(c, sigma);
      rows_n(c);
      rows_p(c);
      return;
    case MateKind::Slider:
      rows_a3(c, sigma);
      rows_n(c);
      c.out.push_back(dot_row(b, 1, ROW_X, a, 0, ROW_Y, s, 0.0));
      c.out.push_back(dot_row(b, 1, ROW_X, a, 0, ROW_X, s, 1.0));
      return;
    case MateKind::Cylindrical:
      rows_a3(c, sigma);
      rows_n(c);
      return;
    case MateKind::Ball:
      rows_n(c);
      rows_p(c);
      return;
  }
}

void rows_of_limit(const RowContext& c) {
  const Eq& eq = c.eq;
  const Frame& a = c.w[0];
  const Frame& b = c.w[1];
  if (eq.bound == 1) {
    const double cx = b.x.dot(a.x);
    const double cy = b.x.dot(a.y);
    const double q = cx * cx + cy * cy;
    // When b's x is nearly along a's z it has no heading around that axis, so no angle can be
    // limited.
    if (q <= 1e-12) return;
    const double theta = std::atan2(cy, cx);
    // The angle is measured forward from lo, and the arithmetic below counts on a value from 0 up
    // to 2π. For a range of 0° to 90°, 100° gives e1 = 10 and a delta of 10, while −20° becomes
    // 340 with e1 = 250 and e2 = 20, so delta is −20 towards the nearer limit.
    const double reduced = cadkernel::math::wrap_angle(theta - eq.lo);
    const double span = eq.hi - eq.lo;
    double delta = 0.0;
    if (reduced <= span) {
      // A range of zero width keeps its row even when it is met, so that it acts as an equation
      // and not as a limit.
      if (eq.hi > eq.lo) return;
    } else {
      const double e1 = reduced - span;
      const double e2 = ROW_TWO_PI - reduced;
      delta = e1 <= e2 ? e1 : -e2;
    }
    Row row;
    row.value = c.s * delta;
    // θ = atan2(x_b·y_a, x_b·x_a)
    const Vec3 by_xb = (cx * a.y - cy * a.x) / q;
    add_grad(row, 1, ROW_X, c.s * by_xb);
    add_grad(row, 0, ROW_Y, c.s * (cx / q) * b.x);
    add_grad(row, 0, ROW_X, c.s * (-cy / q) * b.x);
    c.out.push_back(row);
    return;
  }
  const double d = (b.o - a.o).dot(a.z);
  // Inside a real range nothing is emitted. With lo equal to hi the row stays and holds the
  // distance at that value.
  if (eq.hi > eq.lo && eq.lo <= d && d <= eq.hi) return;
  c.out.push_back(offset_row(a, 0, b, 1, a, 0, ROW_Z, clamp_to(d, eq.lo, std::max(eq.hi, eq.lo))));
}

}  // namespace

// Tells how many ends the rows of a kind index, counting start frames as well. one_mate and
// System::rows both rely on it to avoid reading past the ends, so it has to follow any change in
// what rows_of_kind reads.
std::size_t ends_read(model::MateKind kind) {
  switch (kind) {
    case MateKind::Width:
    case MateKind::Hinge:
      return 4;
    case MateKind::Symmetric:
    case MateKind::Slot:
      return 3;
    default:
      return 2;
  }
}

// Axes are only rotated into the world, while the origin is also shifted by the pose's origin. It
// undoes setup_local_in.
Frame placed(const Frame& pose, const Frame& local) {
  const auto to_world = [&](Vec3 v) { return v.x * pose.x + v.y * pose.y + v.z * pose.z; };
  return Frame{pose.o + to_world(local.o), to_world(local.x), to_world(local.y), to_world(local.z)};
}

void align(const Frame& f, const Frame& g, bool third, std::vector<Row>& rows, double w, double c) {
  align_in(f, 0, g, 1, third, rows, w, c);
}

void on_axis(const Frame& f, const Frame& g, std::vector<Row>& rows) {
  rows.push_back(offset_row(f, 0, g, 1, f, 0, ROW_X, 0.0));
  rows.push_back(offset_row(f, 0, g, 1, f, 0, ROW_Y, 0.0));
}

void cyl_plane(const Frame& r, const Frame& p, std::vector<Row>& rows, double d, double side, double w) {
  cyl_plane_in(r, 0, p, 1, rows, d, side, w);
}

std::vector<OwnedRow> System::rows(std::span<const std::size_t> eq_list, std::span<const Frame> poses,
                                   const Drag* drag) const {
  std::vector<OwnedRow> out;
  out.reserve(4 * eq_list.size() + (drag != nullptr ? 3 : 0));
  std::vector<Row> local;
  for (const std::size_t e : eq_list) {
    const Eq& eq = eqs[e];
    // Set-up refuses a mate short of the ends its kind reads; such an equation has no rows.
    if (eq.ends.size() < ends_read(eq.kind) || eq.start.size() < eq.ends.size()) continue;
    std::array<Frame, 4> world{};
    Attachments attach{};
    for (std::size_t k = 0; k < eq.ends.size() && k < 4; ++k) {
      const EqEnd& end = eq.ends[k];
      // An end without a variable already has a world frame and gets no attachment. For an end on
      // a pattern copy, the attachment keeps the seed's frame and the post transform apart,
      // whereas the rows are evaluated at the copy itself.
      Frame f = end.var ? placed(poses[*end.var], end.frame) : end.frame;
      if (end.var) attach[k] = Attachment{*end.var, f, end.post};
      world[k] = end.post ? f.transform(*end.post) : f;
    }
    local.clear();
    const RowContext context{eq, world, scale, local};
    if (eq.bound == 3) {
      rows_of_kind(context);
    } else {
      rows_of_limit(context);
    }
    // Growing to at least twice the capacity keeps the number of reallocations low; reserving just
    // the needed size could reallocate for each equation.
    if (out.capacity() < out.size() + local.size()) out.reserve(std::max(2 * out.capacity(), out.size() + local.size()));
    for (const Row& row : local) out.push_back(OwnedRow{e, row, attach});
  }
  // A drag adds three rows pulling the grabbed point, given in the body's coordinates, towards a
  // world target. The factor 0.001 keeps the pull weak beside the mates: being 50 off gives a
  // residual of only 0.05.
  if (drag != nullptr) {
    const Frame& pose = poses[drag->var];
    const Vec3 p = drag->grab;
    const Vec3 grabbed = pose.o + p.x * pose.x + p.y * pose.y + p.z * pose.z;
    Attachments attach{};
    attach[0] = Attachment{drag->var, Frame{grabbed, pose.x, pose.y, pose.z}, std::nullopt};
    const Vec3 off = grabbed - drag->target;
    for (int i = 0; i < 3; ++i) {
      const Vec3 e = i == 0 ? Vec3{1, 0, 0} : i == 1 ? Vec3{0, 1, 0} : Vec3{0, 0, 1};
      Row row;
      row.value = 0.001 * off.dot(e);
      add_grad(row, 0, ROW_O, 0.001 * e);
      out.push_back(OwnedRow{DRAG_OWNER, row, attach});
    }
  }
  return out;
}

}  // namespace ombric_assembly::solver
