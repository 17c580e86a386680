// The DXF writer against python3-ezdxf: ezdxf reads every exported drawing (lines, arcs, circles, both
// ellipse forms, plain and rational splines, text) without audit errors, and what it reads equals the
// sketch: numbers exactly where they are written as they are, points within 1e-9 mm where ezdxf computes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "ombric_sketch/ellipse.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/text.hpp"
#include "sketch_support.hpp"
#include "support/export_sketch.hpp"
#include "support/python.hpp"

namespace ombric_sketch::model {
namespace {

// Reads the drawings of the input (separated by "==NEXT==" lines) and prints, per drawing, "AUDIT" with
// the number of audit errors, then one line per model-space entity.
const char* dxf_oracle = R"PY(
import sys, io, math, ezdxf

def num(v):
    return repr(float(v))

def describe(e):
    t = e.dxftype()
    d = e.dxf
    if t == 'LINE':
        return ['LINE'] + [num(v) for v in (d.start.x, d.start.y, d.end.x, d.end.y)]
    if t == 'CIRCLE':
        return ['CIRCLE'] + [num(v) for v in (d.center.x, d.center.y, d.radius)]
    if t == 'ARC':
        s, f = e.start_point, e.end_point
        return ['ARC'] + [num(v) for v in (d.center.x, d.center.y, d.radius, s.x, s.y, f.x, f.y)]
    if t == 'ELLIPSE':
        a = d.major_axis.magnitude
        p0, p1 = d.start_param, d.end_param
        if p1 <= p0:
            p1 += 2 * math.pi
        out = ['ELLIPSE'] + [num(v) for v in (d.center.x, d.center.y, a, a * d.ratio)]
        for p in e.vertices([p0 + (p1 - p0) * k / 8 for k in range(9)]):
            out += [num(p.x), num(p.y)]
        return out
    if t == 'SPLINE':
        cps = list(e.control_points)
        knots = list(e.knots)
        ws = list(e.weights)
        out = ['SPLINE', str(d.flags), str(d.degree), str(len(knots)), str(len(cps)), str(len(ws))]
        out += [num(k) for k in knots] + [num(v) for p in cps for v in (p[0], p[1])] + [num(w) for w in ws]
        return out
    return ['OTHER', t]

for text in open(sys.argv[1]).read().split('==NEXT==\n'):
    doc = ezdxf.read(io.StringIO(text))
    auditor = doc.audit()
    print('AUDIT', len(auditor.errors))
    for e in doc.modelspace():
        print(' '.join(describe(e)))
)PY";

// One row the oracle should print. The entity is held by pointer, so the sketch must stay alive
// and unchanged while the list is in use; curve is set only for kind SPLINE.
struct Expected {
  std::string kind;
  const Entity* entity;
  std::uint64_t id;
  std::optional<spline::BSplineN<Vec2>> curve;  // splines and glyph contours
};

// Walks the entities in stored order and adds one row per DXF entity that should be written. check
// pairs these rows with the printed lines by position alone, so this order has to match the
// export.
std::vector<Expected> expected_of(const Sketch& s) {
  std::vector<Expected> out;
  for (const auto [id, e] : s.entities) {
    // The test exports with export_dxf(false), which leaves construction geometry out, so no row
    // may be expected for it.
    if (s.construction.contains(id)) continue;
    if (e.as<Entity::Line>() != nullptr) out.push_back({"LINE", &e, id, {}});
    if (e.as<Entity::Circle>() != nullptr) out.push_back({"CIRCLE", &e, id, {}});
    if (e.as<Entity::Arc>() != nullptr) out.push_back({"ARC", &e, id, {}});
    if (e.as<Entity::Ellipse>() != nullptr) out.push_back({"ELLIPSE", &e, id, {}});
    if (e.as<Entity::Spline>() != nullptr) out.push_back({"SPLINE", &e, id, s.spline_curve(e)});
    if (e.as<Entity::Text>() != nullptr) {
      const auto contours = s.text_contours_of(e);
      // A text reaches the file as one SPLINE per glyph contour: a text of two contours adds two
      // rows with the same id.
      for (const auto& contour : *contours) out.push_back({"SPLINE", &e, id, *text::contour_spline(contour)});
    }
  }
  return out;
}

// For points that ezdxf computes from angles or parameters, where rounding rules out exact
// equality.
void near(Vec2 got, Vec2 want, const std::string& what) { EXPECT_LT(got.distance(want), 1e-9) << what; }

// Consumes the AUDIT line and one line per expected row, which leaves the stream at the next
// drawing. A failed ASSERT returns from this function only, so the checks of later sketches then
// start in the middle of a drawing and their failures are follow-ups.
void check(const Sketch& s, std::istream& lines, const std::string& name) {
  std::string line;
  ASSERT_TRUE(std::getline(lines, line)) << name;
  EXPECT_EQ(line, "AUDIT 0") << name;
  for (const Expected& want : expected_of(s)) {
    ASSERT_TRUE(std::getline(lines, line)) << name;
    const std::string what = name + ", entity " + std::to_string(want.id) + ": " + line;
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    // The branches below index v by the layout of their kind, so a wrong kind has to stop here. It
    // also keeps the type name of an OTHER row away from std::stod.
    ASSERT_EQ(kind, want.kind) << what;
    std::vector<double> v;
    // Python's repr prints the shortest text that gives the same double back, so stod loses
    // nothing and the EXPECT_EQ comparisons below can be exact. Counts and flags become doubles
    // too.
    for (std::string w; in >> w;) v.push_back(std::stod(w));
    // A point from two neighbouring numbers; at() throws on a row that is too short.
    const auto pt = [&](std::size_t i) { return Vec2{v.at(i), v.at(i + 1)}; };
    const Entity& e = *want.entity;
    if (kind == "LINE") {
      const auto l = *s.line(want.id);
      EXPECT_EQ(pt(0), l.first) << what;
      EXPECT_EQ(pt(2), l.second) << what;
    } else if (kind == "CIRCLE") {
      const auto [c, r] = *s.round(want.id);
      EXPECT_EQ(pt(0), c) << what;
      EXPECT_EQ(v.at(2), r) << what;
    } else if (kind == "ARC") {
      const auto* a = e.as<Entity::Arc>();
      const auto [c, r] = *s.round(want.id);
      EXPECT_EQ(pt(0), c) << what;
      EXPECT_EQ(v.at(2), r) << what;
      // The file holds angles while the sketch holds end points, so ezdxf works these ends out
      // again from centre, radius and angle.
      near(pt(3), *s.point(a->start), what);
      near(pt(5), *s.point(a->end), what);
    } else if (kind == "ELLIPSE") {
      const auto p = *s.ellipse_of(e);
      EXPECT_EQ(pt(0), p.center) << what;
      const double a = p.axis.length();
      // The sketch's minor may be longer than its axis, but the file always names the longer one
      // as major. Axis length 2 with minor 4 is read as 4 and 2. The shorter length comes from a
      // ratio, hence the relative tolerance.
      EXPECT_NEAR(v.at(2), std::max(a, p.minor), 1e-12 * a) << what;
      EXPECT_NEAR(v.at(3), std::min(a, p.minor), 1e-12 * a) << what;
      // Centre and two lengths make 4 numbers, the nine sampled points another 18.
      ASSERT_EQ(v.size(), 4u + 18u) << what;
      for (std::size_t k = 0; k < 9; ++k) {
        const Vec2 q = pt(4 + 2 * k);
        // The sample is turned into a parameter of the sketch's own ellipse and evaluated again; a
        // point off the curve would not come back to itself. This works even where the file's
        // parameters are shifted against the sketch's.
        const double t = ellipse::parameter(p.center, p.axis, p.minor, q);
        near(q, ellipse::point_at(p.center, p.axis, p.minor, t), what + ", on the curve");
      }
      // A full ellipse has no end points. For a partial one, samples 0 and 8 are its ends, at
      // indices 4 and 4 + 2 * 8 = 20.
      if (const auto& ends = e.as<Entity::Ellipse>()->ends) {
        near(pt(4), *s.point(ends->first), what + ", start");
        near(pt(20), *s.point(ends->second), what + ", end");
      }
    } else {
      const auto& c = *want.curve;
      const std::size_t k = c.knots.size(), n = c.control_points.size();
      // Flags, degree and three counts come first, then the knots, the control points as x and y,
      // and the weights. A plain quadratic with 6 knots and 3 points has 5 + 6 + 6 + 0 = 17
      // numbers.
      ASSERT_EQ(v.size(), 5u + k + 2 * n + c.weights.size()) << what;
      // Flag 8 marks a planar spline, and 4 is added when it is rational.
      EXPECT_EQ(v[0], c.weights.empty() ? 8.0 : 12.0) << what;
      EXPECT_EQ(v[1], static_cast<double>(c.degree)) << what;
      EXPECT_EQ(v[2], static_cast<double>(k)) << what;
      EXPECT_EQ(v[3], static_cast<double>(n)) << what;
      EXPECT_EQ(v[4], static_cast<double>(c.weights.size())) << what;
      EXPECT_EQ(std::vector<double>(v.begin() + 5, v.begin() + 5 + k), c.knots) << what;
      for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(pt(5 + k + 2 * i), c.control_points[i]) << what;
      EXPECT_EQ(std::vector<double>(v.begin() + 5 + k + 2 * n, v.end()), c.weights) << what;
    }
  }
}

// All drawings go through a single Python run, and the answers are checked in the order the
// drawings were joined.
TEST(DxfExportPeer, EzdxfReadsWhatWasWritten) {
  std::vector<std::pair<std::string, Sketch>> sketches{{"every kind", support::every_kind()}};
  for (std::uint64_t seed = 1; seed <= 3; ++seed)
    sketches.emplace_back("seed " + std::to_string(seed), support::random_curves(seed));
  // Without an outline for the font this drawing is left out and the others are still checked.
  if (auto outline = support::dejavu_outline("Ag 8")) {
    Sketch s;
    testing::add(s, Entity::Text{"Ag 8", "DejaVu Sans", *outline, s.add_point(4, -2), 0.25, 6.0});
    sketches.emplace_back("DejaVu text", std::move(s));
  }
  std::string input;
  // The separator goes between drawings only; one at the front would make the oracle read an empty
  // first drawing.
  for (const auto& [name, s] : sketches) input += (input.empty() ? "" : "==NEXT==\n") + s.export_dxf(false);
  const std::string out = sketch_testing::run_python(dxf_oracle, input);
  ASSERT_FALSE(out.empty()) << "python3-ezdxf gave no answer";
  std::istringstream lines(out);
  for (const auto& [name, s] : sketches) check(s, lines, name);
  // Anything left over is an entity nobody expected in the last drawing. In an earlier drawing it
  // would turn up where the next sketch wants its AUDIT line.
  std::string rest;
  EXPECT_FALSE(std::getline(lines, rest)) << rest;
}

}  // namespace
}  // namespace ombric_sketch::model
