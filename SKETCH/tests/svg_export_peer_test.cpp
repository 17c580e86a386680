// The SVG writer against rsvg-convert (librsvg): every exported document renders, at the size its width and
// height give, with ink wherever the sketch's curves run (so the y flip, view box, arc flags, ellipse turn
// and Bézier pieces draw what the sketch holds) and none at the centres of rounds or along construction
// geometry that lies away from every curve.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "ombric_sketch/ellipse.hpp"
#include "ombric_sketch/model.hpp"
#include "sketch_support.hpp"
#include "support/export_sketch.hpp"
#include "support/python.hpp"

namespace ombric_sketch::model {
namespace {

// Pixels per millimetre of the rendering (508 dpi): the 0.1 mm stroke is two pixels wide.
constexpr double PX_PER_MM = 20.0;
// Off-curve probes lie at least this far (mm) from every drawn curve.
constexpr double CLEAR = 1.0;

// Per document (blocks separated by "==NEXT==" lines, each the SVG text, "==PROBES==" and one "x y" pixel
// position per line): "SIZE w h" and the largest alpha within two pixels of each probe, or "FAIL" and
// rsvg-convert's message.
const char* oracle = R"PY(
import sys, os, subprocess, tempfile, math
from PIL import Image

for block in open(sys.argv[1]).read().split('==NEXT==\n'):
    svg, probes = block.split('==PROBES==\n')
    folder = tempfile.mkdtemp()
    src, png = os.path.join(folder, 'in.svg'), os.path.join(folder, 'out.png')
    with open(src, 'w') as f:
        f.write(svg)
    run = subprocess.run(['rsvg-convert', '--dpi-x', '508', '--dpi-y', '508', '-f', 'png', '-o', png, src],
                         capture_output=True, text=True)
    if run.returncode != 0:
        print('FAIL', ' '.join(run.stderr.split()))
        print()
        continue
    image = Image.open(png).convert('RGBA')
    alpha = image.getchannel('A').load()
    w, h = image.size
    print('SIZE', w, h)
    values = []
    for line in probes.splitlines():
        if not line.strip():
            continue
        x, y = (math.floor(float(v)) for v in line.split())
        best = 0
        for dy in range(-2, 3):
            for dx in range(-2, 3):
                if 0 <= x + dx < w and 0 <= y + dy < h:
                    best = max(best, alpha[x + dx, y + dy])
        values.append(str(best))
    print(' '.join(values))
)PY";

struct Probe {
  Vec2 at;  // sketch position
  bool ink;
  std::string what;
};

struct Case {
  std::string name;
  Sketch sketch;
  std::string svg;
  double box[4];
  std::vector<Probe> probes;
};

Case make(std::string name, Sketch s) {
  Case c{std::move(name), std::move(s), "", {}, {}};
  c.svg = c.sketch.export_svg(false);
  const std::size_t at = c.svg.find("viewBox=\"") + 9;
  std::istringstream in(c.svg.substr(at, c.svg.find('"', at) - at));
  for (double& v : c.box) in >> v;
  std::vector<Vec2> drawn;
  std::vector<Probe> off;
  for (const auto [id, e] : c.sketch.entities) {
    const bool hidden = c.sketch.construction.contains(id);
    for (const auto& row : support::samples(c.sketch, id, hidden ? 24 : 400)) {
      for (std::size_t i = 0; i < row.size(); ++i) {
        if (hidden) {
          off.push_back({row[i], false, "construction entity " + std::to_string(id)});
        } else {
          drawn.push_back(row[i]);
          if (i % 25 == 0) c.probes.push_back({row[i], true, "entity " + std::to_string(id)});
        }
      }
    }
    if (hidden) continue;
    if (const auto r = c.sketch.round(id)) off.push_back({r->first, false, "centre of " + std::to_string(id)});
    if (const auto p = c.sketch.ellipse_of(e)) off.push_back({p->center, false, "centre of " + std::to_string(id)});
  }
  for (const Probe& p : off) {
    bool clear = true;
    for (const Vec2 q : drawn) clear = clear && q.distance(p.at) >= CLEAR;
    const double x = p.at.x - c.box[0], y = -p.at.y - c.box[1];
    if (clear && x > 0 && y > 0 && x < c.box[2] && y < c.box[3]) c.probes.push_back(p);
  }
  return c;
}

TEST(SvgExportPeer, RsvgDrawsTheCurves) {
  std::vector<Case> cases;
  cases.push_back(make("empty", Sketch{}));
  cases.push_back(make("every kind", support::every_kind()));
  for (std::uint64_t seed = 1; seed <= 3; ++seed) cases.push_back(make("seed " + std::to_string(seed), support::random_curves(seed)));
  if (auto outline = support::dejavu_outline("Ag 8")) {
    Sketch s;
    testing::add(s, Entity::Text{"Ag 8", "DejaVu Sans", *outline, s.add_point(4, -2), 0.25, 6.0});
    cases.push_back(make("DejaVu text", std::move(s)));
  }
  std::size_t off_probes = 0;
  std::string input;
  for (const Case& c : cases) {
    input += (input.empty() ? "" : "==NEXT==\n") + c.svg + "==PROBES==\n";
    for (const Probe& p : c.probes) {
      input += std::to_string((p.at.x - c.box[0]) * PX_PER_MM) + " " + std::to_string((-p.at.y - c.box[1]) * PX_PER_MM) + "\n";
      off_probes += p.ink ? 0 : 1;
    }
  }
  // The fixtures leave room for probes that must stay blank.
  EXPECT_GE(off_probes, 10u);
  const std::string out = sketch_testing::run_python(oracle, input);
  ASSERT_FALSE(out.empty()) << "python3 with PIL and rsvg-convert gave no answer";
  std::istringstream lines(out);
  for (const Case& c : cases) {
    std::string size, values;
    ASSERT_TRUE(std::getline(lines, size)) << c.name;
    ASSERT_TRUE(std::getline(lines, values)) << c.name;
    // rsvg-convert makes a size whole pixels.
    std::istringstream wh(size.substr(5));
    double w = 0, h = 0;
    EXPECT_EQ(size.substr(0, 5), "SIZE ") << c.name;
    wh >> w >> h;
    EXPECT_LT(std::fabs(w - c.box[2] * PX_PER_MM), 1.0) << c.name << ": " << size;
    EXPECT_LT(std::fabs(h - c.box[3] * PX_PER_MM), 1.0) << c.name << ": " << size;
    std::istringstream in(values);
    for (const Probe& p : c.probes) {
      int alpha = -1;
      ASSERT_TRUE(in >> alpha) << c.name;
      if (p.ink) {
        EXPECT_GT(alpha, 100) << c.name << ": no ink on " << p.what << " at " << p.at.debug();
      } else {
        EXPECT_EQ(alpha, 0) << c.name << ": ink at " << p.what << ", " << p.at.debug();
      }
    }
  }
}

}  // namespace
}  // namespace ombric_sketch::model
