/*
 * Tells whether a body made by a move or mirror step still matches the body it came from, and
 * whether it is a true mirror image. Bodies are compared by the area and centroid of their faces:
 * the source's are carried through the step's motion and must land on the copy's. `Part::twin_of`
 * finds both bodies in the last result and runs that test; for a mirror it then asks `mirrored`
 * whether the source has a symmetry of its own, with `jacobi` supplying candidate planes.
 */
#include "ombric_part/twins.hpp"

#include <cmath>
#include <optional>

#include "cadkernel/integrate.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/bridge.hpp"
#include "ombric_part/part.hpp"

namespace ombric_part::twins {

namespace {

using cadkernel::math::Vec3;

constexpr double TWIN_RELATIVE = 1e-6;
constexpr double TWIN_ZERO = 1e-300;
constexpr int JACOBI_SWEEPS = 32;

// Each moved source fingerprint has a copy fingerprint within the tolerances.
template <class Move>
bool all_land(std::span<const Fingerprint> source, std::span<const Fingerprint> copy, double size, Move move) {
  if (source.size() != copy.size()) return false;
  // Tolerances follow the body's size: a size of 100 allows 0.0001 in position and 0.01 in area.
  const double d = size * TWIN_RELATIVE;
  const double a = size * d;
  for (const auto& s : source) {
    const Vec3 moved = move(s.centroid);
    bool found = false;
    for (const auto& c : copy) {
      if (c.centroid.distance(moved) <= d && std::abs(c.area - s.area) <= a) {
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}

// `n` must have unit length: a point 3 in front of the plane then moves by 6, to 3 behind it.
Vec3 reflected(Vec3 c, Vec3 point, Vec3 n) { return c - n * (2.0 * (c - point).dot(n)); }

}  // namespace

std::vector<Fingerprint> faces(const cadkernel::topo::Solid& body) {
  std::vector<Fingerprint> out;
  out.reserve(body.faces.size());
  for (std::size_t f = 0; f < body.faces.size(); ++f) {
    // Moments are taken about the origin, so dividing by the area gives the centroid in model
    // coordinates. A face of no area gets the origin instead of a division by zero.
    const auto m = cadkernel::integrate::face_integrals_about(body, f, {});
    out.push_back({m.area > TWIN_ZERO ? m.area_moment / m.area : Vec3{}, m.area});
  }
  return out;
}

bool maps_onto(std::span<const Fingerprint> source, std::span<const Fingerprint> copy, Vec3 point, Vec3 normal,
               double size) {
  return all_land(source, copy, size, [&](Vec3 c) { return reflected(c, point, normal); });
}

bool maps_onto(std::span<const Fingerprint> source, std::span<const Fingerprint> copy,
               const cadkernel::math::Transform& transform, double size) {
  return all_land(source, copy, size, [&](Vec3 c) { return transform.apply(c); });
}

// `m` must be symmetric. Column i of `vectors` belongs to `values[i]`, and the values are not
// sorted. A diagonal or all-zero matrix stops before any rotation.
Eigen jacobi(std::array<std::array<double, 3>, 3> m) {
  Eigen out;
  auto& v = out.vectors;
  for (std::size_t i = 0; i < 3; ++i) v[i][i] = 1.0;
  constexpr std::array<std::array<std::size_t, 2>, 3> PAIRS{{{0, 1}, {0, 2}, {1, 2}}};
  for (int sweep = 0; sweep < JACOBI_SWEEPS; ++sweep) {
    const double off = std::abs(m[0][1]) + std::abs(m[0][2]) + std::abs(m[1][2]);
    if (off <= 1e-12 * (std::abs(m[0][0]) + std::abs(m[1][1]) + std::abs(m[2][2]))) break;
    for (const auto [p, q] : PAIRS) {
      if (m[p][q] == 0.0) continue;
      const double theta = (m[q][q] - m[p][p]) / (2.0 * m[p][q]);
      // Taking the smaller root keeps the rotation within 45°. With 2 and 2 on the diagonal and 1
      // beside them, theta is 0 and t is 1, and the diagonal becomes 1 and 3 with 0 beside it.
      const double t = (theta >= 0.0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1.0));
      const double c = 1.0 / std::sqrt(t * t + 1.0);
      const double s = t * c;
      // m ← Jᵀ m J and v ← v J, with J the rotation c, s in rows and columns p and q.
      for (std::size_t k = 0; k < 3; ++k) {
        const double mkp = m[k][p], mkq = m[k][q];
        m[k][p] = c * mkp - s * mkq;
        m[k][q] = s * mkp + c * mkq;
      }
      for (std::size_t k = 0; k < 3; ++k) {
        const double mpk = m[p][k], mqk = m[q][k];
        m[p][k] = c * mpk - s * mqk;
        m[q][k] = s * mpk + c * mqk;
      }
      for (std::size_t k = 0; k < 3; ++k) {
        const double vkp = v[k][p], vkq = v[k][q];
        v[k][p] = c * vkp - s * vkq;
        v[k][q] = s * vkp + c * vkq;
      }
    }
  }
  for (std::size_t i = 0; i < 3; ++i) out.values[i] = m[i][i];
  return out;
}

// True when no symmetry is found that would make the mirrored copy the same shape as the source
// merely turned or moved. Without any area there is nothing to test, and the answer is true.
bool mirrored(std::span<const Fingerprint> source, Vec3 mirror_normal, double size) {
  double total = 0.0;
  Vec3 weighted;
  for (const auto& f : source) {
    total += f.area;
    weighted = weighted + f.centroid * f.area;
  }
  if (total <= 0.0) return true;
  const Vec3 g = weighted / total;
  // Symmetry through the centroid is enough: that inversion is a reflection plus a half turn, so
  // the mirrored body is only a turned one. A plain box ends here.
  if (all_land(source, source, size, [&](Vec3 c) { return g * 2.0 - c; })) return false;
  std::array<std::array<double, 3>, 3> m{};
  for (const auto& f : source) {
    const Vec3 d = f.centroid - g;
    const std::array<double, 3> e{d.x, d.y, d.z};
    for (std::size_t r = 0; r < 3; ++r)
      for (std::size_t c = 0; c < 3; ++c) m[r][c] += f.area * e[r] * e[c];
  }
  const auto axes = jacobi(m);
  std::vector<Vec3> normals;
  // A symmetry plane holds the centroid and has a principal axis as its normal. Where eigenvalues
  // coincide the axes found are arbitrary, so the mirror's own normal and the coordinate axes are
  // tried too.
  for (std::size_t c = 0; c < 3; ++c) normals.push_back({axes.vectors[0][c], axes.vectors[1][c], axes.vectors[2][c]});
  normals.push_back(mirror_normal);
  normals.push_back({1, 0, 0});
  normals.push_back({0, 1, 0});
  normals.push_back({0, 0, 1});
  for (const Vec3 n : normals) {
    const double length = n.length();
    if (!(length > TWIN_ZERO)) continue;
    const Vec3 unit = n / length;
    if (maps_onto(source, source, g, unit, size)) return false;
  }
  return true;
}

}  // namespace ombric_part::twins

namespace ombric_part::part {

std::optional<std::pair<feature::BodyKey, bool>> Part::twin_of(std::uint64_t feature_id, std::uint32_t body) const {
  const auto at = state.find(feature_id);
  if (!at || *at >= results.size()) return std::nullopt;
  const std::size_t k = *at;
  const auto* move = std::get_if<feature::FeatureKind::MoveBody>(&state.features[k].kind.value);
  if (move == nullptr) return std::nullopt;
  const feature::BodyKey copy_key{feature_id, body};
  std::optional<feature::BodyKey> source_key;
  for (const auto& [copy, original] : results[k].copies) {
    if (copy == copy_key) {
      source_key = original;
      break;
    }
  }
  if (!source_key) return std::nullopt;
  const std::vector<cadkernel::topo::Solid> none;
  // The motion is worked out again from the bodies as they stood before step k; the first step has
  // none. `none` must outlive this span.
  const std::span<const cadkernel::topo::Solid> before =
      k > 0 && results[k - 1].bodies ? std::span<const cadkernel::topo::Solid>(*results[k - 1].bodies)
                                     : std::span<const cadkernel::topo::Solid>(none);
  const auto motion = this->motion(k, before, move->motion);
  if (!motion) return std::nullopt;
  // The match is made on the last result, so a later feature that reshapes only one of the two
  // bodies leaves no twin.
  const FeatureResult& last = results.back();
  if (!last.bodies) return std::nullopt;
  const auto position = [&](const feature::BodyKey& key) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < last.body_keys.size(); ++i)
      if (last.body_keys[i] == key && i < last.bodies->size()) return i;
    return std::nullopt;
  };
  const auto s = position(*source_key);
  const auto c = position(copy_key);
  if (!s || !c) return std::nullopt;
  const auto& source_body = (*last.bodies)[*s];
  const auto source = twins::faces(source_body);
  const auto copied = twins::faces((*last.bodies)[*c]);
  const double size = source_body.size();
  if (const auto* rigid = std::get_if<MotionResult::Rigid>(&motion->value)) {
    if (twins::maps_onto(source, copied, rigid->transform, size)) return std::pair{*source_key, false};
    return std::nullopt;
  }
  // A motion that is not rigid is taken as a mirror. Its normal is scaled to unit length because
  // `reflected` relies on that.
  const auto frame = bridge::frame_of(std::get<MotionResult::Mirror>(motion->value).plane);
  const double length = frame.z.length();
  if (!(length > 1e-300)) return std::nullopt;
  const auto n = frame.z / length;
  if (!twins::maps_onto(source, copied, frame.o, n, size)) return std::nullopt;
  return std::pair{*source_key, twins::mirrored(source, n, size)};
}

}  // namespace ombric_part::part
