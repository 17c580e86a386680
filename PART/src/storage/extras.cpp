// The extra fields of feature lines: what a kind stores that its schema does not describe.
#include <type_traits>
#include <variant>

#include <fmt/format.h>

#include "ombric_part/feature/kind.hpp"
#include "storage/tokens.hpp"

namespace ombric_part::storage {

namespace {

using ExtraKinds = feature::FeatureKind;
using Extras = std::vector<std::pair<std::string, std::string>>;

// Inside the visitors decltype(k) is a const reference, which would match no plain type; removing
// const and the reference first makes the comparison work.
template <class T, class U>
constexpr bool extra_kind = std::is_same_v<std::remove_cvref_t<T>, U>;

// "-" for none, else the numbers joined by ",".
template <class T>
std::string optional_numbers(const std::optional<T>& value) {
  if (!value) return "-";
  std::string out;
  if constexpr (std::is_same_v<T, double>) {
    put::number(out, *value);
  } else if constexpr (std::is_same_v<T, std::pair<double, double>>) {
    // The pair is copied into an array so that it can go through the same joining routine as a
    // list, first value before second.
    const double both[] = {value->first, value->second};
    put::numbers(out, both, ',');
  } else {
    // What is neither a double nor a pair is taken to be a list of numbers, so a new optional type
    // must either be one or get its own branch.
    put::numbers(out, *value, ',');
  }
  return out;
}

// Shared by both hole kinds so that their fields keep the same names and order. The four optional
// sizes are written even when unset, as "-", while up_to and reverse appear only when they apply.
void hole_fields(Extras& out, const ExtraKinds::HoleSpec& spec, const std::optional<feature::FaceRef>& up_to, bool reverse) {
  out.emplace_back("tip", optional_numbers(spec.tip_angle));
  out.emplace_back("counterbore", optional_numbers(spec.counterbore));
  out.emplace_back("countersink", optional_numbers(spec.countersink));
  out.emplace_back("thread", optional_numbers(spec.thread));
  if (up_to) out.emplace_back("up_to", face_token(*up_to));
  if (reverse) out.emplace_back("reverse", "yes");
}

// The end-condition word of an end, with the reference that hidden picks cannot carry; none for a blind
// one. Used for a symmetric extrude's forward end and for a backward end the schema's choice does not offer.
std::optional<std::string> end_word(const feature::Extent& end) {
  using E = feature::Extent;
  // Stays empty for an end that matches no branch below, such as a blind one; that emptiness is
  // what turns into no value at the end.
  std::string out;
  std::visit(
      [&](const auto& k) {
        using K = decltype(k);
        if constexpr (extra_kind<K, E::ThroughAll>) {
          out = "through";
        } else if constexpr (extra_kind<K, E::UpToNext>) {
          out = "next";
        } else if constexpr (extra_kind<K, E::UpToVertex>) {
          out = "vertex=";
          put::vertex(out, k.vertex);
        } else if constexpr (extra_kind<K, E::OffsetFrom>) {
          // An offset end has two parts after its word, the distance and then the face, parted by
          // a second "=". The order matters to whatever splits the text again.
          out = "offset=";
          put::number(out, k.offset);
          out += '=';
          put::face(out, k.face);
        } else if constexpr (extra_kind<K, E::UpToBody>) {
          out = "body=";
          put::face(out, k.face);
        } else if constexpr (extra_kind<K, E::UpToFace>) {
          out = "face=";
          put::face(out, k.face);
        }
      },
      end.kind);
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace

// Whether the schema's backward choice offers the end's kind (blind, through, vertex, offset); the others
// (next, face, body) are written as an extra field.
bool backward_offered(const feature::Extent& end) {
  using E = feature::Extent;
  // This list decides who writes a backward end: a kind named here gets no backward_to field from
  // extras. It has to stay in step with the schema's choice, or an end is written twice or not at
  // all.
  return std::holds_alternative<E::Blind>(end.kind) || std::holds_alternative<E::ThroughAll>(end.kind) ||
         std::holds_alternative<E::UpToVertex>(end.kind) || std::holds_alternative<E::OffsetFrom>(end.kind);
}

namespace {

// Rows are parted by spaces and the overrides in a row by commas, each as feature:field=value. Two
// overrides and then one give the shape "3:a=1,4:b=2 3:a=5". An empty row adds no text but keeps
// its space, so the number of spaces still tells the number of rows.
std::string override_rows(const std::vector<std::vector<feature::Override>>& rows) {
  std::string out;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (r > 0) out += ' ';
    for (std::size_t i = 0; i < rows[r].size(); ++i) {
      const auto& o = rows[r][i];
      if (i > 0) out += ',';
      put::whole(out, o.feature);
      out += ':';
      out += o.field;
      out += '=';
      put::number(out, o.value);
    }
  }
  return out;
}

}  // namespace

// The pairs come out in the order in which they are added below. A kind with no branch and no skip
// list gives an empty result.
std::vector<std::pair<std::string, std::string>> extras(const feature::FeatureKind& kind) {
  Extras out;
  std::visit(
      [&](const auto& k) {
        using K = decltype(k);
        if constexpr (extra_kind<K, ExtraKinds::Derived>) {
          out.emplace_back("source_id", k.source_id.empty() ? "-" : k.source_id);
          out.emplace_back("path", k.source_path);
          // Padded to 16 digits, so a hash of 255 is written as 00000000000000ff and the length
          // does not vary with the value.
          out.emplace_back("hash", fmt::format("{:016x}", k.source_hash));
          std::string mirror;
          if (k.mirror)
            put::placement(mirror, feature::Placement::Plane{*k.mirror}, '|');
          else
            mirror = "-";
          out.emplace_back("mirror", std::move(mirror));
          // Only the count goes into the fields, not the bodies themselves.
          out.emplace_back("bodies", std::to_string(k.bodies.size()));
        } else if constexpr (extra_kind<K, ExtraKinds::Import>) {
          out.emplace_back("source", k.source);
          out.emplace_back("bodies", std::to_string(k.bodies.size()));
          if (k.named) out.emplace_back("names", "kept");
        } else if constexpr (extra_kind<K, ExtraKinds::ExtrudeEnds>) {
          // Both conditions are needed: the end must be symmetric, and end_word must give a word,
          // which it does not for a blind end.
          if (k.symmetric)
            if (auto word = end_word(k.forward)) out.emplace_back("mid_plane_to", std::move(*word));
          // An end up to the next face gives "next" here, while a through-all end is skipped
          // because the schema's own choice carries it.
          if (k.backward && !backward_offered(*k.backward))
            if (auto word = end_word(*k.backward)) out.emplace_back("backward_to", std::move(*word));
          if (k.start_offset) out.emplace_back("start_offset", optional_numbers(k.start_offset));
        } else if constexpr (extra_kind<K, ExtraKinds::TablePattern>) {
          if (!k.points.empty()) out.emplace_back("points", points_text(k.points));
        } else if constexpr (extra_kind<K, ExtraKinds::VariablePattern>) {
          out.emplace_back("rows", override_rows(k.rows));
        } else if constexpr (extra_kind<K, ExtraKinds::PrintSplit>) {
          if (!k.pins.empty()) out.emplace_back("pins", points_text(k.pins));
        } else if constexpr (extra_kind<K, ExtraKinds::Hole>) {
          // Written even when there are no centers, as "-", unlike the points and pins above,
          // which are left out when empty.
          out.emplace_back("centers", k.centers.empty() ? "-" : points_text(k.centers));
          hole_fields(out, k.spec, k.up_to, k.reverse);
        } else if constexpr (extra_kind<K, ExtraKinds::SketchHole>) {
          hole_fields(out, k.spec, k.up_to, k.reverse);
        }
        // Separate from the chain above, so it also runs for kinds that already had a branch. It
        // picks kinds by whether they have a skip member, so a new kind with one is covered
        // without being named.
        if constexpr (requires { k.skip; }) {
          if (!k.skip.empty()) out.emplace_back("skip", list(k.skip));
        }
      },
      kind.value);
  return out;
}

}  // namespace ombric_part::storage
