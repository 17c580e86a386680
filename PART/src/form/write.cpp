// Setting a feature kind's choices and toggles through the schema, with their side effects on its values.
#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "feature/descriptor.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/form.hpp"
#include "ombric_part/hole_presets.hpp"
#include "ombric_part/schema.hpp"

namespace ombric_part::feature {

namespace {

using cadkernel::ops::features::HoleDepth;
using cadkernel::ops::features::HoleSpec;

std::string shown_only(std::string_view name, const schema::ShownWhen& when) {
  // For a field "side" with the condition shape = thin this reads "side shows only while shape is
  // thin; set that first". A condition with several values is printed with its bars.
  return std::string(name) + " shows only while " + std::string(when.field) + " is " + std::string(when.value) +
         "; set that first";
}

template <class E>
E word_value(std::string_view word) {
  // A word that does not parse becomes the value-initialised enumerator instead of an error;
  // set_choice has already checked the word against the schema's options.
  return parse<E>(word).value_or(E{});
}

// Every length of the hole scaled; angles kept.
HoleSpec scaled(HoleSpec spec, double s) {
  // spec is a copy, so the caller's hole is untouched. The depth is scaled only when blind, as a
  // through hole has no length, and the second number of the countersink is its angle and stays.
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
  // A tapped hole is identified by its thread: the row whose nominal size equals the major
  // diameter exactly. Its diameter is not compared with the clearance column. If no row is equal,
  // size stays null and the nearest-clearance search below decides.
  if (mm.thread && form::hole_type(mm) == "tapped")
    for (const auto& row : rows)
      if (row.nominal == (*mm.thread)[1]) size = &row;
  // The null test accepts the first row unconditionally, so size is set as long as the table has a
  // row, which the branches below rely on when they dereference it. With clearances 5.5 and 6.6
  // and a diameter of 6.0 the differences are 0.5 and 0.6, so the first wins; a tie keeps the
  // earlier row.
  if (size == nullptr) {
    for (const auto& row : rows)
      if (size == nullptr || std::fabs(row.clearance[1] - mm.diameter) < std::fabs(size->clearance[1] - mm.diameter))
        size = &row;
  }
  const auto* blind = std::get_if<HoleDepth::Blind>(&mm.depth.kind);
  HoleSpec out;
  // Carries the depth over for the types that fill out field by field. The branches that assign a
  // whole preset to out replace it, so they pass the depth to the preset function instead.
  out.depth = mm.depth;
  if (type == "simple") {
    // Going from tapped to simple takes the clearance diameter of the same size. From other types
    // the present diameter is kept, so removing a counterbore does not resize the hole.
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
    // The pipe size is the one whose tap drill is nearest to the present diameter. A hole that is
    // not blind has no depth to pass on, so ten pitches stand in: a pitch of 1.5 gives 15 mm.
    const double depth = blind != nullptr ? blind->depth : 10 * pipe->pitch;
    if (auto spec = hole_presets::pipe_tap(pipe->name, depth)) out = *spec;
  }
  return out;
}

void change(std::monostate, std::string_view, double) {}
template <class E>
void change(descriptor::Named<E> c, std::string_view word, double) {
  *c.value = word_value<E>(word);
}
void change(descriptor::Shape c, std::string_view word, double) {
  // An existing wall keeps its thickness and side; only a missing one is created, starting at 0.0
  // and Inside.
  if (word == "thin" && !*c.thin) *c.thin = ThinWall{0.0, ThinSide::Inside};
  if (word == "solid") c.thin->reset();
}
void change(descriptor::AlwaysThin, std::string_view, double) {}
void change(descriptor::WallSide c, std::string_view word, double) {
  if (*c.thin) (*c.thin)->side = word_value<ThinSide>(word);
}
void change(descriptor::Forward c, std::string_view word, double) {
  // Mid-plane is stored as a flag plus a blind forward extent, so the backward side is dropped and
  // any other forward kind is replaced. A forward extent that is already blind keeps its depth.
  if (word == "mid_plane") {
    *c.symmetric = true;
    c.backward->reset();
    if (!std::holds_alternative<Extent::Blind>(c.forward->kind)) *c.forward = Extent::Blind{};
  } else {
    *c.symmetric = false;
    // Replaces the extent only when the kind differs, since form::extent returns a blank one.
    // Going from "mid_plane" to "blind" therefore clears the flag and keeps the depth.
    if (form::extent(word).kind.index() != c.forward->kind.index()) *c.forward = form::extent(word);
  }
}
void change(descriptor::Backward c, std::string_view word, double) {
  // Changes an existing backward extent but does not create one; without it the word has no
  // effect.
  if (*c.backward && form::extent(word).kind.index() != (*c.backward)->kind.index()) *c.backward = form::extent(word);
}
void change(descriptor::LoftEndWord c, std::string_view word, double) { *c.end = form::loft_end(word); }
void change(descriptor::HoleEnd c, std::string_view word, double) {
  if (word == "through")
    c.spec->depth = HoleDepth::ThroughAll{};
  else if (!std::holds_alternative<HoleDepth::Blind>(c.spec->depth.kind))
    c.spec->depth = HoleDepth::Blind{};
}
// The preset tables are in millimetres, so the hole is scaled to millimetres, rebuilt, and scaled
// back. At 25.4 mm per unit a diameter of 0.25 is matched as 6.35, and a preset diameter of 11
// comes back as about 0.433. The divisor must not be zero, which set_choice ensures.
void change(descriptor::HoleType c, std::string_view word, double mm_per_unit) {
  *c.spec = scaled(rebuilt(scaled(*c.spec, mm_per_unit), word), 1.0 / mm_per_unit);
}
// Starts a blank value each time, dropping the old number; set_choice returns before this point
// when the word is already the current one.
void change(descriptor::ChamferType c, std::string_view word, double) {
  if (word == "angle")
    *c.other = ChamferOther::Angle{};
  else
    *c.other = ChamferOther::Distance{};
}
void change(descriptor::MotionWord c, std::string_view word, double) {
  if (word == "rotate")
    *c.motion = Motion::Rotate{};
  else if (word == "mirror")
    *c.motion = Motion::Mirror{};
  else
    *c.motion = Motion::Translate{};
}

void turn(std::monostate, bool) {}
void turn(descriptor::Flag t, bool on) { *t.value = on; }
// Off removes the value; on adds a blank one where there is none.
template <class T>
void turn(descriptor::Present<T> t, bool on) {
  if (!on)
    t.value->reset();
  else if (!*t.value)
    *t.value = T{};
}
void turn(descriptor::DraftOutward t, bool on) {
  // Without a taper there is no direction to store, so the call does nothing.
  if (*t.taper) (*t.taper)->outward = on;
}

}  // namespace

std::optional<std::string> FeatureKind::set_choice(std::string_view name, std::string_view option, double mm_per_unit) {
  const auto& row = info();
  const auto field = std::ranges::find(row.choices, name, &schema::ChoiceField::name);
  // A returned string is the reason for refusal, and an empty optional means success. All refusals
  // come before the first write, so a refused call leaves the feature unchanged.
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
  // Setting the current word again is a success without effects. Without this return, choosing the
  // same hole type would rebuild the hole from the presets and lose its custom sizes.
  if (choice_raw(name) == option) return std::nullopt;
  // Written as a negated test so that NaN, which fails every comparison, is caught together with
  // zero, negative and infinite values. All of them fall back to a scale of 1.0.
  if (!(mm_per_unit > 0.0 && std::isfinite(mm_per_unit))) mm_per_unit = 1.0;
  // The fields are noted before the change because default_numbers is given the earlier state;
  // taken after the visit, they would describe the new one.
  const auto noted = fields();
  // find_choice returns pointers into this feature's value, so change() edits it in place.
  std::visit([&](const auto& c) { change(c, option, mm_per_unit); }, descriptor::find_choice(value, name));
  default_numbers(row.numbers, noted);
  return std::nullopt;
}

std::optional<std::string> FeatureKind::set_toggle(std::string_view name, bool on) {
  const auto& row = info();
  const auto field = std::ranges::find(row.toggles, name, &schema::Toggle::name);
  if (field == row.toggles.end()) return std::string(row.label) + " has no toggle " + std::string(name);
  if (!shows(field->shown_when)) return shown_only(name, *field->shown_when);
  const auto noted = fields();
  // Unlike set_choice there is no early return for an unchanged state, so default_numbers runs
  // again even when the toggle was already set that way.
  std::visit([&](const auto& t) { turn(t, on); }, descriptor::find_toggle(value, name));
  default_numbers(row.numbers, noted);
  return std::nullopt;
}

}  // namespace ombric_part::feature

namespace ombric_part::feature {

namespace {

// The blank kind of a key: the current form of the variant that carries it, empty and zero.
std::optional<FeatureKind> blank(std::string_view key) {
  // These keys are spelled out because the alternative alone does not settle them: Pattern serves
  // three keys, depending on the pattern inside, and a default-constructed one can match only one
  // of them.
  if (key == "pattern.linear") return FeatureKind::Pattern{{}, feature::Pattern::Linear{}, {}};
  if (key == "pattern.circular") return FeatureKind::Pattern{{}, feature::Pattern::Circular{}, {}};
  if (key == "pattern.mirror") return FeatureKind::Pattern{{}, feature::Pattern::Mirror{}, {}};
  if (key == "body_pattern.linear") return FeatureKind::BodyPattern{{}, feature::Pattern::Linear{}, {}};
  if (key == "body_pattern.circular") return FeatureKind::BodyPattern{{}, feature::Pattern::Circular{}, {}};
  if (key == "blend.chamfer") return FeatureKind::Blend{BlendKind::Chamfer, {}, 0.0};
  std::optional<FeatureKind> found;
  // Tries the remaining kinds in variant order, default-constructing each one and comparing its
  // key. The first match is kept, and the found test skips the rest.
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    const auto try_one = [&](auto tag) {
      if (found) return;
      FeatureKind k = typename decltype(tag)::type{};
      // The canonical() comparison passes over a kind that carries the right key but whose blank
      // value would be turned into another form.
      if (k.key() == key && k.canonical() == k) found = std::move(k);
    };
    (try_one(std::type_identity<std::variant_alternative_t<I, FeatureKind::Kind>>{}), ...);
  }
  (std::make_index_sequence<std::variant_size_v<FeatureKind::Kind>>{});
  return found;
}

std::optional<FeatureKind> made_template(const schema::FeatureInfo& row) {
  auto kind = blank(row.key);
  if (!kind) return std::nullopt;
  // Toggles go first, then choices, then numbers, so each step sees the controls set before it.
  // Refusals are discarded on purpose: a control hidden under the defaults is refused and keeps
  // its blank state.
  for (const auto& t : row.toggles) (void)kind->set_toggle(t.name, t.default_);
  for (const auto& c : row.choices) (void)kind->set_choice(c.name, c.default_);
  kind->default_numbers(row.numbers, {});
  return kind;
}

}  // namespace

// Each row's template is made once: a read asks for one per feature record.
std::optional<FeatureKind> FeatureKind::template_(std::string_view key) {
  // Built on the first call; the language guarantees that a local static is initialised once even
  // with concurrent callers. A row without a blank kind still adds an empty entry, which keeps the
  // positions in step with schema::rows().
  static const std::vector<std::optional<FeatureKind>> made = [] {
    std::vector<std::optional<FeatureKind>> out;
    for (const schema::FeatureInfo& row : schema::rows()) out.push_back(made_template(row));
    return out;
  }();
  const auto* row = schema::feature(key);
  if (row == nullptr) return std::nullopt;
  // The row's distance from the start of the table is its index, so the third row reads made[2].
  // This needs schema::feature to return a pointer into that same table. The caller gets a copy
  // and may change it freely.
  return made[static_cast<std::size_t>(row - schema::rows().data())];
}

}  // namespace ombric_part::feature
