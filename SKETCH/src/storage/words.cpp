// Relation words: every constraint kind as a keyword and its fields, written and read by one table.
#include <array>
#include <concepts>
#include <tuple>
#include <type_traits>

#include "ombric_sketch/storage.hpp"
#include "storage/fields.hpp"

namespace ombric_sketch::storage {

namespace {

using model::ArcCondition;
using C = model::Constraint;

// Keywords by kind tag.
constexpr std::array<std::string_view, 37> KEYWORDS = {
    "coincident",        "horizontal",           "vertical",
    "distance",          "horizontal_distance",  "vertical_distance",
    "line_distance",     "point_line_distance",  "point_round_distance",
    "line_round_distance", "round_round_distance", "offset",
    "length",            "radius",               "diameter",
    "arc_length",        "angle",                "parallel",
    "perpendicular",     "equal",                "tangent",
    "internal_tangent",  "equal_curvature",      "horizontal_points",
    "vertical_points",   "collinear",            "coradial",
    "concentric",        "fixed",                "on_line",
    "on_circle",         "on_spline",            "midpoint",
    "symmetric",         "translated",           "rotated",
    "rigid"};
// The index of a keyword here is also the index of its kind in the variant, for writing and for
// reading. The assertion compares only the counts, so a new or moved kind needs its keyword at the
// same position, or constraints would be written and read under each other's names.
static_assert(KEYWORDS.size() == std::variant_size_v<C::Kind>);

// These bounds are the lengths of real table entries: "angle" has 5 letters and
// "point_round_distance" has 20. parse_constraint refuses words outside this range before it looks
// at the table, so a shorter or longer keyword needs the bounds moved too, or it could be written
// but not read back.
constexpr std::size_t SHORTEST_KEYWORD = 5, longest_keyword = 20;

// The fields of each kind in written order (every kind but Offset): ids are u64, numbers double,
// conditions ArcCondition. Works for both const and mutable kinds.
#define OMBRIC_FIELDS(Kind, ...)                                   \
  template <class K>                                               \
    requires std::same_as<std::remove_const_t<K>, C::Kind>         \
  auto fields(K& k) {                                              \
    return std::tie(__VA_ARGS__);                                  \
  }
// std::tie hands out references, so one list serves both directions: a const kind is read through
// it for writing, and a mutable one is filled through it when parsing. The order given here is
// therefore the text format itself; reordering a list changes how existing text is understood.
OMBRIC_FIELDS(Coincident, k.a, k.b)
OMBRIC_FIELDS(Horizontal, k.line)
OMBRIC_FIELDS(Vertical, k.line)
OMBRIC_FIELDS(Distance, k.a, k.b, k.value)
OMBRIC_FIELDS(HorizontalDistance, k.a, k.b, k.value)
OMBRIC_FIELDS(VerticalDistance, k.a, k.b, k.value)
OMBRIC_FIELDS(LineDistance, k.a, k.b, k.value)
OMBRIC_FIELDS(PointLineDistance, k.point, k.line, k.value)
OMBRIC_FIELDS(PointRoundDistance, k.point, k.round, k.far, k.value)
OMBRIC_FIELDS(LineRoundDistance, k.line, k.round, k.far, k.value)
OMBRIC_FIELDS(RoundRoundDistance, k.a, k.b, k.far_a, k.far_b, k.value)
OMBRIC_FIELDS(Length, k.line, k.value)
OMBRIC_FIELDS(Radius, k.entity, k.value)
OMBRIC_FIELDS(Diameter, k.round, k.value)
OMBRIC_FIELDS(ArcLength, k.arc, k.value)
OMBRIC_FIELDS(Angle, k.a, k.b, k.value)
OMBRIC_FIELDS(Parallel, k.a, k.b)
OMBRIC_FIELDS(Perpendicular, k.a, k.b)
OMBRIC_FIELDS(Equal, k.a, k.b)
OMBRIC_FIELDS(Tangent, k.a, k.b)
OMBRIC_FIELDS(InternalTangent, k.a, k.b)
OMBRIC_FIELDS(EqualCurvature, k.a, k.b)
OMBRIC_FIELDS(HorizontalPoints, k.a, k.b)
OMBRIC_FIELDS(VerticalPoints, k.a, k.b)
OMBRIC_FIELDS(Collinear, k.a, k.b)
OMBRIC_FIELDS(Coradial, k.a, k.b)
OMBRIC_FIELDS(Concentric, k.a, k.b)
OMBRIC_FIELDS(Fixed, k.point, k.x, k.y)
OMBRIC_FIELDS(OnLine, k.point, k.line)
OMBRIC_FIELDS(OnCircle, k.point, k.curve)
OMBRIC_FIELDS(OnSpline, k.point, k.spline)
OMBRIC_FIELDS(Midpoint, k.point, k.line)
OMBRIC_FIELDS(Symmetric, k.a, k.b, k.line)
OMBRIC_FIELDS(Translated, k.a, k.b, k.line)
OMBRIC_FIELDS(Rotated, k.a, k.b, k.center, k.angle)
OMBRIC_FIELDS(Rigid, k.a, k.b, k.c, k.x, k.y)
#undef OMBRIC_FIELDS

void write_field(std::string& out, std::uint64_t id) {
  // Each field brings its own leading space, so a line of fields needs no separator logic and ends
  // without a trailing space.
  out += ' ';
  append_u64(out, id);
}
void write_field(std::string& out, double v) {
  out += ' ';
  append_number(out, v);
}
void write_field(std::string& out, ArcCondition c) { out += c == ArcCondition::Max ? " max" : " min"; }

// The overloads are picked by the type of the tied field. The non-const reference must match
// exactly, so a double field can't be filled through the id reader. On failure the target keeps
// its old value and the result is false.
bool read_field(std::string_view t, std::uint64_t& id) {
  const auto v = read_id(t);
  if (v) id = *v;
  return v.has_value();
}
bool read_field(std::string_view t, double& value) {
  const auto v = read_number(t);
  if (v) value = *v;
  return v.has_value();
}
bool read_field(std::string_view t, ArcCondition& c) {
  const auto v = arc_condition(t);
  if (v) c = *v;
  return v.has_value();
}

using Parsed = std::optional<std::pair<C, std::size_t>>;

// Reads one kind whose keyword is tokens[0]. The number returned beside the constraint is how many
// tokens were used, keyword included. Tokens after that are left alone, so constraints standing
// back to back can be read one after another.
template <class K>
Parsed read_kind(std::span<const std::string_view> tokens) {
  K k{};
  std::size_t at = 1;
  if constexpr (std::same_as<K, C::Offset>) {
    // Keyword, value and count must be present; this also keeps the unsigned size() - 3 below from
    // wrapping around.
    if (tokens.size() < 3) return std::nullopt;
    const auto value = read_number(tokens[1]);
    const auto count = read_id(tokens[2]);
    // The count is checked against the tokens left before any arithmetic on it.
    if (!value || !count || *count > (tokens.size() - 3) / 2) return std::nullopt;
    k.value = *value;
    // The count is bounded by now, so neither this reservation nor the indexing below can exceed
    // the input. With 8 tokens at most (8 - 3) / 2 = 2 pairs are accepted, and the loop reads
    // tokens 3 to 6.
    k.pairs.reserve(*count);
    at = 3;
    for (std::uint64_t i = 0; i < *count; ++i, at += 2) {
      const auto a = read_id(tokens[at]), b = read_id(tokens[at + 1]);
      if (!a || !b) return std::nullopt;
      k.pairs.emplace_back(*a, *b);
    }
  } else {
    bool ok = true;
    // The comma fold visits the fields in written order. Within each step the && chain checks the
    // bound before touching tokens[at] and advances only after a successful read. Once ok is false
    // the remaining fields are skipped. A distance has three fields, so at goes from 1 to 4.
    std::apply(
        [&](auto&... field) {
          ((ok = ok && at < tokens.size() && read_field(tokens[at], field) && (++at, true)), ...);
        },
        fields(k));
    if (!ok) return std::nullopt;
  }
  return std::pair{C{std::move(k)}, at};
}

using Reader = Parsed (*)(std::span<const std::string_view>);

template <std::size_t... I>
constexpr std::array<Reader, sizeof...(I)> make_readers(std::index_sequence<I...>) {
  return {&read_kind<std::variant_alternative_t<I, C::Kind>>...};
}
constexpr auto READERS = make_readers(std::make_index_sequence<KEYWORDS.size()>{});

}  // namespace

std::optional<ArcCondition> arc_condition(std::string_view word) {
  if (word == "min") return ArcCondition::Min;
  if (word == "max") return ArcCondition::Max;
  return std::nullopt;
}

// Adds neither a leading space nor a line end; callers place those, since a constraint may stand
// alone, end a line or sit among others.
void append_constraint_words(std::string& out, const C& constraint) {
  out += KEYWORDS[constraint.tag()];
  std::visit(
      [&](const auto& k) {
        using K = std::remove_cvref_t<decltype(k)>;
        // Offset holds a varying number of pairs, so it can't be a fixed field list and is written
        // as value, pair count, then ids. Pairs (4, 9) and (5, 10) give "2 4 9 5 10" after the
        // value. The Offset branch of read_kind must keep the same layout.
        if constexpr (std::same_as<K, C::Offset>) {
          write_field(out, k.value);
          write_field(out, static_cast<std::uint64_t>(k.pairs.size()));
          for (const auto& [a, b] : k.pairs) {
            write_field(out, a);
            write_field(out, b);
          }
        } else {
          std::apply([&](const auto&... field) { (write_field(out, field), ...); }, fields(k));
        }
      },
      constraint.kind);
}

std::string constraint_words(const C& constraint) {
  std::string out;
  append_constraint_words(out, constraint);
  return out;
}

// Gives nothing for an empty span, an unknown keyword or a field that can't be read. Surplus
// tokens are no error here: a caller that expects exactly one constraint has to compare the
// returned count with its own.
std::optional<std::pair<C, std::size_t>> parse_constraint(std::span<const std::string_view> tokens) {
  if (tokens.empty()) return std::nullopt;
  const std::string_view keyword = tokens.front();
  if (keyword.size() < SHORTEST_KEYWORD || keyword.size() > longest_keyword) return std::nullopt;
  for (std::size_t tag = 0; tag < KEYWORDS.size(); ++tag)
    if (KEYWORDS[tag] == keyword) return READERS[tag](tokens);
  return std::nullopt;
}

}  // namespace ombric_sketch::storage
