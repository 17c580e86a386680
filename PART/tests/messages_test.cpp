// Readable failure texts: raw ids replaced by names, the subject of a sentence, field values and the
// sentences of hole seats that cannot be cut.
#include <gtest/gtest.h>

#include "ombric_part/feature.hpp"
#include "ombric_part/messages.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/parts.hpp"
#include "part_fixture.hpp"

namespace ombric_part {
namespace {

using feature::FeatureKind;
using feature::LengthUnit;

// Sketch 1, extrude 2 named "Boss" whose result made bodies 2.0 and 2.1, the second with a record name.
part::Part messages_part() {
  // The fixture's features are numbered 1, 2 and 3, so the feature with id n sits at index n - 1
  // of both the feature list and the results filled in below.
  auto part = testing::sketch_extrude_fillet();
  part.modify(2, [](feature::Feature& f) { f.name = "Boss"; });
  part::State next = part.state;
  parts::PartRecord lid;
  lid.name = "Lid";
  // The key is the feature id and the body's index within it, so this names body 2.1 and leaves
  // 2.0 without a record.
  next.part_records.insert_or_assign(feature::BodyKey{2, 1}, lid);
  part.commit(std::move(next));
  part.results.resize(3);
  for (std::size_t i = 0; i < 3; ++i) part.results[i].feature_id = part.state.features[i].id;
  // new_keys lists the bodies a feature made and body_keys the bodies present after it. The fillet
  // therefore repeats the body keys below but gets no new ones.
  part.results[1].new_keys = {{2, 0}, {2, 1}};
  part.results[1].body_keys = part.results[1].new_keys;
  part.results[2].body_keys = part.results[1].new_keys;
  return part;
}

TEST(ReadableIds, BodiesFeaturesAndFaces) {
  const auto part = messages_part();
  // The label is taken from the part rather than spelled out, so the rows test where it is put in,
  // not how it reads.
  const std::string face = part.face_label({2, 7, {}});
  struct IdsRow {
    std::string in;
    std::string out;
  };
  // Text that only looks like an id must come through unchanged: a body without an index, an index
  // beyond 32 bits, a feature number beyond 64 bits. A well-formed id of an unknown feature
  // becomes "a deleted feature". A face text is replaced as a whole only when it has both tag and
  // closing bracket; otherwise just the feature id inside it is.
  const IdsRow rows[] = {
      {"body #2.0 and body #2.1 overlap", "Boss (1) and Lid overlap"},
      {"body #2 and body #x stay", "body #2 and body #x stay"},
      {"body #2. stays, body #2.99999999999 too", "body #2. stays, body #2.99999999999 too"},
      {"see feature #2 after feature #1", "see Boss after Sketch"},
      {"feature #99 is gone", "a deleted feature is gone"},
      {"feature #99999999999999999999 stays", "feature #99999999999999999999 stays"},
      {"feature # and feature #x", "feature # and feature #x"},
      {"lost face (feature #2, tag 7) here", "lost " + face + " here"},
      {"face (feature #2) only", "face (Boss) only"},
      {"face (feature #2, tag 7 open", "face (Boss, tag 7 open"},
      {"face (feature #2, tag 7)face (feature #2, tag 7)", face + face},
      {"", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(part.readable_ids(row.in), row.out) << row.in;
}

TEST(ReadableIds, DeletedFeatureUsesItsKeptName) {
  auto part = messages_part();
  ASSERT_TRUE(part.remove(3));
  // Compared with feature_label so that both ways of naming a removed feature stay the same.
  EXPECT_EQ(part.readable_ids("feature #3 was here"), part.feature_label(3) + " was here");
  EXPECT_TRUE(part.feature_label(3).starts_with("deleted ")) << part.feature_label(3);
}

TEST(ReadableIds, BodyNamesFromRecordFeatureNameOrPlace) {
  auto part = messages_part();
  // Captures the part by reference, so later calls see the results as changed in between.
  const auto name = [&](std::string_view key) { return part.readable_ids(std::string("body #") + std::string(key)); };
  EXPECT_EQ(name("2.1"), "Lid");
  // The number appears because feature 2 made two bodies. Once new_keys holds only 2.0, at the end
  // of this test, the name is plain "Boss".
  EXPECT_EQ(name("2.0"), "Boss (1)");
  // A body of an unnamed feature is named by its place among the last result's bodies.
  part.results[2].body_keys = {{5, 0}, {3, 4}};
  // Key 3.4 is second in the last result's list, hence Part 2. Key 3.7 is not in the list and gets
  // its index plus one, Part 8.
  EXPECT_EQ(name("3.4"), "Part 2");
  EXPECT_EQ(name("3.7"), "Part 8");
  part.results[1].new_keys = {{2, 0}};
  EXPECT_EQ(name("2.0"), "Boss");
}

TEST(Subjects, FeatureInThePartOrNewOfItsKind) {
  const auto part = messages_part();
  EXPECT_EQ(part.subject(part.state.features[1]), "Boss");
  EXPECT_EQ(part.subject_within(part.state.features[1]), "Boss");
  feature::Feature fresh;
  // No feature of the part has id 50, so the subject has to come from the kind instead of a name.
  fresh.id = 50;
  struct SubjectRow {
    FeatureKind kind;
    std::string subject;
  };
  const SubjectRow rows[] = {
      {testing::hole(5, 3.0, 1), "This hole"},  // "Hole (clicked positions)"
      {FeatureKind::Blend{feature::BlendKind::Chamfer, {}, 1.0}, "This chamfer"},
      {testing::fillet(1, 2), "This fillet"},
      {testing::datum(0), "This plane"},
  };
  for (const auto& row : rows) {
    fresh.kind = row.kind;
    EXPECT_EQ(part.subject(fresh), row.subject);
    std::string within = row.subject;
    // Inside a sentence the subject differs only in its first letter: "This hole" becomes "this
    // hole".
    within[0] = 't';
    EXPECT_EQ(part.subject_within(fresh), within);
  }
}

TEST(FieldValues, ByUnitOfTheField) {
  feature::Feature f;
  f.kind = FeatureKind::Blend{feature::BlendKind::Fillet, {}, 2.5};
  EXPECT_EQ(messages::field_value(LengthUnit::Millimeter, f, "size"), " (2.5 mm)");
  // The unit changes only the suffix; the stored 2.5 is not converted.
  EXPECT_EQ(messages::field_value(LengthUnit::Inch, f, "size"), " (2.5 in)");
  // A blend has no such field, which gives no value rather than an empty text.
  EXPECT_EQ(messages::field_value(LengthUnit::Millimeter, f, "thickness"), std::nullopt);
  FeatureKind::Draft d;
  // Angles are stored in radians and shown in degrees: this is pi / 6, so 30°.
  d.angle = 0.5235987755982988;
  f.kind = d;
  EXPECT_EQ(messages::field_value(LengthUnit::Millimeter, f, "angle"), " (30°)");
}

TEST(HoleSeats, CounterboresAndCountersinks) {
  feature::Feature f;
  // The first number of each pair is the seat's diameter, and the second number of a bore is its
  // depth. The hole itself is 6 mm wide in every row.
  const auto hole_with = [&](std::optional<double> depth, std::optional<std::pair<double, double>> bore,
                             std::optional<std::pair<double, double>> sink) {
    auto k = testing::hole(6.0, depth, 1);
    k.as<FeatureKind::Hole>()->spec.counterbore = bore;
    k.as<FeatureKind::Hole>()->spec.countersink = sink;
    f.kind = k;
    return messages::hole_seat(LengthUnit::Millimeter, f);
  };
  EXPECT_EQ(hole_with(8.0, std::pair{5.0, 2.0}, std::nullopt),
            "the counterbore (⌀5 mm) is no wider than the hole (⌀6 mm). Make the counterbore wider or the hole "
            "smaller.");
  // Equal depths are already refused, since 8 mm of bore leaves nothing of an 8 mm hole; 7.999 mm
  // passes. A hole without a depth has no such limit, so a 20 mm bore is accepted.
  EXPECT_EQ(hole_with(8.0, std::pair{10.0, 8.0}, std::nullopt),
            "the counterbore is 8 mm deep and the hole only 8 mm. Make the hole deeper or the counterbore shallower.");
  EXPECT_EQ(hole_with(8.0, std::pair{10.0, 7.999}, std::nullopt), std::nullopt);
  EXPECT_EQ(hole_with(std::nullopt, std::pair{10.0, 20.0}, std::nullopt), std::nullopt);  // through
  // Equal widths are refused as well: a 6 mm sink on a 6 mm hole has no rim, while 6.5 mm passes.
  EXPECT_EQ(hole_with(8.0, std::nullopt, std::pair{6.0, 1.57}),
            "the countersink (⌀6 mm) is no wider than the hole (⌀6 mm). Make the countersink wider or the hole "
            "smaller.");
  EXPECT_EQ(hole_with(8.0, std::nullopt, std::pair{6.5, 1.57}), std::nullopt);
  EXPECT_EQ(hole_with(8.0, std::pair{5.0, 2.0}, std::pair{5.0, 1.57}), std::nullopt);  // left to the kernel
  f.kind = testing::datum(0);
  // A feature that is not a hole has no seat to complain about.
  EXPECT_EQ(messages::hole_seat(LengthUnit::Millimeter, f), std::nullopt);
}

}  // namespace
}  // namespace ombric_part
