// What an offscreen picture draws over its rendered image: sketch curves, lone points and labels, and
// hand-drawn marks with their halos and arrowheads; the cameras of the standard views and of a sketch.
#include <algorithm>
#include <cmath>
#include <set>

#include "ombric_part/part.hpp"
#include "ombric_sketch/model.hpp"
#include "tarnel_fe/engine/shot.hpp"

namespace tarnel_fe::engine::shot {

namespace {

using ombric_core::camera::Camera;

// Bounds the work for one segment, however far off the picture its ends project. Longer segments
// get gaps: at 8192 pixels a stamp lands on every second pixel.
constexpr std::size_t kMaxSteps = 4096;
// The floor for the scene radius in camera, so that a zero or negative radius never reaches the
// fit.
constexpr double kMinRadius = 2.220446049250313e-16;

// Keeps fractions of a pixel; rounding waits until something is stamped or placed.
struct PixelPoint {
  double x = 0;
  double y = 0;
};

PixelPoint to_pixel(const Camera& camera, const Vec3& p) {
  const auto v = camera.project(p);
  return {v.x, v.y};
}

// Rounds to the nearest pixel. Plain truncation would move -0.6 to column 0 and so pull points
// from outside onto the edge of the picture.
std::int64_t whole(double v) { return static_cast<std::int64_t>(std::llround(v)); }

// Every point of the segment in pixel steps: n = its length rounded up, between 1 and 4096.
template <class F>
void each_step(PixelPoint a, PixelPoint b, F&& stamp) {
  const double length = std::hypot(b.x - a.x, b.y - a.y);
  // A length that is infinite or NaN cannot be turned into a count, so it takes the cap.
  const double wanted = std::isfinite(length) ? std::ceil(length) : static_cast<double>(kMaxSteps);
  const std::size_t n = static_cast<std::size_t>(std::clamp(wanted, 1.0, static_cast<double>(kMaxSteps)));
  // Both ends are stamped: from (0, 0) to (3, 4) the length is 5, giving 5 steps and 6 stamps. The
  // minimum of one step keeps a zero-length segment from dividing by zero.
  for (std::size_t k = 0; k <= n; ++k) {
    const double t = static_cast<double>(k) / static_cast<double>(n);
    stamp(whole(a.x + (b.x - a.x) * t), whole(a.y + (b.y - a.y) * t));
  }
}

// Rows 0 to 4 of each glyph, three bits left to right.
struct Glyph {
  char ch;
  std::array<std::uint8_t, 5> rows;
};
// A character without an entry here comes out as a blank cell in text_at, so a label with a new
// letter needs its glyph added.
constexpr Glyph kGlyphs[] = {
    {'0', {0b111, 0b101, 0b101, 0b101, 0b111}}, {'1', {0b010, 0b110, 0b010, 0b010, 0b111}},
    {'2', {0b111, 0b001, 0b111, 0b100, 0b111}}, {'3', {0b111, 0b001, 0b111, 0b001, 0b111}},
    {'4', {0b101, 0b101, 0b111, 0b001, 0b001}}, {'5', {0b111, 0b100, 0b111, 0b001, 0b111}},
    {'6', {0b111, 0b100, 0b111, 0b101, 0b111}}, {'7', {0b111, 0b001, 0b010, 0b010, 0b010}},
    {'8', {0b111, 0b101, 0b111, 0b101, 0b111}}, {'9', {0b111, 0b101, 0b111, 0b001, 0b111}},
    {'e', {0b111, 0b101, 0b111, 0b100, 0b111}}, {'f', {0b011, 0b100, 0b110, 0b100, 0b100}},
    {'p', {0b111, 0b101, 0b111, 0b100, 0b100}}, {'d', {0b001, 0b001, 0b111, 0b101, 0b111}},
    {'.', {0b000, 0b000, 0b000, 0b000, 0b010}},
};

// The halo brush of radius 3: pixels per row from 3 rows above to 3 below, centred on the column.
constexpr std::array<int, 7> kHaloRow{1, 5, 5, 7, 5, 5, 1};

void halo(Image& image, std::int64_t x, std::int64_t y) {
  for (int r = 0; r < 7; ++r) {
    // The row widths are odd, so halving them leaves the same number of pixels on both sides: 5
    // gives columns -2 to 2.
    const int half = kHaloRow[static_cast<std::size_t>(r)] / 2;
    for (int c = -half; c <= half; ++c) image.set(x + c, y + r - 3, kHaloInk);
  }
}

// A square of 3 by 3 pixels that lies wholly inside the brush of halo, which is why the halo must
// be drawn first.
void core(Image& image, std::int64_t x, std::int64_t y) {
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) image.set(x + dx, y + dy, kMarkInk);
  }
}

// Only sets the size, target and scene; it does not fit. The caller turns the camera and then
// calls fit itself.
Camera fitted_default(std::uint32_t width, std::uint32_t height, Vec3 target, double radius) {
  Camera c = Camera::default_();
  c.size_px = {static_cast<double>(width), static_cast<double>(height)};
  c.target = target;
  c.scene_centre = target;
  c.scene_radius = radius;
  return c;
}

// Projects p onto the line and clamps the foot to the segment. For p (5, 3) and a segment from (0,
// 0) to (4, 0), t is 1.25, clamped to 1, and the distance is measured to (4, 0). A segment without
// length keeps t at 0 and measures to a.
double segment_distance(PixelPoint p, PixelPoint a, PixelPoint b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  double t = 0;
  if (len2 > 0) t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

}  // namespace

// Starts as opaque black. Since set leaves the fourth byte alone, the 255 written here stays
// through all later drawing.
Image Image::blank(std::uint32_t width, std::uint32_t height) {
  Image out{width, height, {}};
  // The width is widened first so that the product is not computed in 32 bits, where a large
  // picture could overflow.
  out.rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
  for (std::size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
  return out;
}

void Image::set(std::int64_t x, std::int64_t y, std::array<std::uint8_t, 3> rgb) {
  // Pixels off the picture are dropped here, which lets the drawing functions stamp without
  // clipping.
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  const std::size_t at = (static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 4;
  rgba[at] = rgb[0];
  rgba[at + 1] = rgb[1];
  rgba[at + 2] = rgb[2];
}

// Unlike set, this does no range check: x must be below the width and y below the height.
std::array<std::uint8_t, 3> Image::at(std::uint32_t x, std::uint32_t y) const {
  const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
  return {rgba[i], rgba[i + 1], rgba[i + 2]};
}

Camera camera(Vec3 centre, double radius, ombric_core::camera::StandardView standard, std::uint32_t width,
              std::uint32_t height) {
  struct Standard {
    Vec3 direction;
    Vec3 up;
  };
  // Indexed by the numeric value of StandardView, so the order of the entries must follow that
  // enum. A value past the end uses the last entry.
  static constexpr Standard kViews[] = {
      {{0, -1, 0}, {0, 0, 1}},
      {{0, 1, 0}, {0, 0, 1}},
      {{0, 0, 1}, {0, 1, 0}},
      {{0, 0, -1}, {0, -1, 0}},
      {{-1, 0, 0}, {0, 0, 1}},
      {{1, 0, 0}, {0, 0, 1}},
      {{0.57735, -0.57735, 0.57735}, {-0.408248, 0.408248, 0.816497}},
  };
  Camera c = Camera::default_();
  c.size_px = {static_cast<double>(width), static_cast<double>(height)};
  c.target = centre;
  c.scene_centre = centre;
  c.scene_radius = std::max(radius, kMinRadius);
  const Standard& view = kViews[std::min<std::size_t>(static_cast<std::size_t>(standard), std::size(kViews) - 1)];
  c.rotation = ombric_core::camera::look(view.direction, view.up);
  // The fit comes last because it depends on the size, the scene and the rotation set above.
  c.fit();
  return c;
}

// Frames the box around every curve point and lone point of all the sketches; with no points at
// all there is no camera.
std::optional<Camera> sketch_camera(std::span<const SketchLines> sketches, Vec3 direction, std::uint32_t width,
                                    std::uint32_t height) {
  bool any = false;
  Vec3 lo{}, hi{};
  const auto take = [&](const Vec3& p) {
    // The first point seeds both corners. Starting from zero would always draw the origin into the
    // box.
    if (!any) {
      lo = hi = p;
      any = true;
      return;
    }
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  };
  for (const auto& sketch : sketches) {
    for (const auto& curve : sketch.curves) {
      for (const auto& p : curve.points) take(p);
    }
    for (const auto& [id, p] : sketch.points) take(p);
  }
  if (!any) return std::nullopt;
  const Vec3 centre{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
  // Half the box's diagonal: a flat box of 6 by 8 gives 5. A single point gives 0, which is raised
  // to 1 so there is something to fit.
  const double radius = std::max(std::hypot(hi.x - lo.x, hi.y - lo.y, hi.z - lo.z) / 2, 1.0);
  Camera c = fitted_default(width, height, centre, radius);
  c.set_direction(direction);
  c.fit();
  return c;
}

// x and y are the top left corner of the first character. Glyphs are drawn at double size, 6 by 10
// pixels, and the advance of 8 leaves a gap of 2.
void text_at(Image& image, std::int64_t x, std::int64_t y, std::string_view text) {
  for (const char ch : text) {
    const auto glyph = std::find_if(std::begin(kGlyphs), std::end(kGlyphs), [&](const Glyph& g) { return g.ch == ch; });
    if (glyph != std::end(kGlyphs)) {
      for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 3; ++c) {
          // The highest of the three bits is the left column, so column 0 shifts by 2.
          if ((glyph->rows[static_cast<std::size_t>(r)] >> (2 - c) & 1) == 0) continue;
          for (int dy = 0; dy < 2; ++dy) {
            for (int dx = 0; dx < 2; ++dx) image.set(x + 2 * c + dx, y + 2 * r + dy, kLabelInk);
          }
        }
      }
    }
    x += 8;
  }
}

// Draws straight over the image with no depth test, so curves behind a body show as well. Labelled
// sketches also get wider curves and the ids of their entities and points.
void draw_sketches(Image& image, const Camera& camera, std::span<const SketchLines> sketches) {
  for (const auto& sketch : sketches) {
    for (const auto& curve : sketch.curves) {
      const auto ink = curve.construction ? kConstructionInk : kCurveInk;
      const bool wide = sketch.labelled && !curve.construction;
      for (std::size_t i = 0; i + 1 < curve.points.size(); ++i) {
        each_step(to_pixel(camera, curve.points[i]), to_pixel(camera, curve.points[i + 1]),
                  [&](std::int64_t x, std::int64_t y) {
                    image.set(x, y, ink);
                    // The second stamp lies to the right, so steep curves become two pixels wide
                    // while a level one keeps its single row.
                    if (wide) image.set(x + 1, y, ink);
                  });
      }
      if (sketch.labelled && !curve.points.empty()) {
        // Of the 65 points of a sampled curve this takes number 32, halfway along. A line has just
        // two points, so its label sits at the second end.
        const auto mid = to_pixel(camera, curve.points[curve.points.size() / 2]);
        text_at(image, whole(mid.x) + 3, whole(mid.y) - 9, "e" + std::to_string(curve.entity));
      }
    }
    for (const auto& [id, position] : sketch.points) {
      const auto p = to_pixel(camera, position);
      const std::int64_t x = whole(p.x), y = whole(p.y);
      // A lone point is a cross of 7 by 7 pixels, drawn with its id beside it in labelled
      // sketches.
      for (int d = -3; d <= 3; ++d) {
        image.set(x + d, y, kCurveInk);
        image.set(x, y + d, kCurveInk);
      }
      if (sketch.labelled) text_at(image, x + 4, y - 12, "p" + std::to_string(id));
    }
  }
}

// Projects every mark and adds the arrowheads as lines of their own before anything is drawn,
// because the two drawing passes each need the full list.
void draw_marks(Image& image, const Camera& camera, std::span<const Ink> marks) {
  std::vector<std::vector<PixelPoint>> lines;
  for (const auto& mark : marks) {
    std::vector<PixelPoint> line;
    for (const auto& p : mark.points) line.push_back(to_pixel(camera, p));
    if (mark.arrow && line.size() >= 2) {
      const PixelPoint tip = line.back();
      const PixelPoint before = line[line.size() - 2];
      const double dx = before.x - tip.x, dy = before.y - tip.y;
      const double length = std::hypot(dx, dy);
      // Points that project to one pixel give the last segment no length.
      if (length > 0 && (whole(tip.x) != whole(before.x) || whole(tip.y) != whole(before.y))) {
        constexpr double kCos = 0.9004471023526769, kSin = 0.43496553411123023;
        const double ux = dx / length, uy = dy / length;
        // The unit vector from the tip back to the point before is turned by the same angle to
        // either side and made 16 pixels long. With the tip at (100, 50) and the point before at
        // (90, 50), the ends are about (85.6, 43.0) and (85.6, 57.0).
        const PixelPoint left{tip.x + 16 * (ux * kCos - uy * kSin), tip.y + 16 * (ux * kSin + uy * kCos)};
        const PixelPoint right{tip.x + 16 * (ux * kCos + uy * kSin), tip.y + 16 * (-ux * kSin + uy * kCos)};
        // tip is a copy, so it is still good after the line is moved away. The continue below
        // skips the push that would add the emptied line again.
        lines.push_back(std::move(line));
        lines.push_back({left, tip, right});
        continue;
      }
    }
    lines.push_back(std::move(line));
  }
  // All halos are drawn before any core, so the halo of one mark cannot cover the core of another
  // where they cross.
  for (const auto stamp : {&halo, &core}) {
    for (const auto& line : lines) {
      // A mark with a single point has no segment and draws nothing.
      for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        each_step(line[i], line[i + 1], [&](std::int64_t x, std::int64_t y) { stamp(image, x, y); });
      }
    }
  }
}

// Finds the curve nearest to the pixel's centre, up to 4 pixels away, and gives its feature and
// entity. Lone points are not considered.
std::optional<std::pair<std::uint64_t, std::uint64_t>> sketch_at(const Camera& camera,
                                                                 std::span<const SketchLines> sketches,
                                                                 std::uint32_t x, std::uint32_t y) {
  const PixelPoint centre{x + 0.5, y + 0.5};
  std::optional<std::pair<std::uint64_t, std::uint64_t>> best;
  double nearest = 4.0;
  for (const auto& sketch : sketches) {
    for (const auto& curve : sketch.curves) {
      std::vector<PixelPoint> line;
      for (const auto& p : curve.points) line.push_back(to_pixel(camera, p));
      // A curve without points keeps an infinite distance and can never be chosen.
      double d = std::numeric_limits<double>::infinity();
      if (line.size() == 1) d = std::hypot(centre.x - line[0].x, centre.y - line[0].y);
      for (std::size_t i = 0; i + 1 < line.size(); ++i) d = std::min(d, segment_distance(centre, line[i], line[i + 1]));
      // A curve at exactly 4 pixels still counts while nothing has been found. After that only a
      // strictly nearer one wins, so a tie goes to the earlier curve.
      if (d < nearest || (!best && d <= nearest)) {
        nearest = d;
        best = std::pair{sketch.feature, curve.entity};
      }
    }
  }
  return best;
}

}  // namespace tarnel_fe::engine::shot

namespace tarnel_fe::engine::shot {

// Turns a sketch feature into polylines in space. There is no result for an unknown id, a feature
// of another kind, or one whose result has no plane yet to place the sketch on.
std::optional<SketchLines> sketch_lines(const ombric_part::part::Part& part, std::uint64_t feature, bool labelled) {
  const auto at = part.state.find(feature);
  if (!at) return std::nullopt;
  const auto* kind = part.state.features[*at].kind.as<ombric_part::feature::FeatureKind::Sketch>();
  if (kind == nullptr || !kind->sketch || *at >= part.results.size() || !part.results[*at].plane) return std::nullopt;
  const cadkernel::math::Frame& frame = *part.results[*at].plane;
  const auto& sketch = *kind->sketch;
  // Sketch coordinates run along the plane's axes from its origin: (2, 3) lands at o + 2x + 3y.
  const auto placed = [&](ombric_sketch::profile::Vec2 p) { return frame.o + frame.x * p.x + frame.y * p.y; };
  SketchLines out;
  out.feature = feature;
  out.labelled = labelled;
  std::set<std::uint64_t> used;
  constexpr int kSteps = 64;
  for (std::size_t i = 0; i < sketch.entities.ids.size(); ++i) {
    const std::uint64_t id = sketch.entities.ids[i];
    // Points are marked as used before the curve is looked up, so an entity without a curve still
    // keeps its points from being listed as lone ones.
    for (const std::uint64_t p : sketch.entities.values[i].points()) used.insert(p);
    const auto curve = sketch.curve(id);
    if (!curve) continue;
    SketchLines::Curve line{{}, id, sketch.construction.contains(id)};
    // A straight line needs only its two ends; any other curve is sampled at 65 evenly spaced
    // parameters from 0 to 1.
    const int steps = curve->as<ombric_sketch::profile::Curve2::Line>() != nullptr ? 1 : kSteps;
    for (int k = 0; k <= steps; ++k) line.points.push_back(placed(curve->evaluate(static_cast<double>(k) / steps)));
    out.curves.push_back(std::move(line));
  }
  for (std::size_t i = 0; i < sketch.points.ids.size(); ++i) {
    // Only points that no entity uses are passed on, and these are the ones draw_sketches marks
    // with a cross.
    if (!used.contains(sketch.points.ids[i])) out.points.emplace_back(sketch.points.ids[i], placed(sketch.points.values[i]));
  }
  return out;
}

}  // namespace tarnel_fe::engine::shot
