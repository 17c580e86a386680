// The DXF reader against python3-ezdxf: ezdxf writes R12 and R2010 drawings with every entity kind, nested,
// rotated, scaled and mirrored block inserts and fit-point splines, reads them back and explodes them into
// primitives; each import must match what ezdxf reads, within 1e-9 mm.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "ombric_sketch/dxf.hpp"
#include "ombric_sketch/ellipse.hpp"
#include "ombric_sketch/model.hpp"
#include "support/python.hpp"

namespace ombric_sketch::dxf {
namespace {

using model::Entity;
using model::Sketch;
using model::Vec2;

// Builds the drawing for the version in the input file, prints one line per primitive of what ezdxf
// reads back (inserts and polylines exploded, arcs and ellipses counter-clockwise in world coordinates),
// then "==DXF==" and the file's text.
const char* oracle = R"PY(
import sys, math, io, ezdxf
from ezdxf.math import Vec3

def build(version):
    doc = ezdxf.new(version)
    if version != 'R12':
        doc.header['$INSUNITS'] = 1
    msp = doc.modelspace()
    inner = doc.blocks.new('INNER', base_point=(1, 2))
    inner.add_line((1, 2), (4, 3))
    inner.add_arc((2, 2), 1.5, 30, 200)
    inner.add_circle((5, 5), 0.75)
    if version == 'R12':
        inner.add_polyline2d([(0, 0, 0, 0, 0.3), (2, 0, 0, 0, 0), (2, 2, 0, 0, -0.7)], format='xyseb', close=True)
    else:
        inner.add_ellipse((0, 0), major_axis=(3, 1), ratio=0.4, start_param=0.3, end_param=2.5)
        inner.add_lwpolyline([(0, 0, 0.3), (2, 0, 0), (2, 2, -0.7)], format='xyb', close=True)
        inner.add_open_spline([(0, 0), (1, 2), (3, 2), (4, 0), (6, 1)], degree=3)
        inner.add_spline([(0, 0), (1, 1), (3, 0), (4, 2)])
    outer = doc.blocks.new('OUTER', base_point=(0.5, -0.5))
    outer.add_blockref('INNER', (10, 0), dxfattribs={'rotation': 30, 'xscale': 2, 'yscale': 2})
    outer.add_line((0, 0), (1, 1))
    msp.add_line((0, 0), (10, 3))
    msp.add_circle((3, 4), 2)
    msp.add_arc((1, 1), 3, 10, 100)
    msp.add_arc((1, 1), 3, 10, 100, dxfattribs={'extrusion': (0, 0, -1)})
    if version == 'R12':
        msp.add_polyline2d([(20, 0, 0, 0, 0.5), (30, 0, 0, 0, 0), (30, 5)], format='xyseb')
    else:
        msp.add_ellipse((5, 5), major_axis=(0, 4), ratio=0.5)
        msp.add_lwpolyline([(20, 0, 0.5), (30, 0, 0), (30, 5, 0)], format='xyb')
        msp.add_rational_spline([(0, 0), (1, 2), (3, 2), (4, 0)], [1, 2, 0.5, 1], degree=3)
        msp.add_spline([(0, 10), (2, 12), (5, 11)])
    msp.add_blockref('OUTER', (50, 50), dxfattribs={'rotation': 45, 'xscale': 1.5, 'yscale': 1.5})
    msp.add_blockref('OUTER', (-50, 20), dxfattribs={'rotation': 10, 'xscale': -1, 'yscale': 1})
    msp.add_blockref('INNER', (0, -40), dxfattribs={'xscale': -0.5, 'yscale': -0.5})
    return doc

def num(v):
    return repr(float(v))

def prims(e):
    if e.dxftype() in ('INSERT', 'LWPOLYLINE', 'POLYLINE'):
        for v in e.virtual_entities():
            yield from prims(v)
    else:
        yield e

def describe(e, out):
    t = e.dxftype()
    if t == 'LINE':
        out.append(' '.join(['LINE'] + [num(c) for c in (e.dxf.start.x, e.dxf.start.y, e.dxf.end.x, e.dxf.end.y)]))
    elif t in ('CIRCLE', 'ARC'):
        ocs = e.ocs()
        c = ocs.to_wcs(e.dxf.center)
        if t == 'CIRCLE':
            out.append(' '.join(['CIRCLE'] + [num(v) for v in (c.x, c.y, e.dxf.radius)]))
            return
        r = e.dxf.radius
        s = ocs.to_wcs(Vec3(e.dxf.center) + Vec3.from_deg_angle(e.dxf.start_angle, r))
        f = ocs.to_wcs(Vec3(e.dxf.center) + Vec3.from_deg_angle(e.dxf.end_angle, r))
        if Vec3(e.dxf.extrusion).z < 0:
            s, f = f, s
        out.append(' '.join(['ARC'] + [num(v) for v in (c.x, c.y, r, s.x, s.y, f.x, f.y)]))
    elif t == 'ELLIPSE':
        ct = e.construction_tool()
        a = ct.major_axis.magnitude
        b = a * ct.ratio
        p0, p1 = ct.start_param, ct.end_param
        if p1 <= p0:
            p1 += 2 * math.pi
        s, f, m = ct.vertices([p0, p1, (p0 + p1) / 2])
        if Vec3(e.dxf.extrusion).z < 0:
            s, f = f, s
        out.append(' '.join(['ELLIPSE'] + [num(v) for v in (ct.center.x, ct.center.y, a, b, s.x, s.y, f.x, f.y, m.x, m.y)]))
    elif t == 'SPLINE':
        cps = list(e.control_points)
        if cps:
            ws = list(e.weights)
            out.append(' '.join(['SPLINE', str(e.dxf.degree), str(len(cps))] + [num(v) for p in cps for v in (p[0], p[1])] +
                                [num(k) for k in e.knots] + [num(w) for w in ws]))
        else:
            fps = list(e.fit_points)
            out.append(' '.join(['FIT', str(len(fps))] + [num(v) for p in fps for v in (p[0], p[1])]))
    else:
        out.append('OTHER ' + t)

version = open(sys.argv[1]).read().strip()
doc = build(version)
stream = io.StringIO()
doc.write(stream)
text = stream.getvalue()
back = ezdxf.read(io.StringIO(text))
out = []
for e in back.modelspace():
    for p in prims(e):
        describe(p, out)
print('\n'.join(out))
print('==DXF==')
sys.stdout.write(text)
)PY";

// The tolerance applies after scaling, so it is in sketch units for both versions: for the inch
// drawing, 1e-9 mm allows only about 4e-11 inch of drift in the file's own numbers. The import
// scale, spline knots and spline weights bypass it and must be exactly equal.
constexpr double TOL = 1e-9;

// The two sides come in different units: got is already in the sketch's millimetres, while x and y
// are in drawing units and are multiplied by scale here. Callers whose expected point is already
// scaled pass 1.0.
void near(Vec2 got, double x, double y, double scale, const std::string& what) {
  EXPECT_NEAR(got.x, x * scale, TOL) << what;
  EXPECT_NEAR(got.y, y * scale, TOL) << what;
}

// The chord-length parameters at which an interpolating spline passes its points.
std::vector<double> chord_parameters(const std::vector<Vec2>& p) {
  // Running chord lengths divided by their total, so the result goes from 0 to 1. For (0, 10), (2,
  // 12), (5, 11) the chords are 2.828 and 3.162, which gives 0, 0.472, 1. Scaling all the points
  // leaves these values unchanged.
  std::vector<double> t{0.0};
  for (std::size_t i = 1; i < p.size(); ++i) t.push_back(t.back() + p[i].distance(p[i - 1]));
  // The total is read again from the last element on each pass. That works because the last
  // element is divided last, when it becomes 1. The points must not all coincide, or the total is
  // zero and the parameters are not numbers.
  for (double& v : t) v /= t.back();
  return t;
}

// Imports the text ezdxf wrote, then walks its primitive lines and the imported entities in step,
// so order counts as well as geometry. The function returns void because the ASSERT macros leave
// by a plain return; they end this version's check, and the caller still goes on to the next.
void check(const std::string& version, double want_scale) {
  const std::string out = sketch_testing::run_python(oracle, version);
  const std::size_t cut = out.find("==DXF==\n");
  ASSERT_NE(cut, std::string::npos) << "python3-ezdxf gave no answer";
  // The marker with its newline is 8 characters long, so the drawing starts right after it. The
  // primitive lines are everything before cut.
  const std::string text = out.substr(cut + 8);
  Sketch s;
  const auto r = s.import_dxf(text);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->scale, want_scale);
  const double k = r->scale;
  std::istringstream lines(out.substr(0, cut));
  std::string line;
  // Declared outside the loop because its final value, the number of primitive lines, is compared
  // with the entity count at the end.
  std::size_t i = 0;
  for (; std::getline(lines, line); ++i) {
    // Stops before entities[i] would read past the end when the import made fewer entities than
    // ezdxf lists.
    ASSERT_LT(i, r->entities.size()) << line;
    const std::string what = version + " #" + std::to_string(i) + ": " + line;
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    const std::uint64_t id = r->entities[i];
    const Entity& e = s.entities[id];
    std::vector<double> v;
    // The script prints floats with repr, whose digits read back to the same double, which is what
    // lets knots and weights be compared exactly.
    for (double x = 0; in >> x;) v.push_back(x);
    if (kind == "LINE") {
      const auto l = s.line(id);
      ASSERT_TRUE(l) << what;
      near(l->first, v[0], v[1], k, what);
      near(l->second, v[2], v[3], k, what);
    } else if (kind == "CIRCLE") {
      ASSERT_NE(e.as<Entity::Circle>(), nullptr) << what;
      const auto c = *s.round(id);
      near(c.first, v[0], v[1], k, what);
      EXPECT_NEAR(c.second, v[2] * k, TOL) << what;
    } else if (kind == "ARC") {
      // Ends are expected counter-clockwise. The arc at (1, 1) from 10 to 100 degrees with
      // extrusion (0, 0, -1) is mirrored in x: its centre becomes (-1, 1), its angles 170 and 80,
      // and the script swaps the ends so that it runs from 80 to 170. The radius v[2] is not
      // compared by itself, since centre and start already fix it.
      const auto* a = e.as<Entity::Arc>();
      ASSERT_NE(a, nullptr) << what;
      near(*s.point(a->center), v[0], v[1], k, what);
      near(*s.point(a->start), v[3], v[4], k, what);
      near(*s.point(a->end), v[5], v[6], k, what);
    } else if (kind == "ELLIPSE") {
      const auto p = s.ellipse(id);
      ASSERT_TRUE(p) << what;
      const auto range = *s.ellipse_range(e);
      near(p->center, v[0], v[1], k, what);
      // Larger is compared with larger and smaller with smaller, so it does not matter which
      // half-axis the sketch keeps as its axis vector.
      EXPECT_NEAR(std::max(p->axis.length(), p->minor), std::max(v[2], v[3]) * k, TOL) << what;
      EXPECT_NEAR(std::min(p->axis.length(), p->minor), std::min(v[2], v[3]) * k, TOL) << what;
      const auto at = [&](double t) { return ellipse::point_at(p->center, p->axis, p->minor, t); };
      near(at(range.first), v[4], v[5], k, what);
      near(at(range.second), v[6], v[7], k, what);
      // The middle point tells an arc from the other part of the same ellipse. It also matters for
      // a full ellipse, whose start and end coincide: the one at (5, 5) with major axis (0, 4)
      // starts at (5, 9) and has its middle at (5, 1).
      near(at((range.first + range.second) / 2), v[8], v[9], k, what);
    } else if (kind == "SPLINE") {
      const auto c = s.spline(id);
      ASSERT_TRUE(c) << what;
      // The numbers run degree, count, coordinates, knots, then weights if there are any. For
      // degree 3 and 4 control points the coordinates are v[2] to v[9], the 8 knots v[10] to
      // v[17], and the weights start at v[18].
      const auto degree = static_cast<std::size_t>(v[0]), n = static_cast<std::size_t>(v[1]);
      EXPECT_EQ(c->degree, degree) << what;
      ASSERT_EQ(c->control_points.size(), n) << what;
      for (std::size_t j = 0; j < n; ++j) near(c->control_points[j], v[2 + 2 * j], v[3 + 2 * j], k, what);
      // Knots are curve parameters, not lengths, so the unit scale is not applied to them.
      const std::vector<double> knots(v.begin() + 2 + 2 * n, v.begin() + 2 + 2 * n + n + degree + 1);
      EXPECT_EQ(c->knots, knots) << what;
      std::vector<double> weights(v.begin() + 2 + 2 * n + n + degree + 1, v.end());
      // Equal weights cancel out and describe a plain spline, for which the import is expected to
      // hold no weights at all.
      if (!weights.empty() && std::all_of(weights.begin(), weights.end(), [&](double w) { return w == weights[0]; }))
        weights.clear();
      EXPECT_EQ(c->weights, weights) << what;
    } else if (kind == "FIT") {
      const auto c = s.spline(id);
      ASSERT_TRUE(c) << what;
      const auto n = static_cast<std::size_t>(v[0]);
      std::vector<Vec2> fit;
      for (std::size_t j = 0; j < n; ++j) fit.push_back(Vec2{v[1 + 2 * j], v[2 + 2 * j]} * k);
      const auto t = chord_parameters(fit);
      // With no control points in the file there are none to compare, so the curve is tested only
      // where it must pass through each fit point. Its shape in between is not checked.
      for (std::size_t j = 0; j < n; ++j) near(c->point(t[j]), fit[j].x, fit[j].y, 1.0, what);
    } else {
      ADD_FAILURE() << "ezdxf gave a primitive the reader does not make: " << what;
    }
  }
  // Catches entities left over after the last primitive line, which the loop itself would never
  // visit.
  EXPECT_EQ(i, r->entities.size());
  EXPECT_TRUE(r->skipped.empty());
}

TEST(DxfPeer, MatchesWhatEzdxfReads) {
  check("R12", 1.0);
  // Only this version sets $INSUNITS, to 1 for inches, hence 25.4; the R12 drawing gets no unit
  // from the script and is expected to import at 1.0.
  check("R2010", 25.4);
}

}  // namespace
}  // namespace ombric_sketch::dxf
