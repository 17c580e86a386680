// What offscreen pictures draw over their image: the standard and sketch cameras, label glyphs against a
// pixel table, sketch curves and points, marks with halos and arrowheads, and the sketch entity under a pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/model.hpp"
#include "tarnel_fe/engine/shot.hpp"

namespace engine_shot_test {

namespace shot = tarnel_fe::engine::shot;
using cadkernel::math::Vec3;
using ombric_core::camera::Camera;
using ombric_core::camera::StandardView;

// Looking down at z = 0, one model unit a pixel: (x, y, 0) is at pixel (w/2 + x, h/2 − y).
Camera pixel_camera(std::uint32_t w, std::uint32_t h) {
  Camera c = Camera::default_();
  c.rotation = ombric_core::camera::look(Vec3{0, 0, 1}, Vec3{0, 1, 0});
  c.orthographic = true;
  c.size_px = {static_cast<double>(w), static_cast<double>(h)};
  c.target = {0, 0, 0};
  c.view_height = h;
  return c;
}

std::set<std::pair<std::uint32_t, std::uint32_t>> painted(const shot::Image& image, std::array<std::uint8_t, 3> ink) {
  std::set<std::pair<std::uint32_t, std::uint32_t>> out;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      if (image.at(x, y) == ink) out.emplace(x, y);
    }
  }
  return out;
}

TEST(ShotCameras, StandardViewsAndSketches) {
  const Camera top = shot::camera({1, 2, 3}, 10, StandardView::Top, 512, 384);
  EXPECT_EQ(top.size_px.x, 512);
  EXPECT_EQ(top.size_px.y, 384);
  // From above: +Y up and +X right in the picture.
  EXPECT_LT(top.project({1, 12, 3}).y, top.project({1, -8, 3}).y);
  EXPECT_GT(top.project({11, 2, 3}).x, top.project({-9, 2, 3}).x);
  EXPECT_NEAR(top.project({1, 2, 3}).x, 256, 1e-6);
  // The isometric view looks as the default camera does.
  const Camera iso = shot::camera({0, 0, 0}, 10, StandardView::Iso, 800, 600);
  const Vec3 back = iso.rotation.rotate({0, 0, 1});
  const Vec3 fallback = Camera::default_().rotation.rotate({0, 0, 1});
  EXPECT_NEAR(back.x, fallback.x, 1e-5);
  EXPECT_NEAR(back.y, fallback.y, 1e-5);
  EXPECT_NEAR(back.z, fallback.z, 1e-5);
  // A tiny scene keeps a radius.
  EXPECT_GT(shot::camera({0, 0, 0}, 0, StandardView::Front, 10, 10).scene_radius, 0);

  shot::SketchLines sketch;
  EXPECT_FALSE(shot::sketch_camera(std::span(&sketch, 1), {0, 0, 1}, 100, 100));
  sketch.points = {{1, {4, 4, 0}}, {2, {4, 4, 0}}};
  const auto one = shot::sketch_camera(std::span(&sketch, 1), {0, 0, 1}, 100, 100);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->scene_radius, 1.0);
  EXPECT_NEAR(one->project({4, 4, 0}).x, 50, 1e-6);
}

TEST(ShotDrawing, LabelGlyphsMatchTheirTable) {
  // The glyphs of "e12" written out row by row.
  const char* rows[3][5] = {{"111", "101", "111", "100", "111"},
                            {"010", "110", "010", "010", "111"},
                            {"111", "001", "111", "100", "111"}};
  auto image = shot::Image::blank(40, 20);
  shot::text_at(image, 3, 4, "e12");
  std::set<std::pair<std::uint32_t, std::uint32_t>> expected;
  for (int g = 0; g < 3; ++g) {
    for (int r = 0; r < 5; ++r) {
      for (int c = 0; c < 3; ++c) {
        if (rows[g][r][c] != '1') continue;
        for (int d = 0; d < 4; ++d) {
          expected.emplace(3 + 8 * g + 2 * c + d % 2, 4 + 2 * r + d / 2);
        }
      }
    }
  }
  EXPECT_EQ(painted(image, shot::kLabelInk), expected);
  // A character without a glyph leaves its cell empty and still advances.
  auto gap = shot::Image::blank(40, 20);
  shot::text_at(gap, 3, 4, "e?2");
  auto without = painted(image, shot::kLabelInk);
  std::erase_if(without, [](const auto& p) { return p.first >= 11 && p.first < 19; });
  EXPECT_EQ(painted(gap, shot::kLabelInk), without);
  // Clipped at the edges without harm.
  auto edge = shot::Image::blank(4, 4);
  shot::text_at(edge, -3, -3, "888");
  EXPECT_FALSE(painted(edge, shot::kLabelInk).empty());
}

TEST(ShotDrawing, CurvesPointsAndLabels) {
  const Camera cam = pixel_camera(100, 80);
  shot::SketchLines sketch;
  sketch.feature = 7;
  sketch.curves = {{{{-20, 0, 0}, {20, 10, 0}}, 3, false}, {{{0, -30, 0}}, 4, true}};
  sketch.points = {{9, {10, -20, 0}}};
  auto image = shot::Image::blank(100, 80);
  shot::draw_sketches(image, cam, std::span(&sketch, 1));
  const auto ink = painted(image, shot::kCurveInk);
  // The segment from (30, 40) to (70, 30): every column between is drawn, each pixel near the line.
  std::set<std::uint32_t> columns;
  for (const auto& [x, y] : ink) {
    if (y >= 25 && y <= 45) {
      columns.insert(x);
      const double t = (x - 30.0) / 40.0;
      EXPECT_LE(std::abs(y - (40.0 - 10.0 * t)), 1.0) << x << "," << y;
    }
  }
  for (std::uint32_t x = 30; x <= 70; ++x) EXPECT_TRUE(columns.contains(x)) << x;
  // The lone point's plus sign at (60, 60).
  for (int d = -3; d <= 3; ++d) {
    EXPECT_EQ(image.at(60 + d, 60), shot::kCurveInk);
    EXPECT_EQ(image.at(60, 60 + d), shot::kCurveInk);
  }
  EXPECT_TRUE(painted(image, shot::kLabelInk).empty());
  EXPECT_TRUE(painted(image, shot::kConstructionInk).empty()) << "a one-sample curve draws nothing";

  // Labelled: two pixels wide, ids written; the one-sample curve still gets its label.
  sketch.labelled = true;
  auto labelled = shot::Image::blank(100, 80);
  shot::draw_sketches(labelled, cam, std::span(&sketch, 1));
  EXPECT_GT(painted(labelled, shot::kCurveInk).size(), ink.size());
  auto label = shot::Image::blank(100, 80);
  shot::text_at(label, 50 + 3, 70 - 9, "e4");
  for (const auto& p : painted(label, shot::kLabelInk)) EXPECT_EQ(labelled.at(p.first, p.second), shot::kLabelInk);
  auto point_label = shot::Image::blank(100, 80);
  shot::text_at(point_label, 64, 48, "p9");
  for (const auto& p : painted(point_label, shot::kLabelInk)) {
    EXPECT_EQ(labelled.at(p.first, p.second), shot::kLabelInk);
  }
}

TEST(ShotDrawing, MarksHalosCoresAndArrowheads) {
  const Camera cam = pixel_camera(120, 120);
  // Two crossing marks: both cores run through the crossing.
  const shot::Ink across{{{-40, 0, 0}, {40, 0, 0}}, false};
  const shot::Ink down{{{0, -40, 0}, {0, 40, 0}}, false};
  auto image = shot::Image::blank(120, 120);
  const shot::Ink both[] = {across, down};
  shot::draw_marks(image, cam, both);
  for (int d = -20; d <= 20; ++d) {
    EXPECT_EQ(image.at(60 + d, 60), shot::kMarkInk) << d;
    EXPECT_EQ(image.at(60, 60 + d), shot::kMarkInk) << d;
  }
  // The halo reaches 3 pixels beside the core and no further.
  EXPECT_EQ(image.at(80, 63), shot::kHaloInk);
  EXPECT_EQ(image.at(80, 62), shot::kHaloInk);
  EXPECT_NE(image.at(80, 64), shot::kHaloInk);

  // An arrowhead: 16 pixels back from the tip at ±0.45 rad.
  auto arrow = shot::Image::blank(120, 120);
  const shot::Ink pointed{{{-40, 0, 0}, {40, 0, 0}}, true};
  shot::draw_marks(arrow, cam, std::span(&pointed, 1));
  const double bx = 100 - 16 * std::cos(0.45), by = 16 * std::sin(0.45);
  EXPECT_EQ(arrow.at(static_cast<std::uint32_t>(std::lround(bx)), static_cast<std::uint32_t>(std::lround(60 - by))),
            shot::kMarkInk);
  EXPECT_EQ(arrow.at(static_cast<std::uint32_t>(std::lround(bx)), static_cast<std::uint32_t>(std::lround(60 + by))),
            shot::kMarkInk);
  // Last two points on one pixel: no arrowhead.
  auto flat = shot::Image::blank(120, 120);
  auto plain = shot::Image::blank(120, 120);
  const shot::Ink stuck{{{-40, 0, 0}, {40, 0, 0}, {40.2, 0.1, 0}}, true};
  const shot::Ink unpointed{{{-40, 0, 0}, {40, 0, 0}, {40.2, 0.1, 0}}, false};
  shot::draw_marks(flat, cam, std::span(&stuck, 1));
  shot::draw_marks(plain, cam, std::span(&unpointed, 1));
  EXPECT_EQ(flat.rgba, plain.rgba);
}

TEST(ShotPicking, SketchEntityUnderAPixel) {
  const Camera cam = pixel_camera(100, 100);
  shot::SketchLines a;
  a.feature = 1;
  a.curves = {{{{-30, 0, 0}, {30, 0, 0}}, 10, false}};
  shot::SketchLines b;
  b.feature = 2;
  b.curves = {{{{-30, 10, 0}, {30, 10, 0}}, 20, false}};
  b.points = {{30, {0, 30, 0}}};
  const shot::SketchLines both[] = {a, b};
  EXPECT_EQ(shot::sketch_at(cam, both, 55, 50), (std::pair<std::uint64_t, std::uint64_t>{1, 10}));
  EXPECT_EQ(shot::sketch_at(cam, both, 55, 40), (std::pair<std::uint64_t, std::uint64_t>{2, 20}));
  // Pixel centre 6.5 from the first and 3.5 from the second: the second; 4.5 from it: nothing.
  EXPECT_EQ(shot::sketch_at(cam, both, 55, 43), (std::pair<std::uint64_t, std::uint64_t>{2, 20}));
  EXPECT_FALSE(shot::sketch_at(cam, both, 55, 44));
  // Equidistant curves: the one found first.
  const shot::SketchLines twins[] = {a, a};
  EXPECT_EQ(shot::sketch_at(cam, twins, 55, 50)->first, 1u);
  // Five pixels from every curve, and lone points do not count.
  EXPECT_FALSE(shot::sketch_at(cam, both, 55, 55));
  EXPECT_FALSE(shot::sketch_at(cam, both, 50, 20));
}

TEST(ShotSketches, LinesOfASketchInSpace) {
  ombric_sketch::model::Sketch sketch;
  const std::uint64_t line = sketch.add_line(0, 0, 10, 0);
  const std::uint64_t circle = sketch.add_circle(0, 0, 5);
  sketch.construction.insert(circle);
  const std::uint64_t lone = sketch.add_point(3, 4);
  auto part = ombric_part::part::Part::new_();
  const std::uint64_t id = part.add_sketch("Sketch 1", std::move(sketch), {});
  const std::uint64_t datum = part.add("Datum 1", ombric_part::feature::FeatureKind(ombric_part::feature::FeatureKind::Datum{}));
  EXPECT_FALSE(shot::sketch_lines(part, id, false)) << "no placement before a rebuild";
  part.rebuild();
  const auto lines = shot::sketch_lines(part, id, true);
  ASSERT_TRUE(lines);
  EXPECT_EQ(lines->feature, id);
  EXPECT_TRUE(lines->labelled);
  ASSERT_EQ(lines->curves.size(), 2u);
  const auto& frame = *part.results[*part.state.find(id)].plane;
  const auto placed = [&](double u, double v) { return frame.o + frame.x * u + frame.y * v; };
  EXPECT_EQ(lines->curves[0].entity, line);
  ASSERT_EQ(lines->curves[0].points.size(), 2u);
  EXPECT_LT((lines->curves[0].points[1] - placed(10, 0)).length(), 1e-9);
  EXPECT_FALSE(lines->curves[0].construction);
  EXPECT_EQ(lines->curves[1].entity, circle);
  EXPECT_TRUE(lines->curves[1].construction);
  for (const auto& p : lines->curves[1].points) EXPECT_NEAR((p - placed(0, 0)).length(), 5, 1e-9);
  // Only the point no entity uses stands alone.
  ASSERT_EQ(lines->points.size(), 1u);
  EXPECT_EQ(lines->points[0].first, lone);
  EXPECT_LT((lines->points[0].second - placed(3, 4)).length(), 1e-9);
  EXPECT_FALSE(shot::sketch_lines(part, datum, false));
  EXPECT_FALSE(shot::sketch_lines(part, 4242, false));
}

}  // namespace engine_shot_test
