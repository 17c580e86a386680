// Reading a feature kind's choices and toggles, and the schema's shown-when conditions.
#include <algorithm>
#include <type_traits>
#include <variant>

#include "feature/descriptor.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/form.hpp"
#include "ombric_part/schema.hpp"

namespace ombric_part::feature {

namespace {

using Word = std::optional<std::string_view>;

// The word is picked by the index of the active alternative, so WORDS must keep the same order and
// length as the alternatives of the extent's kind. With the third alternative active, index() is 2
// and the word is "next". form::extent parses these same words back, so a new word has to be added
// in both places.
std::string_view extent_word(const Extent& e) {
  constexpr std::string_view WORDS[] = {"blind", "through", "next", "vertex", "offset", "body", "face"};
  return WORDS[e.kind.index()];
}

// Uses the same index-to-word pairing as extent_word; form::loft_end is its inverse.
std::string_view loft_word(const LoftEnd& e) {
  constexpr std::string_view WORDS[] = {"free", "normal", "along"};
  return WORDS[e.kind.index()];
}

namespace dsc = descriptor;

Word word_of(std::monostate) { return std::nullopt; }
template <class E>
Word word_of(dsc::Named<E> c) {
  return feature::name(*c.value);
}
// Whether a thin wall is present is the whole state of this choice: an engaged optional reads
// "thin" whatever its thickness, even 0.0.
Word word_of(dsc::Shape c) { return c.thin->has_value() ? "thin" : "solid"; }
Word word_of(dsc::AlwaysThin) { return "thin"; }
Word word_of(dsc::WallSide c) {
  if (*c.thin) return feature::name((*c.thin)->side);
  return std::nullopt;
}
// The symmetric flag outranks the stored extent. A mid-plane feature still holds a blind forward
// extent, which would otherwise read as "blind".
Word word_of(dsc::Forward c) { return *c.symmetric ? "mid_plane" : extent_word(*c.forward); }
Word word_of(dsc::Backward c) {
  if (*c.backward) return extent_word(**c.backward);
  return std::nullopt;
}
Word word_of(dsc::LoftEndWord c) { return loft_word(*c.end); }
// Two words cover the depth: whatever is not Blind reads "through".
Word word_of(dsc::HoleEnd c) {
  return std::holds_alternative<cadkernel::ops::features::HoleDepth::Blind>(c.spec->depth.kind) ? "blind" : "through";
}
Word word_of(dsc::HoleType c) { return form::hole_type(*c.spec); }
Word word_of(dsc::ChamferType c) {
  return std::holds_alternative<ChamferOther::Angle>(c.other->kind) ? "angle" : "distances";
}
Word word_of(dsc::MotionWord c) {
  constexpr std::string_view WORDS[] = {"translate", "rotate", "mirror"};
  return WORDS[c.motion->kind.index()];
}

std::optional<bool> value_of(std::monostate) { return std::nullopt; }
std::optional<bool> value_of(dsc::Flag t) { return *t.value; }
template <class T>
std::optional<bool> value_of(dsc::Present<T> t) {
  return t.value->has_value();
}
std::optional<bool> value_of(dsc::DraftOutward t) {
  if (*t.taper) return (*t.taper)->outward;
  return std::nullopt;
}

// Finds the first choice, or toggle, of the name; a flag counts as a toggle.
struct ControlFinder : dsc::Ignore {
  std::string_view name;
  bool toggles = false;
  dsc::Choice choice_found;
  dsc::Toggle toggle_found;
  // Makes the first match win. It is a separate flag because choice_found and toggle_found are
  // default-constructed and hold something even before a match.
  bool seen = false;
  ControlFinder(std::string_view name_, bool toggles_) : name(name_), toggles(toggles_) {}

  template <class C>
  void choice(std::string_view n, const C& c) {
    // The toggles test keeps the two kinds of control apart, so a search for a toggle passes over
    // a choice of the same name.
    if (toggles || seen || n != name) return;
    seen = true;
    choice_found = c;
  }
  template <class T>
  void toggle(std::string_view n, const T& t) {
    if (!toggles || seen || n != name) return;
    seen = true;
    toggle_found = t;
  }
  // Wraps the address of the caller's bool and goes through toggle(), so flags follow the same
  // first-match rule and can later be written through.
  void flag(std::string_view n, bool& value) { toggle(n, dsc::Flag{&value}); }
};

}  // namespace

namespace descriptor {

// The result holds pointers into value. Use it while value is alive and still holds the same
// alternative; assigning another kind to it leaves them dangling.
Choice find_choice(FK::Kind& value, std::string_view name) {
  ControlFinder finder{name, false};
  describe(value, finder);
  return finder.choice_found;
}

Toggle find_toggle(FK::Kind& value, std::string_view name) {
  ControlFinder finder{name, true};
  describe(value, finder);
  return finder.toggle_found;
}

}  // namespace descriptor

// Reads the stored word without asking whether the schema shows the field or lists the word. The
// result is empty when there is nothing to name, such as the backward extent of a feature that has
// none.
std::optional<std::string_view> FeatureKind::choice_raw(std::string_view name) const {
  // Reading takes addresses only; nothing is written through them.
  const auto found = descriptor::find_choice(const_cast<Kind&>(value), name);
  return std::visit([](const auto& c) { return word_of(c); }, found);
}

std::optional<bool> FeatureKind::toggle_raw(std::string_view name) const {
  const auto found = descriptor::find_toggle(const_cast<Kind&>(value), name);
  return std::visit([](const auto& t) { return value_of(t); }, found);
}

// The controlling field is looked up as a choice first and then as a toggle, whose state is
// compared as the text "true" or "false". Raw reads are used, so the controlling field's own
// condition is not checked. A field that is neither, or has no value now, hides the dependent one.
bool FeatureKind::shows(const std::optional<schema::ShownWhen>& condition) const {
  if (!condition) return true;
  std::string_view current;
  if (const auto c = choice_raw(condition->field))
    current = *c;
  else if (const auto t = toggle_raw(condition->field))
    current = *t ? "true" : "false";
  else
    return false;
  std::string_view rest = condition->value;
  while (true) {
    const auto bar = rest.find('|');
    // With the value "blind|offset" and current "offset", the first pass compares "blind", the
    // second the remainder "offset". On the last piece bar is npos, so substr takes all that is
    // left; this comparison has to come before the npos test or the last piece would be missed.
    if (rest.substr(0, bar) == current) return true;
    if (bar == std::string_view::npos) return false;
    rest.remove_prefix(bar + 1);
  }
}

std::optional<std::string_view> FeatureKind::choice(std::string_view name) const {
  const auto& row = info();
  const auto field = std::ranges::find(row.choices, name, &schema::ChoiceField::name);
  // The end test comes first, since field may be dereferenced only when the name was found.
  if (field == row.choices.end() || !shows(field->shown_when)) return std::nullopt;
  const auto raw = choice_raw(name);
  // A stored word that this row does not offer is reported as no choice, so callers get only words
  // found among the options.
  if (!raw || std::ranges::find(field->options, *raw, &schema::ChoiceOption::value) == field->options.end())
    return std::nullopt;
  return raw;
}

std::optional<bool> FeatureKind::toggle(std::string_view name) const {
  const auto& row = info();
  const auto field = std::ranges::find(row.toggles, name, &schema::Toggle::name);
  if (field == row.toggles.end() || !shows(field->shown_when)) return std::nullopt;
  // A toggle has no option list to check against, so the raw state is the answer once the field is
  // shown.
  return toggle_raw(name);
}

}  // namespace ombric_part::feature
