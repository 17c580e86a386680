// The kernel's free-form surface: a rational tensor-product B-spline with evaluation, edits, point
// inversion over a lazily built seed grid and line intersection.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cadkernel/bvh.hpp"
#include "cadkernel/error.hpp"
#include "cadkernel/geom/nurbs.hpp"
#include "cadkernel/math.hpp"

namespace cadkernel::geom::nurbs::curve {
struct NurbsCurve;
}

namespace cadkernel::geom::nurbs::surface {

// One grid sample: its parameters and the surface point there.
struct SeedSample {
  double u = 0.0;
  double v = 0.0;
  math::Vec3 point;
};

// A once-initialised value: the first reader builds, concurrent readers wait, later reads take no lock.
// A copy carries the value only when it was already built.
template <class T>
class OnceCell {
 public:
  OnceCell() = default;
  OnceCell(const OnceCell& other) { copy_from(other); }
  OnceCell& operator=(const OnceCell& other) {
    if (this != &other) copy_from(other);
    return *this;
  }
  ~OnceCell() = default;

  // The value, or none while it is not built.
  const T* built() const { return ready_.load(std::memory_order_acquire); }
  template <class Build>
  const T& get_or_build(Build&& build) const {
    if (const T* value = built()) return *value;
    const std::lock_guard guard(lock_);
    if (const T* value = ready_.load(std::memory_order_relaxed)) return *value;
    owner_ = std::make_shared<const T>(build());
    ready_.store(owner_.get(), std::memory_order_release);
    return *owner_;
  }

 private:
  void copy_from(const OnceCell& other) {
    const T* value = other.built();
    // owner_ is written once, before ready_ is published, so it is safe to read after the acquire.
    owner_ = value ? other.owner_ : nullptr;
    ready_.store(value, std::memory_order_release);
  }

  mutable std::mutex lock_;
  mutable std::shared_ptr<const T> owner_;
  mutable std::atomic<const T*> ready_{nullptr};
};

// Bounds of a seed grid's cells, built on the first search for a nearer minimum that needs them. Per grid cell,
// indexed by its first corner's sample, how far the sheet strays from the cell's two triangles (an estimate with
// a margin); per sample, a reach: every point of the cells around it lies that near some corner of its cell; per
// node of the grid's tree, the largest reach of its samples. They bound from below the distance from a point to
// a cell. Per grid cell too, its middle point, how far from it the sheet over the cell and the cell's triangles
// reach, and how sharply the sheet may bend there: its sag against its longer diagonal (the sag's margin
// doubles it).
struct CellBounds {
  std::vector<double> sag;
  std::vector<double> reach;
  std::vector<double> node_reach;
  std::vector<math::Vec3> middles;
  std::vector<double> spread;
  std::vector<double> bend;
};

// Surface samples indexed for nearest-sample search; sample index = iu · nv + iv.
struct SeedGrid {
  std::vector<SeedSample> samples;
  std::size_t nv = 0;
  std::vector<math::BBox> boxes;  // one point box per sample
  bvh::Bvh bvh;
  double spacing = 0.0;  // largest distance between grid neighbours
  // Whether a side of the domain collapses to a point: every part of the sheet comes near the pole, and a point
  // off the sheet may have its nearest point far in parameters from the nearest sample.
  bool poles = false;
  // The cells' bounds, built when first needed.
  OnceCell<CellBounds> bounds;
  // Whether a span's control polygons turn back, or its control quads face both ways: the sheet may come back
  // near itself, and the distance from a point may have several minima close together.
  bool folds = false;
  // Where the sheet kinks along u and along v, ascending (first and last knot of a run of as many as the degree,
  // at one value or much closer together than the spans beside it, some control line bending there): the
  // distance from a point may have a minimum on either side of one.
  std::vector<std::pair<double, double>> creases_u, creases_v;
};

using SeedCell = OnceCell<SeedGrid>;

using Net = std::vector<std::vector<math::Vec3>>;
using WeightNet = std::vector<std::vector<double>>;
using HpNet = std::vector<std::vector<Hp>>;
// (d + 1) × (d + 1) derivatives: entry [k][l] = ∂^(k+l) S / ∂u^k ∂v^l, zero where k + l > d.
using DerivTable = std::vector<std::vector<math::Vec3>>;

struct Derivs {
  math::Vec3 point;
  math::Vec3 du;
  math::Vec3 dv;
};

struct Domain {
  std::pair<double, double> u;
  std::pair<double, double> v;
};

// An immutable value: every edit returns a new surface, which starts with an empty seed grid.
class NurbsSurface {
 public:
  // Validates the net shapes, both knot vectors, finiteness and positive weights.
  static std::expected<NurbsSurface, std::string> new_(std::size_t degree_u, std::size_t degree_v,
                                                       std::vector<double> knots_u, std::vector<double> knots_v,
                                                       Net ctrl, WeightNet weights);
  // From rows of homogeneous points; no checks.
  static NurbsSurface from_h(std::size_t degree_u, std::size_t degree_v, std::vector<double> knots_u,
                             std::vector<double> knots_v, const HpNet& rows);

  std::size_t degree_u() const { return degree_u_; }
  std::size_t degree_v() const { return degree_v_; }
  const std::vector<double>& knots_u() const { return knots_u_; }
  const std::vector<double>& knots_v() const { return knots_v_; }
  const Net& ctrl() const { return ctrl_; }
  const WeightNet& weights() const { return weights_; }
  const SeedCell& samples() const { return samples_; }

  Hp h(std::size_t i, std::size_t j) const { return Hp::of(ctrl_[i][j], weights_[i][j]); }
  Domain domain() const;
  std::pair<double, double> clamp(double u, double v) const;

  // Parameters outside the domain are clamped; no allocation up to degree 15.
  math::Vec3 eval(double u, double v) const;
  Derivs derivs(double u, double v) const;
  DerivTable derivs_n(std::size_t d, double u, double v) const;
  // Unit Su × Sv, stepping inside at collapsed sides and cusps, and read just inside on a side that closes to
  // within rounding; none where even that vanishes.
  std::optional<math::Vec3> normal(double u, double v) const;
  // One (first point, true for a row side) per collapsed side: first row, last row, first column, last column.
  std::vector<std::pair<math::Vec3, bool>> poles() const;
  // Whether the first or last row (u at an end of the domain; row true) or column (v at an end) collapses.
  bool side_collapsed(bool row, bool last) const;

  // The curve of the surface at u (clamped), running in v over the v-domain.
  curve::NurbsCurve iso_u(double u) const;
  // The parts below and above u, not reparameterised; none at or beyond either end of the u-domain.
  std::optional<std::pair<NurbsSurface, NurbsSurface>> split_u(double u) const;
  NurbsSurface transposed() const;
  NurbsSurface reversed_u() const;
  NurbsSurface transform(const math::Transform& t) const;

  // Parameters of the surface point nearest p.
  std::pair<double, double> closest_point(math::Vec3 p) const;
  // Newton refinement of the distance to p from (u, v); never fails.
  std::pair<double, double> closest_point_from(math::Vec3 p, double u, double v) const;
  // A parameter pair and the surface's point there.
  struct NearPoint {
    double u = 0.0, v = 0.0;
    math::Vec3 point{};
  };
  // The same, then tried past the creases next to the answer as closest_point does; none where the sheet may
  // come back near itself (SeedGrid::folds) or a seed grid sample lies nearer p than the answer, which may then
  // be on a wrong part of the sheet.
  std::optional<NearPoint> closest_point_near(math::Vec3 p, double u, double v) const;
  // Ascending line parameters t where o + t·d lies on the surface.
  std::vector<double> line_hits(math::Vec3 o, math::Vec3 d) const;
  // The seed grid of closest_point, built on first use.
  const SeedGrid& seed_grid() const;

  // u along the curves (made compatible), v from c0 (0) to c1 (1).
  static NurbsSurface ruled(const curve::NurbsCurve& c0, const curve::NurbsCurve& c1);
  // The ruled surface from c (v = 0) to c moved by direction (v = 1).
  static NurbsSurface extrude(const curve::NurbsCurve& c, math::Vec3 direction);
  // Exact rational revolution: u around the axis (right-hand sense, over [0, 1]), v along the profile.
  static std::expected<NurbsSurface, std::string> revolve(const curve::NurbsCurve& profile, math::Vec3 axis_origin,
                                                          math::Vec3 axis_direction, double angle);
  // Skinned through the sections at the parameters, degree min(n − 1, 3) across them.
  static std::expected<NurbsSurface, std::string> loft_with_params(std::span<const curve::NurbsCurve> sections,
                                                                   std::span<const double> params);
  // As loft_with_params, with optional v-derivatives along the first and last section and a degree cap.
  static std::expected<NurbsSurface, std::string> loft_with_ends(std::span<const curve::NurbsCurve> sections,
                                                                 std::span<const double> params,
                                                                 std::optional<math::Vec3> start,
                                                                 std::optional<math::Vec3> end,
                                                                 std::size_t max_degree);

 private:
  NurbsSurface(std::size_t degree_u, std::size_t degree_v, std::vector<double> knots_u, std::vector<double> knots_v,
               Net ctrl, WeightNet weights)
      : degree_u_(degree_u),
        degree_v_(degree_v),
        knots_u_(std::move(knots_u)),
        knots_v_(std::move(knots_v)),
        ctrl_(std::move(ctrl)),
        weights_(std::move(weights)) {}

  std::size_t degree_u_;
  std::size_t degree_v_;
  std::vector<double> knots_u_;
  std::vector<double> knots_v_;
  Net ctrl_;
  WeightNet weights_;
  SeedCell samples_;
};

// The NURBS case of the face offset: s moved by a signed distance along its normal, approximated by a bicubic
// loft of 17 offset iso-curves over [0, 1] × [0, 1], of 33, 65 or 129 where it strays from the exact offset by
// more than half the linear tolerance; failures are Failed with "offset: {}".
Result<NurbsSurface> offset_nurbs_surface(const NurbsSurface& s, double distance);

}  // namespace cadkernel::geom::nurbs::surface
