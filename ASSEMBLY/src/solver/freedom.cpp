// Remaining freedom: per var the motions the group's null space leaves it, what its own equations leave it,
// which partners hold it, and its motions as slide and turn axes.
#include "freedom.hpp"

#include <map>
#include <numeric>
#include <optional>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

#include "normal.hpp"
#include "ombric_assembly/order.hpp"

namespace ombric_assembly::solver {

namespace {

// Works out how the parts of a solved group can still move from the null space of its Jacobian,
// where each var owns a slot of six columns. group_freedom measures hops from the fixed parts,
// reads each slot's motions, then finds what is left when nearer parts stand still, and appends
// one entry per var to out.dofs and out.hanging. finish_freedom must come after it, as it copies
// those entries to group members and adds held parts. InstanceDof::axes turns stored motions into
// slide and turn axes.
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
  // Slot 2, for example, reads entries 12 to 17.
  for (const auto& v : basis) m.values.insert(m.values.end(), v.begin() + 6 * s, v.begin() + 6 * s + 6);
  return m;
}

std::size_t freedom_count(const linalg::Svd& d, double above) {
  return static_cast<std::size_t>(std::count_if(d.s.begin(), d.s.end(), [&](double v) { return v > above; }));
}

}  // namespace

void group_freedom(const System& sys, std::span<const std::size_t> vars, std::span<const std::size_t> eqs,
                   const linalg::Sparse& jacobian, std::span<const Frame> poses, Solution& out) {
  const double scale = sys.scale;
  const std::size_t count = vars.size();

  // Maps a var's index in the system to its slot in this group. The vars that `eqs` refers to must
  // be in `vars`, since the result is used as an index without a check.
  std::vector<std::size_t> slot(sys.vars.size(), FREEDOM_NONE);
  for (std::size_t s = 0; s < count; ++s) slot[vars[s]] = s;
  // The slots of each equation's var ends, in end order, and the equations of each slot.
  std::vector<std::vector<std::size_t>> ends_of(eqs.size());
  std::vector<std::vector<std::size_t>> eqs_of(count);
  std::vector<bool> grounded(eqs.size(), false);
  for (std::size_t e = 0; e < eqs.size(); ++e) {
    for (const EqEnd& end : sys.eqs[eqs[e]].ends) {
      if (!end.var) {
        grounded[e] = true;
        continue;
      }
      const std::size_t s = slot[*end.var];
      ends_of[e].push_back(s);
      // An equation with both ends on one var would be listed twice; e only grows, so checking the
      // last entry is enough.
      if (eqs_of[s].empty() || eqs_of[s].back() != e) eqs_of[s].push_back(e);
    }
  }

  // Mate hops from the parts that do not move.
  std::vector<std::size_t> depth(count, FREEDOM_NONE);
  // Breadth first, so depth is the shortest chain: vars that share an equation with a fixed end
  // get 1, their partners 2. Vars no chain reaches keep FREEDOM_NONE and so rank as deepest.
  std::deque<std::size_t> queue;
  for (std::size_t e = 0; e < eqs.size(); ++e) {
    if (!grounded[e]) continue;
    for (const std::size_t s : ends_of[e]) {
      if (depth[s] != FREEDOM_NONE) continue;
      depth[s] = 1;
      queue.push_back(s);
    }
  }
  while (!queue.empty()) {
    const std::size_t u = queue.front();
    queue.pop_front();
    for (const std::size_t e : eqs_of[u]) {
      for (const std::size_t s : ends_of[e]) {
        if (depth[s] != FREEDOM_NONE) continue;
        depth[s] = depth[u] + 1;
        queue.push_back(s);
      }
    }
  }

  // Moving ancestors: the longest proper prefix of a var's path that is another var's path.
  std::map<Path, std::size_t> by_path;
  // Runs backwards so that the lowest slot is written last and wins when two vars share a path.
  for (std::size_t s = count; s-- > 0;) by_path[sys.vars[vars[s]].path] = s;
  std::vector<std::optional<std::size_t>> ancestor(count);
  bool nested = false;
  for (std::size_t s = 0; s < count; ++s) {
    const Path& p = sys.vars[vars[s]].path;
    // Longest prefix first: {4, 7, 9} looks up {4, 7}, then {4}. The empty prefix isn't tried.
    for (std::size_t len = p.size(); len-- > 1 && !ancestor[s];) {
      const auto it = by_path.find(Path(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(len)));
      if (it != by_path.end()) ancestor[s] = it->second;
    }
    nested = nested || ancestor[s].has_value();
  }

  // The null space: per slot the Gram matrix of its entries, read from the sparse factor; the dense
  // basis when the factor cannot be trusted or a motion is taken relative to a moving ancestor.
  std::optional<NullFigures> figures;
  // Relative motion needs the entries of two slots from the same null vector, which separate Gram
  // matrices don't keep, so nested groups use the dense basis.
  if (!nested) figures = null_figures(jacobian, count);
  linalg::RankNull null;
  if (!figures) null = rank_null(jacobian);
  const std::size_t k = figures ? figures->dimension : null.basis.size();
  out.total_dof += k;

  // Each slot's rows, in row order.
  std::vector<std::vector<std::size_t>> rows_of(count);
  for (std::size_t r = 0; r < jacobian.rows.size(); ++r) {
    for (const auto& entry : jacobian.rows[r]) {
      auto& list = rows_of[entry.first / 6];
      if (list.empty() || list.back() != r) list.push_back(r);
    }
  }

  std::vector<InstanceDof> dofs(count);
  std::vector<std::size_t> owns(count, 6);
  for (std::size_t s = 0; s < count; ++s) {
    const Var& var = sys.vars[vars[s]];
    const Path& p = var.path;
    const Vec3 c = freedom_centre(var, poses[vars[s]]);
    InstanceDof& dof = dofs[s];
    dof.path = p;
    dof.instance = p.empty() ? 0 : p[0];
    if (k > 0) {
      // A root of the Gram matrix has the same singular values and right singular vectors as the
      // slot's own rows, so the SVD below serves both sources.
      linalg::Dense m = figures ? gram_root(figures->gram[s]) : freedom_slot(null.basis, s);
      if (!figures && ancestor[s]) {
        const std::size_t t = *ancestor[s];
        const Vec3 ca = freedom_centre(sys.vars[vars[t]], poses[vars[t]]);
        for (std::size_t i = 0; i < k; ++i) {
          const double* a = null.basis[i].data() + 6 * t;
          const Vec3 ta{a[0], a[1], a[2]};
          const Vec3 wa{a[3], a[4], a[5]};
          // The velocity the ancestor's motion gives point c: its slide plus turn × arm. Rotation
          // entries carry a factor of scale, so with scale 10 an entry of 5 is a turn of 0.5.
          // Subtracting this leaves the motion relative to the ancestor.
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
      const linalg::Svd d = linalg::svd(m);
      dof.dof = freedom_count(d, FREEDOM_MOTION);
      // The singular values come largest first, so the leading right vectors are the counted
      // motions.
      for (std::size_t i = 0; i < dof.dof; ++i) {
        const auto& e = d.v[i];
        dof.motions.push_back(Motion{{e[0], e[1], e[2], e[3] / scale, e[4] / scale, e[5] / scale}, c});
      }
    }

    linalg::Dense own_rows{std::vector<double>(6 * rows_of[s].size(), 0.0), rows_of[s].size(), 6};
    for (std::size_t i = 0; i < rows_of[s].size(); ++i) {
      for (const auto& [col, x] : jacobian.rows[rows_of[s][i]]) {
        if (col / 6 == s) own_rows.values[6 * i + col % 6] += x;
      }
    }
    if (own_rows.rows > 0) {
      const linalg::Svd d = linalg::svd(own_rows);
      const double largest = d.s.empty() ? 0.0 : d.s.front();
      // The limit is relative to the largest singular value. If the rows are all zero it is 0, the
      // strict comparison counts nothing, and all 6 freedoms remain.
      owns[s] = 6 - freedom_count(d, FREEDOM_OWN * largest);
    }
    dof.own_dof = std::min(dof.dof, owns[s]);
  }

  // Freedom with the nearer parts held still, for top-level vars whose own rows leave less than they
  // have. Deeper vars first: the vars at least as deep as v lead the order, so the rank their block
  // gains from v is read from v's pivots when v closes its depth.
  std::optional<linalg::Envelope> by_depth;
  std::vector<bool> closes(count, false);
  const auto needs_rest = [&](std::size_t s) {
    // Holding just the nearer parts leaves at least the own freedom, so once owns reaches dof the
    // answer is dof and no further rank is needed.
    return sys.vars[vars[s]].path.size() == 1 && owns[s] < dofs[s].dof && depth[s] != FREEDOM_NONE;
  };
  std::vector<std::size_t> deep(count);
  std::iota(deep.begin(), deep.end(), std::size_t{0});
  std::stable_sort(deep.begin(), deep.end(), [&](std::size_t a, std::size_t b) { return depth[a] > depth[b]; });
  if (std::any_of(deep.begin(), deep.end(), needs_rest)) {
    const SparseNormal a = SparseNormal::of(jacobian);
    std::vector<std::size_t> perm;
    perm.reserve(6 * count);
    for (const std::size_t s : deep) {
      for (std::size_t c = 0; c < 6; ++c) perm.push_back(6 * s + c);
    }
    by_depth = normal_factor_in(a, std::move(perm), 1e-12 * a.dmax());
    // A weak pivot makes the rank doubtful, so the factor is dropped and the loop below computes
    // each rank directly.
    if (normal_has_weak_pivot(*by_depth, a)) by_depth.reset();
    // A var closes its depth when it is the last of it in the order. For depths 3, 2, 2, 1 that is
    // the first, third and fourth; the second takes the direct route below.
    for (std::size_t i = 0; i < count; ++i) closes[deep[i]] = i + 1 == count || depth[deep[i + 1]] != depth[deep[i]];
  }
  std::vector<std::size_t> place(count);
  for (std::size_t i = 0; i < count; ++i) place[deep[i]] = i;

  // Shared scratch flags: each pass clears exactly those it set, so the next var starts clean.
  std::vector<bool> partner(count, false);
  for (std::size_t s = 0; s < count; ++s) {
    const Path& p = sys.vars[vars[s]].path;
    Hanging hanging;
    hanging.path = p;
    for (const std::size_t e : eqs_of[s]) {
      for (const std::size_t t : ends_of[e]) partner[t] = true;
    }
    for (std::size_t t = 0; t < count; ++t) {
      // Only partners nearer the fixed parts count as holding it, and they are named by the first
      // id of their path, which must not be empty.
      if (partner[t] && depth[t] < depth[s]) hanging.held_by.push_back(sys.vars[vars[t]].path.front());
    }
    for (const std::size_t e : eqs_of[s]) {
      for (const std::size_t t : ends_of[e]) partner[t] = false;
    }
    hanging.dof = dofs[s].dof;
    if (needs_rest(s)) {
      std::size_t f = 0;
      if (by_depth && closes[s]) {
        std::size_t gained = 0;
        for (std::size_t c = 0; c < 6; ++c) gained += by_depth->failed[6 * place[s] + c] ? 0 : 1;
        // Five pivots that held leave one freedom.
        f = 6 - gained;
      } else {
        linalg::Sparse held = jacobian;
        for (auto& row : held.rows) {
          // Dropping the columns of nearer vars is what holds them still; equally deep and deeper
          // ones may still move.
          std::erase_if(row, [&](const auto& entry) { return depth[entry.first / 6] < depth[s]; });
        }
        const linalg::RankNull rest = rank_null(held);
        if (!rest.basis.empty()) f = freedom_count(linalg::svd(freedom_slot(rest.basis, s)), FREEDOM_MOTION);
      }
      hanging.dof = std::min(dofs[s].dof, f);
    }
    out.dofs.push_back(std::move(dofs[s]));
    out.hanging.push_back(std::move(hanging));
  }
}

void finish_freedom(const System& sys, Solution& out) {
  for (const auto& [rep, members] : sys.groups) {
    const Path rep_path{rep};
    const auto d = std::find_if(out.dofs.begin(), out.dofs.end(), [&](const InstanceDof& x) { return x.path == rep_path; });
    const auto h =
        std::find_if(out.hanging.begin(), out.hanging.end(), [&](const Hanging& x) { return x.path == rep_path; });
    // Copied out before the loop because push_back can reallocate the lists and leave d and h
    // dangling.
    const std::optional<InstanceDof> rep_dof = d != out.dofs.end() ? std::optional(*d) : std::nullopt;
    const std::optional<Hanging> rep_hanging = h != out.hanging.end() ? std::optional(*h) : std::nullopt;
    for (const std::uint64_t m : members) {
      // Members take over the representative's motions unchanged, including the centre they are
      // measured at.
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
    // Paths that belong to no var, such as copied members, keep this largest key.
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
    // Set from the lengths before subtraction, so what cancellation leaves behind is judged
    // against the original size.
    const double tau = 1e-6 * (v.length() + w.length());
    for (const auto& r : turns) {
      // Stored turns have unit w, so beta is the share of r in this motion. Two turns about
      // parallel axes cancel to a pure slide this way.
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
    // Movement along a known slide is free anyway, so it is removed before the turn's axis is
    // placed.
    const Vec3 v = strip(Vec3{t[0], t[1], t[2]});
    const Vec3 w{t[3], t[4], t[5]};
    // w × v leads from the centre to the axis. With w = (0, 0, 1) and v = (0, 2, 0) the axis lies
    // at (-2, 0, 0) from p0, where the sideways velocity is zero.
    out.push_back(Axis{p0 + w.cross(v), w, true});
  }
  return out;
}

}  // namespace ombric_assembly::solver
