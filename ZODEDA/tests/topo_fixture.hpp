// Small bodies for the body-model tests: boxes with planar faces and line edges, built by hand.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/topo.hpp"

namespace topo_fixture {

using cadkernel::geom::curve::Curve;
using cadkernel::geom::surface::Surface;
using cadkernel::math::Frame;
using cadkernel::math::Vec2;
using cadkernel::math::Vec3;
using cadkernel::topo::Coedge;
using cadkernel::topo::Edge;
using cadkernel::topo::Face;
using cadkernel::topo::Solid;

inline Edge line_edge(const Solid& s, std::size_t a, std::size_t b) {
  const Vec3 p = s.vertices[a], q = s.vertices[b];
  return Edge{Curve(Curve::Line{p, (q - p).unit()}), 0.0, p.distance(q), a, b};
}

inline Face plane_face(Frame f, std::vector<std::vector<Coedge>> loops, std::uint64_t tag = 0) {
  return Face{Surface(Surface::Plane{f}), std::move(loops), Vec2{}, tag, false};
}

// A loop through the given vertices in order, using (and adding when missing) line edges between them.
inline std::vector<Coedge> loop_through(Solid& s, const std::vector<std::size_t>& vs) {
  std::vector<Coedge> loop;
  for (std::size_t k = 0; k < vs.size(); ++k) {
    const std::size_t a = vs[k], b = vs[(k + 1) % vs.size()];
    std::size_t found = s.edges.size();
    bool fwd = true;
    for (std::size_t e = 0; e < s.edges.size(); ++e) {
      if (s.edges[e].v0 == a && s.edges[e].v1 == b) found = e;
      if (s.edges[e].v0 == b && s.edges[e].v1 == a) {
        found = e;
        fwd = false;
      }
      if (found == e) break;
    }
    if (found == s.edges.size()) s.edges.push_back(line_edge(s, a, b));
    loop.push_back({found, fwd});
  }
  return loop;
}

// An axis-aligned box from lo to hi: vertex x + 2y + 4z, six planar faces with outward normals and
// loops counter-clockwise about them, each edge used once forward and once backward; face tags 1 to 6.
inline Solid box(Vec3 lo, Vec3 hi) {
  Solid s;
  for (int i = 0; i < 8; ++i)
    s.vertices.push_back({(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z});
  std::uint64_t tag = 1;
  for (int axis = 0; axis < 3; ++axis) {
    for (int side = 0; side < 2; ++side) {
      Vec3 n;
      (axis == 0 ? n.x : axis == 1 ? n.y : n.z) = side ? 1.0 : -1.0;
      std::vector<std::size_t> corners;
      for (std::size_t i = 0; i < 8; ++i) {
        if (((i >> axis) & 1) == static_cast<std::size_t>(side)) corners.push_back(i);
      }
      const Vec3 c = (s.vertices[corners[0]] + s.vertices[corners[3]]) * 0.5;
      const Frame f = Frame::new_(c, n, n.any_perp());
      std::sort(corners.begin(), corners.end(), [&](std::size_t a, std::size_t b) {
        const Vec3 pa = s.vertices[a] - c, pb = s.vertices[b] - c;
        return std::atan2(pa.dot(f.y), pa.dot(f.x)) < std::atan2(pb.dot(f.y), pb.dot(f.x));
      });
      auto loop = loop_through(s, corners);
      s.faces.push_back(plane_face(f, {std::move(loop)}, tag++));
    }
  }
  return s;
}

}  // namespace topo_fixture
