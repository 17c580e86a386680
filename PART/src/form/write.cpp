// Setting a feature kind's choices and toggles through the schema, with their side effects on its values.
#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "is.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/form.hpp"
#include "ombric_part/hole_presets.hpp"
#include "ombric_part/schema.hpp"

namespace ombric_part::feature {

namespace {

using FK = FeatureKind;
using cadkernel::ops::features::HoleDepth;
using cadkernel::ops::features::HoleSpec;

using form_detail::is;

std::string shown_only(std::string_view name, const schema::ShownWhen& when) {
  return std::string(name) + " shows only while " + std::string(when.field) + " is " + std::string(when.value) +
         "; set that first";
}

template <class E>
E word_value(std::string_view word) {
  return parse<E>(word).value_or(E{});
}

// Every length of the hole scaled; angles kept.
HoleSpec scaled(HoleSpec spec, double s) {
  spec.diameter *= s;
  if (auto* b = std::get_if<HoleDepth::Blind>(&spec.depth.kind)) b->depth *= s;
  if (spec.counterbore) spec.counterbore = std::pair{spec.counterbore->first * s, spec.counterbore->second * s};
  if (spec.countersink) spec.countersink->first *= s;
  if (spec.thread) spec.thread = std::array{(*spec.thread)[0] * s, (*spec.thread)[1] * s, (*spec.thread)[2] * s};
  return spec;
}

// The hole rebuilt as the type at its metric size; `mm` holds millimetres.
HoleSpec rebuilt(const HoleSpec& mm, std::string_view type) {
  const auto rows = hole_presets::metric_holes();
  const hole_presets::MetricHole* size = nullptr;
  if (mm.thread && form::hole_type(mm) == "tapped")
    for (const auto& row : rows)
      if (row.nominal == (*mm.thread)[1]) size = &row;
  if (size == nullptr) {
    for (const auto& row : rows)
      if (size == nullptr || std::fabs(row.clearance[1] - mm.diameter) < std::fabs(size->clearance[1] - mm.diameter))
        size = &row;
  }
  const auto* blind = std::get_if<HoleDepth::Blind>(&mm.depth.kind);
  HoleSpec out;
  out.depth = mm.depth;
  if (type == "simple") {
    out.diameter = form::hole_type(mm) == "tapped" ? size->clearance[1] : mm.diameter;
  } else if (type == "counterbore") {
    out.diameter = size->clearance[1];
    out.counterbore = std::pair{size->counterbore_diameter, size->counterbore_depth};
  } else if (type == "countersink") {
    out = *hole_presets::countersunk(1, mm.depth, size->nominal);
  } else if (type == "tapped") {
    out = *hole_presets::tapped(blind != nullptr, size->nominal, blind != nullptr ? blind->depth : 0.0);
  } else if (type == "pipe") {
    const hole_presets::PipeThread* pipe = nullptr;
    for (const auto& row : hole_presets::pipe_threads())
      if (pipe == nullptr || std::fabs(row.tap_drill - mm.diameter) < std::fabs(pipe->tap_drill - mm.diameter))
        pipe = &row;
    const double depth = blind != nullptr ? blind->depth : 10 * pipe->pitch;
    if (auto spec = hole_presets::pipe_tap(pipe->name, depth)) out = *spec;
  }
  return out;
}

template <class K>
void change_choice(K& k, std::string_view name, std::string_view value, double mm_per_unit) {
  if (name == "mode") {
    if constexpr (is<K, FK::Wrap>)
      k.mode = word_value<WrapKind>(value);
    else if constexpr (requires { k.mode = Mode{}; })
      k.mode = word_value<Mode>(value);
  } else if (name == "shape") {
    if constexpr (requires { k.thin.has_value(); }) {
      if (value == "thin" && !k.thin) k.thin = ThinWall{0.0, ThinSide::Inside};
      if (value == "solid") k.thin.reset();
    }
  } else if (name == "thin_side") {
    if constexpr (requires { k.thin.has_value(); })
      if (k.thin) k.thin->side = word_value<ThinSide>(value);
  } else if (name == "forward") {
    if constexpr (is<K, FK::ExtrudeEnds> || is<K, FK::ThinExtrude>) {
      if (value == "mid_plane") {
        k.symmetric = true;
        k.backward.reset();
        if (!std::holds_alternative<Extent::Blind>(k.forward.kind)) k.forward = Extent::Blind{};
      } else {
        k.symmetric = false;
        if (form::extent(value).kind.index() != k.forward.kind.index()) k.forward = form::extent(value);
      }
    }
  } else if (name == "backward") {
    if constexpr (is<K, FK::ExtrudeEnds> || is<K, FK::ThinExtrude>)
      if (k.backward && form::extent(value).kind.index() != k.backward->kind.index()) k.backward = form::extent(value);
  } else if (name == "start" || name == "end") {
    if constexpr (is<K, FK::LoftGuided>) (name == "start" ? k.start : k.end) = form::loft_end(value);
    if constexpr (is<K, FK::Hole> || is<K, FK::SketchHole>) {
      if (name == "end") {
        if (value == "through")
          k.spec.depth = HoleDepth::ThroughAll{};
        else if (!std::holds_alternative<HoleDepth::Blind>(k.spec.depth.kind))
          k.spec.depth = HoleDepth::Blind{};
      }
    }
  } else if (name == "type") {
    if constexpr (is<K, FK::Chamfer>) {
      if (value == "angle")
        k.other = ChamferOther::Angle{};
      else
        k.other = ChamferOther::Distance{};
    }
    if constexpr (is<K, FK::Hole> || is<K, FK::SketchHole>)
      k.spec = scaled(rebuilt(scaled(k.spec, mm_per_unit), value), 1.0 / mm_per_unit);
  } else if (name == "layout") {
    if constexpr (is<K, FK::FillPattern>) k.layout = word_value<FillLayout>(value);
  } else if (name == "measure") {
    if constexpr (is<K, FK::EdgeFlange>) k.measure = word_value<FlangeMeasure>(value);
  } else if (name == "joint") {
    if constexpr (is<K, FK::PrintSplit>) k.joint = word_value<Joint>(value);
  } else if (name == "close") {
    if constexpr (is<K, FK::DeleteFace>) k.close = word_value<GapClose>(value);
  } else if (name == "keep") {
    if constexpr (is<K, FK::Split>) k.keep = word_value<Keep>(value);
  } else if (name == "about") {
    if constexpr (is<K, FK::Scale>) k.about = word_value<ScaleCentre>(value);
  } else if (name == "motion") {
    if constexpr (is<K, FK::MoveBody>) {
      if (value == "rotate")
        k.motion = Motion::Rotate{};
      else if (value == "mirror")
        k.motion = Motion::Mirror{};
      else
        k.motion = Motion::Translate{};
    }
  }
}

#define OMBRIC_BOOL_FIELD(field)                        \
  if (name == #field) {                                 \
    if constexpr (requires {                            \
                    { k.field } -> std::same_as<bool&>; \
                  })                                    \
      k.field = on;                                     \
    return;                                             \
  }

template <class K>
void change_toggle(K& k, std::string_view name, bool on) {
  const auto set_optional = [on](auto& opt, auto fresh) {
    if (!on)
      opt.reset();
    else if (!opt)
      opt = fresh;
  };
  if (name == "direction2") {
    if constexpr (is<K, FK::ExtrudeEnds> || is<K, FK::ThinExtrude>) set_optional(k.backward, Extent(Extent::Blind{}));
    if constexpr (is<K, FK::RevolveEnds>) set_optional(k.angle2, 0.0);
    return;
  }
  if (name == "draft") {
    if constexpr (requires { k.taper.has_value(); }) set_optional(k.taper, Taper{});
    return;
  }
  if (name == "draft_outward") {
    if constexpr (requires { k.taper.has_value(); })
      if (k.taper) k.taper->outward = on;
    return;
  }
  if (name == "twisted") {
    if constexpr (is<K, FK::ExtrudeEnds>) set_optional(k.twist, 0.0);
    return;
  }
  if (name == "custom_pitch" || name == "custom_length") {
    if constexpr (is<K, FK::ModelledThread> || is<K, FK::CosmeticThread>)
      set_optional(name == "custom_pitch" ? k.pitch : k.length, 0.0);
    return;
  }
  if (name == "unequal") {
    if constexpr (is<K, FK::VertexChamfer>) set_optional(k.others, std::pair{0.0, 0.0});
    return;
  }
  if (name == "row") {
    if constexpr (is<K, FK::SketchHole>) set_optional(k.row, HoleRow{});
    return;
  }
  if (name == "slot") {
    if constexpr (is<K, FK::SketchHole>) set_optional(k.slot, HoleSlot{});
    return;
  }
  OMBRIC_BOOL_FIELD(reverse)
  OMBRIC_BOOL_FIELD(symmetric)
  OMBRIC_BOOL_FIELD(flip)
  OMBRIC_BOOL_FIELD(up)
  OMBRIC_BOOL_FIELD(left_hand)
  OMBRIC_BOOL_FIELD(chamfer)
  OMBRIC_BOOL_FIELD(relief)
  OMBRIC_BOOL_FIELD(outward)
  OMBRIC_BOOL_FIELD(at_end)
  OMBRIC_BOOL_FIELD(copy)
  OMBRIC_BOOL_FIELD(keep)
  OMBRIC_BOOL_FIELD(elliptical)
  OMBRIC_BOOL_FIELD(other)
}

#undef OMBRIC_BOOL_FIELD

}  // namespace

std::optional<std::string> FeatureKind::set_choice(std::string_view name, std::string_view option, double mm_per_unit) {
  const auto& row = info();
  const auto field = std::ranges::find(row.choices, name, &schema::ChoiceField::name);
  if (field == row.choices.end()) return std::string(row.label) + " has no choice " + std::string(name);
  if (std::ranges::find(field->options, option, &schema::ChoiceOption::value) == field->options.end()) {
    std::string values;
    for (const auto& o : field->options) {
      if (!values.empty()) values += ", ";
      values += o.value;
    }
    return std::string(option) + " is not an option of " + std::string(name) + "; pick one of " + values;
  }
  if (!shows(field->shown_when)) return shown_only(name, *field->shown_when);
  if (choice_raw(name) == option) return std::nullopt;
  if (!(mm_per_unit > 0.0 && std::isfinite(mm_per_unit))) mm_per_unit = 1.0;
  const auto noted = fields();
  std::visit([&](auto& k) { change_choice(k, name, option, mm_per_unit); }, value);
  default_numbers(row.numbers, noted);
  return std::nullopt;
}

std::optional<std::string> FeatureKind::set_toggle(std::string_view name, bool on) {
  const auto& row = info();
  const auto field = std::ranges::find(row.toggles, name, &schema::Toggle::name);
  if (field == row.toggles.end()) return std::string(row.label) + " has no toggle " + std::string(name);
  if (!shows(field->shown_when)) return shown_only(name, *field->shown_when);
  const auto noted = fields();
  std::visit([&](auto& k) { change_toggle(k, name, on); }, value);
  default_numbers(row.numbers, noted);
  return std::nullopt;
}

}  // namespace ombric_part::feature

namespace ombric_part::feature {

namespace {

// The blank kind of a key: the current form of the variant that carries it, empty and zero.
std::optional<FeatureKind> blank(std::string_view key) {
  if (key == "pattern.linear") return FeatureKind::Pattern{{}, feature::Pattern::Linear{}, {}};
  if (key == "pattern.circular") return FeatureKind::Pattern{{}, feature::Pattern::Circular{}, {}};
  if (key == "pattern.mirror") return FeatureKind::Pattern{{}, feature::Pattern::Mirror{}, {}};
  if (key == "body_pattern.linear") return FeatureKind::BodyPattern{{}, feature::Pattern::Linear{}, {}};
  if (key == "body_pattern.circular") return FeatureKind::BodyPattern{{}, feature::Pattern::Circular{}, {}};
  if (key == "blend.chamfer") return FeatureKind::Blend{BlendKind::Chamfer, {}, 0.0};
  std::optional<FeatureKind> found;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    const auto try_one = [&](auto tag) {
      if (found) return;
      FeatureKind k = typename decltype(tag)::type{};
      if (k.key() == key && k.canonical() == k) found = std::move(k);
    };
    (try_one(std::type_identity<std::variant_alternative_t<I, FeatureKind::Kind>>{}), ...);
  }
  (std::make_index_sequence<std::variant_size_v<FeatureKind::Kind>>{});
  return found;
}

}  // namespace

std::optional<FeatureKind> FeatureKind::template_(std::string_view key) {
  const auto* row = schema::feature(key);
  if (row == nullptr) return std::nullopt;
  auto kind = blank(key);
  if (!kind) return std::nullopt;
  for (const auto& t : row->toggles) (void)kind->set_toggle(t.name, t.default_);
  for (const auto& c : row->choices) (void)kind->set_choice(c.name, c.default_);
  kind->default_numbers(row->numbers, {});
  return kind;
}

}  // namespace ombric_part::feature
