// Adaptive sampling of a space curve against a box, and the runs of a closed polygon inside a box.
#include <algorithm>
#include <cmath>

#include "cadkernel/geom/intersect.hpp"
#include "cadkernel/tolerance.hpp"
#include "common.hpp"
#include "consts.hpp"

namespace cadkernel::geom::intersect {

using math::BBox;
using math::Vec3;

namespace {

// Closed comparisons on every axis; an empty box overlaps nothing.
bool overlaps(const BBox& a, const BBox& b) {
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
         a.min.z <= b.max.z && b.min.z <= a.max.z;
}

BBox box_of(Vec3 a, Vec3 b) {
  BBox r;
  r.grow(a);
  r.grow(b);
  return r;
}

// One piece of the parameter interval still to be judged: its ends u < v, the curve points there,
// carried along so that they are not evaluated again, and the number of halvings that led to it.
struct Segment {
  double u;
  Vec3 fu;
  double v;
  Vec3 fv;
  int depth;
};

}  // namespace

std::vector<Vec3> sampled(const std::function<Vec3(double)>& f, bool keep_last, bool singular_start,
                          bool singular_end, const BBox& box, double max_chord) {
  return sampled_enclosed(f, nullptr, keep_last, singular_start, singular_end, box, max_chord);
}

// Differs from a plain negation of overlaps when a bound is NaN: its comparisons are false here,
// so a NaN cannot make an enclosure count as clear.
bool surely_clear(const BBox& e, const BBox& box) {
  return e.max.x < box.min.x || box.max.x < e.min.x || e.max.y < box.min.y || box.max.y < e.min.y ||
         e.max.z < box.min.z || box.max.z < e.min.z;
}

// Walks [0, 1] in SAMPLE_STARTS equal intervals and halves each on an explicit stack until its
// pieces pass the tests below. Points come out in increasing parameter order, starting with f(0);
// an accepted piece adds just its end point.
std::vector<Vec3> sampled_enclosed(const std::function<Vec3(double)>& f, const Enclosure& enclose, bool keep_last,
                                   bool singular_start, bool singular_end, const BBox& box, double max_chord) {
  std::vector<Vec3> out;
  Vec3 grid_prev = f(0.0);
  out.push_back(grid_prev);
  std::vector<Segment> stack;
  // The end of the block of start intervals tested last, kept for when its interval comes.
  int block_end = -1;
  Vec3 f_block_end;
  for (int j = 0; j < k::SAMPLE_STARTS; ++j) {
    // A block of start intervals wholly clear of the box is one segment, as a piece is below.
    if (enclose && j % k::SAMPLE_START_BLOCK == 0) {
      block_end = std::min(j + k::SAMPLE_START_BLOCK, k::SAMPLE_STARTS);
      f_block_end = f(static_cast<double>(block_end) / k::SAMPLE_STARTS);
      if (!overlaps(box_of(grid_prev, f_block_end), box)) {
        const auto e =
            enclose(static_cast<double>(j) / k::SAMPLE_STARTS, static_cast<double>(block_end) / k::SAMPLE_STARTS);
        if (e && surely_clear(*e, box)) {
          out.push_back(f_block_end);
          grid_prev = f_block_end;
          j = block_end - 1;
          continue;
        }
      }
    }
    const double u0 = static_cast<double>(j) / k::SAMPLE_STARTS;
    const double v0 = static_cast<double>(j + 1) / k::SAMPLE_STARTS;
    // The last interval of a block ends at a point already evaluated. Without an enclosure
    // block_end stays −1 and matches no interval.
    const Vec3 fv0 = j + 1 == block_end ? f_block_end : f(v0);
    stack.push_back({u0, grid_prev, v0, fv0, 0});
    grid_prev = fv0;
    while (!stack.empty()) {
      const Segment s = stack.back();
      stack.pop_back();
      // A piece wholly clear of the box is one segment: every segment its samples would make misses the box,
      // as this one does, so they would only lie between runs.
      if (enclose && !overlaps(box_of(s.fu, s.fv), box)) {
        if (const auto e = enclose(s.u, s.v); e && surely_clear(*e, box)) {
          out.push_back(s.fv);
          continue;
        }
      }
      const double mid = 0.5 * (s.u + s.v);
      const Vec3 fm = f(mid);
      const Vec3 chord_vec = s.fv - s.fu;
      const double chord = chord_vec.length();
      bool split = false;
      if (s.depth < k::SAMPLE_MAX_DEPTH && chord > tol::LINEAR) {
        // Distance of the midpoint from the line through the ends: the cross product's length is
        // twice the triangle's area, and the chord is its base.
        const double dev = (fm - s.fu).cross(chord_vec).length() / std::fmax(chord, tol::DIVISOR_FLOOR);
        const bool too_far = dev > chord * k::HALF_TAN_1_DEG;
        BBox three = box_of(s.fu, s.fv);
        three.grow(fm);
        // Exact comparison works because the first interval starts at 0/n, the last ends at n/n,
        // and halving hands outer ends on unchanged.
        const bool singular = (s.u == 0.0 && singular_start) || (s.v == 1.0 && singular_end);
        bool decided = false;
        if (overlaps(three, box)) {
          // The chord limit and the tangent probes count only for pieces near the box; elsewhere
          // the midpoint's deviation decides alone.
          if (chord > max_chord) {
            split = true;
            decided = true;
          } else if (!singular) {
            const Vec3 d0 = f(s.u + (s.v - s.u) * k::SAMPLE_PROBE) - s.fu;
            const Vec3 d1 = s.fv - f(s.v - (s.v - s.u) * k::SAMPLE_PROBE);
            const double l0 = d0.length();
            const double l1 = d1.length();
            if (l0 > tol::DIVISOR_FLOOR && l1 > tol::DIVISOR_FLOOR) {
              split = (d0 / l0).dot(d1 / l1) < k::COS_4_DEG || too_far;
              decided = true;
            }
          }
        }
        if (!decided) split = too_far;
      }
      if (split) {
        // The later half is pushed first so that the earlier one is popped first, which keeps the
        // output in parameter order.
        stack.push_back({mid, fm, s.v, s.fv, s.depth + 1});
        stack.push_back({s.u, s.fu, mid, fm, s.depth + 1});
      } else {
        out.push_back(s.fv);
      }
    }
  }
  if (!keep_last) out.pop_back();
  return out;
}

// Segment i joins point i to point i + 1, the last one back to point 0, and is inside when its
// bounding box meets the box. With n = 5 and segments 3, 4 and 0 inside, first_out is 1, the walk
// visits 2, 3, 4, 0, 1 and gives one open run of points 3, 4, 0, 1.
std::vector<Run> runs_in(std::span<const Vec3> points, const BBox& box) {
  const std::size_t n = points.size();
  std::vector<bool> inside(n);
  std::size_t first_out = n;
  for (std::size_t i = 0; i < n; ++i) {
    inside[i] = overlaps(box_of(points[i], points[(i + 1) % n]), box);
    if (!inside[i] && first_out == n) first_out = i;
  }
  std::vector<Run> runs;
  // With no segment outside, the whole polygon is one closed run; empty input also ends here, as a
  // run without points.
  if (first_out == n) {
    runs.push_back({std::vector<Vec3>(points.begin(), points.end()), true});
    return runs;
  }
  std::optional<Run> open;
  // Starting just after an outside segment keeps a run from being cut at index 0; ending on that
  // same segment closes the last open run.
  for (std::size_t step = 1; step <= n; ++step) {
    const std::size_t s = (first_out + step) % n;
    if (inside[s]) {
      if (!open) open = Run{{points[s]}, false};
      open->points.push_back(points[(s + 1) % n]);
    } else if (open) {
      runs.push_back(std::move(*open));
      open.reset();
    }
  }
  return runs;
}

}  // namespace cadkernel::geom::intersect
