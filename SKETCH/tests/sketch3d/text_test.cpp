// The "SKETCH3D 1" text: exact bytes, the reading rules and refusals with their sentences, the size cap,
// the id limits, lossless round trips of random sketches in any record order, and damaged texts that
// must give a sentence, never an exception.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ombric_sketch/sketch3d/model.hpp"
#include "ombric_sketch/storage.hpp"
#include "sketch3d/random_sketch3.hpp"

namespace ombric_sketch::sketch3d::model {
namespace {

using C = Constraint3;
using linked::LinkTarget3;

// Runs one text through the reader and answers its sentence, or an empty string when the text
// reads. The tests build on a fixed sketch with its expected text, on tables of bodies with their
// sentences, and on random sketches that are written, read, shuffled or damaged and read again.
// The line helpers split a written text and join it again, so that records can be moved or changed
// while the header stays first. An empty answer here means success, so the damage test checks
// separately that a refusal carries words.
std::string error_of(std::string_view text) {
  const auto r = Sketch3::from_text(text);
  return r ? "" : r.error();
}

// getline drops each newline and gives no extra empty line after the last one, so a text that ends
// in a newline comes back unchanged from joined. Each pass moves the string out, and getline
// clears it before filling it again.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(std::move(line));
  return out;
}

// The ending follows every line, the last one included. The parentheses make both appends go to
// out, without a temporary for each line.
std::string joined(const std::vector<std::string>& lines, std::string_view ending = "\n") {
  std::string out;
  for (const std::string& l : lines) (out += l) += ending;
  return out;
}

// One of each record, with numbers whose shortest forms are easy to get wrong.
Sketch3 every_record() {
  // Records go straight into the tables under chosen ids instead of through the add functions, so
  // the ids match the expected text digit for digit. Nothing is checked on the way in, which is
  // why the test validates the sketch first.
  Sketch3 s;
  // The text never uses an exponent for these: 1e-7 is written as 0.0000001, and 1e21 on the next
  // line as a 1 with 21 zeros. The -0.0 there must keep its sign and comes out as -0.
  s.points.insert(1, {0.1, 2, 1e-7});
  s.points.insert(2, {-0.0, 1e21, -3.5});
  s.points.insert(3, {});
  s.entities.insert(4, Entity3::Line{1, 2});
  // Id 0 is named here although no point is stored under it; validation accepts it.
  s.entities.insert(5, Entity3::Arc{0, 1, 2, {0, 0, 1}});
  // Three control points of degree 2 need 3 + 2 + 1 = 6 knots. The text gives degree 2, count 3,
  // the three ids, the six knots and then the three weights, so the reader can tell from the count
  // and degree where the weights begin.
  s.entities.insert(6, Entity3::Spline{{0, 0, 0, 1, 1, 1}, {1, 2, 3}, {1, 0.5, 1}, 2});
  // Names are written as the hex of their UTF-8 bytes, so É becomes c389. The empty name of plane
  // 8 becomes a single dash, which keeps the field from vanishing between spaces.
  s.planes.insert(7, Plane3{"Ébauche", {}, {0, 0, 1}});
  s.planes.insert(8, Plane3{"", {1, 2, 3}, {1, 0, 0}});
  s.constraints.insert(9, C::AxisDistance{1, 2, Axis3::Z, 25});
  s.constraints.insert(10, C::Fixed{3, {1, 2, 3}});
  s.constraints.insert(11, C::Along{4, Axis3::Y});
  s.constraints.insert(12, C::PointOnFace{1, 13});
  // Face 13 must also be the target of a link, here link 5. Without one the sketch is refused with
  // "Invalid linked face", as the refusal table shows.
  s.curved_faces = {13};
  s.construction = {4};
  s.links.insert(2, LinkTarget3::Edge{4});
  s.links.insert(5, LinkTarget3::Face{13});
  s.links.insert(7, LinkTarget3::Vertex{3});
  // This holds a link's key, not a geometry id. Key 5 must exist in links, although entity 5
  // exists as well.
  s.lost = {5};
  // Inserting by hand does not move the watermark, so it is set here. 20 leaves a gap above the
  // ids in use, which shows that the written value is the stored one and not one recomputed from
  // the largest id.
  s.next_id = 20;
  return s;
}

// Records are grouped by kind in a fixed order, with the watermark first and the link records
// last. A change to this text changes the file format.
constexpr std::string_view EVERY_RECORD_TEXT =
    "SKETCH3D 1\n"
    "I 20\n"
    "P3 1 0.1 2 0.0000001\n"
    "P3 2 -0 1000000000000000000000 -3.5\n"
    "P3 3 0 0 0\n"
    "L3 4 1 2\n"
    "A3 5 0 1 2 0 0 1\n"
    "S3 6 2 3 1 2 3 0 0 0 1 1 1 1 0.5 1\n"
    "Q3 7 0 0 0 0 0 1 c389626175636865\n"
    "Q3 8 1 2 3 1 0 0 -\n"
    "K 9 axis_distance 1 2 z 25\n"
    "K 10 fixed 3 1 2 3\n"
    "K 11 along 4 y\n"
    "K 12 point_on_face 1 13\n"
    "X 4\n"
    "W3 13\n"
    "R3 2 edge 4\n"
    "R3 5 face 13\n"
    "R3 7 vertex 3\n"
    "U3 5\n";

// The sketch is compared in both directions: its text with the constant, and the constant read
// back with the sketch. Checking only a round trip would miss a writer and a reader that change
// together.
TEST(Sketch3Text, WritesEveryRecordInItsOrderAndReadsItBack) {
  const Sketch3 s = every_record();
  ASSERT_TRUE(s.validate()) << s.validate().error();
  EXPECT_EQ(s.to_text(), EVERY_RECORD_TEXT);
  const auto back = Sketch3::from_text(EVERY_RECORD_TEXT);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, s);
  // Signs survive: -0 reads back as negative zero.
  EXPECT_TRUE(std::signbit(back->points[2].x));
  // Lines ending in CRLF read alike.
  const auto crlf = Sketch3::from_text(joined(lines_of(std::string(EVERY_RECORD_TEXT)), "\r\n"));
  ASSERT_TRUE(crlf) << crlf.error();
  EXPECT_EQ(*crlf, s);
}

// There is no watermark record here, and relations and a link come before the geometry they name,
// so the reader has to resolve references after all the lines are in.
TEST(Sketch3Text, ReadsTheRecordsOfTheExamples) {
  const auto s = Sketch3::from_text(
      "SKETCH3D 1\n"
      "K 12 axis_distance 3 7 z 25\n"
      "K 13 sharp 8 4 5\n"
      "R3 2 edge 17\n"
      "P3 3 0 0 0\nP3 7 0 0 25\nP3 8 1 1 1\nP3 9 2 0 0\nP3 10 0 2 0\n"
      "L3 4 0 9\nL3 5 0 10\nL3 17 3 7\n");
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->constraints[12], Constraint3(C::AxisDistance{3, 7, Axis3::Z, 25}));
  EXPECT_EQ(s->constraints[13], Constraint3(C::Sharp{8, 4, 5}));
  EXPECT_EQ(s->links[2], LinkTarget3(LinkTarget3::Edge{17}));
  EXPECT_EQ(s->next_id, 18u);  // one above the largest id, constraints included
  // With no ids at all the watermark is 0, not 1. The writer turns that 0 into "I 1", so an empty
  // sketch comes back with 1.
  EXPECT_EQ(Sketch3::from_text("SKETCH3D 1")->next_id, 0u);
}

TEST(Sketch3Text, RefusesWithTheFirstFailure) {
  struct Case {
    std::string body;  // after the header line
    // Empty when the body must read without a refusal.
    std::string error;
  };
  // Points 1 to 4, placed after a case's own lines.
  const std::string p = "P3 1 0 0 0\nP3 2 1 0 0\nP3 3 0 1 0\nP3 4 0 0 1\n";
  // A repeated geometry id gives "Duplicate ID", while a repeated relation id gives the line
  // number. The limits are tested on both sides: id 9223372036854775807 (2^63 - 1) reads and one
  // more does not, whereas the watermark may reach 2^63 because it lies one above the largest id.
  // Huge spline counts must be refused by comparison with the fields present, before any sum with
  // them can wrap.
  const std::vector<Case> cases = {
      {"P3 0 1 2 3\n", "Invalid record on line 2"},
      {"P3 1 1 2\n", "Invalid record on line 2"},
      {"P3 1 1 2 inf\n", "Invalid record on line 2"},
      {"P3 1 1 2 nan\n", "Invalid record on line 2"},
      {"P3 1 1 2 1e999\n", "Invalid record on line 2"},
      {"P3 1 1e3\t-2.5E-1   +4\n", ""},
      {"P3 +5 0 0 0\n", ""},
      {"P3 -5 0 0 0\n", "Invalid record on line 2"},
      {"P3 + 0 0 0\n", "Invalid record on line 2"},
      {"P3 18446744073709551616 0 0 0\n", "Invalid record on line 2"},
      {"P3 9223372036854775807 0 0 0\n", ""},
      {"P3 9223372036854775808 0 0 0\n", "Invalid record on line 2"},
      {"I 9223372036854775808\nP3 9223372036854775807 0 0 0\n", ""},
      {"I 9223372036854775809\n", "Invalid record on line 2"},
      {"I 0\n", "Invalid record on line 2"},
      {"I 3\nP3 3 0 0 0\n", "Allocator record is below a used ID"},
      {"I 4\nP3 3 0 0 0\n", ""},
      {"I 7\nK 6 coincident 0 1\nP3 1 0 0 0\n", ""},
      {"I 6\nK 6 coincident 0 1\nP3 1 0 0 0\n", "Allocator record is below a used ID"},
      {"I 5\nI 5\n", "Invalid record on line 3"},
      {"I\n", "Invalid record on line 2"},
      {"P3\n", "Invalid record on line 2"},
      {"Z3 1\n", "Invalid record on line 2"},
      {"p3 1 0 0 0\n", "Invalid record on line 2"},
      {"\n  \t \nP3 0 0 0 0\n", "Invalid record on line 4"},
      {"P3 5 0 0 0\nP3 5 1 1 1\n", "Duplicate ID 5"},
      {"P3 5 0 0 0\nL3 5 0 5\n", "Duplicate ID 5"},
      {"P3 5 0 0 0\nL3 5 0\n", "Duplicate ID 5"},  // the repeat is named before the form
      {"P3 5 0 0 0\nP3 6 0\nP3 5 0 0 0\n", "Invalid record on line 3"},
      {"P3 5 0 0 0\nK 5 coincident 0 5\n", "Invalid record on line 3"},
      {"P3 5 0 0 0\nK 6 coincident 0 5\nK 6 coincident 5 0\n", "Invalid record on line 4"},
      {"K 6 bogus 1 2\nP3 1 0 0\n", "Invalid record on line 3"},  // the first pass ends first
      {"X 99\nK 6 bogus 1 2\n", "Invalid record on line 2"},
      {"K 6 bogus 1 2\nX 99\n", "Invalid record on line 2"},
      {"K 6 coincident 1 2\nP3 1 0 0 0\nP3 2 1 0 0\n", ""},  // names geometry read later
      {"P3 1 0 0 0\nK 6 coincident 1 99\n", "Coincident references missing geometry"},
      {"P3 1 0 0 0\nK 6 coincident 1\n", "Invalid record on line 3"},
      {"P3 1 0 0 0\nK 6 coincident 1 0 0\n", "Invalid record on line 3"},
      {"K 6\n", "Invalid record on line 2"},
      {"L3 6 1 2\nK 7 along 6 w\n", "Invalid record on line 3"},
      {"L3 6 1 2\nK 7 along 6 X\n", "Invalid record on line 3"},
      {"L3 6 1 2\nK 7 along 6 xy\n", "Invalid record on line 3"},
      {"K 7 fixed 1 1 2\n", "Invalid record on line 2"},
      {"K 7 length 6 -inf\n", "Invalid record on line 2"},
      {"L3 5 1 9223372036854775808\n", "Invalid record on line 2"},
      {"L3 5 1 2 3\n", "Invalid record on line 2"},
      {"A3 5 1 2 3 0 0\n", "Invalid record on line 2"},
      {"S3 5 3 4 1 2 3 4 0 0 0 0 1 1 1 1\n" + p, ""},
      {"S3 5 3 4 1 2 3 4 0 0 0 0 1 1 1 1 1 2 3 4\n" + p, ""},
      {"S3 5 3 4 1 2 3 4 0 0 0 0 1 1 1\n", "Invalid record on line 2"},
      {"S3 5 3 4 1 2 3 4 0 0 0 0 1 1 1 1 1\n", "Invalid record on line 2"},
      {"S3 5 4 5 1 2 3 4 1 0 0 0 0 0 1 1 1 1 1\n", "Invalid record on line 2"},
      {"S3 5 0 2 1 2 0 1\n", "Invalid record on line 2"},
      {"S3 5 1 99 1 2 0 0 1 1\n", "Invalid record on line 2"},
      {"S3 5 1 18446744073709551615 1\n", "Invalid record on line 2"},
      {"S3 5 1 2 1 2 0 0 1 x\n", "Invalid record on line 2"},
      {"S3 5 1 2 1 2 0 0 1 1 1 0\n" + p, "Spline weights must be finite and positive"},
      {"Q3 5 0 0 0 0 0 1 zz\n", "Invalid record on line 2"},
      {"Q3 5 0 0 0 0 0 1 c3\n", "Invalid record on line 2"},  // not UTF-8
      {"Q3 5 0 0 0 0 0 1\n", "Invalid record on line 2"},
      {"Q3 5 0 0 0 0 0 0 -\n", "Invalid reference plane"},
      {"X 1\n", "Invalid record on line 2"},  // a point, not an entity
      {"L3 5 1 2\nX 5\nX 5\n", "Invalid record on line 4"},
      {"L3 5 1 2\nX 5 6\n", "Invalid record on line 3"},
      {"R3 1 edge\n", "Invalid record on line 2"},
      {"R3 1 bogus 4\n", "Invalid record on line 2"},
      {"R3 1 Edge 5\n", "Invalid record on line 2"},
      {"R3 0 edge 5\n", "Invalid record on line 2"},
      {"L3 5 1 2\nR3 1 edge 5\nR3 1 edge 5\n", "Invalid record on line 4"},
      {"R3 1 edge 5\n", "A link references missing geometry"},
      {"R3 1 vertex 18446744073709551615\n", "A link references missing geometry"},
      {"L3 5 1 2\nR3 1 edge 5\nU3 1\nU3 1\n", "Invalid record on line 5"},
      {"U3 1\n", "A link references missing geometry"},
      {"W3 5\n", "Invalid linked face"},
      {"W3 5\nR3 3 face 5\nK 6 point_on_face 1 5\n" + p, ""},
      {"W3 5\nW3 5\n", "Duplicate ID 5"},
      {"W3 5 1\n", "Invalid record on line 2"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of("SKETCH3D 1\n" + c.body), c.error) << c.body;
}

TEST(Sketch3Text, HeaderAndSize) {
  // The header must match exactly. One carriage return before the newline is dropped, so "SKETCH3D
  // 1\r\n" reads, but with two the second stays in the line and the header no longer matches.
  for (const std::string_view bad : {"", "SKETCH3D 1 ", "SKETCH3D 1 \n", " SKETCH3D 1\n", "SKETCH3D 2\n", "SKETCH 1\n",
                                     "\nSKETCH3D 1\n", "SKETCH3D 1\r\r\n"})
    EXPECT_EQ(error_of(bad), "Expected SKETCH3D 1 header") << bad;
  EXPECT_EQ(error_of("SKETCH3D 1\r\n"), "");
  EXPECT_EQ(error_of("SKETCH3D 1"), "");

  std::string text = "SKETCH3D 1\nP3 1 0 0 0";
  // Trailing spaces add no fields to the point record, so the text grows to exactly the cap and
  // stays valid. The cap itself is allowed; one byte more is not.
  text.resize(ombric_sketch::storage::MAX_TEXT_BYTES, ' ');
  EXPECT_EQ(error_of(text), "");
  text += ' ';
  EXPECT_EQ(error_of(text), "3D sketch file exceeds 2 MB");
  text[0] = 'X';  // refused before the header is looked at
  EXPECT_EQ(error_of(text), "3D sketch file exceeds 2 MB");
}

// The writer does not stop at the reader's cap: a sketch this large writes a text that does not read back,
// and the part file writer has to keep that in mind.
TEST(Sketch3Text, LargeSketchesOutgrowTheReadersCap) {
  Sketch3 s;
  // The cap is passed once these 40000 records average more than 50 bytes. The long fractions see
  // to that, together with the last coordinate, which is written without an exponent.
  for (int i = 0; i < 40000; ++i) s.add_point({i + 0.123456789, -i - 0.987654321, i * 1e-9});
  const std::string text = s.to_text();
  EXPECT_GT(text.size(), ombric_sketch::storage::MAX_TEXT_BYTES);
  EXPECT_EQ(error_of(text), "3D sketch file exceeds 2 MB");
}

TEST(Sketch3Text, RandomSketchesReadBackEqualInAnyRecordOrder) {
  // One slot for each alternative of the constraint variant. The index is used unchecked below, so
  // the size has to grow with the variant.
  std::array<int, 22> kinds{};
  int rational = 0, named = 0, lost = 0, curved = 0, vertex_links = 0;
  Sketch3 started;
  started.next_id = 1;
  EXPECT_EQ(*Sketch3::from_text(Sketch3{}.to_text()), started);  // the watermark 0 is written as 1
  for (std::uint64_t seed = 1; seed <= 300; ++seed) {
    const Sketch3 s = support::random_sketch3(seed);
    ASSERT_TRUE(s.validate()) << seed << ": " << s.validate().error();
    for (const auto& [id, c] : s.constraints) ++kinds[c.kind.index()];
    for (const auto& [id, e] : s.entities)
      if (const auto* sp = std::get_if<Entity3::Spline>(&e.kind)) rational += !sp->weights.empty();
    // The byte c3 leads the UTF-8 form of letters such as é, so this counts names that really
    // exercise the hex field beyond ASCII.
    for (const auto& [id, p] : s.planes) named += p.name.find('\xc3') != std::string::npos;
    for (const auto& [key, link] : s.links) vertex_links += std::holds_alternative<LinkTarget3::Vertex>(link.kind);
    lost += !s.lost.empty();
    curved += !s.curved_faces.empty();

    Sketch3 expected = s;
    // The only difference a round trip may make: a watermark of 0 comes back as 1.
    expected.next_id = std::max<std::uint64_t>(s.next_id, 1);
    const std::string text = s.to_text();
    const auto back = Sketch3::from_text(text);
    ASSERT_TRUE(back) << seed << ": " << back.error() << "\n" << text;
    EXPECT_EQ(*back, expected) << seed << "\n" << text;
    // Writing again must give the same bytes, which also catches differences that comparing values
    // would pass over, such as the sign of a zero.
    EXPECT_EQ(back->to_text(), text) << seed;

    std::vector<std::string> lines = lines_of(text);
    std::mt19937_64 rng(seed);
    // The header has to stay first, so shuffling starts at the second line. Seeding with the
    // sketch's own seed lets one failing case be repeated alone.
    std::shuffle(lines.begin() + 1, lines.end(), rng);
    const auto shuffled = Sketch3::from_text(joined(lines));
    ASSERT_TRUE(shuffled) << seed << ": " << shuffled.error();
    EXPECT_EQ(*shuffled, expected) << seed;
  }
  // Guards the test itself: if the generator stopped making some kind, the round trips would still
  // pass without covering it.
  for (std::size_t k = 0; k < kinds.size(); ++k) EXPECT_GT(kinds[k], 0) << "constraint kind " << k;
  EXPECT_GT(rational, 0);
  EXPECT_GT(named, 0);
  EXPECT_GT(lost, 0);
  EXPECT_GT(curved, 0);
  EXPECT_GT(vertex_links, 0);
}

// Damaged texts: a line dropped, doubled or cut short, a field swapped for another: a sentence or a sketch
// that validates, never an exception.
TEST(Sketch3Text, DamagedTextsGiveASentence) {
  // Each value is wrong for some field and right for another. 18446744073709551616 is 2^64, one
  // above what 64 bits hold, while 9223372036854775807 is the largest id that reads.
  const std::array<std::string_view, 12> fields = {
      "0", "-1", "1e999", "x", "+", "18446744073709551616", "9223372036854775807", "nan", "face", "z", "-", "K"};
  for (std::uint64_t seed = 1; seed <= 200; ++seed) {
    std::mt19937_64 rng(seed);
    std::vector<std::string> lines = lines_of(support::random_sketch3(seed).to_text());
    for (int round = 0; round < 6; ++round) {
      std::vector<std::string> damaged = lines;
      // Picks any line but the header. A written sketch has at least the watermark line after it,
      // so the remainder is never taken by zero.
      const std::size_t at = 1 + rng() % (damaged.size() - 1);
      switch (rng() % 4) {
        case 0:
          damaged.erase(damaged.begin() + static_cast<std::ptrdiff_t>(at));
          break;
        case 1:
          // The copy goes to the end, so the repeat is met after every other record and not just
          // next to the first one.
          damaged.push_back(damaged[at]);
          break;
        case 2:
          // The new length runs from 0 to the full length. At 0 a blank line is left, which the
          // reader skips, and at the full length nothing changes.
          damaged[at].resize(rng() % (damaged[at].size() + 1));
          break;
        default: {
          std::vector<std::string> tokens;
          std::size_t pos = 0;
          const std::string& l = damaged[at];
          // The loop also runs with pos at the end of the line, so there is at least one token
          // even for an empty line. For "X 4" it takes "X", moves to 2, takes "4", moves to 4 and
          // stops.
          while (pos <= l.size()) {
            const std::size_t sp = std::min(l.find(' ', pos), l.size());
            tokens.push_back(l.substr(pos, sp - pos));
            pos = sp + 1;
          }
          tokens[rng() % tokens.size()] = fields[rng() % fields.size()];
          std::string out;
          for (const std::string& t : tokens) out += (out.empty() ? "" : " ") + t;
          damaged[at] = out;
        }
      }
      const std::string text = joined(damaged);
      // Starts as a refusal without words, so if the assignment below never took place the check
      // for a non-empty sentence would fail.
      std::expected<Sketch3, std::string> r = std::unexpected("");
      ASSERT_NO_THROW(r = Sketch3::from_text(text)) << text;
      if (!r) {
        EXPECT_FALSE(r.error().empty());
        continue;
      }
      EXPECT_TRUE(r->validate());
      // Whatever the damage left must be stable: writing and reading it again gives the same
      // sketch.
      EXPECT_EQ(Sketch3::from_text(r->to_text()), r);
    }
  }
}

}  // namespace
}  // namespace ombric_sketch::sketch3d::model
