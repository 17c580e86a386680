// Edge splitting: every edge of a side is cut at its hits and at the other side's hit points lying on it,
// into builder edges; the pieces that lie on a face of the other side are recorded on that face.
#include <algorithm>
#include <cmath>
#include <utility>

#include "base/order.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/tolerance.hpp"
#include "common.hpp"

namespace cadkernel::ops::boolean {

using math::BBox;
using math::Vec3;
using topo::facepoly::Loc;

// Side s is cut against side 1 - s. other_hits runs parallel to the front of other_points and may
// be shorter. The first pass cuts all edges; the second only reads the finished pieces.
void Ctx::split_edges(int s, const Hits& hits, std::span<const Vec3> other_points,
                      std::span<const Hit> other_hits) {
  const int o = 1 - s;
  const topo::Solid& mine = solid(s);
  const query::SolidIndex& other = solid_index[o];
  const detail::PointSet points(other_points);
  struct Cut {
    double t;
    std::size_t v;
  };
  std::vector<Cut> cuts;
  std::vector<Hit> h;
  std::vector<std::size_t> near;
  for (std::size_t j = 0; j < mine.edges.size(); ++j) {
    const topo::Edge& edge = mine.edges[j];
    h.assign(hits.at(j).begin(), hits.at(j).end());
    points.inside_into(solid_index[s].edge_boxes[j], tol::LINEAR, near);
    if (!near.empty()) {
      const Vec3 e0 = edge.curve.eval(edge.t0), e1 = edge.curve.eval(edge.t1);
      for (std::size_t i : near) {
        const Vec3 q = other_points[i];
        const double t = edge_param(edge, q);
        // Either end counts too, so a point within tolerance of an end is taken even when the
        // curve point at t lies farther off.
        const double d = std::fmin(q.distance(edge.curve.eval(t)), std::fmin(q.distance(e0), q.distance(e1)));
        if (d < tol::LINEAR) {
          Hit hit{t, q};
          // Points past the end of other_hits have no hit record to copy from, so v and seen keep
          // their defaults.
          if (i < other_hits.size()) hit.v = other_hits[i].v, hit.seen = other_hits[i].seen;
          h.push_back(hit);
        }
      }
    }
    cuts.clear();
    cuts.push_back(Cut{edge.t0, vertex_map[s][edge.v0]});
    cuts.push_back(Cut{edge.t1, vertex_map[s][edge.v1]});
    for (const Hit& hit : h) cuts.push_back(Cut{std::clamp(hit.t, edge.t0, edge.t1), vertex_at(hit)});
    // On equal t the start cut, pushed first, stays ahead of a hit clamped to t0, so the walk
    // below begins at the edge's own vertex.
    base::stable_sort_short(cuts.begin(), cuts.end(),
                            [](const Cut& a, const Cut& b) { return base::total_less(a.t, b.t); });
    std::vector<topo::Coedge> pieces;
    std::size_t last = 0;
    for (std::size_t k = 1; k < cuts.size(); ++k) {
      // Neighbouring cuts at one vertex would give an empty piece. Cuts (0, A), (0.4, B), (0.41,
      // B), (1, C) give A-B over 0 to 0.4 and B-C over 0.4 to 1, because last stays on the first
      // B.
      if (cuts[k].v == cuts[last].v) continue;
      pieces.push_back(builder.edge_between(edge.curve, cuts[last].v, cuts[k].v, cuts[last].t, cuts[k].t));
      last = k;
    }
    edge_pieces[s][j] = std::move(pieces);
  }
  for (std::size_t j = 0; j < mine.edges.size(); ++j) {
    for (const topo::Coedge& piece : edge_pieces[s][j]) {
      const topo::Edge& e = builder.solid.edges[piece.edge];
      const double span = e.t1 - e.t0;
      // Three probes keep out a piece that merely crosses the surface at one of them; a span from
      // 2 to 4 is tested at 2.5, 3 and 3.5.
      const std::array<Vec3, 3> probe = {e.curve.eval(e.t0 + 0.25 * span), e.curve.eval(e.t0 + 0.5 * span),
                                         e.curve.eval(e.t0 + 0.75 * span)};
      other.faces.overlapping_into(other.face_boxes, detail::around(probe[1], tol::LINEAR), 0.0, near);
      for (std::size_t g : near) {
        const topo::Face& face = other.solid->face(g);
        const bool on = std::all_of(probe.begin(), probe.end(),
                                    [&](Vec3 p) { return std::fabs(face.surface.sdf(p)) < tol::LINEAR; });
        if (!on) continue;
        // The surface extends past the face's loops, so the middle probe must also lie in the
        // face; a point on the boundary is accepted.
        if (topo::facepoly::locate_in_face(*other.solid, face, other.polys[g], probe[1], tol::LINEAR) == Loc::Out) {
          continue;
        }
        face_edges[o][g].push_back(piece);
      }
    }
  }
}

}  // namespace cadkernel::ops::boolean
