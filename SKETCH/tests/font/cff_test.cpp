// CFF tables and Type 2 charstrings on fonts built byte by byte: table errors, widths and hints,
// curve operators, subroutines, limits and CID-keyed font DICT choice.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "font/fixture.hpp"
#include "ombric_sketch/font.hpp"

namespace {

using namespace font_fixture;
using ombric_sketch::font::Contour;
using ombric_sketch::font::Font;
using ombric_sketch::font::Outline;
using ombric_sketch::model::Vec2;

const std::string cff_prefix = "Unsupported or corrupt font: ";

constexpr unsigned RMOVETO = 21, hmoveto = 22, vmoveto = 4, rlineto = 5, hlineto = 6, vlineto = 7, rrcurveto = 8,
                   callsubr = 10, ret = 11, endchar = 14, hstem = 1, vstem = 3, hintmask = 19, cntrmask = 20,
                   rcurveline = 24, rlinecurve = 25, vvcurveto = 26, hhcurveto = 27, callgsubr = 29, vhcurveto = 30,
                   hvcurveto = 31, hflex = 0x0C22, flex = 0x0C23, hflex1 = 0x0C24, flex1 = 0x0C25;

// The outline of glyph 0 of a font with this one charstring, or its error.
std::expected<Outline, std::string> run(const Bytes& charstring, std::vector<Bytes> local = {},
                                        std::vector<Bytes> global = {}) {
  CffFont f;
  f.charstrings = {charstring};
  f.local_subrs = std::move(local);
  f.global_subrs = std::move(global);
  auto font = Font::parse(f.build(), 0);
  if (!font) return std::unexpected("parse: " + font.error());
  return font->outline_at(0, 0);
}

// On-curve points (even positions) of every contour, in font units at 1000 units per em.
std::vector<Vec2> ends(const Outline& o) {
  std::vector<Vec2> v;
  for (const Contour& c : o)
    for (std::size_t i = 0; i < c.size(); i += 2)
      v.push_back({std::round(c[i].x * 1e9) / 1e6, std::round(c[i].y * 1e9) / 1e6});
  return v;
}

// Whether `want` appears in order among the on-curve points.
bool passes_through(const Outline& o, const std::vector<Vec2>& want) {
  const std::vector<Vec2> e = ends(o);
  std::size_t k = 0;
  for (const Vec2& p : e)
    if (k < want.size() && std::abs(p.x - want[k].x) < 1e-6 && std::abs(p.y - want[k].y) < 1e-6) ++k;
  return k == want.size();
}

TEST(CffTable, ParseErrors) {
  auto with_table = [](Bytes table) {
    Tables t = CffFont{}.tables();
    t[0].second = std::move(table);
    return sfnt(t, "OTTO");
  };
  const Bytes good = CffFont{}.table();
  // The Name INDEX starts at 4: count 1, offSize at 6, offsets at 7.
  Bytes bad_size = good;
  bad_size[6] = 5;
  Bytes decreasing = good;
  decreasing[7 + 3] = 3;  // first offset 3, second 2
  Bytes huge_offset = good;
  huge_offset[7 + 4 + 3] = 0xFF;  // the data area leaves the file
  CffFont type1;
  type1.top_extra = Cs{}.n(1).op(0x0C06);
  CffFont no_type_operand;
  no_type_operand.top_extra = Cs{}.op(0x0C06);
  CffFont two_char_strings;
  two_char_strings.top_extra = Cs{}.n(5);  // joins the generated CharStrings operand
  CffFont bad_operand;
  bad_operand.top_extra = Bytes{22};
  CffFont one_private;
  one_private.top_extra = Cs{}.n(5).op(18);  // the first Private entry is the one read
  CffFont far_char_strings;
  far_char_strings.top_extra = Bytes{30, 0x1B, 0x30, 0x0F, 17};  // 1E300 saturates, then the sum overflows
  Bytes empty_top = good;
  {
    // Replace the Top DICT INDEX with an empty one.
    const std::size_t top = 4 + cff_index({Bytes{'T'}}).size();
    const std::size_t size = cff_index({Bytes(100, 0)}).size();
    (void)size;
    Bytes t(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(top));
    t.insert(t.end(), {0, 0});
    t.insert(t.end(), {0, 0, 0, 0});  // empty String and Global Subrs INDEXes
    empty_top = t;
  }
  const struct {
    const char* name;
    Bytes font;
    std::string error;
  } cases[] = {
      {"offset size 5", with_table(bad_size), cff_prefix + "CFF offset size"},
      {"decreasing offsets", with_table(decreasing), cff_prefix + "CFF index offsets"},
      {"data past the end", with_table(huge_offset), cff_prefix + "read past the end"},
      {"charstring type 1", type1.build(), cff_prefix + "CFF charstring type"},
      {"charstring type without operand", no_type_operand.build(), cff_prefix + "CFF charstring type"},
      {"CharStrings with two operands", two_char_strings.build(), cff_prefix + "CFF CharStrings"},
      {"reserved operand byte", bad_operand.build(), cff_prefix + "CFF operand"},
      {"Private with one operand", one_private.build(), cff_prefix + "CFF Private"},
      {"CharStrings offset 1e300", far_char_strings.build(), "overflow"},
      {"empty Top DICT INDEX", with_table(empty_top), cff_prefix + "CFF index"},
  };
  for (const auto& c : cases) {
    auto font = Font::parse(c.font, 0);
    ASSERT_FALSE(font) << c.name;
    EXPECT_EQ(font.error(), c.error) << c.name;
  }
  // No CharStrings entry at all.
  Bytes none = good;
  for (std::size_t i = 0; i + 5 < none.size(); ++i)
    if (none[i] == 29 && none[i + 5] == 17) none[i + 5] = 13;  // the entry becomes an unread operator
  EXPECT_EQ(Font::parse(with_table(none), 0).error(), cff_prefix + "CFF CharStrings");
}

TEST(CffTable, DictAndNumbers) {
  const struct {
    Bytes bytes;
    std::vector<double> operands;
  } cases[] = {
      {{139, 0}, {0}},
      {{32, 246, 0}, {-107, 107}},
      {{247, 0, 250, 255, 0}, {108, 1131}},
      {{251, 0, 254, 255, 0}, {-108, -1131}},
      {{28, 0x80, 0x00, 29, 0x7F, 0xFF, 0xFF, 0xFF, 0}, {-32768, 2147483647}},
      {{30, 0xE2, 0xA2, 0x5C, 0x3F, 0}, {-2.25e-3}},  // -2.25E-3
      {{30, 0x1B, 0x3F, 0}, {1e3}},
      {{30, 0xAA, 0xFF, 0}, {0}},  // ".." does not read as a number
      {{30, 0x0F, 0}, {0}},
  };
  for (const auto& c : cases) {
    auto entries = Font::dict(c.bytes, 0, c.bytes.size());
    ASSERT_TRUE(entries) << entries.error();
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ((*entries)[0].op, 0);
    EXPECT_EQ((*entries)[0].operands, c.operands);
  }
  const Bytes ops{1, 2, 12, 7, 139, 139};  // 12 7 is one operator; operands after the last operator are dropped
  auto entries = Font::dict(ops, 0, ops.size() - 1);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[2].op, 0x0C07);
  for (const unsigned b : {22u, 27u, 31u, 255u}) {
    const Bytes bad{static_cast<std::uint8_t>(b), 0};
    EXPECT_EQ(Font::dict(bad, 0, 2).error(), cff_prefix + "CFF operand") << b;
  }
  EXPECT_EQ(Font::dict(Bytes{247}, 0, 1).error(), cff_prefix + "read past the end");
  EXPECT_EQ(Font::dict(Bytes{30, 0x11}, 0, 2).error(), cff_prefix + "read past the end");
  EXPECT_EQ(Font::cff_number(Bytes{}, 31, 0).error(), cff_prefix + "CFF operand");
}

TEST(Charstring, WidthsAndHints) {
  const struct {
    const char* name;
    Cs cs;
    Vec2 start;
  } cases[] = {
      {"rmoveto with a width", Cs{}.ns({50, 10, 20}).op(RMOVETO), {10, 20}},
      {"rmoveto without", Cs{}.ns({10, 20}).op(RMOVETO), {10, 20}},
      {"hmoveto with a width", Cs{}.ns({50, 10}).op(hmoveto), {10, 0}},
      {"vmoveto without", Cs{}.ns({10}).op(vmoveto), {0, 10}},
      // Five hstem operands: a width and two stems; a vstem makes three: the hintmask skips one byte.
      {"hintmask after 3 stems",
       Cs{}.ns({50, 1, 2, 3, 4}).op(hstem).ns({5, 6}).op(vstem).op(hintmask).raw({0}).ns({10, 20}).op(RMOVETO),
       {10, 20}},
      // Nine stems (one pair given to the hintmask itself): two mask bytes.
      {"hintmask after 9 stems",
       Cs{}.ns({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14})
           .op(hstem)
           .ns({15, 16, 17, 18})
           .op(hintmask)
           .raw({0, 0})
           .ns({10, 20})
           .op(RMOVETO),
       {10, 20}},
      {"cntrmask with a width", Cs{}.ns({50, 1, 2}).op(cntrmask).raw({0}).ns({10, 20}).op(RMOVETO), {10, 20}},
      {"later operators take no width", Cs{}.ns({50, 1, 2}).op(vstem).ns({10, 20}).op(RMOVETO), {10, 20}},
  };
  for (const auto& c : cases) {
    Cs cs = c.cs;
    cs.ns({100, 0}).op(rlineto).op(endchar);
    auto o = run(cs);
    ASSERT_TRUE(o) << c.name << ": " << o.error();
    ASSERT_EQ(o->size(), 1u) << c.name;
    EXPECT_NEAR((*o)[0][0].x * 1000, c.start.x, 1e-9) << c.name;
    EXPECT_NEAR((*o)[0][0].y * 1000, c.start.y, 1e-9) << c.name;
  }
  // endchar with a width (one operand) and the accent form (four) draw nothing more.
  EXPECT_EQ(run(Cs{}.ns({10, 20}).op(RMOVETO).ns({30, 0}).op(rlineto).n(5).op(endchar))->size(), 1u);
  EXPECT_EQ(run(Cs{}.ns({10, 20}).op(RMOVETO).ns({30, 0}).op(rlineto).ns({1, 2, 3, 4}).op(endchar))->size(), 1u);
}

TEST(Charstring, LinesAndCurves) {
  const struct {
    const char* name;
    Cs cs;
    std::vector<Vec2> through;
  } cases[] = {
      {"rlineto pairs", Cs{}.ns({10, 0, 0, 10, -5, 3}).op(rlineto), {{0, 0}, {10, 0}, {10, 10}, {5, 13}}},
      {"hlineto alternates", Cs{}.ns({10, 20, 30}).op(hlineto), {{10, 0}, {10, 20}, {40, 20}}},
      {"vlineto alternates", Cs{}.ns({10, 20, 30}).op(vlineto), {{0, 10}, {20, 10}, {20, 40}}},
      {"rrcurveto", Cs{}.ns({10, 0, 10, 10, 0, 10, 0, 10, -10, 10, -10, 0}).op(rrcurveto), {{20, 20}, {0, 40}}},
      {"rcurveline", Cs{}.ns({10, 0, 10, 10, 0, 10, 5, 5}).op(rcurveline), {{20, 20}, {25, 25}}},
      {"rlinecurve", Cs{}.ns({5, 0, 0, 5, 10, 0, 10, 10, 0, 10}).op(rlinecurve), {{5, 0}, {5, 5}, {25, 25}}},
      {"vvcurveto with dx1", Cs{}.ns({3, 10, 10, 10, 10, 20, 5, 5, 5}).op(vvcurveto), {{13, 30}, {18, 60}}},
      {"hhcurveto with dy1", Cs{}.ns({3, 10, 10, 10, 10}).op(hhcurveto), {{30, 13}}},
      {"hvcurveto", Cs{}.ns({10, 10, 10, 10, 20, 20, 20, 20}).op(hvcurveto), {{20, 20}, {60, 60}}},
      {"hvcurveto with last dy", Cs{}.ns({10, 10, 10, 10, 7}).op(hvcurveto), {{27, 20}}},
      {"vhcurveto with last dx", Cs{}.ns({10, 10, 10, 10, 20, 20, 20, 20, 7}).op(vhcurveto), {{20, 20}, {67, 60}}},
      {"hflex", Cs{}.ns({10, 10, 10, 10, 10, 10, 10}).op(hflex), {{30, 10}, {60, 0}}},
      {"flex", Cs{}.ns({10, 0, 10, 10, 10, 0, 10, 0, 10, -10, 10, 0, 50}).op(flex), {{30, 10}, {60, 0}}},
      {"hflex1", Cs{}.ns({10, 5, 10, 5, 10, 10, 10, -3, 10}).op(hflex1), {{30, 10}, {60, 0}}},
      {"flex1 wide", Cs{}.ns({10, 5, 10, 5, 10, 0, 10, -2, 10, -3, 10}).op(flex1), {{30, 10}, {60, 0}}},
      {"flex1 tall", Cs{}.ns({5, 10, 5, 10, 0, 10, -2, 10, -3, 10, 10}).op(flex1), {{10, 30}, {0, 60}}},
      {"incomplete groups ignored", Cs{}.ns({10, 0, 7}).op(rlineto).ns({1, 2, 3}).op(rrcurveto), {{10, 0}}},
  };
  for (const auto& c : cases) {
    Cs cs;
    cs.ns({0, 0}).op(RMOVETO);
    cs.b.insert(cs.b.end(), c.cs.b.begin(), c.cs.b.end());
    cs.op(endchar);
    auto o = run(cs);
    ASSERT_TRUE(o) << c.name << ": " << o.error();
    ASSERT_EQ(o->size(), 1u) << c.name;
    EXPECT_TRUE(passes_through(*o, c.through)) << c.name;
    const Contour& k = (*o)[0];
    EXPECT_TRUE(k.size() % 2 == 1 && k.front() == k.back()) << c.name;
  }
}

TEST(Charstring, CurvePieces) {
  // P1 = P0 + a, P2 = P1 + b, P3 = P2 + c along x: the third difference has length |2b - a - c|.
  const struct {
    int a, b, c;
    std::size_t pieces;
  } cases[] = {{0, 1, 1, 1}, {0, 2000, 0, 13}, {-20000, 30000, -20000, 16}, {100, 100, 100, 1}};
  for (const auto& k : cases) {
    auto o = run(Cs{}.ns({0, 0}).op(RMOVETO).ns({k.a, 0, k.b, 0, k.c, 0}).op(rrcurveto).op(endchar));
    ASSERT_TRUE(o) << o.error();
    ASSERT_EQ(o->size(), 1u);
    // The start, two points per piece, and the closing line back to the start.
    EXPECT_EQ((*o)[0].size(), 1 + 2 * k.pieces + 2) << k.b;
  }
}

TEST(Charstring, ContoursAndEnds) {
  // Without endchar the contours still close; a moveto right after a moveto drops the one-point contour.
  auto open_end = run(Cs{}.ns({0, 0}).op(RMOVETO).ns({10, 0, 0, 10}).op(rlineto));
  ASSERT_TRUE(open_end);
  ASSERT_EQ(open_end->size(), 1u);
  EXPECT_EQ((*open_end)[0].size(), 7u);
  auto two_moves = run(Cs{}.ns({5, 5}).op(RMOVETO).ns({10, 10}).op(RMOVETO).ns({10, 0}).op(rlineto).op(endchar));
  ASSERT_TRUE(two_moves);
  ASSERT_EQ(two_moves->size(), 1u);
  EXPECT_EQ((*two_moves)[0][0], (Vec2{0.015, 0.015}));
  auto two = run(
      Cs{}.ns({0, 0}).op(RMOVETO).ns({10, 0}).op(rlineto).ns({20, 0}).op(RMOVETO).ns({0, 10}).op(rlineto).op(endchar));
  ASSERT_TRUE(two);
  EXPECT_EQ(two->size(), 2u);
  // Bytes after endchar are never read.
  EXPECT_TRUE(run(Cs{}.op(endchar).raw({0, 0, 0})).has_value());
}

TEST(Charstring, Errors) {
  std::vector<int> many(48, 1);
  Cs full;
  for (int v : many) full.n(v);
  full.op(rlineto);
  Cs over = full;
  over.b.insert(over.b.begin(), 139);
  Cs flood;
  for (int i = 0; i < 100000; ++i) flood.n(1);
  flood.op(rlineto);
  const struct {
    const char* name;
    Cs cs;
    std::string error;
  } cases[] = {
      {"48 operands", full, ""},
      {"49 operands", over, cff_prefix + "CFF stack overflow"},
      {"100000 operands", flood, cff_prefix + "CFF stack overflow"},
      {"rmoveto short", Cs{}.n(1).op(RMOVETO), cff_prefix + "CFF stack underflow"},
      {"hmoveto empty", Cs{}.op(hmoveto), cff_prefix + "CFF stack underflow"},
      {"callsubr empty", Cs{}.op(callsubr), cff_prefix + "CFF stack underflow"},
      {"flex short", Cs{}.ns({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}).op(flex), cff_prefix + "CFF stack underflow"},
      {"hflex short", Cs{}.ns({1, 2, 3, 4, 5, 6}).op(hflex), cff_prefix + "CFF stack underflow"},
      {"hflex1 short", Cs{}.ns({1, 2, 3, 4, 5, 6, 7, 8}).op(hflex1), cff_prefix + "CFF stack underflow"},
      {"flex1 short", Cs{}.ns({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}).op(flex1), cff_prefix + "CFF stack underflow"},
      {"operator 0", Cs{}.op(0), cff_prefix + "CFF charstring operator"},
      {"operator 2", Cs{}.op(2), cff_prefix + "CFF charstring operator"},
      {"dotsection", Cs{}.op(0x0C00), cff_prefix + "CFF charstring operator"},
      {"arithmetic", Cs{}.ns({1, 2}).op(0x0C0A), cff_prefix + "CFF charstring operator"},
      {"no local subroutines", Cs{}.n(0).op(callsubr), cff_prefix + "CFF index"},
  };
  for (const auto& c : cases) {
    auto o = run(c.cs);
    if (c.error.empty()) {
      EXPECT_TRUE(o) << c.name << ": " << o.error();
    } else {
      ASSERT_FALSE(o) << c.name;
      EXPECT_EQ(o.error(), c.error) << c.name;
    }
  }
}

TEST(Charstring, SubroutineBias) {
  // Routine 0 draws; the rest only return. The operand naming routine 0 is minus the bias.
  for (const std::size_t count : {1239u, 1240u}) {
    std::vector<Bytes> subrs(count, Cs{}.op(ret));
    subrs[0] = Cs{}.ns({30, 0}).op(rlineto).op(ret);
    const int bias = count < 1240 ? 107 : 1131;
    const Cs start = Cs{}.ns({0, 0}).op(RMOVETO);
    for (const bool global : {false, true}) {
      const unsigned call = global ? callgsubr : callsubr;
      auto sub = [&](int operand) {
        Cs cs = start;
        cs.n(operand).op(call).op(endchar);
        return global ? run(cs, {}, subrs) : run(cs, subrs);
      };
      auto o = sub(-bias);
      ASSERT_TRUE(o) << count << ": " << o.error();
      EXPECT_EQ(o->size(), 1u) << count;
      EXPECT_EQ(sub(-bias - 1).error(), cff_prefix + "CFF subroutine") << count;
      EXPECT_EQ(sub(static_cast<int>(count) - bias).error(), cff_prefix + "CFF index") << count;
      EXPECT_TRUE(sub(static_cast<int>(count) - 1 - bias)->empty()) << count;
    }
  }
}

TEST(Charstring, SubroutineNesting) {
  // Routine k calls routine k + 1; the last draws. Ten nested calls work, eleven do not.
  for (const int depth : {10, 11}) {
    std::vector<Bytes> subrs;
    for (int k = 0; k + 1 < depth; ++k) subrs.push_back(Cs{}.n(k + 1 - 107).op(callsubr).op(ret));
    subrs.push_back(Cs{}.ns({30, 0}).op(rlineto).op(ret));
    auto o = run(Cs{}.ns({0, 0}).op(RMOVETO).n(-107).op(callsubr).ns({0, 30}).op(rlineto).op(endchar), subrs);
    if (depth == 10) {
      ASSERT_TRUE(o) << o.error();
      EXPECT_TRUE(passes_through(*o, {{0, 0}, {30, 0}, {30, 30}}));
    } else {
      EXPECT_EQ(o.error(), cff_prefix + "CFF subroutine depth");
    }
  }
  // endchar inside a routine ends the glyph; what follows the call is not run.
  auto o = run(Cs{}.ns({0, 0}).op(RMOVETO).n(-107).op(callsubr).op(0), {Cs{}.ns({30, 0}).op(rlineto).op(endchar)});
  ASSERT_TRUE(o) << o.error();
  EXPECT_EQ(o->size(), 1u);
  // Operands left by a routine are used by the caller.
  auto left =
      run(Cs{}.ns({0, 0}).op(RMOVETO).n(-107).op(callsubr).op(rlineto).op(endchar), {Cs{}.ns({30, 40}).op(ret)});
  ASSERT_TRUE(left) << left.error();
  EXPECT_TRUE(passes_through(*left, {{0, 0}, {30, 40}}));
}

TEST(Charstring, WorkLimits) {
  // Ten nested calls: nine routines that each call the next 1000 times, then one that draws.
  std::vector<Bytes> subrs;
  for (int k = 0; k < 9; ++k) {
    Cs body;
    for (int i = 0; i < 1000; ++i) body.n(k + 1 - 107).op(callsubr);
    subrs.push_back(body.op(ret));
  }
  subrs.push_back(Cs{}.ns({1, 0}).op(rlineto).op(ret));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(run(Cs{}.ns({0, 0}).op(RMOVETO).n(-107).op(callsubr).op(endchar), subrs).error(),
            cff_prefix + "glyph too complex");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // Points: a routine of 96 lines called 341 times stays under 65,536 points, 342 times does not.
  for (const int calls : {341, 342}) {
    Cs routine;  // 96 lines, 24 to an operator (48 operands)
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 24; ++j) routine.ns({1, 0});
      routine.op(rlineto);
    }
    Cs body;
    body.ns({0, 0}).op(RMOVETO);
    for (int i = 0; i < calls; ++i) body.n(-107).op(callsubr);
    auto o = run(body.op(endchar), {routine.op(ret)});
    // 1 start point, 2 per line (96 per call), 2 to close.
    if (1 + 192 * calls + 2 <= 65536) {
      EXPECT_TRUE(o) << calls << ": " << o.error();
    } else {
      EXPECT_EQ(o.error(), cff_prefix + "glyph too complex") << calls;
    }
  }
}

TEST(CffFdSelect, FontDictOfAGlyph) {
  // Routine 0 of font DICT 0 draws right, of font DICT 1 up; every glyph calls routine 0.
  const Bytes glyph = Cs{}.ns({0, 0}).op(RMOVETO).n(-107).op(callsubr).op(endchar);
  CffFont f;
  f.charstrings.assign(12, glyph);
  f.fd_subrs = {{Cs{}.ns({30, 0}).op(rlineto).op(ret)}, {Cs{}.ns({0, 30}).op(rlineto).op(ret)}};
  auto dict_of = [&](const Bytes& select, unsigned g) -> std::string {
    CffFont c = f;
    c.fd_select = select;
    auto font = Font::parse(c.build(), 0);
    if (!font) return "parse: " + font.error();
    auto o = font->outline_at(static_cast<std::uint16_t>(g), 0);
    if (!o) return o.error();
    return passes_through(*o, {{30, 0}}) ? "0" : passes_through(*o, {{0, 30}}) ? "1" : "?";
  };
  const Bytes format3 = Writer{}.u8(3).u16(2).u16(0).u8(1).u16(10).u8(0).u16(12).b;
  EXPECT_EQ(dict_of(format3, 0), "1");
  EXPECT_EQ(dict_of(format3, 9), "1");
  EXPECT_EQ(dict_of(format3, 10), "0");
  EXPECT_EQ(dict_of(format3, 11), "0");
  const Bytes format0 = Writer{}.u8(0).u8(1).u8(0).u8(1).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(2).u8(0).b;
  EXPECT_EQ(dict_of(format0, 0), "1");
  EXPECT_EQ(dict_of(format0, 1), "0");
  EXPECT_EQ(dict_of(format0, 10), cff_prefix + "CFF font DICT");
  const Bytes late_start = Writer{}.u8(3).u16(1).u16(1).u8(0).u16(12).b;
  EXPECT_EQ(dict_of(late_start, 0), cff_prefix + "CFF FDSelect");
  EXPECT_EQ(dict_of(late_start, 1), "0");
  EXPECT_EQ(dict_of(Writer{}.u8(3).u16(0).u16(12).b, 1), cff_prefix + "CFF FDSelect");
  EXPECT_EQ(dict_of(Writer{}.u8(2).u16(0).b, 1), cff_prefix + "CFF FDSelect format");
  EXPECT_EQ(dict_of(Writer{}.u8(3).u16(1).u16(0).u8(7).u16(12).b, 1), cff_prefix + "CFF font DICT");
}

TEST(CffTable, GlyphsBeyondTheCharStrings) {
  CffFont f;
  Tables t = f.tables();
  t.back().second = maxp(3);  // three glyphs, one charstring
  auto font = Font::parse(sfnt(t, "OTTO"), 0);
  ASSERT_TRUE(font) << font.error();
  EXPECT_TRUE(font->outline_at(0, 0)->empty());
  EXPECT_EQ(font->outline_at(2, 0).error(), cff_prefix + "CFF index");
  EXPECT_EQ(font->outline_at(3, 0).error(), cff_prefix + "glyph index or composite depth");
}

}  // namespace
