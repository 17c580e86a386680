// Native solid text: exact round trips of every kind of body the kernel builds, the written layout, the
// reader's refusals with their sentences, white space, number forms and size limits.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/io/native.hpp"
#include "cadkernel/ops/bodies.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/freeform.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/topo.hpp"
#include "fuzz/drivers.hpp"
#include "support/bodies.hpp"
#include "support/hand_built.hpp"
#include "support/nurbs_forms.hpp"

namespace {

using namespace cadkernel;
using geom::curve::Curve;
using geom::curve::PolyCurve;
using geom::nurbs::curve::NurbsCurve;
using geom::nurbs::surface::NurbsSurface;
using geom::surface::Surface;
using math::Frame;
using math::Vec3;
using profile::Profile;
using profile::Seg2;

// ---------------------------------------------------------------------------------------------------------
// Bit-for-bit comparison of two bodies, field by field (derived tables included), independent of the text.

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

struct Diff {
  std::string first;
  void note(bool same, const std::string& what) {
    if (!same && first.empty()) first = what;
  }
  void real(double a, double b, const std::string& what) { note(bits(a) == bits(b), what); }
  void vec(Vec3 a, Vec3 b, const std::string& what) {
    real(a.x, b.x, what + ".x");
    real(a.y, b.y, what + ".y");
    real(a.z, b.z, what + ".z");
  }
  void frame(const Frame& a, const Frame& b, const std::string& what) {
    vec(a.o, b.o, what + ".o");
    vec(a.x, b.x, what + ".x");
    vec(a.y, b.y, what + ".y");
    vec(a.z, b.z, what + ".z");
  }
  void reals(const std::vector<double>& a, const std::vector<double>& b, const std::string& what) {
    note(a.size() == b.size(), what + " size");
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) real(a[i], b[i], fmt::format("{}[{}]", what, i));
  }

  void surface(const Surface& a, const Surface& b, const std::string& what) {
    note(a.kind.index() == b.kind.index(), what + " kind");
    if (a.kind.index() != b.kind.index()) return;
    if (auto* p = a.as<Surface::Plane>()) frame(p->f, b.as<Surface::Plane>()->f, what);
    if (auto* p = a.as<Surface::Cylinder>()) {
      frame(p->f, b.as<Surface::Cylinder>()->f, what);
      real(p->r, b.as<Surface::Cylinder>()->r, what + ".r");
    }
    if (auto* p = a.as<Surface::Cone>()) {
      frame(p->f, b.as<Surface::Cone>()->f, what);
      real(p->r, b.as<Surface::Cone>()->r, what + ".r");
      real(p->a, b.as<Surface::Cone>()->a, what + ".a");
    }
    if (auto* p = a.as<Surface::Sphere>()) {
      frame(p->f, b.as<Surface::Sphere>()->f, what);
      real(p->r, b.as<Surface::Sphere>()->r, what + ".r");
    }
    if (auto* p = a.as<Surface::Torus>()) {
      frame(p->f, b.as<Surface::Torus>()->f, what);
      real(p->major, b.as<Surface::Torus>()->major, what + ".major");
      real(p->minor, b.as<Surface::Torus>()->minor, what + ".minor");
    }
    if (auto* p = a.as<Surface::Nurbs>()) {
      const NurbsSurface& x = *p->s;
      const NurbsSurface& y = *b.as<Surface::Nurbs>()->s;
      note(x.degree_u() == y.degree_u() && x.degree_v() == y.degree_v(), what + " degrees");
      reals(x.knots_u(), y.knots_u(), what + ".knots_u");
      reals(x.knots_v(), y.knots_v(), what + ".knots_v");
      note(x.ctrl().size() == y.ctrl().size() && x.weights().size() == y.weights().size(), what + " rows");
      for (std::size_t i = 0; i < std::min(x.ctrl().size(), y.ctrl().size()); ++i) {
        note(x.ctrl()[i].size() == y.ctrl()[i].size(), what + " row size");
        for (std::size_t j = 0; j < std::min(x.ctrl()[i].size(), y.ctrl()[i].size()); ++j)
          vec(x.ctrl()[i][j], y.ctrl()[i][j], fmt::format("{}.ctrl[{}][{}]", what, i, j));
      }
      for (std::size_t i = 0; i < std::min(x.weights().size(), y.weights().size()); ++i)
        reals(x.weights()[i], y.weights()[i], fmt::format("{}.weights[{}]", what, i));
    }
  }

  void curve(const Curve& a, const Curve& b, const std::string& what) {
    note(a.kind.index() == b.kind.index(), what + " kind");
    if (a.kind.index() != b.kind.index()) return;
    if (auto* p = a.as<Curve::Line>()) {
      vec(p->o, b.as<Curve::Line>()->o, what + ".o");
      vec(p->d, b.as<Curve::Line>()->d, what + ".d");
    }
    if (auto* p = a.as<Curve::Circle>()) {
      frame(p->f, b.as<Curve::Circle>()->f, what);
      real(p->r, b.as<Curve::Circle>()->r, what + ".r");
    }
    if (auto* p = a.as<Curve::Ellipse>()) {
      frame(p->f, b.as<Curve::Ellipse>()->f, what);
      real(p->a, b.as<Curve::Ellipse>()->a, what + ".a");
      real(p->b, b.as<Curve::Ellipse>()->b, what + ".b");
    }
    if (auto* p = a.as<Curve::Poly>()) {
      const PolyCurve& x = *p->c;
      const PolyCurve& y = *b.as<Curve::Poly>()->c;
      note(x.closed == y.closed, what + ".closed");
      note(x.pts.size() == y.pts.size(), what + " point count");
      for (std::size_t i = 0; i < std::min(x.pts.size(), y.pts.size()); ++i)
        vec(x.pts[i], y.pts[i], fmt::format("{}.pts[{}]", what, i));
      reals(x.cum, y.cum, what + ".cum");
      note(x.on.has_value() == y.on.has_value(), what + ".on");
      if (x.on && y.on) {
        surface(x.on->first, y.on->first, what + ".on.first");
        surface(x.on->second, y.on->second, what + ".on.second");
      }
    }
    if (auto* p = a.as<Curve::Nurbs>()) {
      const NurbsCurve& x = *p->c;
      const NurbsCurve& y = *b.as<Curve::Nurbs>()->c;
      note(x.degree == y.degree, what + ".degree");
      reals(x.knots, y.knots, what + ".knots");
      note(x.ctrl.size() == y.ctrl.size(), what + " control count");
      for (std::size_t i = 0; i < std::min(x.ctrl.size(), y.ctrl.size()); ++i)
        vec(x.ctrl[i], y.ctrl[i], fmt::format("{}.ctrl[{}]", what, i));
      reals(x.weights, y.weights, what + ".weights");
    }
  }

  void solid(const topo::Solid& a, const topo::Solid& b) {
    note(a.vertices.size() == b.vertices.size(), "vertex count");
    for (std::size_t i = 0; i < std::min(a.vertices.size(), b.vertices.size()); ++i)
      vec(a.vertices[i], b.vertices[i], fmt::format("vertex {}", i));
    note(a.edges.size() == b.edges.size(), "edge count");
    for (std::size_t i = 0; i < std::min(a.edges.size(), b.edges.size()); ++i) {
      const auto &x = a.edges[i], &y = b.edges[i];
      const std::string w = fmt::format("edge {}", i);
      curve(x.curve, y.curve, w);
      real(x.t0, y.t0, w + ".t0");
      real(x.t1, y.t1, w + ".t1");
      note(x.v0 == y.v0 && x.v1 == y.v1, w + " vertices");
    }
    note(a.faces.size() == b.faces.size(), "face count");
    for (std::size_t i = 0; i < std::min(a.faces.size(), b.faces.size()); ++i) {
      const auto &x = a.faces[i], &y = b.faces[i];
      const std::string w = fmt::format("face {}", i);
      surface(x.surface, y.surface, w);
      note(x.reversed == y.reversed, w + ".reversed");
      real(x.uv_center.x, y.uv_center.x, w + ".uv_center.x");
      real(x.uv_center.y, y.uv_center.y, w + ".uv_center.y");
      note(x.tag == y.tag, w + ".tag");
      note(x.loops == y.loops, w + ".loops");
    }
    real(a.gap, b.gap, "gap");
  }
};

std::string difference(const topo::Solid& a, const topo::Solid& b) {
  Diff d;
  d.solid(a, b);
  return d.first;
}

// ---------------------------------------------------------------------------------------------------------
// Bodies

topo::Solid solid_value(Result<topo::Solid> r) {
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().display());
  return r ? std::move(*r) : topo::Solid{};
}

Surface nurbs_surface(NurbsSurface s) { return Surface::Nurbs{std::make_shared<const NurbsSurface>(std::move(s))}; }

// A quarter of a sphere as an exact rational revolution: weights below 1.
NurbsSurface rational_patch() {
  const auto arc = NurbsCurve::from_circle_arc(Frame::new_({}, {0, 1, 0}, {1, 0, 0}), 2.0, 0.0, math::PI / 2);
  EXPECT_TRUE(arc.has_value());
  const auto s = NurbsSurface::revolve(*arc, {}, {0, 0, 1}, math::PI / 2);
  EXPECT_TRUE(s.has_value());
  return *s;
}

// Edges of every curve kind on a body the reader does not check for topology: polylines with and without
// the surfaces they lie on (one closed), an ellipse, a rational NURBS curve, odd reals, and a gap.
topo::Solid every_curve_kind() {
  topo::Solid s;
  s.vertices = {{0, 0, 0}, {1, 0, 0}, {0.1, -0.0, 1e-7}, {1e21, 5e-324, -2.5}};
  const Surface plane = support::plane_surface({0, 0, 0}, {0, 0, 1});
  const Surface cyl = Surface::Cylinder{Frame{}, 1.0};
  const std::vector<Vec3> pts{{1, 0, 0}, {0.6, 0.8, 0}, {0, 1, 0}};
  auto open_on = std::make_shared<const PolyCurve>(PolyCurve::new_(pts, false, std::pair{plane, cyl}));
  auto closed = std::make_shared<const PolyCurve>(PolyCurve::new_(pts, true, std::nullopt));
  const auto arc = NurbsCurve::from_circle_arc(Frame{}, 1.0, 0.0, 2.0);
  EXPECT_TRUE(arc.has_value());
  s.edges.push_back({Curve::Poly{open_on}, 0.0, open_on->total(), 1, 0});
  s.edges.push_back({Curve::Poly{closed}, 0.25, closed->total(), 0, 2});
  s.edges.push_back({Curve::Ellipse{Frame::new_({1, 2, 3}, {0, 1, 1}, {1, 0, 0}), 3.0, 0.5}, -1.0, 2.0, 2, 3});
  s.edges.push_back({Curve::Circle{Frame{}, 1.0}, -0.0, math::PI, 1, 1});
  s.edges.push_back({Curve::Nurbs{std::make_shared<const NurbsCurve>(*arc)}, arc->t0(), arc->t1(), 3, 0});
  s.edges.push_back({Curve::Line{{0, 0, 0}, {0, 0, 1}}, 0.0, 1.0, 0, 2});
  s.faces.push_back({nurbs_surface(rational_patch()), {{{0, true}, {1, false}}, {}}, {0.5, -0.0}, 7, true});
  s.faces.push_back({Surface::Cone{Frame{}, 1.0, 0.3}, {{{2, true}, {3, true}, {4, false}, {5, true}}}, {}, 0, false});
  s.faces.push_back(
      {Surface::Torus{Frame{}, 3.0, 1.0}, {}, {math::PI, 1e-300}, std::numeric_limits<std::uint64_t>::max(), false});
  s.gap = 1.25e-9;
  return s;
}

Profile rounded_slot() {
  auto p = Profile::new_(Frame{},
                         {Seg2::line({0, 0}, {4, 0}), Seg2::arc({4, 1}, 1, -math::PI / 2, math::PI),
                          Seg2::line({4, 2}, {0, 2}), Seg2::line({0, 2}, {0, 0})},
                         {});
  EXPECT_TRUE(p.has_value());
  return *p;
}

// Every kind of body the kernel's builders, operations and tests make, by name.
std::vector<std::pair<std::string, topo::Solid>> native_bodies() {
  auto out = support::named();
  out.emplace_back("empty", topo::Solid{});
  out.emplace_back("hand-built box", support::hand_box({0, 0, 0}, {1, 2, 3}));
  out.emplace_back("NURBS box", support::nurbs_box({0, 0, 0}, {2, 1, 1}));
  out.emplace_back("NURBS form of a cylinder", support::nurbs_form(support::cylinder(1.0, 2.0)));
  out.emplace_back("every curve kind", every_curve_kind());
  out.emplace_back("cone", solid_value(ops::primitives::make_cone(Frame{}, 2.0, 0.5, 3.0)));
  out.emplace_back("primitive torus",
                   solid_value(ops::primitives::make_torus(Frame::new_({1, 1, 1}, {1, 1, 0}, {0, 0, 1}), 5, 1)));
  out.emplace_back("extruded slot", solid_value(ops::sweep::extrude(rounded_slot(), 1.5)));
  out.emplace_back("sheet from a profile", solid_value(ops::bodies::sheet_from_profile(rounded_slot())));
  out.emplace_back("rational sheet", solid_value(ops::bodies::sheet_from_surface(rational_patch())));
  auto moved = rounded_slot();
  moved.frame = Frame::new_({0, 0, 3}, {0, 0, 1}, {1, 0, 0});
  out.emplace_back("loft", solid_value(ops::freeform::loft(std::vector<Profile>{rounded_slot(), moved})));
  // Crossing cylinders meet along curves that are no conics.
  const auto c1 = solid_value(ops::primitives::make_cylinder(Frame::new_({0, 0, -3}, {0, 0, 1}, {1, 0, 0}), 1.0, 6.0));
  const auto c2 = solid_value(ops::primitives::make_cylinder(Frame::new_({-3, 0.3, 0}, {1, 0, 0}, {0, 1, 0}), 0.8, 6.0));
  out.emplace_back("crossing cylinders", solid_value(ops::boolean::union_(c1, c2)));
  return out;
}

TEST(NativeFormat, EveryBodyReadsBackBitForBitAndWritesTheSameBytes) {
  bool some_poly_on = false;
  for (const auto& [name, solid] : native_bodies()) {
    for (const auto& e : solid.edges)
      if (auto* p = e.curve.as<Curve::Poly>()) some_poly_on = some_poly_on || p->c->on.has_value();
    const std::string text = io::native::write(solid);
    const auto back = io::native::read(text);
    ASSERT_TRUE(back.has_value()) << name << ": " << back.error().display();
    EXPECT_EQ(difference(solid, *back), "") << name;
    EXPECT_EQ(io::native::write(*back), text) << name;
  }
  EXPECT_TRUE(some_poly_on);
}

TEST(NativeFormat, WrittenLayout) {
  EXPECT_EQ(io::native::write(topo::Solid{}), "cadkernel 1\nvertices 0\nedges 0\nfaces 0\n");
  const auto empty = io::native::read("cadkernel 1\nvertices 0\nedges 0\nfaces 0\n");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->vertices.empty() && empty->edges.empty() && empty->faces.empty());
  EXPECT_EQ(bits(empty->gap), bits(0.0));

  topo::Solid s;
  s.vertices = {{0, -0.0, 1e-7}, {1e21, 0.1, -2.5}};
  auto poly = std::make_shared<const PolyCurve>(PolyCurve::new_(
      {{0, 0, 0}, {1, 0, 0}}, true, std::pair{Surface(Surface::Plane{Frame{}}), Surface(Surface::Sphere{Frame{}, 2})}));
  s.edges.push_back({Curve::Line{{0, 0, 0}, {1, 0, 0}}, 0.0, 1.5, 0, 1});
  s.edges.push_back({Curve::Poly{poly}, 0.0, 2.0, 1, 0});
  const auto nc = NurbsCurve::new_(1, {0, 0, 1, 1}, {{0, 0, 0}, {1, 1, 1}}, {1, 0.5});
  ASSERT_TRUE(nc.has_value());
  s.edges.push_back({Curve::Nurbs{std::make_shared<const NurbsCurve>(*nc)}, 0.0, 1.0, 0, 0});
  const auto ns = NurbsSurface::new_(1, 1, {0, 0, 1, 1}, {0, 0, 1, 1}, {{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}}},
                                     {{1, 1}, {1, 2}});
  ASSERT_TRUE(ns.has_value());
  s.faces.push_back({Surface::Cylinder{Frame{}, 3}, {{{0, true}, {1, false}}, {{2, true}}}, {0.5, -1}, 12, true});
  s.faces.push_back({nurbs_surface(*ns), {}, {}, 0, false});
  s.gap = 0.001;
  EXPECT_EQ(io::native::write(s),
            "cadkernel 1\n"
            "vertices 2\n"
            "0 -0 0.0000001\n"
            "1000000000000000000000 0.1 -2.5\n"
            "edges 3\n"
            "line 0 0 0 1 0 0 0 1.5 0 1\n"
            "poly 1 2 0 0 0 1 0 0 on plane 0 0 0 1 0 0 0 1 0 0 0 1 sphere 0 0 0 1 0 0 0 1 0 0 0 1 2 0 2 1 0\n"
            "nurbscurve 1 2 4 0 0 1 1 0 0 0 1 1 1 1 0.5 0 1 0 0\n"
            "faces 2\n"
            "cylinder 0 0 0 1 0 0 0 1 0 0 0 1 3 1 0.5 -1 12 2 2 +0 -1 1 +2\n"
            "nurbs 1 1 2 2 4 4 0 0 1 1 0 0 1 1 0 0 0 0 1 0 1 0 0 1 1 0 1 1 1 2 0 0 0 0 0\n"
            "gap 0.001\n");
}

TEST(NativeFormat, GapLine) {
  topo::Solid s;
  for (double gap : {0.0, -0.0, -1.0, std::nan("")}) {
    s.gap = gap;
    EXPECT_EQ(io::native::write(s), "cadkernel 1\nvertices 0\nedges 0\nfaces 0\n") << gap;
  }
  const std::string head = "cadkernel 1 vertices 0 edges 0 faces 0 ";
  const auto inf = io::native::read(head + "gap inf");
  ASSERT_TRUE(inf.has_value());
  EXPECT_EQ(inf->gap, std::numeric_limits<double>::infinity());
  const auto trailing = io::native::read(head + "gap 0.5 whatever follows @@");
  ASSERT_TRUE(trailing.has_value());
  EXPECT_EQ(trailing->gap, 0.5);
  const auto nan = io::native::read(head + "gap NaN");
  ASSERT_TRUE(nan.has_value());
  EXPECT_TRUE(std::isnan(nan->gap));
}

// Line structure and the kind of white space do not matter to the reader.
TEST(NativeFormat, AnyWhiteSpaceSeparatesTokens) {
  const topo::Solid s = every_curve_kind();
  const std::string text = io::native::write(s);
  auto replaced = [&](const std::string& space, bool lines_too) {
    std::string out;
    for (char c : text) {
      if (c == ' ' || (lines_too && c == '\n'))
        out += space;
      else
        out += c;
    }
    return out;
  };
  const std::vector<std::pair<std::string, std::string>> forms = {
      {"one line", replaced(" ", true)},
      {"tabs", replaced("\t", false)},
      {"no-break spaces", replaced("\u00A0", true)},
      {"carriage returns and form feeds", replaced("\r\n\f\v", true)},
      {"wide spaces", replaced("\u3000\u2003\u205F", false)},
      {"next line, ogham, separators", replaced("\u0085\u1680\u2028\u2029\u202F\u200A", true)},
      {"leading and trailing space", "  \n\t" + text + " \u00A0\n\n"},
  };
  for (const auto& [what, form] : forms) {
    const auto back = io::native::read(form);
    ASSERT_TRUE(back.has_value()) << what << ": " << back.error().display();
    EXPECT_EQ(io::native::write(*back), text) << what;
  }
  // A character that merely looks like space (U+200B zero width) is part of a token.
  const auto zw = io::native::read("cadkernel\u200B1");
  ASSERT_FALSE(zw.has_value());
  EXPECT_EQ(zw.error().message(), "native format: expected `cadkernel`, found `cadkernel\u200B1`");
}

// Reals read in any standard decimal form, counts only as unsigned decimals.
TEST(NativeFormat, NumberForms) {
  struct Case {
    std::string token;
    double value;
  };
  const std::vector<Case> reals = {
      {"1", 1.0},        {"+1.5", 1.5},          {"-.5", -0.5},      {"5.", 5.0},         {"1e3", 1000.0},
      {"1E+3", 1000.0},  {"25e-1", 2.5},         {"-0", -0.0},       {"0.0000001", 1e-7}, {"1e-400", 0.0},
      {"-1e-400", -0.0}, {"4.9e-324", 4.9e-324}, {"00012.50", 12.5},
  };
  for (const auto& c : reals) {
    const auto r = io::native::read("cadkernel 1 vertices 1 " + c.token + " 0 0 edges 0 faces 0");
    ASSERT_TRUE(r.has_value()) << c.token << ": " << r.error().display();
    EXPECT_EQ(bits(r->vertices[0].x), bits(c.value)) << c.token;
  }
  for (std::string token : {"1e400", "inf", "-Infinity", "nan", "NAN", "-1e999999999999999999999"}) {
    const auto r = io::native::read("cadkernel 1 vertices 1 " + token + " 0 0 edges 0 faces 0");
    ASSERT_FALSE(r.has_value()) << token;
    EXPECT_EQ(r.error().message(), "native format: non-finite number") << token;
  }
  for (std::string token :
       {".", "e5", "1e", "1e+", "0x10", "1,5", "1..2", "--1", "+-1", "nan(1)", "infinit", "1.5.", "+"}) {
    const auto r = io::native::read("cadkernel 1 vertices 1 " + token + " 0 0 edges 0 faces 0");
    ASSERT_FALSE(r.has_value()) << token;
    EXPECT_EQ(r.error().message(), fmt::format("native format: bad number `{}`", token));
  }
}

TEST(NativeFormat, RefusalsWithTheirSentences) {
  const std::string box = io::native::write(support::unit_cube());
  const std::string head = "cadkernel 1 vertices 2 0 0 0 1 0 0 edges 1 line 0 0 0 1 0 0 0 1 0 1 faces 1 ";
  const std::string plane = "plane 0 0 0 1 0 0 0 1 0 0 0 1 ";
  struct Case {
    std::string what;
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"empty text", "", "unexpected end of file"},
      {"only space", " \n\t ", "unexpected end of file"},
      {"cut short", box.substr(0, box.size() / 2), "unexpected end of file"},
      {"missing gap value", "cadkernel 1 vertices 0 edges 0 faces 0 gap", "unexpected end of file"},
      {"wrong header word", "CADKERNEL 1", "expected `cadkernel`, found `CADKERNEL`"},
      {"version 2", "cadkernel 2 vertices 0 edges 0 faces 0", "unsupported version 2"},
      {"version 0", "cadkernel 0", "unsupported version 0"},
      {"real version", "cadkernel 1.0", "bad number `1.0`"},
      {"version past 32 bits", "cadkernel 4294967297", "bad number `4294967297`"},
      {"negative version", "cadkernel -1", "bad number `-1`"},
      {"vertices word", "cadkernel 1 vertex 0", "expected `vertices`, found `vertex`"},
      {"edges word", "cadkernel 1 vertices 0 faces 0", "expected `edges`, found `faces`"},
      {"faces word", "cadkernel 1 vertices 0 edges 0 gap 1", "expected `faces`, found `gap`"},
      {"count past 64 bits", "cadkernel 1 vertices 18446744073709551616", "bad number `18446744073709551616`"},
      {"signed count", "cadkernel 1 vertices -0", "bad number `-0`"},
      {"infinite vertex", "cadkernel 1 vertices 1 0 inf 0", "non-finite number"},
      {"vertex index out of range", "cadkernel 1 vertices 1 0 0 0 edges 1 line 0 0 0 1 0 0 0 1 0 1 faces 0",
       "edge references a missing vertex"},
      {"unknown curve", "cadkernel 1 vertices 0 edges 1 spiral 1", "unknown curve `spiral`"},
      {"unknown surface", head + "cone2 1", "unknown surface `cone2`"},
      {"non-finite edge range", "cadkernel 1 vertices 2 0 0 0 1 0 0 edges 1 line 0 0 0 1 0 0 0 nan 0 1",
       "non-finite number"},
      {"non-finite radius", "cadkernel 1 vertices 0 edges 1 circle 0 0 0 1 0 0 0 1 0 0 0 1 -inf", "non-finite number"},
      {"poly surfaces word", "cadkernel 1 vertices 0 edges 1 poly 0 2 0 0 0 1 0 0 some",
       "expected none/on, found `some`"},
      {"poly with one point", "cadkernel 1 vertices 0 edges 1 poly 0 1 0 0 0 none", "polyline needs two points"},
      {"poly with no point, bad word first", "cadkernel 1 vertices 0 edges 1 poly 0 0 nil",
       "expected none/on, found `nil`"},
      {"poly on a bad surface",
       "cadkernel 1 vertices 0 edges 1 poly 0 2 0 0 0 1 0 0 on plane 0 0 0 1 0 0 0 1 0 0 0 1 cube",
       "unknown surface `cube`"},
      {"flag 256", head + plane + "256", "bad number `256`"},
      {"flag -1", head + plane + "-1", "bad number `-1`"},
      {"coedge without sign", head + plane + "0 0 0 0 1 1 5", "bad coedge `5`"},
      {"coedge with letters", head + plane + "0 0 0 0 1 1 +x", "bad coedge `+x`"},
      {"bare sign", head + plane + "0 0 0 0 1 1 +", "bad coedge `+`"},
      {"coedge index E", head + plane + "0 0 0 0 1 1 -1", "bad coedge `-1`"},
      {"coedge index past 64 bits", head + plane + "0 0 0 0 1 1 +18446744073709551616",
       "bad coedge `+18446744073709551616`"},
      {"coedge with a minus after the sign", head + plane + "0 0 0 0 1 1 +-0", "bad coedge `+-0`"},
      {"text after the faces", "cadkernel 1 vertices 0 edges 0 faces 0 gaps 1", "unexpected `gaps` after the faces"},
      {"knots out of order", "cadkernel 1 vertices 0 edges 1 nurbscurve 1 2 4 0 1 0.5 1 0 0 0 1 0 0 1 1",
       "knots must be non-decreasing"},
      {"curve degree 2^64 - 1", "cadkernel 1 vertices 0 edges 1 nurbscurve 18446744073709551615 1 1 0 0 0 0 1",
       "degree must be at most 32"},
      {"curve degree as large as the point count",
       "cadkernel 1 vertices 0 edges 1 nurbscurve 2 2 5 0 0 0 1 1 0 0 0 1 0 0 1 1",
       "degree 2 needs at least 3 control points, got 2"},
      {"zero weight", "cadkernel 1 vertices 0 edges 1 nurbscurve 1 2 4 0 0 1 1 0 0 0 1 0 0 1 0",
       "weights must be finite and positive"},
      {"surface degree 2^64 - 1", head + "nurbs 18446744073709551615 1 1 2 1 4 0 0 0 1 1 0 0 0 0 1 0 1 1",
       "u: degree must be at most 32"},
      {"non-finite surface weight", head + "nurbs 1 1 2 2 4 4 0 0 1 1 0 0 1 1 0 0 0 0 1 0 1 0 0 1 1 0 1 1 1 nan",
       "non-finite number"},
  };
  for (const auto& c : cases) {
    const auto r = io::native::read(c.text);
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error().kind(), Error::Kind::InvalidInput) << c.what;
    EXPECT_EQ(r.error().message(), "native format: " + c.message) << c.what;
  }
  EXPECT_EQ(io::native::read("").error().display(), "invalid input: native format: unexpected end of file");
}

TEST(NativeFormat, FlagsAndSignedCountsThatRead) {
  const std::string head = "cadkernel +1 vertices +2 0 0 0 1 0 0 edges +1 line 0 0 0 1 0 0 0 1 +0 +1 faces 3 ";
  const std::string plane = "plane 0 0 0 1 0 0 0 1 0 0 0 1 ";
  const auto r = io::native::read(head + plane + "2 0 0 +7 1 2 +0 -0 " + plane + "1 0 0 0 0 " + plane +
                                  "255 0 0 18446744073709551615 1 1 ++0");
  ASSERT_TRUE(r.has_value()) << r.error().display();
  EXPECT_FALSE(r->faces[0].reversed);
  EXPECT_TRUE(r->faces[1].reversed);
  EXPECT_FALSE(r->faces[2].reversed);
  EXPECT_EQ(r->faces[0].tag, 7u);
  EXPECT_EQ(r->faces[2].tag, std::numeric_limits<std::uint64_t>::max());
  const std::vector<topo::Coedge> loop{{0, true}, {0, false}};
  EXPECT_EQ(r->faces[0].loops[0], loop);
  EXPECT_EQ(r->faces[2].loops[0], (std::vector<topo::Coedge>{{0, true}}));
}

// Size limits are applied to the declared counts before any list is read, so a damaged count fails at once.
TEST(NativeFormat, NurbsSizeLimits) {
  const std::string curve = "cadkernel 1 vertices 0 edges 1 nurbscurve 3 ";
  const std::string surface = "cadkernel 1 vertices 0 edges 0 faces 1 nurbs 3 3 ";
  struct Case {
    std::string what;
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"curve points past the limit", curve + "1048577 8", "NURBS curve too large"},
      {"curve points at the limit", curve + "1048576 8", "unexpected end of file"},
      {"curve knots past the limit", curve + "4 2097153", "NURBS curve too large"},
      {"curve knots at the limit", curve + "4 2097152", "unexpected end of file"},
      {"huge curve counts", curve + "18446744073709551615 18446744073709551615", "NURBS curve too large"},
      {"surface grid past the limit", surface + "1025 1024 8 8", "NURBS surface too large"},
      {"surface grid at the limit", surface + "1024 1024 8 8", "unexpected end of file"},
      {"surface grid product wrapping", surface + "4294967296 4294967297 8 8", "NURBS surface too large"},
      {"surface grid product wrapping to a small value", surface + "9223372036854775808 2 8 8",
       "NURBS surface too large"},
      {"surface knots past the limit", surface + "4 4 1048577 1048576", "NURBS surface too large"},
      {"surface knots at the limit", surface + "4 4 1048576 1048576", "unexpected end of file"},
      {"surface knot sum wrapping", surface + "4 4 18446744073709551615 2", "NURBS surface too large"},
      {"surface knot sum wrapping the other way", surface + "4 4 2 18446744073709551615", "NURBS surface too large"},
      {"empty grid, huge columns", surface + "0 18446744073709551615 0 0",
       "u: degree 3 needs at least 4 control points, got 0"},
  };
  for (const auto& c : cases) {
    const auto r = io::native::read(c.text);
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error().message(), "native format: " + c.message) << c.what;
  }
}

// Damaged texts (tokens dropped, doubled, swapped or replaced by extreme values, bytes changed) are refused
// with a sentence or read into a solid whose text reads back; nothing crashes.
TEST(NativeFormat, DamagedTextsNeverCrash) {
  std::mt19937_64 rng(38);
  const std::vector<std::string> extremes = {"18446744073709551615",
                                             "1048577",
                                             "-1",
                                             "nan",
                                             "inf",
                                             "1e308",
                                             "+",
                                             "-0",
                                             "4.9e-324",
                                             "on",
                                             "none",
                                             "gap",
                                             "nurbs",
                                             "poly",
                                             "+99"};
  std::vector<std::string> seeds;
  for (const auto& [name, solid] : native_bodies())
    if (solid.faces.size() < 40) seeds.push_back(io::native::write(solid));
  for (int round = 0; round < 1500; ++round) {
    std::string text = seeds[rng() % seeds.size()];
    std::vector<std::string> tokens;
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t end = std::min(text.find_first_of(" \n", at), text.size());
      tokens.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    for (int k = 0; k < 1 + static_cast<int>(rng() % 3); ++k) {
      const std::size_t i = rng() % tokens.size(), j = rng() % tokens.size();
      switch (rng() % 5) {
        case 0:
          tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(i));
          break;
        case 1:
          tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(i), tokens[j]);
          break;
        case 2:
          std::swap(tokens[i], tokens[j]);
          break;
        case 3:
          tokens[i] = extremes[rng() % extremes.size()];
          break;
        default:
          if (!tokens[i].empty()) tokens[i][rng() % tokens[i].size()] = static_cast<char>(rng() % 256);
      }
      if (tokens.empty()) tokens.push_back("cadkernel");
    }
    std::string damaged;
    for (const auto& t : tokens) damaged += t + " ";
    const std::vector<std::uint8_t> bytes(damaged.begin(), damaged.end());
    ASSERT_EQ(fuzz::native_text(bytes), "") << damaged;
  }
}

}  // namespace
