// The "PART 2" design text: its table of record kinds, the token forms of its fields, the extra fields of
// feature lines, and the readers of its tokens and stored values. The writer itself is `Part::text`; the
// design text and content key are on `Part` too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "ombric_part/feature.hpp"
#include "ombric_part/feature/placement.hpp"
#include "ombric_part/feature/refs.hpp"
#include "ombric_part/feature/values.hpp"
#include "cadkernel/ops/features.hpp"
#include "ombric_part/interface/connector.hpp"
#include "ombric_part/region.hpp"
#include "ombric_part/review.hpp"
#include "ombric_sketch/plane.hpp"

namespace ombric_part::part {
struct State;
}
namespace cadkernel::topo {
struct Solid;
}

namespace ombric_part::storage {

// An application record the file can hold: a name of one word without white space, and a value of one line
// that is not blank. Nothing, or the refusal.
std::optional<std::string> check_app_record(std::string_view name, std::string_view value);

// A design file carries its reference pictures after the part text, one line each: this marker, the
// picture's name, a blank and its data.
inline constexpr std::string_view PICTURE_MARKER = "OMB picture.";
// The name and the data of one picture line.
using PictureLineFn = std::function<void(std::string_view name, std::string_view data)>;
// The part text of a design file: its lines in order without the picture lines. A picture line begins with
// the marker and holds a blank after it once trailing white space is cut: the name is what lies before the
// last blank, the data what follows; `picture`, when given, sees each in order. A line that does not fit
// stays part text. A text without the marker comes back as it was, without being copied.
std::string without_pictures(std::string text, const PictureLineFn& picture = {});

// How a record field is read: one word; everything after the preceding field; a feature id of the file
// (of the given schema key, when one is given); an in-context link id defined by an XL record; a reference
// whose form follows the preceding "kind" field.
enum class FieldKind : std::uint8_t { Word = 0, Rest = 1, Feature = 2, Link = 3, Reference = 4 };

struct RecordField {
  std::string_view name;
  FieldKind kind = FieldKind::Word;
  std::string_view expects;     // quoted by the reader when the field is wrong; empty for features and links
  std::string_view key = {};    // the schema key a feature field must have, if any
};

struct RecordKind {
  std::string_view tag;
  std::string_view description;
  std::span<const RecordField> fields;
};

// The 48 record kinds, in their fixed order.
std::span<const RecordKind> records();
// The row of the tag, or null.
const RecordKind* record(std::string_view tag);
// "S (a sketch's text)" for a tag of the table; the tag itself otherwise.
std::string record_name(std::string_view tag);

// The text as it is when it is non-empty and holds no white space, double quote or backslash; otherwise
// between double quotes with every backslash doubled and every double quote escaped (line breaks, which
// no record may hold, become spaces).
std::string quoted(std::string_view text);
// A free text kept on its one line: carriage returns and line feeds become spaces.
std::string one_line(std::string_view text);

// Numbers in their shortest round-trip form, joined by ",".
std::string list(std::span<const double> numbers);
// Whole numbers joined by ",".
std::string list(std::span<const std::uint64_t> values);
// "0,0;10,2.5".
std::string points_text(std::span<const feature::Vec2> points);
// "@0,12.5,3"; empty without a point.
std::string hint_text(const std::optional<feature::Vec3>& hint);
// "2:1/2:3" and the hint: each face as its feature id and local tag, without their own hints.
std::string faces_token(std::span<const feature::FaceRef> faces, const std::optional<feature::Vec3>& hint);
// One face with its own hint ("2:1@10,0,5"), an edge, a vertex.
std::string face_token(const feature::FaceRef& face);
std::string edge_token(const feature::EdgeRef& edge);
std::string vertex_token(const feature::VertexRef& vertex);

// The words of the compound forms, separated by single spaces.
std::string placement_text(const feature::Placement& placement);
std::string axis_text(const feature::AxisRef& axis);
std::string connector_text(const interface::Connector& connector);
std::string link_source_text(const feature::LinkSource& source);

// The kind's extra fields of its feature line, as (key, value before quoting), in their fixed order.
std::vector<std::pair<std::string, std::string>> extras(const feature::FeatureKind& kind);

// Readers of the tokens. None words a failure: each gives its value or nothing, and the caller words it.

// A whole number: decimal digits with an optional leading "+", within the width (std::uint64_t,
// std::uint32_t or std::uint8_t).
template <class T>
std::optional<T> parse(std::string_view word);
// A decimal number that reads as a finite double.
std::optional<double> finite(std::string_view word);
// Exactly N finite numbers joined by "," (N is 2 or 3).
template <std::size_t N>
std::optional<std::array<double, N>> csv(std::string_view word);
// "-" for none, else whole numbers joined by ",".
std::optional<std::vector<std::uint64_t>> ids(std::string_view word);
// The words without a trailing "skip" and its whole numbers, and those numbers; the list as it is and no
// numbers without them.
std::optional<std::pair<std::vector<std::string_view>, std::vector<std::uint64_t>>> split_skip(
    std::span<const std::string_view> words);
// The first of the features with the id the word reads as.
feature::Feature* feature_mut(std::string_view word, std::span<feature::Feature> features);
// "2:1", "2:1@10,0,5"; "2:1/2:3" and a hint; three faces and a hint.
std::optional<feature::FaceRef> face_ref(std::string_view word);
std::optional<feature::EdgeRef> edge_ref(std::string_view word);
std::optional<feature::VertexRef> faces_ref(std::string_view word);
// "face" or "edge" and its reference.
std::optional<feature::LinkSource> link_source(std::string_view kind, std::string_view word);
// A sketch feature id, "/" and a region key.
std::optional<std::pair<std::uint64_t, region::RegionKey>> section(std::string_view word);

// One key=value field of a feature line or an A or PR record.
struct Keyed {
  std::string key;
  std::string value;  // unescaped
  bool quoted = false;

  friend bool operator==(const Keyed&, const Keyed&) = default;
};
// The fields in text order, or the sentence of the first that does not split.
std::expected<std::vector<Keyed>, std::string> keyed(std::string_view text);
// The made-by and accepted-by of an A record's fields.
std::expected<review::Provenance, std::string> read_provenance(std::string_view text);
// A PR record's fields into the State: the body's part record (unless empty), colour and visibility.
std::expected<void, std::string> read_part_record(part::State& state, feature::BodyKey body, std::string_view text);

// Readers of the stored value syntaxes, from words split by the caller (compound words split at "|").
std::optional<feature::Placement> placement(std::span<const std::string_view> words);
std::optional<feature::AxisRef> axis_ref(std::span<const std::string_view> words);
std::optional<interface::Connector> connector(std::span<const std::string_view> words);
// "next", "through", "body=", "face=", "vertex=" and a reference, "offset=" a number "=" a face, or a
// blind distance.
std::optional<feature::Extent> extent(std::string_view word);
std::optional<feature::Pattern> pattern(std::span<const std::string_view> words);
// "free", "normal:" weight, "along:" x,y,z ":" weight; a weight that is no number is 0.
std::optional<feature::LoftEnd> loft_end(std::string_view word);
// Diameter, depth ("through" or a number), tip, counterbore, countersink and thread ("-" for none).
std::optional<cadkernel::ops::features::HoleSpec> hole_spec(std::span<const std::string_view> words);
// A hole's settings (`HoleSpec`), its centres ("-" or x,y pairs joined by ";") and a placement.
std::optional<feature::FeatureKind> hole(std::span<const std::string_view> words);
// x,y pairs joined by ";"; the empty word is no points.
std::optional<std::vector<feature::Vec2>> points(std::string_view word);
// Two consecutive words, or exactly three, as numbers.
std::optional<std::pair<double, double>> nums(std::span<const std::string_view> words);
std::optional<feature::Vec3> vec3(std::span<const std::string_view> words);
// "-" is none; any other word must read.
template <class Read>
auto optional(std::string_view word, Read&& read) -> std::optional<std::optional<
    typename std::remove_cvref_t<decltype(read(word))>::value_type>> {
  using T = typename std::remove_cvref_t<decltype(read(word))>::value_type;
  if (word == "-") return std::optional<T>();
  auto value = read(word);
  if (!value) return std::nullopt;
  return std::optional<T>(std::move(*value));
}
// The optional value forms that are more than a number: a sketch hole row (count, spacing, angle, the count
// a whole number), a thin wall (thickness ":" side), a plane (placement words joined by "|", a plane only).
std::optional<feature::HoleRow> hole_row(std::string_view word);
std::optional<feature::ThinWall> thin_wall(std::string_view word);
std::optional<ombric_sketch::plane::SketchPlane> plane(std::string_view word);
// A feature read from the fields of an F line, and the count of bodies its `bodies` field gives.
struct KeyedFeature {
  feature::Feature feature;
  std::uint64_t bodies = 0;
};
// The feature of the schema key with the id, its settings, bindings, picks and extra fields from the text;
// or the sentence of the first problem.
std::expected<KeyedFeature, std::string> keyed_feature(std::uint64_t id, std::string_view key, std::string_view fields);
// The kind of a "PART 1" feature line, from its kind word and the words after its flag; nothing when they
// don't read as that form wrote them. Pattern kinds take a trailing "skip" pair off first.
std::optional<feature::FeatureKind> kind(std::string_view word, std::span<const std::string_view> words);
// A "PART 1" feature line (the words from its flag on, and the line itself): its flag, its kind brought to
// the current form, an import's file name from the line and the body count of derived parts and imports;
// nothing when the line doesn't read.
std::optional<KeyedFeature> v1_feature(std::uint64_t id, std::string_view word, std::span<const std::string_view> words,
                                       std::string_view raw);
// One row of a variable pattern: feature-id ":" field "=" number, joined by ","; the empty row is empty.
std::optional<std::vector<feature::Override>> override_row(std::string_view row);

// The kind's list of skipped copies, for the pattern kinds; null for others.
std::vector<std::uint64_t>* skip_mut(feature::FeatureKind& kind);

// The lines of a design text taken one at a time: cut at "\n", a "\r" before it dropped, numbered from 1.
// A text that ends in "\n" has no empty line after it.
class Lines {
 public:
  explicit Lines(std::string_view text) : rest_(text) {}
  // The next line, or nothing at the end of the text.
  std::optional<std::string_view> next();
  // The number of the line taken last; 0 before the first.
  std::uint64_t number() const { return number_; }

 private:
  std::string_view rest_;
  std::uint64_t number_ = 0;
};

// "Line 12: N (a feature's name)".
std::string at(std::uint64_t line, std::string_view tag);
// The sentence of a record that comes a second time: "… comes a second time for <first field> <second
// word>; one is allowed" when asked to name the first field, else "… comes a second time; a file has one".
std::string twice(std::uint64_t line, std::span<const std::string_view> words, bool name_first);
// Why the record reader refused the line, walked field by field from the record table against the
// features and in-context links read so far. Always a sentence.
std::string explain(std::uint64_t line, std::string_view raw, const part::State& read);

// A block taken off the cursor: the number of its header line and its lines.
struct Block {
  std::uint64_t header = 0;
  std::vector<std::string_view> lines;
};
// The block of the tag ("S", "S3", "K") that must follow the feature record on line `line`.
std::expected<Block, std::string> block(Lines& lines, std::string_view tag, std::uint64_t line, std::uint64_t feature);
// The sketch (ombric_sketch::model::Sketch, tag "S") or 3D sketch (ombric_sketch::sketch3d::model::Sketch3,
// tag "S3") of the block after the feature record, the owning reader's refusal placed on a file line.
template <class Document>
std::expected<Document, std::string> read_block(Lines& lines, std::uint64_t line, std::uint64_t feature);
// The solids of `count` body blocks after the feature record, in block order.
std::expected<std::vector<cadkernel::topo::Solid>, std::string> read_bodies(Lines& lines, std::uint64_t line,
                                                                            std::uint64_t feature,
                                                                            std::uint64_t count);

}  // namespace ombric_part::storage
