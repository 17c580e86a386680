// Feature lines read back: every schema row with its settings off their defaults, picks of every type and a
// binding, written and read again; settings in either order; the refusals with their sentences.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "ombric_part/form.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/schema.hpp"
#include "ombric_part/storage.hpp"
#include "ombric_sketch/model.hpp"

namespace ombric_part::design_feature_read_test {

using feature::FaceRef;
using feature::FeatureKind;
using form::Ref;
using schema::PickType;

// With hint false the third member is empty, and it has to come back as no hint rather than as a
// zero vector.
FaceRef hinted_face(std::uint64_t feature, std::uint64_t tag, bool hint) {
  return {feature, tag, hint ? std::optional(feature::Vec3{0.5, -2.0, 3.0}) : std::nullopt};
}
feature::VertexRef vertex_at(std::uint64_t n) {
  return {{hinted_face(n, 1, false), hinted_face(n, 2, false), hinted_face(n + 1, 3, false)}, feature::Vec3{1, 2, 3}};
}
feature::EdgeRef edge_at(std::uint64_t n) { return {{hinted_face(n, 1, false), hinted_face(n, 4, false)}, {}}; }

// A pick of the type, different for each n, using the compound forms where the type allows them.
Ref sample_pick(PickType type, std::uint64_t n) {
  using T = PickType;
  using P = feature::Placement;
  const auto key = region::key_of_entities(std::vector<std::uint64_t>{n, n + 3});
  switch (type) {
    case T::Sketch:
    case T::Path:
    case T::Feature:
      return Ref::Feature{n};
    case T::Region:
      return Ref::Region{key};
    case T::Section:
      return Ref::Section{n, key};
    case T::Face:
    case T::CylindricalFace:
      return Ref::Face{hinted_face(n, 7, n % 2 == 0)};
    case T::Entity:
      // Parity picks the alternative here and for planes. off_default passes 11 + i + 100 * k,
      // whose parity depends on the slot index i alone: slot 0 gets 11 and 111, both vertices,
      // slot 1 gets 12 and 112, both edges.
      return n % 2 == 0 ? Ref(Ref::Edge{edge_at(n)}) : Ref(Ref::Vertex{vertex_at(n)});
    case T::FaceThickness:
      return Ref::FaceThickness{hinted_face(n, 7, true), 0.25 * static_cast<double>(n)};
    case T::Edge:
    case T::StraightEdge:
    case T::CircularEdge:
      return Ref::Edge{edge_at(n)};
    case T::Vertex:
      return Ref::Vertex{vertex_at(n)};
    case T::Plane:
      return n % 2 == 0 ? Ref(Ref::Placement{P::Face{hinted_face(n, 3, true)}})
                        : Ref(Ref::Placement{P::Vertex{vertex_at(n), n + 1}});
    case T::Axis:
      return Ref::Axis{feature::AxisRef::Planes{P::Face{hinted_face(n, 3, false)}, P::Datum{n + 1}}};
    case T::SketchAxis:
      return Ref::SketchAxis{feature::Axis{{1.0, static_cast<double>(n)}, {0.0, 1.0}}};
    case T::Direction:
      return Ref::Direction{feature::Vec3{0.0, static_cast<double>(n), 1.0}};
    case T::Line:
      // 0.1 has no exact binary form, so this pick compares equal after reading only if enough
      // digits were written to give the same double.
      return Ref::Line{feature::Vec3{static_cast<double>(n), 0.0, 0.1}, feature::Vec3{0.0, 0.0, 1.0}};
    case T::Point:
      return Ref::Point{interface::Connector::Plane{P::Datum{n}}};
    case T::Body:
      return Ref::Body{hinted_face(n, 2, true)};
  }
  return Ref::Feature{n};
}

// The kind of the key with each shown toggle and choice moved off its default, every shown slot picked,
// and every number moved off its default.
FeatureKind off_default(std::string_view key) {
  FeatureKind kind = *FeatureKind::template_(key);
  const auto& row = kind.info();
  // Moving one setting can bring another into view, so a second round reaches those the first
  // found hidden. The comparison with the default keeps it from undoing the first: a toggle with
  // default false becomes true in round one, and in round two true differs from the default and is
  // left alone.
  for (int round = 0; round < 2; ++round) {
    for (const auto& t : row.toggles)
      if (const auto on = kind.toggle(t.name); on && *on == t.default_) (void)kind.set_toggle(t.name, !*on);
    for (const auto& c : row.choices) {
      const auto now = kind.choice(c.name);
      if (!now || *now != c.default_) continue;
      for (const auto& option : c.options)
        if (option.value != c.default_ && !kind.set_choice(c.name, option.value)) break;
    }
  }
  // Picks wait until the settings are final, because shown_when is judged against them.
  for (std::size_t i = 0; i < row.picks.size(); ++i) {
    const auto& slot = row.picks[i];
    if (!kind.shows(slot.shown_when)) continue;
    std::size_t count = slot.count == schema::PickCount::One ? 1 : 2;
    if (row.key == "plane_through") count = 3;
    std::vector<Ref> refs;
    // The numbers keep the picks of one kind apart: slot 1 gets 12 and 112, slot 2 gets 13 and
    // 113. Picks swapped on reading then compare unequal.
    for (std::size_t k = 0; k < count; ++k) refs.push_back(sample_pick(slot.accepts, 11 + i + 100 * k));
    EXPECT_EQ(kind.set_picks(slot.name, refs), std::nullopt) << key << " " << slot.name;
  }
  // A count moves by 2 so that it stays whole. Other numbers go through 1.25 * x + 0.5, which
  // turns 0 into 0.5 and 4 into 5.5, so a default of zero moves too. The result is dropped, so a
  // refused value doesn't fail here.
  for (const auto& f : kind.fields())
    (void)kind.set_field(f.name, f.unit == feature::Unit::Count ? f.value + 2 : f.value * 1.25 + 0.5);
  return kind;
}

// The fields after "F id key" of the feature's line.
std::string fields_of(const feature::Feature& f) {
  part::State s;
  s.features = std::vector<feature::Feature>{f};
  const std::string text = part::Part::from_state(std::move(s), f.id + 1).text(true);
  const std::string lead = "F " + std::to_string(f.id) + " " + std::string(f.kind.key());
  // The line feed in front ties the match to the start of a line, hence the + 1 in the offsets
  // below. EXPECT is used because ASSERT returns without a value, which a function returning a
  // string can't do.
  const auto at = text.find("\n" + lead);
  EXPECT_NE(at, std::string::npos);
  const auto end = text.find('\n', at + 1);
  std::string line = text.substr(at + 1 + lead.size(), end - at - 1 - lead.size());
  if (line.starts_with(' ')) line.erase(0, 1);
  return line;
}

// Each feature is rebuilt from just its id, key and field text, so the comparison fails if
// anything set on f is not carried by the line: settings, picks, numbers, binding, name or flags.
TEST(DesignFeatureRead, EveryRowReadsBackEqual) {
  std::size_t rows = 0;
  for (const auto& row : schema::rows()) {
    feature::Feature f;
    f.id = 9;
    f.kind = off_default(row.key);
    f.name = "Part \"of\" row";
    f.name_generated = true;
    f.suppressed = true;
    const auto numbers = f.kind.fields();
    const bool sketch = f.kind.as<FeatureKind::Sketch>() != nullptr;
    if (!numbers.empty() && !sketch) {
      f.bindings[numbers.front().name] = "Width / 2";
      // A bound number takes its value when bindings settle; both sides hold the template's here.
      (void)f.kind.set_field(numbers.front().name, FeatureKind::template_(row.key)->fields().empty()
                                                        ? 0.0
                                                        : numbers.front().value);
    }
    const std::string text = fields_of(f);
    const auto read = storage::keyed_feature(9, row.key, text);
    ASSERT_TRUE(read) << row.key << ": " << read.error() << "\n" << text;
    feature::Feature back = read->feature;
    // The text holds the expression in place of the number, so the number is filled in from f
    // before comparing. The one binding was made from the first field, so begin() and front() mean
    // the same slot.
    if (!f.bindings.empty()) {
      const auto& slot = f.bindings.begin()->first;
      const double value = f.kind.fields().front().value;
      (void)back.kind.set_field(slot, value);
    }
    EXPECT_EQ(back, f) << row.key << "\n" << text << "\n" << fields_of(back);
    ++rows;
  }
  // The fixed count catches a schema that lost rows, which the loop alone would pass over; a row
  // added to the schema means raising it.
  EXPECT_EQ(rows, 75u);
}

TEST(DesignFeatureRead, ExtraFieldsReadBackEqual) {
  std::vector<FeatureKind> kinds;
  {
    FeatureKind::Derived d;
    d.source_id = "fedcba9876543210";
    d.source_path = "parts/a b.part";
    d.source_hash = 0x00ff00ff00ff00ffull;
    ombric_sketch::plane::SketchPlane mirror;
    mirror.origin = {1, 2, 3};
    d.mirror = mirror;
    kinds.push_back(d);
  }
  kinds.push_back(FeatureKind::Import{{}, "bracket v2.step", true});
  {
    auto e = off_default("extrude");
    auto* x = e.as<FeatureKind::ExtrudeEnds>();
    x->backward.reset();
    x->symmetric = true;
    x->forward = feature::Extent::UpToVertex{vertex_at(3)};
    x->start_offset = -1.5;
    kinds.push_back(e);
    // push_back copied e and x still points into e itself, so these changes make a second extrude
    // case and leave the first as it was. start_offset and taper are now empty and have to read
    // back as empty, not as zero.
    x->forward = feature::Extent::OffsetFrom{hinted_face(4, 1, true), 2.5};
    x->start_offset.reset();
    x->taper.reset();
    kinds.push_back(e);
  }
  {
    auto t = off_default("table_pattern");
    t.as<FeatureKind::TablePattern>()->points = {{0, 0}, {1.5, -2}};
    t.as<FeatureKind::TablePattern>()->skip = {2, 4};
    kinds.push_back(t);
    auto v = off_default("variable_pattern");
    // The rows have one and two overrides, so the boundary between rows has to survive, not only
    // the overrides.
    v.as<FeatureKind::VariablePattern>()->rows = {{{2, "distance", 5.0}}, {{2, "distance", 7.5}, {3, "angle", 0.1}}};
    kinds.push_back(v);
    auto p = off_default("print_split");
    p.as<FeatureKind::PrintSplit>()->pins = {{3, 4}};
    kinds.push_back(p);
  }
  {
    auto h = off_default("hole");
    auto* hole = h.as<FeatureKind::Hole>();
    hole->centers = {{1, 2}, {3, 4}};
    hole->spec.tip_angle = 2.1;
    hole->spec.countersink = std::pair{9.0, 1.5};
    hole->spec.thread = std::array{1.0, 6.0, 10.0};
    hole->up_to = hinted_face(5, 2, true);
    hole->reverse = true;
    kinds.push_back(h);
    auto sh = off_default("sketch_hole");
    sh.as<FeatureKind::SketchHole>()->reverse = true;
    sh.as<FeatureKind::SketchHole>()->up_to = hinted_face(6, 1, false);
    kinds.push_back(sh);
  }
  for (const auto& kind : kinds) {
    feature::Feature f;
    f.id = 5;
    f.kind = kind;
    const std::string text = fields_of(f);
    const auto read = storage::keyed_feature(5, kind.key(), text);
    ASSERT_TRUE(read) << kind.key() << ": " << read.error() << "\n" << text;
    EXPECT_EQ(read->feature, f) << text << "\n" << fields_of(read->feature);
  }
}

TEST(DesignFeatureRead, SettingsReadInEitherOrder) {
  for (const auto& row : schema::rows()) {
    feature::Feature f;
    f.id = 4;
    f.kind = off_default(row.key);
    const auto entries = storage::keyed(fields_of(f));
    ASSERT_TRUE(entries);
    // The toggles and choices written last to first: each dependent setting now comes before the one it
    // waits on.
    std::vector<storage::Keyed> settings, others;
    for (const auto& e : *entries) {
      const auto named = [&](const auto& list) {
        return std::ranges::any_of(list, [&](const auto& x) { return x.name == e.key; });
      };
      (named(row.toggles) || named(row.choices) ? settings : others).push_back(e);
    }
    std::ranges::reverse(settings);
    std::string text;
    // quoted has to leave a plain number bare: a quoted number reads as a binding, and the
    // comparison below would fail. The text also ends in a blank, which the reader has to accept.
    for (const auto* list : {&settings, &others})
      for (const auto& e : *list) text += e.key + "=" + storage::quoted(e.value) + " ";
    const auto read = storage::keyed_feature(4, row.key, text);
    ASSERT_TRUE(read) << row.key << ": " << read.error() << "\n" << text;
    EXPECT_EQ(read->feature, f) << row.key << "\n" << text;
  }
}

TEST(DesignFeatureRead, Refusals) {
  // An empty sentence marks the case whose wording ends in the expression checker's own message;
  // for that one only the start is compared.
  struct FeatureRefusal {
    std::string_view key;
    std::string_view fields;
    std::string_view sentence;
  };
  // Two refusals are less plain than the rest. depth is a real field of hole, but end=through
  // hides it. The hash with seventeen digits has the value 1, yet it is longer than the sixteen
  // hex digits a 64-bit number needs.
  const FeatureRefusal cases[] = {
      {"hole", "end=through depth=4", "depth doesn't show for these settings of Hole (clicked positions)"},
      {"hole", "zz=1", "Hole (clicked positions) has no field zz"},
      {"derived", "hash=xyz", "\u2018hash=xyz\u2019 is malformed"},
      {"derived", "hash=00000000000000001", "\u2018hash=00000000000000001\u2019 is malformed"},
      {"hole", "suppressed=maybe", "suppressed is yes or no, not \u2018maybe\u2019"},
      {"zz", "", "there is no feature kind zz"},
      {"hole", "diameter=big", "diameter is a number, not \u2018big\u2019"},
      {"hole", "diameter=\"2 +\"", ""},
      {"hole", "reverse=maybe", "reverse is yes or no, not \u2018maybe\u2019"},
      {"hole", "skip=1", "\u2018skip=1\u2019 is malformed"},
      {"hole", "tip=x", "\u2018tip=x\u2019 is malformed"},
      {"shell", "open=2", "open should be a face as feature:face, such as 2:1, not \u20182\u2019"},
      {"import", "bodies=x", "bodies is a count"},
      {"extrude", "mid_plane_to=next", "\u2018mid_plane_to=next\u2019 is malformed"},
      {"extrude", "direction2=on", "direction2 is yes or no, not \u2018on\u2019"},
      {"hole", "a=\"x", "the value of a has no closing quote"},
  };
  for (const auto& c : cases) {
    const auto read = storage::keyed_feature(3, c.key, c.fields);
    ASSERT_FALSE(read) << c.key << " " << c.fields;
    if (!c.sentence.empty()) {
      EXPECT_EQ(read.error(), c.sentence) << c.fields;
    } else {
      EXPECT_TRUE(read.error().starts_with("diameter = 2 +: ")) << read.error();
    }
  }
  // A quoted number is a binding, whatever its names; the number keeps its template value.
  const auto bound = storage::keyed_feature(3, "hole", "end=blind depth=\"Height\" diameter=\"Nowhere * 2\"");
  // Neither Height nor Nowhere is defined, and both are accepted: names are not looked up at this
  // point, whereas "2 +" above is refused because the expression itself doesn't parse.
  ASSERT_TRUE(bound) << bound.error();
  EXPECT_EQ(bound->feature.bindings.at("depth"), "Height");
  EXPECT_EQ(bound->feature.bindings.at("diameter"), "Nowhere * 2");
  FeatureKind blind = *FeatureKind::template_("hole");
  ASSERT_EQ(blind.set_choice("end", "blind"), std::nullopt);
  EXPECT_EQ(bound->feature.kind, blind);
  // The body count of an import or derived part; elsewhere bodies is an ordinary key.
  EXPECT_EQ(storage::keyed_feature(3, "import", "source=a.step bodies=+3")->bodies, 3u);
  EXPECT_EQ(storage::keyed_feature(3, "hole", "bodies=3").error(), "Hole (clicked positions) has no field bodies");
}

TEST(DesignFeatureRead, OverrideRows) {
  EXPECT_EQ(storage::override_row(""), std::vector<feature::Override>{});
  EXPECT_EQ(storage::override_row("2:distance=5,3:angle=-0.5"),
            (std::vector<feature::Override>{{2, "distance", 5.0}, {3, "angle", -0.5}}));
  // In order: no value, a feature that isn't a number, a value that isn't a number, an empty entry
  // after the last comma, and = ahead of the colon.
  for (const auto row : {"2:distance", "x:d=1", "2:d=x", "2:d=1,", "2=1:d"}) EXPECT_FALSE(storage::override_row(row)) << row;
}

// A part made through the document, with generated names, reads back line by line.
TEST(DesignFeatureRead, DocumentLinesReadBack) {
  auto part = part::Part::new_();
  const auto sketch = part.add_sketch("Base sketch", {}, feature::Placement::Datum{0});
  FeatureKind::ExtrudeEnds e;
  e.sketch = sketch;
  e.regions = {region::key_of_entities(std::vector<std::uint64_t>{1, 2})};
  e.forward = feature::Extent::Blind{12.0};
  const auto extrude = part.add("", e);
  FeatureKind::Hole h;
  h.spec.diameter = 5.0;
  h.spec.depth = cadkernel::ops::features::HoleDepth::Blind{8.0};
  h.centers = {{1, 1}, {4, 1}};
  h.placement = feature::Placement::Face{{extrude, 2, feature::Vec3{0, 0, 12}}};
  part.add("", h);
  // Width is 40 mm, so the bound distance settles at 40 / 4 = 10 in place of the 12 given above.
  // The 10.0 set on the read feature below is this number, so the two have to change together.
  ASSERT_TRUE(part.set_param("Width", "40 mm"));
  ASSERT_TRUE(part.bind(extrude, "distance", "Width / 4"));
  ASSERT_TRUE(part.state.features[2].name_generated);  // the hole names itself

  const std::string text = part.text(true);
  std::size_t read_lines = 0;
  // at stays on the line feed before each F record, so the words begin three characters further
  // on. ++at steps off the match; without it the search would find the same line again for ever.
  for (std::size_t at = 0; (at = text.find("\nF ", at)) != std::string::npos; ++at) {
    const auto end = text.find('\n', at + 1);
    const auto words = text.substr(at + 3, end - at - 3);
    const auto id_end = words.find(' ');
    // key_end is npos when nothing follows the key. The key's length then comes out far too large,
    // which substr cuts to the end of the line, and the fields are passed as empty text.
    const auto key_end = words.find(' ', id_end + 1);
    const auto id = storage::parse<std::uint64_t>(words.substr(0, id_end));
    ASSERT_TRUE(id);
    const std::string key = words.substr(id_end + 1, key_end - id_end - 1);
    const auto read = storage::keyed_feature(*id, key, key_end == std::string::npos ? "" : words.substr(key_end + 1));
    ASSERT_TRUE(read) << read.error();
    const auto& stored = part.state.features[*part.state.find(*id)];
    feature::Feature expected = stored;
    // The F line gives the placement but not the drawing, so the expected sketch is emptied to
    // match what this one line can give.
    if (auto* sk = expected.kind.as<FeatureKind::Sketch>()) *sk = FeatureKind::Sketch({}, sk->placement);  // its block
    feature::Feature back = read->feature;
    for (const auto& [slot, expression] : back.bindings) (void)back.kind.set_field(slot, 10.0);  // settled later
    EXPECT_EQ(back, expected) << words;
    ++read_lines;
  }
  // One line each for the sketch, the extrude and the hole; without the count, a search that found
  // nothing would pass.
  EXPECT_EQ(read_lines, 3u);
}

}  // namespace ombric_part::design_feature_read_test
