// Sketch export timings: DXF and SVG texts of a sketch of 10,000 curves of every kind, and of one text
// entity of 1,000 characters laid out in DejaVu Sans (glyph-like contours made here when the font is missing).
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include "ombric_sketch/font.hpp"
#include "ombric_sketch/model.hpp"

namespace {

using ombric_sketch::model::Entity;
using ombric_sketch::model::Sketch;
using ombric_sketch::model::Vec2;

// 2,000 each of lines, circles, arcs, ellipses (full and partial by turns) and cubic splines on a grid.
Sketch curves() {
  // Results marked (void) are dropped, so an ellipse or spline the sketch refused would go
  // unnoticed here. Each spline needs nine knots: five control points plus degree 3 plus 1.
  Sketch s;
  for (int i = 0; i < 2000; ++i) {
    // The remainder picks one of 50 columns and the integer division picks the row, both 20 apart.
    // For i = 123 that is column 23, row 2, so x = 460.125 and y = 40.375.
    const double x = (i % 50) * 20.0 + 0.125, y = (i / 50) * 20.0 + 0.375;
    s.add_line(x, y, x + 7.5, y + 3.25);
    s.add_circle(x + 10, y + 5, 2.5 + (i % 7) * 0.1);
    s.add_arc(x + 5, y + 12, x + 9, y + 12, x + 5, y + 16.5);
    // Even passes add a full ellipse and odd ones a partial one, 1,000 of each.
    if (i % 2 == 0) {
      (void)s.add_ellipse({x + 14, y + 14}, {x + 17, y + 15}, 1.5);
    } else {
      (void)s.add_elliptical_arc({x + 14, y + 14}, {x + 17, y + 15}, 1.5, 0.3, 4.1);
    }
    (void)s.add_spline(3, {0, 0, 0, 0, 0.5, 1, 1, 1, 1},
                       {{x, y + 17}, {x + 1, y + 19}, {x + 3, y + 16}, {x + 5, y + 19}, {x + 6, y + 17}});
  }
  return s;
}

// Returns closed contours for the given number of characters. A font file that can't be opened,
// parsed or laid out falls through to the made contours, so the text benchmarks run on machines
// without the font, though on different geometry.
std::vector<std::vector<Vec2>> outline(std::size_t characters) {
  std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
  const std::string words = "The quick brown fox jumps over the lazy dog 0123456789. ";
  std::string line;
  while (line.size() < characters) line += words;
  // The sentence is 56 characters long, so 1,000 characters take 18 copies (1,008), and the last 8
  // are cut off here.
  line.resize(characters);
  if (in) {
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (auto font = ombric_sketch::font::Font::parse(bytes, 0))
      if (auto laid = font->layout(line)) return std::move(*laid);
  }
  // Two contours per character: a rounded box of 8 spans and a triangle of 2.
  std::vector<std::vector<Vec2>> out;
  for (std::size_t i = 0; i < characters; ++i) {
    // The box reaches from x - 0.05 to x + 0.55, exactly the 0.6 step, so neighbouring boxes touch
    // but don't overlap.
    const double x = 0.6 * static_cast<double>(i);
    // Each span adds two points to the first one, so 8 spans take 17 points, and the last point
    // repeats the first to close the contour.
    out.push_back({{x, 0}, {x + 0.25, -0.05}, {x + 0.5, 0}, {x + 0.55, 0.2}, {x + 0.5, 0.4}, {x + 0.55, 0.55},
                   {x + 0.5, 0.7}, {x + 0.25, 0.75}, {x, 0.7}, {x - 0.05, 0.55}, {x, 0.4}, {x - 0.05, 0.2},
                   {x, 0.1}, {x, 0.05}, {x, 0.02}, {x, 0.01}, {x, 0}});
    out.push_back({{x + 0.1, 0.1}, {x + 0.25, 0.4}, {x + 0.4, 0.1}, {x + 0.25, 0.1}, {x + 0.1, 0.1}});
  }
  return out;
}

Sketch text() {
  Sketch s;
  // The point has to exist first, because the text entity refers to it by id.
  const std::uint64_t anchor = s.add_point(5, 5);
  const std::uint64_t id = s.id();
  s.entities.insert(id, Entity::Text{"", "DejaVu Sans", outline(1000), anchor, 0.1, 4.0});
  return s;
}

void BM_ExportDxfCurves(benchmark::State& state) {
  const Sketch s = curves();
  // Summed over all passes, since SetBytesProcessed expects the total for the run and not the size
  // of one text.
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = s.export_dxf(false);
    bytes += text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(s.entities.size()));
}
BENCHMARK(BM_ExportDxfCurves)->Unit(benchmark::kMillisecond);

void BM_ExportSvgCurves(benchmark::State& state) {
  const Sketch s = curves();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = s.export_svg(false);
    bytes += text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(s.entities.size()));
}
BENCHMARK(BM_ExportSvgCurves)->Unit(benchmark::kMillisecond);

void BM_ExportDxfText(benchmark::State& state) {
  // The outlines are laid out once, before the loop, so font reading and layout stay out of the
  // timing.
  const Sketch s = text();
  for (auto _ : state) {
    const std::string out = s.export_dxf(false);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_ExportDxfText)->Unit(benchmark::kMillisecond);

void BM_ExportSvgText(benchmark::State& state) {
  const Sketch s = text();
  for (auto _ : state) {
    const std::string out = s.export_svg(false);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_ExportSvgText)->Unit(benchmark::kMillisecond);

}  // namespace
