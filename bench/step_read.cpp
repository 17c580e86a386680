// STEP reading of a generated 50 MB file in the style other systems write (spaced records, seams with
// parameter-space curves, complex rational B-splines of several degrees): the scan of the data section
// in MB/s, then every edge curve and every face surface read from the table, and every face assembled with its
// edges. Beside it, the whole import of an exported file of 1,000 primitives, and imports whose faces go all the
// way round their surfaces (cylinder sides with seams, whole tori) and must be reworked.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cadkernel/control.hpp"
#include "cadkernel/io/step.hpp"
#include "cadkernel/io/step_read.hpp"
#include "cadkernel/io/step_structure.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "io/step_wrap_files.hpp"

namespace {

using cadkernel::io::step_read::Reader;

// The size is in binary units, 50 × 1,048,576 = 52,428,800 bytes. It is a lower bound: whole
// groups of shapes are written until the text reaches it.
constexpr std::size_t TARGET_SIZE = 50u << 20;

// Writes records with consecutive instance numbers, in the layout of a common exporter.
struct Gen {
  std::string out;
  // Goes up by one per record and starts at 1, so the numbers have no gaps.
  std::uint64_t next = 1;
  // A fixed start value makes successive runs draw the same radii, heights and weights.
  std::uint32_t seed = 12345;
  // Numbers of the EDGE_CURVE and ADVANCED_FACE records, which the benchmarks look up directly.
  // ORIENTED_EDGE numbers are not kept; edge returns them for the loop of the face.
  std::vector<std::uint64_t> edges, faces;

  // Linear congruential step that relies on unsigned wrap-around at 2^32. The low 8 bits are
  // dropped and the upper 24 scaled by 2^-24, so the result lies in [0, 1) and never reaches 1.
  double rnd() {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) * (1.0 / 16777216.0);
  }
  // STEP tells a real from an integer by its decimal point, so text with neither a point nor an
  // exponent gets one appended: 40.0 formats as "40" and becomes "40.", while 0.25 stays as it is.
  std::string real(double v) { return fmt::format("{:.15G}", v).find_first_of(".E") == std::string::npos ? fmt::format("{:.15G}.", v) : fmt::format("{:.15G}", v); }
  // The body is complete before the number is taken, so records made while building it come first
  // and have lower numbers. In vertex, the point gets n and the VERTEX_POINT n + 1; references
  // therefore point backwards in the text.
  std::uint64_t rec(const std::string& body) {
    const std::uint64_t id = next++;
    fmt::format_to(std::back_inserter(out), "#{} = {} ;\n", id, body);
    return id;
  }
  std::uint64_t point(double x, double y, double z) {
    return rec(fmt::format("CARTESIAN_POINT ( 'NONE',  ( {}, {}, {} ) )", real(x), real(y), real(z)));
  }
  std::uint64_t point2(double u, double v) { return rec(fmt::format("CARTESIAN_POINT ( 'NONE',  ( {}, {} ) )", real(u), real(v))); }
  // Scales to unit length, so the three components must not all be zero: n would be 0 and the
  // division would give no number.
  std::uint64_t direction(double x, double y, double z) {
    const double n = std::sqrt(x * x + y * y + z * z);
    return rec(fmt::format("DIRECTION ( 'NONE',  ( {}, {}, {} ) )", real(x / n), real(y / n), real(z / n)));
  }
  std::uint64_t placement(double x, double y, double z) {
    const auto p = point(x, y, z);
    const auto a = direction(0, 0, 1);
    const auto r = direction(1, 0, 0);
    return rec(fmt::format("AXIS2_PLACEMENT_3D ( 'NONE', #{}, #{}, #{} )", p, a, r));
  }
  // A straight parameter-space curve on a surface, as exporters attach to every seam and surface curve.
  std::uint64_t pcurve(std::uint64_t surface, double u) {
    // The line starts at (u, 0) and runs along the second parameter, so u alone tells the two
    // sides of a seam apart.
    const auto p = point2(u, 0.0);
    const auto d = rec("DIRECTION ( 'NONE',  ( 0.000000000000000000, 1.000000000000000000 ) )");
    const auto v = rec(fmt::format("VECTOR ( 'NONE', #{}, 1000.000000000000000 )", d));
    const auto l = rec(fmt::format("LINE ( 'NONE', #{}, #{} )", p, v));
    const auto ctx = rec("( GEOMETRIC_REPRESENTATION_CONTEXT(2) PARAMETRIC_REPRESENTATION_CONTEXT() REPRESENTATION_CONTEXT('2D SPACE','') )");
    const auto rep = rec(fmt::format("DEFINITIONAL_REPRESENTATION ( 'NONE', ( #{} ), #{} )", l, ctx));
    return rec(fmt::format("PCURVE ( 'NONE', #{}, #{} )", surface, rep));
  }
  std::uint64_t vertex(double x, double y, double z) { return rec(fmt::format("VERTEX_POINT ( 'NONE', #{} )", point(x, y, z))); }
  // Makes two records and hands out their numbers by different ways: the EDGE_CURVE goes into
  // `edges` for the benchmarks, the ORIENTED_EDGE is returned because a loop lists oriented edges.
  // Calling it twice with one curve gives two separate edges.
  std::uint64_t edge(std::uint64_t v0, std::uint64_t v1, std::uint64_t curve) {
    const auto e = rec(fmt::format("EDGE_CURVE ( 'NONE', #{}, #{}, #{}, .T. )", v0, v1, curve));
    edges.push_back(e);
    return rec(fmt::format("ORIENTED_EDGE ( 'NONE', *, *, #{}, .T. )", e));
  }
  // Takes ORIENTED_EDGE numbers in the order in which they follow one another round the loop; the
  // list is written as it comes. The face gets this one outer bound and no inner ones.
  void face(std::uint64_t surface, const std::vector<std::uint64_t>& oriented) {
    std::string list;
    for (auto o : oriented) list += fmt::format("{}#{}", list.empty() ? "" : ", ", o);
    const auto loop = rec(fmt::format("EDGE_LOOP ( 'NONE', ( {} ) )", list));
    const auto bound = rec(fmt::format("FACE_OUTER_BOUND ( 'NONE', #{}, .T. )", loop));
    faces.push_back(rec(fmt::format("ADVANCED_FACE ( 'NONE', ( #{} ), #{}, .T. )", bound, surface)));
  }

  // The lateral face of a cylinder: two circles and a seam line with a parameter-space curve on each side.
  void cylinder(double x, double y) {
    // The radius lies in [2, 5) and the height in [5, 15). The radius is drawn first; swapping the
    // draws would change the generated shapes from here on.
    const double r = 2.0 + 3.0 * rnd(), h = 5.0 + 10.0 * rnd();
    const auto ax = placement(x, y, 0.0);
    const auto s = rec(fmt::format("CYLINDRICAL_SURFACE ( 'NONE', #{}, {} )", ax, real(r)));
    const auto top = placement(x, y, h);
    const auto c0 = rec(fmt::format("CIRCLE ( 'NONE', #{}, {} )", ax, real(r)));
    const auto c1 = rec(fmt::format("CIRCLE ( 'NONE', #{}, {} )", top, real(r)));
    // Both vertices lie at angle 0 of their circles, since placement takes x as reference
    // direction. The seam line joins them, and each circle starts and ends at its one vertex.
    const auto v0 = vertex(x + r, y, 0.0), v1 = vertex(x + r, y, h);
    const auto dir = direction(0, 0, 1);
    const auto vec = rec(fmt::format("VECTOR ( 'NONE', #{}, 1000.000000000000000 )", dir));
    const auto line = rec(fmt::format("LINE ( 'NONE', #{}, #{} )", point(x + r, y, 0.0), vec));
    // The same line in space has two images on the surface, at angle 0 and at 2π, because the side
    // closes on itself there.
    const auto seam = rec(fmt::format("SEAM_CURVE ( 'NONE', #{}, ( #{}, #{} ), .PCURVE_S1. )", line, pcurve(s, 0.0),
                                      pcurve(s, 6.283185307179586)));
    // The loop goes round the bottom circle, along the seam, round the top circle and back along
    // the seam. A braced list is evaluated from left to right, so the edges are numbered in that
    // order too.
    face(s, {edge(v0, v0, c0), edge(v0, v1, seam), edge(v1, v1, c1), edge(v1, v0, seam)});
  }

  // A rational B-spline curve of the given degree as a complex instance, wrapped in a surface curve.
  std::uint64_t spline_curve(std::uint64_t surface, const std::vector<std::uint64_t>& pts, int degree) {
    std::string refs, weights, mults;
    for (std::size_t i = 0; i < pts.size(); ++i) {
      refs += fmt::format("{}#{}", i ? ", " : "", pts[i]);
      // The end weights are exactly 1; those between lie in [0.8, 1.2), which makes the curve
      // truly rational. The end points draw no random number.
      weights += fmt::format("{}{}", i ? ", " : "", real(i == 0 || i + 1 == pts.size() ? 1.0 : 0.8 + 0.4 * rnd()));
    }
    // Count of interior knots. The subtraction is unsigned, so there must be at least degree + 1
    // points; with fewer it would wrap to a huge count and the loop below would hardly end.
    const std::size_t inner = pts.size() - degree - 1;
    std::string knots = "0.000000000000000000";
    // The first and last knots are repeated degree + 1 times, so the curve starts and ends on its
    // outer points. With 5 points of degree 3 there is one interior knot: multiplicities 4, 1, 4
    // at 0, 0.5, 1, whose sum 9 is points + degree + 1.
    mults = fmt::format("{}", degree + 1);
    for (std::size_t i = 1; i <= inner; ++i) {
      mults += ", 1";
      knots += ", " + real(static_cast<double>(i) / (inner + 1));
    }
    mults += fmt::format(", {}", degree + 1);
    knots += ", 1.000000000000000000";
    const auto c = rec(fmt::format(
        "( BOUNDED_CURVE ( ) B_SPLINE_CURVE ( {}, ( {} ), .UNSPECIFIED., .F., .F. ) B_SPLINE_CURVE_WITH_KNOTS ( ( {} ), "
        "( {} ), .UNSPECIFIED. ) CURVE ( ) GEOMETRIC_REPRESENTATION_ITEM ( ) RATIONAL_B_SPLINE_CURVE ( ( {} ) ) "
        "REPRESENTATION_ITEM ( '' ) )",
        degree, refs, mults, knots, weights));
    return rec(fmt::format("SURFACE_CURVE ( 'NONE', #{}, ( #{} ), .PCURVE_S1. )", c, pcurve(surface, 0.0)));
  }

  // A free-form patch of degrees du × dv over an n × m grid, bounded by four spline curves on its rims.
  void patch(double x, double y, int du, int dv, int n, int m) {
    // Holds record numbers, not coordinates, so that the rims and corners can refer to the very
    // points the surface uses.
    std::vector<std::vector<std::uint64_t>> grid(n, std::vector<std::uint64_t>(m));
    std::vector<std::vector<double>> w(n, std::vector<double>(m));
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < m; ++j) {
        // Spreads the points over a 10 × 10 square with heights in [0, 2). Dividing by n - 1 and m
        // - 1 needs at least two points each way, which the caller's degree + 1 gives even for
        // degree 1.
        grid[i][j] = point(x + 10.0 * i / (n - 1), y + 10.0 * j / (m - 1), 2.0 * rnd());
        w[i][j] = 0.7 + 0.6 * rnd();
      }
    // The outer list runs over i, the first parameter, and the inner one over j. Points and
    // weights are nested alike, since a weight belongs to its point by position.
    std::string rows, wrows;
    for (int i = 0; i < n; ++i) {
      std::string row, wrow;
      for (int j = 0; j < m; ++j) {
        row += fmt::format("{}#{}", j ? ", " : "", grid[i][j]);
        wrow += fmt::format("{}{}", j ? ", " : "", real(w[i][j]));
      }
      rows += fmt::format("{}( {} )", i ? ", " : "", row);
      wrows += fmt::format("{}( {} )", i ? ", " : "", wrow);
    }
    // Clamped knots by the same rule as in spline_curve, for one direction: multiplicities first,
    // knot values second. For 9 points of degree 5 there are 3 interior knots, at 0.25, 0.5 and
    // 0.75.
    const auto knots = [&](int count, int degree) {
      std::string mults = fmt::format("{}", degree + 1), ks = "0.000000000000000000";
      const int inner = count - degree - 1;
      for (int i = 1; i <= inner; ++i) {
        mults += ", 1";
        ks += ", " + real(static_cast<double>(i) / (inner + 1));
      }
      return std::pair{mults + fmt::format(", {}", degree + 1), ks + ", 1.000000000000000000"};
    };
    const auto [mu, ku] = knots(n, du);
    const auto [mv, kv] = knots(m, dv);
    const auto s = rec(fmt::format(
        "( BOUNDED_SURFACE ( ) B_SPLINE_SURFACE ( {}, {}, ( {} ), .UNSPECIFIED., .F., .F., .F. ) "
        "B_SPLINE_SURFACE_WITH_KNOTS ( ( {} ), ( {} ), ( {} ), ( {} ), .UNSPECIFIED. ) GEOMETRIC_REPRESENTATION_ITEM ( ) "
        "RATIONAL_B_SPLINE_SURFACE ( ( {} ) ) REPRESENTATION_ITEM ( '' ) SURFACE ( ) )",
        du, dv, rows, mu, mv, ku, kv, wrows));
    // The four rims follow one another round the patch: 0 along j = 0, 1 along i = n - 1, then 2
    // and 3 back with falling indices. The last point of a rim is the first of the next, and rim k
    // starts at corner k; reversing one would part its curve from its vertices.
    std::vector<std::uint64_t> rim[4];
    for (int i = 0; i < n; ++i) rim[0].push_back(grid[i][0]), rim[2].push_back(grid[n - 1 - i][m - 1]);
    for (int j = 0; j < m; ++j) rim[1].push_back(grid[n - 1][j]), rim[3].push_back(grid[0][m - 1 - j]);
    const std::uint64_t corner[4] = {rec(fmt::format("VERTEX_POINT ( 'NONE', #{} )", grid[0][0])),
                                     rec(fmt::format("VERTEX_POINT ( 'NONE', #{} )", grid[n - 1][0])),
                                     rec(fmt::format("VERTEX_POINT ( 'NONE', #{} )", grid[n - 1][m - 1])),
                                     rec(fmt::format("VERTEX_POINT ( 'NONE', #{} )", grid[0][m - 1]))};
    std::vector<std::uint64_t> oriented;
    for (int k = 0; k < 4; ++k) {
      // Even rims run along the first parameter and have n points, odd ones along the second and
      // have m. Mixing the degrees up could leave too few points: with du = 1, dv = 3 and n = 2,
      // rim 0 at degree 3 would make the knot count in spline_curve wrap.
      const int degree = k % 2 == 0 ? du : dv;
      oriented.push_back(edge(corner[k], corner[(k + 1) % 4], spline_curve(s, rim[k], degree)));
    }
    face(s, oriented);
  }

  // A planar face bounded by lines, and a cone, sphere and torus placed beside it.
  void others(double x, double y) {
    const auto ax = placement(x, y, 0.0);
    const auto plane = rec(fmt::format("PLANE ( 'NONE', #{} )", ax));
    std::uint64_t v[4];
    const double cx[4] = {0, 5, 5, 0}, cy[4] = {0, 0, 5, 5};
    for (int k = 0; k < 4; ++k) v[k] = vertex(x + cx[k], y + cy[k], 0.0);
    std::vector<std::uint64_t> oriented;
    for (int k = 0; k < 4; ++k) {
      // The index wraps, so the fourth line runs from the last corner back to the first.
      // Neighbouring corners differ, which keeps the vector passed to direction from being zero.
      const int n = (k + 1) % 4;
      const auto d = direction(cx[n] - cx[k], cy[n] - cy[k], 0.0);
      const auto vec = rec(fmt::format("VECTOR ( 'NONE', #{}, 1000.000000000000000 )", d));
      const auto line = rec(fmt::format("LINE ( 'NONE', #{}, #{} )", point(x + cx[k], y + cy[k], 0.0), vec));
      oriented.push_back(edge(v[k], v[n], line));
    }
    face(plane, oriented);
    // One circle and one vertex serve the next three faces, but each edge call writes a new
    // EDGE_CURVE. This function thus adds 7 edges and 4 faces; with the cylinder and the patch, a
    // whole group adds 15 edges and 6 faces.
    const auto circle = rec(fmt::format("CIRCLE ( 'NONE', #{}, {} )", placement(x, y, 1.0), real(2.0)));
    const auto cv = vertex(x + 2.0, y, 1.0);
    face(rec(fmt::format("CONICAL_SURFACE ( 'NONE', #{}, {}, {} )", placement(x, y, 1.0), real(2.0), real(0.3))),
         {edge(cv, cv, circle)});
    face(rec(fmt::format("SPHERICAL_SURFACE ( 'NONE', #{}, {} )", placement(x, y, 2.0), real(1.5))), {edge(cv, cv, circle)});
    face(rec(fmt::format("TOROIDAL_SURFACE ( 'NONE', #{}, {}, {} )", placement(x, y, 3.0), real(4.0), real(1.0))),
         {edge(cv, cv, circle)});
  }
};

// What remains of a Gen once the text is finished. The numbers refer to records in `text` and mean
// nothing with another text.
struct File {
  std::string text;
  std::vector<std::uint64_t> edges, faces;
};

// Generated on the first call and then kept. The benchmarks call it ahead of their loops, so the
// generation stays out of their timings.
const File& file() {
  static const File f = [] {
    Gen g;
    g.out = "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION (( 'STEP AP214' ), '1' );\n"
            "FILE_NAME ('bench.step', '2026-01-01T00:00:00', ( '' ), ( '' ), 'generator', 'generator', '' );\n"
            "FILE_SCHEMA (( 'AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }' ));\nENDSEC;\nDATA;\n";
    // The size is tested only between groups, so the text runs past the target; the extra 1 MiB
    // holds the last group and the closing lines without moving the whole buffer.
    g.out.reserve(TARGET_SIZE + (1u << 20));
    const int degrees[][2] = {{3, 3}, {2, 3}, {5, 5}, {1, 3}, {3, 1}};
    // Groups stand 40 apart, 100 to a row: k = 123 lies at x = 920, y = 40. The degree pairs
    // repeat every 5 groups and the extra grid points every 16, so a combination returns after 80.
    // For k = 7 the degrees are 5 and 5 and the grid is 9 × 7.
    for (int k = 0; g.out.size() < TARGET_SIZE; ++k) {
      const double x = 40.0 * (k % 100), y = 40.0 * (k / 100);
      g.cylinder(x, y);
      const auto& d = degrees[k % 5];
      g.patch(x + 10.0, y, d[0], d[1], d[0] + 1 + k % 4, d[1] + 1 + (k / 4) % 4);
      g.others(x + 20.0, y);
    }
    g.out += "ENDSEC;\nEND-ISO-10303-21;\n";
    return File{std::move(g.out), std::move(g.edges), std::move(g.faces)};
  }();
  return f;
}

// One scan shared by the curve, surface and face benchmarks, whose timings therefore hold no
// scanning. BM_Scan makes its own reader in each pass instead.
const Reader& table() {
  static const Reader r = *Reader::scan(file().text, cadkernel::control::Control{});
  return r;
}

void BM_Scan(benchmark::State& state) {
  const File& f = file();
  for (auto _ : state) {
    auto r = Reader::scan(f.text, cadkernel::control::Control{});
    if (!r) state.SkipWithError(r.error().message().c_str());
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
  // Decimal megabytes, so the 50 MiB target shows as a little over 52.4.
  state.counters["MB"] = static_cast<double>(f.text.size()) / 1e6;
}
BENCHMARK(BM_Scan)->Unit(benchmark::kMillisecond);

void BM_Curves(benchmark::State& state) {
  const Reader& r = table();
  const File& f = file();
  for (auto _ : state) {
    for (const auto e : f.edges) {
      // Parameters count from 0: in EDGE_CURVE the name is 0, the two vertices 1 and 2, and the
      // curve 3. This holds only for EDGE_CURVE numbers, as `edges` has them.
      const auto c = r.curve(r.arg(e, 3).value()->as<cadkernel::io::step_read::Arg::Ref>()->id, 1.0);
      // SkipWithError marks the run as failed but does not leave the loop; the remaining edges of
      // this pass are still read.
      if (!c) state.SkipWithError(c.error().message().c_str());
      benchmark::DoNotOptimize(c);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * f.edges.size()));
}
BENCHMARK(BM_Curves)->Unit(benchmark::kMillisecond);

// Per item: microseconds per surface.
void BM_Surfaces(benchmark::State& state) {
  const Reader& r = table();
  const File& f = file();
  for (auto _ : state) {
    for (const auto face : f.faces) {
      // In ADVANCED_FACE the name is parameter 0, the list of bounds 1 and the surface 2.
      const auto s = r.surface(r.arg(face, 2).value()->as<cadkernel::io::step_read::Arg::Ref>()->id, {}, nullptr);
      if (!s) state.SkipWithError(s.error().message().c_str());
      benchmark::DoNotOptimize(s);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * f.faces.size()));
  state.counters["faces"] = static_cast<double>(f.faces.size());
}
BENCHMARK(BM_Surfaces)->Unit(benchmark::kMillisecond);

// Per item: microseconds per face, its edges, loops, surface and placement in the body included. Faces that run
// round their surface are set aside as the import does.
void BM_Faces(benchmark::State& state) {
  const Reader& r = table();
  const File& f = file();
  std::size_t aside = 0;
  for (auto _ : state) {
    // A new assembly per pass, so that faces do not pile up from one pass to the next; building
    // and destroying it is part of the time.
    cadkernel::io::step_read::Assembly a;
    for (const auto face : f.faces) {
      const auto done = r.face(face, a, {});
      if (!done) state.SkipWithError(done.error().message().c_str());
    }
    // The count of the last pass is reported, not a sum over the passes.
    aside = a.set_aside.size();
    benchmark::DoNotOptimize(a);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * f.faces.size()));
  state.counters["faces"] = static_cast<double>(f.faces.size());
  state.counters["set_aside"] = static_cast<double>(aside);
}
BENCHMARK(BM_Faces)->Unit(benchmark::kMillisecond);

// Boxes, cylinders, spheres and tori in turn, 32 a row, 60 mm apart, exported as one product.
const std::string& primitives_file() {
  static const std::string text = [] {
    using cadkernel::math::Frame;
    using cadkernel::math::Vec3;
    namespace prim = cadkernel::ops::primitives;
    std::vector<cadkernel::topo::Solid> solids;
    for (int i = 0; i < 1000; ++i) {
      // For example, i = 100 stands at (240, 180, 0). As 32 is a multiple of 4, a column holds one
      // kind of body; the tori reach 25 from their centres, so two in a column stay 10 apart.
      const Vec3 at{60.0 * (i % 32), 60.0 * (i / 32), 0.0};
      const Frame f = Frame::new_(at, {0, 0, 1}, {1, 0, 0});
      switch (i % 4) {
        case 0: solids.push_back(*prim::make_box(at, at + Vec3{20, 30, 40})); break;
        case 1: solids.push_back(*prim::make_cylinder(f, 10, 30)); break;
        case 2: solids.push_back(*prim::make_sphere(at, 15)); break;
        default: solids.push_back(*prim::make_torus(f, 20, 5)); break;
      }
    }
    return *cadkernel::io::step::write_assembly_with(
        cadkernel::io::step::StepAssembly::part("primitives", std::move(solids)), {});
  }();
  return text;
}

void BM_ImportPrimitives(benchmark::State& state) {
  const std::string& text = primitives_file();
  std::size_t faces = 0;
  for (auto _ : state) {
    auto a = cadkernel::io::step_structure::read_assembly_with(text, {});
    if (!a) {
      state.SkipWithError(a.error().message().c_str());
      // Leaving here is needed, because the lines below read the products of the result.
      break;
    }
    // Set back in each pass; otherwise the count would grow with the number of iterations.
    faces = 0;
    for (const auto& s : a->products[0].solids) faces += s.faces.size();
    benchmark::DoNotOptimize(a);
  }
  state.counters["faces"] = static_cast<double>(faces);
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_ImportPrimitives)->Unit(benchmark::kMillisecond);

// Per reworked face: the whole import of 1,000 bodies, each one file's body.
void import_reworked(benchmark::State& state, const std::string& text, std::size_t reworked) {
  for (auto _ : state) {
    auto a = cadkernel::io::step_structure::read_assembly_with(text, {});
    if (!a) {
      state.SkipWithError(a.error().message().c_str());
      break;
    }
    benchmark::DoNotOptimize(a);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * reworked));
  // The flags multiply by the iterations, divide by the time and invert, which leaves seconds per
  // face for the whole import. An import of 200 ms with 1,000 faces gives 0.0002, printed by the
  // console as 200u.
  state.counters["us_per_reworked_face"] =
      benchmark::Counter(static_cast<double>(reworked), benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}

// 1,000 cylinders whose lateral faces carry a seam line.
void BM_ImportSeamedCylinders(benchmark::State& state) {
  // Static because the library may call a benchmark function several times while it looks for an
  // iteration count; the text is joined only once.
  static const std::string text = step_wrap::joined(std::vector<std::string>(1000, step_wrap::cylinder(10, 30, true)));
  import_reworked(state, text, 1000);
}
BENCHMARK(BM_ImportSeamedCylinders)->Unit(benchmark::kMillisecond);

// 1,000 tori, each one face bounded by its two seam circles.
void BM_ImportWholeTori(benchmark::State& state) {
  static const std::string text = step_wrap::joined(std::vector<std::string>(1000, step_wrap::torus(20, 5)));
  import_reworked(state, text, 1000);
}
BENCHMARK(BM_ImportWholeTori)->Unit(benchmark::kMillisecond);

// One sheet body of 1,000 concentric cylinder sides with seams: every rework in one body.
void BM_ImportOneBodyOfSeamedSides(benchmark::State& state) {
  static const std::string text = [] {
    step_wrap::Writer w;
    std::vector<int> faces;
    for (int i = 1; i <= 1000; ++i) {
      // Radii go from 0.5 to 500 in steps of 0.5, so the sides are nested and no two coincide.
      const double r = 0.5 * i;
      const int s = w.add(fmt::format("CYLINDRICAL_SURFACE('',#{},{})", w.axis({}), step_wrap::Writer::num(r)));
      faces.push_back(step_wrap::side(w, s, r, 0, r, 30, true, true).face);
    }
    w.sheet(faces);
    return w.text();
  }();
  import_reworked(state, text, 1000);
}
BENCHMARK(BM_ImportOneBodyOfSeamedSides)->Unit(benchmark::kMillisecond);

// Per set-aside face of the generated file: every face assembled into one body as BM_Faces does, then the
// faces set aside reworked (those refused counted apart).
void BM_FacesReworked(benchmark::State& state) {
  // Only the rework loop is measured by the clock below. The time the library itself reports also
  // covers assembling the faces and closing the body, so the counter is the figure to read.
  const Reader& r = table();
  const File& f = file();
  std::size_t aside = 0, refused = 0;
  double seconds = 0.0;
  for (auto _ : state) {
    cadkernel::io::step_read::Assembly a;
    for (const auto face : f.faces) (void)r.face(face, a, {});
    // Taken out before the builder is consumed; the entries are used further down as face indices
    // into the finished body.
    const std::vector<std::size_t> list = std::move(a.set_aside);
    auto solid = std::move(a.builder).checked();
    if (!solid) {
      state.SkipWithError(solid.error().message().c_str());
      break;
    }
    // One box serves the whole list, being passed to each rework call of this pass.
    cadkernel::io::step_read::VertexBox box;
    refused = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const std::size_t i : list)
      if (auto done = cadkernel::io::step_read::rework_face(*solid, box, i); !done) {
        // Refusals are counted, but only the first one's message is printed, as the old count is
        // tested before it goes up.
        if (refused++ == 0) std::fprintf(stderr, "first refusal: %s\n", done.error().message().c_str());
      }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    aside = list.size();
    benchmark::DoNotOptimize(solid);
  }
  state.counters["set_aside"] = static_cast<double>(aside);
  state.counters["refused"] = static_cast<double>(refused);
  // Refused faces count in both the time and the divisor. 0.5 s over 10,000 faces gives 50; with
  // nothing set aside the result is 0 instead of a division by zero.
  state.counters["us_per_reworked_face"] = aside ? 1e6 * seconds / static_cast<double>(aside) : 0.0;
}
// A single pass, so the counters, which hold the values of the last pass, describe the whole run.
BENCHMARK(BM_FacesReworked)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
