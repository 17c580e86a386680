// Appending the token forms of the design text to one growing buffer; the public token writers wrap these.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ombric_part/storage.hpp"

namespace ombric_part::storage {

// Whether the schema's backward choice of an extrude offers the end's kind; the others go in an extra field.
bool backward_offered(const feature::Extent& end);

}  // namespace ombric_part::storage

namespace ombric_part::storage::put {

void number(std::string& out, double v);
void whole(std::string& out, std::uint64_t v);
// Numbers or whole numbers joined by the separator.
void numbers(std::string& out, std::span<const double> values, char separator);
void wholes(std::string& out, std::span<const std::uint64_t> values, char separator);
void points(std::string& out, std::span<const feature::Vec2> points);
void hint(std::string& out, const std::optional<feature::Vec3>& hint);
void faces(std::string& out, std::span<const feature::FaceRef> faces, const std::optional<feature::Vec3>& hint);
void face(std::string& out, const feature::FaceRef& face);
void edge(std::string& out, const feature::EdgeRef& edge);
void vertex(std::string& out, const feature::VertexRef& vertex);
// The compound forms, their words joined by `gap` (" " in records, "|" inside key=value fields).
void placement(std::string& out, const feature::Placement& placement, char gap);
void axis(std::string& out, const feature::AxisRef& axis, char gap);
void connector(std::string& out, const interface::Connector& connector, char gap);
void link_source(std::string& out, const feature::LinkSource& source);
// `quoted` and `one_line` appended.
void quoted(std::string& out, std::string_view text);
void one_line(std::string& out, std::string_view text);
// Between double quotes with backslashes and double quotes escaped, whatever the text.
void always_quoted(std::string& out, std::string_view text);

}  // namespace ombric_part::storage::put
