// Reading typed text in a field's scope, the formula a commit keeps, the Tab order, the names of a scope and
// the parameter picker's rows, steps and the scrub's prompt line.
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>

#include "base/casemap.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "ombric_assembly/assembly.hpp"
#include "ombric_core/commands/host.hpp"
#include "ombric_core/sketch_mode.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/params.hpp"
#include "tarnel_fe/props/fields.hpp"
#include "tarnel_fe/props/fields/value.hpp"

namespace tarnel_fe::props::fields {

namespace {

// Gathers the call operators of several lambdas in one object, so std::visit can pick one by the
// scope's alternative. Visits in this file give one lambda per alternative; an alternative that no
// lambda accepts stops the build instead of being passed over at run time.
template <class... F>
struct VfOverload : F... {
  using F::operator()...;
};

// A length in the document's unit times this gives millimetres: evaluate multiplies by it for its
// size limit, and assembly readings are divided by it.
double vf_mm_per_unit() { return ombric_part::feature::mm_per_unit(ombric_core::sketch_mode::LENGTH); }

// Decimals for the length steps in the scrub's prompt. Larger units need more places to show the
// same distance: 2 places in millimetres, 3 in centimetres and 5 in metres all resolve 0.01 mm.
std::uint32_t vf_unit_decimals() {
  switch (ombric_core::sketch_mode::LENGTH) {
    case ombric_part::feature::LengthUnit::Centimeter:
      return 3;
    case ombric_part::feature::LengthUnit::Meter:
      return 5;
    case ombric_part::feature::LengthUnit::Inch:
      return 4;
    case ombric_part::feature::LengthUnit::Millimeter:
      // Leaves the switch for the 2 below, which also serves a value outside the listed ones.
      break;
  }
  return 2;
}

// Only lengths and angles ask the part's reader for a dimension; the other kinds, Count and Number
// among them, go through as Any.
engine::params::Kind vf_wanted(expr::Kind kind) {
  return kind == expr::Kind::Length  ? engine::params::Kind::Length
         : kind == expr::Kind::Angle ? engine::params::Kind::Angle
                                     : engine::params::Kind::Any;
}

// The assembly reader's value kinds: 0 length, 1 angle, 2 ratio.
std::uint8_t vf_assembly_kind(expr::Kind kind) {
  return kind == expr::Kind::Length ? 0 : kind == expr::Kind::Angle ? 1 : 2;
}

constexpr double VF_DEGREES_PER_RADIAN = 57.29577951308232;

// An assembly's reading in the field's units: lengths from millimetres to the document's unit, angles from
// radians to degrees.
double vf_from_assembly(expr::Kind kind, double value) {
  // With inches as the document's unit, an assembly reading of 50.8 becomes 2.
  if (kind == expr::Kind::Length) return value / vf_mm_per_unit();
  if (kind == expr::Kind::Angle) return value * VF_DEGREES_PER_RADIAN;
  return value;
}

}  // namespace

// ---- reading ----

std::expected<Reading, std::string> ValueSpec::evaluate(const ValueSpec& spec, std::string_view text,
                                                        const Scope& scope) {
  // Each alternative reads the text with its own reader and brings the result to one form, a value
  // in the field's units and a formula flag. A failure travels back as the message to show, and
  // the size check after the visit covers all three alternatives.
  std::expected<Reading, std::string> read = std::visit(
      VfOverload{
          [&](const Scope::List& list) -> std::expected<Reading, std::string> {
            std::optional<std::string_view> own;
            if (spec.own_name) own = *spec.own_name;
            auto got = expr::eval(text, spec.kind, list.params, own);
            if (!got) return std::unexpected(got.error());
            // Runs only once the text has evaluated, so a text that can't be read reports that
            // error and not a loop. The first referenced name found in spec.dependents decides the
            // message; names outside that list are accepted here.
            for (const std::string& name : expr::refs(text, list.params)) {
              if (std::ranges::find(spec.dependents, name) == spec.dependents.end()) continue;
              if (spec.own_name && name == *spec.own_name)
                return std::unexpected(name + " can't follow itself. Type a number, or another name");
              return std::unexpected(name + " already follows " + spec.own_name.value_or("this value") +
                                     ": that would loop");
            }
            return Reading{got->value, got->formula};
          },
          [&](const Scope::Part& part) -> std::expected<Reading, std::string> {
            if (part.part == nullptr) return std::unexpected(std::string("No design to read values in"));
            auto got = engine::params::field_entry(*part.part, text, vf_wanted(spec.kind));
            if (!got) return std::unexpected(got.error());
            // The flag comes from the typed text itself: it is set when the text is not plain for
            // the field's kind. The formula to keep is a separate answer, which binding() takes
            // from field_entry.
            return Reading{got->value, !expr::plain(text, spec.kind)};
          },
          [&](const Scope::Assembly& assembly) -> std::expected<Reading, std::string> {
            if (assembly.assembly == nullptr) return std::unexpected(std::string("No assembly to read values in"));
            const std::string plain = mate_text(text);
            // Looks at the text after mate_text. An '=' still in it is refused before the
            // assembly's reader sees it.
            if (plain.find('=') != std::string::npos)
              return std::unexpected("A field can't make a new parameter \u00b7 type a value for " + spec.label);
            auto got = assembly.assembly->read_typed(vf_assembly_kind(spec.kind), assembly.mates, plain);
            if (!got) return std::unexpected(got.error());
            // The reader answers in millimetres or radians, so the value is converted before it
            // leaves; the flag is set exactly when the reader returned a binding.
            return Reading{vf_from_assembly(spec.kind, got->value), got->binding.has_value()};
          },
      },
      scope.of);
  // Compares in millimetres whatever the document's unit, and by magnitude, so negative lengths
  // are held to the same limit. In metres, 1000 is exactly 1,000,000 mm and passes, while 1001 is
  // refused.
  if (read && spec.kind == expr::Kind::Length && std::abs(read->value) * vf_mm_per_unit() > 1'000'000)
    return std::unexpected(expr::too_long(text));
  return read;
}

// Finds the formula to keep for a text, or nothing when only its number counts. `is_formula`
// matters for a List alone; the Part and Assembly branches read the text again and take the
// reader's answer, so a text that fails to read gives nothing.
std::optional<std::string> binding(std::string_view text, bool is_formula, const Scope& scope, expr::Kind kind) {
  return std::visit(
      VfOverload{
          [&](const Scope::List& list) -> std::optional<std::string> {
            // Arithmetic without a parameter name, such as 10/2, has nothing to follow, so no
            // formula is kept for it.
            if (!is_formula || expr::refs(text, list.params).empty()) return std::nullopt;
            return expr::pretty(text);
          },
          [&](const Scope::Part& part) -> std::optional<std::string> {
            if (part.part == nullptr) return std::nullopt;
            auto got = engine::params::field_entry(*part.part, text, vf_wanted(kind));
            if (!got) return std::nullopt;
            return got->formula;
          },
          [&](const Scope::Assembly& assembly) -> std::optional<std::string> {
            if (assembly.assembly == nullptr) return std::nullopt;
            auto got = assembly.assembly->read_typed(vf_assembly_kind(kind), assembly.mates, mate_text(text));
            if (!got) return std::nullopt;
            return got->binding;
          },
      },
      scope.of);
}

// ---- memory and the Tab order ----

void FieldMem::begin(FieldMem& fields, std::string_view key, std::string text, bool select_all, double start) {
  // Replaces an edit already under way, whatever its key, so its unfinished text is gone after
  // this call.
  fields.edit = Edit{std::string(key), std::move(text), start, 0, select_all, true};
}

// The formula wins over the value, so a field that follows a parameter opens on the formula and
// not on its current number.
std::string open_text(const ValueSpec& spec) { return spec.formula ? *spec.formula : expr::trimmed(6, spec.value); }

void take_tab(const ValueSpec& spec, FieldMem& fields) {
  // Only the field whose key was asked for takes the request; the others leave it for the field
  // that matches. A read-only field returns before the reset, so the request stays set.
  if (!fields.focus_next || *fields.focus_next != spec.key || spec.read_only) return;
  // Cleared before the edit begins, so the same request can't open the field a second time. The
  // text starts fully selected and the current value is stored as the edit's start.
  fields.focus_next.reset();
  FieldMem::begin(fields, spec.key, open_text(spec), true, spec.value);
}

// Finds the neighbour of `key` in the list of keys and wraps at both ends. There is no target when
// the key isn't in the list or is alone in it.
std::optional<std::string> tab_target(std::span<const std::string> last_keys, std::string_view key, bool back) {
  const auto at = std::ranges::find(last_keys, key);
  const std::size_t n = last_keys.size();
  if (at == last_keys.end() || n < 2) return std::nullopt;
  const auto i = static_cast<std::size_t>(at - last_keys.begin());
  // Adding n before taking 1 keeps the unsigned index from wrapping below zero. With three keys,
  // going back from 0 gives (0 + 3 - 1) % 3 = 2, and going forward from 2 gives 0.
  return last_keys[back ? (i + n - 1) % n : (i + 1) % n];
}

double step_of(expr::Kind kind, bool shift, bool alt) { return expr::step(kind, shift, alt); }

double on_grid(expr::Kind kind, double value) { return snap(kind, value).value; }

// ---- the line under a field ----

std::optional<UnderLine> line_under(const ValueSpec& spec, const FieldMem& fields, const Scope& scope) {
  // The edit is shared by the fields, so its text counts here only when its key is this field's;
  // otherwise the line comes from the note alone.
  const bool editing = fields.edit && fields.edit->key == spec.key;
  std::optional<std::string_view> unfinished;
  if (editing) unfinished = fields.edit->text;
  const bool picker = editing && picker_open(fields.edit->text, scope).has_value();
  // Adapts evaluate to the reader type that under() takes, so unfinished text is judged by the
  // same loop and size rules as evaluate applies. It captures by reference and is used only within
  // this call.
  const TextReader read = [&](std::string_view text) -> std::expected<expr::Evaluated, std::string> {
    const auto reading = ValueSpec::evaluate(spec, text, scope);
    if (!reading) return std::unexpected(reading.error());
    return expr::Evaluated{reading->value, reading->formula};
  };
  const auto note = under(unfinished, picker, read, spec.kind, spec.note);
  if (!note) return std::nullopt;
  return UnderLine{note->text, note->error};
}

// ---- names and the picker ----

std::vector<std::string> Scope::names(const Scope& scope) {
  // Names come in the scope's own order. An assembly lists its own parameters first, then those of
  // its designs under their qualified names. A scope with a null part or assembly gives an empty
  // list.
  std::vector<std::string> out;
  std::visit(VfOverload{
                 [&](const Scope::List& list) {
                   for (const model::Param& p : list.params) out.push_back(p.name);
                 },
                 [&](const Scope::Part& part) {
                   if (part.part == nullptr) return;
                   for (const auto& entry : *part.part->state.params) out.push_back(entry.first);
                 },
                 [&](const Scope::Assembly& assembly) {
                   if (assembly.assembly == nullptr) return;
                   for (const auto& entry : assembly.assembly->state.params) out.push_back(entry.first);
                   for (auto& p : assembly.assembly->design_params_in(assembly.assembly->state))
                     out.push_back(std::move(p.qualified));
                 },
             },
             scope.of);
  return out;
}

namespace {

// A quantity of an assembly as the picker shows it; empty when it did not evaluate.
std::string vf_quantity_text(const ombric_assembly::params::QuantityResult& q) {
  // A quantity that failed gives an empty text, so its row still appears in the picker, only
  // without a value.
  if (!q) return {};
  // The exponents must match exactly: length 1 with angle 0 is a length, and the mirrored case an
  // angle. Anything else, an area for instance, is written as a bare number without a unit.
  if (q->dim && q->dim->length == 1 && q->dim->angle == 0)
    return expr::with_unit(expr::Kind::Length, q->value / vf_mm_per_unit());
  if (q->dim && q->dim->length == 0 && q->dim->angle == 1)
    return expr::with_unit(expr::Kind::Angle, q->value * VF_DEGREES_PER_RADIAN);
  std::uint32_t decimals = 4;
  // A value that four decimals would round to zero gets enough places for two significant digits.
  // For 0.00002 the logarithm is about -4.7, its floor -5, so 1 + 5 = 6 decimals; 12 is the most.
  // Zero is kept out because its logarithm is infinite.
  if (q->value != 0 && std::isfinite(q->value) && std::abs(q->value) * 1e4 < 0.5)
    decimals = static_cast<std::uint32_t>(std::min(12.0, 1 - std::floor(std::log10(std::abs(q->value)))));
  return expr::trimmed(decimals, q->value);
}

bool vf_name_char(char32_t c, bool dotted) {
  return c == '_' || (dotted && c == '.') || ombric_core::commands::host::letter_or_digit(c);
}

// Characters after which a new name may begin. U+2212 is the typographic minus sign, accepted
// beside the ASCII hyphen.
bool vf_opening(char32_t c) {
  return c == '*' || c == '+' || c == '-' || c == '/' || c == '(' || c == ',' || c == U'\u2212';
}

// The start of the character that ends at byte `end`.
std::size_t vf_char_start(std::string_view text, std::size_t end) {
  // Needs `end` above 0, which both callers check first. It steps back over UTF-8 continuation
  // bytes, three at most, since a character has no more than four bytes.
  std::size_t at = end - 1;
  while (at > 0 && end - at < 4 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

// The text before, with trailing white space removed, is empty or ends with an opening character.
bool vf_opens_after(std::string_view before) {
  // "5 * " trims to "5 *" and ends with an operator, so a name may follow; "5 " ends with a digit,
  // so it may not.
  const std::string_view t = base::trim(before);
  if (t.empty()) return true;
  const auto c = base::utf8_decode(t, vf_char_start(t, t.size()));
  return c && vf_opening(c->cp);
}

// An empty text passes, which is what lets a lone "=" open the picker on the whole scope.
bool vf_all_name_chars(std::string_view text, bool dotted) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = base::utf8_decode(text, i);
    if (!c || !vf_name_char(c->cp, dotted)) return false;
    i += c->length;
  }
  return true;
}

}  // namespace

namespace {

// The text in lower case into `out`: ASCII at once, anything else by the full mapping.
void vf_lower_into(std::string_view text, std::string& out) {
  // The full mapping may change the number of bytes, so the result is meant for comparing with
  // other lowered texts, not for offsets into the original.
  if (std::ranges::any_of(text, [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    out = base::lower(text);
    return;
  }
  out.assign(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

}  // namespace

// Keeps the names that contain the typed part anywhere, ignoring case; an empty typed part keeps
// them all. Rows stay in the scope's order and unlimited, because picker_open ranks and shortens
// them.
std::vector<PickerRow> Scope::matching(const Scope& scope, std::string_view typed) {
  // One buffer serves all the names, so its memory is reused from one comparison to the next.
  std::string m, lowered;
  vf_lower_into(typed, m);
  const auto keep = [&](std::string_view name) {
    vf_lower_into(name, lowered);
    return lowered.find(m) != std::string::npos;
  };
  std::vector<PickerRow> rows;
  std::visit(
      VfOverload{
          [&](const Scope::List& list) {
            // Each value in its own parameter's kind.
            for (const model::Param& p : list.params)
              if (keep(p.name)) rows.push_back({p.name, expr::with_unit(expr::of_measure(p.measure), p.value), false});
          },
          [&](const Scope::Part& part) {
            if (part.part == nullptr) return;
            const auto keys = part.part->key_params();
            for (const auto& entry : *part.part->state.params) {
              const std::string& name = entry.first;
              if (!keep(name)) continue;
              rows.push_back({name, engine::params::value_text(*part.part, name).value_or(""),
                              std::ranges::find(keys, std::string_view(name)) != keys.end()});
            }
          },
          [&](const Scope::Assembly& assembly) {
            if (assembly.assembly == nullptr) return;
            const auto& state = assembly.assembly->state;
            // Fetched once before the loop and then looked up by name. A parameter without an
            // entry keeps its row, with an empty value.
            const auto quantities = state.param_quantities(std::nullopt);
            for (const auto& entry : state.params) {
              const std::string& name = entry.first;
              if (!keep(name)) continue;
              const auto q = quantities.find(name);
              rows.push_back({name, q == quantities.end() ? std::string() : vf_quantity_text(q->second),
                              state.key_params.contains(name)});
            }
            for (const auto& p : assembly.assembly->design_params_in(state))
              if (keep(p.qualified)) rows.push_back({p.qualified, vf_quantity_text(p.value), p.is_key});
          },
      },
      scope.of);
  return rows;
}

// Decides whether the end of the text is a name being picked. An '=' after an opening character
// starts one in any scope; an assembly also accepts a bare name. On success `start` is the byte
// where the name or its '=' begins, `typed` the part after that '=', and `rows` holds one to eight
// entries.
std::optional<Picker> picker_open(std::string_view text, const Scope& scope) {
  const bool assembly = std::holds_alternative<Scope::Assembly>(scope.of);
  Picker picker;
  bool found = false;
  // The last '=' counts. In "10 + =wi" it is at byte 5, the text before it ends with '+', and the
  // typed part is "wi". If this test fails, an assembly still gets the bare-name search below.
  if (const std::size_t eq = text.rfind('='); eq != std::string_view::npos) {
    if (vf_opens_after(text.substr(0, eq)) && vf_all_name_chars(text.substr(eq + 1), assembly)) {
      picker.start = eq;
      picker.typed = std::string(text.substr(eq + 1));
      found = true;
    }
  }
  if (!found && assembly) {
    std::size_t from = text.size();
    while (from > 0) {
      const std::size_t at = vf_char_start(text, from);
      const auto c = base::utf8_decode(text, at);
      // The decoded character must end exactly where the walk stands; otherwise the bytes are not
      // whole UTF-8 and the walk stops there.
      if (!c || at + c->length != from || !vf_name_char(c->cp, true)) break;
      from = at;
    }
    if (from == text.size()) return std::nullopt;
    const auto first = base::utf8_decode(text, from);
    // Digits are name characters too, so the walk also collects plain numbers. Asking for a letter
    // or underscore first keeps the picker shut for "25" or "3.5".
    if (!first || !(first->cp == '_' || u_isUAlphabetic(static_cast<UChar32>(first->cp)))) return std::nullopt;
    if (!vf_opens_after(text.substr(0, from))) return std::nullopt;
    picker.start = from;
    picker.typed = std::string(text.substr(from));
    found = true;
  }
  if (!found) return std::nullopt;
  std::vector<PickerRow> matched = Scope::matching(scope, picker.typed);
  std::string m, lowered;
  vf_lower_into(picker.typed, m);
  // Rank: names beginning with the typed part first, then key parameters; otherwise the scope's order.
  std::vector<std::pair<int, std::size_t>> ranked;
  ranked.reserve(matched.size());
  for (std::size_t i = 0; i < matched.size(); ++i) {
    vf_lower_into(matched[i].name, lowered);
    // A lower rank comes first. For "wid", a key parameter "width" ranks 0 and an ordinary one 1;
    // "mid_width" ranks 2 as a key parameter and 3 otherwise.
    ranked.emplace_back((lowered.starts_with(m) ? 0 : 2) + (matched[i].key_mark ? 0 : 1), i);
  }
  // The sort has to be stable, or rows of equal rank would lose the scope's order.
  std::ranges::stable_sort(ranked, {}, &std::pair<int, std::size_t>::first);
  std::vector<PickerRow> rows;
  // Cut to eight only after ranking, so the best matches survive. Each index occurs once in
  // `ranked`, so a row is moved out only once.
  for (std::size_t i = 0; i < ranked.size() && rows.size() < 8; ++i) rows.push_back(std::move(matched[ranked[i].second]));
  if (rows.empty()) return std::nullopt;
  // A bare name that already equals a shown row, case included, closes the picker, as nothing is
  // left to complete. After an '=' it stays open.
  if (text[picker.start] != '=' &&
      std::ranges::any_of(rows, [&](const PickerRow& r) { return r.name == picker.typed; }))
    return std::nullopt;
  picker.rows = std::move(rows);
  return picker;
}

// ---- the scrub's prompt ----

std::string scrub_prompt(const Scrub& scrub) {
  const std::uint32_t decimals = scrub.kind == expr::Kind::Count    ? 0
                                 : scrub.kind == expr::Kind::Number ? 4
                                 : scrub.kind == expr::Kind::Angle  ? 1
                                                                    : vf_unit_decimals();
  const auto written = [&](double step) {
    std::uint32_t d = decimals;
    // A step that would round to zero at the usual decimals gets more of them: 0.002 at two places
    // gives 0.2, under 0.5, so it is written with 1 + 3 = 4 decimals.
    if (std::isfinite(step) && step != 0 && std::abs(step) * std::pow(10.0, d) < 0.5)
      d = static_cast<std::uint32_t>(std::min(12.0, 1 - std::floor(std::log10(std::abs(step)))));
    return expr::trimmed(d, step);
  };
  // The pairs of ** are the bold marks that rich() reads. The two steps shown are those with only
  // one of the modifiers held.
  return scrub.label + " " + expr::with_unit(scrub.kind, scrub.value) + " \u00b7 **\u21e7** steps " +
         written(step_of(scrub.kind, true, false)) + " \u00b7 **\u2325** steps " +
         written(step_of(scrub.kind, false, true)) + " \u00b7 **esc** puts it back";
}

}  // namespace tarnel_fe::props::fields
