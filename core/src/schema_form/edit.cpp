// Schema forms in use: starting one, the open slot and the prompt, taking picks into slots, removing them,
// choices and toggles with the picks they hide and show, method switches, and building the feature.
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "base/white_space.hpp"
#include "ombric_core/form.hpp"
#include "ombric_core/schema_form.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"

namespace ombric_core::schema_form {
namespace {

namespace fk = ombric_part::feature;
namespace pp = ombric_part::part;
using PT = ombric_part::schema::PickType;
using ombric_part::schema::PickCount;
using ombric_part::schema::PickSlot;
using Ref = ombric_part::form::Ref;

// prompt() shows this text while the half-made axis in half holds a point, and the next one when
// it holds anything else.
constexpr std::string_view SECOND_POINT_PROMPT =
    "Pick the second point the axis runs through, or a plane or flat face it runs square to";
constexpr std::string_view SECOND_PLANE_PROMPT =
    "Pick the second plane (the axis is where the two meet), or a corner (the axis runs square to the plane "
    "through it)";

bool listed(const std::vector<std::string_view>& names, std::string_view name) {
  return std::ranges::find(names, name) != names.end();
}

// The list keeps views, not copies of the text, so the callers here pass the name stored in the
// schema row and not a string of their own.
void add_once(std::vector<std::string_view>& names, std::string_view name) {
  if (!listed(names, name)) names.push_back(name);
}

// Slots whose default picks are offered but still asked for.
bool guessable(const PickSlot& slot) {
  // Optional slots and slots of other types are left out, so guess_nothing() and choose() do not
  // mark a default in them as a guess.
  return slot.required &&
         (slot.accepts == PT::Plane || slot.accepts == PT::Axis || slot.accepts == PT::Line || slot.accepts == PT::Point);
}

// The result points into info.picks itself. toggle() relies on that when it subtracts the start of
// the array to get the slot's index.
const PickSlot* slot_named(const ombric_part::schema::FeatureInfo& info, std::string_view name) {
  for (const auto& slot : info.picks)
    if (slot.name == name) return &slot;
  return nullptr;
}

// Length texts from millimetres into the unit; other texts unchanged.
void lengths_in(std::vector<form::Number>& numbers, fk::LengthUnit unit) {
  for (auto& number : numbers) {
    if (number.unit != fk::Unit::Length) continue;
    // A number for which starting_text gives nothing keeps the text it had.
    if (auto text = form::starting_text(number.text, static_cast<std::uint8_t>(unit))) number.text = std::move(*text);
  }
}

}  // namespace

// An empty or guessed slot wins over a filled one, and hidden slots are passed over. With slot 0
// filled, slot 1 hidden and slot 2 guessed the result is 2; with slot 2 filled by the user it is
// 0. The fallback 0 can equal the number of slots when the schema has none, which is why
// take_pick() checks the range.
std::size_t SchemaForm::first_open() const {
  std::optional<std::size_t> first_shown;
  for (std::size_t i = 0; i < info->picks.size(); ++i) {
    const auto& slot = info->picks[i];
    if (!shown(slot.shown_when)) continue;
    if (listed(guessed, slot.name) || kind.picks(slot.name).empty()) return i;
    if (!first_shown) first_shown = i;
  }
  return first_shown.value_or(0);
}

// Starts from the template of the key, fills in the start-up guesses, then feeds the given picks
// through take_pick() as if they were made one by one. There is no form when the key has no schema
// row or no template.
std::optional<SchemaForm> SchemaForm::new_(std::string_view key, const pp::Part& part,
                                           std::span<const selection::Pick> picks) {
  const auto* row = ombric_part::schema::feature(key);
  if (row == nullptr) return std::nullopt;
  auto made = fk::FeatureKind::template_(key);
  if (!made) return std::nullopt;
  SchemaForm form;
  form.info = row;
  form.kind = std::move(*made);
  form.numbers = numbers_of(form.kind, nullptr);
  lengths_in(form.numbers, part.state.meta.units);

  // Start-up guesses count as the user's picks: the newest sketch, the first region and the first section,
  // each into the first shown slot of its type taking one pick.
  for (const PT type : {PT::Sketch, PT::Region, PT::Section}) {
    // The sketch has to be set before the region is looked up, because candidates() lists the
    // regions of the sketch the form already holds.
    const auto slot = std::ranges::find_if(row->picks, [&](const PickSlot& s) {
      return s.accepts == type && s.count == PickCount::One && form.shown(s.shown_when);
    });
    if (slot == row->picks.end()) continue;
    const auto offered = form.candidates(part, std::nullopt, type);
    if (offered.empty()) continue;
    // candidates() walks the features in order, so the last sketch offered is the newest, while
    // the first entry is taken for regions and sections.
    const Ref& guess = type == PT::Sketch ? offered.back().first : offered.front().first;
    (void)form.set(slot->name, std::span(&guess, 1));
  }
  // The open slot must be known before the picks are taken, since each pick goes to whichever slot
  // is open at that moment. A pick that slot cannot use is dropped and the following ones are
  // still tried.
  form.open = form.first_open();
  for (const auto& pick : picks) (void)form.take_pick(part, pick);
  return form;
}

// Wraps a copy of an existing kind, with the number texts made from its values and bindings.
// Unlike new_(), it makes no start-up guesses and converts no lengths; start_in() does the
// conversion.
std::optional<SchemaForm> SchemaForm::edit(const fk::FeatureKind& kind, const Bindings& bound) {
  const auto* row = ombric_part::schema::feature(kind.key());
  if (row == nullptr) return std::nullopt;
  SchemaForm form;
  form.info = row;
  form.kind = kind;
  form.numbers = numbers_of(kind, &bound);
  return form;
}

// Marks slots that still hold exactly what the template gave them. The default stays in the kind,
// but prompt(), first_open() and toggle() then treat the slot as if it were empty.
void SchemaForm::guess_nothing() {
  const auto defaults = fk::FeatureKind::template_(info->key);
  if (defaults) {
    for (const auto& slot : info->picks) {
      if (!guessable(slot)) continue;
      const auto held = kind.picks(slot.name);
      // An empty slot needs no mark, because it is asked for anyway. The comparison is by value,
      // so a reference equal to the default counts as the default whoever put it there.
      if (!held.empty() && held == defaults->picks(slot.name)) add_once(guessed, slot.name);
    }
  }
  open = first_open();
}

void SchemaForm::start_in(fk::LengthUnit unit) { lengths_in(numbers, unit); }

std::optional<SchemaForm> SchemaForm::with_method(std::string_view key) const {
  // Only the members of the kind's family are its methods.
  const auto* family = info->family();
  // A feature without a family has no other methods, so every key is refused here.
  if (family == nullptr || std::ranges::none_of(family->members, [key](const auto& m) { return m.key == key; }))
    return std::nullopt;
  auto changed = kind.with_method(key);
  if (!changed) return std::nullopt;
  const auto* row = ombric_part::schema::feature(key);
  if (row == nullptr) return std::nullopt;
  SchemaForm form;
  form.info = row;
  form.kind = std::move(*changed);
  form.numbers = kept_numbers(form.kind, numbers);
  // The marks are looked up again so that the new form's views point into the new row's names. A
  // mark whose slot the new method lacks is dropped.
  for (const auto name : guessed)
    if (const auto* slot = slot_named(*row, name)) form.guessed.push_back(slot->name);
  form.sources = sources;
  form.stash = stash;
  // guess_nothing() marks every slot that holds a default, including those the user had settled on
  // in the old method. This copy tells the old marks from the new ones.
  const auto kept = form.guessed;
  form.guess_nothing();
  // Shared slots keep their state from before; a slot new to the method is a guess when it holds the default.
  std::erase_if(form.guessed, [&](std::string_view name) {
    // A mark goes when the old form did not have it although the old method had the slot. If a
    // shared plane slot held the default as the user's own choice, it stays chosen; the same
    // default in a slot only the new method has stays a guess.
    return !listed(kept, name) && slot_named(*info, name) != nullptr;
  });
  // guess_nothing() set the open slot while the extra marks were still there, so it is worked out
  // again.
  form.open = form.first_open();
  return form;
}

// A half-made axis comes first, then the first required slot that is empty or guessed. Optional
// slots are not asked for, though first_open() may open one. No prompt means build() can go on to
// the numbers.
std::optional<std::string_view> SchemaForm::prompt() const {
  if (half) {
    const auto* slot = slot_named(*info, half->first);
    // A half-made axis in a slot that a choice has since hidden must not ask for its second part.
    if (slot != nullptr && shown(slot->shown_when))
      return std::holds_alternative<Half::Point>(half->second.value) ? SECOND_POINT_PROMPT : SECOND_PLANE_PROMPT;
  }
  for (const auto& slot : info->picks) {
    if (!slot.required || !shown(slot.shown_when)) continue;
    if (listed(guessed, slot.name) || kind.picks(slot.name).empty()) return slot.prompt;
  }
  return std::nullopt;
}

// Optional plane slots count here too, unlike in prompt().
bool SchemaForm::wants_plane() const {
  return std::ranges::any_of(info->picks, [this](const PickSlot& slot) {
    return slot.accepts == PT::Plane && shown(slot.shown_when) &&
           (listed(guessed, slot.name) || kind.picks(slot.name).empty());
  });
}

// Turns the pick into a reference of the open slot's type and toggles it there. False means the
// slot could not use the pick; the open slot then stays where it was and no source is noted.
bool SchemaForm::take_pick(const pp::Part& part, const selection::Pick& pick) {
  // With no slots at all the open index is 0 and equals the size, so it must not be used as an
  // index.
  if (open >= info->picks.size()) return false;
  const auto& slot = info->picks[open];
  if (!shown(slot.shown_when)) return false;
  // Stays 0 for a kind without such a field; to_ref() uses it just for face-with-thickness slots.
  double thickness = 0.0;
  for (const auto& field : kind.fields())
    if (field.name == "thickness") {
      thickness = field.value;
      break;
    }
  const auto ref = to_ref(part, slot.accepts, pick, thickness);
  if (!ref) return false;
  if (!toggle(slot.name, *ref)) return false;
  note_source(*ref, pick);
  return true;
}

// In a slot taking many picks, a reference already there is removed and a new one is added at the
// end. In a single slot the reference replaces what was held, so picking the same thing twice
// keeps it.
std::expected<void, std::string> SchemaForm::toggle(std::string_view slot_name, const Ref& ref) {
  const auto* slot = slot_named(*info, slot_name);
  if (slot == nullptr) return std::unexpected(std::string("no such pick"));
  std::vector<Ref> refs;
  // A guess is not carried along: the first real pick replaces the default instead of joining it.
  if (!listed(guessed, slot->name)) refs = kind.picks(slot->name);
  if (slot->count == PickCount::Many) {
    const auto present = std::ranges::find(refs, ref);
    if (present != refs.end())
      refs.erase(present);
    else
      refs.push_back(ref);
  } else {
    refs.assign(1, ref);
  }
  if (auto written = set(slot->name, refs); !written) return written;
  // A slot taking many picks stays open, so that the next pick lands in it as well.
  if (slot->count == PickCount::Many) return {};

  const auto i = static_cast<std::size_t>(slot - info->picks.data());
  std::optional<std::size_t> filled_after;
  // Looks only at later slots first. After slot 0 is picked with slot 1 filled and slot 2 empty,
  // slot 2 opens; with both filled, slot 1 opens. When no shown slot follows, first_open() goes
  // back to anything still missing earlier.
  for (std::size_t j = i + 1; j < info->picks.size(); ++j) {
    const auto& next = info->picks[j];
    if (!shown(next.shown_when)) continue;
    if (listed(guessed, next.name) || kind.picks(next.name).empty()) {
      open = j;
      return {};
    }
    if (!filled_after) filled_after = j;
  }
  open = filled_after ? *filled_after : first_open();
  return {};
}

// The guess mark is cleared only after the kind has accepted the references, so a refused write
// leaves the slot asked for as before.
std::expected<void, std::string> SchemaForm::set(std::string_view slot_name, std::span<const Ref> refs) {
  if (auto refused = kind.set_picks(slot_name, refs)) return std::unexpected(std::move(*refused));
  std::erase(guessed, slot_name);
  return {};
}

void SchemaForm::unpick(std::string_view slot_name, std::size_t index) {
  const auto* slot = slot_named(*info, slot_name);
  if (slot == nullptr) return;
  std::vector<Ref> refs;
  if (!listed(guessed, slot->name)) refs = kind.picks(slot->name);
  // The index one past the held references stands for the half-made axis. With two references, 0
  // and 1 remove one of them, 2 drops the half and 3 does nothing. A guessed slot counts as
  // holding none, so there index 0 is the half.
  if (index == refs.size()) {
    if (half && half->first == slot->name) half.reset();
    return;
  }
  if (index > refs.size()) return;
  refs.erase(refs.begin() + static_cast<std::ptrdiff_t>(index));
  if (set(slot->name, refs)) return;
  // A required single slot cannot be emptied: it keeps its reference and is asked for again.
  if (refs.empty()) add_once(guessed, slot->name);
}

// A direction or line reference holds only vectors and no longer tells which face or edge it came
// from. The pick is kept beside it for words(), source() and links(); other references are not
// recorded.
void SchemaForm::note_source(const Ref& ref, const selection::Pick& pick) {
  if (!std::holds_alternative<Ref::Direction>(ref.kind) && !std::holds_alternative<Ref::Line>(ref.kind)) return;
  // Each reference has one entry at most, so when two picks give equal references the later pick
  // is the one remembered.
  std::erase_if(sources, [&ref](const auto& known) { return known.first == ref; });
  sources.emplace_back(ref, pick);
}

// Works in a fixed order: record what was held, change the kind, stash what was lost, mark new
// defaults as guesses, then give back stashed picks. Giving back has to come last, because set()
// clears the marks made just before.
std::expected<void, std::string> SchemaForm::choose(std::string_view name, std::string_view value) {
  // What every shown slot held before, nothing for a guess.
  std::vector<std::pair<std::string_view, std::vector<Ref>>> before;
  for (const auto& slot : info->picks)
    if (shown(slot.shown_when))
      before.emplace_back(slot.name, listed(guessed, slot.name) ? std::vector<Ref>{} : kind.picks(slot.name));

  // The value alone does not decide: a choice that has an option named "true" still goes to
  // set_choice, as its name is not among the toggles.
  const bool is_toggle = (value == "true" || value == "false") &&
                         std::ranges::any_of(info->toggles, [name](const auto& t) { return t.name == name; });
  if (auto refused = is_toggle ? kind.set_toggle(name, value == "true") : kind.set_choice(name, value))
    return std::unexpected(std::move(*refused));
  numbers = kept_numbers(kind, numbers);

  // Null means the slot was hidden before the change; an empty list means it was shown but empty
  // or only guessed.
  const auto held_before = [&before](std::string_view slot) -> const std::vector<Ref>* {
    for (const auto& [recorded, refs] : before)
      if (recorded == slot) return &refs;
    return nullptr;
  };
  // Stash what was held in slots now hidden or changed.
  for (const auto& [slot_name, refs] : before) {
    if (refs.empty()) continue;
    const auto* slot = slot_named(*info, slot_name);
    // A slot that is still shown with the same references has lost nothing.
    if (shown(slot->shown_when) && kind.picks(slot_name) == refs) continue;
    // One entry per slot is kept, the latest.
    std::erase_if(stash, [slot_name](const auto& entry) { return entry.first == slot_name; });
    stash.emplace_back(slot_name, refs);
  }
  // Picks that arrived with the change are defaults, not the user's.
  for (const auto& slot : info->picks) {
    if (!shown(slot.shown_when) || !guessable(slot)) continue;
    const auto now = kind.picks(slot.name);
    if (now.empty()) continue;
    const auto* was = held_before(slot.name);
    // A slot that was hidden before, or now holds something else, got its references from the kind
    // and is asked for again.
    if (was == nullptr || *was != now) add_once(guessed, slot.name);
  }
  // Slots shown again take back what they held.
  for (std::size_t i = 0; i < stash.size();) {
    const auto* slot = slot_named(*info, stash[i].first);
    const auto* was = held_before(stash[i].first);
    // A slot that held the user's picks until this very change does not get them back at once;
    // they wait in the stash. An axis hidden by one choice and shown by a later one had no entry
    // in the record, so it is refilled.
    if (slot == nullptr || !shown(slot->shown_when) || (was != nullptr && !was->empty())) {
      ++i;
      continue;
    }
    const auto refs = stash[i].second;
    const std::string_view slot_name = slot->name;
    if (!set(slot_name, refs)) {
      ++i;
      continue;
    }
    std::erase_if(stash, [slot_name](const auto& entry) { return entry.first == slot_name; });
    // Starts over, since entries passed over or refused earlier may fit now that another slot is
    // filled. Each restart follows the removal of an entry, so the loop ends.
    i = 0;
  }
  open = first_open();
  return {};
}

// Works on a copy of the kind, so the form is unchanged and can be built again. The first missing
// pick, unreadable number or refused field ends it with a text to show.
std::expected<std::pair<fk::FeatureKind, Bindings>, std::string> SchemaForm::build(const pp::Part& part) const {
  if (const auto asked = prompt()) return std::unexpected(std::string(*asked));
  auto made = kind;
  Bindings bound;
  const auto untouched = numbers_of(kind, nullptr);
  for (const auto& number : numbers) {
    const auto field = std::ranges::find_if(
        info->numbers, [&](const auto& n) { return n.name == number.name && shown(n.shown_when); });
    // Numbers that are hidden or unknown to the schema are not even read, so a bad text in a
    // hidden field cannot stop the build.
    if (field == info->numbers.end()) continue;
    const auto plain = std::ranges::find(untouched, number.name, &form::Number::name);
    if (plain != untouched.end() && base::trim(number.text) == plain->text) continue;
    auto typed = form::value(number.text, part);
    if (!typed) return std::unexpected(std::move(typed.error()));
    // Angles are typed in degrees but stored in radians: 90 becomes about 1.5708.
    const bool angle = number.unit == fk::Unit::Radians;
    if (auto refused = made.set_field(number.name, angle ? typed->value * form::RADIANS_PER_DEGREE : typed->value))
      return std::unexpected(std::move(*refused));
    // Only texts that gave an expression get a binding; a plain number just sets the field. For an
    // angle the opening bracket is added here and the rest comes from ANGLE_SUFFIX, which makes
    // the suffix apply to the whole expression, not to its last term.
    if (typed->expression)
      bound.insert_or_assign(number.name,
                             angle ? "(" + *typed->expression + std::string(form::ANGLE_SUFFIX) : *typed->expression);
  }
  return std::pair{std::move(made), std::move(bound)};
}

}  // namespace ombric_core::schema_form
