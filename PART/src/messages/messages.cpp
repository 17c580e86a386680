// Failure texts made readable: raw ids replaced by the names the user sees, the feature named as the
// subject, a field's current value and the plain reason of an impossible hole seat.
#include "ombric_part/messages.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/panic.hpp"
#include "base/white_space.hpp"
#include "ombric_expr/format.hpp"
#include "ombric_part/callout.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/parts.hpp"
#include "ombric_part/schema.hpp"

namespace ombric_part::messages {

namespace {

// The run of decimal digits at `at` read into T when it fits; the position after the run either way.
template <class T>
std::pair<std::optional<T>, std::size_t> digits_at(std::string_view text, std::size_t at) {
  // Callers read the position only when a value came back with it. "12.3" read at 0 gives 12 and
  // position 2.
  std::size_t end = at;
  while (end < text.size() && base::is_ascii_digit(text[end])) ++end;
  if (end == at) return {std::nullopt, end};
  T value = 0;
  const auto [ptr, ec] = std::from_chars(text.data() + at, text.data() + end, value);
  // A run too long for T, such as 4294967296 for a 32-bit T, gives no value, but the position
  // still lies past all its digits.
  if (ec != std::errc{} || ptr != text.data() + end) return {std::nullopt, end};
  return {value, end};
}

// Both holes' seat parts, for the two hole kinds.
const cadkernel::ops::features::HoleSpec* hole_spec_of(const feature::Feature& f) {
  // Null means that the feature is neither kind of hole, which hole_seat takes as having nothing
  // to explain.
  if (const auto* h = f.kind.as<feature::FeatureKind::Hole>()) return &h->spec;
  if (const auto* h = f.kind.as<feature::FeatureKind::SketchHole>()) return &h->spec;
  return nullptr;
}

std::string seat_sentence(std::string_view word, double seat, double hole, std::string_view unit) {
  std::string out = "the ";
  out += word;
  out += " (⌀" + callout::shown(seat) + " " + std::string(unit) + ") is no wider than the hole (⌀" +
         callout::shown(hole) + " " + std::string(unit) + "). Make the ";
  out += word;
  out += " wider or the hole smaller.";
  return out;
}

}  // namespace

std::string_view unit_word(feature::LengthUnit unit) { return feature::name(unit); }

std::string angle_text(double degrees) {
  return ombric_expr::format::fmt(ombric_expr::format::Kind::Angle, ombric_expr::format::MESSAGE_STYLE, 0, degrees);
}

// The text starts with a space and stands in brackets, so it can be put straight after the field's
// name. A field the feature does not have gives no value.
std::optional<std::string> field_value(feature::LengthUnit unit, const feature::Feature& feature,
                                       std::string_view field) {
  for (const feature::Field& f : feature.kind.fields()) {
    if (f.name != field) continue;
    switch (f.unit) {
      case feature::Unit::Radians:
        // Angles are held in radians and shown in degrees: a value of 1.5708 is shown as about 90.
        return " (" + callout::shown(f.value * 57.29577951308232) + "°)";
      case feature::Unit::Length:
        return " (" + callout::shown(f.value) + " " + std::string(unit_word(unit)) + ")";
      default:
        return " (" + callout::shown(f.value) + ")";
    }
  }
  return std::nullopt;
}

// Gives a sentence only when the seat cannot exist in this hole. No value means that the feature
// is not a hole or that its sizes do not explain the failure.
std::optional<std::string> hole_seat(feature::LengthUnit unit, const feature::Feature& feature) {
  const auto* spec = hole_spec_of(feature);
  if (spec == nullptr) return std::nullopt;
  const std::string_view word = unit_word(unit);
  if (!spec->counterbore) {
    // An equal width counts as impossible too: a countersink of 6 on a hole of 6 leaves nothing to
    // cut.
    if (spec->countersink && spec->countersink->first <= spec->diameter) {
      return seat_sentence("countersink", spec->countersink->first, spec->diameter, word);
    }
    return std::nullopt;
  }
  // With both seats set, neither is singled out as the reason.
  if (spec->countersink) return std::nullopt;
  const auto [bore, bore_depth] = *spec->counterbore;
  // Width is tested before depth, so a counterbore that is both too narrow and too deep is
  // reported for its width.
  if (bore <= spec->diameter) return seat_sentence("counterbore", bore, spec->diameter, word);
  // Only a blind hole has a depth to compare with; for the others the width test above is the
  // whole check.
  const auto* blind = std::get_if<cadkernel::ops::features::HoleDepth::Blind>(&spec->depth.kind);
  if (blind != nullptr && bore_depth >= blind->depth) {
    return "the counterbore is " + callout::shown(bore_depth) + " " + std::string(word) + " deep and the hole only " +
           callout::shown(blind->depth) + " " + std::string(word) + ". Make the hole deeper or the counterbore shallower.";
  }
  return std::nullopt;
}

}  // namespace ombric_part::messages

namespace ombric_part::part {

// Works in two passes, bodies first and then features and faces. Ids that cannot be read in full
// stay in the text as they are, so a message is not cut short by an odd id.
std::string Part::readable_ids(std::string_view text) const {
  using messages::digits_at;
  // The forms looked for are "body #12.0", "feature #12" and "face (feature #12, tag 7)".
  static constexpr std::string_view BODY = "body #";
  static constexpr std::string_view FEATURE = "feature #";
  static constexpr std::string_view FACE = "face (";
  static constexpr std::string_view TAG = ", tag ";

  std::string bodies;
  bodies.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t at = text.find(BODY); at != std::string_view::npos; at = text.find(BODY, from)) {
    bodies.append(text.substr(from, at - from));
    const std::size_t after = at + BODY.size();
    const auto [id, id_end] = digits_at<std::uint64_t>(text, after);
    // A body needs both numbers. "body #12" without ".0" fails here and keeps its wording.
    if (id && id_end < text.size() && text[id_end] == '.') {
      const auto [index, index_end] = digits_at<std::uint32_t>(text, id_end + 1);
      if (index) {
        bodies += part_name({*id, *index});
        from = index_end;
        continue;
      }
    }
    // Copies just the marker and goes on right behind it. The search thus moves forward, and
    // whatever follows the marker is copied by a later round or by the tail.
    bodies.append(BODY);
    from = after;
  }
  bodies.append(text.substr(from));

  const std::string_view in = bodies;
  std::string out;
  out.reserve(in.size());
  from = 0;
  for (std::size_t at = in.find(FEATURE); at != std::string_view::npos; at = in.find(FEATURE, from)) {
    const std::size_t after = at + FEATURE.size();
    const auto [id, id_end] = digits_at<std::uint64_t>(in, after);
    if (!id) {
      out.append(in.substr(from, after - from));
      from = after;
      continue;
    }
    // The bracket must start at or after `from`; otherwise it belongs to text already written out.
    // The same test keeps the subtraction from going below zero near the start of the text.
    const bool in_face = at >= from + FACE.size() && in.substr(at - FACE.size(), FACE.size()) == FACE;
    if (in_face && in.substr(id_end, TAG.size()) == TAG) {
      const auto [tag, tag_end] = digits_at<std::uint64_t>(in, id_end + TAG.size());
      if (tag && tag_end < in.size() && in[tag_end] == ')') {
        // The replacement starts at "face (" and ends behind the ")", so the label stands for the
        // whole phrase, not just for the id in it.
        const std::size_t face_at = at - FACE.size();
        out.append(in.substr(from, face_at - from));
        out += face_label(feature::FaceRef{*id, *tag, {}});
        from = tag_end + 1;
        continue;
      }
    }
    // Also reached when a face phrase is incomplete: in "face (feature #12, tag x)" the feature
    // alone is replaced and the rest stays.
    out.append(in.substr(from, at - from));
    out += feature_label(*id);
    from = id_end;
  }
  out.append(in.substr(from));
  return out;
}

// A feature that is in the part goes by its label. One that is not there yet, or no longer, has no
// row to point to and is named by its kind, as in "This hole".
std::string Part::subject(const feature::Feature& feature) const {
  if (state.find(feature.id)) return feature_label(feature.id);
  const schema::FeatureInfo* row = schema::feature(feature.kind.key());
  if (row == nullptr) base::panic("every feature kind has a schema entry");
  std::string_view label = row->label;
  // Drops a bracketed addition from the schema label, so "Abc (def)" ends up as "This abc".
  if (const std::size_t cut = label.find(" ("); cut != std::string_view::npos) label = label.substr(0, cut);
  std::string out = "This ";
  // Changes ASCII capitals only; bytes of longer UTF-8 characters pass through unharmed.
  for (const char c : label) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return out;
}

// For use inside a sentence: "This hole" becomes "this hole", while a label such as "Bracket"
// keeps its capital.
std::string Part::subject_within(const feature::Feature& feature) const {
  std::string s = subject(feature);
  if (s.starts_with("This ")) s[0] = 't';
  return s;
}

}  // namespace ombric_part::part
