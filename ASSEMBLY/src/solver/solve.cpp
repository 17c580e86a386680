// The solve driver: connected groups, the staged retry and conflict search, mate verdicts, placements.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <numeric>

#include "base/order.hpp"
#include "freedom.hpp"
#include "ombric_assembly/assembly.hpp"
#include "ombric_assembly/order.hpp"
#include "ombric_assembly/resolve.hpp"
#include "ombric_assembly/solver.hpp"

namespace ombric_assembly::solver {

namespace {

using SolveTarget = assembly::Effective;

constexpr double SOLVE_TOLERANCE = 1e-6;
// Groups of up to 32 equations have every equation tried as a suspect. Larger ones try only the
// failing equations, in a full solve and with at most 8 of them: 40 equations with 5 failing are
// searched, 40 with 9 failing are not.
constexpr std::size_t SOLVE_FULL_SEARCH = 32;
constexpr std::size_t SOLVE_FAILING_LIMIT = 8;
// Relative to the largest singular value of the equation's own rows, so scaling those rows does
// not change the rank.
constexpr double SOLVE_OWN_RANK = 1e-6;

struct SolveGroup {
  std::vector<std::size_t> vars;
  std::vector<std::size_t> eqs;
};

// Decides the verdicts of a group that did not converge: Conflict marks the named equations
// Conflicting, Unexplained marks them Unsolved, and DragFailed names none, so each equation there
// becomes Unsatisfied.
enum class SolveOutcome { Converged, Conflict, Unexplained, DragFailed };

bool solve_is_limit_kind(model::MateKind kind) {
  return kind == model::MateKind::LimitDistance || kind == model::MateKind::LimitAngle;
}

// Equations with bound 3 open a status entry in System::solve, while the others are merged into an
// existing one. The first stage of the retry solves the non-limit ones alone.
bool solve_primary(const Eq& eq) { return eq.bound == 3 && !solve_is_limit_kind(eq.kind); }

// Other bounds count only when their range has no width, so they hold a value like an equality. An
// equation with lo 0 and hi 5 is left out of the rank analysis, one with lo 5 and hi 5 is kept.
bool solve_analysis(const Eq& eq) {
  return !solve_is_limit_kind(eq.kind) && (eq.bound == 3 || !(eq.hi > eq.lo));
}

// Finds the root of v and halves the path on the way by pointing visited nodes at their
// grandparent, which keeps later lookups short.
std::size_t solve_find(std::vector<std::size_t>& parent, std::size_t v) {
  while (parent[v] != v) {
    parent[v] = parent[parent[v]];
    v = parent[v];
  }
  return v;
}

// Splits the system into parts that share no variable, so each can be solved alone. A variable
// without equations still gets its own group, and an equation without variables gets a group with
// an empty vars list.
std::vector<SolveGroup> solve_groups(const System& sys) {
  const std::size_t n = sys.vars.size();
  std::vector<std::size_t> parent(n);
  std::iota(parent.begin(), parent.end(), std::size_t{0});
  for (const Eq& eq : sys.eqs) {
    std::optional<std::size_t> first;
    for (const EqEnd& end : eq.ends) {
      if (!end.var) continue;
      if (!first) {
        first = *end.var;
        continue;
      }
      const std::size_t a = solve_find(parent, *first);
      const std::size_t b = solve_find(parent, *end.var);
      // The smaller root wins, which the slot numbering below depends on. Joining 3 with 1 gives
      // parent[3] = 1, and the group is {1, 3}.
      if (a != b) parent[std::max(a, b)] = std::min(a, b);
    }
  }
  // Roots are the smallest var of their group, so groups come out by smallest var.
  std::vector<std::size_t> slot(n, std::numeric_limits<std::size_t>::max());
  std::vector<SolveGroup> groups;
  for (std::size_t v = 0; v < n; ++v) {
    const std::size_t r = solve_find(parent, v);
    if (slot[r] == std::numeric_limits<std::size_t>::max()) {
      slot[r] = groups.size();
      groups.emplace_back();
    }
    groups[slot[r]].vars.push_back(v);
  }
  std::vector<std::size_t> loose;
  for (std::size_t e = 0; e < sys.eqs.size(); ++e) {
    const auto& ends = sys.eqs[e].ends;
    const auto it = std::find_if(ends.begin(), ends.end(), [](const EqEnd& end) { return end.var.has_value(); });
    if (it == ends.end()) {
      loose.push_back(e);
    } else {
      groups[slot[solve_find(parent, *it->var)]].eqs.push_back(e);
    }
  }
  // These come after the groups with variables, so slot indices stay valid.
  for (const std::size_t e : loose) groups.push_back(SolveGroup{{}, {e}});
  return groups;
}

// The largest absolute row value of each listed equation (0 without rows, NaN when a row is NaN).
std::vector<double> solve_measure(const System& sys, std::span<const std::size_t> eqs, std::span<const Frame> poses) {
  // Indexed by equation number in the whole system, not by position in eqs; equations that were
  // not listed stay 0.
  std::vector<double> m(sys.eqs.size(), 0.0);
  const auto [owners, values] = sys.residual_of(eqs, poses);
  for (std::size_t i = 0; i < owners.size(); ++i) {
    double& slot = m[owners[i]];
    // Once a slot is NaN it stays NaN. Without the test, std::max could drop the NaN and hide a
    // broken row.
    if (std::isnan(values[i]) || std::isnan(slot)) {
      slot = std::numeric_limits<double>::quiet_NaN();
    } else {
      slot = std::max(slot, std::fabs(values[i]));
    }
  }
  return m;
}

// Written as a negated comparison so that NaN counts as failing.
bool solve_fails(double m) { return !(m <= SOLVE_TOLERANCE); }

// The poses are filled only for Converged. The set holds the conflicting equations for Conflict
// and the failing ones, largest error first, for Unexplained.
struct SolveDiagnosis {
  SolveOutcome outcome = SolveOutcome::Unexplained;
  std::vector<Frame> poses;      // converged
  std::vector<std::size_t> set;  // C or F
};

// Runs after a plain solve from p0 has ended without convergence at failed_at. It first retries in
// two stages, then searches for a small set of equations that cannot hold together, and may still
// find converged poses at the end.
SolveDiagnosis solve_diagnose(const System& sys, const SolveGroup& g, std::span<const Frame> p0,
                              std::span<const Frame> failed_at, bool full) {
  std::vector<std::size_t> primary;
  for (const std::size_t e : g.eqs) {
    if (solve_primary(sys.eqs[e])) primary.push_back(e);
  }
  // Solving the primary equations first can bring the poses close enough for the limits and other
  // bounds to be added. If all equations are primary, this would only repeat the failed solve.
  if (primary.size() < g.eqs.size()) {
    std::vector<Frame> p2(p0.begin(), p0.end());
    if (sys.lm(g.vars, primary, p2, nullptr) && sys.lm(g.vars, g.eqs, p2, nullptr)) {
      return {SolveOutcome::Converged, std::move(p2), {}};
    }
  }
  const std::vector<double> m = solve_measure(sys, g.eqs, failed_at);
  std::vector<std::size_t> failing;
  std::vector<std::uint64_t> keys;
  for (const std::size_t e : g.eqs) {
    if (!solve_fails(m[e])) continue;
    failing.push_back(e);
    // The bits of non-negative doubles sort like their values, so the complement puts the largest
    // error first in ascending order. For 2.0 the key starts with 0xBFFF and for 1.0 with 0xC00F,
    // so 2.0 comes first. A positive NaN precedes both.
    keys.push_back(~std::bit_cast<std::uint64_t>(m[e]));
  }
  order::reorder(failing, order::order(keys));

  if (g.eqs.size() > SOLVE_FULL_SEARCH && (!full || failing.size() > SOLVE_FAILING_LIMIT)) {
    return {SolveOutcome::Unexplained, {}, failing};
  }
  const bool small = g.eqs.size() <= SOLVE_FULL_SEARCH;
  const std::vector<std::size_t>& suspects = small ? g.eqs : failing;
  // A large group starts from the failed poses, because its suspects were chosen by the errors
  // measured there.
  const std::span<const Frame> ps = small ? p0 : failed_at;
  const auto in = [](const std::vector<std::size_t>& list, std::size_t e) {
    return std::find(list.begin(), list.end(), e) != list.end();
  };
  // Equations that are not suspects take part in every trial but are never blamed.
  std::vector<std::size_t> base;
  for (const std::size_t e : g.eqs) {
    if (!in(suspects, e)) base.push_back(e);
  }
  // Tries to leave out one suspect at a time. If the remainder still fails, the suspect is not
  // needed for the conflict and is dropped for good. With A and C contradicting each other and B
  // harmless, leaving out A or C lets the rest solve, so both stay, while B goes.
  std::vector<std::size_t> conflict = suspects;
  std::vector<std::size_t> trial;
  for (const std::size_t s : suspects) {
    trial = base;
    for (const std::size_t c : conflict) {
      if (c != s) trial.push_back(c);
    }
    // Each trial starts from the same poses, so its result does not depend on where the previous
    // trial ended.
    std::vector<Frame> poses(ps.begin(), ps.end());
    if (!sys.lm(g.vars, trial, poses, nullptr)) conflict.erase(std::find(conflict.begin(), conflict.end(), s));
  }
  // Empty when there were no suspects, or when the base equations fail even without them, so no
  // suspect can be blamed.
  if (conflict.empty()) return {SolveOutcome::Unexplained, {}, failing};
  std::vector<std::size_t> rest;
  for (const std::size_t e : g.eqs) {
    if (!in(conflict, e)) rest.push_back(e);
  }
  std::vector<Frame> poses(ps.begin(), ps.end());
  // The set explains the failure only if the group solves without it. A second, separate
  // contradiction would still be in rest and end here.
  if (!sys.lm(g.vars, rest, poses, nullptr)) return {SolveOutcome::Unexplained, {}, failing};
  // Last attempt with all equations from the poses that satisfy the rest. Success means the
  // earlier failure came from the starting point, not from a contradiction.
  if (sys.lm(g.vars, g.eqs, poses, nullptr)) return {SolveOutcome::Converged, std::move(poses), {}};
  return {SolveOutcome::Conflict, {}, conflict};
}

// Numerical rank of one equation's rows taken alone. Only the columns they touch are copied, which
// keeps the dense matrix small; rows without entries give 0.
std::size_t solve_own_rank(const linalg::Sparse& j, std::span<const std::size_t> rows) {
  std::vector<std::size_t> cols;
  for (const std::size_t r : rows) {
    for (const auto& entry : j.rows[r]) cols.push_back(entry.first);
  }
  std::sort(cols.begin(), cols.end());
  cols.erase(std::unique(cols.begin(), cols.end()), cols.end());
  if (cols.empty()) return 0;
  linalg::Dense d{std::vector<double>(rows.size() * cols.size(), 0.0), rows.size(), cols.size()};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (const auto& [c, x] : j.rows[rows[i]]) {
      const auto at = static_cast<std::size_t>(std::lower_bound(cols.begin(), cols.end(), c) - cols.begin());
      d.values[i * cols.size() + at] += x;
    }
  }
  const linalg::Svd s = linalg::svd(d);
  const double largest = s.s.empty() ? 0.0 : s.s.front();
  return static_cast<std::size_t>(
      std::count_if(s.s.begin(), s.s.end(), [&](double v) { return v > 0.0 && v > SOLVE_OWN_RANK * largest; }));
}

// Verdicts of a converged group in a full solve, by equation index.
void solve_full_states(const System& sys, const SolveGroup& g, const System::Evaluation& ev,
                       std::map<std::size_t, MateState>& states) {
  std::vector<std::size_t> analysis;
  for (const std::size_t e : g.eqs) {
    states[e] = MateState::Satisfied{};
    if (solve_analysis(sys.eqs[e])) analysis.push_back(e);
  }
  // Nothing in this group can move, so equations that already hold remove no freedom.
  if (g.vars.empty()) {
    for (const std::size_t e : analysis) states[e] = MateState::Redundant{};
    return;
  }
  const RowRank rank = System::redundancy(ev.jacobian);
  std::vector<std::size_t> all(ev.jacobian.rows.size());
  std::iota(all.begin(), all.end(), std::size_t{0});
  const std::size_t r = rank(all);
  std::vector<std::size_t> own(analysis.size());
  std::size_t sum = 0;
  std::vector<std::size_t> rows;
  for (std::size_t i = 0; i < analysis.size(); ++i) {
    rows.clear();
    for (std::size_t k = 0; k < ev.owners.size(); ++k) {
      if (ev.owners[k] == analysis[i]) rows.push_back(k);
    }
    own[i] = solve_own_rank(ev.jacobian, rows);
    sum += own[i];
  }
  for (std::size_t i = 0; i < analysis.size(); ++i) {
    const std::size_t e = analysis[i];
    // At these poses the equation restricts no motion to first order.
    if (own[i] == 0) {
      states[e] = MateState::Redundant{};
    } else if (sum == r) {
      states[e] = MateState::Satisfied{};
    } else {
      rows.clear();
      for (std::size_t k = 0; k < ev.owners.size(); ++k) {
        if (ev.owners[k] != e) rows.push_back(k);
      }
      // Two equations with the same single row have own ranks 1 + 1 = 2 but a total of 1. Removing
      // either leaves rank 1, so both are marked Redundant.
      states[e] = rank(rows) == r ? MateState{MateState::Redundant{}} : MateState{MateState::Satisfied{}};
    }
  }
}

// The frame `world` in the coordinates of `pose`.
Frame solve_local_in(const Frame& pose, const Frame& world) {
  const auto in = [&](Vec3 v) { return Vec3{v.dot(pose.x), v.dot(pose.y), v.dot(pose.z)}; };
  return Frame{in(world.o - pose.o), in(world.x), in(world.y), in(world.z)};
}

}  // namespace

// Returns the frame held before solving, since solve never writes to vars. Variables take
// precedence over flex, and an unknown path gets the identity frame.
Frame System::final_world(const Path& path) const {
  for (const Var& v : vars) {
    if (v.path == path) return v.frame;
  }
  if (const auto it = flex.find(path); it != flex.end()) return it->second;
  return Frame{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
}

// Solves each group from the stored frames, records verdicts and placements, then derives the
// flexible and grouped instances from the solved ones. The full flag adds redundancy and freedom
// analysis and widens the conflict search.
Solution System::solve(const Drag* drag, bool full) const {
  std::vector<Frame> p0;
  p0.reserve(vars.size());
  for (const Var& v : vars) p0.push_back(v.frame);
  Solution out;
  out.statuses = statuses;
  std::vector<std::pair<Path, Frame>> aside;

  for (const SolveGroup& g : solve_groups(*this)) {
    if (drag != nullptr && std::find(g.vars.begin(), g.vars.end(), drag->var) == g.vars.end()) continue;
    std::vector<Frame> p = p0;
    SolveOutcome outcome = SolveOutcome::Converged;
    std::vector<std::size_t> named;  // C or F
    if (drag != nullptr) {
      // The first pass pulls towards the target and its result is not checked. The second solves
      // the mates without the pull, so the final poses satisfy them even if the target is out of
      // reach.
      lm(g.vars, g.eqs, p, drag);
      if (!lm(g.vars, g.eqs, p, nullptr)) outcome = SolveOutcome::DragFailed;
    } else if (!lm(g.vars, g.eqs, p, nullptr)) {
      SolveDiagnosis d = solve_diagnose(*this, g, p0, p, full);
      outcome = d.outcome;
      if (outcome == SolveOutcome::Converged) {
        p = std::move(d.poses);
      } else {
        named = std::move(d.set);
      }
    }
    const bool converged = outcome == SolveOutcome::Converged;
    // For a failed group the residuals describe the poses where the first solve stopped, while the
    // freedom analysis below uses the starting poses.
    const std::vector<double> m = solve_measure(*this, g.eqs, p);

    std::vector<std::size_t> analysis;
    for (const std::size_t e : g.eqs) {
      if (solve_analysis(eqs[e])) analysis.push_back(e);
    }
    const std::span<const Frame> at = converged ? std::span<const Frame>(p) : std::span<const Frame>(p0);
    Evaluation ev;
    if (full) ev = eval(g.vars, analysis, at, nullptr);

    std::map<std::size_t, MateState> states;
    if (converged && full) {
      solve_full_states(*this, g, ev, states);
    } else {
      for (const std::size_t e : g.eqs) {
        if (converged) {
          states[e] = MateState::Satisfied{};
        } else if (std::find(named.begin(), named.end(), e) != named.end()) {
          states[e] = outcome == SolveOutcome::Conflict ? MateState{MateState::Conflicting{}}
                                                        : MateState{MateState::Unsolved{}};
        } else {
          states[e] = MateState::Unsatisfied{};
        }
      }
    }

    for (const std::size_t e : g.eqs) {
      const Eq& eq = eqs[e];
      MateState& state = states[e];
      if (eq.bound == 3) {
        out.statuses.push_back(MateStatus{eq.owner, std::move(state), eq.mate, m[e]});
        continue;
      }
      // Searches backwards for the entry opened by the bound 3 equation of the same mate and
      // owner, which therefore has to come first. The entry keeps the worst residual, and the
      // first state that does not hold is not replaced by later ones.
      for (auto it = out.statuses.rbegin(); it != out.statuses.rend(); ++it) {
        if (it->mate != eq.mate || it->owner != eq.owner) continue;
        if (std::isnan(m[e]) || std::isnan(it->residual)) {
          it->residual = std::numeric_limits<double>::quiet_NaN();
        } else {
          it->residual = std::max(it->residual, m[e]);
        }
        if (it->state.holds() && !state.holds()) it->state = std::move(state);
        break;
      }
    }

    // Failed groups add no placements.
    if (converged) {
      for (const std::size_t v : g.vars) {
        if (vars[v].path.size() == 1) {
          out.placements.emplace_back(vars[v].path[0], p[v]);
        } else {
          // Deeper paths wait until all groups are done, because the parent may belong to a later
          // group.
          aside.emplace_back(vars[v].path, p[v]);
        }
      }
    }
    if (full) group_freedom(*this, g.vars, g.eqs, ev.jacobian, at, out);
  }

  // Instances inside flexible sub-assemblies, relative to their parent as it now stands.
  std::map<Path, Frame> solved;
  for (const auto& [id, f] : out.placements) solved.emplace(Path{id}, f);
  for (const auto& [path, f] : aside) solved.emplace(path, f);
  for (const auto& [path, f] : aside) {
    const Path parent(path.begin(), path.end() - 1);
    Frame q;
    if (const auto it = solved.find(parent); it != solved.end()) {
      q = it->second;
    } else {
      bool carried = false;
      // Looks for the nearest solved ancestor above the parent, which was tried already. For a
      // path of length 4 the prefixes have length 2, then 1.
      for (std::size_t k = path.size() - 1; k-- > 1;) {
        const Path prefix(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(k));
        const auto hit = solved.find(prefix);
        if (hit == solved.end()) continue;
        // The parent was not solved itself, so it keeps its starting offset from that ancestor and
        // moves along with it.
        q = placed(hit->second, solve_local_in(final_world(prefix), final_world(parent)));
        carried = true;
        break;
      }
      if (!carried) q = final_world(parent);
    }
    out.flexible.emplace_back(path, solve_local_in(q, f));
  }

  // Members of instance groups share their representative's placement.
  const std::size_t solved_count = out.placements.size();
  for (const auto& [rep, members] : groups) {
    const auto it = std::find_if(out.placements.begin(), out.placements.begin() + static_cast<std::ptrdiff_t>(solved_count),
                                 [&](const auto& pl) { return pl.first == rep; });
    if (it == out.placements.begin() + static_cast<std::ptrdiff_t>(solved_count)) continue;
    const Frame f = it->second;
    for (const std::uint64_t member : members) out.placements.emplace_back(member, f);
  }
  if (full) finish_freedom(*this, out);
  return out;
}

namespace {

// The assembly the solve works on: the active configuration applied, or the plain assembly when it no
// longer applies.
SolveTarget solve_effective(const assembly::Assembly& assembly) {
  auto effective = assembly.effective();
  if (effective) return std::move(*effective);
  return SolveTarget::borrow(assembly);
}

}  // namespace

Solution solve(const assembly::Assembly& assembly, resolve::Library& library) {
  const SolveTarget target = solve_effective(assembly);
  const resolve::Resolved resolved = library.resolve(*target);
  return System::new_(*target, library, resolved, std::nullopt).solve(nullptr, true);
}

// Skips the redundancy and freedom analysis, so redundant mates are not told apart here; they
// would not be listed anyway.
std::vector<MateStatus> failing(const assembly::Assembly& assembly, resolve::Library& library) {
  const SolveTarget target = solve_effective(assembly);
  const resolve::Resolved resolved = library.resolve(*target);
  Solution s = System::new_(*target, library, resolved, std::nullopt).solve(nullptr, false);
  std::vector<MateStatus> out;
  for (auto& status : s.statuses) {
    const auto& k = status.state.kind;
    if (std::holds_alternative<MateState::Conflicting>(k) || std::holds_alternative<MateState::Unsatisfied>(k) ||
        std::holds_alternative<MateState::Unsolved>(k) || std::holds_alternative<MateState::Error>(k)) {
      out.push_back(std::move(status));
    }
  }
  return out;
}

// Returns an empty solution if the path is empty or no variable has it. Otherwise only the group
// containing the dragged variable is solved.
Solution drag_with(const assembly::Assembly& assembly, resolve::Library& library, std::span<const std::uint64_t> path,
                   Vec3 grab, Vec3 target, std::size_t iterations) {
  if (path.empty()) return {};
  const SolveTarget on = solve_effective(assembly);
  const resolve::Resolved resolved = library.resolve(*on);
  Path copy(path.begin(), path.end());
  for (const model::Group& group : on->state.groups) {
    if (std::find(group.members.begin(), group.members.end(), copy[0]) != group.members.end()) {
      // A grouped instance has no placement of its own, so the drag moves the first member, whose
      // placement the others share.
      copy[0] = group.members.front();
      break;
    }
  }
  const std::uint64_t dragged[1] = {copy[0]};
  const System sys = System::new_(*on, library, resolved, std::span<const std::uint64_t>(dragged));
  const auto it = std::find_if(sys.vars.begin(), sys.vars.end(), [&](const Var& v) { return v.path == copy; });
  if (it == sys.vars.end()) return {};
  const Frame& start = it->frame;
  const Vec3 d = grab - start.o;
  // The grab point is stored in the coordinates of the starting frame, so it stays at the same
  // spot on the instance while that moves.
  const Drag drag{static_cast<std::size_t>(it - sys.vars.begin()), {d.dot(start.x), d.dot(start.y), d.dot(start.z)},
                  target, iterations};
  return sys.solve(&drag, false);
}

}  // namespace ombric_assembly::solver
