// Replays the font fuzz corpus, and damaged copies of built and installed fonts, through the driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "font/fixture.hpp"
#include "font/fuzz/driver.hpp"
#include "font/oracle.hpp"
#include "ombric_sketch/font.hpp"

namespace {

using namespace font_fixture;

// Three intact fonts that must decode in full. Their order matters: Corpus names them by position,
// and DamagedBuiltFonts expects kerning from index 0. Glyph 0 has to stay empty and every other
// glyph non-empty, as that test checks.
std::vector<Bytes> seeds() {
  TrueType tt;
  const Bytes tri = simple_glyph({{{0, 0}, {100, 0}, {50, 100, false}}, {{10, 10, false}, {20, 10, false}, {15, 30}}});
  // Scales are 2.14 fixed point: 8192 is one half, and 16384, 0, 0, -16384 mirrors the copy
  // vertically.
  tt.glyphs = {Bytes{}, tri, composite_glyph({{1, 10, 5, {8192}}, {1, -3, 4, {16384, 0, 0, -16384}, false}})};
  tt.advances = {500, 600};
  // The kern feature lists both lookups, so pair (1, 2) gets -40 from the glyph pair and -9 from
  // the class pair, -49 in all. The -30 in the kern table must not show up in that sum.
  tt.extra = {
      {"GPOS",
       Gpos{.features = {{"kern", {0, 1}}},
            .lookups = {{{pair_format1(coverage1({1, 2}), 0x0005, 0x0004, {{{2, {1, -40}, {3}}}, {}})}, 2, true},
                        {{pair_format2(ranges(2, {{1, 2, 0}}), 0x0004, 0, class_def1(1, {1, 1}), ranges(2, {{2, 2, 1}}),
                                       {{{0}, {0}}, {{0}, {-9}}}, 0)}}}}
           .build()},
      {"kern", kern({{0x0000, {{1, 2, 5}}}, {0x0001, {{1, 2, -30}, {2, 1, -20}}}})}};
  CffFont cff;
  // Stem hints take pairs, so the odd leading 50 is the width and 1 2 3 4 are two stems. Two stems
  // need one mask byte after operator 19, here 0xC0; with another stem count the bytes after it
  // could be read wrongly. Subroutine numbers are biased by 107 in a small index, so -107 calls
  // routine 0.
  cff.charstrings = {Cs{}.op(14), Cs{}.ns({50, 1, 2, 3, 4})
                                      .op(1)
                                      .op(19)
                                      .raw({0xC0})
                                      .ns({10, 20})
                                      .op(21)
                                      .ns({100, 0, 0, 100})
                                      .op(5)
                                      .n(-107)
                                      .op(10)
                                      .ns({10, 10, 10, 10, 5})
                                      .op(31)
                                      .op(14)};
  // Draws one curve and then calls global routine 0, so glyph 1 passes through both kinds of call;
  // the global routine is a flex with its 13 operands.
  cff.local_subrs = {Cs{}.ns({-10, 0, -10, -10, 0, -10}).op(8).n(-107).op(29).op(11)};
  cff.global_subrs = {Cs{}.ns({5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}).op(0x0C23).op(11)};
  CffFont cid = cff;
  cid.local_subrs.clear();
  cid.fd_subrs = {cff.local_subrs, cff.local_subrs};
  // A format 3 selector with two ranges: glyph 0 uses dict 1, glyphs from 1 on use dict 0, and the
  // closing 2 is the glyph count. Both dicts hold the same routines, so glyph 1 finds its routine
  // 0 in either.
  cid.fd_select = Writer{}.u8(3).u16(2).u16(0).u8(1).u16(1).u8(0).u16(2).b;
  return {tt.build(), cff.build(), cid.build()};
}

// Fonts that once took unbounded work: composites of 1000 copies nested three deep, routines calling the
// next 1000 times nested nine deep.
std::vector<Bytes> hostile() {
  TrueType fan;
  fan.glyphs = {Bytes{}, simple_glyph({{{0, 0}, {10, 0}, {5, 10}}})};
  // Glyph 2 is 1000 copies of glyph 1, glyph 3 of glyph 2 and glyph 4 of glyph 3, so expanding
  // glyph 4 in full would place 1000^3 triangles.
  for (unsigned k = 1; k <= 3; ++k) fan.glyphs.push_back(composite_glyph(std::vector<Component>(1000, {k, 0, 0, {}})));
  CffFont calls;
  for (int k = 0; k < 9; ++k) {
    Cs body;
    // Routine k calls routine k + 1 with the bias taken off; the last one, pushed after the loop,
    // draws a single line.
    for (int i = 0; i < 1000; ++i) body.n(k + 1 - 107).op(10);
    calls.local_subrs.push_back(body.op(11));
  }
  calls.local_subrs.push_back(Cs{}.ns({1, 0}).op(5).op(11));
  calls.charstrings = {Cs{}.ns({0, 0}).op(21).n(-107).op(10).op(14)};
  return {fan.build(), calls.build()};
}

// OMBRIC_WRITE_FONT_SEEDS=1 writes the built seeds and hostile fonts into the corpus.
TEST(FontFuzz, Corpus) {
  const std::filesystem::path dir = std::filesystem::path(OMBRIC_SOURCE_DIR) / "SKETCH/tests/font/fuzz/corpus";
  if (std::getenv("OMBRIC_WRITE_FONT_SEEDS")) {
    std::vector<Bytes> all = seeds();
    for (Bytes& h : hostile()) all.push_back(std::move(h));
    // One name per font, in the order of seeds() followed by hostile(); a font added to either
    // needs its name at the same position.
    const char* names[] = {"truetype_gpos_kern", "cff_subrs", "cff_cid", "composite_fan_out", "cff_call_fan_out"};
    for (std::size_t i = 0; i < all.size(); ++i) {
      std::ofstream out(dir / names[i], std::ios::binary);
      out.write(reinterpret_cast<const char*>(all[i].data()), static_cast<std::streamsize>(all[i].size()));
    }
  }
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) files.push_back(e.path());
  // Directory order is unspecified; sorting makes failures come out in the same order on each run.
  std::sort(files.begin(), files.end());
  // Without this an empty corpus would pass with nothing checked.
  ASSERT_FALSE(files.empty()) << dir;
  for (const auto& f : files) EXPECT_EQ(fuzz::font_entry(font_oracle::file_bytes(f.string())), "") << f.filename();
}

// Bytes flipped, runs overwritten with extreme values, and cuts of every seed.
void mutate_and_check(const Bytes& seed, int rounds, std::uint32_t seed_number) {
  // A fixed seed makes a failure repeatable, but the rounds share one generator, so reaching round
  // n means running those before it.
  std::mt19937 rng(seed_number);
  ASSERT_EQ(fuzz::font_entry(seed), "");
  for (int round = 0; round < rounds; ++round) {
    // Each round starts from the intact font; only the one to eight edits within a round build on
    // each other.
    Bytes b = seed;
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = rng() % b.size();
      switch (rng() % 4) {
        case 0:
          b[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
          break;
        case 1:
          b[at] = static_cast<std::uint8_t>(rng());
          break;
        case 2:
          for (std::size_t k = at; k < std::min(b.size(), at + 4); ++k) b[k] = rng() % 2 ? 0xFF : 0x00;
          break;
        default:
          // A cut keeps at least one byte, because a later edit takes rng() modulo the size.
          b.resize(std::max<std::size_t>(at, 1));
      }
    }
    const std::string problem = fuzz::font_entry(b);
    ASSERT_EQ(problem, "") << "seed " << seed_number << " round " << round;
  }
}

TEST(FontFuzz, DamagedBuiltFonts) {
  const std::vector<Bytes> all = seeds();
  for (std::size_t i = 0; i < all.size(); ++i) {
    // The seeds themselves decode in full and kern.
    auto font = ombric_sketch::font::Font::parse(all[i], 0);
    ASSERT_TRUE(font) << i << ": " << font.error();
    for (unsigned g = 0; g < font->glyph_count; ++g) {
      auto o = font->outline_at(static_cast<std::uint16_t>(g), 0);
      ASSERT_TRUE(o) << i << " glyph " << g << ": " << o.error();
      EXPECT_EQ(o->empty(), g == 0) << i << " glyph " << g;
    }
    if (i == 0) {
      // kerning() is a fraction of the em, so it is multiplied by 1000 to compare in font units.
      EXPECT_EQ(font->kerning(1, 2) * 1000, -40 - 9);
    }
    mutate_and_check(all[i], 3000, static_cast<std::uint32_t>(i + 1));
  }
}

TEST(FontFuzz, DamagedInstalledFonts) {
  for (const char* path :
       {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/opentype/inter/Inter-Regular.otf"}) {
    const Bytes bytes = font_oracle::file_bytes(path);
    ASSERT_FALSE(bytes.empty()) << path << " (scripts/install-deps.sh installs it)";
    // A failed ASSERT inside the helper only leaves the helper, so the next font is still tried.
    mutate_and_check(bytes, 12, 99);
  }
}

}  // namespace
