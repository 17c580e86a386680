// Schema kinds as commands: their rows and reach, own verbs, methods, which kinds reopen in a schema form,
// choosing, reopening, wrapping a form into a command, the feature it previews, names and feature calls.
#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

#include "base/numtext.hpp"
#include "base/white_space.hpp"
#include "ombric_core/preview.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/generic.hpp"
#include "tarnel_fe/navigator/look.hpp"

namespace tarnel_fe::engine::generic {

namespace {

namespace fk = ombric_part::feature;
using ombric_part::schema::PickType;

// A feature key paired with the title of a verb. Both views point at string literals in the tables
// below, so they can be handed out without copying.
struct KeyVerb {
  std::string_view key;
  std::string_view verb;
};

// Read from key to verb, so several keys may share one verb but each key should appear once. A key
// listed here changes three things: reach_of gives it Own unless an earlier test catches it,
// methods leaves it out unless it is a plane method, and reopens_kind refuses it. The array size
// is written out: raise it with each new entry, since a size left too large adds an entry with an
// empty key.
constexpr std::array<KeyVerb, 18> OWN_VERBS{{
    {"sketch", "Sketch"},
    {"extrude", "Extrude"},
    {"revolve", "Revolve"},
    {"hole", "Hole"},
    {"sketch_hole", "Hole"},
    {"shell", "Shell"},
    {"chamfer", "Chamfer"},
    {"blend.chamfer", "Chamfer"},
    {"blend.fillet", "Fillet"},
    {"pattern.linear", "Pattern"},
    {"grid_pattern", "Pattern"},
    {"pattern.circular", "Pattern"},
    {"pattern.mirror", "Mirror"},
    {"datum", "Plane"},
    {"plane_through", "Plane"},
    {"plane_angled", "Plane"},
    {"plane_normal", "Plane"},
    {"plane_mid", "Plane"},
}};

// Read the other way round, from title to key by key_for, so here the verbs have to be unique; of
// two equal titles the first would win.
constexpr std::array<KeyVerb, 8> SCHEMA_VERBS{{
    {"sweep", "Sweep"},
    {"loft", "Loft"},
    {"draft", "Draft"},
    {"rib", "Rib"},
    {"axis", "Axis"},
    {"split", "Split"},
    {"combine", "Combine"},
    {"move_body", "Move/Copy body"},
}};

// The plane methods armed as schema forms although "Plane" owns them.
bool plane_method(std::string_view key) {
  // These keys also stand in OWN_VERBS, so reach_of and methods have to ask this separately to let
  // them through.
  return key == "plane_through" || key == "plane_angled" || key == "plane_normal" || key == "plane_mid";
}

std::string_view group_word(ombric_part::schema::MenuGroup group) {
  // Indexed by the numeric value of the group, so the words must keep the order of the MenuGroup
  // enumerators. A value of 9 or more gets "More".
  constexpr std::array<std::string_view, 9> WORDS{"Sketch",    "Features", "Modify",      "Pattern", "Reference",
                                                  "Surface",   "Sheet Metal", "Body",     "Insert"};
  const auto i = static_cast<std::size_t>(group);
  return i < WORDS.size() ? WORDS[i] : std::string_view("More");
}

Reach reach_of(std::string_view key) {
  // The order of these tests matters. Plane methods, "pattern.circular" and "grid_pattern" have
  // entries in OWN_VERBS too, so they must be caught before own_verb is asked. For example
  // "grid_pattern" becomes preset 2 of "Pattern", while "pattern.linear" runs on to own_verb and
  // becomes Own "Pattern".
  if (key == "import") return {Reach::Refused{"Import\u2026 is in the File menu (\u21e7\u2318I)"}};
  if (key == "derived") return {Reach::Refused{"Derived parts come in a later build"}};
  if (plane_method(key)) return {Reach::Schema{}};
  if (key == "pattern.circular") return {Reach::Preset{"Pattern", "pattern", 1}};
  if (key == "grid_pattern") return {Reach::Preset{"Pattern", "pattern", 2}};
  if (const auto verb = own_verb(key)) return {Reach::Own{*verb}};
  return {Reach::Schema{}};
}

std::vector<Row> make_rows() {
  std::vector<Row> out;
  for (const auto& info : ombric_part::schema::rows()) {
    // These two kinds get no row, and so no call either, because feature_calls walks the rows.
    if (info.key == "teardrop" || info.key == "print_split") continue;
    out.push_back(Row{info.key, info.label, info.tooltip, group_word(info.group), reach_of(info.key)});
  }
  return out;
}

// Whether the trimmed text is a plain decimal number: digits with at most one point, a sign in front.
bool plain_decimal(std::string_view text) {
  // Takes off one sign at most. "-.5", "+3" and "5." count as plain; "--1", "1e3" and "2 mm" do
  // not.
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  bool digit = false, point = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  // Needs a digit somewhere, so an empty text, a lone sign or "." is not a number.
  return digit;
}

// The schema label of a number field; empty without one.
std::string_view label_of(const ombric_part::schema::FeatureInfo& info, std::string_view field) {
  // Takes the first number whose name matches. The view points into the schema's own label and
  // nothing is copied.
  for (const auto& number : info.numbers)
    if (number.name == field) return number.label;
  return {};
}

// The last entry of the label, or null.
template <class T>
const T* last_of(std::span<const std::pair<std::string, T>> entries, std::string_view label) {
  // Scans to the end instead of stopping at the first match, so of several entries with one label
  // the latest wins. The pointer leads into the caller's entries and lives no longer than they do.
  const T* found = nullptr;
  for (const auto& [named, value] : entries)
    if (named == label) found = &value;
  return found;
}

}  // namespace

std::span<const Row> rows() {
  // Built on the first call and unchanged after that, so the returned span stays valid for later
  // callers. C++ makes the initialisation of a local static safe against concurrent first calls.
  static const std::vector<Row> made = make_rows();
  return made;
}

std::optional<std::string_view> own_verb(std::string_view key) {
  for (const auto& [owned, verb] : OWN_VERBS)
    if (owned == key) return verb;
  return std::nullopt;
}

std::optional<std::string_view> key_for(std::string_view title) {
  // The title must match exactly, case included: "Move/Copy body" gives "move_body", "move/copy
  // body" gives nothing. Titles that stand only in OWN_VERBS, such as "Extrude", give nothing
  // either.
  for (const auto& [key, verb] : SCHEMA_VERBS)
    if (verb == title) return key;
  return std::nullopt;
}

// Lists the methods of a family that can be armed as schema forms, in the family's own order.
// Members with an own verb are left out, except the plane methods. An unknown family gives an
// empty list. choose reads its index against this list, so a change to the filter or the order
// changes which method an index means.
std::vector<std::pair<std::string_view, std::string_view>> methods(std::string_view family) {
  std::vector<std::pair<std::string_view, std::string_view>> out;
  for (const auto& entry : ombric_part::schema::families()) {
    if (entry.key != family) continue;
    for (const auto& member : entry.members)
      if (!own_verb(member.key) || plane_method(member.key)) out.emplace_back(member.key, member.label);
  }
  return out;
}

// Plane methods are refused here although methods offers them, because own_verb knows their keys.
// Such a feature is then left to the fallback of the design's reopen.
bool reopens_kind(const fk::FeatureKind& kind) {
  const std::string_view key = kind.key();
  return ombric_part::schema::feature(key) != nullptr && !own_verb(key) && key != "derived" && key != "import";
}

// Applies a choice made by position. The name is looked up as "method" first, then among the
// choices, then among the toggles, and the first match ends the search. An unknown name or an
// index out of range leaves the form as it was.
void choose(const ombric_part::part::Part& part, ombric_core::form::Form& form, std::string_view name,
            std::size_t index) {
  if (!form.schema || form.schema->info == nullptr) return;
  const auto& info = *form.schema->info;
  if (name == "method") {
    const auto* family = info.family();
    if (family == nullptr) return;
    // The index counts the offered methods, not the members of the family. With members A, B and C
    // where B has an own verb, index 1 means C.
    const auto offered = methods(family->key);
    if (index >= offered.size()) return;
    // Replaces the whole form, so references taken into the old one must not be used after this
    // line.
    form = form.switch_method(part, ombric_core::form::FormKind::schema(std::string(offered[index].first)));
    return;
  }
  for (const auto& choice : info.choices) {
    if (choice.name != name) continue;
    if (index < choice.options.size()) (void)form.schema->choose(name, choice.options[index].value);
    return;
  }
  for (const auto& toggle : info.toggles) {
    // Index 1 turns the toggle on; any other index turns it off.
    if (toggle.name != name) continue;
    (void)form.schema->choose(name, index == 1 ? "true" : "false");
    return;
  }
}

// Rebuilds the schema form from the stored kind and bindings, then works out which model face or
// edge each direction or line came from. The first pass uses the links stored with the feature,
// the second searches the geometry for lines that are still without a source.
std::optional<ombric_core::form::Form> reopen(const ombric_part::part::Part& part, std::uint64_t id) {
  // The lookup gives a position in the feature list, not the id, and it is used as an index just
  // below.
  const auto at = part.state.find(id);
  if (!at) return std::nullopt;
  const fk::Feature& feature = part.state.features[*at];
  if (!reopens_kind(feature.kind)) return std::nullopt;
  auto schema = ombric_core::schema_form::SchemaForm::edit(feature.kind, feature.bindings);
  if (!schema) return std::nullopt;
  auto& s = *schema;
  for (const auto& slot : s.info->picks) {
    if (slot.accepts != PickType::Direction && slot.accepts != PickType::Line) continue;
    if (std::ranges::find(s.guessed, slot.name) != s.guessed.end()) continue;
    // A link is stored per slot name, so it can be matched to a reference just when the slot holds
    // exactly one.
    const auto refs = s.kind.picks(slot.name);
    if (refs.size() != 1) continue;
    // The face or edge the direction was stored as following.
    if (const auto link = feature.directions.find(std::string(slot.name)); link != feature.directions.end()) {
      // Other ways to define an axis, such as two planes or two points, have no single face or
      // edge to note.
      if (const auto* along = std::get_if<fk::AxisRef::Along>(&link->second.kind)) {
        namespace pi = ombric_part::interface;
        if (const auto* face = std::get_if<pi::Connector::Face>(&along->connector.kind))
          s.note_source(refs.front(), ombric_core::selection::Pick{ombric_core::selection::Pick::Face{face->face}});
        else if (const auto* edge = std::get_if<pi::Connector::Edge>(&along->connector.kind))
          s.note_source(refs.front(), ombric_core::selection::Pick{ombric_core::selection::Pick::Edge{edge->edge}});
      }
    }
  }
  // Lines without a source: the model edge lying along them.
  for (const auto& slot : s.info->picks) {
    if (slot.accepts != PickType::Line) continue;
    for (const auto& ref : s.kind.picks(slot.name)) {
      const auto* line = std::get_if<Ref::Line>(&ref.kind);
      if (line == nullptr) continue;
      // A source noted in the first pass wins over one found by geometry.
      if (std::ranges::any_of(s.sources, [&ref](const auto& known) { return known.first == ref; })) continue;
      const auto edge = command::edge_along(part, line->origin, line->direction, true);
      if (!edge) continue;
      if (const auto* pick = std::get_if<Item::Pick>(&edge->value)) s.note_source(ref, pick->pick);
    }
  }
  // Passing the id and the stored name ties the form to the existing feature; start passes nullopt
  // and an empty name for a new one.
  return ombric_core::form::Form::of_schema(std::move(*schema), id, feature.name);
}

// Wraps a schema form into a command titled with the kind's label, with its numbers listed by
// label. nullopt means there is no schema to read, and the caller then uses the form's own name
// and empty lists.
std::optional<command::Command> command(const ombric_part::part::Part& part, ombric_core::form::Form form) {
  if (!form.schema || form.schema->info == nullptr) return std::nullopt;
  const auto& info = *form.schema->info;
  std::vector<std::pair<std::string, double>> values;
  std::vector<std::pair<std::string, std::string>> formulas;
  for (const auto& number : form.schema->numbers) {
    const std::string label(label_of(info, number.name));
    const auto evaluated = ombric_core::form::value(number.text, part);
    // A text that does not evaluate goes into neither list, but it stays in the form that travels
    // with the command.
    if (!evaluated) continue;
    values.emplace_back(label, evaluated->value);
    const std::string trimmed(base::trim(number.text));
    // The value is listed for every number that evaluates, the formula just for texts that are
    // more than a plain number. "12.5" gives a value alone; if "2*6" evaluates to 12, it gives the
    // value 12 and the formula "2*6".
    if (!plain_decimal(trimmed)) formulas.emplace_back(label, trimmed);
  }
  std::string title(info.label);
  return command::Command::generic(std::move(title), std::move(form), std::move(values), std::move(formulas));
}

// The way back from command: writes labelled values and formulas into a copy of the form and
// leaves the original untouched. Matching goes by label, so number fields that share a label
// receive the same text, and fields without an entry keep theirs.
ombric_core::form::Form with_values(const ombric_core::form::Form& form,
                                    std::span<const std::pair<std::string, double>> values,
                                    std::span<const std::pair<std::string, std::string>> formulas) {
  ombric_core::form::Form out = form;
  if (!out.schema || out.schema->info == nullptr) return out;
  for (auto& number : out.schema->numbers) {
    const std::string_view label = label_of(*out.schema->info, number.name);
    // The formula is tried first, because command lists a value beside each formula; taking the
    // value would replace the expression with its result.
    if (const auto* formula = last_of(formulas, label)) {
      number.text = *formula;
    } else if (const auto* value = last_of(values, label)) {
      number.text = base::display(*value);
    }
  }
  return out;
}

std::expected<fk::Feature, std::string> feature(const ombric_part::part::Part& part,
                                                const ombric_core::form::Form& form) {
  auto built = ombric_core::preview::feature(form, part);
  // The name is emptied for a new feature and kept for one being edited. An error from the preview
  // is handed on unchanged.
  if (built && !form.editing) built->name.clear();
  return built;
}

// Counts the features that show the same word, whatever their kind or given name, and adds one.
// With two features shown as "Plane" in the part the next is "Plane 3", even if their kinds differ
// or they were renamed.
std::string name_for(const ombric_part::part::Part& part, const fk::FeatureKind& kind) {
  const std::string_view word = navigator::look::look(kind).word;
  std::size_t count = 0;
  for (const auto& feature : part.state.features)
    if (navigator::look::look(feature.kind).word == word) ++count;
  return std::string(word) + " " + std::to_string(count + 1);
}

std::string next_name(const ombric_part::part::Part& part, std::string_view key) {
  const auto kind = fk::FeatureKind::template_(key);
  // A key without a template has no word to look up, so the raw key is used with number 1.
  if (!kind) return std::string(key) + " 1";
  return name_for(part, *kind);
}

// Pairs each schema kind that has a row with its call id; a row keyed "sweep" becomes
// "feature.sweep". The list is filled once under call_once and not changed afterwards, so the span
// stays valid for later callers.
std::span<const std::pair<std::string_view, std::string>> feature_calls() {
  static std::once_flag once;
  static std::vector<std::pair<std::string_view, std::string>> calls;
  std::call_once(once, [] {
    // Ids that are already taken by other calls. A kind whose key would produce one of them, such
    // as "edit", is left out so that no id has two meanings.
    constexpr std::array<std::string_view, 9> RESERVED{
        "param.set",       "param.add",       "param.delete",     "feature.edit",      "feature.rename",
        "feature.delete",  "print.down_face", "feature.suppress", "feature.unsuppress"};
    for (const auto& row : rows()) {
      // Rows with an own verb, a preset or a refusal get no call. Plane methods do, since reach_of
      // gives them Schema.
      if (!std::holds_alternative<Reach::Schema>(row.reach.value) || row.key == "sketch3d") continue;
      std::string id = "feature." + std::string(row.key);
      if (std::ranges::find(RESERVED, std::string_view(id)) != RESERVED.end()) continue;
      calls.emplace_back(row.key, std::move(id));
    }
  });
  return calls;
}

}  // namespace tarnel_fe::engine::generic
