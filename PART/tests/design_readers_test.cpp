// Readers of the design text's tokens and stored values: one table per reader with words that read and
// words that do not, and written values read back.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "ombric_part/part/state.hpp"
#include "ombric_part/storage.hpp"

namespace ombric_part::design_readers_test {

using feature::FaceRef;
using storage::Keyed;

// Checks the storage readers by giving each one words it must accept and words it must refuse,
// then by writing values out and reading them back. Several readers take a list of words, so a
// small splitter cuts the text at each gap and keeps empty pieces: two spaces in a row give an
// empty word, and an empty text gives one empty word. The pieces are views into the caller's text,
// which must outlive them. Single tokens come first, then the records and longer forms built from
// them, and last a random round trip with a fixed seed.
std::vector<std::string_view> words_of(std::string_view text, char gap = ' ') {
  std::vector<std::string_view> out;
  while (true) {
    const auto at = text.find(gap);
    out.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return out;
    text.remove_prefix(at + 1);
  }
}

TEST(DesignReaders, WholeNumbers) {
  // One word judged at two widths: wide is the expected 64-bit result, empty for a refusal, and
  // colour says whether the same word also fits in 8 bits.
  struct WholeCase {
    std::string_view word;
    std::optional<std::uint64_t> wide;
    bool colour;
  };
  // 18446744073709551615 is the largest 64-bit value, and one more must be refused, not wrapped
  // round to 0. 256 reads at 64 bits but not at 8. One leading plus is accepted; a second sign, a
  // lone sign, a minus or a space is not.
  const WholeCase cases[] = {
      {"+5", 5, true},        {"0", 0, true},      {"18446744073709551615", 18446744073709551615ull, false},
      {"255", 255, true},     {"256", 256, false}, {"+", {}, false},
      {"-", {}, false},       {"-1", {}, false},   {"5a", {}, false},
      {"", {}, false},        {"18446744073709551616", {}, false}, {"++5", {}, false},
      {" 5", {}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(storage::parse<std::uint64_t>(c.word), c.wide) << c.word;
    EXPECT_EQ(storage::parse<std::uint8_t>(c.word).has_value(), c.colour) << c.word;
  }
  EXPECT_EQ(storage::parse<std::uint32_t>("4294967295"), 4294967295u);
  EXPECT_FALSE(storage::parse<std::uint32_t>("4294967296"));
}

TEST(DesignReaders, NumbersAndLists) {
  EXPECT_EQ(storage::finite("1e3"), 1000.0);
  EXPECT_EQ(storage::finite("-0.5"), -0.5);
  EXPECT_EQ(storage::finite("+2.5"), 2.5);
  // The named infinities and NaN are refused, and so is 1e400, which is beyond the range of a
  // double. Accepting one leading plus must not let a second sign through, hence "+-1".
  for (const auto word : {"inf", "NaN", "nan", "1e400", "", "1,5", "1.5x", " 1", "+", "+-1", "++1", "+inf"})
    EXPECT_FALSE(storage::finite(word)) << word;
  EXPECT_EQ(storage::csv<2>("1,2.5"), (std::array{1.0, 2.5}));
  EXPECT_EQ(storage::csv<3>("0,0,-1"), (std::array{0.0, 0.0, -1.0}));
  // The template argument is an exact count: csv<2> refuses one number as well as three, and an
  // empty place between commas is not read as zero.
  for (const auto word : {"1", "1,2,3", "1,,2", "1,inf"}) EXPECT_FALSE(storage::csv<2>(word)) << word;
  // An empty id list is written "-", so an empty word is refused below. Point lists differ: there
  // the empty text is the empty list.
  EXPECT_EQ(storage::ids("-"), std::vector<std::uint64_t>{});
  EXPECT_EQ(storage::ids("3,4,9"), (std::vector<std::uint64_t>{3, 4, 9}));
  for (const auto word : {"3,,4", "", "3,", "-3"}) EXPECT_FALSE(storage::ids(word)) << word;
  EXPECT_EQ(storage::points(""), std::vector<feature::Vec2>{});
  EXPECT_EQ(storage::points("0,0;10,2.5"), (std::vector<feature::Vec2>{{0, 0}, {10, 2.5}}));
  // One incomplete point refuses the whole list; the good point before it is not returned.
  EXPECT_FALSE(storage::points("0,0;10"));

  // The word "skip" followed by an id list is cut off the end, so the caller gets "linear 1" to
  // read on its own and the ids 2 and 5 separately.
  const std::vector<std::string_view> skipped = {"linear", "1", "skip", "2,5"};
  const auto split = storage::split_skip(skipped);
  ASSERT_TRUE(split);
  EXPECT_EQ(split->first, (std::vector<std::string_view>{"linear", "1"}));
  EXPECT_EQ(split->second, (std::vector<std::uint64_t>{2, 5}));
  // With no list after it, "skip" is an ordinary word and stays in the first half.
  const std::vector<std::string_view> plain = {"skip"};
  EXPECT_EQ(storage::split_skip(plain)->first, plain);
  const std::vector<std::string_view> bad = {"a", "skip", "2,x"};
  EXPECT_FALSE(storage::split_skip(bad));
}

TEST(DesignReaders, References) {
  // Feature 2, face 1, with the third member empty because no point hint was written. The hint is
  // what follows "@" in a token.
  const FaceRef two_one{2, 1, {}};
  const FaceRef two_three{2, 3, {}};
  EXPECT_EQ(storage::face_ref("2:1"), two_one);
  EXPECT_EQ(storage::face_ref("2:1@10,0,5"), (FaceRef{2, 1, feature::Vec3{10, 0, 5}}));
  for (const auto word : {"2:1@1,2", ":1", "2:", "2", "2:1:3", "2:1@", "x:1"}) EXPECT_FALSE(storage::face_ref(word)) << word;
  // In an edge the hint comes once, after the last face, and belongs to the edge. A hint on the
  // first face is refused below, as is a third face.
  EXPECT_EQ(storage::edge_ref("2:1/2:3@0,0,1"), (feature::EdgeRef{{two_one, two_three}, feature::Vec3{0, 0, 1}}));
  EXPECT_FALSE(storage::edge_ref("2:1/2:3/2:4"));
  EXPECT_FALSE(storage::edge_ref("2:1@1,1,1/2:3"));
  // This reader wants exactly three faces, so the two that make a good edge are refused on the
  // next line.
  EXPECT_EQ(storage::faces_ref("2:1/2:3/2:4"), (feature::VertexRef{{two_one, two_three, FaceRef{2, 4, {}}}, {}}));
  EXPECT_FALSE(storage::faces_ref("2:1/2:3"));
  EXPECT_EQ(storage::link_source("face", "2:1"), feature::LinkSource(feature::LinkSource::Face{two_one}));
  EXPECT_FALSE(storage::link_source("vertex", "2:1/2:3/2:4"));
  // The number before the slash and the region key after it are read separately. The key's ids
  // must be in rising order: "5,7,9" reads and "9,7" does not.
  const auto sec = storage::section("1/5,7,9");
  ASSERT_TRUE(sec);
  EXPECT_EQ(sec->first, 1u);
  EXPECT_EQ(region::key_text(sec->second), "5,7,9");
  EXPECT_FALSE(storage::section("1-5,7"));
  EXPECT_FALSE(storage::section("1/9,7"));

  // Two features share id 7 to pin down that the first match wins. The result is compared by
  // address because the reader returns a pointer into this vector, not a copy.
  std::vector<feature::Feature> features(3);
  features[0].id = 4;
  features[1].id = 7;
  features[2].id = 7;
  EXPECT_EQ(storage::feature_mut("+7", features), &features[1]);
  EXPECT_EQ(storage::feature_mut("8", features), nullptr);
  EXPECT_EQ(storage::feature_mut("x", features), nullptr);
}

TEST(DesignReaders, KeyedFields) {
  // The third member of Keyed records whether the value was quoted, which the value alone cannot
  // show once its quotes are removed.
  EXPECT_EQ(storage::keyed("a=1 b=\"x y\""), (std::vector<Keyed>{{"a", "1", false}, {"b", "x y", true}}));
  // The text here is a="\"\\", and the value read from it is two characters, a quote and a
  // backslash.
  EXPECT_EQ(storage::keyed("a=\"\\\"\\\\\""), (std::vector<Keyed>{{"a", "\"\\", true}}));
  // Tabs separate fields as spaces do, an empty value is allowed, and a repeated key is kept in
  // its place. Choosing between repeats is left to the caller.
  EXPECT_EQ(storage::keyed("  a=1\tb= a=2 "),
            (std::vector<Keyed>{{"a", "1", false}, {"b", "", false}, {"a", "2", false}}));
  EXPECT_EQ(storage::keyed(""), std::vector<Keyed>{});
  // Only the first equals sign splits a field; later ones belong to the value.
  EXPECT_EQ(storage::keyed("k=a=b"), (std::vector<Keyed>{{"k", "a=b", false}}));
  struct KeyedRefusal {
    std::string_view text;
    std::string_view sentence;
  };
  // Sentences are compared whole, so rewording a message means changing it here too. In the last
  // row the backslash escapes the final quote, which leaves the value unclosed.
  const KeyedRefusal refusals[] = {
      {"a=\"x", "the value of a has no closing quote"},
      {"a=\"x\"y", "the value of a runs into \u2018y\u2019"},
      {"ab", "\u2018ab\u2019 is not key=value"},
      {"a=1 ab c=2", "\u2018ab\u2019 is not key=value"},
      {"a=\"x\\\"", "the value of a has no closing quote"},
  };
  for (const auto& r : refusals) {
    const auto read = storage::keyed(r.text);
    ASSERT_FALSE(read) << r.text;
    EXPECT_EQ(read.error(), r.sentence);
  }
  // Whatever the writer quotes reads back as it was.
  for (const std::string_view text : {"", "plain", "a b", "\"lead", "a\"b\\c", "\u00e9 \u3000x", "end\\"}) {
    // The key is added because keyed reads pairs, not bare values. The sample ending in a
    // backslash matters most: unescaped inside quotes, it would swallow the closing quote.
    const auto read = storage::keyed("k=" + storage::quoted(text));
    ASSERT_TRUE(read) << text;
    ASSERT_EQ(read->size(), 1u);
    EXPECT_EQ(read->front().value, text);
  }
}

TEST(DesignReaders, ProvenanceAndPartRecords) {
  // When a field is repeated the last one wins, so "Ann Lee" replaces "Ann". Fields not given stay
  // empty, and an unknown one is refused.
  const auto twice = storage::read_provenance("made_by=Ann made_by=\"Ann Lee\" accepted_by=Bob");
  ASSERT_TRUE(twice);
  EXPECT_EQ(*twice, (review::Provenance{"Ann Lee", "Bob"}));
  EXPECT_EQ(storage::read_provenance("")->made_by, "");
  EXPECT_EQ(storage::read_provenance("by=x").error(), "a feature's provenance has no field by");

  part::State state;
  const feature::BodyKey body{2, 0};
  // Colour is kept in its own map, so a record holding only a colour must leave part_records
  // empty.
  ASSERT_TRUE(storage::read_part_record(state, body, "colour=1,2,3"));
  EXPECT_EQ(state.body_colours.at(body), (part::Rgb{1, 2, 3}));
  EXPECT_TRUE(state.part_records->empty());
  // One line feeds two places: visible goes to body_visible and the other fields to the part
  // record. "prop.code" is stored under "code", without its prefix, and role=reference becomes a
  // flag.
  ASSERT_TRUE(storage::read_part_record(
      state, body, "name=Lid material=ABS density=1.05 make=machine down=2:1 slot=3 role=reference prop.code=\"a b\" visible=no"));
  const auto& record = state.part_records->at(body);
  EXPECT_EQ(record.name, "Lid");
  EXPECT_EQ(record.material, (parts::Material{"ABS", 1.05}));
  EXPECT_EQ(record.make, parts::Make::Machine);
  EXPECT_EQ(record.down, (FaceRef{2, 1, {}}));
  EXPECT_EQ(record.slot, 3);
  EXPECT_TRUE(record.reference);
  EXPECT_EQ(record.props.at("code"), "a b");
  EXPECT_FALSE(state.body_visible.at(body));

  struct RecordRefusal {
    std::string_view text;
    std::string_view sentence;
  };
  // Material and density are refused unless both are given, with the same sentence whichever is
  // missing. When both are there but the density does not read, the message is about the number
  // instead.
  const RecordRefusal refusals[] = {
      {"material=PLA", "a part's material needs its name and its density"},
      {"density=1.2", "a part's material needs its name and its density"},
      {"make=sell", "make should be print, machine or buy, not \u2018sell\u2019"},
      {"prop.1x=a", "a part has no field prop.1x"},
      {"size=3", "a part has no field size"},
      {"slot=256", "slot should be a whole number from 0 to 255, not \u2018256\u2019"},
      {"down=2", "down should be a face as feature:face, such as 2:1, not \u20182\u2019"},
      {"role=part", "a part's role is reference (or absent), not \u2018part\u2019"},
      {"colour=1,2", "colour should be red,green,blue, each a whole number from 0 to 255, not \u20181,2\u2019"},
      {"density=inf material=x", "density should be a number, not \u2018inf\u2019"},
      {"visible=maybe", "visible is yes or no, not \u2018maybe\u2019"},
  };
  for (const auto& r : refusals) {
    // A new state for each row keeps anything an earlier row may have stored from affecting this
    // one.
    part::State fresh;
    const auto read = storage::read_part_record(fresh, body, r.text);
    ASSERT_FALSE(read) << r.text;
    EXPECT_EQ(read.error(), r.sentence);
  }
}

TEST(DesignReaders, StoredValueSyntaxes) {
  using P = feature::Placement;
  const auto placement = [](std::string_view text) { return storage::placement(words_of(text)); };
  // The hint takes either the single word "-" or three numbers, and one of the two must be there:
  // "face 2 1" alone is refused.
  EXPECT_EQ(placement("face 2 1 -"), P(P::Face{{2, 1, {}}}));
  EXPECT_EQ(placement("face 2 1 1 2 3"), P(P::Face{{2, 1, feature::Vec3{1, 2, 3}}}));
  // The plane row has a zero normal, which gives no direction, and the last direction of the basis
  // row has length 2 instead of 1. The vertex row names two faces where three are needed.
  for (const auto text : {"face 2 1", "face 2 1 1 2", "face 2 1 x", "plane 0 0 0 0 0 0 1 0 0", "datum", "datum x",
                          "basis 0 0 0 1 0 0 0 1 0 0 0 2", "vertex 2:1/2:3 4", ""})
    EXPECT_FALSE(placement(text)) << text;
  const auto tilted = placement("plane 1 2 3 0 0 2 1 1 0");
  ASSERT_TRUE(tilted);
  // The words give an origin of 1 2 3 and a normal of 0 0 2. The normal is scaled to unit length
  // when read, so its z is 1.
  EXPECT_EQ(std::get<P::Plane>(tilted->kind).plane.normal.z, 1.0);

  const auto axis = [](std::string_view text) { return storage::axis_ref(words_of(text)); };
  // Two placements follow each other with no mark between them, so the reader must tell from the
  // first one's words where it ends. A face ends after "-" or after three coordinates, as the next
  // two lines check.
  EXPECT_EQ(axis("planes datum 3 datum 4"), feature::AxisRef(feature::AxisRef::Planes{P::Datum{3}, P::Datum{4}}));
  EXPECT_TRUE(axis("planes face 2 1 - face 2 3 1 2 3"));
  EXPECT_TRUE(axis("planes face 2 1 1 2 3 datum 4"));
  // A plane of nine numbers reads on its own, as above, but is refused as the first of two
  // placements.
  EXPECT_FALSE(axis("planes plane 0 0 0 0 0 1 1 0 0 datum 4"));
  // The text puts the vertex before the plane, while AxisRef::Normal holds the plane first.
  EXPECT_TRUE(axis("normal 2:1/2:2/2:3 datum 4"));
  EXPECT_TRUE(axis("along edge 2:1/2:3"));
  EXPECT_FALSE(axis("along edge"));
  EXPECT_FALSE(axis("points 2:1/2:2/2:3"));
  EXPECT_TRUE(storage::connector(words_of("plane datum 9")));
  EXPECT_FALSE(storage::connector(words_of("face 2:1 2:2")));

  using E = feature::Extent;
  // The distance comes first in the text and the face second, the reverse of the member order in
  // OffsetFrom.
  EXPECT_EQ(storage::extent("offset=2.5=2:1"), E(E::OffsetFrom{{2, 1, {}}, 2.5}));
  // Keywords must match the whole word, so "nexts" and "through2" are refused rather than read by
  // their beginnings.
  for (const auto word : {"offset=2.5", "offset=x=2:1", "nexts", "through2", "face=2", "zz=3"})
    EXPECT_FALSE(storage::extent(word)) << word;
  EXPECT_EQ(storage::extent("next"), E(E::UpToNext{}));
  EXPECT_EQ(storage::extent("through"), E(E::ThroughAll{}));
  EXPECT_EQ(storage::extent("12"), E(E::Blind{12.0}));
  EXPECT_EQ(storage::extent("vertex=2:1/2:2/2:3"), E(E::UpToVertex{{{FaceRef{2, 1, {}}, {2, 2, {}}, {2, 3, {}}}, {}}}));

  using L = feature::LoftEnd;
  // A last part that is not a number reads as 0.0 here and does not refuse the word. The direction
  // is stricter: two coordinates are refused below.
  EXPECT_EQ(storage::loft_end("along:0,0,1:x"), L(L::Along{{0, 0, 1}, 0.0}));
  EXPECT_EQ(storage::loft_end("normal:2"), L(L::Normal{2.0}));
  EXPECT_EQ(storage::loft_end("free"), L(L::Free{}));
  for (const auto word : {"free:1", "along:0,0:1", "side"}) EXPECT_FALSE(storage::loft_end(word)) << word;

  EXPECT_TRUE(storage::pattern(words_of("linear 1 0 0 5 4")));
  EXPECT_TRUE(storage::pattern(words_of("circular 0 0 0 0 0 1 6 6.283")));
  EXPECT_TRUE(storage::pattern(words_of("mirror datum 3")));
  // The last word of a linear pattern must be whole: 4 reads above and 4.5 does not.
  EXPECT_FALSE(storage::pattern(words_of("linear 1 0 0 5 4.5")));

  // The third word is the tip angle, the fourth the counterbore, here absent, and the fifth the
  // countersink pair. A pair needs both its numbers, so "9" alone is refused below.
  const auto spec = storage::hole_spec(words_of("5 12 2 - 9,90 1,6,12"));
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->tip_angle, 2.0);
  EXPECT_FALSE(spec->counterbore);
  EXPECT_EQ(spec->countersink, (std::pair{9.0, 90.0}));
  EXPECT_FALSE(storage::hole_spec(words_of("5 12 2 - 9 -")));
  // The centres are one word, with points parted by semicolons, and the words after it give the
  // placement.
  const auto hole = storage::hole(words_of("5 through - - - - 0,0;3,4 datum 7"));
  ASSERT_TRUE(hole);
  EXPECT_EQ(hole->as<feature::FeatureKind::Hole>()->centers.size(), 2u);
  EXPECT_FALSE(storage::hole(words_of("5 through - - - - 0,0;3")));
  EXPECT_FALSE(storage::hole(words_of("5 through - - - - -")));

  // "-" is none for every optional form; anything else must read.
  ASSERT_TRUE(storage::optional("-", storage::finite));
  // There are two layers: the outer optional says whether the word read, the inner whether it held
  // a value. "-" fills the outer and leaves the inner empty, "-1" leaves the outer empty, and "4"
  // needs two dereferences to reach 4.
  EXPECT_FALSE(storage::optional("-", storage::finite)->has_value());
  EXPECT_EQ(storage::optional("-", storage::parse<std::uint64_t>)->has_value(), false);
  EXPECT_FALSE(storage::optional("-1", storage::parse<std::uint64_t>));
  EXPECT_EQ(**storage::optional("4", storage::parse<std::uint64_t>), 4u);
  EXPECT_EQ(storage::optional("-", storage::hole_row)->has_value(), false);
  EXPECT_EQ(storage::optional("-", storage::thin_wall)->has_value(), false);
  EXPECT_EQ(storage::optional("-", storage::plane)->has_value(), false);
  EXPECT_EQ(storage::hole_row("3,10,0"), (feature::HoleRow{3, 10.0, 0.0}));
  // The first item is a whole number and must fit its type, so a huge value, 2 to the power 64, a
  // negative and a fraction are all refused.
  for (const auto word : {"1e300,1,0", "18446744073709551616,1,0", "-1,1,0", "2.5,1,0"})
    EXPECT_FALSE(storage::hole_row(word)) << word;
  EXPECT_EQ(storage::thin_wall("1.5:both"), (feature::ThinWall{1.5, feature::ThinSide::Both}));
  EXPECT_FALSE(storage::thin_wall("1.5:middle"));
  // Bars replace the spaces so that a whole plane fits in one word of a spaced row. This form
  // refuses a datum, though the spaced placement reader accepts one.
  EXPECT_TRUE(storage::plane("basis|0|0|0|1|0|0|0|1|0|0|0|1"));
  EXPECT_FALSE(storage::plane("datum|3"));

  // A pattern has a skip list to point at; a shell has none and gives null, so callers must check.
  feature::FeatureKind pattern = feature::FeatureKind::Pattern{};
  ASSERT_NE(storage::skip_mut(pattern), nullptr);
  feature::FeatureKind shell = feature::FeatureKind::Shell{};
  EXPECT_EQ(storage::skip_mut(shell), nullptr);
}

// Random references, planes, axes and connectors written by the writer's token forms read back equal.
TEST(DesignReaders, WrittenTokensReadBack) {
  // The fixed seed gives the same values on every run, so a failure can be repeated.
  std::mt19937_64 random(115);
  // About one value in five is whole and the rest are fractions. Values are compared for exact
  // equality later, so the writer must put out enough digits to restore each double.
  const auto number = [&] {
    std::uniform_real_distribution<double> d(-1e3, 1e3);
    return random() % 5 == 0 ? static_cast<double>(random() % 100) : d(random);
  };
  const auto hint = [&]() -> std::optional<feature::Vec3> {
    if (random() % 2 == 0) return std::nullopt;
    return feature::Vec3{number(), number(), number()};
  };
  // The face number uses the full 64-bit range, so large ids are tried too. Faces inside an edge
  // or vertex are made without a hint, because there the hint belongs to the whole reference.
  const auto face = [&](bool with_hint) { return FaceRef{random() % 50, random(), with_hint ? hint() : std::nullopt}; };
  const auto vertex = [&] { return feature::VertexRef{{face(false), face(false), face(false)}, hint()}; };
  const auto plane = [&]() -> feature::Placement {
    switch (random() % 4) {
      case 0: return feature::Placement::Datum{random() % 99};
      case 1: return feature::Placement::Face{face(true)};
      case 2: return feature::Placement::Vertex{vertex(), random() % 9};
      default: {
        feature::Placement::Plane p;
        // Only the origin is random. The reader scales normals to unit length, so a random normal
        // could come back different from the one written.
        p.plane.origin = {number(), number(), number()};
        return p;
      }
    }
  };
  for (int i = 0; i < 300; ++i) {
    const FaceRef f = face(true);
    EXPECT_EQ(storage::face_ref(storage::face_token(f)), f);
    const feature::EdgeRef e{{face(false), face(false)}, hint()};
    EXPECT_EQ(storage::edge_ref(storage::edge_token(e)), e);
    const auto v = vertex();
    EXPECT_EQ(storage::faces_ref(storage::vertex_token(v)), v);
    const auto p = plane();
    const std::string p_text = storage::placement_text(p);
    EXPECT_EQ(storage::placement(words_of(p_text)), p) << p_text;
    // These are rebuilt each round with new values, and the planes inside them may be of any kind
    // the generator above makes.
    const feature::AxisRef axes[] = {feature::AxisRef::Planes{plane(), plane()},
                                     feature::AxisRef::Normal{plane(), vertex()},
                                     feature::AxisRef::Along{interface::Connector::Plane{plane()}},
                                     feature::AxisRef::Points{vertex(), vertex()}};
    for (const auto& a : axes) {
      const std::string a_text = storage::axis_text(a);
      EXPECT_EQ(storage::axis_ref(words_of(a_text)), a) << a_text;
    }
    const interface::Connector c = interface::Connector::Edge{e};
    EXPECT_EQ(storage::connector(words_of(storage::connector_text(c))), c);
    const auto source = feature::LinkSource::Face{f};
    // The text is kept in a named string because the words below are views into it; splitting a
    // temporary would leave them dangling on the next line.
    const std::string source_text = storage::link_source_text(source);
    const auto words = words_of(source_text);
    EXPECT_EQ(storage::link_source(words[0], words[1]), feature::LinkSource(source));
  }
}

}  // namespace ombric_part::design_readers_test
