// Mirrored terminal screens: the byte image of a screen, its runs and header, the rows that changed, the
// receiver's checks, the browser's keys, and round trips of random screens and differences.
#include "ombric_bridge/term.hpp"

#include <gtest/gtest.h>

#include <random>

#include "base/utf8.hpp"

namespace ombric_bridge::term {
namespace {

// The values come as int because `header` computes some of them at run time, and a braced list of
// bytes would reject those as narrowing. The cast keeps the low eight bits, so callers stay within
// 0 to 255.
Bytes bytes_of(std::initializer_list<int> list) {
  Bytes out;
  for (const int b : list) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

void append(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// The 16 header bytes of a message, then the title.
Bytes header(int kind, int cols, int height, std::string_view title = "") {
  // After kind and size come fixed values that later tests look for: cursor column 1, cursor row
  // 2, shape 2, cursor shown, typing 9. The sixteenth byte is the title's length. Sizes go high
  // byte first, so 1001 columns become 3, 233.
  Bytes out = bytes_of({kind, cols >> 8, cols & 255, height >> 8, height & 255, 0, 1, 0, 2, 2, 1, 0, 0, 0, 9,
                        static_cast<int>(title.size())});
  append(out, title);
  return out;
}

TEST(TermScreen, ABlankScreenIsSpacesInTheDefaultColoursWithTheCursorShownAtTheOrigin) {
  const Screen s = Screen::blank(3, 2);
  EXPECT_EQ(s.cols, 3);
  EXPECT_EQ(s.height, 2);
  ASSERT_EQ(s.rows.size(), 2u);
  for (const auto& row : s.rows) EXPECT_EQ(row, std::vector<Cell>(3, Cell{U' ', 0x03000000u, 0x03000000u, 0}));
  EXPECT_TRUE(s.cursor_shown);
  EXPECT_EQ(s.typing, 0u);
  // Even an empty screen takes 18 bytes: the 16 of the header, with the shown flag at offset 10,
  // and a row count of zero.
  EXPECT_EQ(Screen::encode(Screen::blank(0, 0)), bytes_of({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(TermScreen, ARowIsWrittenAsRunsOfOneStyleWithTheirText) {
  Screen s = Screen::blank(80, 1);
  s.rows[0][0] = {U'a', pack(ColourKind::Indexed, 1), kDefaultColour, 0};
  s.rows[0][1] = {U'b', pack(ColourKind::Indexed, 1), kDefaultColour, 0};
  s.title = "sh";
  s.cursor_col = 2;
  s.typing = 0x01020304;
  s.cursor_shape = kBeam;
  // In order: kind 1, 80 columns, 1 row, cursor column 2, cursor row 0, shape 2, shown, the four
  // typing bytes high byte first, title length 2.
  Bytes want = bytes_of({1, 0, 80, 0, 1, 0, 2, 0, 0, 2, 1, 1, 2, 3, 4, 2});
  append(want, "sh");
  // One row record: a count of 1, row index 0, two spans. The first span covers 2 cells,
  // foreground kind 1 with index 1, background kind 3 without payload, attributes 0 and a text
  // length of 2 bytes.
  Bytes rows = bytes_of({0, 1, 0, 0, 0, 2, 0, 2, 1, 1, 3, 0, 0, 0, 2});
  append(rows, "ab");
  // The other 78 cells share the default style, so they form one more span. Trailing spaces are
  // written out, not trimmed.
  const Bytes blanks = bytes_of({0, 78, 3, 3, 0, 0, 0, 78});
  rows.insert(rows.end(), blanks.begin(), blanks.end());
  append(rows, std::string(78, ' '));
  want.insert(want.end(), rows.begin(), rows.end());
  EXPECT_EQ(Screen::encode(s), want);
  // The listed rows only, as kind 2; an index the screen lacks has no spans.
  const std::vector<std::uint16_t> listed = {5};
  Bytes diff = Screen::encode(s, listed);
  EXPECT_EQ(diff[0], KIND_ROWS);
  // The last six bytes are the row count 1, the row index 5 and a span count of 0; the screen has
  // row 0 only.
  EXPECT_EQ(Bytes(diff.end() - 6, diff.end()), bytes_of({0, 1, 0, 5, 0, 0}));
  // Colour payloads: named, palette, RGB and default.
  s.rows[0][0].fg = pack(ColourKind::Named, 4);
  s.rows[0][0].bg = pack(ColourKind::Rgb, 10, 20, 30);
  const Bytes first = Screen::encode(s);
  // Offset 24 is the first span: 16 header bytes, 2 of title, then 2 each for row count, row index
  // and span count. The recoloured cell no longer matches its neighbour, so its run is 1 cell
  // long.
  EXPECT_EQ(Bytes(first.begin() + 24, first.begin() + 32), bytes_of({0, 1, 0, 4, 2, 10, 20, 30}));
}

TEST(TermScreen, TitlesAndSpanTextsAreCutAtACharacterBoundary) {
  Screen s = Screen::blank(0, 0);
  for (int i = 0; i < 150; ++i) s.title += "\u00e9";  // 300 bytes
  const Bytes titled = Screen::encode(s);
  // The title's length must fit one byte. A cut at 255 would split the 128th two-byte character,
  // so 127 characters, 254 bytes, remain.
  ASSERT_EQ(titled[15], 254);
  EXPECT_FALSE(base::utf8_error(std::string_view(reinterpret_cast<const char*>(titled.data()) + 16, 254)));
  // A run whose text passes 65,535 bytes keeps whole characters only.
  Screen wide = Screen::blank(17000, 1);
  // Each of these characters takes 4 bytes in UTF-8, so the row's text would be 68,000 bytes, more
  // than a two-byte length can state.
  for (Cell& c : wide.rows[0]) c.ch = 0x1F600;
  const Bytes out = Screen::encode(wide);
  Rd rd{out, 16};
  EXPECT_EQ(rd.u16(), 1);
  EXPECT_EQ(rd.u16(), 0);
  EXPECT_EQ(rd.u16(), 1);
  // The cell count stays at 17,000 although the text is cut; the receiver fills the cells without
  // text with spaces.
  EXPECT_EQ(rd.u16(), 17000);
  EXPECT_EQ(rd.color(), kDefaultColour);
  EXPECT_EQ(rd.color(), kDefaultColour);
  EXPECT_EQ(rd.u16(), 0);
  const auto length = rd.u16();
  // 65,535 / 4 leaves room for 16,383 whole characters, which is 65,532 bytes.
  ASSERT_EQ(length, 65532);
  EXPECT_TRUE(rd.text(*length).has_value());
  EXPECT_EQ(rd.at, out.size());
}

TEST(TermScreen, SpansFillTheirCellsWithSpacesAndDropWhatOverflows) {
  Screen kept = Screen::blank(4, 1);
  Bytes m = header(2, 4, 1);
  // The first span asks for 5 cells in a row of 4 and brings text for 2 of them. Its style is
  // palette colour 2 on RGB 7, 8, 9 with attributes 4.
  Bytes rows = bytes_of({0, 1, 0, 0, 0, 2, 0, 5, 1, 2, 2, 7, 8, 9, 0, 4, 0, 2});
  append(rows, "xy");
  for (const int b : {0, 1, 3, 3, 0, 0, 0, 0}) rows.push_back(static_cast<std::uint8_t>(b));
  m.insert(m.end(), rows.begin(), rows.end());
  ASSERT_EQ(Screen::apply(kept, m), std::nullopt);
  const Cell styled{U' ', pack(ColourKind::Indexed, 2), pack(ColourKind::Rgb, 7, 8, 9), 4};
  std::vector<Cell> want(4, styled);
  want[0].ch = U'x';
  want[1].ch = U'y';
  EXPECT_EQ(kept.rows[0], want);  // 5 cells asked, 4 fit; the second span finds the row full
  EXPECT_EQ(kept.cursor_col, 1);
  EXPECT_EQ(kept.cursor_row, 2);
  EXPECT_EQ(kept.cursor_shape, kBeam);
  EXPECT_EQ(kept.typing, 9u);
  Bytes three = header(1, 3, 1);
  // The opposite case: the span covers 2 cells but carries 3 characters. The z is dropped instead
  // of running into the third cell, which stays blank.
  Bytes span = bytes_of({0, 1, 0, 0, 0, 1, 0, 2, 3, 3, 0, 0, 0, 3});
  append(span, "xyz");
  three.insert(three.end(), span.begin(), span.end());
  ASSERT_EQ(Screen::apply(kept, three), std::nullopt);
  EXPECT_EQ(kept.rows[0], (std::vector<Cell>{{U'x'}, {U'y'}, {U' '}}));
}

TEST(TermScreen, AScreenThatDoesNotReadLeavesTheKeptOneAsItWas) {
  const auto cut = [](Bytes b, std::size_t n) {
    b.resize(n);
    return b;
  };
  const auto with = [](Bytes head, std::initializer_list<int> tail) {
    for (const int b : tail) head.push_back(static_cast<std::uint8_t>(b));
    return head;
  };
  Bytes not_utf8 = header(1, 2, 1, "ab");
  // 0xC3 opens a two-byte character, but 0x28 can't continue one. The title's length stays right,
  // so only the encoding check can refuse the message.
  not_utf8[16] = 0xC3;
  not_utf8[17] = 0x28;
  // Each message has one defect, placed in turn in the header, the title, a row record and a span.
  // The tails start with the two-byte row count; in the last case it promises 2 records and 1
  // follows.
  const struct {
    const char* what;
    Bytes message;
  } cases[] = {
      {"short", cut(header(1, 2, 1), 15)},
      {"cols 1001", with(header(1, 1001, 1), {0, 0})},
      {"height 1001", with(header(1, 2, 1001), {0, 0})},
      {"kind 7", with(header(7, 2, 1), {0, 0})},
      {"no row count", header(1, 2, 1)},
      {"title runs past the end", cut(header(1, 2, 1, "abc"), 18)},
      {"title not UTF-8", with(not_utf8, {0, 0})},
      {"row index equal to height", with(header(1, 2, 1), {0, 1, 0, 1, 0, 0})},
      {"unknown colour kind", with(header(1, 2, 1), {0, 1, 0, 0, 0, 1, 0, 1, 4, 3, 0, 0, 0, 0})},
      {"colour payload cut", with(header(1, 2, 1), {0, 1, 0, 0, 0, 1, 0, 1, 2, 1})},
      {"span text runs past the end", with(header(1, 2, 1), {0, 1, 0, 0, 0, 1, 0, 1, 3, 3, 0, 0, 0, 2, 'a'})},
      {"span text not UTF-8", with(header(1, 2, 1), {0, 1, 0, 0, 0, 1, 0, 1, 3, 3, 0, 0, 0, 1, 0xFF})},
      {"fewer records than counted", with(header(1, 2, 1), {0, 2, 0, 0, 0, 0})},
  };
  Screen kept = Screen::blank(2, 1);
  // The title and the k give the kept screen content that a partly applied message would
  // overwrite, so the comparison with `before` would show it.
  kept.title = "kept";
  kept.rows[0][1].ch = U'k';
  const Screen before = kept;
  for (const auto& c : cases) {
    EXPECT_EQ(Screen::apply(kept, c.message), std::string(kUnread)) << c.what;
    EXPECT_EQ(kept, before) << c.what;
  }
  // A zero row count is enough: only the header changes; bytes after the records are ignored.
  ASSERT_EQ(Screen::apply(kept, with(header(2, 2, 1, "t"), {0, 0, 9, 9})), std::nullopt);
  EXPECT_EQ(kept.title, "t");
  EXPECT_EQ(kept.rows, before.rows);
  // A kind 2 of another size starts from blank rows; a shape above 3 becomes 3.
  Bytes resized = with(header(2, 3, 2), {0, 0});
  // Offset 9 of the header is the cursor shape.
  resized[9] = 200;
  ASSERT_EQ(Screen::apply(kept, resized), std::nullopt);
  EXPECT_EQ(kept.rows, Screen::blank(3, 2).rows);
  EXPECT_EQ(kept.cursor_shape, kHiddenCursor);
}

TEST(TermScreen, ChangedRowsAreTheOnesThatDifferAndEveryRowAfterAResize) {
  const Screen a = Screen::blank(80, 24);
  Screen b = a;
  b.rows[3][10].fg = pack(ColourKind::Indexed, 1);
  EXPECT_EQ(Screen::changed(b, a), (std::vector<std::uint16_t>{3}));
  b = a;
  b.rows[7][0].attrs = kBold;
  // A row of 79 cells against one of 80 differs by its length alone, though the cells both have
  // are equal.
  b.rows[9].pop_back();
  b.title = "not a row";
  EXPECT_EQ(Screen::changed(b, a), (std::vector<std::uint16_t>{7, 9}));
  // Payload bytes a kind does not use are not compared.
  b = a;
  b.rows[1][1].fg = pack(ColourKind::Indexed, 1, 99);
  Screen c = a;
  c.rows[1][1].fg = pack(ColourKind::Indexed, 1);
  EXPECT_TRUE(Screen::changed(b, c).empty());
  // One more row makes the sizes differ, so all 25 indices are listed even though the first 24
  // rows are equal.
  const auto all = Screen::changed(Screen::blank(80, 25), a);
  ASSERT_EQ(all.size(), 25u);
  for (std::uint16_t i = 0; i < 25; ++i) EXPECT_EQ(all[i], i);
  // A row only one of them has.
  Screen short_one = a;
  // Only the row list shrinks; `height` stays 24. The sizes therefore still agree, and the missing
  // rows have to be found by index.
  short_one.rows.resize(20);
  EXPECT_EQ(Screen::changed(a, short_one), (std::vector<std::uint16_t>{20, 21, 22, 23}));
}

TEST(TermKeys, RecordsAreReadUntilOneIsIncompleteOrUnknown) {
  // After the leading 3 comes a complete text record: tag 2, a two-byte length, the character. The
  // press that follows (tag 1) announces a 3-byte name with one byte left, so it is dropped and
  // the text before it is kept.
  EXPECT_EQ(decode_keys(bytes_of({3, 2, 0, 1, 'a', 1, 3, 0})), (std::vector<Key>{Text{"a"}}));
  EXPECT_TRUE(decode_keys(bytes_of({3})).empty());
  EXPECT_TRUE(decode_keys(Bytes{}).empty());
  Bytes m = bytes_of({3, 1, 5});
  append(m, "Enter");
  // 6 holds the modifiers, control and shift together, and 1 the press's flag; 3 then opens a
  // paste with a two-byte length.
  for (const int b : {6, 1, 3, 0, 2}) m.push_back(static_cast<std::uint8_t>(b));
  append(m, "hi");
  for (const int b : {4, 0, 1}) m.push_back(static_cast<std::uint8_t>(b));
  append(m, "\u00e9");
  // These records lie behind the one that stops the reading, so even the well-formed z at the end
  // must not appear.
  for (const int b : {2, 0, 1, 0xFF, 2, 0, 1, int{'z'}}) m.push_back(static_cast<std::uint8_t>(b));
  const auto keys = decode_keys(m);
  EXPECT_EQ(keys, (std::vector<Key>{Press{"Enter", kControl | kShift, true}, Paste{"hi"}}));
  // An é is two bytes, not one: the Commit's one byte is no character, and reading stops there.
  Bytes unknown = bytes_of({3, 2, 0, 1, 'q', 9, 2, 0, 1, 'r'});
  EXPECT_EQ(decode_keys(unknown), (std::vector<Key>{Text{"q"}}));
}

// Random screens with canonical colours, valid characters, every cursor shape and a typist.
Screen random_screen(std::mt19937_64& rng, std::uint16_t cols, std::uint16_t height) {
  Screen s = Screen::blank(cols, height);
  // Gives 0 to n - 1, so n must not be zero. The `cols + 1` and `height + 1` further down keep
  // that true for empty screens and also allow a cursor just past the last cell.
  const auto pick = [&](std::uint64_t n) { return static_cast<std::uint32_t>(rng() % n); };
  const auto colour = [&] {
    switch (pick(4)) {
      case 0: return pack(ColourKind::Named, static_cast<std::uint8_t>(pick(256)));
      case 1: return pack(ColourKind::Indexed, static_cast<std::uint8_t>(pick(256)));
      case 2: return pack(ColourKind::Rgb, static_cast<std::uint8_t>(pick(256)), static_cast<std::uint8_t>(pick(256)),
                          static_cast<std::uint8_t>(pick(256)));
      default: return kDefaultColour;
    }
  };
  // The characters cover UTF-8 lengths of 1 to 4 bytes. The closing 0 is drawn for cells only, as
  // the title picks among the first six.
  const char32_t chars[] = {U'a', U' ', U'\u00e9', U'\u4e2d', U'\U0001F600', U'~', 0};
  for (auto& row : s.rows) {
    Cell style{};
    for (Cell& c : row) {
      // A new style starts at about one cell in four, so runs of several cells occur, with texts
      // that mix character lengths.
      if (pick(4) == 0) style = Cell{U' ', colour(), colour(), static_cast<std::uint16_t>(pick(256))};
      c = style;
      c.ch = static_cast<std::uint32_t>(chars[pick(std::size(chars))]);
    }
  }
  // At most 39 characters of up to 4 bytes make 156 bytes, below the 255 at which a title is cut
  // and would no longer come back equal.
  for (int i = 0, n = static_cast<int>(pick(40)); i < n; ++i) base::utf8_append(s.title, chars[pick(6)]);
  s.cursor_col = static_cast<std::uint16_t>(pick(cols + 1));
  s.cursor_row = static_cast<std::uint16_t>(pick(height + 1));
  s.cursor_shape = static_cast<std::uint8_t>(pick(4));
  s.cursor_shown = pick(2) == 0;
  s.typing = pick(3) == 0 ? 0 : static_cast<std::uint32_t>(rng());
  return s;
}

TEST(TermScreen, RandomScreensAndTheirDifferencesComeBackWhole) {
  std::mt19937_64 rng(272);
  for (int trial = 0; trial < 200; ++trial) {
    // Zero columns or zero rows can come up, so empty screens go through the round trip too.
    const auto cols = static_cast<std::uint16_t>(rng() % 40);
    const auto height = static_cast<std::uint16_t>(rng() % 12);
    const Screen s = random_screen(rng, cols, height);
    Screen got;
    // With the flag off beforehand, a screen that shows its cursor matches only if `apply` takes
    // the flag from the message.
    got.cursor_shown = false;
    ASSERT_EQ(Screen::apply(got, Screen::encode(s)), std::nullopt) << trial;
    ASSERT_EQ(got, s) << trial;
    // The rows that changed, sent as kind 2 onto the earlier screen, give the new one.
    Screen earlier = random_screen(rng, cols, height);
    Screen next = earlier;
    for (std::uint16_t r = 0; r < height; ++r)
      if (rng() % 3 == 0) next.rows[r] = s.rows[r];
    // Title and typing travel in the header, so they must arrive even when no row changed.
    next.title = s.title;
    next.typing = s.typing;
    const auto rows = Screen::changed(next, earlier);
    Screen mirror = earlier;
    ASSERT_EQ(Screen::apply(mirror, Screen::encode(next, rows)), std::nullopt) << trial;
    ASSERT_EQ(mirror, next) << trial;
  }
}

TEST(TermKeys, RandomKeysComeBackAsTheyWereSent) {
  std::mt19937_64 rng(6);
  const std::string texts[] = {"", "a", "\u00e9t\u00e9", "ArrowUp", std::string(300, 'x'), "\U0001F600"};
  for (int trial = 0; trial < 100; ++trial) {
    std::vector<Key> keys;
    for (int i = 0, n = static_cast<int>(rng() % 6); i < n; ++i) {
      const std::string& t = texts[rng() % 6];
      switch (rng() % 4) {
        // A press states its name's length in one byte, so the 300-character text is shortened to
        // 255 here; the other kinds have a two-byte length and take it whole.
        case 0: keys.emplace_back(Press{t.substr(0, 255), static_cast<std::uint8_t>(rng() % 16), rng() % 2 == 0}); break;
        case 1: keys.emplace_back(Text{t}); break;
        case 2: keys.emplace_back(Paste{t}); break;
        default: keys.emplace_back(Commit{t}); break;
      }
    }
    ASSERT_EQ(decode_keys(encode_keys(keys)), keys) << trial;
  }
}

}  // namespace
}  // namespace ombric_bridge::term
