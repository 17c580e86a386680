// Reading a feature kind's choices and toggles, and the schema's shown-when conditions.
#include <algorithm>
#include <type_traits>
#include <variant>

#include "is.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/form.hpp"
#include "ombric_part/schema.hpp"

namespace ombric_part::feature {

namespace {

using FK = FeatureKind;
using Word = std::optional<std::string_view>;

using form_detail::is;

std::string_view extent_word(const Extent& e) {
  constexpr std::string_view WORDS[] = {"blind", "through", "next", "vertex", "offset", "body", "face"};
  return WORDS[e.kind.index()];
}

std::string_view loft_word(const LoftEnd& e) {
  constexpr std::string_view WORDS[] = {"free", "normal", "along"};
  return WORDS[e.kind.index()];
}

template <class K>
Word choice_of(const K& k, std::string_view name) {
  if (name == "mode") {
    if constexpr (requires { k.mode; }) return feature::name(k.mode);
  } else if (name == "shape") {
    if constexpr (requires { k.thin.has_value(); }) return k.thin ? "thin" : "solid";
    if constexpr (is<K, FK::ThinExtrude>) return "thin";
  } else if (name == "thin_side") {
    if constexpr (requires { k.thin.has_value(); })
      if (k.thin) return feature::name(k.thin->side);
    if constexpr (is<K, FK::ThinExtrude>) return feature::name(k.side);
  } else if (name == "forward") {
    if constexpr (is<K, FK::ExtrudeEnds> || is<K, FK::ThinExtrude>)
      return k.symmetric ? "mid_plane" : extent_word(k.forward);
  } else if (name == "backward") {
    if constexpr (is<K, FK::ExtrudeEnds> || is<K, FK::ThinExtrude>)
      if (k.backward) return extent_word(*k.backward);
  } else if (name == "start") {
    if constexpr (is<K, FK::LoftGuided>) return loft_word(k.start);
  } else if (name == "end") {
    if constexpr (is<K, FK::LoftGuided>) return loft_word(k.end);
    if constexpr (is<K, FK::Hole> || is<K, FK::SketchHole>)
      return std::holds_alternative<cadkernel::ops::features::HoleDepth::Blind>(k.spec.depth.kind) ? "blind"
                                                                                                   : "through";
  } else if (name == "type") {
    if constexpr (is<K, FK::Chamfer>)
      return std::holds_alternative<ChamferOther::Angle>(k.other.kind) ? "angle" : "distances";
    if constexpr (is<K, FK::Hole> || is<K, FK::SketchHole>) return form::hole_type(k.spec);
  } else if (name == "layout") {
    if constexpr (is<K, FK::FillPattern>) return feature::name(k.layout);
  } else if (name == "measure") {
    if constexpr (is<K, FK::EdgeFlange>) return feature::name(k.measure);
  } else if (name == "joint") {
    if constexpr (is<K, FK::PrintSplit>) return feature::name(k.joint);
  } else if (name == "close") {
    if constexpr (is<K, FK::DeleteFace>) return feature::name(k.close);
  } else if (name == "keep") {
    if constexpr (is<K, FK::Split>) return feature::name(k.keep);
  } else if (name == "about") {
    if constexpr (is<K, FK::Scale>) return feature::name(k.about);
  } else if (name == "motion") {
    if constexpr (is<K, FK::MoveBody>) {
      constexpr std::string_view WORDS[] = {"translate", "rotate", "mirror"};
      return WORDS[k.motion.kind.index()];
    }
  }
  return std::nullopt;
}

// A boolean field of the toggle's name.
#define OMBRIC_BOOL_TOGGLE(field)                             \
  if (name == #field) {                                       \
    if constexpr (requires {                                  \
                    { k.field } -> std::same_as<const bool&>; \
                  })                                          \
      return k.field;                                         \
    return std::nullopt;                                      \
  }

template <class K>
std::optional<bool> toggle_of(const K& k, std::string_view name) {
  if (name == "direction2") {
    if constexpr (is<K, FK::ExtrudeEnds> || is<K, FK::ThinExtrude>) return k.backward.has_value();
    if constexpr (is<K, FK::RevolveEnds>) return k.angle2.has_value();
    return std::nullopt;
  }
  if (name == "draft") {
    if constexpr (requires { k.taper.has_value(); }) return k.taper.has_value();
    return std::nullopt;
  }
  if (name == "draft_outward") {
    if constexpr (requires { k.taper.has_value(); })
      if (k.taper) return k.taper->outward;
    return std::nullopt;
  }
  if (name == "twisted") {
    if constexpr (is<K, FK::ExtrudeEnds>) return k.twist.has_value();
    return std::nullopt;
  }
  if (name == "custom_pitch" || name == "custom_length") {
    if constexpr (is<K, FK::ModelledThread> || is<K, FK::CosmeticThread>)
      return name == "custom_pitch" ? k.pitch.has_value() : k.length.has_value();
    return std::nullopt;
  }
  if (name == "unequal") {
    if constexpr (is<K, FK::VertexChamfer>) return k.others.has_value();
    return std::nullopt;
  }
  if (name == "row" || name == "slot") {
    if constexpr (is<K, FK::SketchHole>) return name == "row" ? k.row.has_value() : k.slot.has_value();
    return std::nullopt;
  }
  OMBRIC_BOOL_TOGGLE(reverse)
  OMBRIC_BOOL_TOGGLE(symmetric)
  OMBRIC_BOOL_TOGGLE(flip)
  OMBRIC_BOOL_TOGGLE(up)
  OMBRIC_BOOL_TOGGLE(left_hand)
  OMBRIC_BOOL_TOGGLE(chamfer)
  OMBRIC_BOOL_TOGGLE(relief)
  OMBRIC_BOOL_TOGGLE(outward)
  OMBRIC_BOOL_TOGGLE(at_end)
  OMBRIC_BOOL_TOGGLE(copy)
  OMBRIC_BOOL_TOGGLE(keep)
  OMBRIC_BOOL_TOGGLE(elliptical)
  OMBRIC_BOOL_TOGGLE(other)
  return std::nullopt;
}

#undef OMBRIC_BOOL_TOGGLE

}  // namespace

std::optional<std::string_view> FeatureKind::choice_raw(std::string_view name) const {
  return std::visit([&](const auto& k) { return choice_of(k, name); }, value);
}

std::optional<bool> FeatureKind::toggle_raw(std::string_view name) const {
  return std::visit([&](const auto& k) { return toggle_of(k, name); }, value);
}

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
    if (rest.substr(0, bar) == current) return true;
    if (bar == std::string_view::npos) return false;
    rest.remove_prefix(bar + 1);
  }
}

std::optional<std::string_view> FeatureKind::choice(std::string_view name) const {
  const auto& row = info();
  const auto field = std::ranges::find(row.choices, name, &schema::ChoiceField::name);
  if (field == row.choices.end() || !shows(field->shown_when)) return std::nullopt;
  const auto raw = choice_raw(name);
  if (!raw || std::ranges::find(field->options, *raw, &schema::ChoiceOption::value) == field->options.end())
    return std::nullopt;
  return raw;
}

std::optional<bool> FeatureKind::toggle(std::string_view name) const {
  const auto& row = info();
  const auto field = std::ranges::find(row.toggles, name, &schema::Toggle::name);
  if (field == row.toggles.end() || !shows(field->shown_when)) return std::nullopt;
  return toggle_raw(name);
}

}  // namespace ombric_part::feature
