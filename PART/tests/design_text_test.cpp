// The "PART 2" writer: the fixed record order, feature lines driven by the schema, the token forms, the
// design text and the content key.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/decimal.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/storage.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/sketch3d/model.hpp"

namespace ombric_part::design_text_test {

using feature::FeatureKind;
using part::Part;
using part::State;

// Compares the text a part writes with literal expected strings, from single tokens up to whole
// designs. Small builders make features, picks and solids with fixed ids; part_of and rich_part
// put them into a State and hand it to Part::from_state, and the tests then read text(),
// design_text() or content_key(). lines_of cuts that text into lines, on which line_starting,
// count_lines, walk_records and without are built. rich_part is the shared fixture of the later
// tests: their expected lines, counts and edits by index or id depend on the values set in it, so
// a change there has to be followed through them.
constexpr std::string_view PART_ID = "0123456789abcdef";

// A part holding the features in order, with a fixed id and nothing else set.
Part part_of(std::vector<feature::Feature> features) {
  State s;
  s.meta.id = std::string(PART_ID);
  std::uint64_t next = 1;
  // One above the largest id, so no features gives NEXT 1 and a lone feature 4 gives NEXT 5. This
  // has to run before the features are moved into the state on the next line.
  for (auto& f : features) next = std::max(next, f.id + 1);
  s.features = std::move(features);
  return Part::from_state(std::move(s), next);
}

// An empty name leaves the name field off the F line, which is why most expected lines below go
// straight from the kind to its own fields.
feature::Feature feature_of(std::uint64_t id, FeatureKind kind, std::string name = {}) {
  feature::Feature f;
  f.id = id;
  f.kind = std::move(kind);
  f.name = std::move(name);
  return f;
}

// A line break ends a line and does not open another, so "a\nb\n" gives two entries, while an
// empty line in the middle is kept as an empty string.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    const auto end = text.find('\n');
    out.emplace_back(text.substr(0, end));
    // Without a further break the rest was already taken as the last line. Going on would add 1 to
    // npos, which wraps to 0, remove nothing and loop for ever.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

// The line of the text that starts with the prefix; empty when none does.
std::string line_starting(std::string_view text, std::string_view prefix) {
  for (auto& line : lines_of(text))
    if (line.starts_with(prefix)) return line;
  // Callers compare with an empty string to tell that no such line was written.
  return {};
}

// The prefix is matched by characters and not as a whole tag, so callers end it with a space where
// tags share a beginning: "R " counts the rollback record, "R" would count the RS lines too.
std::size_t count_lines(std::string_view text, std::string_view prefix) {
  std::size_t n = 0;
  for (auto& line : lines_of(text)) n += line.starts_with(prefix) ? 1 : 0;
  return n;
}

// Every line a record of the table or a line of a block its record announced; the tags in writing order.
std::vector<std::string> walk_records(std::string_view text) {
  std::vector<std::string> tags;
  const auto lines = lines_of(text);
  EXPECT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "PART 2");
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const auto gap = line.find(' ');
    // A line with no space gives npos for the gap, and substr then takes the whole line as the
    // tag.
    const std::string tag = line.substr(0, gap);
    EXPECT_NE(storage::record(tag), nullptr) << "line " << i + 1 << ": " << line;
    tags.push_back(tag);
    // These three records carry a number of raw lines that follow them. Those lines have their own
    // format and must not be looked up as tags.
    if (tag == "S" || tag == "S3" || tag == "K") {
      const auto count = base::parse_whole<std::size_t>(line.substr(gap + 1));
      EXPECT_TRUE(count.has_value()) << line;
      // With the record at index 4 and a count of 3, i becomes 7 and the loop's own step lands on
      // 8, the next record. An unreadable count skips nothing, so the block's lines are then
      // checked as records.
      i += count.value_or(0);
    }
  }
  EXPECT_TRUE(text.ends_with('\n'));
  return tags;
}

// Just the origin's z is set; the axes keep their defaults, which come out as 1 0 0, 0 1 0 and 0 0
// 1 in the basis form.
feature::Placement::Plane plane_at(double z) {
  feature::Placement::Plane p;
  p.plane.origin = {0.0, 0.0, z};
  return p;
}

TEST(DesignText, EmptyPartAndItsContentKey) {
  const Part part = part_of({});
  EXPECT_EQ(part.text(true), "PART 2\nNEXT 1\nID 0123456789abcdef\nU mm\n");
  EXPECT_EQ(part.text(false), part.text(true));
  // The design text differs from the full text by the R record, and this part has no rollback, so
  // the two are equal here.
  EXPECT_EQ(part.design_text(), part.text(true));
  // A pinned value: any change to the empty part's text or to the prefix hashed before it shows up
  // here, even if the reader would accept the new text.
  EXPECT_EQ(part.content_key(), 0x27320399f747bde5ull);
}

TEST(DesignText, NumbersInShortestPlainDecimal) {
  struct NumberCase {
    double value;
    std::string_view text;
  };
  // An empty expected text means that just the absence of an exponent is checked. It is used for
  // 5e-324, whose plain form has more than three hundred zeros after the point.
  const NumberCase cases[] = {
      {10.0, "10"},       {-0.0, "-0"},   {0.1, "0.1"},          {1e-6, "0.000001"},
      {1e21, "1000000000000000000000"}, {-2.5, "-2.5"}, {5e-324, ""},
  };
  for (const auto& c : cases) {
    const double one[] = {c.value};
    const std::string written = storage::list(one);
    if (!c.text.empty()) {
      EXPECT_EQ(written, c.text);
    }
    EXPECT_EQ(written.find_first_of("eE"), std::string::npos) << written;
  }
  // Any finite double reads back to the same bits through the standard parser, and never has an exponent.
  std::mt19937_64 random(114);
  // The seed is fixed, so each run tries the same values. Random bits cover the whole exponent
  // range, including subnormals, which evenly spread numbers would hardly touch.
  for (int i = 0; i < 2000; ++i) {
    double v = std::bit_cast<double>(random());
    // About one bit pattern in 2048 has all exponent bits set and is an infinity or a NaN; those
    // have no decimal form to compare.
    if (!std::isfinite(v)) continue;
    const double one[] = {v};
    const std::string written = storage::list(one);
    ASSERT_EQ(written.find_first_of("eE"), std::string::npos) << written;
    // Comparing bits and not values also tells -0 from 0, which are equal as doubles.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(std::strtod(written.c_str(), nullptr)), std::bit_cast<std::uint64_t>(v))
        << written;
  }
  // The last id is the largest 64-bit number. It would come out as 18446744073709551616 if ids
  // went through a double.
  const std::uint64_t ids[] = {3, 4, 18446744073709551615ull};
  EXPECT_EQ(storage::list(ids), "3,4,18446744073709551615");
}

TEST(DesignText, QuotedValues) {
  struct QuoteCase {
    std::string_view text;
    std::string_view written;
  };
  // Commas, colons and @ leave a value bare; emptiness, white space, a quote or a backslash bring
  // quotes. Inside them a quote and a backslash get a backslash before them, while a tab stays as
  // it is. Each \n or \r becomes one space, and that space in turn calls for the quotes.
  const QuoteCase cases[] = {
      {"yes", "yes"},
      {"2:1@10,0,5", "2:1@10,0,5"},
      {"", "\"\""},
      {"a b", "\"a b\""},
      {"\"x", "\"\\\"x\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"tab\there", "\"tab\there\""},
      // No-break space and the ideographic space are white space too.
      {"a\u00a0b", "\"a\u00a0b\""},
      {"a\u3000b", "\"a\u3000b\""},
      {"\u00e9t\u00e9", "\u00e9t\u00e9"},
      // A line break never reaches the file.
      {"two\nlines\r", "\"two lines \""},
  };
  for (const auto& c : cases) EXPECT_EQ(storage::quoted(c.text), c.written) << c.text;
}

TEST(DesignText, TokenForms) {
  // Feature 2, face tag 1, with a hint point; the next one has no hint. Most forms below are tried
  // with both, to show where a hint is written, dropped or replaced by a dash.
  const feature::FaceRef hinted{2, 1, feature::Vec3{10.0, 0.0, 5.0}};
  const feature::FaceRef plain{2, 3, {}};
  EXPECT_EQ(storage::face_token(hinted), "2:1@10,0,5");
  EXPECT_EQ(storage::hint_text(std::nullopt), "");
  EXPECT_EQ(storage::hint_text(feature::Vec3{0.0, 12.5, 3.0}), "@0,12.5,3");
  // An edge drops its faces' own hints and keeps its own.
  EXPECT_EQ(storage::edge_token({{hinted, plain}, feature::Vec3{0.0, 0.0, 1.0}}), "2:1/2:3@0,0,1");
  // A vertex drops its faces' hints as an edge does, and with no hint of its own the token ends
  // bare.
  EXPECT_EQ(storage::vertex_token({{plain, hinted, feature::FaceRef{2, 4, {}}}, {}}), "2:3/2:1/2:4");
  EXPECT_EQ(storage::points_text(std::vector<feature::Vec2>{{0, 0}, {10, 2.5}}), "0,0;10,2.5");

  using P = feature::Placement;
  EXPECT_EQ(storage::placement_text(P::Datum{7}), "datum 7");
  // A placement writes its face as separate words, with a dash for the missing hint, where
  // face_token would write 2:3 and nothing more.
  EXPECT_EQ(storage::placement_text(P::Face{plain}), "face 2 3 -");
  EXPECT_EQ(storage::placement_text(P::Face{hinted}), "face 2 1 10 0 5");
  // Twelve numbers: the origin, then the three axes.
  EXPECT_EQ(storage::placement_text(plane_at(2.0)), "basis 0 0 2 1 0 0 0 1 0 0 0 1");
  EXPECT_EQ(storage::placement_text(P::Vertex{{{plain, plain, plain}, {}}, 4}), "vertex 2:3/2:3/2:3 4");

  using A = feature::AxisRef;
  using C = interface::Connector;
  EXPECT_EQ(storage::axis_text(A::Datum{5}), "datum 5");
  EXPECT_EQ(storage::axis_text(A::Along{C::Edge{{{plain, hinted}, {}}}}), "along edge 2:3/2:1");
  // Each plane is written in its placement form, so the face ends in a dash here, while the edge
  // of the form above is a single token.
  EXPECT_EQ(storage::axis_text(A::Planes{P::Datum{3}, P::Face{plain}}), "planes datum 3 face 2 3 -");
  // The vertex is written before the plane, although the struct holds them the other way round.
  EXPECT_EQ(storage::axis_text(A::Normal{P::Datum{3}, {{plain, plain, plain}, {}}}), "normal 2:3/2:3/2:3 datum 3");
  EXPECT_EQ(storage::axis_text(A::Points{{{plain, plain, plain}, {}}, {{hinted, plain, plain}, {}}}),
            "points 2:3/2:3/2:3 2:1/2:3/2:3");
  // Unlike a placement's face, a connector's face is one token with the hint attached by @.
  EXPECT_EQ(storage::connector_text(C::Face{hinted}), "face 2:1@10,0,5");
  EXPECT_EQ(storage::connector_text(C::Plane{P::Datum{9}}), "plane datum 9");
  EXPECT_EQ(storage::link_source_text(feature::LinkSource::Face{hinted}), "face 2:1@10,0,5");
  EXPECT_EQ(storage::link_source_text(feature::LinkSource::Edge{{{plain, plain}, {}}}), "edge 2:3/2:3");
}

TEST(DesignText, RecordTable) {
  const auto rows = storage::records();
  // A new record changes this count. It is an ASSERT because front() and back() below need at
  // least one row.
  ASSERT_EQ(rows.size(), 48u);
  EXPECT_EQ(rows.front().tag, "NEXT");
  EXPECT_EQ(rows.back().tag, "J");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Comparing addresses is what proves it: were two rows to share a tag, the lookup could return
    // the address of one of them at most, and the other row would fail.
    EXPECT_EQ(storage::record(rows[i].tag), &rows[i]) << rows[i].tag;  // tags are unique
    // An empty field list is reported here and the test goes on. The loop below compares k + 1
    // with the size, so zero fields give no pass, where size() - 1 would wrap round to a huge
    // number.
    EXPECT_FALSE(rows[i].fields.empty()) << rows[i].tag;
    // A rest field is always the last.
    for (std::size_t k = 0; k + 1 < rows[i].fields.size(); ++k)
      EXPECT_NE(rows[i].fields[k].kind, storage::FieldKind::Rest) << rows[i].tag;
  }
  EXPECT_EQ(storage::record_name("S"), "S (a sketch's text)");
  EXPECT_EQ(storage::record_name("XLAST"), "XLAST (where an in-context link's assembly was last found)");
  // A tag outside the table comes back as it stands, without a description.
  EXPECT_EQ(storage::record_name("ZZ"), "ZZ");
  EXPECT_EQ(storage::record("L3")->fields[0].key, "sketch3d");
}


// Without a hint, so the token is the bare 2:1 form and expected lines stay short.
feature::FaceRef face_at(std::uint64_t feature, std::uint64_t tag) { return {feature, tag, {}}; }
feature::EdgeRef edge_at(std::uint64_t feature, std::uint64_t a, std::uint64_t b) {
  return {{face_at(feature, a), face_at(feature, b)}, {}};
}

FeatureKind::ExtrudeEnds extrude_of(std::uint64_t sketch) {
  FeatureKind::ExtrudeEnds e;
  e.sketch = sketch;
  // Written as regions=3,12. rich_part builds the same key for its stored regions, and the RS
  // lines for feature 2 are expected because its extrude uses this key.
  e.regions = {region::key_of_entities(std::vector<std::uint64_t>{3, 12})};
  e.forward = feature::Extent::Blind{10.0};
  e.mode = feature::Mode::Add;
  return e;
}

FeatureKind::Hole hole_of(double diameter) {
  FeatureKind::Hole h;
  h.spec.diameter = diameter;
  h.placement = feature::Placement::Datum{7};
  return h;
}

// The F line a lone feature writes.
std::string feature_line(feature::Feature f) { return line_starting(part_of({std::move(f)}).text(true), "F "); }

TEST(DesignText, FeatureLines) {
  // The label is printed when a case fails, since the loop at the end of the test reports them all
  // from one place.
  struct LineCase {
    std::string_view label;
    feature::Feature feature;
    std::string_view line;
  };
  std::vector<LineCase> cases;

  cases.push_back({"a plain hole writes all four spec fields as -", feature_of(4, hole_of(5.0)),
                   "F 4 hole type=simple end=through diameter=5 placement=datum|7 centers=- tip=- counterbore=- "
                   "countersink=- thread=-"});
  {
    auto h = hole_of(6.6);
    h.spec.depth = cadkernel::ops::features::HoleDepth::Blind{12.0};
    h.spec.tip_angle = 2.0;
    // A counterbore alone is not tried here: the thread set next also decides the type, and the
    // line says tapped although both are present.
    h.spec.counterbore = std::pair{11.0, 6.5};
    h.spec.thread = std::array{1.0, 6.0, 12.5};
    h.centers = {{0, 0}, {10, -2.5}};
    h.up_to = feature::FaceRef{2, 3, feature::Vec3{1, 2, 3}};
    h.reverse = true;
    auto f = feature_of(4, h);
    // The binding's text takes the place of 12 on the line. It is quoted even though Height is a
    // single word that storage::quoted would leave bare; the quotes tell an expression from a
    // number.
    f.bindings["depth"] = "Height";
    cases.push_back({"a bound number is quoted; the hole's extras in order", f,
                     "F 4 hole type=tapped end=blind diameter=6.6 depth=\"Height\" placement=datum|7 "
                     "centers=0,0;10,-2.5 tip=2 counterbore=11,6.5 countersink=- thread=1,6,12.5 up_to=2:3@1,2,3 "
                     "reverse=yes"});
  }
  {
    FeatureKind::Blend one{feature::BlendKind::Fillet, {edge_at(2, 1, 2)}, 2.0};
    // Picks are joined by a space, and a space inside a value calls for quotes, so the second edge
    // is what brings them.
    FeatureKind::Blend two{feature::BlendKind::Chamfer, {edge_at(2, 1, 2), edge_at(2, 1, 3)}, 0.5};
    cases.push_back({"one pick plain", feature_of(3, one), "F 3 blend.fillet size=2 edges=2:1/2:2"});
    cases.push_back({"two picks quoted", feature_of(3, two), "F 3 blend.chamfer size=0.5 edges=\"2:1/2:2 2:1/2:3\""});
  }
  {
    auto f = feature_of(3, FeatureKind::Blend{feature::BlendKind::Fillet, {edge_at(2, 1, 2)}, 2.0}, "a\"b\\c");
    f.name_generated = true;
    f.suppressed = true;
    cases.push_back({"identity fields escaped", f,
                     "F 3 blend.fillet name=\"a\\\"b\\\\c\" name_by=generated suppressed=yes size=2 edges=2:1/2:2"});
    // The case above holds its own copy of f, so f can be changed and used again. With both flags
    // back to false, name_by and suppressed leave the line altogether.
    f.name = "Round edge";
    f.name_generated = false;
    f.suppressed = false;
    cases.push_back({"a name with a space", f, "F 3 blend.fillet name=\"Round edge\" size=2 edges=2:1/2:2"});
  }
  {
    FeatureKind::Datum d;
    // On an F line the words of a placement are joined by | and not by spaces, so "datum 7" stays
    // one bare value.
    d.base = feature::Placement::Datum{7};
    d.offset = -0.0;
    cases.push_back({"a plane picked as datum 7", feature_of(8, d), "F 8 datum offset=-0 base=datum|7"});
  }
  cases.push_back({"hidden toggles, choices, numbers and picks are left out", feature_of(2, extrude_of(1)),
                   "F 2 extrude reverse=no direction2=no draft=no twisted=no shape=solid forward=blind mode=add "
                   "distance=10 sketch=1 regions=3,12"});
  {
    auto e = extrude_of(1);
    // With the end on a face, forward=face and face=5:2 appear, and the distance=10 of the blind
    // end goes away.
    e.forward = feature::Extent::UpToFace{face_at(5, 2)};
    // Setting a backward end is what turns direction2 to yes; its offset and face are written as
    // offset2 and offset_face2.
    e.backward = feature::Extent::OffsetFrom{face_at(5, 4), 1.5};
    e.taper = feature::Taper{0.25, true};
    e.thin = feature::ThinWall{1.0, feature::ThinSide::Both};
    cases.push_back({"shown once their conditions hold", feature_of(2, e),
                     "F 2 extrude reverse=no direction2=yes draft=yes draft_outward=yes twisted=no shape=thin "
                     "forward=face backward=offset mode=add thin_side=both offset2=1.5 draft_angle=0.25 thickness=1 "
                     "sketch=1 regions=3,12 face=5:2 offset_face2=5:4"});
  }
  {
    auto e = extrude_of(1);
    // The symmetric flag takes over the forward field as mid_plane, so the real end, up to next,
    // needs mid_plane_to or it would be lost.
    e.symmetric = true;
    e.forward = feature::Extent::UpToNext{};
    e.start_offset = 0.5;
    cases.push_back({"a symmetric extrude keeps its end in mid_plane_to", feature_of(2, e),
                     "F 2 extrude reverse=no direction2=no draft=no twisted=no shape=solid forward=mid_plane mode=add "
                     "sketch=1 regions=3,12 mid_plane_to=next start_offset=0.5"});
  }
  {
    FeatureKind::Derived d;
    d.source_path = "parts/a b.part";
    // Written as sixteen hex digits with leading zeros, so ff becomes 00000000000000ff.
    d.source_hash = 0xff;
    cases.push_back({"a derived part with no source or mirror", feature_of(2, d),
                     "F 2 derived source_id=- path=\"parts/a b.part\" hash=00000000000000ff mirror=- bodies=0"});
    // Left empty in the case above, the source id was written as a dash.
    d.source_id = "fedcba9876543210";
    d.mirror = plane_at(1.0).plane;
    d.source_hash = 0x0123456789abcdefull;
    cases.push_back({"a mirrored derived part", feature_of(2, d),
                     "F 2 derived source_id=fedcba9876543210 path=\"parts/a b.part\" hash=0123456789abcdef "
                     "mirror=basis|0|0|1|1|0|0|0|1|0|0|0|1 bodies=0"});
  }
  {
    FeatureKind::Pattern p;
    // Seeds are joined by a space and so quoted when there are two, while the skip list uses
    // commas and stays bare.
    p.seeds = {2, 3};
    p.pattern = feature::Pattern::Linear{{1, 0, 0}, 5.0, 4};
    p.skip = {1, 3};
    cases.push_back({"a pattern's skip list comes last", feature_of(4, p),
                     "F 4 pattern.linear spacing=5 count=4 seeds=\"2 3\" direction=1,0,0 skip=1,3"});
    p.skip.clear();
    cases.push_back({"no skip list without skipped copies", feature_of(4, p),
                     "F 4 pattern.linear spacing=5 count=4 seeds=\"2 3\" direction=1,0,0"});
  }
  {
    FeatureKind::VariablePattern v;
    v.seeds = {2};
    // Values within a row are joined by commas and rows by spaces: the first row has two values,
    // the second has one, and the space between the rows brings the quotes. Each value is
    // feature:field=number.
    v.rows = {{{2, "distance", 5.0}, {2, "draft_angle", 0.1}}, {{2, "distance", 7.5}}};
    cases.push_back({"variable pattern rows", feature_of(4, v),
                     "F 4 variable_pattern seeds=2 rows=\"2:distance=5,2:draft_angle=0.1 2:distance=7.5\""});
  }
  for (const auto& c : cases) EXPECT_EQ(feature_line(c.feature), c.line) << c.label;
}

TEST(DesignText, SketchesWriteDimensionsAsBindings) {
  ombric_sketch::model::Sketch sketch;
  const auto line = sketch.add_line(0, 0, 10, 0);
  const auto dim = sketch.add_constraint(ombric_sketch::model::Constraint::Length{line, 10.0});
  ASSERT_TRUE(dim.has_value());
  FeatureKind::Sketch kind(sketch, feature::Placement::Datum{7});
  kind.links.push_back({feature::LinkSource::Face{face_at(2, 1)}, {}});  // no entities: not written
  kind.links.push_back({feature::LinkSource::Edge{edge_at(2, 1, 3)}, {line, 9}});
  auto f = feature_of(1, kind);
  // A dimension is bound under "d" and its constraint id. The sketch's F line has no such field,
  // so the binding gets a B record, where the expression runs to the end of the line and needs no
  // quotes.
  f.bindings["d" + std::to_string(*dim)] = "Width / 2";
  ASSERT_FALSE(f.kind.fields().empty());
  const std::string text = part_of({f}).text(true);

  const std::string sketch_text = sketch.to_text();
  // The number after S counts the line breaks of the sketch's text. That text has to end in one,
  // since the L record follows it directly.
  const auto sketch_lines = static_cast<std::size_t>(std::ranges::count(sketch_text, '\n'));
  const std::string expected = "PART 2\nNEXT 2\nF 1 sketch placement=datum|7\nS " + std::to_string(sketch_lines) +
                               "\n" + sketch_text + "L 1 edge 2:1/2:3 " + std::to_string(line) + ",9\nB 1 d" +
                               std::to_string(*dim) + " Width / 2\nID 0123456789abcdef\nU mm\n";
  // The whole text is compared, so a record for the link without entities, or any other extra
  // line, would fail here.
  EXPECT_EQ(text, expected);
  walk_records(text);
}

cadkernel::topo::Solid unit_box() {
  auto box = cadkernel::ops::primitives::make_box({0, 0, 0}, {1, 1, 1});
  // Thrown and not asserted, because gtest's fatal assertions cannot be used in a function that
  // returns a value; gtest reports the exception as a failure of the running test.
  if (!box) throw std::runtime_error("box");
  return std::move(*box);
}

// The outer wire just runs from (0,0) to (10,0) and back, so it encloses nothing. The tests read
// how its edges are written and not its shape.
region::Region square_region(const region::RegionKey& key) {
  using ombric_sketch::profile::Curve2;
  region::Region r;
  r.key = key;
  // After the curve come the entity id and a second number, and both appear in the RS line in
  // decimal: 0x10000 is written as 65536.
  r.outer.edges = {{Curve2::Line{{0, 0}, {10, 0}}, 3, 0}, {Curve2::Line{{10, 0}, {0, 0}}, 12, 0x10000}};
  ombric_sketch::profile::ClosedWire hole;
  hole.edges = {{Curve2::Arc{{5, 5}, 1.0, 0.0, ombric_sketch::profile::FULL_TURN}, 20, 0}};
  // Wires are numbered from the outer one, so the hole's edge gets a 1 after the region key where
  // the outer edges have a 0.
  r.holes = {hole};
  return r;
}

// A part with every kind of record set.
Part rich_part() {
  State s;
  s.meta.id = std::string(PART_ID);
  s.meta.from = "00000000000000aa";
  s.meta.name = "Bracket";
  s.meta.material = parts::Material{"PLA", 1.24};
  s.meta.props = {{"finish", "matte black"}};
  s.meta.units = feature::LengthUnit::Inch;

  ombric_sketch::model::Sketch sketch;
  const auto line = sketch.add_line(0, 0, 10, 0);
  auto sk = feature_of(1, FeatureKind::Sketch(sketch, plane_at(0.0), {{feature::LinkSource::Face{face_at(2, 1)}, {line}}}));
  auto ex = extrude_of(1);
  // A thin wall, which asks for the NAMES record as the shell below does; the text must still have
  // just one.
  ex.thin = feature::ThinWall{1.0, feature::ThinSide::Inside};
  auto extrude = feature_of(2, ex, "Body");
  extrude.colour = part::Rgb{10, 20, 30};
  extrude.scope = {{1, 0}, {3, 2}};
  extrude.directions["direction"] = feature::AxisRef::Datum{7};
  extrude.separate_bodies = true;
  extrude.tangent_seeds = {4, 5};
  // The extrude shows its distance, so this binding replaces the 10 on the F line as
  // distance="Width".
  extrude.bindings["distance"] = "Width";
  extrude.bindings["twist"] = "45 deg";  // not shown on the line: a B record
  FeatureKind::Shell shell;
  shell.open = {face_at(2, 2)};
  shell.thickness = 0.5;
  FeatureKind::Derived derived;
  derived.source_id = "00000000000000bb";
  derived.source_path = "/parts/source.part";
  // One solid here and two in the import below make the three K records counted later.
  derived.bodies = feature::Bodies::from({unit_box()});
  auto import = FeatureKind::import("bracket.step", {unit_box(), unit_box()});
  ombric_sketch::sketch3d::model::Sketch3 sketch3;
  sketch3.add_point({1, 2, 3});
  FeatureKind::Sketch3D s3(sketch3, {{1, feature::Link3Source::Face{face_at(2, 1)}}});
  FeatureKind::Datum datum;
  datum.offset = 5.0;
  // Ids run from 1 in list order, so the extrude with id 2 sits at index 1, where a later test
  // edits it.
  s.features = std::vector<feature::Feature>{sk,
                                             extrude,
                                             feature_of(3, shell),
                                             feature_of(4, derived),
                                             feature_of(5, import),
                                             feature_of(6, s3),
                                             feature_of(7, datum)};

  s.params = params::Params{{"Width", "20 mm"}, {"Height", "Width / 2"}};
  // The flag gives the VK record and the text the VC record. A note for a name that is no
  // parameter, and an empty note, write neither.
  s.param_notes = {{"Width", {"the outer width", true}}, {"Gone", {"no such parameter", true}}, {"Height", {}}};
  s.deleted_names = std::map<std::uint64_t, std::string>{{9, "Old cut"}, {10, "  "}};
  s.rollback = 3;
  // A configuration gets a CFG line with its name alone before its values, so Small is kept
  // although it sets nothing.
  s.configs = std::map<std::string, params::Params>{{"Big", {{"Width", "30 mm"}}}, {"Small", {}}};
  s.config_was = {{"Large", "Big"}};
  // Ids are listed in ascending order, 2,3, and an empty set writes no CFGS record.
  s.config_suppressed = std::map<std::string, std::set<std::uint64_t>>{{"Big", {3, 2}}, {"Small", {}}};
  s.active_config = "Big";
  s.folders = std::vector<folders::Folder>{{"Walls", 2, 3}};
  // Both values are written, shown as 1 and hidden as 0, in the order of the ids and not as listed
  // here.
  s.feature_visible = std::map<std::uint64_t, bool>{{7, false}, {3, true}};
  // With no accepted_by the field is left out, and no dash stands in for it.
  s.provenance = std::map<std::uint64_t, review::Provenance>{{2, {"Ann", "Bob"}}, {3, {"Ann Lee", std::nullopt}}};
  parts::PartRecord lid;
  lid.name = "Lid";
  lid.material = parts::Material{"ABS", 1.05};
  lid.make = parts::Make::Print;
  lid.down = face_at(2, 1);
  lid.slot = 3;
  lid.reference = true;
  lid.props = {{"code", "RAL 9005"}};
  // The record, the colour and the visibility of body 2.0 end up on a single PR line.
  s.part_records = std::map<feature::BodyKey, parts::PartRecord>{{{2, 0}, lid}};
  // Body 5.0 has just a colour and body 4.1 just a visibility; each still gets a PR line holding
  // that one field.
  s.body_colours = {{{2, 0}, {1, 2, 3}}, {{5, 0}, {200, 30, 30}}};
  s.body_visible = {{{2, 0}, false}, {{4, 1}, true}};
  s.face_colours = {{{2, 1}, {9, 8, 7}}};
  const auto used = region::key_of_entities(std::vector<std::uint64_t>{3, 12});
  const auto unused = region::key_of_entities(std::vector<std::uint64_t>{4});
  // The first number of a key is the feature that uses the region, here the extrude 2, and not the
  // sketch it lies in.
  s.sketch_regions = std::map<std::pair<std::uint64_t, region::RegionKey>, region::Region>{
      {{2, used}, square_region(used)}, {{2, unused}, square_region(unused)}, {{99, used}, square_region(used)}};
  s.next_link_id = 3;
  context::External live;
  live.id = 1;
  live.sketch = 1;
  live.assembly = "asm0001";
  live.part = "part0002";
  live.source = feature::LinkSource::Face{face_at(2, 1)};
  live.path = "Robot/arm.asm";
  live.last_found = "/home/ann/Robot/arm.asm";
  // Starts as a full copy of the live link, so whatever should differ has to be set or cleared
  // below.
  context::External broken = live;
  broken.id = 2;
  broken.state = context::LinkState::Broken;
  broken.occurrence = {3, 4};
  broken.target = {5};
  broken.source = feature::LinkSource::Edge{edge_at(2, 1, 3)};
  broken.entities = {7, 8};
  // The copied path would otherwise give link 2 an XLAST record as well.
  broken.last_found.reset();
  broken.reason = "the part is gone";
  broken.curves = {ombric_sketch::profile::Curve2::Line{{0, 0}, {1, 0.5}}};
  s.links = {{1, live}, {2, broken}};
  s.connectors = {{"top", interface::Connector::Face{face_at(2, 1)}}};
  s.app_records = {{"viewer", part::SharedText{std::make_shared<const std::string>("zoom=2")}}};
  s.derived_found = {{4, "/home/ann/source.part"}};
  // Above the feature ids 1 to 7 and the deleted ids 9 and 10.
  return Part::from_state(std::move(s), 12);
}

TEST(DesignText, RecordsInTheirFixedOrder) {
  const std::string text = rich_part().text(true);
  // Feature records come first, interleaved per feature; the rest in this order, groups sharing a rank.
  const std::vector<std::vector<std::string_view>> ranks = {
      {"NEXT"}, {"NAMES"}, {"F", "S", "L", "S3", "L3", "K", "B", "DL", "SC", "SB", "TS", "DLAST"}, {"V"}, {"VK", "VC"},
      {"DEL"},  {"R"},     {"ID"}, {"U"}, {"FROM"}, {"PN"}, {"MAT"}, {"PROP"}, {"C"}, {"CFG"}, {"CFGWAS"}, {"FOLDER"},
      {"CFGS"}, {"ACT"},   {"VIS"}, {"A"}, {"PR"}, {"FCOL"}, {"RS"}, {"NEXTL"}, {"XL", "XLP", "XLAST", "XLB", "XC"},
      {"J"},    {"APP"}};
  const auto rank_of = [&](std::string_view tag) {
    for (std::size_t r = 0; r < ranks.size(); ++r)
      if (std::ranges::find(ranks[r], tag) != ranks[r].end()) return r;
    // One past the last rank stands for a tag missing from the table, which the ASSERT_LT below
    // turns into a failure.
    return ranks.size();
  };
  std::size_t last = 0;
  std::set<std::string> seen;
  for (const auto& tag : walk_records(text)) {
    const std::size_t rank = rank_of(tag);
    ASSERT_LT(rank, ranks.size()) << tag << " is never written";
    // Equal ranks are allowed, because records repeat and those of one group are interleaved: F
    // and S of one feature are followed by the F of the next.
    EXPECT_GE(rank, last) << tag << " out of order";
    last = rank;
    seen.insert(tag);
  }
  // Every written kind is present in this part.
  for (const auto& group : ranks)
    for (const auto tag : group) EXPECT_TRUE(seen.contains(std::string(tag))) << tag;
}

TEST(DesignText, RecordsOfTheRichPart) {
  const std::string text = rich_part().text(true);
  const std::string_view expected[] = {
      "NAMES 2",
      "F 1 sketch placement=basis|0|0|0|1|0|0|0|1|0|0|0|1",
      "L 1 face 2:1 3",  // the line is entity 3 after its two points
      "F 2 extrude name=Body reverse=no direction2=no draft=no twisted=no shape=thin forward=blind mode=add "
      "thin_side=inside distance=\"Width\" thickness=1 sketch=1 regions=3,12",
      "B 2 twist 45 deg",
      "DL 2 direction datum 7",
      "SC 2 1.0 3.2",
      "SB 2",
      "TS 2 4 5",
      "F 4 derived source_id=00000000000000bb path=/parts/source.part hash=0000000000000000 mirror=- bodies=1",
      "DLAST 4 /home/ann/source.part",
      "F 5 import source=bracket.step bodies=2",
      "L3 6 1 face 2:1",
      "V Height Width / 2",
      "V Width 20 mm",
      "VK Width",
      "VC Width the outer width",
      "DEL 9 Old cut",
      "R 3",
      "ID 0123456789abcdef",
      "U in",
      "FROM 00000000000000aa",
      "PN Bracket",
      "MAT 1.24 PLA",
      "PROP finish matte black",
      "C 2 10 20 30",
      "CFG Big",
      "CFG Big Width 30 mm",
      "CFG Small",
      "CFGWAS Large Big",
      "FOLDER 2 3 Walls",
      "CFGS Big 2,3",
      "ACT Big",
      "VIS 3 1",
      "VIS 7 0",
      "A 2 made_by=Ann accepted_by=Bob",
      "A 3 made_by=\"Ann Lee\"",
      "PR 2.0 name=Lid material=ABS density=1.05 make=print down=2:1 slot=3 role=reference prop.code=\"RAL 9005\" "
      "colour=1,2,3 visible=no",
      "PR 4.1 visible=yes",
      "PR 5.0 colour=200,30,30",
      "FCOL 2:1 9 8 7",
      "RS 2 3,12 0 3 0 line 0 0 10 0",
      "RS 2 3,12 0 12 65536 line 10 0 0 0",
      "RS 2 3,12 1 20 0 arc 5 5 1 0 6.283185307179586",
      "NEXTL 3",
      "XL 1 1 live asm0001 - - part0002 face 2:1 -",
      "XLP 1 Robot/arm.asm",
      "XLAST 1 /home/ann/Robot/arm.asm",
      "XL 2 1 broken asm0001 3,4 5 part0002 edge 2:1/2:3 7,8",
      "XLP 2 Robot/arm.asm",
      "XLB 2 the part is gone",
      "XC 2 line 0 0 1 0.5",
      "J top face 2:1",
      "APP viewer zoom=2",
  };
  // In this order, each once.
  const auto lines = lines_of(text);
  auto at = lines.begin();
  for (const auto line : expected) {
    // Searching on from the last match, and not from the start, is what checks the order. The list
    // may leave out lines, such as the sketch blocks.
    const auto found = std::find(at, lines.end(), line);
    ASSERT_NE(found, lines.end()) << "missing or out of order: " << line << "\n" << text;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line;
    // The search resumes on the matched line itself. That does no harm, since the expected lines
    // all differ and the next match must lie further down.
    at = found;
  }
  EXPECT_EQ(count_lines(text, "NAMES"), 1u);  // a thin extrude and a shell
  EXPECT_EQ(count_lines(text, "K "), 3u);
  EXPECT_EQ(count_lines(text, "RS "), 3u);  // not for the region no feature uses, nor for the gone feature
  EXPECT_EQ(count_lines(text, "DEL "), 1u);  // a blank name is left out
  EXPECT_EQ(count_lines(text, "VC Gone"), 0u);
  EXPECT_EQ(count_lines(text, "VK Height"), 0u);
  EXPECT_EQ(count_lines(text, "CFGS Small"), 0u);
}

TEST(DesignText, NamesRecordOnlyForWalls) {
  FeatureKind::Shell shell;
  shell.open = {face_at(1, 2)};
  shell.thickness = 1.0;
  FeatureKind::RevolveEnds revolve;
  revolve.sketch = 1;
  revolve.angle = 1.0;
  FeatureKind::RevolveEnds thin_revolve = revolve;
  thin_revolve.thin = feature::ThinWall{0.5, feature::ThinSide::Both};
  struct WallCase {
    std::string_view label;
    std::vector<feature::Feature> features;
    std::size_t names;
  };
  // Either kind of shell brings the record, and so does a revolve once its thin wall is set. The
  // plain extrude and revolve of the last case write none.
  const WallCase cases[] = {
      {"two shells", {feature_of(2, shell), feature_of(3, shell)}, 1},
      {"a thin revolve", {feature_of(2, thin_revolve)}, 1},
      {"a multi-thickness shell", {feature_of(2, FeatureKind::ShellMulti{{face_at(1, 2)}, 1.0, {}, false})}, 1},
      {"no walls", {feature_of(1, FeatureKind()), feature_of(2, extrude_of(1)), feature_of(3, revolve)}, 0},
  };
  for (const auto& c : cases) {
    const std::string text = part_of(c.features).text(true);
    EXPECT_EQ(count_lines(text, "NAMES 2"), c.names) << c.label;
    if (c.names == 1) {
      // Index 2 is the third line, after PART 2 and NEXT.
      EXPECT_EQ(lines_of(text)[2], "NAMES 2") << c.label;  // right after NEXT
    }
  }
}

// The lines of the text that do not start with any of the tags.
std::string without(std::string_view text, std::initializer_list<std::string_view> tags) {
  std::string out;
  for (const auto& line : lines_of(text)) {
    // The added space makes this match a whole tag, so dropping R leaves the RS records in place.
    const bool dropped = std::ranges::any_of(tags, [&](std::string_view tag) {
      return line.starts_with(std::string(tag) + " ");
    });
    // The break that lines_of removed is put back, so the result can be compared byte for byte
    // with a written text.
    if (!dropped) out += line + "\n";
  }
  return out;
}

TEST(DesignText, LocalRecordsOnlyInTheFullText) {
  const Part part = rich_part();
  const std::string full = part.text(true);
  const std::string plain = part.text(false);
  for (const auto tag : {"DLAST ", "XLAST ", "APP "}) {
    // Shows first that the full text has the record; its absence from the other text would mean
    // nothing otherwise.
    EXPECT_NE(count_lines(full, tag), 0u) << tag;
    EXPECT_EQ(count_lines(plain, tag), 0u) << tag;
  }
  // Once the three tags are removed nothing else may differ, neither a line nor the order.
  EXPECT_EQ(without(full, {"DLAST", "XLAST", "APP"}), plain);
}

TEST(DesignText, DesignTextAndContentKeyTellChangesApart) {
  const Part base = rich_part();
  // Without a rollback record the comparisons below would hold for a design text that drops
  // nothing.
  ASSERT_NE(count_lines(base.text(true), "R "), 0u);
  EXPECT_EQ(base.design_text(), without(base.text(true), {"R"}));

  Part rolled = base;
  rolled.state.rollback.reset();
  Part moved = base;
  moved.state.rollback = 1;
  EXPECT_EQ(rolled.design_text(), base.design_text());
  EXPECT_EQ(moved.design_text(), base.design_text());
  // The key is taken from text(false), which still has the R record, so moving or clearing the
  // rollback changes the key while the design text stays the same.
  EXPECT_NE(rolled.content_key(), base.content_key());
  EXPECT_NE(moved.content_key(), base.content_key());

  // Local facts change the design text but not the key.
  Part app = base;
  app.state.app_records["notes"] = part::SharedText{std::make_shared<const std::string>("checked")};
  EXPECT_NE(app.design_text(), base.design_text());
  // APP and DLAST are in the full text, from which the design text comes, but not in the text that
  // is hashed.
  EXPECT_EQ(app.content_key(), base.content_key());
  Part found = base;
  found.state.derived_found[4] = "/elsewhere/source.part";
  EXPECT_NE(found.design_text(), base.design_text());
  EXPECT_EQ(found.content_key(), base.content_key());

  // Anything else changes both.
  Part renamed = base;
  renamed.state.meta.name = "Bracket B";
  EXPECT_NE(renamed.design_text(), base.design_text());
  EXPECT_NE(renamed.content_key(), base.content_key());

  // The key is FNV-1a-64 of the prefix and the plain text, computed here bit by bit.
  std::uint64_t hash = 0xcbf29ce484222325ull;
  // The order matters: the byte is mixed in by xor before the multiplication, which wraps at 64
  // bits. Reading the bytes as unsigned keeps those above 127 from being sign-extended and
  // spoiling the upper bits.
  for (const unsigned char c : "17 0.1.0\n" + base.text(false)) hash = (hash ^ c) * 0x100000001b3ull;
  EXPECT_EQ(base.content_key(), hash);
}

TEST(DesignText, SameStateSameBytes) {
  const Part a = rich_part();
  const Part b = rich_part();
  // The two parts are built separately and share no objects, so text that depended on addresses
  // would differ.
  EXPECT_EQ(a.text(true), b.text(true));
  EXPECT_EQ(a.text(true), a.text(true));
  // Maps filled in another order write the same text.
  State s = a.state;
  // Cleared and filled again with body 5.0 before 2.0, the reverse of rich_part's order.
  s.body_colours.clear();
  s.body_colours[{5, 0}] = {200, 30, 30};
  s.body_colours[{2, 0}] = {1, 2, 3};
  s.connectors.clear();
  s.connectors["top"] = interface::Connector::Face{face_at(2, 1)};
  // The next id is passed along so that the NEXT record stays the same; from_state takes it as a
  // separate argument.
  const Part c = Part::from_state(s, a.next_id);
  EXPECT_EQ(c.text(true), a.text(true));
  EXPECT_EQ(c.content_key(), a.content_key());
}

TEST(DesignText, LineBreaksAndBlankTextsNeverBreakRecords) {
  Part part = rich_part();
  State& s = part.state;
  // The index in the list, not the id: position 1 holds the extrude with id 2.
  auto& extrude = s.features.edit(1);
  extrude.name = "two\nlines";
  extrude.bindings["twist"] = "45\r\ndeg";
  s.params.edit()["Width"] = "20\nmm";
  s.param_notes["Width"].comment = "first\nsecond";
  s.deleted_names.edit()[11] = "cut\r";
  // Together with id 11 above this makes two new entries, of which just the first is written.
  s.deleted_names.edit()[12] = "";
  s.meta.name = "Bracket\n";
  s.meta.props["finish"] = "matte\nblack";
  s.meta.material->name = "P\nLA";
  s.folders.edit().front().name = "Wal\nls";
  s.configs.edit()["Big"]["Width"] = "30\nmm";
  s.provenance.edit()[2].made_by = "A\nnn";
  s.part_records.edit()[{2, 0}].name = "L\nid";
  s.links[1].path = "Robot\n/arm.asm";
  // A path of nothing but white space counts as blank, so link 1 loses its XLAST record; the tab
  // further down does the same to DLAST.
  s.links[1].last_found = " ";
  s.links[2].reason = "gone\n";
  s.app_records["viewer"] = part::SharedText{std::make_shared<const std::string>("zoom\n2")};
  s.derived_found[4] = "\t";
  const std::string text = part.text(true);
  // A break that got through would start a line whose first word is looked up as a tag, which
  // fails inside this walk. The count then has to balance: DEL 11 adds one record, XLAST and DLAST
  // take two away, so there is one fewer than in the untouched part.
  const auto tags = walk_records(text);
  // One more deleted name; no DLAST or XLAST.
  EXPECT_EQ(tags.size() + 1, walk_records(rich_part().text(true)).size());
  // The break at the end becomes a space that is kept and not trimmed.
  EXPECT_EQ(line_starting(text, "DEL 11"), "DEL 11 cut ");
  EXPECT_EQ(line_starting(text, "PN "), "PN Bracket ");
  EXPECT_EQ(line_starting(text, "FOLDER "), "FOLDER 2 3 Wal ls");
  // The prefix includes the closing quote and the space after it, so the whole name is checked and
  // not just its beginning.
  EXPECT_NE(line_starting(text, "F 2 extrude name=\"two lines\" "), "");
  EXPECT_EQ(line_starting(text, "A 2 "), "A 2 made_by=\"A nn\" accepted_by=Bob");
  // Blank texts that would leave a record without its word are left out.
  EXPECT_EQ(count_lines(text, "DEL 12"), 0u);
  EXPECT_EQ(count_lines(text, "XLAST "), 0u);
  EXPECT_EQ(count_lines(text, "DLAST "), 0u);
}
}  // namespace ombric_part::design_text_test
