// The small enumerations of feature fields, written as words in files and messages: `name` gives a value's
// word and `parse` the value of a word (exact, case counting). Other libraries add their own enumerations
// by specialising `Named`.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace ombric_part::feature {

// Specialised per enumeration with `WORDS`: one (value, word) pair per variant, in declaration order.
template <class E>
struct Named;

// Named has no general definition, so the requirement fails cleanly for an enumeration without a
// specialisation, such as Unit: name and parse then drop out as candidates instead of failing
// inside their loops.
template <class E>
concept NamedEnum = requires {
  Named<E>::WORDS;
};

// Scans the table from the front and returns the first match. The view points at the static word
// in the table, so it needs no copy to stay valid.
template <NamedEnum E>
constexpr std::string_view name(E value) {
  for (const auto& [v, word] : Named<E>::WORDS)
    if (v == value) return word;
  // Reached by a value with no row, for example one cast from an out-of-range number; the caller
  // gets an empty view, not an error.
  return {};
}

// E cannot be deduced from the text, so callers spell it out, as in parse<Mode>("cut"). Words must
// be distinct within one table, or the later row could never be parsed.
template <NamedEnum E>
constexpr std::optional<E> parse(std::string_view word) {
  for (const auto& [v, w] : Named<E>::WORDS)
    if (w == word) return v;
  return std::nullopt;
}

// N must equal the number of rows. Too many rows fail to compile, but too few leave value-zero
// rows with empty words, and parse would then accept empty text.
template <class E, std::size_t N>
using Words = std::array<std::pair<E, std::string_view>, N>;

// A variant added to an enumeration here also needs a row and a larger count in its WORDS; the
// compiler does not check that the two agree.
enum class Mode : std::uint8_t { NewBody = 0, Add = 1, Cut = 2, Intersect = 3 };
enum class ThinSide : std::uint8_t { Inside = 0, Outside = 1, Both = 2 };
enum class WrapKind : std::uint8_t { Emboss = 0, Deboss = 1, Scribe = 2 };
enum class FillLayout : std::uint8_t { Square = 0, Hex = 1, Rings = 2 };
enum class Keep : std::uint8_t { Below = 0, Above = 1, Both = 2 };
enum class BlendKind : std::uint8_t { Fillet = 0, Chamfer = 1 };
enum class FlangeMeasure : std::uint8_t { Tangent = 0, OuterVirtualSharp = 1 };
enum class GapClose : std::uint8_t { Heal = 0, Cap = 1 };
enum class Joint : std::uint8_t { Pins = 0, Key = 1, None = 2 };
enum class ScaleCentre : std::uint8_t { Origin = 0, Centroid = 1 };
enum class LengthUnit : std::uint8_t { Millimeter = 0, Centimeter = 1, Meter = 2, Inch = 3 };
// Millimetres per unit: 1, 10, 1000, 25.4.
double mm_per_unit(LengthUnit unit);

// The unit of a numeric slot; not written as a word.
enum class Unit : std::uint8_t { Length = 0, Radians = 1, Degrees = 2, Count = 3, Ratio = 4 };

template <>
struct Named<Mode> {
  // The outer braces are for the array, the next for its inner storage, and the innermost for each
  // pair.
  static constexpr Words<Mode, 4> WORDS{
      {{Mode::NewBody, "new"}, {Mode::Add, "add"}, {Mode::Cut, "cut"}, {Mode::Intersect, "intersect"}}};
};
template <>
struct Named<ThinSide> {
  static constexpr Words<ThinSide, 3> WORDS{
      {{ThinSide::Inside, "inside"}, {ThinSide::Outside, "outside"}, {ThinSide::Both, "both"}}};
};
template <>
struct Named<WrapKind> {
  static constexpr Words<WrapKind, 3> WORDS{
      {{WrapKind::Emboss, "emboss"}, {WrapKind::Deboss, "deboss"}, {WrapKind::Scribe, "scribe"}}};
};
template <>
struct Named<FillLayout> {
  static constexpr Words<FillLayout, 3> WORDS{
      {{FillLayout::Square, "square"}, {FillLayout::Hex, "hex"}, {FillLayout::Rings, "rings"}}};
};
template <>
struct Named<Keep> {
  static constexpr Words<Keep, 3> WORDS{{{Keep::Below, "below"}, {Keep::Above, "above"}, {Keep::Both, "both"}}};
};
template <>
struct Named<BlendKind> {
  static constexpr Words<BlendKind, 2> WORDS{{{BlendKind::Fillet, "fillet"}, {BlendKind::Chamfer, "chamfer"}}};
};
template <>
struct Named<FlangeMeasure> {
  static constexpr Words<FlangeMeasure, 2> WORDS{
      {{FlangeMeasure::Tangent, "tangent"}, {FlangeMeasure::OuterVirtualSharp, "outer-sharp"}}};
};
template <>
struct Named<GapClose> {
  // The word for Cap is "fill", so parse<GapClose>("cap") gives nothing.
  static constexpr Words<GapClose, 2> WORDS{{{GapClose::Heal, "heal"}, {GapClose::Cap, "fill"}}};
};
template <>
struct Named<Joint> {
  // "none" parses to an optional holding Joint::None, which differs from the empty optional given
  // for an unknown word.
  static constexpr Words<Joint, 3> WORDS{{{Joint::Pins, "pins"}, {Joint::Key, "key"}, {Joint::None, "none"}}};
};
template <>
struct Named<ScaleCentre> {
  static constexpr Words<ScaleCentre, 2> WORDS{{{ScaleCentre::Origin, "origin"}, {ScaleCentre::Centroid, "centroid"}}};
};
template <>
struct Named<LengthUnit> {
  // Whole words are compared, so "m" cannot match the "mm" row above it.
  static constexpr Words<LengthUnit, 4> WORDS{{{LengthUnit::Millimeter, "mm"},
                                               {LengthUnit::Centimeter, "cm"},
                                               {LengthUnit::Meter, "m"},
                                               {LengthUnit::Inch, "in"}}};
};

}  // namespace ombric_part::feature
