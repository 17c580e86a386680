// How two solids relate in space: coarse meshes give nearest-vertex candidates, the nearest are tested for
// lying inside the other solid on finer meshes, the best are refined on the exact geometry, and probes
// beside a contact tell touching from overlapping.
//
// Notation: a, b the solids; cA, cB their coarse chords; Ia, Ib their solid indexes; Ta, Tb the triangle
// indexes of their coarse meshes.
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/order.hpp"
#include "base/try.hpp"
#include "cadkernel/control.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/par.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/tess.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "constants.hpp"
#include "minimise.hpp"
#include "search.hpp"

namespace cadkernel::query {

using math::BBox;
using math::Vec3;
using topo::facepoly::Loc;

namespace {

// Stage byte of the progress reports of the exact passes.
constexpr std::uint8_t EXACT_STAGE = 3;
// Fine chord of the inside test as a fraction of the solid's vertex-box diagonal.
constexpr double FINE_CHORD_FRACTION = 0.001;
// Feature refinement passes per candidate.
constexpr int REFINE_PASSES = 8;
// Newton polish of a refined pair: step limit, damped retries of a step, relative difference step.
constexpr int POLISH_STEPS = 30;
constexpr int POLISH_DAMPINGS = 8;
constexpr double POLISH_DIFF = 1e-6;
// Most mesh vertices measured under one bound, nearest the other mesh's box first.
constexpr std::size_t CANDIDATE_BLOCK = 128;
// Coarse meshes of at least this many triangles in all make the indexes worth building on the workers.
constexpr std::size_t HEAVY_TRIANGLES = 256;
// Subtrees of one triangle tree built side by side once its top is laid out.
constexpr std::size_t TREE_PARTS = 4;
// Growth of successive probe offsets.
constexpr double PROBE_GROWTH = 4.0;

// A mesh vertex of one solid with its nearest point on the other solid's mesh.
struct VertexCandidate {
  double distance = INFINITY;
  Vec3 pa;
  Vec3 pb;
  bool from_first = true;
};

// A pair of points on the exact geometry with the faces they lie on.
struct Refined {
  double distance = INFINITY;
  Vec3 pa;
  std::size_t fa = 0;
  Vec3 pb;
  std::size_t fb = 0;
};

double chord_of(const topo::Solid& s, double fraction) {
  if (s.vertices.empty()) return tol::SECOND;
  const BBox box = BBox::of_points(s.vertices);
  return std::fmax(fraction * (box.max - box.min).length(), tol::SECOND);
}

// An index over a solid the caller keeps alive for the index's whole life.
SolidIndex borrowed_index(const topo::Solid& s) {
  return SolidIndex::new_(std::shared_ptr<const topo::Solid>(std::shared_ptr<const topo::Solid>{}, &s));
}

// Meshes of both solids, their faces meshed side by side, with beside(k) for k below besides alongside.
Result<std::pair<tess::Mesh, tess::Mesh>> meshes_of(const topo::Solid& a, double chord_a, const tess::FaceFilter& accept_a,
                                                    const topo::Solid& b, double chord_b, const tess::FaceFilter& accept_b,
                                                    const control::Control& control, std::size_t besides = 0,
                                                    const std::function<void(std::size_t)>& beside = {}) {
  return tess::tessellate_two_with(a, tess::TessParams{chord_a, consts::SAMPLE_ANGLE}, accept_a, b,
                                   tess::TessParams{chord_b, consts::SAMPLE_ANGLE}, accept_b, control, besides, beside);
}

// f(0) ... f(n - 1), results in order: heavy items side by side on the workers even when few, light ones in
// order here, where the hand-off would cost more than they do.
template <class F>
auto side_by_side(std::size_t n, bool heavy, F&& f) {
  using R = std::decay_t<std::invoke_result_t<F&, std::size_t>>;
  if (heavy) return control::unstoppable(par::par_map_joined_with(control::Control{}, EXACT_STAGE, n, std::forward<F>(f), 1));
  std::vector<R> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(f(i));
  return out;
}

// Triangle indexes of two meshes: the boxes and the top of each tree, then every subtree of both, side by side
// when heavy; otherwise all in order here.
std::pair<TriIndex, TriIndex> triangle_indexes(const tess::Mesh& a, const tess::Mesh& b, bool heavy) {
  std::pair<TriIndex, TriIndex> out;
  const std::size_t parts = heavy ? TREE_PARTS : 1;
  std::optional<bvh::PartBuild> tree_a, tree_b;
  side_by_side(2, heavy, [&](std::size_t k) {
    TriIndex& index = k == 0 ? out.first : out.second;
    index = TriIndex::unbuilt(k == 0 ? a : b);
    (k == 0 ? tree_a : tree_b).emplace(index.boxes, parts);
    return k;
  });
  const std::size_t na = tree_a->parts();
  side_by_side(na + tree_b->parts(), heavy, [&](std::size_t k) {
    k < na ? tree_a->build_part(k) : tree_b->build_part(k - na);
    return k;
  });
  out.first.bvh = std::move(*tree_a).finish();
  out.second.bvh = std::move(*tree_b).finish();
  return out;
}

// Closest points on a solid with a face other than a plane take iterations: worth a worker each.
bool has_curved_face(const topo::Solid& s) {
  return std::any_of(s.faces.begin(), s.faces.end(),
                     [](const topo::Face& f) { return !f.surface.as<geom::surface::Surface::Plane>(); });
}

BBox around(Vec3 p, double r) { return {p - Vec3{r, r, r}, p + Vec3{r, r, r}}; }

// Closest points already found on the two solids, by the exact bits of the point asked about: projections
// from nearby candidates often meet at the same points.
class ClosestPoints {
 public:
  ClosestPoints(const SolidIndex& ia, const SolidIndex& ib) : index_{&ia, &ib} {}

  ClosestPoint on(std::size_t side, Vec3 q) {
    for (const auto& [s, at, found] : known_) {
      if (s == side && same_bits(at, q)) return found;
    }
    const ClosestPoint found = index_[side]->closest_point(q);
    known_.emplace_back(side, q, found);
    return found;
  }

 private:
  static bool same_bits(Vec3 a, Vec3 b) {
    return std::bit_cast<std::uint64_t>(a.x) == std::bit_cast<std::uint64_t>(b.x) &&
           std::bit_cast<std::uint64_t>(a.y) == std::bit_cast<std::uint64_t>(b.y) &&
           std::bit_cast<std::uint64_t>(a.z) == std::bit_cast<std::uint64_t>(b.z);
  }

  std::array<const SolidIndex*, 2> index_;
  std::vector<std::tuple<std::size_t, Vec3, ClosestPoint>> known_;
};

// Alternating projection between the solids from p, kept at the first pair that does not improve.
Refined project(ClosestPoints& closest, Vec3 p) {
  auto pair_from = [&](Vec3 q) {
    const ClosestPoint pa = closest.on(0, q);
    const ClosestPoint pb = closest.on(1, pa.point);
    return Refined{pb.distance, pa.point, pa.face, pb.point, pb.face};
  };
  Refined prev = pair_from(p);
  for (int k = 0; k < 3; ++k) {
    const Refined next = pair_from(prev.pb);
    if (prev.distance <= next.distance) return prev;
    prev = next;
  }
  return prev;
}

// The face at the start and every edge whose box meets the cube of half-width r about p, into out (edges holds
// the edge list on the way).
void features_near(const SolidIndex& index, std::size_t face, Vec3 p, double r, std::vector<Feature>& out,
                   std::vector<std::size_t>& edges) {
  out.clear();
  out.push_back(Feature::Face{face});
  index.edges.overlapping_into(index.edge_boxes, around(p, r), 0.0, edges);
  for (std::size_t e : edges) out.push_back(Feature::Edge{e});
}

// Newton steps on |Pa − Pb|²/2 over two features' parameters, with the curvature terms r·∂²(Pa − Pb) that the
// damped least squares of closest_features leaves out (second derivatives by differences of the first).
// Surfaces facing each other across a gap need them: moving both points together along the surfaces leaves
// the residual unchanged to first order, so least squares stalls there. None for a face point outside its face.
// pa and pb are the features' start parameters at their hints.
std::optional<std::tuple<double, Vec3, Vec3>> polish(const SolidIndex& ia, const Feature& fa, const Feature::Params& pa,
                                                     const SolidIndex& ib, const Feature& fb, const Feature::Params& pb) {
  constexpr std::size_t MAX = detail::MAX_PARAMS;
  const detail::FeatureGeometry ga(fa, *ia.solid), gb(fb, *ib.solid);
  const std::size_t na = pa.count, n = pa.count + pb.count;
  if (n == 0) return std::nullopt;
  std::array<double, MAX> x{};
  std::array<std::pair<double, double>, MAX> bounds{};
  for (std::size_t i = 0; i < na; ++i) {
    x[i] = pa.x0[i];
    bounds[i] = pa.bounds[i];
  }
  for (std::size_t i = 0; i < pb.count; ++i) {
    x[na + i] = pb.x0[i];
    bounds[na + i] = pb.bounds[i];
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (!(bounds[i].first <= bounds[i].second)) return std::nullopt;
    x[i] = std::clamp(x[i], bounds[i].first, bounds[i].second);
  }
  struct State {
    Vec3 pa, pb;
    std::array<Vec3, MAX> jac{};  // A's derivatives, then B's negated: the residual is pa − pb
  };
  auto evaluate = [&](const std::array<double, MAX>& at) {
    const detail::FeaturePoint ea = ga.eval(at.data());
    const detail::FeaturePoint eb = gb.eval(at.data() + na);
    State st{ea.p, eb.p, {}};
    for (std::size_t i = 0; i < na; ++i) st.jac[i] = ea.d[i];
    for (std::size_t i = na; i < n; ++i) st.jac[i] = -eb.d[i - na];
    return st;
  };
  // The Jacobian columns of one feature alone, as evaluate gives them; the other's stay zero.
  auto columns = [&](bool first, const std::array<double, MAX>& at) {
    std::array<Vec3, MAX> jac{};
    if (first) {
      const detail::FeaturePoint ea = ga.eval(at.data());
      for (std::size_t i = 0; i < na; ++i) jac[i] = ea.d[i];
    } else {
      const detail::FeaturePoint eb = gb.eval(at.data() + na);
      for (std::size_t i = na; i < n; ++i) jac[i] = -eb.d[i - na];
    }
    return jac;
  };
  State cur = evaluate(x);
  for (int iter = 0; iter < POLISH_STEPS; ++iter) {
    const Vec3 r = cur.pa - cur.pb;
    // Rows of ∂J/∂x_i by differences inside the bounds; a feature's columns do not depend on the other's.
    std::array<std::array<double, MAX>, MAX> h{};
    std::array<double, MAX> g{};
    for (std::size_t i = 0; i < n; ++i) {
      const double step = POLISH_DIFF * std::fmax(1.0, std::fabs(x[i]));
      std::array<double, MAX> up = x, down = x;
      up[i] = std::fmin(x[i] + step, bounds[i].second);
      down[i] = std::fmax(x[i] - step, bounds[i].first);
      const double span = up[i] - down[i];
      const bool first = i < na;
      std::array<Vec3, MAX> djac{};
      if (span > 0.0) {
        const std::array<Vec3, MAX> ju = columns(first, up), jd = columns(first, down);
        for (std::size_t j = 0; j < n; ++j) {
          if ((j < na) == first) djac[j] = (ju[j] - jd[j]) / span;
        }
      }
      for (std::size_t j = 0; j < n; ++j) h[i][j] = cur.jac[i].dot(cur.jac[j]) + r.dot(djac[j]);
      g[i] = -cur.jac[i].dot(r);
    }
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = i + 1; j < n; ++j) h[i][j] = h[j][i] = 0.5 * (h[i][j] + h[j][i]);
    }
    // A plain Newton step first, then ever more damped ones, until the distance falls.
    const double before = r.length();
    bool moved = false;
    double damping = 0.0;
    for (int attempt = 0; attempt < POLISH_DAMPINGS && !moved; ++attempt) {
      auto m = h;
      auto rhs = g;
      for (std::size_t i = 0; i < n; ++i) m[i][i] += damping * (std::fabs(h[i][i]) + tol::DIVISOR_FLOOR);
      std::array<double, MAX> dx{};
      damping = damping == 0.0 ? consts::LM_LAMBDA : damping * consts::LM_LAMBDA_STEP;
      if (!detail::solve_small(m, rhs, n, dx)) continue;
      std::array<double, MAX> next = x;
      for (std::size_t i = 0; i < n; ++i) next[i] = std::clamp(x[i] + dx[i], bounds[i].first, bounds[i].second);
      const State trial = evaluate(next);
      if ((trial.pa - trial.pb).length() < before) {
        x = next;
        cur = trial;
        moved = true;
      }
    }
    if (!moved || before - (cur.pa - cur.pb).length() <= std::fmax(cur.pa.length(), 1.0) * tol::REFINE) break;
  }
  auto outside = [](const SolidIndex& index, const Feature& f, Vec3 p) {
    const auto* face = std::get_if<Feature::Face>(&f.kind);
    return face && index.point_in_face(face->index, p) == Loc::Out;
  };
  if (outside(ia, fa, cur.pa) || outside(ib, fb, cur.pb)) return std::nullopt;
  return std::tuple{(cur.pa - cur.pb).length(), cur.pa, cur.pb};
}

// Replaces best's points and distance by an answer that is strictly nearer.
void take_nearer(Refined& best, const std::optional<std::tuple<double, Vec3, Vec3>>& r) {
  if (r && std::get<0>(*r) < best.distance) {
    best.distance = std::get<0>(*r);
    best.pa = std::get<1>(*r);
    best.pb = std::get<2>(*r);
  }
}

// From a projected pair: closest pairs of the features around it, moving to the faces of a better pair until it
// settles within half the chords, then a polish on the features it ended on. Each pass folds its answers in pair
// order (a's features outer). A candidate's refinement depends on its start alone.
class Refiner {
 public:
  Refiner(const SolidIndex& ia, const SolidIndex& ib, double ra, double rb, const control::Control& control)
      : ia_(ia), ib_(ib), ra_(ra), rb_(rb), control_(control) {}

  // The refined pair, or none when the stop flag was raised before one of its passes.
  std::optional<Refined> refine(const Refined& start) const {
    // One thread's refinements share its lists; one begun inside another (none is today) takes lists of its own.
    thread_local Lists thread_lists;
    thread_local bool thread_lists_busy = false;
    struct Claim {
      bool mine = !thread_lists_busy;
      Claim() { thread_lists_busy = true; }
      ~Claim() { thread_lists_busy = !mine; }
    } const claim;
    std::optional<Lists> own;
    State st{claim.mine ? thread_lists : own.emplace()};
    st.best = start;
    st.pa = start.pa;
    st.pb = start.pb;
    st.fa = start.fa;
    st.fb = start.fb;
    begin_pass(st);
    while (st.queued) {
      st.queued = false;
      Lists& l = st.lists;
      const std::size_t nb = l.near_b.size();
      for (std::size_t k = 0; k < l.answers.size(); ++k) {
        const std::size_t i = k / nb, j = k % nb;
        // Each feature's start parameters at its hint, made at its first pair, as each pair would make them.
        const Feature::Params& pa = start_of(l.near_a[i], ia_, st.pa, l.params_a[i]);
        const Feature::Params& pb = start_of(l.near_b[j], ib_, st.pb, l.params_b[j]);
        l.answers[k] = st.polishing ? polish(ia_, l.near_a[i], pa, ib_, l.near_b[j], pb)
                                    : detail::closest_features_from(ia_, l.near_a[i], pa, st.pa, ib_, l.near_b[j],
                                                                    pb, st.pb);
      }
      after_pairs(st);
    }
    if (st.stopped) return std::nullopt;
    return st.best;
  }

 private:
  using Answer = std::optional<std::tuple<double, Vec3, Vec3>>;
  struct Lists {
    std::vector<Feature> near_a, near_b;
    std::vector<std::optional<Feature::Params>> params_a, params_b;
    std::vector<Answer> answers;
    std::vector<std::size_t> edges;
  };
  struct State {
    explicit State(Lists& l) : lists(l) {}
    Lists& lists;
    Refined best;
    Vec3 pa, pb;
    std::size_t fa = 0, fb = 0;
    int pass = 0;
    bool polishing = false;
    bool queued = false;  // its next pairs are laid out
    bool stopped = false;
  };

  static const Feature::Params& start_of(const Feature& f, const SolidIndex& index, Vec3 hint,
                                         std::optional<Feature::Params>& made) {
    if (!made) made = f.params(index, hint);
    return *made;
  }

  // The face that holds p and the edge through it, if any.
  static void features_at(const SolidIndex& index, Vec3 p, std::vector<Feature>& out) {
    out.clear();
    if (index.solid->faces.empty()) return;
    out.push_back(Feature::Face{index.closest_point(p).face});
    if (const auto e = index.solid->edge_at(p)) out.push_back(Feature::Edge{*e});
  }

  void begin_pass(State& st) const {
    features_near(ia_, st.fa, st.pa, ra_, st.lists.near_a, st.lists.edges);
    features_near(ib_, st.fb, st.pb, rb_, st.lists.near_b, st.lists.edges);
    queue_pairs(st);
  }

  // Every pair of the candidate's features, a's outer, for its next pass; a raised stop flag ends the
  // refinement instead.
  void queue_pairs(State& st) const {
    Lists& l = st.lists;
    const std::size_t n = l.near_a.size() * l.near_b.size();
    if (n == 0) return;  // nothing left to improve
    if (control_.cancelled()) {
      st.stopped = true;
      return;
    }
    l.answers.assign(n, std::nullopt);
    l.params_a.assign(l.near_a.size(), std::nullopt);
    l.params_b.assign(l.near_b.size(), std::nullopt);
    st.queued = true;
  }

  void after_pairs(State& st) const {
    for (const Answer& a : st.lists.answers) take_nearer(st.best, a);
    if (st.polishing) return;
    // Pairs that moved beyond half the chords go on from the faces they reached.
    if ((st.best.pa - st.pa).length() <= ra_ / 2 && (st.best.pb - st.pb).length() <= rb_ / 2) {
      settle(st);
      return;
    }
    st.fa = st.best.fa = ia_.closest_point(st.best.pa).face;
    st.fb = st.best.fb = ib_.closest_point(st.best.pb).face;
    st.pa = st.best.pa;
    st.pb = st.best.pb;
    if (++st.pass < REFINE_PASSES) {
      begin_pass(st);
    } else {
      settle(st);
    }
  }

  // A pair still apart is polished on the features it ended on.
  void settle(State& st) const {
    if (!(st.best.distance > tol::SECOND)) return;
    features_at(ia_, st.best.pa, st.lists.near_a);
    features_at(ib_, st.best.pb, st.lists.near_b);
    st.pa = st.best.pa;
    st.pb = st.best.pb;
    st.polishing = true;
    queue_pairs(st);
  }

  const SolidIndex& ia_;
  const SolidIndex& ib_;
  double ra_, rb_;
  const control::Control& control_;
};

// Whether two projected pairs lie within the linear tolerance at both ends.
bool same_pair(const Refined& x, const Refined& y) {
  return (x.pa - y.pa).length() <= tol::LINEAR && (x.pb - y.pb).length() <= tol::LINEAR;
}

// The projected candidates with their near duplicates dropped, each refined: the first of pairs within the
// linear tolerance at both ends is kept. On curved solids whose map goes to the workers, each work item, the
// calling thread's too, projects a candidate and refines it at once, unless an earlier candidate already
// projected lies within that tolerance of it (so it is likely dropped); the rest are refined in order here
// once sifted (all of them where the map runs on this thread, as inside another map). Either way gives the same
// pairs.
Result<std::vector<Refined>> refined_candidates(const SolidIndex& ia, const SolidIndex& ib, const Refiner& refiner,
                                                const std::vector<VertexCandidate>& candidates, std::size_t count,
                                                bool curved, const control::Control& control) {
  struct Outcome {
    Refined start;
    bool tried = false;  // refined in the map
    std::optional<Refined> refined;
    std::exception_ptr failed;
  };
  const bool ahead = curved && count > 1 && par::spreads(count, 1);
  // In order here the projections share what they found; side by side each keeps its own.
  ClosestPoints shared(ia, ib);
  // Projections done so far, each published once its flag is up.
  std::vector<Refined> projected(ahead ? count : 0);
  std::vector<std::atomic<bool>> published(ahead ? count : 0);
  const auto near_an_earlier = [&](std::size_t k, const Refined& r) {
    for (std::size_t j = 0; j < k; ++j) {
      if (!published[j].load(std::memory_order_acquire)) continue;
      if (same_pair(projected[j], r)) return true;
    }
    return false;
  };
  auto outcomes = par::par_map_joined_with(
      control, EXACT_STAGE, count,
      [&](std::size_t k) {
        ClosestPoints own(ia, ib);
        Outcome o{project(ahead ? own : shared, candidates[k].pa), false, std::nullopt, nullptr};
        if (ahead) {
          projected[k] = o.start;
          published[k].store(true, std::memory_order_release);
          if (!near_an_earlier(k, o.start)) {
            o.tried = true;
            try {
              o.refined = refiner.refine(o.start);
            } catch (...) {
              o.failed = std::current_exception();
            }
          }
        }
        return o;
      },
      ahead ? 1 : count);
  if (!outcomes) return std::unexpected(std::move(outcomes.error()));
  std::vector<const Outcome*> kept;
  for (const Outcome& o : *outcomes) {
    const bool seen = std::any_of(kept.begin(), kept.end(), [&](const Outcome* k) { return same_pair(k->start, o.start); });
    if (!seen) kept.push_back(&o);
  }
  std::vector<Refined> out;
  out.reserve(kept.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const Outcome& o = *kept[i];
    if (o.failed) std::rethrow_exception(o.failed);
    const std::optional<Refined> r = o.tried ? o.refined : refiner.refine(o.start);
    if (!r) return std::unexpected(Error::cancelled());
    out.push_back(*r);
    control.report(i + 1, kept.size(), EXACT_STAGE);
  }
  return out;
}

// Every mesh vertex of each solid with its nearest point on the other mesh (a's vertices first), sorted
// stably by distance. Only the leading REFINED_CANDIDATES and those within reach are ever read, so the list
// keeps just those and the ones as near, and perhaps a few farther. The vertices are measured in order of their
// distance from the other mesh's box, a block at a time, each block within the REFINED_CANDIDATES-th smallest
// distance found before it (and reach); the walk ends at the first vertex whose box distance lies beyond that.
// What it keeps leads as the full list would.
std::vector<VertexCandidate> vertex_candidates(const TriIndex& ta, detail::LazyTriTree& la, const TriIndex& tb,
                                               detail::LazyTriTree& lb, double reach) {
  const std::size_t na = ta.positions.size(), n = na + tb.positions.size();
  auto measure = [&](std::size_t i, double bound) -> std::optional<VertexCandidate> {
    if (i < na) {
      const Vec3 p = ta.positions[i];
      const auto hit = lb.nearest_within(p, bound);
      if (!hit) return std::nullopt;
      return VertexCandidate{hit->first, p, hit->second, true};
    }
    const Vec3 p = tb.positions[i - na];
    const auto hit = la.nearest_within(p, bound);
    if (!hit) return std::nullopt;
    return VertexCandidate{hit->first, hit->second, p, false};
  };
  std::vector<std::pair<VertexCandidate, std::size_t>> kept;
  if (n < consts::REFINED_CANDIDATES || la.empty() || lb.empty()) {
    // Every vertex answers, as the plain nearest search does.
    for (std::size_t i = 0; i < n; ++i) {
      const auto hit = measure(i, INFINITY);
      kept.emplace_back(hit ? *hit
                            : i < na ? VertexCandidate{INFINITY, ta.positions[i], ta.positions[i], true}
                                     : VertexCandidate{INFINITY, tb.positions[i - na], tb.positions[i - na], false},
                        i);
    }
  } else {
    // Each vertex as one number ordered as (box distance in the total order, index).
    const BBox box_a = la.node(0).bbox, box_b = lb.node(0).bbox;
    std::vector<detail::OrderKey> order(n);
    for (std::size_t i = 0; i < na; ++i)
      order[i] = detail::order_key(detail::grown_box_distance(box_b, ta.positions[i]), i);
    for (std::size_t i = na; i < n; ++i)
      order[i] = detail::order_key(detail::grown_box_distance(box_a, tb.positions[i - na]), i);
    // A heap nearest first: only the vertices measured are ever taken off it.
    std::make_heap(order.begin(), order.end(), std::greater<>{});
    auto heap_end = order.end();
    const auto nearest_left = [&] { return detail::order_key_value(order.front()); };
    std::vector<std::size_t> taken;
    taken.reserve(CANDIDATE_BLOCK);
    // The REFINED_CANDIDATES smallest distances so far, ascending in the total order.
    std::vector<double> smallest;
    smallest.reserve(consts::REFINED_CANDIDATES + 1);
    double bound = INFINITY;
    // Blocks grow from REFINED_CANDIDATES vertices: the first ones set the bound for the rest.
    std::size_t block = consts::REFINED_CANDIDATES;
    for (; heap_end != order.begin() && !(nearest_left() > bound); block = std::min(2 * block, CANDIDATE_BLOCK)) {
      taken.clear();
      while (heap_end != order.begin() && taken.size() < block && !(nearest_left() > bound)) {
        std::pop_heap(order.begin(), heap_end, std::greater<>{});
        --heap_end;
        taken.push_back(static_cast<std::size_t>(*heap_end));
      }
      for (const std::size_t i : taken) {
        const auto found = measure(i, bound);
        if (!found) continue;
        kept.emplace_back(*found, i);
        const double d = found->distance;
        smallest.insert(std::upper_bound(smallest.begin(), smallest.end(), d, base::TotalLess{}), d);
        if (smallest.size() > consts::REFINED_CANDIDATES) smallest.pop_back();
      }
      // A NaN distance sorts after everything; no bound then.
      if (smallest.size() == consts::REFINED_CANDIDATES && !std::isnan(smallest.back())) {
        bound = std::fmax(smallest.back(), reach);
      }
    }
  }
  std::sort(kept.begin(), kept.end(), [](const auto& x, const auto& y) {
    return base::total_less_then_index(x.first.distance, x.second, y.first.distance, y.second);
  });
  std::vector<VertexCandidate> out;
  out.reserve(kept.size());
  for (const auto& [c, i] : kept) out.push_back(c);
  return out;
}

// Unit probe directions: each negated normal, the negated sum of each pair, the negated sum of all.
std::vector<Vec3> probe_directions(const std::vector<Vec3>& normals) {
  std::vector<Vec3> dirs;
  auto add = [&](Vec3 v) {
    const double len = v.length();
    if (len > tol::DIVISOR_FLOOR) dirs.push_back(v * (-1.0 / len));
  };
  for (const Vec3& n : normals) add(n);
  for (std::size_t i = 0; i < normals.size(); ++i) {
    for (std::size_t j = i + 1; j < normals.size(); ++j) add(normals[i] + normals[j]);
  }
  Vec3 sum;
  for (const Vec3& n : normals) sum = sum + n;
  add(sum);
  return dirs;
}

}  // namespace

Result<Proximity> proximity(const topo::Solid& a, const topo::Solid& b, bool check_crossing,
                            const control::Control& control, double limit) {
  // Coarse stage.
  const double ca = chord_of(a, consts::SAMPLE_CHORD_FRACTION);
  const double cb = chord_of(b, consts::SAMPLE_CHORD_FRACTION);
  const tess::FaceFilter every =
      std::make_shared<const std::function<bool(std::size_t)>>([](std::size_t) { return true; });
  // The solid indexes need no mesh: they are built beside the faces.
  SolidIndex ia, ib;
  BASE_ASSIGN_OR_RETURN(const auto meshes, meshes_of(a, ca, every, b, cb, every, control, 2, [&](std::size_t k) {
                          (k == 0 ? ia : ib) = borrowed_index(k == 0 ? a : b);
                        }));
  // Without a limit, the triangle trees serve only the vertex candidates, which split them only near where the
  // solids come closest; with one, the test for a pair of triangles within it takes them whole.
  const auto [ta, tb] = std::isfinite(limit)
                            ? triangle_indexes(meshes.first, meshes.second,
                                               meshes.first.triangles.size() + meshes.second.triangles.size() >=
                                                   HEAVY_TRIANGLES)
                            : std::pair{TriIndex::unbuilt(meshes.first), TriIndex::unbuilt(meshes.second)};

  std::optional<Vec3> inside;
  if (!a.vertices.empty() && ib.classify(a.vertices.front()) == Loc::In) {
    inside = a.vertices.front();
  } else if (!b.vertices.empty() && ia.classify(b.vertices.front()) == Loc::In) {
    inside = b.vertices.front();
  }
  if (std::isfinite(limit) && !inside && !ta.bvh.any_pair(ta.boxes, tb.bvh, tb.boxes, limit + ca + cb + tol::LINEAR)) {
    return Proximity{Proximity::Beyond{}};
  }
  if (control.cancelled()) return std::unexpected(Error::cancelled());

  const double reach = ca + cb + tol::LINEAR;
  detail::LazyTriTree la(ta), lb(tb);
  std::vector<VertexCandidate> candidates = vertex_candidates(ta, la, tb, lb, reach);
  std::size_t near = 0;
  while (near < candidates.size() && candidates[near].distance <= reach) ++near;

  if (inside) return Proximity{Proximity::Overlapping{*inside}};
  if (control.cancelled()) return std::unexpected(Error::cancelled());

  // Inside test near the contact, on meshes fine only where the near candidates lie.
  if (near > 0) {
    BBox region;
    for (std::size_t k = 0; k < near; ++k) {
      region.grow(candidates[k].pa);
      region.grow(candidates[k].pb);
    }
    region = {region.min - Vec3{reach, reach, reach}, region.max + Vec3{reach, reach, reach}};
    auto fine_filter = [&region](const SolidIndex& index) {
      return std::make_shared<const std::function<bool(std::size_t)>>(
          [&index, region](std::size_t f) { return bvh::boxes_meet(index.face_boxes[f], region, 0.0); });
    };
    const double fine_a = chord_of(a, FINE_CHORD_FRACTION);
    const double fine_b = chord_of(b, FINE_CHORD_FRACTION);
    BASE_ASSIGN_OR_RETURN(const auto fine, meshes_of(a, fine_a, fine_filter(ia), b, fine_b, fine_filter(ib), control));
    const auto [fa, fb] = triangle_indexes(fine.first, fine.second,
                                           fine.first.triangles.size() + fine.second.triangles.size() >= HEAVY_TRIANGLES);
    const auto in_other = par::par_map_joined(near, [&](std::size_t k) {
      if (control.cancelled()) return false;
      const VertexCandidate& c = candidates[k];
      if (c.from_first) return !fb.clearly_outside(c.pa, fine_b) && ib.classify(c.pa) == Loc::In;
      return !fa.clearly_outside(c.pb, fine_a) && ia.classify(c.pb) == Loc::In;
    });
    for (std::size_t k = 0; k < near; ++k) {
      if (in_other[k]) {
        const VertexCandidate& c = candidates[k];
        return Proximity{Proximity::Overlapping{c.from_first ? c.pa : c.pb}};
      }
    }
  }

  // Exact stage.
  if (control.cancelled()) return std::unexpected(Error::cancelled());
  // A solid without faces has no boundary to measure to: nothing is found.
  const bool measurable = !a.faces.empty() && !b.faces.empty();
  const std::size_t count = measurable ? std::min(candidates.size(), consts::REFINED_CANDIDATES) : 0;
  const double ra = ca + tol::LINEAR, rb = cb + tol::LINEAR;
  const Refiner refiner(ia, ib, ra, rb, control);
  auto refined = refined_candidates(ia, ib, refiner, candidates, count, has_curved_face(a) || has_curved_face(b), control);
  if (!refined) return std::unexpected(std::move(refined.error()));
  Distance best;
  for (const Refined& r : *refined) {
    if (base::total_less(r.distance, best.distance)) best = Distance{r.distance, r.pa, r.pb};
  }

  // Classification.
  if (!(best.distance <= tol::SECOND)) {
    if (limit >= best.distance) return Proximity{Proximity::Apart{best}};
    return Proximity{Proximity::Beyond{}};
  }
  const double s = std::fmax(a.size(), b.size()) * tol::LINEAR + tol::SECOND;
  const double largest = std::fmin(ra, rb);
  for (const Refined& r : *refined) {
    if (!(r.distance <= tol::SECOND)) continue;
    std::vector<Vec3> normals = ia.normals_at(r.pa);
    const std::vector<Vec3> nb = ib.normals_at(r.pb);
    normals.insert(normals.end(), nb.begin(), nb.end());
    for (const Vec3& dir : probe_directions(normals)) {
      for (double offset = s; offset <= largest; offset *= PROBE_GROWTH) {
        const Vec3 p = r.pa + dir * offset;
        if (ia.classify(p) == Loc::In && ib.classify(p) == Loc::In) return Proximity{Proximity::Overlapping{p}};
      }
    }
  }
  if (control.cancelled()) return std::unexpected(Error::cancelled());
  if (check_crossing && faces_cannot_cross(ia, ib, a.gap + tol::SECOND + b.gap)) {
    return Proximity{Proximity::Touching{best}};
  }
  return Proximity{Proximity::TouchingUnproved{best}};
}

}  // namespace cadkernel::query
