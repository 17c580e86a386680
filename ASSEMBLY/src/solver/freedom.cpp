// Remaining freedom: per var the motions the group's null space leaves it, what its own equations leave it,
// which partners hold it, and its motions as slide and turn axes.
#include "freedom.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

#include "ombric_assembly/order.hpp"

namespace ombric_assembly::solver {

namespace {

constexpr double FREEDOM_MOTION = 1e-6;
constexpr double FREEDOM_OWN = 1e-6;
constexpr std::size_t FREEDOM_NONE = std::numeric_limits<std::size_t>::max();

Vec3 freedom_centre(const Var& var, const Frame& pose) {
  return pose.o + var.centre.x * pose.x + var.centre.y * pose.y + var.centre.z * pose.z;
}

// The k × 6 matrix of one slot's entries in each vector.
linalg::Dense freedom_slot(const std::vector<std::vector<double>>& basis, std::size_t s) {
  linalg::Dense m{{}, basis.size(), 6};
  m.values.reserve(6 * basis.size());
  for (const auto& v : basis) m.values.insert(m.values.end(), v.begin() + 6 * s, v.begin() + 6 * s + 6);
  return m;
}

std::size_t freedom_count(const linalg::Svd& d, double above) {
  return static_cast<std::size_t>(std::count_if(d.s.begin(), d.s.end(), [&](double v) { return v > above; }));
}

}  // namespace

void group_freedom(const System& sys, std::span<const std::size_t> vars, std::span<const std::size_t> eqs,
                   const linalg::Sparse& jacobian, std::span<const Frame> poses, Solution& out) {
  const linalg::RankNull null = rank_null(jacobian);
  const std::size_t k = null.basis.size();
  out.total_dof += k;
  const double scale = sys.scale;

  std::vector<std::size_t> slot(sys.vars.size(), FREEDOM_NONE);
  for (std::size_t s = 0; s < vars.size(); ++s) slot[vars[s]] = s;

  // Mate hops from the parts that do not move.
  std::vector<std::size_t> depth(vars.size(), FREEDOM_NONE);
  std::deque<std::size_t> queue;
  for (const std::size_t e : eqs) {
    const auto& ends = sys.eqs[e].ends;
    if (std::all_of(ends.begin(), ends.end(), [](const EqEnd& end) { return end.var.has_value(); })) continue;
    for (const EqEnd& end : ends) {
      if (!end.var || depth[slot[*end.var]] != FREEDOM_NONE) continue;
      depth[slot[*end.var]] = 1;
      queue.push_back(slot[*end.var]);
    }
  }
  const auto touches = [&](std::size_t e, std::size_t s) {
    const auto& ends = sys.eqs[e].ends;
    return std::any_of(ends.begin(), ends.end(), [&](const EqEnd& end) { return end.var && slot[*end.var] == s; });
  };
  while (!queue.empty()) {
    const std::size_t u = queue.front();
    queue.pop_front();
    for (const std::size_t e : eqs) {
      if (!touches(e, u)) continue;
      for (const EqEnd& end : sys.eqs[e].ends) {
        if (!end.var || depth[slot[*end.var]] != FREEDOM_NONE) continue;
        depth[slot[*end.var]] = depth[u] + 1;
        queue.push_back(slot[*end.var]);
      }
    }
  }

  for (std::size_t s = 0; s < vars.size(); ++s) {
    const Var& var = sys.vars[vars[s]];
    const Path& p = var.path;
    const Vec3 c = freedom_centre(var, poses[vars[s]]);

    std::optional<std::size_t> ancestor;
    for (std::size_t len = p.size(); len-- > 1 && !ancestor;) {
      const Path prefix(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(len));
      for (std::size_t t = 0; t < vars.size(); ++t) {
        if (sys.vars[vars[t]].path == prefix) {
          ancestor = t;
          break;
        }
      }
    }
    linalg::Dense m = freedom_slot(null.basis, s);
    if (ancestor) {
      const std::size_t t = *ancestor;
      const Vec3 ca = freedom_centre(sys.vars[vars[t]], poses[vars[t]]);
      for (std::size_t i = 0; i < k; ++i) {
        const double* a = null.basis[i].data() + 6 * t;
        const Vec3 ta{a[0], a[1], a[2]};
        const Vec3 wa{a[3], a[4], a[5]};
        const Vec3 carried = ta + (wa / scale).cross(c - ca);
        double* row = m.values.data() + 6 * i;
        row[0] -= carried.x;
        row[1] -= carried.y;
        row[2] -= carried.z;
        row[3] -= wa.x;
        row[4] -= wa.y;
        row[5] -= wa.z;
      }
    }
    InstanceDof dof;
    dof.path = p;
    dof.instance = p.empty() ? 0 : p[0];
    if (k > 0) {
      const linalg::Svd d = linalg::svd(m);
      dof.dof = freedom_count(d, FREEDOM_MOTION);
      for (std::size_t i = 0; i < dof.dof; ++i) {
        const auto& e = d.v[i];
        dof.motions.push_back(Motion{{e[0], e[1], e[2], e[3] / scale, e[4] / scale, e[5] / scale}, c});
      }
    }

    linalg::Dense own_rows{{}, 0, 6};
    for (const auto& row : jacobian.rows) {
      const bool mine = std::any_of(row.begin(), row.end(), [&](const auto& entry) { return entry.first / 6 == s; });
      if (!mine) continue;
      own_rows.values.resize(own_rows.values.size() + 6, 0.0);
      double* dst = own_rows.values.data() + 6 * own_rows.rows;
      for (const auto& [col, x] : row) {
        if (col / 6 == s) dst[col % 6] += x;
      }
      ++own_rows.rows;
    }
    std::size_t own = 6;
    if (own_rows.rows > 0) {
      const linalg::Svd d = linalg::svd(own_rows);
      const double largest = d.s.empty() ? 0.0 : d.s.front();
      own = 6 - freedom_count(d, FREEDOM_OWN * largest);
    }
    dof.own_dof = std::min(dof.dof, own);

    Hanging hanging;
    hanging.path = p;
    for (std::size_t t = 0; t < vars.size(); ++t) {
      if (!(depth[t] < depth[s])) continue;
      const bool partner = std::any_of(eqs.begin(), eqs.end(), [&](std::size_t e) { return touches(e, s) && touches(e, t); });
      if (partner) hanging.held_by.push_back(sys.vars[vars[t]].path.front());
    }
    hanging.dof = dof.dof;
    if (p.size() == 1 && own < dof.dof) {
      linalg::Sparse held = jacobian;
      for (auto& row : held.rows) {
        std::erase_if(row, [&](const auto& entry) { return depth[entry.first / 6] < depth[s]; });
      }
      const linalg::RankNull rest = rank_null(held);
      std::size_t f = 0;
      if (!rest.basis.empty()) f = freedom_count(linalg::svd(freedom_slot(rest.basis, s)), FREEDOM_MOTION);
      hanging.dof = std::min(dof.dof, f);
    }
    out.dofs.push_back(std::move(dof));
    out.hanging.push_back(std::move(hanging));
  }
}

void finish_freedom(const System& sys, Solution& out) {
  for (const auto& [rep, members] : sys.groups) {
    const Path rep_path{rep};
    const auto d = std::find_if(out.dofs.begin(), out.dofs.end(), [&](const InstanceDof& x) { return x.path == rep_path; });
    const auto h =
        std::find_if(out.hanging.begin(), out.hanging.end(), [&](const Hanging& x) { return x.path == rep_path; });
    const std::optional<InstanceDof> rep_dof = d != out.dofs.end() ? std::optional(*d) : std::nullopt;
    const std::optional<Hanging> rep_hanging = h != out.hanging.end() ? std::optional(*h) : std::nullopt;
    for (const std::uint64_t m : members) {
      if (rep_dof) out.dofs.push_back(InstanceDof{{m}, rep_dof->motions, m, rep_dof->dof, rep_dof->own_dof});
      if (rep_hanging) out.hanging.push_back(Hanging{{m}, rep_hanging->held_by, rep_hanging->dof});
    }
  }
  for (const std::uint64_t id : sys.held) {
    out.dofs.push_back(InstanceDof{{id}, {}, id, 0, 0});
    out.hanging.push_back(Hanging{{id}, {}, 0});
  }
  std::vector<std::uint64_t> keys;
  keys.reserve(out.dofs.size());
  for (const InstanceDof& d : out.dofs) {
    std::uint64_t key = std::numeric_limits<std::uint64_t>::max();
    for (std::size_t v = 0; v < sys.vars.size(); ++v) {
      if (sys.vars[v].path == d.path) {
        key = v;
        break;
      }
    }
    keys.push_back(key);
  }
  order::reorder(out.dofs, order::order(keys));
}

std::vector<Axis> InstanceDof::axes() const {
  std::vector<Axis> out;
  if (motions.empty()) return out;
  std::vector<std::array<double, 6>> turns;
  std::vector<Vec3> slides;
  const auto strip = [&](Vec3 v) {
    for (const Vec3& d : slides) v = v - v.dot(d) * d;
    return v;
  };
  for (const Motion& m : motions) {
    std::array<double, 6> t = m.twist;
    Vec3 v{t[0], t[1], t[2]};
    Vec3 w{t[3], t[4], t[5]};
    const double tau = 1e-6 * (v.length() + w.length());
    for (const auto& r : turns) {
      const double beta = w.dot(Vec3{r[3], r[4], r[5]});
      for (std::size_t i = 0; i < 6; ++i) t[i] -= beta * r[i];
      v = {t[0], t[1], t[2]};
      w = {t[3], t[4], t[5]};
    }
    const double wl = w.length();
    if (wl > tau) {
      for (double& x : t) x /= wl;
      turns.push_back(t);
      continue;
    }
    v = strip(v);
    const double vl = v.length();
    if (vl > tau) slides.push_back(v / vl);
  }
  const Vec3 p0 = motions.front().centre;
  for (const Vec3& d : slides) out.push_back(Axis{p0, d, false});
  for (const auto& t : turns) {
    const Vec3 v = strip(Vec3{t[0], t[1], t[2]});
    const Vec3 w{t[3], t[4], t[5]};
    out.push_back(Axis{p0 + w.cross(v), w, true});
  }
  return out;
}

}  // namespace ombric_assembly::solver
