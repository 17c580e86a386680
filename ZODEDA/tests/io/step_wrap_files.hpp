// Hand-written STEP files in the form other systems write them: faces that go all the way round a closed
// surface, seam edges used both ways, whole spheres and tori as one face, closed B-spline patches and a planar
// face whose hole hangs on a bridge edge.
#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "cadkernel/io/step.hpp"
#include "cadkernel/math.hpp"

namespace step_wrap {

using cadkernel::math::Vec3;
using cadkernel::math::PI;

// Records numbered in the order they are added.
struct Writer {
  std::string records;
  int next = 1;
  std::map<std::pair<int, int>, int> lines;  // straight edges by their end vertices

  int add(const std::string& body) {
    const int id = next++;
    records += fmt::format("#{}={};\n", id, body);
    return id;
  }
  static std::string num(double v) { return cadkernel::io::step::real(v); }
  int point(Vec3 p) { return add(fmt::format("CARTESIAN_POINT('',({},{},{}))", num(p.x), num(p.y), num(p.z))); }
  int dir(Vec3 d) { return add(fmt::format("DIRECTION('',({},{},{}))", num(d.x), num(d.y), num(d.z))); }
  int axis(Vec3 o, Vec3 z = {0, 0, 1}, Vec3 x = {1, 0, 0}) {
    const int p = point(o), a = dir(z), b = dir(x);
    return add(fmt::format("AXIS2_PLACEMENT_3D('',#{},#{},#{})", p, a, b));
  }
  int vertex(Vec3 p) { return add(fmt::format("VERTEX_POINT('',#{})", point(p))); }
  int line(Vec3 o, Vec3 d) {
    const int p = point(o), u = dir(d);
    const int v = add(fmt::format("VECTOR('',#{},1.)", u));
    return add(fmt::format("LINE('',#{},#{})", p, v));
  }
  int circle(Vec3 c, double r, Vec3 z = {0, 0, 1}, Vec3 x = {1, 0, 0}) {
    return add(fmt::format("CIRCLE('',#{},{})", axis(c, z, x), num(r)));
  }
  int seam(int curve) { return add(fmt::format("SEAM_CURVE('',#{},(),.PCURVE_S1.)", curve)); }
  int edge(int v0, int v1, int curve, bool same = true) {
    return add(fmt::format("EDGE_CURVE('',#{},#{},#{},{})", v0, v1, curve, same ? ".T." : ".F."));
  }
  // The straight edge between two vertices at p and q, made once.
  std::pair<int, bool> straight(int a, Vec3 p, int b, Vec3 q) {
    if (const auto it = lines.find({b, a}); it != lines.end()) return {it->second, false};
    const int e = edge(a, b, line(p, (q - p).unit()));
    lines[{a, b}] = e;
    return {e, true};
  }
  // Oriented edges (edge, along) into a loop and its bound.
  int bound(const std::vector<std::pair<int, bool>>& edges, bool outer = false) {
    std::string list;
    for (const auto& [e, along] : edges) {
      const int o = add(fmt::format("ORIENTED_EDGE('',*,*,#{},{})", e, along ? ".T." : ".F."));
      list += fmt::format("{}#{}", list.empty() ? "" : ",", o);
    }
    const int loop = add(fmt::format("EDGE_LOOP('',({}))", list));
    return add(fmt::format("{}('',#{},.T.)", outer ? "FACE_OUTER_BOUND" : "FACE_BOUND", loop));
  }
  int face(const std::vector<int>& bounds, int surface, bool same = true) {
    std::string list;
    for (const int b : bounds) list += fmt::format("{}#{}", list.empty() ? "" : ",", b);
    return add(fmt::format("ADVANCED_FACE('',({}),#{},{})", list, surface, same ? ".T." : ".F."));
  }
  int plane(Vec3 o, Vec3 z, Vec3 x) { return add(fmt::format("PLANE('',#{})", axis(o, z, x))); }
  // A closed shell of the faces as one solid.
  void solid(const std::vector<int>& faces, const std::string& name = "body") {
    std::string list;
    for (const int f : faces) list += fmt::format("{}#{}", list.empty() ? "" : ",", f);
    const int shell = add(fmt::format("CLOSED_SHELL('',({}))", list));
    add(fmt::format("MANIFOLD_SOLID_BREP('{}',#{})", name, shell));
  }
  // An open shell of the faces as a surface model.
  void sheet(const std::vector<int>& faces) {
    std::string list;
    for (const int f : faces) list += fmt::format("{}#{}", list.empty() ? "" : ",", f);
    const int shell = add(fmt::format("OPEN_SHELL('',({}))", list));
    add(fmt::format("SHELL_BASED_SURFACE_MODEL('',(#{}))", shell));
  }
  std::string text() const {
    return "ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\n" + records + "ENDSEC;\nEND-ISO-10303-21;\n";
  }
};

// A side about the z axis between the circles of radius r0 at z0 and r1 at z1 (r1 at the axis for a pole is not
// supported here), with a straight seam at angle 0 or as two full circles; the two circles' edges come back.
struct Side {
  int face = 0;
  int bottom = 0;  // circle edges, running counter-clockwise about +z
  int top = 0;
};
// Circle edge about +z at height z with its vertex at angle `at`.
inline int ring(Writer& w, double r, double z, double at = 0.0) {
  const int v = w.vertex({r * std::cos(at), r * std::sin(at), z});
  return w.edge(v, v, w.circle({0, 0, z}, r));
}
// The side on `surface`; `outward` when the face's normal points away from the axis. The seam is a line from
// the bottom circle's vertex to the top one's, used up and down, as most systems write a lateral face.
inline Side side(Writer& w, int surface, double r0, double z0, double r1, double z1, bool outward, bool seam) {
  Side s;
  const int vb = w.vertex({r0, 0, z0}), vt = w.vertex({r1, 0, z1});
  s.bottom = w.edge(vb, vb, w.circle({0, 0, z0}, r0));
  s.top = w.edge(vt, vt, w.circle({0, 0, z1}, r1));
  if (seam) {
    const Vec3 p{r0, 0, z0}, q{r1, 0, z1};
    const int e = w.edge(vb, vt, w.seam(w.line(p, (q - p).unit())));
    // Counter-clockwise about the face's normal: bottom along the turn, up the seam, top back, down the seam.
    s.face = outward ? w.face({w.bound({{s.bottom, true}, {e, true}, {s.top, false}, {e, false}}, true)}, surface)
                     : w.face({w.bound({{e, true}, {s.top, true}, {e, false}, {s.bottom, false}}, true)}, surface, false);
  } else {
    s.face = outward ? w.face({w.bound({{s.bottom, true}}, true), w.bound({{s.top, false}})}, surface)
                     : w.face({w.bound({{s.bottom, false}}, true), w.bound({{s.top, true}})}, surface, false);
  }
  return s;
}
// Discs closing a side: the bottom one facing down, the top one facing up.
inline int bottom_disc(Writer& w, int circle, double z) {
  return w.face({w.bound({{circle, false}}, true)}, w.plane({0, 0, z}, {0, 0, -1}, {1, 0, 0}));
}
inline int top_disc(Writer& w, int circle, double z) {
  return w.face({w.bound({{circle, true}}, true)}, w.plane({0, 0, z}, {0, 0, 1}, {1, 0, 0}));
}

// A solid of revolution bounded by one side and two discs; the side's surface from `surface`.
template <class Surface>
std::string turned(Surface surface, double r0, double z0, double r1, double z1, bool seam) {
  Writer w;
  const Side s = side(w, surface(w), r0, z0, r1, z1, true, seam);
  w.solid({s.face, bottom_disc(w, s.bottom, z0), top_disc(w, s.top, z1)});
  return w.text();
}

inline std::string cylinder(double r, double h, bool seam) {
  return turned([&](Writer& w) { return w.add(fmt::format("CYLINDRICAL_SURFACE('',#{},{})", w.axis({}), Writer::num(r))); },
                r, 0, r, h, seam);
}

// A tube: outer and inner cylinders with seams, closed by two annuli.
inline std::string tube(double r_out, double r_in, double h) {
  Writer w;
  const int so = w.add(fmt::format("CYLINDRICAL_SURFACE('',#{},{})", w.axis({}), Writer::num(r_out)));
  const int si = w.add(fmt::format("CYLINDRICAL_SURFACE('',#{},{})", w.axis({}), Writer::num(r_in)));
  const Side out = side(w, so, r_out, 0, r_out, h, true, true);
  const Side in = side(w, si, r_in, 0, r_in, h, false, true);
  const int bottom = w.face({w.bound({{out.bottom, false}}, true), w.bound({{in.bottom, true}})},
                            w.plane({}, {0, 0, -1}, {1, 0, 0}));
  const int top =
      w.face({w.bound({{out.top, true}}, true), w.bound({{in.top, false}})}, w.plane({0, 0, h}, {0, 0, 1}, {1, 0, 0}));
  w.solid({out.face, in.face, bottom, top});
  return w.text();
}

// A frustum from radius r0 at z = 0 to r1 at z = h: the cone placed at the top, opening downwards.
inline std::string frustum(double r0, double r1, double h) {
  return turned(
      [&](Writer& w) {
        return w.add(fmt::format("CONICAL_SURFACE('',#{},{},{})", w.axis({0, 0, h}, {0, 0, -1}, {1, 0, 0}),
                                 Writer::num(r1), Writer::num(std::atan((r0 - r1) / h))));
      },
      r0, 0, r1, h, true);
}

// A sphere zone between the planes z0 and z1, as one face bounded by two circles, closed by discs.
inline std::string zone(double r, double z0, double z1) {
  return turned([&](Writer& w) { return w.add(fmt::format("SPHERICAL_SURFACE('',#{},{})", w.axis({}), Writer::num(r))); },
                std::sqrt(r * r - z0 * z0), z0, std::sqrt(r * r - z1 * z1), z1, false);
}

// A whole sphere as one face bounded by a seam meridian from pole to pole.
inline std::string sphere(double r) {
  Writer w;
  const int s = w.vertex({0, 0, -r}), n = w.vertex({0, 0, r});
  const int seam = w.edge(s, n, w.seam(w.circle({}, r, {0, -1, 0}, {1, 0, 0})));
  const int surface = w.add(fmt::format("SPHERICAL_SURFACE('',#{},{})", w.axis({}), Writer::num(r)));
  w.solid({w.face({w.bound({{seam, true}, {seam, false}}, true)}, surface)});
  return w.text();
}

inline int toroidal(Writer& w, double major, double minor, Vec3 o = {}, Vec3 z = {0, 0, 1}, Vec3 x = {1, 0, 0}) {
  return w.add(
      fmt::format("TOROIDAL_SURFACE('',#{},{},{})", w.axis(o, z, x), Writer::num(major), Writer::num(minor)));
}

// A whole torus as one face bounded by its two seam circles through one vertex; the surface may be placed
// elsewhere than its seams (only the surface matters to a whole torus).
inline std::string torus(double major, double minor, Vec3 o = {}, Vec3 z = {0, 0, 1}, Vec3 x = {1, 0, 0}) {
  Writer w;
  const int v = w.vertex({major + minor, 0, 0});
  const int around = w.edge(v, v, w.seam(w.circle({}, major + minor)));
  const int tube = w.edge(v, v, w.seam(w.circle({major, 0, 0}, minor, {0, -1, 0}, {1, 0, 0})));
  w.solid({w.face({w.bound({{around, true}, {tube, true}, {around, false}, {tube, false}}, true)},
                  toroidal(w, major, minor, o, z, x))});
  return w.text();
}

// The tube circle of a torus about z at angle u, running with the tube angle, its vertex on the outer equator:
// (edge, vertex).
inline std::pair<int, int> tube_circle(Writer& w, double major, double minor, double u) {
  const Vec3 r{std::cos(u), std::sin(u), 0};
  const int v = w.vertex(r * (major + minor));
  return {w.edge(v, v, w.circle(r * major, minor, {r.y, -r.x, 0}, r)), v};
}

// The part of a torus between the angles u0 < u1 about its axis, closed by two discs. With a seam the torus face
// is one loop through a seam arc on the outer equator; without, two loops round the tube, the one at u1 first
// unless `swapped`.
inline std::string ring_segment(double major, double minor, double u0, double u1, bool seam, bool swapped = false) {
  Writer w;
  const auto [c0, v0] = tube_circle(w, major, minor, u0);
  const auto [c1, v1] = tube_circle(w, major, minor, u1);
  const int surface = toroidal(w, major, minor);
  int f = 0;
  if (seam) {
    const int e = w.edge(v0, v1, w.seam(w.circle({}, major + minor)));
    f = w.face({w.bound({{e, true}, {c1, true}, {e, false}, {c0, false}}, true)}, surface);
  } else {
    const int b1 = w.bound({{c1, true}}, true), b0 = w.bound({{c0, false}});
    f = w.face(swapped ? std::vector<int>{b0, b1} : std::vector<int>{b1, b0}, surface);
  }
  const Vec3 n0{-std::sin(u0), std::cos(u0), 0}, n1{-std::sin(u1), std::cos(u1), 0};
  const Vec3 r0{std::cos(u0), std::sin(u0), 0}, r1{std::cos(u1), std::sin(u1), 0};
  const int d0 = w.face({w.bound({{c0, true}}, true)}, w.plane(r0 * major, -n0, r0));
  const int d1 = w.face({w.bound({{c1, false}}, true)}, w.plane(r1 * major, n1, r1));
  w.solid({f, d0, d1});
  return w.text();
}

// The outer band of a torus between the tube angles ±a (0 < a < π/2), closed by the cylinder through its two
// circles. With a seam both faces carry one, the torus's along the tube at angle 0.
inline std::string outer_band(double major, double minor, double a, bool seam) {
  Writer w;
  const double rho = major + minor * std::cos(a), h = minor * std::sin(a);
  const int ts = toroidal(w, major, minor);
  const int cs = w.add(fmt::format("CYLINDRICAL_SURFACE('',#{},{})", w.axis({}), Writer::num(rho)));
  const int vb = w.vertex({rho, 0, -h}), vt = w.vertex({rho, 0, h});
  const int bottom = w.edge(vb, vb, w.circle({0, 0, -h}, rho)), top = w.edge(vt, vt, w.circle({0, 0, h}, rho));
  int torus_face = 0, cylinder_face = 0;
  if (seam) {
    const int tube = w.edge(vb, vt, w.seam(w.circle({major, 0, 0}, minor, {0, -1, 0}, {1, 0, 0})));
    const int line = w.edge(vb, vt, w.seam(w.line({rho, 0, -h}, {0, 0, 1})));
    torus_face = w.face({w.bound({{bottom, true}, {tube, true}, {top, false}, {tube, false}}, true)}, ts);
    cylinder_face = w.face({w.bound({{line, true}, {top, true}, {line, false}, {bottom, false}}, true)}, cs, false);
  } else {
    torus_face = w.face({w.bound({{bottom, true}}, true), w.bound({{top, false}})}, ts);
    cylinder_face = w.face({w.bound({{bottom, false}}, true), w.bound({{top, true}})}, cs, false);
  }
  w.solid({torus_face, cylinder_face});
  return w.text();
}

// The rational B-spline of a cylinder about z: u round the axis from angle 0 over [0, 1] (nine points, degree
// 2), v up over [0, 1] (degree 1); transposed swaps the two.
inline int nurbs_cylinder(Writer& w, double r, double h, bool transposed) {
  const double c = std::sqrt(0.5);
  const double xs[9][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}};
  const double ws[9] = {1, c, 1, c, 1, c, 1, c, 1};
  int ids[9][2];
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < 2; ++j) ids[i][j] = w.point({r * xs[i][0], r * xs[i][1], h * j});
  std::string rows, weights;
  const int nu = transposed ? 2 : 9, nv = transposed ? 9 : 2;
  for (int i = 0; i < nu; ++i) {
    std::string row, wrow;
    for (int j = 0; j < nv; ++j) {
      const int a = transposed ? j : i, b = transposed ? i : j;
      row += fmt::format("{}#{}", j == 0 ? "" : ",", ids[a][b]);
      wrow += fmt::format("{}{}", j == 0 ? "" : ",", Writer::num(ws[a]));
    }
    rows += fmt::format("{}({})", i == 0 ? "" : ",", row);
    weights += fmt::format("{}({})", i == 0 ? "" : ",", wrow);
  }
  const std::string round = "(3,2,2,2,3)", round_knots = "(0.,0.25,0.5,0.75,1.)";
  return w.add(fmt::format(
      "(BOUNDED_SURFACE() B_SPLINE_SURFACE({},{},({}),.UNSPECIFIED.,{},{},.F.) "
      "B_SPLINE_SURFACE_WITH_KNOTS({},{},{},{},.UNSPECIFIED.) GEOMETRIC_REPRESENTATION_ITEM() "
      "RATIONAL_B_SPLINE_SURFACE(({})) REPRESENTATION_ITEM('') SURFACE())",
      transposed ? 1 : 2, transposed ? 2 : 1, rows, transposed ? ".F." : ".T.", transposed ? ".T." : ".F.",
      transposed ? "(2,2)" : round, transposed ? round : "(2,2)", transposed ? "(0.,1.)" : round_knots,
      transposed ? round_knots : "(0.,1.)", weights));
}

// A cylinder whose side is a closed B-spline patch with a straight seam at angle `seam_at` (0 on the patch's rim).
inline std::string spline_cylinder(double r, double h, bool transposed, double seam_at = 0.0) {
  Writer w;
  const int surface = nurbs_cylinder(w, r, h, transposed);
  const Vec3 p{r * std::cos(seam_at), r * std::sin(seam_at), 0};
  const int vb = w.vertex(p), vt = w.vertex(p + Vec3{0, 0, h});
  const int bottom = w.edge(vb, vb, w.circle({}, r)), top = w.edge(vt, vt, w.circle({0, 0, h}, r));
  const int e = w.edge(vb, vt, w.seam(w.line(p, {0, 0, 1})));
  // The transposed patch's normal points to the axis.
  const int f =
      w.face({w.bound({{bottom, true}, {e, true}, {top, false}, {e, false}}, true)}, surface, !transposed);
  w.solid({f, bottom_disc(w, bottom, 0), top_disc(w, top, h)});
  return w.text();
}

// An a × a plate of thickness t with a centred b × b square hole; the top face's hole hangs on a bridge edge
// from the outer corner at the origin, as one loop that runs along the bridge both ways.
inline std::string bridged_plate(double a, double b, double t) {
  Writer w;
  const double lo = 0.5 * (a - b), hi = 0.5 * (a + b);
  const std::vector<Vec3> outer{{0, 0, 0}, {a, 0, 0}, {a, a, 0}, {0, a, 0}};
  const std::vector<Vec3> hole{{lo, lo, 0}, {hi, lo, 0}, {hi, hi, 0}, {lo, hi, 0}};
  const Vec3 up{0, 0, t};
  std::vector<int> ob, ot, hb, ht;
  for (const Vec3& p : outer) {
    ob.push_back(w.vertex(p));
    ot.push_back(w.vertex(p + up));
  }
  for (const Vec3& p : hole) {
    hb.push_back(w.vertex(p));
    ht.push_back(w.vertex(p + up));
  }
  // A polygon face through the vertex ids (points given), counter-clockwise about its normal.
  const auto edges = [&](const std::vector<int>& ids, const std::vector<Vec3>& pts) {
    std::vector<std::pair<int, bool>> out;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const std::size_t j = (i + 1) % ids.size();
      out.push_back(w.straight(ids[i], pts[i], ids[j], pts[j]));
    }
    return out;
  };
  const auto reversed = [](std::vector<int> v) {
    std::reverse(v.begin(), v.end());
    return v;
  };
  const auto rev_pts = [](std::vector<Vec3> v) {
    std::reverse(v.begin(), v.end());
    return v;
  };
  const auto lifted = [&](std::vector<Vec3> v) {
    for (Vec3& p : v) p = p + up;
    return v;
  };
  std::vector<int> faces;
  // Bottom: outer clockwise about +z (normal down), hole the other way.
  faces.push_back(w.face({w.bound(edges(reversed(ob), rev_pts(outer)), true), w.bound(edges(hb, hole))},
                         w.plane({}, {0, 0, -1}, {1, 0, 0})));
  // Top: the outer loop, the bridge in, the hole clockwise, the bridge out.
  std::vector<std::pair<int, bool>> top = edges(ot, lifted(outer));
  const auto bridge = w.straight(ot[0], up, ht[0], hole[0] + up);
  auto hole_top = edges(reversed(ht), rev_pts(lifted(hole)));
  top.push_back(bridge);
  // The reversed hole starts at its last vertex: rotate it to start at ht[0].
  std::rotate(hole_top.begin(), hole_top.end() - 1, hole_top.end());
  top.insert(top.end(), hole_top.begin(), hole_top.end());
  top.push_back({bridge.first, !bridge.second});
  faces.push_back(w.face({w.bound(top, true)}, w.plane(up, {0, 0, 1}, {1, 0, 0})));
  // Sides: outward round the outside, towards the centre round the hole.
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t j = (i + 1) % 4;
    const Vec3 d = outer[j] - outer[i];
    const Vec3 n = Vec3{d.y, -d.x, 0}.unit();
    faces.push_back(w.face({w.bound(edges({ob[i], ob[j], ot[j], ot[i]}, {outer[i], outer[j], outer[j] + up, outer[i] + up}), true)},
                           w.plane(outer[i], n, d.unit())));
    const Vec3 e = hole[j] - hole[i];
    const Vec3 m = Vec3{-e.y, e.x, 0}.unit();
    faces.push_back(w.face({w.bound(edges({hb[j], hb[i], ht[i], ht[j]}, {hole[j], hole[i], hole[i] + up, hole[j] + up}), true)},
                           w.plane(hole[i], m, e.unit())));
  }
  w.solid(faces);
  return w.text();
}

// The data sections of several files as one file, each renumbered past the one before: one body per file.
inline std::string joined(const std::vector<std::string>& files) {
  std::string records;
  std::size_t offset = 0;
  for (const std::string& f : files) {
    const std::size_t begin = f.find("DATA;\n") + 6, end = f.rfind("ENDSEC;");
    std::size_t top = 0;
    for (std::size_t i = begin; i < end; ++i) {
      records += f[i];
      if (f[i] != '#') continue;
      std::size_t j = i + 1;
      while (j < end && f[j] >= '0' && f[j] <= '9') ++j;
      const std::size_t n = std::stoull(f.substr(i + 1, j - i - 1));
      top = std::max(top, n);
      records += std::to_string(n + offset);
      i = j - 1;
    }
    offset += top;
  }
  return "ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\n" + records + "ENDSEC;\nEND-ISO-10303-21;\n";
}

}  // namespace step_wrap
