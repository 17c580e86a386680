// The "PART 2" design text: its table of record kinds, the token forms of its fields and the extra fields of
// feature lines. The writer itself is `Part::text`; the design text and content key are on `Part` too.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ombric_part/feature/placement.hpp"
#include "ombric_part/feature/refs.hpp"
#include "ombric_part/feature/values.hpp"
#include "ombric_part/interface/connector.hpp"

namespace ombric_part::feature {
struct FeatureKind;
}

namespace ombric_part::storage {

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

}  // namespace ombric_part::storage
