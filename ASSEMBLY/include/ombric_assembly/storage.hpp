// The field forms of the "ASSEMBLY 4" text: numbers, frames, ranges, id lists, occurrence paths, end
// references and connector texts, each written by one function and read back by its twin. Readers give
// nothing for a field that does not read; the record reader words the refusal.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ombric_assembly/model.hpp"

namespace ombric_assembly::storage {

// A whole number: decimal digits with an optional leading "+", within T (std::uint8_t, std::uint32_t or
// std::uint64_t).
template <class T>
std::optional<T> parse(std::string_view field);
// A decimal number (optional sign, fraction and exponent) that reads as a finite double.
std::optional<double> finite(std::string_view field);
// `fields.size()` consecutive finite numbers, all or nothing.
bool nums(std::span<const std::string_view> fields, std::span<double> out);
std::optional<model::Vec3> vec_of(std::span<const std::string_view> fields);
// Nine numbers: origin, z axis, x axis as read; y = z × x.
std::optional<model::Frame> frame_of(std::span<const std::string_view> fields);
// "low..high", split at the first "..".
std::optional<std::pair<double, double>> parse_range(std::string_view field);
// Ids joined by the separator ("," for lists, "/" for occurrence paths); no empty piece.
std::optional<std::vector<std::uint64_t>> ids_of(std::string_view field, char separator = ',');
// "path:name": a named end; nothing without ":" or with an invalid path.
std::optional<model::ConnRef> conn_ref(std::string_view field);
// The connector record body a part text gives an ad-hoc reference, and its reader.
std::optional<ombric_part::interface::Connector> parse_connector(std::string_view text);

// Writers, appending to one growing buffer. Reals in the shortest round-trip form without exponent.
void put_real(std::string& out, double v);
void put_frame(std::string& out, const model::Frame& f);
void put_ids(std::string& out, std::span<const std::uint64_t> ids, char separator = ',');
void put_range(std::string& out, const std::pair<double, double>& range);

// The nine reals of a frame, space-separated: origin, z axis, x axis.
std::string frame_text(const model::Frame& f);
// "3,4,7".
std::string ids_text(std::span<const std::uint64_t> ids);
std::string connector_text(const ombric_part::interface::Connector& connector);

}  // namespace ombric_assembly::storage
