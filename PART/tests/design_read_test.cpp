// The "PART 2" reader: parts written and read back to the same State and bytes, every one-line damage of
// that text read or refused with one sentence, the refusal sentences, blocks and the default id.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "cadkernel/io/native.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/schema.hpp"
#include "ombric_part/storage.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/sketch3d/model.hpp"

namespace ombric_part::design_read_test {

using feature::FeatureKind;
using part::Part;

// A unit cube whose low corner is at x; box_at(0) and box_at(3) leave a gap of two between them,
// so the corpus import has two separate bodies. Failure throws, since a function with a result
// can't use the ASSERT macros.
cadkernel::topo::Solid box_at(double x) {
  auto box = cadkernel::ops::primitives::make_box({x, 0, 0}, {x + 1, 1, 1});
  if (!box) throw std::runtime_error("box");
  return std::move(*box);
}

// A part made through the document: a feature of every schema row, a sketch with a bound dimension and a
// link, a 3D sketch, an import of two bodies, and every written record kind.
Part corpus_part() {
  auto part = Part::new_();
  ombric_sketch::model::Sketch sketch;
  // The line is drawn 10 long, and the binding below, Width / 4 with Width at 40 mm, gives 10 as
  // well, so it agrees with the drawing when it is made.
  const auto line = sketch.add_line(0, 0, 10, 0);
  const auto dim = sketch.add_constraint(ombric_sketch::model::Constraint::Length{line, 10.0});
  const auto sk = part.add_sketch("Base", sketch, feature::Placement::Datum{0});
  EXPECT_TRUE(part.set_param("Width", "40 mm"));
  EXPECT_TRUE(part.bind(sk, "d" + std::to_string(*dim), "Width / 4"));
  for (const auto& row : schema::rows()) {
    // An unused 3D sketch (id watermark 0) reads back with watermark 1: the 3D sketch with a point below
    // stands for the kind.
    if (row.key == "sketch3d") continue;
    auto kind = FeatureKind::template_(row.key);
    if (kind) part.add("", std::move(*kind));
  }
  const auto import = part.add("Bought", FeatureKind::import("two.step", {box_at(0), box_at(3)}));
  ombric_sketch::sketch3d::model::Sketch3 s3;
  s3.add_point({1, 2, 3});
  part.add("Path", FeatureKind::Sketch3D(s3, {{1, feature::Link3Source::Face{{import, 1, std::nullopt}}}}));
  EXPECT_TRUE(part.set_connector("top", interface::Connector::Face{{import, 1, feature::Vec3{0, 0, 1}}}));
  EXPECT_TRUE(part.set_app_record("viewer", "zoom=2"));
  EXPECT_TRUE(part.add_folder("Early", 1, 3));
  EXPECT_TRUE(part.set_provenance(import, "Ann Lee", "Bob"));
  EXPECT_TRUE(part.set_config("Big", std::vector<std::pair<std::string, std::string>>{{"Width", "60 mm"}}));
  EXPECT_TRUE(part.set_config_suppressed("Big", 2, true));
  EXPECT_TRUE(part.activate_config("Big"));
  // What follows is written straight into the state in one transaction. Some members go by
  // position and others by id: features.edit(1) is the second feature in the list, while the
  // colour maps are keyed by the import's id and a number.
  EXPECT_TRUE(part.transact([&](part::State& s) {
    s.meta.name = "Bracket";
    s.meta.material = parts::Material{"PLA", 1.24};
    s.meta.props = {{"finish", "matte black"}};
    s.param_notes = {{"Width", {"the outer width", true}}};
    s.deleted_names.edit()[900] = "Old cut";
    s.feature_visible.edit()[2] = false;
    s.body_colours[{import, 1}] = {200, 30, 30};
    s.face_colours[{import, 2}] = {9, 8, 7};
    s.features.edit(1).colour = part::Rgb{1, 2, 3};
    s.features.edit(1).scope = {{import, 0}};
    s.features.edit(1).separate_bodies = true;
    s.features.edit(1).tangent_seeds = {4, 5};
    s.config_was = {{"Large", "Big"}};
    // The reader refuses a rollback bar that isn't below the number of features, so the corpus
    // needs more than three; the schema rows supply them.
    s.rollback = 3;
    s.next_link_id = 2;
    // A broken link with its path, last place found and reason filled in, so that the records for
    // these, XLAST among them, appear in the text.
    context::External x;
    x.id = 1;
    x.sketch = sk;
    x.state = context::LinkState::Broken;
    x.assembly = "asm1";
    x.part = "part2";
    x.source = feature::LinkSource::Face{{import, 1, std::nullopt}};
    x.path = "Robot/arm.asm";
    x.last_found = "/home/ann/arm.asm";
    x.reason = "the part is gone";
    x.curves = {ombric_sketch::profile::Curve2::Line{{0, 0}, {1, 0.5}}};
    s.links = {{1, x}};
  }));
  return part;
}

// Splits at line feeds alone, so a carriage return stays in its line. A final line feed adds no
// empty line, but an empty line in the middle is kept: "a\n\nb" gives a, an empty string and b.
// When the last line has no line feed, the whole rest is removed, which ends the loop.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    const auto end = text.find('\n');
    out.emplace_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return out;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// Equal text alone could hide a value that is neither written nor read, so the state and next_id
// are compared too; equal state alone could hide a writer whose output shifts from one save to the
// next.
TEST(DesignRead, RoundTripGivesTheSameStateAndBytes) {
  const Part part = corpus_part();
  const std::string text = part.text(true);
  // Guards the corpus: if it stopped producing one of these records, the comparisons below would
  // still pass without testing it. The line feed in front and the blank inside each tag matter, as
  // "S " also ends "NAMES " and a bare S also begins S3.
  for (const std::string_view tag : {"NAMES ", "S ", "S3 ", "K ", "L3 ", "R ", "XLAST ", "APP ", "CFGS "})
    EXPECT_NE(text.find("\n" + std::string(tag)), std::string::npos) << tag;
  const auto read = Part::from_text(text);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->text(true), text);
  EXPECT_EQ(read->design_text(), part.design_text());
  EXPECT_EQ(read->next_id, part.next_id);
  EXPECT_TRUE(read->state == part.state);
  // CRLF line ends read the same.
  std::string crlf;
  for (const auto& l : lines_of(text)) crlf += l + "\r\n";
  const auto from_crlf = Part::from_text(crlf);
  ASSERT_TRUE(from_crlf) << from_crlf.error();
  EXPECT_EQ(from_crlf->text(true), text);
}

// A design file's reference pictures follow the part text; the reader refuses them, so they come off first.
TEST(DesignRead, PictureLinesComeOffBeforeReading) {
  const std::string text = corpus_part().text(true);
  // Two endings are tried at once: the first picture line ends in CR LF and has a blank in its
  // name, the last has no line end at all. The part text must come back byte for byte, so a
  // picture line has to take its own line end with it.
  const std::string file = text + "OMB picture.my photo.png iVBORw0KGgo=\r\nOMB picture.b Qg==";
  ASSERT_FALSE(Part::from_text(file));
  std::vector<std::pair<std::string, std::string>> seen;
  const auto note = [&](std::string_view name, std::string_view data) { seen.emplace_back(name, data); };
  const std::string part_text = storage::without_pictures(file, note);
  EXPECT_EQ(part_text, text);
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{{"my photo.png", "iVBORw0KGgo="}, {"b", "Qg=="}}));
  const auto read = Part::from_text(part_text);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->text(true), text);

  // left is the text that must remain, and pictures what must be reported, in order. A line is a
  // picture only if it starts with the marker and has data after a blank. The name runs up to the
  // last blank before the data: "x  y  AQID" gives the name "x  y ", with one blank kept at its
  // end, and the data AQID. The data isn't decoded, so Q*== is passed on as it stands.
  const struct {
    const char* what;
    const char* text;
    const char* left;
    std::vector<std::pair<std::string, std::string>> pictures;
  } cases[] = {
      {"no marker", "PART 2\nX", "PART 2\nX", {}},
      {"no blank stays text", "P\nOMB picture.aQQ==\n", "P\nOMB picture.aQQ==\n", {}},
      {"only trailing blanks", "OMB picture.a \t\r\nP\n", "OMB picture.a \t\r\nP\n", {}},
      {"marker inside a line stays text", "N \"OMB picture.a QQ==\"\n", "N \"OMB picture.a QQ==\"\n", {}},
      {"a picture line between text lines", "P\nOMB picture.a QQ==\nQ", "P\nQ", {{"a", "QQ=="}}},
      {"empty name, blanks in a name", "OMB picture. QQ==\nOMB picture.x  y  AQID\n", "", {{"", "QQ=="}, {"x  y ", "AQID"}}},
      {"data not checked here", "OMB picture.a Q*==\n", "", {{"a", "Q*=="}}},
  };
  for (const auto& c : cases) {
    seen.clear();
    EXPECT_EQ(storage::without_pictures(c.text, note), c.left) << c.what;
    EXPECT_EQ(seen, c.pictures) << c.what;
    EXPECT_EQ(storage::without_pictures(c.text), c.left) << c.what;
  }

  // Without the marker the text is handed back, not copied.
  std::string plain(100'000, 'x');
  // At 100,000 characters the string lives on the heap, so a move hands over the buffer and the
  // address stays the same. A short string may be stored inside the object itself and change
  // address even when moved, so the length matters to this check.
  const char* data = plain.data();
  EXPECT_EQ(storage::without_pictures(std::move(plain)).data(), data);
}

// Every one-line damage of the corpus reads to a text that is its own fixed point, or fails with one
// sentence; a spoiled word on a record line that fails is reported on that line.
TEST(DesignRead, DamagedTextsReadOrGiveOneSentence) {
  const std::string text = corpus_part().text(true);
  const auto lines = lines_of(text);
  // Which lines are block lines, not records.
  std::vector<bool> in_block(lines.size(), false);
  // The header counts as a record and the n lines after it as the block. With S 4 at index 3,
  // indexes 4 to 7 are marked, i becomes 7 and the loop goes on at 8, so a block line that happens
  // to begin with S isn't taken for a header.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto words = lines[i].substr(0, lines[i].find(' '));
    if (words == "S" || words == "S3" || words == "K") {
      const auto n = std::stoull(lines[i].substr(lines[i].find(' ') + 1));
      for (std::size_t k = 1; k <= n; ++k) in_block[i + k] = true;
      i += n;
    }
  }
  std::size_t read_back = 0, refused = 0;
  // line is the 1-based line the refusal must name, or nothing where the damage may be noticed
  // elsewhere. ASSERT in a lambda leaves just the lambda, so one bad case doesn't end the sweep.
  const auto check = [&](const std::string& damaged, std::string_view what, std::optional<std::size_t> line) {
    const auto read = Part::from_text(damaged);
    if (read) {
      // Damaged text that still reads can hold a different part, so it isn't compared with the
      // corpus: it is written, read and written again, and the two writings must agree.
      const std::string once = read->text(true);
      const auto again = Part::from_text(once);
      ASSERT_TRUE(again) << what << ": " << again.error();
      EXPECT_EQ(again->text(true), once) << what;
      ++read_back;
      return;
    }
    ++refused;
    const std::string& m = read.error();
    EXPECT_FALSE(m.empty()) << what;
    EXPECT_EQ(m.find('\n'), std::string::npos) << what << ": " << m;
    if (line) {
      EXPECT_TRUE(m.starts_with("Line " + std::to_string(*line) + ": ")) << what << ": " << m;
    }
  };
  // Each damaged text is the whole text with the lines from `i` to `i + n` replaced: built from slices, not
  // from a copy of every line.
  const std::string whole = joined(lines);
  // at[i] is the offset where line i starts, with each line feed counted, and one extra entry
  // holds the full length, so at[i + n] is valid even when the last line is replaced. PART 2 has
  // six characters, so at begins 0, 7.
  std::vector<std::size_t> at{0};
  for (const auto& l : lines) at.push_back(at.back() + l.size() + 1);
  const auto replaced = [&](std::size_t i, std::size_t n, std::initializer_list<std::string_view> with) {
    std::string out(std::string_view(whole).substr(0, at[i]));
    for (const std::string_view l : with) (out += l) += '\n';
    out += std::string_view(whole).substr(at[i + n]);
    return out;
  };
  for (std::size_t i = 1; i < lines.size(); ++i) {
    check(replaced(i, 1, {}), "drop " + std::to_string(i + 1), std::nullopt);
    check(replaced(i, 1, {lines[i], lines[i]}), "repeat " + std::to_string(i + 1), std::nullopt);
    if (i + 1 < lines.size()) check(replaced(i, 2, {lines[i + 1], lines[i]}), "swap " + std::to_string(i + 1), std::nullopt);
    check(whole.substr(0, at[i]), "cut after " + std::to_string(i), std::nullopt);
    // Each word spoiled in turn.
    const std::string& l = lines[i];
    for (std::size_t start = 0; start < l.size();) {
      const auto end = std::min(l.find(' ', start), l.size());
      // 18446744073709551616 is 2 to the power 64, one more than a 64-bit unsigned number holds,
      // so a reader that let it wrap would take it for 0. The first word is spoiled like the
      // others, which damages the record's own tag.
      for (const std::string_view spoil : {"x", "-1", "18446744073709551616", "NaN"}) {
        const std::string spoiled = l.substr(0, start) + std::string(spoil) + l.substr(end);
        // Block lines are exempt from the line check: a bad body, for one, is refused by its
        // feature and not by a line, as the last case in the Blocks test shows.
        const bool record = !in_block[i];
        check(replaced(i, 1, {spoiled}), "line " + std::to_string(i + 1) + " word at " + std::to_string(start) + " " +
                                          std::string(spoil),
              record ? std::optional(i + 1) : std::nullopt);
      }
      // These go in after the word and leave it whole. Not all do harm: a carriage return at the
      // very end of a line only makes a CR LF ending. So no line number is demanded.
      for (const std::string_view inside : {"\t", "\r", "\xff\xfe", "\xc3"}) {
        const std::string spoiled = l.substr(0, end) + std::string(inside) + l.substr(end);
        check(replaced(i, 1, {spoiled}), "line " + std::to_string(i + 1) + " byte after " + std::to_string(end),
              std::nullopt);
      }
      start = end + 1;
    }
  }
  // If either count were zero, one half of check would never have run and the sweep would show
  // nothing about it.
  EXPECT_GT(read_back, 0u);
  EXPECT_GT(refused, 0u);
}

struct SentenceCase {
  std::string text;
  std::string sentence;
};

TEST(DesignRead, Sentences) {
  const std::string head = "PART 2\nNEXT 9\n";
  const std::string sketch = ombric_sketch::model::Sketch().to_text();
  const auto sketch_lines = std::to_string(std::ranges::count(sketch, '\n'));
  const std::string f1 = "F 1 sketch\nS " + sketch_lines + "\n" + sketch;
  const std::string f2 = "F 2 extrude\n";
  const std::vector<SentenceCase> cases = {
      {"", "Expected PART 2 header"},
      {"PART 2 \nNEXT 1\n", "Expected PART 2 header"},
      {"part 2\nNEXT 1\n", "Expected PART 2 header"},
      {"\xEF\xBB\xBFPART 2\nNEXT 1\n", "Expected PART 2 header"},
      {"PART 1\nNEXT 1\n",
       "This file was saved by an older OMBRIC (PART 1); open it through the converter, which reads it and saves it "
       "in the current form."},
      {"PART 2\n", "Missing NEXT record"},
      {"PART 2\nNEXT 2\nF 1 datum\nR 0\nR 0\n", "Line 5: R (the rollback bar) comes a second time; a file has one"},
      {"PART 2\nNEXT 3\nF 3 datum\n",
       "Line 2: NEXT (the next feature id) is 3, but feature 3 is defined; it must be above every feature id"},
      {"PART 2\nNEXT 3\nFOO 1\n", "Line 3: \u2018FOO\u2019 isn't a record OMBRIC reads"},
      {head + f1 + "C 1 2 3\n",
       "Line " + std::to_string(4 + std::stoul(sketch_lines) + 1) +
           ": C (a feature's colour): blue is missing; it should be a whole number from 0 to 255"},
      {head + "F 2 datum\nSB 2 7\n", "Line 4: SB (a feature's separate bodies) ends after its feature; \u20187\u2019 is more than it holds"},
      {head + "NAMES  2\n", "Line 3: NAMES (how a wall's inside faces are named): its words should be one space apart, with no tabs or spaces before or after"},
      {head + "NAMES 2 \n", "Line 3: NAMES (how a wall's inside faces are named): its words should be one space apart, with no tabs or spaces before or after"},
      {head + "NAMES 3\n", "Line 3: NAMES (how a wall's inside faces are named): version should be 2, not \u20183\u2019"},
      {head + "F 0 datum\n", "Line 3: F (a feature): id should be a whole number above 0, not \u20180\u2019"},
      {head + "F 2 datum\nVIS 2 2\n", "Line 4: VIS (a feature's visibility): visible should be 0 or 1, not \u20182\u2019"},
      {head + f2 + "L 2 face 2:1 4\n", "Line 4: L (a sketch's link) names feature 2 (Extrude), which isn't a Sketch"},
      {head + "N 1 Base\n", "Line 3: N (a feature's name) names feature 1, which no F record before it defines"},
      {head + "XLP 4 a/b\n", "Line 3: XLP (an in-context link's assembly path) names link 4, which no XL record before it defines"},
      {head + "RS 1 5,7 0 5 4294967296 line 0 0 1 0\n",
       "Line 3: RS (a region a sketch edit took) doesn't read as RS then its feature, region, wire, entity, part, curve"},
      {head + "F 2 datum\nF 2 datum\n", "Line 4: F (a feature) comes a second time for id 2; one is allowed"},
      {head + "F 2 datum\nR 1\n", "Line 4: R (the rollback bar) is 1, but the part has 1 features; it must be below that"},
      {head + "ACT Big\n", "Line 3: ACT (the active configuration) names configuration Big, which no CFG record defines"},
      {head + "APP a 1\nAPP a 2\n", "Line 4: APP (an app's record) comes a second time for name a; one is allowed"},
      {head + "S 2\n", "Line 3: S (a sketch's text) only comes right after its feature's F record"},
      {head + "F 2 derived\nDLAST 2 /a\nDLAST 2 /b\n",
       "Line 5: DLAST (where a derived part's source was last found) comes a second time for feature 2; one is allowed"},
      {head + "F 2 datum\nDP 2 /a\n", "Line 4: DP (a derived part's source path) names feature 2 (Plane), which isn't a Derived Part"},
      {head + "XL 1 2 live a - - b face 2:1 -\nXLAST 1 /a\nXLAST 1 /b\n",
       "Line 5: XLAST (where an in-context link's assembly was last found) comes a second time for link 1; one is allowed"},
      {head + "ID a\nID b\n", "Line 4: ID (the part's id) comes a second time; a file has one"},
      {head + "RS 1 5,7 9 5 0 line 0 0 1 0\n",
       "Line 3: RS (a region a sketch edit took) doesn't read as RS then its feature, region, wire, entity, part, curve"},
      {head + "F 2 datum\nN 2 A\nN 2 B\n", "Line 5: N (a feature's name): feature 2 already has a name"},
      {head + "F 2 datum\nB 2 offset (\n", "Line 4: B (a feature's bound number): offset = (: " + *params::check("(")},
      {head + "F 2 nothing\n", "Line 3: there is no feature kind nothing"},
      {head + "A 2 made_by\n", "Line 3: A (who made a feature): " + storage::read_provenance("made_by").error()},
  };
  for (const auto& c : cases) {
    const auto read = Part::from_text(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error(), c.sentence) << c.text;
  }
  // Two ACT records: the later one counts; a blank line and one of spaces are passed over.
  const auto two = Part::from_text("PART 2\nNEXT 1\nCFG A\nCFG B\n\n   \nACT A\nACT B\n");
  ASSERT_TRUE(two) << two.error();
  EXPECT_EQ(two->state.active_config, "B");
  // The near side of two refusals above: NEXT 4 is the lowest allowed over feature 3, and R 1 is
  // accepted once there are two features.
  EXPECT_TRUE(Part::from_text("PART 2\nNEXT 4\nF 3 datum\n"));
  EXPECT_TRUE(Part::from_text("PART 2\nNEXT 4\nF 2 datum\nF 3 datum\nR 1\n"));
}

// Bytes that are not UTF-8 are word bytes, never white space, and a line ends at its line feed whatever
// comes before it.
TEST(DesignRead, BadUtf8StaysInItsWord) {
  const auto read = Part::from_text("PART 2\nNEXT 1\nPN Br\xc3\nU in\nPROP a\xff\xfe b\n");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "Line 5: PROP (a part property): name should be a name (letters, digits and _, not starting "
                          "with a digit), not \u2018a\uFFFD\uFFFD\u2019");
  const auto named = Part::from_text("PART 2\nNEXT 1\nPN Br\xc3\nU in\n");
  ASSERT_TRUE(named) << named.error();
  EXPECT_EQ(named->state.meta.name, "Br\xc3");
  EXPECT_EQ(named->state.meta.units, feature::LengthUnit::Inch);
  // U+3000 (ideographic space) separates words as a space does.
  const auto spaced = Part::from_text("PART 2\nNEXT\xe3\x80\x80" "3\n");
  ASSERT_TRUE(spaced) << spaced.error();
  EXPECT_EQ(spaced->next_id, 3u);
}

// Without an ID record the id is worked out from the text, and one digit's difference gives
// another id. The exact values are pinned because a change in the working would give the same text
// a different id at its next reading. An ID record wins over it.
TEST(DesignRead, DefaultIdFromTheText) {
  const auto one = Part::from_text("PART 2\nNEXT 1\n");
  const auto two = Part::from_text("PART 2\nNEXT 2\n");
  ASSERT_TRUE(one && two);
  EXPECT_EQ(one->state.meta.id, "87e773857ae5fe41");
  EXPECT_EQ(two->state.meta.id, "0588d07e4dde6d1b");
  EXPECT_EQ(Part::from_text("PART 2\nNEXT 1\nID abc\n")->state.meta.id, "abc");
}

// Sketch text of `n` lines whose line `bad` (1-based) is replaced.
std::string sketch_block(std::string_view header, std::vector<std::string> lines) {
  // The count in the header is taken from lines, so it is right whatever damage the lines have;
  // cases with a wrong count write their header by hand.
  std::string out = std::string(header) + " " + std::to_string(lines.size()) + "\n";
  for (const auto& l : lines) out += l + "\n";
  return out;
}

TEST(DesignRead, Blocks) {
  ombric_sketch::model::Sketch sketch;
  sketch.add_line(0, 0, 10, 0);
  const auto good = lines_of(sketch.to_text());
  // The slices and the insert below go to begin() + 4, which is valid only with at least four
  // lines.
  ASSERT_GE(good.size(), 4u);
  // Header on line 10: nine lines before it (the seventh of them the feature record).
  const std::string lead = "PART 2\nNEXT 9\n\n\n\n\n\n";  // lines 1-7 ... F on line 8? keep counting below
  const std::string before = "PART 2\nNEXT 9\n\n\n\n\n\n\nF 4 sketch\n";  // F on line 9, S header on line 10
  (void)lead;
  struct BlockCase {
    std::string text;
    std::string sentence;
  };
  auto bad_fourth = std::vector<std::string>(good.begin(), good.begin() + 4);
  bad_fourth[3] = "BOGUS";
  std::vector<std::string> four(good.begin(), good.begin() + 4);
  std::vector<std::string> longer = good;
  longer.insert(longer.begin() + 4, "BOGUS");
  // 18446744073709551615 is the largest 64-bit unsigned number. Added to a line position it would
  // wrap round to a small one, yet the sentence must still say that the file ends after 1. The
  // import case takes its ending from the body reader's own message.
  const std::vector<BlockCase> cases = {
      {"PART 2\nNEXT 9\nF 4 sketch\n", "Line 3: the file ends before S (a sketch's text) of feature 4"},
      {"PART 2\nNEXT 9\nF 4 sketch\nS3 2\n",
       "Line 4: S (a sketch's text) of feature 4 should start here, with its line count, not \u2018S3 2\u2019"},
      {"PART 2\nNEXT 9\nF 4 sketch\nS 0\n",
       "Line 4: S (a sketch's text) of feature 4 says 0 lines; it should start with \u2018SKETCH 1\u2019"},
      {"PART 2\nNEXT 9\nF 4 sketch\nS 5\nSKETCH 1\n",
       "Line 4: S (a sketch's text) of feature 4 says 5 lines, but the file ends after 1"},
      {"PART 2\nNEXT 9\nF 4 sketch\nS 18446744073709551615\nSKETCH 1\n",
       "Line 4: S (a sketch's text) of feature 4 says 18446744073709551615 lines, but the file ends after 1"},
      {"PART 2\nNEXT 9\nF 4 sketch\nS 1\nSKETCH 2\n",
       "Line 5: S (a sketch's text) of feature 4 should start with \u2018SKETCH 1\u2019, not \u2018SKETCH 2\u2019"},
      {"PART 2\nNEXT 9\nF 4 sketch3d\nS3 0\n",
       "Line 4: S3 (a 3D sketch's text) of feature 4 says 0 lines; it should start with \u2018SKETCH3D 1\u2019"},
      {"PART 2\nNEXT 9\nF 4 import bodies=1\nK 2\nsolid\ncut\n",
       "Body of feature #4: " + cadkernel::io::native::read("solid\ncut\n").error().message()},
  };
  for (const auto& c : cases) {
    const auto read = Part::from_text(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error(), c.sentence) << c.text;
  }
  // A refused fourth line under a header on line 10 is line 14; the last of its 4 lines when it is.
  const auto last = Part::from_text(before + sketch_block("S", bad_fourth));
  ASSERT_FALSE(last);
  EXPECT_TRUE(last.error().starts_with("Line 14: \u2018BOGUS\u2019 in S (a sketch's text) of feature 4, the last of its 4 lines, doesn't read"))
      << last.error();
  const auto middle = Part::from_text(before + sketch_block("S", longer));
  ASSERT_FALSE(middle);
  EXPECT_TRUE(middle.error().starts_with("Line 15: \u2018BOGUS\u2019 in S (a sketch's text) of feature 4 doesn't read"))
      << middle.error();
}

TEST(DesignRead, DuplicateIdFoundByItsFirstLine) {
  ombric_sketch::model::Sketch sketch;
  for (int i = 0; i < 6; ++i) sketch.add_point(i, 0);
  auto lines = lines_of(sketch.to_text());
  // Find two point records and give the later the id of the earlier.
  std::vector<std::size_t> points;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].starts_with("P ") || lines[i].starts_with("POINT")) points.push_back(i);
  ASSERT_GE(points.size(), 5u) << sketch.to_text();
  const auto id_of = [&](std::size_t i) { return lines[i].substr(lines[i].find(' ') + 1, lines[i].find(' ', lines[i].find(' ') + 1) - lines[i].find(' ') - 1); };
  const std::size_t a = points[0], b = points[4];
  const std::string id = id_of(a);
  // Only the second word is replaced; the tag and the point's other values stay, so the repeated
  // id is the one thing wrong with the record.
  lines[b] = lines[b].substr(0, lines[b].find(' ') + 1) + id + lines[b].substr(lines[b].find(' ', lines[b].find(' ') + 1));
  const std::string text = "PART 2\nNEXT 9\nF 4 sketch\n" + sketch_block("S", lines);
  const auto read = Part::from_text(text);
  ASSERT_FALSE(read);
  const std::string expected = "Line " + std::to_string(4 + b + 1) + ": \u2018" + lines[b].substr(0, lines[b].find(' ')) +
                               "\u2019 in S (a sketch's text) of feature 4";
  EXPECT_TRUE(read.error().starts_with(expected)) << read.error() << "\n" << expected;
  EXPECT_NE(read.error().find(" has id " + id + ", which a record before it already has"), std::string::npos)
      << read.error();
}

TEST(DesignRead, SketchDimensionBindings) {
  ombric_sketch::model::Sketch sketch;
  const auto line = sketch.add_line(0, 0, 10, 0);
  const auto dim = sketch.add_constraint(ombric_sketch::model::Constraint::Length{line, 10.0});
  ASSERT_TRUE(dim);
  const std::string s = sketch.to_text();
  // The B records come after the sketch's lines, as S must follow its F record directly. The first
  // names a real dimension, so its expression goes into the sketch and not into the feature's
  // bindings; d99 matches no dimension and stays in the bindings as written, without a refusal.
  const std::string text = "PART 2\nNEXT 2\nV Width 40 mm\nF 1 sketch\nS " +
                           std::to_string(std::ranges::count(s, '\n')) + "\n" + s + "B 1 d" + std::to_string(*dim) +
                           " Width / 2\nB 1 d99 Width\n";
  const auto read = Part::from_text(text);
  ASSERT_TRUE(read) << read.error();
  const auto& f = read->state.features[0];
  const auto* sk = f.kind.as<FeatureKind::Sketch>();
  ASSERT_TRUE(sk && sk->sketch);
  ASSERT_NE(sk->sketch->expressions.get(*dim), nullptr);
  EXPECT_EQ(*sk->sketch->expressions.get(*dim), "Width / 2");
  EXPECT_EQ(f.bindings, (std::map<std::string, std::string>{{"d99", "Width"}}));
}

// A sketch link of an older file links its entities on reading; the text it writes then reads to itself.
TEST(DesignRead, SketchLinksTakeTheCurrentForm) {
  ombric_sketch::model::Sketch sketch;
  const auto line = sketch.add_line(0, 0, 10, 0);
  const std::string s = sketch.to_text();
  const std::string text = "PART 2\nNEXT 2\nF 1 sketch\nS " + std::to_string(std::ranges::count(s, '\n')) + "\n" + s +
                           "L 1 face 2:1 " + std::to_string(line) + "\n";
  const auto read = Part::from_text(text);
  ASSERT_TRUE(read) << read.error();
  const auto* sk = read->state.features[0].kind.as<FeatureKind::Sketch>();
  ASSERT_TRUE(sk && sk->sketch);
  EXPECT_NE(*sk->sketch, sketch);  // the line is linked now
  ASSERT_EQ(sk->links.size(), 1u);
  EXPECT_EQ(sk->links[0].entities, (std::vector<std::uint64_t>{line}));
  // The change has to settle in one reading: the text written after it must give the same state
  // and the same text again, or each save would alter the sketch once more.
  const std::string once = read->text(true);
  const auto again = Part::from_text(once);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->text(true), once);
  EXPECT_TRUE(again->state == read->state);
}

}  // namespace ombric_part::design_read_test
