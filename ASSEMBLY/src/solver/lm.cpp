// The Jacobian of the rows in six rigid-body coordinates per var, and the damped least-squares iteration.
#include <algorithm>
#include <cmath>

#include "ombric_assembly/solver.hpp"

namespace ombric_assembly::solver {

namespace {

// Absolute bound on each single row, used both for the early exit in lm and for its final verdict.
constexpr double LM_TOLERANCE = 1e-6;
constexpr std::size_t LM_NO_SLOT = static_cast<std::size_t>(-1);

// Every value within the tolerance; a NaN value fails.
bool lm_holds(const std::vector<OwnedRow>& rows) {
  return std::all_of(rows.begin(), rows.end(), [](const OwnedRow& r) { return std::fabs(r.row.value) <= LM_TOLERANCE; });
}

// A NaN row makes the sum NaN, which compares as not smaller, so lm refuses such a trial.
double lm_cost(const std::vector<OwnedRow>& rows) {
  double c = 0.0;
  for (const auto& r : rows) c += r.row.value * r.row.value;
  return c;
}

Vec3 lm_world_centre(const Var& var, const Frame& pose) {
  return pose.o + var.centre.x * pose.x + var.centre.y * pose.y + var.centre.z * pose.z;
}

// Applies the transpose of the rotation part, which carries a gradient back through t. The
// translation is constant and drops out.
Vec3 lm_transposed(const Transform& t, Vec3 g) {
  return {t.r[0][0] * g.x + t.r[1][0] * g.y + t.r[2][0] * g.z, t.r[0][1] * g.x + t.r[1][1] * g.y + t.r[2][1] * g.z,
          t.r[0][2] * g.x + t.r[1][2] * g.y + t.r[2][2] * g.z};
}

// Turns about centre first and shifts afterwards, so the shift is in world axes. A zero angle
// skips the rotation, so a zero axis never reaches it.
Frame lm_turned(const Frame& pose, Vec3 centre, Vec3 axis, double angle, Vec3 shift) {
  Frame f = pose;
  if (angle != 0.0) f = pose.transform(Transform::rotation(centre, axis, angle));
  return Frame::new_(f.o + shift, f.z, f.x);
}

}  // namespace

System::Evaluation System::eval(std::span<const std::size_t> var_indices, std::span<const std::size_t> eq_indices,
                                 std::span<const Frame> poses, const Drag* drag) const {
  // Maps a var index to its block of six columns; vars left at LM_NO_SLOT are held fixed and get
  // no entries.
  std::vector<std::size_t> slot(vars.size(), LM_NO_SLOT);
  for (std::size_t s = 0; s < var_indices.size(); ++s) slot[var_indices[s]] = s;
  const std::vector<OwnedRow> rows_now = rows(eq_indices, poses, drag);
  Evaluation ev;
  ev.jacobian.cols = 6 * var_indices.size();
  ev.residual.reserve(rows_now.size());
  ev.owners.reserve(rows_now.size());
  ev.jacobian.rows.resize(rows_now.size());
  // Rotation unknowns are angle times scale, which makes them lengths like the shifts. With scale
  // 100, an unknown of 3 means 0.03 rad; lm must divide by the same scale.
  const double inv_scale = 1.0 / scale;
  for (std::size_t i = 0; i < rows_now.size(); ++i) {
    const OwnedRow& r = rows_now[i];
    ev.residual.push_back(r.row.value);
    ev.owners.push_back(r.owner);
    if (var_indices.empty()) continue;
    auto& out = ev.jacobian.rows[i];
    for (std::size_t k = 0; k < 4; ++k) {
      const auto& at = r.attachments[k];
      if (!at || at->var >= slot.size() || slot[at->var] == LM_NO_SLOT) continue;
      const std::size_t s = slot[at->var];
      // Twelve numbers per attachment: the gradients by origin, x, y and z axis. Attachment 2
      // starts at 24.
      const double* g = r.row.grad.data() + 12 * k;
      Vec3 gp{g[0], g[1], g[2]};
      Vec3 gx{g[3], g[4], g[5]};
      Vec3 gy{g[6], g[7], g[8]};
      Vec3 gz{g[9], g[10], g[11]};
      if (at->post) {
        gp = lm_transposed(*at->post, gp);
        gx = lm_transposed(*at->post, gx);
        gy = lm_transposed(*at->post, gy);
        gz = lm_transposed(*at->post, gz);
      }
      const Frame& f = at->frame;
      const Vec3 d = f.o - lm_world_centre(vars[at->var], poses[at->var]);
      // A small turn w moves the origin by w × d and an axis x by w × x. Since g · (w × d) = w ·
      // (d × g), the crosses sum to the gradient by w.
      const Vec3 rot = (d.cross(gp) + f.x.cross(gx) + f.y.cross(gy) + f.z.cross(gz)) * inv_scale;
      const double entries[6] = {gp.x, gp.y, gp.z, rot.x, rot.y, rot.z};
      for (std::size_t c = 0; c < 6; ++c) {
        // Two attachments on one var can put the same column into a row twice; readers must add
        // such entries up.
        if (entries[c] != 0.0) out.emplace_back(6 * s + c, entries[c]);
      }
    }
  }
  return ev;
}

std::pair<std::vector<std::size_t>, std::vector<double>> System::residual_of(std::span<const std::size_t> eq_indices,
                                                                            std::span<const Frame> poses) const {
  std::pair<std::vector<std::size_t>, std::vector<double>> out;
  for (const auto& r : rows(eq_indices, poses, nullptr)) {
    out.first.push_back(r.owner);
    out.second.push_back(r.row.value);
  }
  return out;
}

// Changes poses in place and leaves the last accepted or kicked poses there even when it returns
// false.
bool System::lm(std::span<const std::size_t> var_indices, std::span<const std::size_t> eq_indices,
                std::vector<Frame>& poses, const Drag* drag) const {
  const std::size_t limit = drag != nullptr ? drag->iterations : 200;
  const double initial = drag != nullptr ? 1e-12 : 1e-3;
  static constexpr double kick_axes[4][3] = {
      {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}, {0.5773502691896258, 0.5773502691896258, 0.5773502691896258}};
  std::size_t kicks = 0;
  bool mu_set = false;
  double mu_carried = 0.0;
  const std::size_t n = 6 * var_indices.size();
  std::vector<std::vector<std::size_t>> adjacency(n);
  std::vector<std::size_t> pos(n);
  std::vector<double> rhs(n);
  std::vector<Frame> trial;

  for (std::size_t iteration = 0; iteration < limit; ++iteration) {
    const Evaluation ev = eval(var_indices, eq_indices, poses, drag);
    if (drag == nullptr) {
      const bool within = std::all_of(ev.residual.begin(), ev.residual.end(),
                                      [](double v) { return std::fabs(v) <= LM_TOLERANCE; });
      if (within) return true;
    }

    // The pattern is rebuilt on each pass because eval drops zero entries, so it can change with
    // the poses.
    for (auto& list : adjacency) list.clear();
    for (const auto& row : ev.jacobian.rows) {
      for (const auto& [a, x] : row) {
        for (const auto& [b, y] : row) {
          if (a != b) adjacency[a].push_back(b);
        }
      }
    }
    for (auto& list : adjacency) {
      std::sort(list.begin(), list.end());
      list.erase(std::unique(list.begin(), list.end()), list.end());
    }
    linalg::Envelope assembled = linalg::Envelope::shaped(linalg::Ordering::from_adjacency(adjacency));
    for (std::size_t k = 0; k < n; ++k) pos[assembled.perm[k]] = k;
    for (const auto& row : ev.jacobian.rows) {
      for (const auto& [a, x] : row) {
        const std::size_t pa = pos[a];
        const std::span<double> target = assembled.row(pa);
        const std::size_t fa = assembled.first[pa];
        for (const auto& [b, y] : row) {
          const std::size_t pb = pos[b];
          // Only the lower triangle is stored, each row starting at its first column. Repeated
          // columns come out right: entries 2 and 3 give 4 + 6 + 6 + 9 = 25 = (2 + 3)².
          if (pa >= pb) target[pb - fa] += x * y;
        }
      }
    }
    double dmax = 0.0;
    // The last entry of an envelope row is its diagonal; the largest one sets the scale for the
    // damping and its ceiling.
    for (std::size_t k = 0; k < n; ++k) dmax = std::max(dmax, assembled.row(k).back());
    std::fill(rhs.begin(), rhs.end(), 0.0);
    double cost = 0.0;
    for (std::size_t i = 0; i < ev.jacobian.rows.size(); ++i) {
      const double r = ev.residual[i];
      cost += r * r;
      for (const auto& [a, x] : ev.jacobian.rows[i]) rhs[a] -= x * r;
    }

    double mu = mu_set ? mu_carried : initial * dmax;
    const double ceiling = 1e8 * dmax;
    bool accepted = false;
    bool finished = false;
    linalg::Envelope factor;
    // Raises the damping tenfold until a step lowers the cost. A dmax of zero means no row depends
    // on the vars, so no step is tried.
    while (dmax > 0.0 && mu <= ceiling) {
      // Factoring overwrites the matrix, so each damping value starts from a fresh copy.
      factor = assembled;
      factor.factor_in_place(mu, 0.0);
      const auto step = factor.solve(rhs);
      if (step) {
        trial = poses;
        const double inv_scale = 1.0 / scale;
        for (std::size_t s = 0; s < var_indices.size(); ++s) {
          const std::size_t v = var_indices[s];
          const double* dl = step->data() + 6 * s;
          const Vec3 w = Vec3{dl[3], dl[4], dl[5]} * inv_scale;
          const double angle = w.dot(w) > 0.0 ? w.length() : 0.0;
          trial[v] = lm_turned(poses[v], lm_world_centre(vars[v], poses[v]), w, angle, {dl[0], dl[1], dl[2]});
        }
        const double trial_cost = lm_cost(rows(eq_indices, trial, drag));
        if (trial_cost < cost) {
          poses.swap(trial);
          accepted = true;
          // A drag has no early exit on tolerance, so it ends once a step gains next to nothing.
          if (drag != nullptr && cost - trial_cost <= 1e-12) {
            finished = true;
          } else {
            // Success lowers the damping tenfold for the next pass; the floor keeps it above zero
            // so that later tenfold raises still work.
            mu_carried = std::max(0.1 * mu, 1e-12 * dmax);
            mu_set = true;
          }
          break;
        }
      }
      mu *= 10.0;
    }
    if (finished) break;
    if (accepted) continue;
    // No damping value helped, so the poses are stuck short of the tolerance. Without a drag, up
    // to four kicks are tried, each about another axis and each using up one iteration.
    if (var_indices.empty() || drag != nullptr || kicks == 4) break;
    const Vec3 axis{kick_axes[kicks][0], kick_axes[kicks][1], kick_axes[kicks][2]};
    for (const std::size_t v : var_indices) {
      poses[v] = lm_turned(poses[v], lm_world_centre(vars[v], poses[v]), axis, 0.25, {});
    }
    ++kicks;
    // The carried damping belongs to the place just left, so the next pass starts again from
    // initial * dmax.
    mu_set = false;
  }
  // Judged afresh without the drag, so pull from the drag alone cannot fail the result, and a step
  // accepted in the last iteration still counts.
  return lm_holds(rows(eq_indices, poses, nullptr));
}

}  // namespace ombric_assembly::solver
