// The field forms of the assembly text. Numbers and connectors use the part text's own token readers and
// writers, so a connector reads here exactly as it reads in a part file.
#include "ombric_assembly/storage.hpp"

#include <charconv>

#include "base/numtext.hpp"
#include "ombric_part/storage.hpp"
#include "text_fields.hpp"

namespace ombric_assembly::storage {

// The definition is not in a header, so other source files can link only against the types
// instantiated below. Another type needs its own line here.
template <class T>
std::optional<T> parse(std::string_view field) {
  return ombric_part::storage::parse<T>(field);
}
template std::optional<std::uint64_t> parse<std::uint64_t>(std::string_view);
template std::optional<std::uint32_t> parse<std::uint32_t>(std::string_view);
template std::optional<std::uint8_t> parse<std::uint8_t>(std::string_view);

std::optional<double> finite(std::string_view field) { return ombric_part::storage::finite(field); }

// Reads as many numbers as out has room for and ignores extra fields. On failure, out may already
// be partly overwritten.
bool nums(std::span<const std::string_view> fields, std::span<double> out) {
  if (fields.size() < out.size()) return false;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto v = finite(fields[i]);
    if (!v) return false;
    out[i] = *v;
  }
  return true;
}

std::optional<model::Vec3> vec_of(std::span<const std::string_view> fields) {
  double v[3];
  if (!nums(fields, v)) return std::nullopt;
  return model::Vec3{v[0], v[1], v[2]};
}

// Nine numbers in the order origin, z axis, x axis. The y axis is not stored but computed: z (0,
// 0, 1) and x (1, 0, 0) give y (0, 1, 0).
std::optional<model::Frame> frame_of(std::span<const std::string_view> fields) {
  double v[9];
  if (!nums(fields, v)) return std::nullopt;
  model::Frame f;
  f.o = {v[0], v[1], v[2]};
  f.z = {v[3], v[4], v[5]};
  f.x = {v[6], v[7], v[8]};
  f.y = f.z.cross(f.x);
  return f;
}

// Splits at the first "..", so "1..5" gives 1 and 5. Both ends must be present and finite; their
// order is not compared.
std::optional<std::pair<double, double>> parse_range(std::string_view field) {
  const auto at = field.find("..");
  if (at == std::string_view::npos) return std::nullopt;
  const auto low = finite(field.substr(0, at));
  const auto high = finite(field.substr(at + 2));
  if (!low || !high) return std::nullopt;
  return std::pair{*low, *high};
}

// With '/' as separator, "3/7/12" gives 3, 7, 12. One unreadable id rejects the whole list.
std::optional<std::vector<std::uint64_t>> ids_of(std::string_view field, char separator) {
  std::vector<std::uint64_t> out;
  while (true) {
    const auto at = field.find(separator);
    // Without a further separator, at is npos and substr returns the whole remainder.
    const auto id = parse<std::uint64_t>(field.substr(0, at));
    if (!id) return std::nullopt;
    out.push_back(*id);
    if (at == std::string_view::npos) return out;
    field.remove_prefix(at + 1);
  }
}

// Splits at the first colon, so the name may contain more of them: "3/7:top" gives path 3, 7 and
// name "top".
std::optional<model::ConnRef> conn_ref(std::string_view field) {
  const auto at = field.find(':');
  if (at == std::string_view::npos) return std::nullopt;
  auto path = ids_of(field.substr(0, at), '/');
  if (!path) return std::nullopt;
  return model::ConnRef{std::move(*path), model::Target::Named{std::string(field.substr(at + 1))}};
}

std::optional<ombric_part::interface::Connector> parse_connector(std::string_view text) {
  // A part's connector record "J c <text>": its words after the name.
  const auto words = text::fields(text);
  if (words.empty()) return std::nullopt;
  return ombric_part::storage::connector(words);
}

void put_real(std::string& out, double v) { base::append_display(out, v); }

// Must keep the field order that frame_of reads. The y axis is left out because reading rebuilds
// it.
void put_frame(std::string& out, const model::Frame& f) {
  const double v[9] = {f.o.x, f.o.y, f.o.z, f.z.x, f.z.y, f.z.z, f.x.x, f.x.y, f.x.z};
  for (std::size_t i = 0; i < 9; ++i) {
    if (i > 0) out += ' ';
    put_real(out, v[i]);
  }
}

void put_ids(std::string& out, std::span<const std::uint64_t> ids, char separator) {
  // A 64-bit id has at most 20 digits, so the conversion always fits and ec needs no check.
  char digits[24];
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) out += separator;
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, ids[i]);
    out.append(digits, end);
  }
}

// Writes the form that parse_range splits, without spaces, so the range stays a single field.
void put_range(std::string& out, const std::pair<double, double>& range) {
  put_real(out, range.first);
  out += "..";
  put_real(out, range.second);
}

std::string frame_text(const model::Frame& f) {
  std::string out;
  put_frame(out, f);
  return out;
}

std::string ids_text(std::span<const std::uint64_t> ids) {
  std::string out;
  put_ids(out, ids);
  return out;
}

std::string connector_text(const ombric_part::interface::Connector& connector) {
  return ombric_part::storage::connector_text(connector);
}

}  // namespace ombric_assembly::storage
