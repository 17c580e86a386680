// The sketch verbs the picks allow, the tools beyond the bar, the one-shot edits and the Edit menu's rows.
#include "tarnel_fe/sketch/verbs.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <utility>

#include "base/white_space.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/editor/catalog.hpp"
#include "ombric_sketch/solver.hpp"
#include "tarnel_fe/sketch/dims.hpp"
#include "tarnel_fe/sketch/fix.hpp"
#include "tarnel_fe/sketch/names.hpp"
#include "tarnel_fe/sketch/prompt.hpp"
#include "tarnel_fe/sketch/slots.hpp"
#include "tarnel_fe/sketch/text.hpp"
#include "tarnel_fe/state.hpp"

namespace tarnel_fe::sketch {

namespace {

using ombric_sketch::editor::Editor;
using ombric_sketch::editor::Selection;
using ombric_sketch::editor::Tool;
using ombric_sketch::editor::catalog::Availability;
using ombric_sketch::editor::host::Command;
using ombric_sketch::editor::host::ConstraintKind;
using ombric_sketch::model::Constraint;
using ombric_sketch::model::Entity;
namespace ac = state::action;

// Ties a key to the catalogue label it stands for. `also` holds up to two further labels for the
// same key; an unused slot is an empty view, which row_matches skips.
struct RelationRow {
  std::string_view key;
  std::string_view label;
  std::array<std::string_view, 2> also;
};
// The row order is the order keymapped returns and so the order the picks' verbs are listed in.
// find_verbs places its own verbs relative to the keys "I", "K", "M" and Delete, so changing a key
// here also changes where those land.
constexpr std::array<RelationRow, 13> kRelationRows{{
    {"H", "Horizontal", {}},
    {"V", "Vertical", {}},
    {"B", "Parallel", {}},
    {"\u21e7B", "Perpendicular", {}},
    {"I", "Coincident (Concentric on two circles)", {"Concentric", "Collinear"}},
    {"\u21e7I", "Midpoint", {}},
    {"G", "Tangent", {}},
    {"E", "Equal", {}},
    {"M", "Mirror / Symmetric", {"Symmetric", {}}},
    {"K", "Fix", {}},
    {"\u232b", "Delete", {}},
    {"\u2325D", "Driven \u2194 driving", {}},
    {"\u2325U", "Unlink", {}},
}};

constexpr auto& kKindLabels = RELATION_LABELS;

// The numbers are positions in kKindLabels, which find_verbs also casts to ConstraintKind, so this
// list has to follow any reordering there. find_verbs leaves these kinds out once a verb keyed "I"
// is listed.
bool coincident_family(std::size_t kind) {
  return kind == 2 || kind == 9 || kind == 11 || kind == 12 || kind == 13 || kind == 18;
}

// `more` looks a label up here by exact text and arms it by that label. The stated size has to
// match the rows: an extra row fails to compile, while a dropped one leaves a blank entry at the
// end.
const std::array<NamedTool, 25> kNamedTools{{
    {"Mirror", Tool::Mirror},
    {"Slot", Tool::StraightSlot},
    {"Sketch fillet", Tool::Fillet},
    {"Sketch chamfer", Tool::Chamfer},
    {"Centerline", Tool::Centerline},
    {"Polygon", Tool::Polygon},
    {"Spline", Tool::Spline},
    {"Split", Tool::Trim},
    {"Horizontal ordinate", Tool::HorizontalOrdinate},
    {"Vertical ordinate", Tool::VerticalOrdinate},
    {"3-point rectangle", Tool::ThreePointRectangle},
    {"3-point centre rectangle", Tool::ThreePointCenterRectangle},
    {"Parallelogram", Tool::Parallelogram},
    {"Perimeter circle", Tool::ThreePointCircle},
    {"Centrepoint arc", Tool::CenterpointArc},
    {"Centrepoint slot", Tool::CenterSlot},
    {"Arc slot", Tool::ArcSlot},
    {"Ellipse", Tool::Ellipse},
    {"Partial ellipse", Tool::PartialEllipse},
    {"Control-point spline", Tool::ControlPointSpline},
    {"Linear sketch pattern", Tool::LinearPattern},
    {"Circular sketch pattern", Tool::CircularPattern},
    {"Move entities", Tool::Move},
    {"Stretch entities", Tool::Stretch},
    {"Calibrate picture", Tool::CalibratePicture},
}};

// `more` sends the label in its action, not the command, so whatever handles that action has to
// find the row again by the same text, as one_shot does.
const std::array<OneShot, 11> kOneShots{{
    {"Fully Define", Command{Command::FullyDefine{}}},
    {"Check sketch", Command{Command::CheckForFeature{}}},
    {"Show open ends", Command{Command::OpenEnds{}}},
    {"Close gaps", Command{Command::CloseGaps{}}},
    {"Select all", Command{Command::SelectAll{}}},
    {"Select other", Command{Command::SelectOther{}}},
    {"Flip arc", Command{Command::FlipArc{}}},
    {"Replace with arc", Command{Command::ReplaceWithArc{}}},
    {"Copy", Command{Command::Copy{}}},
    {"Cut", Command{Command::Cut{}}},
    {"Paste", Command{Command::Paste{}}},
}};

// A tool label with the reason `more` returns in place of arming it. The reason is used only while
// the sketch has no entities at all; a single entity of whatever kind is enough to let the tool
// through.
struct NeedsCurves {
  std::string_view tool;
  std::string_view reason;
};
constexpr std::array<NeedsCurves, 9> kNeedsCurves{{
    {"Mirror", "Needs entities to mirror \u00b7 none yet"},
    {"Dynamic mirror", "Needs a line to mirror about \u00b7 none yet"},
    {"Sketch fillet", "Needs corners to fillet \u00b7 none yet"},
    {"Sketch chamfer", "Needs corners to chamfer \u00b7 none yet"},
    {"Split", "Needs curves to split \u00b7 none yet"},
    {"Linear sketch pattern", "Needs entities to pattern \u00b7 none yet"},
    {"Circular sketch pattern", "Needs entities to pattern \u00b7 none yet"},
    {"Move entities", "Needs entities to move \u00b7 none yet"},
    {"Stretch entities", "Needs entities to stretch \u00b7 none yet"},
}};

// These labels are tested before the check for an empty sketch, so `more` arms them with nothing
// drawn.
constexpr std::array<std::string_view, 4> kArmedByTitle{"Text", "Conic", "Parabola", "Midpoint line"};
// Like the titles above, these skip the empty sketch check, but `more` sends them as commands to
// run and not as tools to arm.
constexpr std::array<std::string_view, 6> kRunByLabel{"Explode text",     "Text along line",   "Vertical chain",
                                                      "Horizontal chain", "Vertical baseline", "Horizontal baseline"};
// These run too, but are tested after kNeedsCurves. That order is what gives "Dynamic mirror" its
// reason on an empty sketch; moved ahead of that check it would run instead.
constexpr std::array<std::string_view, 4> kRunAlso{"Coradial", "Curvature", "Explode group", "Dynamic mirror"};

// Shown when `adding` succeeds but keeps no relation, which means none of them took away a degree
// of freedom.
constexpr std::string_view kHolds = "The sketch already holds this";
constexpr std::string_view kConflicts = "It would conflict with the sketch's relations or dimensions";

template <class T>
bool listed_in(const T& list, std::string_view word) {
  return std::ranges::find(list, word) != list.end();
}

// A verb with its command while the list is built.
struct VerbPair {
  // Moved out into the final list by find_verbs, so the pair is spent afterwards.
  SketchVerb verb;
  // Empty for the Fix verb and for verbs that stand for several relations, as no single command
  // covers those. dimension_verbs compares it to find the driven toggle.
  std::optional<Command> command;
};

// Where a verb goes: before the first verb keyed one of `keys`, else at the end.
std::size_t before_first(const std::vector<VerbPair>& list, std::initializer_list<std::string_view> keys) {
  // The list's order decides, not the order of `keys`. For H, K, Delete and the keys Delete and K
  // the result is 1, the place of K, because K comes first in the list.
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto& key = list[i].verb.key;
    if (key && std::ranges::find(keys, std::string_view(*key)) != keys.end()) return i;
  }
  return list.size();
}

bool has_key(const std::vector<VerbPair>& list, std::string_view key) {
  return std::ranges::any_of(list, [&](const VerbPair& p) { return p.verb.key && *p.verb.key == key; });
}

// An empty key turns into no key at all, so later tests for "I" or "M" can't meet a blank one.
// `why` is the reason the verb can't run now; without it the verb is offered as ready.
SketchVerb sketch_verb_of(std::string_view key, std::string label, std::optional<std::string> why = std::nullopt) {
  return SketchVerb{.why = std::move(why),
                    .key = key.empty() ? std::nullopt : std::optional<std::string>(key),
                    .label = std::move(label)};
}

// Null when nothing is focused, and also when the focused id finds no constraint, so callers have
// one test to make for both.
const Constraint* focused_constraint(const Editor& editor) {
  return editor.focus ? editor.sketch.constraints.get(*editor.focus) : nullptr;
}

// The matching catalogue label for a row: itself, a first word followed by a blank, or an alternative.
bool row_matches(const RelationRow& row, std::string_view entry) {
  if (entry == row.label) return true;
  // "Mirror" matches "Mirror / Symmetric" because the character at index 6 is a blank, while "Mir"
  // fails on the "r" at index 3. The size test comes first to keep that index inside the label.
  if (row.label.size() > entry.size() && row.label.starts_with(entry) && row.label[entry.size()] == ' ') return true;
  // Without the empty test, an unused slot would match a catalogue entry with an empty label.
  return std::ranges::any_of(row.also, [&](std::string_view a) { return !a.empty() && a == entry; });
}

// The verbs of a focused dimension with nothing else picked.
std::vector<SketchVerb> dimension_verbs(const Editor& editor, std::uint64_t id, const Constraint& dimension,
                                        const std::vector<VerbPair>& so_far) {
  // The order of the pushes is the order shown. This list replaces the general one, taking only
  // the driven toggle from what was gathered so far.
  std::vector<SketchVerb> out;
  out.push_back(sketch_verb_of("\u23ce", "Edit Value\u2026"));
  const Command toggle{Command::ToggleDriven{id}};
  // The toggle is found by its command and not by its label, so the catalogue's own wording and
  // reason carry over. If the catalogue offered no such command for this dimension, the row is
  // simply absent.
  for (const VerbPair& p : so_far) {
    if (p.command == toggle) out.push_back(p.verb);
  }
  // At most one of these two rows appears, since a constraint holds one kind at a time.
  if (dimension.as<Constraint::Radius>() != nullptr) out.push_back(sketch_verb_of("", "Show as Diameter"));
  if (dimension.as<Constraint::Diameter>() != nullptr) out.push_back(sketch_verb_of("", "Show as Radius"));
  out.push_back(sketch_verb_of("", "Rename\u2026"));
  std::optional<std::string> why;
  // The formula is tested first, so a dimension that is driven and also has an expression reports
  // the formula. With neither, `why` stays empty and the row can run.
  if (editor.sketch.expressions.get(id) != nullptr) {
    why = "It follows a formula already \u00b7 its parameters are in the table";
  } else if (editor.sketch.driven.contains(id)) {
    why = "A driven dimension measures \u00b7 make it driving first (\u2325D)";
  }
  out.push_back(sketch_verb_of("", "Make Parameter\u2026", std::move(why)));
  out.push_back(sketch_verb_of("\u232b", "Delete"));
  return out;
}

// An id that finds no entity counts as not a line, so `many` turns down a pick that no longer
// resolves.
bool curve_is_line(const ombric_sketch::model::Sketch& sketch, std::uint64_t id) {
  const Entity* e = sketch.entities.get(id);
  return e != nullptr && e->as<Entity::Line>() != nullptr;
}
// Circles and arcs count alike, which lets `many` offer Equal over a mix of the two.
bool curve_is_round(const ombric_sketch::model::Sketch& sketch, std::uint64_t id) {
  const Entity* e = sketch.entities.get(id);
  return e != nullptr && (e->as<Entity::Circle>() != nullptr || e->as<Entity::Arc>() != nullptr);
}


}  // namespace

std::span<const NamedTool> named_tools() { return kNamedTools; }
std::span<const OneShot> one_shots() { return kOneShots; }

std::optional<OneShot> one_shot(std::string_view label) {
  for (const OneShot& row : kOneShots) {
    if (row.label == label) return row;
  }
  return std::nullopt;
}

// Returns a view with the same text as `label` but with storage that lasts for the program, so an
// action can hold it after the caller's string is gone. The fixed tables are searched first, and
// only a label found in none of them is copied into the set.
std::string_view kept_label(std::string_view label) {
  for (const RelationRow& row : kRelationRows) {
    if (row.label == label) return row.label;
    for (const std::string_view a : row.also) {
      if (a == label) return a;
    }
  }
  for (const std::string_view k : kKindLabels) {
    if (k == label) return k;
  }
  for (const NamedTool& t : kNamedTools) {
    if (t.label == label) return t.label;
  }
  for (const OneShot& o : kOneShots) {
    if (o.label == label) return o.label;
  }
  for (const auto* list : {&kArmedByTitle, &kRunAlso}) {
    for (const std::string_view k : *list) {
      if (k == label) return k;
    }
  }
  for (const std::string_view k : kRunByLabel) {
    if (k == label) return k;
  }
  // Other labels (the catalogue's, the text and fix verbs') are kept once each for the program's life.
  static std::set<std::string, std::less<>> kept;
  // The transparent comparator finds a view without building a string first. Set nodes don't move
  // when others are added, so views handed out earlier stay valid; entries must not be erased.
  const auto at = kept.find(label);
  if (at != kept.end()) return *at;
  return *kept.emplace(label).first;
}

// Walks the key rows and not the catalogue, so the result keeps the row order, and a key with no
// matching entry is left out.
std::vector<Keymapped> keymapped(const Editor& editor) {
  const auto catalog = editor.catalog();
  std::vector<Keymapped> out;
  for (const RelationRow& row : kRelationRows) {
    const auto entry = std::ranges::find_if(*catalog, [&](const auto& spec) { return row_matches(row, spec.label); });
    if (entry == catalog->end()) continue;
    // Ready and Adds both count as able to run. In other states the verb is kept with the
    // catalogue's reason, if it gives one, and an Unavailable one is also marked hidden.
    const bool runs = entry->state == Availability::Ready || entry->state == Availability::Adds;
    std::optional<std::string> why;
    if (!runs && entry->reason) why = *entry->reason;
    // The label comes from the catalogue entry, not from the row, so the "I" key reads
    // "Concentric" when that is the entry that matched.
    out.push_back(Keymapped{.verb = sketch_verb_of(row.key, std::string(entry->label), std::move(why)),
                            .command = entry->command,
                            .hidden = entry->state == Availability::Unavailable});
  }
  return out;
}

// Builds one relation per line for H and V, or a set of Equal relations, when more curves are
// picked than a single relation covers. No value means the key has no such reading; whether the
// relations would hold is left to `adding`.
std::optional<std::pair<std::string_view, std::vector<Constraint>>> many(const Editor& editor, std::string_view key) {
  // One picked point is enough to rule out every key here.
  if (std::ranges::any_of(editor.selection, [](const Selection& s) { return s.is_point(); })) return std::nullopt;
  const std::vector<std::uint64_t> picked = selected_curves(editor.selection);
  const auto& sketch = editor.sketch;
  // This is true for an empty pick as well, so the size tests below are what reject that case.
  const bool lines = std::ranges::all_of(picked, [&](std::uint64_t id) { return curve_is_line(sketch, id); });
  std::vector<Constraint> out;
  if (key == "H" || key == "V") {
    // A single line is left to the catalogue's own verb, which find_verbs has listed already.
    if (picked.size() < 2 || !lines) return std::nullopt;
    for (const std::uint64_t id : picked) {
      out.push_back(key == "H" ? Constraint{Constraint::Horizontal{.line = id}} : Constraint{Constraint::Vertical{.line = id}});
    }
    return std::pair{key == "H" ? std::string_view("Horizontal") : std::string_view("Vertical"), std::move(out)};
  }
  if (key == "E") {
    // The picks must be all lines or all round; one line among circles makes both tests false.
    const bool rounds = std::ranges::all_of(picked, [&](std::uint64_t id) { return curve_is_round(sketch, id); });
    // Equal relates two curves, so a pair is left to the ordinary verb and this starts at three.
    if (picked.size() < 3 || !(lines || rounds)) return std::nullopt;
    // Each later curve is tied to the first, so picks a, b and c give a = b and a = c: one
    // relation fewer than there are curves.
    for (std::size_t i = 1; i < picked.size(); ++i) {
      out.push_back(Constraint{Constraint::Equal{.a = picked.front(), .b = picked[i]}});
    }
    return std::pair{std::string_view("Equal"), std::move(out)};
  }
  return std::nullopt;
}

// Tries the relations one after another on a copy and returns those that add something, leaving
// `sketch` unchanged. The first one refused or unsolvable ends the whole attempt with an error,
// and the ones kept so far are dropped. Each relation costs two solves, which is one reason
// `verbs` remembers its result.
std::expected<std::vector<Constraint>, std::string> adding(const ombric_sketch::model::Sketch& sketch,
                                                           std::span<const Constraint> relations) {
  using ombric_sketch::editor::EDIT_ITERATIONS;
  using ombric_sketch::editor::EDIT_TOLERANCE;
  ombric_sketch::model::Sketch working = sketch;
  std::vector<Constraint> kept;
  for (const Constraint& relation : relations) {
    // The baseline is solved on its own copy, so measuring it doesn't alter `working`, from which
    // the trial below also starts.
    ombric_sketch::model::Sketch now = working;
    const auto before = ombric_sketch::solver::solve(now, EDIT_ITERATIONS, EDIT_TOLERANCE);
    ombric_sketch::model::Sketch next = working;
    if (auto added = next.add_constraint(relation); !added) return std::unexpected(std::move(added.error()));
    const auto after = ombric_sketch::solver::solve(next, EDIT_ITERATIONS, EDIT_TOLERANCE);
    // A trial that doesn't solve is reported as a conflict, whatever stopped the solver within its
    // iterations and tolerance.
    if (!after.solved()) return std::unexpected(std::string(kConflicts));
    // A relation counts only if it removes freedom: going from 6 degrees to 5 keeps it, while 6 to
    // 6 means the sketch holds it already and it is skipped. Later relations are then weighed on
    // top of the ones kept.
    if (after.degrees_of_freedom < before.degrees_of_freedom) {
      working = std::move(next);
      kept.push_back(relation);
    }
  }
  return kept;
}

std::vector<SketchVerb> find_verbs(const Editor& editor) {
  // 1.
  if (editor.selection.empty() && !editor.focus) return {};
  // While a dimension value is being entered no verb is offered, whatever is picked.
  if (editor.dimension_entry()) return {};
  // 2.
  const Constraint* focus = focused_constraint(editor);
  // A focused relation offers just Delete, even if curves are picked too. Past this point a
  // non-null focus is a dimension, which step 8 relies on.
  if (focus != nullptr && !focus->is_dimension()) return {sketch_verb_of("\u232b", "Delete")};
  // 3.
  std::vector<VerbPair> list;
  for (auto& k : keymapped(editor)) {
    // The catalogue's Fix is skipped because fix_verb supplies the row in the next step; keeping
    // both would list it twice.
    if (k.hidden || k.verb.label == "Fix") continue;
    list.push_back(VerbPair{std::move(k.verb), std::move(k.command)});
  }
  // 4.
  if (auto fix = fix_verb(editor)) {
    // Placed ahead of Delete, or at the end when the list has no Delete.
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(before_first(list, {"\u232b"})), VerbPair{std::move(*fix), std::nullopt});
  }
  // 5-6.
  for (const char key : {'I', 'M'}) {
    const std::string_view k = key == 'I' ? "I" : "M";
    // A verb the catalogue already gave for the key wins; the reading only fills a gap.
    if (has_key(list, k)) continue;
    if (auto reading = relation_reading(editor, key)) {
      VerbPair made{sketch_verb_of(k, std::move(reading->label)), Command{Command::Relation{reading->relation}}};
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(before_first(list, {"\u232b", "K"})), std::move(made));
    }
  }
  // 7.
  for (const std::string_view key : {std::string_view("H"), std::string_view("V"), std::string_view("E")}) {
    auto found = many(editor, key);
    if (!found) continue;
    std::optional<std::string> why;
    // Done when the list is built, so a verb that can't run is shown with its reason beforehand.
    // An error gives the solver's or the sketch's message, and an empty result says the relations
    // hold already.
    auto weighed = adding(editor.sketch, found->second);
    if (!weighed) {
      why = std::move(weighed.error());
    } else if (weighed->empty()) {
      why = std::string(kHolds);
    }
    SketchVerb made = sketch_verb_of(key, std::string(found->first), std::move(why));
    const auto same = std::ranges::find_if(list, [&](const VerbPair& p) { return p.verb.key && *p.verb.key == key; });
    if (same != list.end()) {
      // The catalogue's row is overwritten where it stands, so the key keeps its place and isn't
      // listed twice.
      same->verb = std::move(made);
      // The old command was for the catalogue's single reading and no longer fits a verb that
      // covers all the picks.
      same->command.reset();
    } else {
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(before_first(list, {"\u232b", "I", "K", "M"})),
                  VerbPair{std::move(made), std::nullopt});
    }
  }
  // 8.
  if (focus != nullptr && editor.selection.empty()) return dimension_verbs(editor, *editor.focus, *focus, list);
  // 9.
  std::vector<SketchVerb> out;
  out.reserve(list.size());
  for (VerbPair& p : list) out.push_back(std::move(p.verb));
  // 10.
  const bool keyed_i = std::ranges::any_of(out, [](const SketchVerb& v) { return v.key == "I"; });
  // Read before the loop below starts adding to `out`; that loop adds only unkeyed verbs, so the
  // two flags stay right throughout.
  const bool keyed_m = std::ranges::any_of(out, [](const SketchVerb& v) { return v.key == "M"; });
  // Adds the relation kinds that have no key row yet. The index is used both for the label and as
  // the ConstraintKind, so the two have to stay in the same order.
  for (std::size_t kind = 0; kind < kKindLabels.size(); ++kind) {
    const std::string_view label = kKindLabels[kind];
    if (label == "Angle" || label == "Arc length" || label == "Fix") continue;
    if (keyed_i && coincident_family(kind)) continue;
    if (keyed_m && label == "Symmetric") continue;
    // The label test stops a kind from appearing beside a keyed verb of the same name.
    if (std::ranges::any_of(out, [&](const SketchVerb& v) { return v.label == label; })) continue;
    const auto state = editor.relation_availability(static_cast<ConstraintKind>(kind));
    // Unkeyed kinds are listed only when they can run; unlike the keyed rows, they are never shown
    // with a reason.
    if (state == Availability::Ready || state == Availability::Adds) out.push_back(sketch_verb_of("", std::string(label)));
  }
  // 11.
  for (auto& v : text::verbs(editor)) out.push_back(std::move(v));
  for (auto& v : dims::verbs(editor)) out.push_back(std::move(v));
  return out;
}

// Keeps the last list in one slot on the app state, so repeated calls with nothing changed avoid
// the solves in find_verbs. Without an open sketch session it returns an empty list and leaves the
// slot alone.
std::vector<SketchVerb> verbs(const state::AppState& app) {
  // 1.
  const auto* open = session(app);
  if (open == nullptr) return {};
  const Editor& editor = open->editor;
  // 2.
  VerbsKey key{.focus = editor.focus,
               .picks = editor.selection,
               .doc = app.front_doc()->id,
               .revision = editor.revision,
               .entry = editor.value_edit.has_value(),
               .tool = editor.tool};
  auto& cell = app.sketches.memo.verbs;
  // The stored list is right only while the key covers whatever find_verbs reads. A new input
  // there needs either a field in the key or a change of the revision. Going from one document to
  // another and back builds the list each time, as there is one slot.
  if (cell && cell->first == key) return cell->second;
  // 3.
  cell.emplace(std::move(key), find_verbs(editor));
  return cell->second;
}

// Answers with an action to send, a string saying why the tool can't be used yet, or monostate
// when there is no session or the label is unknown. The tests run in order and the first match
// wins, so a label in two tables follows the earlier one.
More more(const state::AppState& app, std::string_view label) {
  const auto* open = session(app);
  if (open == nullptr) return std::monostate{};
  // Both helpers pass the label through kept_label, so the action doesn't depend on the caller's
  // text staying alive.
  const auto arm = [&](std::string_view l) { return More{ac::Action{ac::Arm{kept_label(l)}}}; };
  const auto run = [&](std::string_view l) { return More{ac::Action{ac::SketchCommand{kept_label(l)}}}; };
  // 1-2.
  if (listed_in(kArmedByTitle, label)) return arm(label);
  // 3.
  if (listed_in(kRunByLabel, label)) return run(label);
  // 4. The card's turn or scale row of the picked curves, opened for typing.
  if (label == "Rotate entities" || label == "Scale entities") {
    const bool turn = label == "Rotate entities";
    // The row is opened only if the card would list it for the current picks; otherwise the answer
    // says what to pick.
    const auto rows = selection_values(app);
    const bool offered = std::ranges::any_of(rows, [&](const ValueRow& row) {
      return turn ? std::holds_alternative<state::document::SketchRotate>(row.kind)
                  : std::holds_alternative<state::document::SketchScale>(row.kind);
    });
    if (offered) {
      const state::document::SketchValue row = turn ? state::document::SketchValue{state::document::SketchRotate{}}
                                                    : state::document::SketchValue{state::document::SketchScale{}};
      return More{ac::Action{ac::OpenValue{state::document::Target{state::document::target::Sketch{row}}}}};
    }
    return std::string(turn ? "Pick the curves to turn first" : "Pick the curves to scale first");
  }
  // Counts all entities in the sketch, not the picked ones.
  const bool curves = !open->editor.sketch.entities.empty();
  // 5.
  if (label == "Select all" && !curves) return std::string("The sketch has nothing drawn to select");
  // 6.
  if (const auto shot = one_shot(label)) return run(shot->label);
  // 7.
  if (!curves) {
    // A tool not listed here goes on to the later tests, even with nothing drawn.
    for (const NeedsCurves& row : kNeedsCurves) {
      if (row.tool == label) return std::string(row.reason);
    }
  }
  // 8.
  if (listed_in(kRunAlso, label)) return run(label);
  // 9.
  if (std::ranges::any_of(kNamedTools, [&](const NamedTool& t) { return t.label == label; })) return arm(label);
  // 10.
  const auto catalog = open->editor.catalog();
  // An entry without a command doesn't count, so its label falls through to monostate.
  if (std::ranges::any_of(*catalog, [&](const auto& spec) { return spec.label == label && spec.command; })) {
    return arm(label);
  }
  // 11.
  return std::monostate{};
}

// No value means there is no sketch session. With one, the same five rows come back each time, and
// a row that can't run carries its reason.
std::optional<std::vector<state::EditRow>> edit_rows(const state::AppState& app) {
  const auto* open = session(app);
  if (open == nullptr) return std::nullopt;
  const Editor& editor = open->editor;
  // Cut and Copy need picked curves, while Delete below accepts any selection, so picking only
  // points enables Delete alone among the three.
  const bool curves = !selected_curves(editor.selection).empty();
  const auto row = [](std::string_view key, bool can, std::string_view reason) {
    return state::EditRow{std::string(key), can ? std::nullopt : std::optional<std::string>(reason)};
  };
  return std::vector<state::EditRow>{
      row("Cut", curves, "Pick the curves first"),
      row("Copy", curves, "Pick the curves first"),
      row("Paste", editor.clipboard.has_value(), "Copy curves first (\u2318C)"),
      row("Delete", !editor.selection.empty(), "Pick what to delete first"),
      row("Select all", !editor.sketch.entities.empty(), "Nothing is drawn yet"),
  };
}

// Cuts a label down to its leading name: "Coincident (Concentric on two circles)" gives
// "Coincident" and "Mirror / Symmetric" gives "Mirror". A label with neither mark comes back
// whole. The result is a view into the argument and lives no longer than it does.
std::string_view verb_word(std::string_view label) {
  if (const auto at = label.find(" ("); at != std::string_view::npos) label = label.substr(0, at);
  if (const auto at = label.find(" / "); at != std::string_view::npos) label = label.substr(0, at);
  return label;
}

// Strips a message of its closing full stops and of a leading repeat of the label. For the label
// "Equal", "equal: pick two lines." becomes "pick two lines".
std::string own_words(std::string_view label, std::string_view message) {
  std::string_view m = base::trim(message);
  while (m.ends_with('.')) m.remove_suffix(1);
  if (const auto at = m.find(": "); at != std::string_view::npos) {
    // Folds only the letters A to Z and leaves other bytes as they are, so the comparison doesn't
    // depend on the locale.
    const auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    const std::string_view prefix = m.substr(0, at);
    // A prefix that differs from the label is part of the message and stays, colon included.
    if (std::ranges::equal(prefix, label, [&](char a, char b) { return low(a) == low(b); })) {
      return std::string(m.substr(at + 2));
    }
  }
  return std::string(m);
}

}  // namespace tarnel_fe::sketch
