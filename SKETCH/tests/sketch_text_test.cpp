// The "SKETCH 1" text: exact bytes, the text-field codec, reading rules and refusals with their
// sentences, lossless round trips of random sketches in any record order, the size cap, the id limit,
// and damaged texts that must give a sentence, never an exception.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/panic.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/storage.hpp"
#include "support/random_sketch.hpp"

namespace ombric_sketch::model {
namespace {

using group::GroupKind;

// Answers the reader's sentence for a text, or an empty string when it reads; its partner
// must_read answers the sketch instead. Fixed sketches and tables pin the written bytes, the
// accepted spellings and the sentences of refusals. Random sketches are then written, split into
// lines, shuffled or damaged, and read again. One test checks that the seeds used for the round
// trips reach every kind of record, so those round trips and that check must keep the same seed
// range.
std::string error_of(std::string_view text) {
  const auto r = Sketch::from_text(text);
  return r ? "" : r.error();
}

// A refusal is recorded with its sentence and the text, and an empty sketch is answered so that
// the calling test goes on to its other checks. The result is not const because the sketch is
// moved out of it.
Sketch must_read(std::string_view text) {
  auto r = Sketch::from_text(text);
  EXPECT_TRUE(r) << r.error() << "\n" << text;
  return r ? std::move(*r) : Sketch{};
}

// The text must end in a newline, as the written ones do, because each step moves to just past the
// newline found. "A\nB\n" gives "A" and "B", with no empty line after them.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t nl = text.find('\n', pos);
    out.push_back(text.substr(pos, nl - pos));
    pos = nl + 1;
  }
  return out;
}

// Puts back the newline that lines_of took from each line, so splitting and joining a written text
// gives the same bytes.
std::string join(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

TEST(SketchText, ExactBytes) {
  EXPECT_EQ(Sketch{}.to_text(), "SKETCH 1\nI 1\n");
  Sketch s;
  // The line first stores its two end points as 1 and 2 and takes 3 itself. The relations then get
  // 4 and 5, which leaves the watermark at 6.
  const std::uint64_t line = s.add_line(0, 0, 10, 0);
  ASSERT_TRUE(s.add_constraint(Constraint::Horizontal{line}));
  const std::uint64_t length = s.add_constraint(Constraint::Length{line, 10.0}).value();
  // The position, expression and name are kept in side tables under the relation's id, so their
  // records N, E and M repeat the 5 and take no ids of their own.
  s.dimension_positions.insert(length, {5, 3});
  // The expression is written as hex, "10" becoming 3130, whereas the name below is written as it
  // stands.
  s.expressions.insert(length, "10");
  ASSERT_TRUE(s.set_dimension_name(length, "Width"));
  const std::string text =
      "SKETCH 1\nI 6\nP 1 0 0\nP 2 10 0\nL 3 1 2\nK 4 horizontal 3\nK 5 length 3 10\nN 5 5 3\nE 5 3130\nM 5 Width\n";
  EXPECT_EQ(s.to_text(), text);
  EXPECT_EQ(must_read(text), s);
}

// Checks the writer only. Several of these entities, such as a spline without points, are stored
// to reach an unusual form and are not validated or read back.
TEST(SketchText, WritesEveryRecordForm) {
  Sketch s;
  const std::uint64_t c = s.add_point(1, 2), m = s.add_point(-0.0, 1e-7);
  // The optional pair at the end adds two more ids to the record: "O 3 1 2 0.1" is followed by "1
  // 2".
  s.entities.insert(3, Entity::Ellipse{c, m, 0.1, std::pair{c, m}});
  // With no control points the list of ids is empty but its separators remain, so two spaces stand
  // between the count 0 and the first knot.
  s.entities.insert(4, Entity::Spline{{0, 1}, {}, {}, 1});
  // The strings are written in the reverse of their order here, the empty one first as a dash.
  // After them come one contour, its three points and their six coordinates.
  s.entities.insert(5, Entity::Text{"é", "", {{{0, 0}, {1, 1}, {0, 0}}}, 0, -0.0, 1e21});
  // The sources carry a count and the members do not: "1 5" is one source, and the rest of the
  // line, "3 4", is the members.
  s.groups.insert(6, group::Group{{3, 4}, GroupKind::LinearPattern{{5}, 3}});
  // A block holds its relations inside its own record, with a count of 2 in front. Each is written
  // by its word and values without an id, and the offset ends in 0 for its empty list.
  s.groups.insert(7, group::Group{{5}, GroupKind::Block{2, {Constraint::Horizontal{3}, Constraint::Offset{1, {}}}, ""}});
  // Pictures are written before groups, so id 8 appears ahead of 6 and 7. The order follows the
  // kind of record before the id.
  s.pictures.insert(8, picture::Picture{"", 1, 2, {0, 0}, 3, 0, 1, true});
  s.kept_names.insert(3, {"Ellipse", 2});
  s.next_id = 9;
  EXPECT_EQ(s.to_text(),
            "SKETCH 1\nI 9\nP 1 1 2\nP 2 -0 0.0000001\nO 3 1 2 0.1 1 2\nS 4 1 0  0 1\n"
            "T 5 0 -0 1000000000000000000000 - c3a9 1 3 0 0 1 1 0 0\nW 3 Ellipse 2\n"
            "Q 8 - 1 2 0 0 3 0 1 1\nG 6 linear 3 1 5 3 4\nB 7 2 - 1 5 2 horizontal 3 offset 1 0\n");
}

TEST(SketchText, TextFieldCodec) {
  // A dash stands for the empty string because an empty field would disappear when the line is
  // split at spaces.
  EXPECT_EQ(storage::hex(""), "-");
  EXPECT_EQ(storage::hex("é A"), "c3a92041");
  EXPECT_EQ(storage::unhex("-"), "");
  // Hex is written in lower case but read in either, even mixed within one field.
  EXPECT_EQ(storage::unhex("C3A9"), "é");
  EXPECT_EQ(storage::unhex("c3A9"), "é");
  // The refusals cover an odd number of digits, letters that are not hex digits, and bytes that
  // are not complete UTF-8: c3 needs a byte after it, and ff occurs in no UTF-8 text.
  for (const std::string_view bad : {"abc", "c3", "zz", "0g", "--", "ff", "ed a0 80"}) EXPECT_FALSE(storage::unhex(bad)) << bad;
  // The zero byte is given with its length, since a view made from the literal alone would stop
  // before it and test the empty string.
  for (const std::string_view text : {std::string_view("x"), std::string_view("日本語"), std::string_view("a b\tc\n"), std::string_view("\0", 1)})
    EXPECT_EQ(storage::unhex(storage::hex(text)), text);
}

TEST(SketchText, ReadingRules) {
  // The header alone; a point without a watermark.
  EXPECT_EQ(must_read("SKETCH 1\n"), Sketch{});
  // An empty sketch starts at 1 even without a watermark record.
  EXPECT_EQ(must_read("SKETCH 1").next_id, 1u);
  EXPECT_EQ(must_read("SKETCH 1\nP 5 1 2\n").next_id, 6u);
  // CRLF lines, blank and spaced lines, a "+" on ids and any float spelling.
  const Sketch crlf = must_read("SKETCH 1\r\nI 7\r\n\r\n  P\t+5   1e1 -.5  \r\nL 6 5 0\r\n");
  // The watermark given, 7, is kept as it is; it is already one above the largest id, 6.
  EXPECT_EQ(crlf.next_id, 7u);
  EXPECT_EQ(crlf.points[5], (Vec2{10, -0.5}));
  // The largest id and watermark.
  EXPECT_EQ(must_read("SKETCH 1\nI 9223372036854775808\nP 9223372036854775807 0 0\n").next_id,
            9223372036854775808ull);
  // Without a watermark record it becomes the largest id plus one, here 2^63, which is the highest
  // value a watermark may have.
  EXPECT_EQ(must_read("SKETCH 1\nP 9223372036854775807 0 0\n").next_id, 9223372036854775808ull);
  // An exponent below the smallest subnormal reads as zero, keeping its sign.
  const Sketch tiny = must_read("SKETCH 1\nP 1 1e-400 -1e-999999999999\n");
  EXPECT_EQ(tiny.points[1].x, 0.0);
  EXPECT_TRUE(std::signbit(tiny.points[1].y));
  // Splines with and without weights.
  const std::string plain = "SKETCH 1\nP 1 0 0\nP 2 1 0\nS 3 1 2 1 2 0 0 1 1\n";
  // Degree 1 with 2 points takes 2 + 1 + 1 = 4 knots, which uses up the line, so there are no
  // weights. Two further numbers, as in the next text, are read as one weight for each point.
  EXPECT_TRUE(must_read(plain).entities[3].as<Entity::Spline>()->weights.empty());
  const Sketch rational = must_read("SKETCH 1\nP 1 0 0\nP 2 1 0\nS 3 1 2 1 2 0 0 1 1 2 3\n");
  EXPECT_EQ(rational.entities[3].as<Entity::Spline>()->weights, (std::vector<double>{2, 3}));
  // A picture is locked only by "1".
  const std::string picture = "SKETCH 1\nQ 4 6b6579 +200 100 0 0 50 0 0.5 ";
  // Other words in this field are no error; they just leave the picture unlocked.
  EXPECT_FALSE(must_read(picture + "yes\n").pictures[4].locked);
  EXPECT_FALSE(must_read(picture + "01\n").pictures[4].locked);
  EXPECT_TRUE(must_read(picture + "1\n").pictures[4].locked);
  EXPECT_EQ(must_read(picture + "1\n").pictures[4].image, "key");
  // A polygon group on guide 4 (its word "linear" needs sources).
  const std::string circles = "SKETCH 1\nP 1 0 0\nC 4 1 5\nC 5 1 6\nC 6 1 7\nC 7 1 8\n";
  // The 0 says there are no sources, so 7, 6 and 5 are the members. They stay in the order given
  // and are not sorted.
  const Sketch polygon = must_read(circles + "G 9 polygon 4 0 7 6 5\n");
  EXPECT_EQ(polygon.groups[9], (group::Group{{7, 6, 5}, GroupKind::Polygon{4}}));
  EXPECT_EQ(polygon.next_id, 10u);
  EXPECT_EQ(error_of(circles + "G 9 linear 4 0 7 6 5\n"), "Invalid record on line 7");
  // Side-table records neither register nor raise the watermark.
  EXPECT_EQ(must_read("SKETCH 1\nP 1 0 0\nP 2 1 0\nL 3 1 2\nK 9 length 3 1\nD 9\nN 9 0 0\n").next_id, 10u);
}

TEST(SketchText, RefusalsWithTheirSentences) {
  const std::string invalid = "Invalid record on line ";
  const std::string h = "SKETCH 1\n";
  const std::string lines = h + "P 1 0 0\nP 2 1 0\nL 3 1 2\nK 4 length 3 1\n";
  struct Case {
    std::string text;
    std::string sentence;
  };
  // A repeat is "Duplicate ID" when the later record is a point, entity or group, but an invalid
  // line when it is a picture. Counts near 2^63 check that the reader compares them with the
  // fields left before it multiplies or reserves anything. 4294967296 is 2^32, one more than an
  // unsigned 32-bit picture size can hold. Missing references and bad side tables show up only
  // when the whole sketch is validated, so their sentences name no line.
  const std::vector<Case> cases = {
      {"", "Expected SKETCH 1 header"},
      {"\xEF\xBB\xBFSKETCH 1\n", "Expected SKETCH 1 header"},
      {"SKETCH 1 \n", "Expected SKETCH 1 header"},
      {" SKETCH 1\n", "Expected SKETCH 1 header"},
      {"sketch 1\n", "Expected SKETCH 1 header"},
      {"SKETCH 2\n", "Expected SKETCH 1 header"},
      {"\nSKETCH 1\n", "Expected SKETCH 1 header"},
      // Ids.
      {h + "P 9223372036854775808 0 0\n", invalid + "2"},
      {h + "P 18446744073709551615 0 0\n", invalid + "2"},
      {h + "P 18446744073709551616 0 0\n", invalid + "2"},
      {h + "P 0 0 0\n", invalid + "2"},
      {h + "P -1 0 0\n", invalid + "2"},
      {h + "P ++1 0 0\n", invalid + "2"},
      {h + "P\n", invalid + "2"},
      // The blank and CRLF lines before count.
      {h + "\r\n\n  \nP 1 0 0 0\n", invalid + "5"},
      {h + "I 0\n", invalid + "2"},
      {h + "I 9223372036854775809\n", invalid + "2"},
      {h + "I 18446744073709551616\n", invalid + "2"},
      {h + "I 5\nI 5\n", invalid + "3"},
      {h + "I 5 5\n", invalid + "2"},
      {h + "I 3\nP 5 0 0\n", "Allocator watermark must be greater than every live ID"},
      {h + "I 5\nP 5 0 0\n", "Allocator watermark must be greater than every live ID"},
      // Numbers are consumed whole and finite.
      {h + "P 1 0x1p3 0\n", invalid + "2"},
      {h + "P 1 1.5x 0\n", invalid + "2"},
      {h + "P 1 inf 0\n", invalid + "2"},
      {h + "P 1 nan 0\n", invalid + "2"},
      {h + "P 1 1e309 0\n", invalid + "2"},
      {h + "P 1 -1e309 0\n", invalid + "2"},
      {h + "P 1 +-1 0\n", invalid + "2"},
      {h + "P 1 1,5 0\n", invalid + "2"},
      // Text fields.
      {h + "P 1 0 0\nT 2 1 0 1 - abc 0\n", invalid + "3"},
      {h + "P 1 0 0\nT 2 1 0 1 - c3 0\n", invalid + "3"},
      {h + "Q 4 xx 1 1 0 0 1 0 1 0\n", invalid + "2"},
      // Token counts and forms per record.
      {h + "P 1 0\n", invalid + "2"},
      {h + "P 1 0 0 0\n", invalid + "2"},
      {h + "L 3 1\n", invalid + "2"},
      {h + "A 3 1 2\n", invalid + "2"},
      {h + "O 3 1 2 1 4\n", invalid + "2"},
      {h + "S 3 4 0 0 0 0 0 0 0 0 0\n", invalid + "2"},
      {h + "S 3 1 2 1 2 0 0 1 1 2\n", invalid + "2"},
      {h + "S 3 1 9223372036854775807 1\n", invalid + "2"},
      {h + "T 2 1 0 1 - - 9223372036854775807\n", invalid + "2"},
      {h + "T 2 1 0 1 - - 1 9223372036854775807 0 0\n", invalid + "2"},
      {h + "T 2 1 0 1 - - 1 1 0 0 5\n", invalid + "2"},
      {h + "K 4 length 3\n", invalid + "2"},
      {h + "K 4 length 3 1 2\n", invalid + "2"},
      {h + "K 4 offset 1 9223372036854775807 3 3\n", invalid + "2"},
      {h + "K 4 Length 3 1\n", invalid + "2"},
      {h + "G 9 polygon 4 0\n", invalid + "2"},
      {h + "G 9 square 0 0 1\n", invalid + "2"},
      {h + "G 9 linear 4 9223372036854775807 1\n", invalid + "2"},
      {h + "B 9 1 - 0 0\n", invalid + "2"},
      {h + "B 9 1 - 1 3 1\n", invalid + "2"},
      {h + "B 9 1 - 1 3 9223372036854775807 horizontal 3\n", invalid + "2"},
      {h + "B 9 1 - 1 3 1 horizontal 3 4\n", invalid + "2"},
      {h + "Q 4 - 4294967296 1 0 0 1 0 1 0\n", invalid + "2"},
      {h + "Q 4 - 1 1 0 0 1 0 1\n", invalid + "2"},
      {h + "W 3 line 1\n", invalid + "2"},
      {h + "W 3 Line 0\n", invalid + "2"},
      {h + "R 3 Conic\n", invalid + "2"},
      {h + "M 4 mm\n", invalid + "2"},
      {h + "M 4 1abc\n", invalid + "2"},
      {h + "F 5\n", invalid + "2"},
      {h + "X 3 3\n", invalid + "2"},
      {h + "PP 1 0 0\n", invalid + "2"},
      {h + "V 1\n", invalid + "2"},
      // Repeated ids.
      {h + "P 5 0 0\nC 5 5 1\n", "Duplicate ID 5"},
      {h + "P 5 0 0\nQ 5 - 1 1 0 0 1 0 1 0\n", invalid + "3"},
      {h + "Q 5 - 1 1 0 0 1 0 1 0\nP 5 0 0\n", "Duplicate ID 5"},
      {h + "Q 5 - 1 1 0 0 1 0 1 0\nQ 5 - 1 1 0 0 1 0 1 0\n", invalid + "3"},
      {h + "P 5 0 0\nG 5 rectangle 0 0 1\n", "Duplicate ID 5"},
      {lines + "E 4 31\nE 4 32\n", invalid + "7"},
      {lines + "D 4\nD 4\n", invalid + "7"},
      {lines + "N 4 0 0\nN 4 1 1\n", invalid + "7"},
      // The earlier of two faults is reported, whatever their kinds.
      {h + "P 5 0 0\nP 6 0 0\nP 5 0 0\nP 7 x 0\n", "Duplicate ID 5"},
      {h + "P 7 x 0\nP 5 0 0\nP 5 0 0\n", invalid + "2"},
      {h + "P 9 0 0\nP 5 0 0\nP 9 0 0\nP 5 0 0\n", "Duplicate ID 9"},
      {h + "P 5 0 0\nP 5 x\n", "Duplicate ID 5"},
      {h + "P 5 0 0\nZZ 5\n", "Duplicate ID 5"},
      {h + "P 5 0 0\nG 5 rectangle 0 0\n", invalid + "3"},
      // The whole sketch is validated.
      {h + "L 3 1 2\n", "Entity references missing point"},
      {lines + "M 4 Width\nM 3 Height\n", "A dimension name references a missing dimension"},
      {lines + "E 4 " + std::string(258, '1') + "\n", "Expression references a missing or driven dimension"},
      {h + "C 4 0 5\nC 5 0 6\nG 9 polygon 4 0 5\n", "Group references missing or invalid geometry"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.text), c.sentence) << c.text;
}

TEST(SketchText, SizeCap) {
  std::string text = "SKETCH 1\n";
  // Fills the text up to the cap with one line of spaces, which counts as blank. A text of exactly
  // this length still reads.
  text += std::string(storage::MAX_TEXT_BYTES - text.size(), ' ');
  // Pins the constant to the decimal 2 MB that the sentence speaks of.
  ASSERT_EQ(text.size(), 2000000u);
  EXPECT_EQ(must_read(text), Sketch{});
  text += '\n';
  EXPECT_EQ(error_of(text), "Sketch file exceeds 2 MB");
  // Refused before any parsing: the header is not even looked at.
  EXPECT_EQ(error_of(std::string(2000001, 'x')), "Sketch file exceeds 2 MB");
  // A sketch can outgrow what the reader takes; the writer still writes it whole.
  Sketch big;
  while (big.points.size() < 150000) big.add_point(123.456, -7.25);
  const std::string written = big.to_text();
  // 150000 point records of at least 18 bytes each come to more than 2.7 million bytes.
  EXPECT_GT(written.size(), storage::MAX_TEXT_BYTES);
  EXPECT_EQ(error_of(written), "Sketch file exceeds 2 MB");
}

TEST(SketchText, IdsStopBelowTheLargestReadable) {
  Sketch s;
  // This is the last id that can be handed out. Taking it moves the watermark to 2^63, where the
  // next call throws instead of giving an id the reader would refuse.
  s.next_id = (std::uint64_t{1} << 63) - 1;
  EXPECT_EQ(s.id(), (std::uint64_t{1} << 63) - 1);
  EXPECT_THROW(s.id(), base::InternalError);
  // Such a watermark reads, but the sketch is full from the start: it can be kept and written, not
  // added to.
  Sketch read = must_read("SKETCH 1\nI 9223372036854775808\n");
  EXPECT_THROW(read.id(), base::InternalError);
  // The same limit is reached here without a watermark record, through the largest id in use.
  Sketch last = must_read("SKETCH 1\nP 9223372036854775807 0 0\n");
  EXPECT_THROW(last.add_point(0, 0), base::InternalError);
  // A sketch that stopped short still writes a text its reader takes.
  Sketch near;
  // The point takes the last id, so 2^63 is written as the watermark, and the reader accepts
  // exactly that value.
  near.next_id = (std::uint64_t{1} << 63) - 1;
  near.add_point(1, 1);
  EXPECT_EQ(must_read(near.to_text()), near);
}

// Random sketches of every kind survive writing and reading bit for bit, in any record order.
TEST(SketchText, RoundTripOfRandomSketches) {
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    const Sketch s = support::random_sketch(seed);
    ASSERT_TRUE(s.validate()) << seed << ": " << s.validate().error();
    const std::string text = s.to_text();
    const Sketch back = must_read(text);
    EXPECT_EQ(back, s) << seed;
    // Comparing bytes as well catches what comparing values can miss, since -0 equals 0 but is
    // written differently.
    EXPECT_EQ(back.to_text(), text) << seed;
    // Records in a shuffled order, with CRLF line ends, read the same.
    std::vector<std::string> lines = lines_of(text);
    std::mt19937_64 rng(seed);
    // Only the lines after the header move. The writer puts records back in its own order, so the
    // text read from any shuffle can be compared with the first one.
    std::shuffle(lines.begin() + 1, lines.end(), rng);
    std::string crlf;
    for (const std::string& l : lines) crlf += l + "\r\n";
    EXPECT_EQ(must_read(crlf).to_text(), text) << seed;
  }
}

TEST(SketchText, EveryKindIsExercised) {
  // Sized to the number of entity, relation and group kinds. The indexes below are unchecked, so a
  // new kind needs a larger size here.
  std::vector<bool> entity(6), relation(37), group(6);
  bool rational = false, closed = false, partial = false, pictures = false, blank_text = false, tables = false;
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    const Sketch s = support::random_sketch(seed);
    for (const Entity& e : s.entities.values) {
      entity[e.kind.index()] = true;
      if (const auto* sp = e.as<Entity::Spline>()) {
        rational = rational || !sp->weights.empty();
        // A spline counts as closed when its first and last control point are the same id, not
        // merely at the same place.
        closed = closed || sp->points.front() == sp->points.back();
      }
      if (const auto* o = e.as<Entity::Ellipse>()) partial = partial || o->ends.has_value();
    }
    for (const Constraint& c : s.constraints.values) relation[c.tag()] = true;
    for (const group::Group& g : s.groups.values) group[g.kind.kind.index()] = true;
    pictures = pictures || !s.pictures.empty();
    for (const std::string& f : s.expressions.values) blank_text = blank_text || f.empty();
    // All of these tables must be filled in one and the same sketch, so that their records are
    // also read together.
    tables = tables || (!s.construction.empty() && !s.linked.empty() && !s.lost.empty() && !s.driven.empty() &&
                        !s.ordinate.empty() && !s.expressions.empty() && !s.dimension_names.empty() &&
                        !s.text_along.empty() && !s.conic_kinds.empty() && !s.kept_names.empty() &&
                        !s.dimension_positions.empty());
  }
  EXPECT_EQ(std::count(entity.begin(), entity.end(), true), 6);
  // Checked one by one so that a failure names the missing relation, where a count would only say
  // that some are missing.
  for (std::size_t tag = 0; tag < relation.size(); ++tag) EXPECT_TRUE(relation[tag]) << "relation kind " << tag;
  EXPECT_EQ(std::count(group.begin(), group.end(), true), 6);
  EXPECT_TRUE(rational && closed && partial && pictures && blank_text);
  EXPECT_TRUE(tables) << "no sketch fills every side table";
}

// Damage of every kind to written sketches answers a sketch that validates or a sentence.
TEST(SketchText, DamagedTextsNeverThrow) {
  // The values sit at the edges: the largest id, the largest watermark, 2^64, and a number too
  // large for a double.
  const std::vector<std::string> values = {"0", "9223372036854775807", "9223372036854775808", "18446744073709551616",
                                           "1e309", "nan", "-0", "+"};
  // One generator serves all rounds, so each damage depends on every draw before it. A draw added
  // or removed changes all the later cases.
  std::mt19937_64 rng(7);
  std::size_t read = 0, refused = 0;
  for (std::uint64_t seed = 100; seed < 110; ++seed) {
    const std::string text = support::random_sketch(seed).to_text();
    const std::vector<std::string> lines = lines_of(text);
    for (int round = 0; round < 150; ++round) {
      std::vector<std::string> l = lines;
      std::string damaged;
      // Neither index can be the header, and the watermark line ensures that there is at least one
      // line to pick.
      const std::size_t at = 1 + rng() % (l.size() - 1), other = 1 + rng() % (l.size() - 1);
      // Two of the six values fall to the default case, so 50 of every 150 rounds replace a token
      // and 25 go to each of the others.
      switch (round % 6) {
        case 0:
          damaged = text;
          // The mask is 1 to 255 and never 0, so the byte really changes. This is the one damage
          // that can hit the header, and it may also make a new line break or broken UTF-8.
          damaged[rng() % damaged.size()] ^= static_cast<char>(1 + rng() % 255);
          break;
        case 1:
          l.erase(l.begin() + static_cast<std::ptrdiff_t>(at));
          break;
        case 2:
          l.insert(l.begin() + static_cast<std::ptrdiff_t>(at), l[other]);
          break;
        case 3:
          std::swap(l[at], l[other]);
          // The cut falls on the line that was just swapped in and may leave it empty or whole.
          l[at] = l[at].substr(0, rng() % (l[at].size() + 1));
          break;
        default: {
          // One token replaced by an extreme count, id or number.
          std::vector<std::string_view> tokens;
          // The tokens are views into l[at], so the new line is built apart and stored only once
          // they are no longer needed.
          storage::split_tokens(l[at], tokens);
          const std::size_t k = rng() % tokens.size();
          std::string line;
          for (std::size_t i = 0; i < tokens.size(); ++i) {
            if (i > 0) line += ' ';
            line += i == k ? values[rng() % values.size()] : std::string(tokens[i]);
          }
          l[at] = line;
        }
      }
      // Only the byte change works on the text itself. The other cases changed the lines, which
      // are joined here.
      if (damaged.empty()) damaged = join(l);
      std::expected<Sketch, std::string> r = std::unexpected(std::string());
      ASSERT_NO_THROW(r = Sketch::from_text(damaged)) << damaged;
      if (r) {
        ++read;
        EXPECT_TRUE(r->validate());
        // A damaged text that still reads must give a sketch that survives another writing and
        // reading.
        EXPECT_EQ(must_read(r->to_text()), *r);
      } else {
        ++refused;
        EXPECT_FALSE(r.error().empty());
        // The sentences carry no full stop at the end.
        EXPECT_NE(r.error().back(), '.') << r.error();
      }
    }
  }
  // Both outcomes have to occur, or the rounds would have tested only one of the two branches
  // above.
  EXPECT_GT(read, 0u);
  EXPECT_GT(refused, 0u);
}

}  // namespace
}  // namespace ombric_sketch::model
