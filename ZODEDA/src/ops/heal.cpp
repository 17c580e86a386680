// Healing of face orientation. A face's loop sign compares the turn of its outer parameter loop with its
// outward normal; a closed shell votes on being inside out by probing beside each face along the side its
// loop calls outside, then faces whose loop still disagrees with their normal get their flag flipped.
#include "cadkernel/ops/heal.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "cadkernel/query.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo/builder.hpp"
#include "cadkernel/topo/facepoly.hpp"

namespace cadkernel::ops::heal {

namespace {

using math::Vec2;
using math::Vec3;
using topo::Face;
using topo::Solid;
using topo::facepoly::FacePoly;
using topo::facepoly::Loc;

// Loop sampling tolerance relative to the diagonal of the vertex box.
constexpr double POLY_TOL_RATIO = 0.001;
// Probe distance beside a face, relative to the diagonal of the vertex box.
constexpr double PROBE_RATIO = 1e-4;
// An outer loop enclosing less than this share (unitless) of its squared parameter diagonal has no sign.
constexpr double FLAT_LOOP_RATIO = 1e-9;

// +1 when the outer loop runs counter-clockwise about the outward normal, -1 when against it, 0 when
// there is no loop or it encloses next to no area.
int loop_sign(const FacePoly& fp, bool reversed) {
  if (fp.loops.empty() || fp.loops[0].empty()) return 0;
  const auto& outer = fp.loops[0];
  double umin = INFINITY, umax = -INFINITY, vmin = INFINITY, vmax = -INFINITY;
  for (const Vec2 q : outer) {
    umin = std::min(umin, q.x);
    umax = std::max(umax, q.x);
    vmin = std::min(vmin, q.y);
    vmax = std::max(vmax, q.y);
  }
  const double b2 = (umax - umin) * (umax - umin) + (vmax - vmin) * (vmax - vmin);
  double area = topo::builder::signed_area(outer);
  if (!(std::abs(area) > b2 * FLAT_LOOP_RATIO)) return 0;  // NaN has no sign either
  if (reversed) area = -area;
  return area > 0.0 ? 1 : -1;
}

// Every edge the shell's faces use is used exactly twice, once each way.
bool closed_and_consistent(const std::vector<std::vector<topo::EdgeUse>>& uses, const Solid& s,
                           const std::vector<std::size_t>& shell) {
  for (const std::size_t f : shell)
    for (const auto& loop : s.faces[f].loops)
      for (const topo::Coedge& ce : loop) {
        const auto& u = uses[ce.edge];
        if (u.size() != 2 || u[0].fwd == u[1].fwd) return false;
      }
  return true;
}

void reverse_loops(Face& face) {
  for (auto& loop : face.loops) {
    std::reverse(loop.begin(), loop.end());
    for (auto& ce : loop) ce.fwd = !ce.fwd;
  }
}

std::string index_list(const std::vector<std::size_t>& xs) {
  std::string out = "[";
  for (std::size_t i = 0; i < xs.size(); ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(xs[i]);
  }
  return out + "]";
}

}  // namespace

std::pair<Solid, std::vector<std::string>> heal(const Solid& solid) {
  std::vector<std::string> notes;
  // A body with dangling indices cannot be read safely: it is handed back untouched.
  if (!solid.check_indices()) return {solid, std::move(notes)};

  Solid out = solid;
  const double d = solid.size();
  const double tp = std::max(POLY_TOL_RATIO * d, tol::LINEAR);
  const double h = PROBE_RATIO * d;
  const auto uses = solid.edge_faces();
  const auto shells = solid.shells();
  // Built when the first closed shell votes; its face polygons serve the loop signs when they were sampled
  // at tp too (the index samples at the same share of the body's size).
  std::optional<query::SolidIndex> index;

  for (std::size_t k = 0; k < shells.size(); ++k) {
    const auto& shell = shells[k];
    if (!closed_and_consistent(uses, solid, shell)) continue;
    if (!index) index = query::SolidIndex::new_(std::make_shared<const Solid>(solid));

    // The signs on the input, kept for the face test when the shell is left as it is.
    std::vector<int> signs(shell.size(), 0);
    long vote = 0;
    for (std::size_t i = 0; i < shell.size(); ++i) {
      const Face& face = solid.faces[shell[i]];
      std::optional<FacePoly> own;
      if (index->polys[shell[i]].tol != tp) own = FacePoly::of_loops(solid, face, face.loops, tp);
      const FacePoly& fp = own ? *own : index->polys[shell[i]];
      signs[i] = loop_sign(fp, face.reversed);
      if (signs[i] == 0) continue;
      const auto p = topo::facepoly::interior_point(solid, face, face.loops, fp);
      if (!p) continue;
      const Vec3 probe = *p + (static_cast<double>(signs[i]) * h) * face.normal_at(*p);
      switch (index->classify(probe)) {
        case Loc::Out: ++vote; break;
        case Loc::In: --vote; break;
        case Loc::On: break;
      }
    }

    if (vote < 0) {
      for (const std::size_t f : shell) reverse_loops(out.faces[f]);
      notes.push_back(fmt::format("shell {} ({} faces) was inside out: its loops were reversed", k, shell.size()));
      for (std::size_t i = 0; i < shell.size(); ++i) {
        const Face& face = out.faces[shell[i]];
        signs[i] = loop_sign(FacePoly::of_loops(out, face, face.loops, tp), face.reversed);
      }
    }

    std::vector<std::size_t> turned;
    for (std::size_t i = 0; i < shell.size(); ++i) {
      if (signs[i] >= 0) continue;
      out.faces[shell[i]].reversed = !out.faces[shell[i]].reversed;
      turned.push_back(shell[i]);
    }
    if (!turned.empty())
      notes.push_back(fmt::format("shell {}: {} face(s) pointed into the solid and were turned round: {}", k,
                                  turned.size(), index_list(turned)));
  }
  return {std::move(out), std::move(notes)};
}

}  // namespace cadkernel::ops::heal
