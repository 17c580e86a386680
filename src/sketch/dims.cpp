// Dimension operations of sketch mode: suggestions kept one at a time, the baseline and chain verbs, arc
// conditions, renaming, the driven toggle's news, the canvas menu of the focused relation and a dimension of
// a finished sketch set from the model view.
#include "tarnel_fe/sketch/dims.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "base/white_space.hpp"
#include "ombric_core/sketch_mode.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/editor.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/params.hpp"
#include "tarnel_fe/sketch/history.hpp"
#include "tarnel_fe/sketch/io.hpp"
#include "tarnel_fe/sketch/names.hpp"
#include "tarnel_fe/sketch/pointer.hpp"
#include "tarnel_fe/sketch/readings.hpp"
#include "tarnel_fe/sketch/summary.hpp"
#include "tarnel_fe/sketch/verbs.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"

namespace tarnel_fe::sketch::dims {

namespace {

using ombric_sketch::editor::Editor;
using ombric_sketch::editor::Selection;
using ombric_sketch::model::ArcCondition;
using ombric_sketch::model::Constraint;

constexpr std::string_view kDimsDot = " \u00b7 ";
constexpr std::string_view kSuggest = "Suggest dimensions";
constexpr std::string_view kMeasureTo = "Measure to";

// One row of the verb table: run finds the row by its label, and the two flags then pick the
// editor call and its direction.
struct DimensionVerb {
  std::string_view label;
  bool vertical;
  bool baseline;
};
constexpr std::array<DimensionVerb, 4> kDimVerbs{{
    {HORIZONTAL_BASELINE, false, true},
    {VERTICAL_BASELINE, true, true},
    {HORIZONTAL_CHAIN, false, false},
    {VERTICAL_CHAIN, true, false},
}};

// The stored byte of a choice (0 centre, 1 near, 2 far), and the choice of a stored byte.
std::optional<ArcCondition> stored_of(unsigned choice) {
  // Anything above 1 maps to Max, so callers clamp the choice first when they also use it as an
  // index.
  if (choice == 0) return std::nullopt;
  return choice == 1 ? ArcCondition::Min : ArcCondition::Max;
}
std::uint8_t choice_of(const std::optional<ArcCondition>& stored) {
  if (!stored) return 0;
  return *stored == ArcCondition::Min ? 1 : 2;
}

// The pointer leads into the editor's own sketch, so it holds only until that sketch changes. Null
// covers three cases: no focus, a focused id that no longer exists, and a focused relation that
// isn't a dimension.
const Constraint* focused_dimension(const Editor& editor) {
  if (!editor.focus) return nullptr;
  const Constraint* c = editor.sketch.constraints.get(*editor.focus);
  return c != nullptr && c->is_dimension() ? c : nullptr;
}

}  // namespace

// Hands out a copy of the cached list, so a caller can go on reading it after the editor has
// changed; without an open session the list is empty.
std::vector<ombric_sketch::editor::view::DimensionPreview> suggestions(state::AppState& app) {
  auto* open = session_mut(app);
  if (open == nullptr) return {};
  // The canvas's ghosts read the same cache, keyed by the editor's change count.
  return *draw::suggestions(open->editor);
}

void accept(state::AppState& app, std::size_t index) {
  // 1.
  const auto offered = suggestions(app);
  // The index refers to the list as it stands now. A click on a row that has since gone, such as
  // index 3 in a list of 3, is dropped without a message.
  if (index >= offered.size()) return;
  // 2.
  const Constraint dimension = offered[index].constraint;
  note(app);
  // The session is looked up only after note has run, and the chosen constraint was copied before
  // it, so nothing here relies on a pointer taken earlier.
  auto* open = session_mut(app);
  if (open == nullptr) return;
  // 3.
  if (auto kept = open->editor.accept_suggestion(dimension); !kept) {
    app.refuse(std::string(kSuggest) + std::string(kDimsDot) + kept.error());
    return;
  }
  // 4.
  note(app);
  // The list is read again after the suggestion was accepted, so the number shown is what is
  // offered now and not the old size less one.
  const std::size_t more = suggestions(app).size();
  app.flash(std::string(kSuggest) + std::string(kDimsDot) + "kept" + std::string(kDimsDot) + std::to_string(more) + " more offered");
}

// Returns the point ids in the order they were picked, which matters because the first one serves
// as the base. A single pick, or a mixed one such as two points and a line, gives nullopt as a
// whole; the points in it aren't filtered out.
std::optional<std::vector<std::uint64_t>> picked_points(std::span<const Selection> picks) {
  if (picks.size() < 2 || !std::ranges::all_of(picks, [](const Selection& s) { return s.is_point(); })) {
    return std::nullopt;
  }
  std::vector<std::uint64_t> out;
  out.reserve(picks.size());
  for (const Selection& s : picks) out.push_back(s.id);
  return out;
}

// Offers all four verbs or none, using the same picked_points test that run repeats before it
// acts.
std::vector<SketchVerb> verbs(const Editor& editor) {
  if (!picked_points(editor.selection)) return {};
  std::vector<SketchVerb> out;
  for (const DimensionVerb& v : kDimVerbs) out.push_back(SketchVerb{.why = std::nullopt, .key = std::nullopt, .label = std::string(v.label)});
  return out;
}

void run(state::AppState& app, std::string_view label) {
  // 1.
  const auto verb = std::ranges::find(kDimVerbs, label, &DimensionVerb::label);
  // An unknown label ends here, before note is called, so it leaves no trace in the history or on
  // screen.
  if (verb == kDimVerbs.end()) return;
  // 2.
  note(app);
  auto* open = session_mut(app);
  if (open == nullptr) return;
  Editor& editor = open->editor;
  // 3.
  const auto points = picked_points(editor.selection);
  // The selection is checked again because run takes only a label and can't assume that verbs
  // offered it for the present picks.
  if (!points) {
    app.refuse(std::string(label) + std::string(kDimsDot) + "pick two points or more, the base first");
    return;
  }
  // 4.
  const auto added = verb->baseline ? editor.add_baseline_dimensions(*points, verb->vertical)
                                    : editor.add_chain_dimensions(*points, verb->vertical);
  // 5.
  if (!added) {
    app.refuse(std::string(label) + std::string(kDimsDot) + added.error());
    return;
  }
  // The labelled note comes only after success; a refused verb returns above without one.
  note(app, std::string(label));
}

std::optional<ArcRows> arc_conditions(const state::AppState& app) {
  // 1.
  const auto* open = session(app);
  if (open == nullptr) return std::nullopt;
  const Editor& editor = open->editor;
  // A non-null focused dimension also guarantees that editor.focus holds a value, which the
  // dereferences below rely on. With anything selected there are no rows, even if a dimension has
  // the focus.
  if (focused_dimension(editor) == nullptr || !editor.selection.empty()) return std::nullopt;
  // 2.
  const auto ends = editor.sketch.arc_ends(*editor.focus);
  if (!ends) return std::nullopt;
  // 3.
  const auto labels = ordinals(editor);
  ArcRows out{.dimension = *editor.focus, .rows = {}};
  for (const auto& [entity, stored] : *ends) {
    std::string label;
    // Without any ordinals a row is named by noun and raw id. When ordinals exist but lack this
    // entity, the sketch's own label for it is used instead.
    if (!labels.empty()) {
      const auto* named = labels.get(entity);
      label = named != nullptr ? *named : editor.sketch.entity_label(entity);
    } else {
      label = std::string(editor.sketch.entity_noun(entity)) + " " + std::to_string(entity);
    }
    out.rows.push_back(ArcRow{.label = std::move(label), .entity = entity, .choice = choice_of(stored)});
  }
  // 4.
  return out;
}

void set_arc_condition(state::AppState& app, std::uint64_t dimension, std::uint64_t entity, unsigned choice) {
  // 1.
  choice = std::min(choice, 2u);
  const auto stored = stored_of(choice);
  // 2.
  if (const auto* open = session(app)) {
    if (const auto ends = open->editor.sketch.arc_ends(dimension)) {
      // Choosing the value an end already has returns before note, so a repeated click adds
      // nothing. An entity that isn't among the ends passes on, and the editor decides about it.
      const bool held = std::ranges::any_of(*ends, [&](const auto& end) { return end.first == entity && end.second == stored; });
      if (held) return;
    }
  }
  // 3.
  note(app);
  auto* open = session_mut(app);
  if (open == nullptr) return;
  // 4.
  if (auto set = open->editor.set_arc_condition_on(dimension, entity, stored); !set) {
    app.refuse(std::string(kMeasureTo) + std::string(kDimsDot) + set.error());
    return;
  }
  // arc_conditions reads its rows from the focused dimension, so the focus is put on the one just
  // changed.
  open->editor.focus = dimension;
  note(app, std::string(kMeasureTo) + " " + std::string(ARC_CHOICES[choice]));
}

}  // namespace tarnel_fe::sketch::dims

namespace tarnel_fe::sketch {

namespace {

// The constant of the same name above belongs to the nested dims namespace and can't be seen from
// here.
constexpr std::string_view kDimsDot = " \u00b7 ";

}  // namespace

// Closes a pending rename or carries it out. No name means cancel, and an unchanged name just
// closes it; a refused name leaves the rename pending, so another can be tried. A rename that
// belongs to a document other than the front one is left alone.
void rename_dimension(state::AppState& app, std::optional<std::string> name) {
  // 1.
  const auto* doc = app.front_doc();
  // This is a copy, so pending->id stays usable whatever happens to app.sketches.renaming in the
  // meantime.
  const auto pending = app.sketches.renaming;
  if (!pending || doc == nullptr || pending->doc != doc->id) return;
  // 2.
  if (!name) {
    app.sketches.renaming.reset();
    return;
  }
  // 3.
  const std::string wanted(base::trim(*name));
  note(app);
  auto* open = session_mut(app);
  if (open == nullptr) return;
  auto& editor = open->editor;
  // 4.
  const std::string old = props::dimension_name(editor, true, pending->id).value_or("");
  // 5.
  if (wanted == old) {
    app.sketches.renaming.reset();
    return;
  }
  // 6.
  auto done = io::transact(
      editor,
      [&](ombric_sketch::model::Sketch& work) { return work.set_dimension_name(pending->id, wanted); },
      true);
  // 8.
  if (!done) {
    app.refuse("Rename " + old + std::string(kDimsDot) + done.error());
    return;
  }
  // 7.
  app.sketches.renaming.reset();
  note(app, "Rename " + old + " to " + wanted);
}

// Builds the message from the state after the toggle: a dimension found in driven has just become
// a reference, otherwise it drives again. Nullopt means that there is no name or reading to show.
std::optional<std::string> driven_news(const ombric_sketch::editor::Editor& editor, std::uint64_t dimension) {
  // 1.
  auto name = props::dimension_name(editor, true, dimension);
  if (!name) return std::nullopt;
  // 2.
  auto read = reading_named(editor, dimension, *name);
  if (!read) return std::nullopt;
  // 3.
  if (editor.sketch.driven.contains(dimension)) {
    // The value is what follows the name in the reading. With the name "Width" and the reading
    // "Width 40 mm", the rest trims to "40 mm" and the text starts "Width (40 mm) is a reference
    // now". A reading that doesn't begin with the name can't be split this way.
    if (!read->starts_with(*name)) return std::nullopt;
    const std::string value(base::trim(std::string_view(*read).substr(name->size())));
    return *name + " (" + value + ") is a reference now" + std::string(kDimsDot) + "it drives nothing" + std::string(kDimsDot) +
           "\u2318Z takes it back";
  }
  // 4.
  return *read + " drives again" + std::string(kDimsDot) + "\u2318Z takes it back";
}

std::vector<navigator::menu::Entry> dimension_rows(const state::AppState& app) {
  namespace ac = state::action;
  using navigator::menu::Entry;
  const auto* open = session(app);
  if (open == nullptr) return {};
  const auto& editor = open->editor;
  if (!editor.focus) return {};
  const auto* focused = editor.sketch.constraints.get(*editor.focus);
  if (focused == nullptr) return {};
  // 1.
  if (!focused->is_dimension()) {
    const auto name = relation_name(editor, *editor.focus);
    if (!name) return {};
    return {Entry::item("Delete " + *name, "\u232b", ac::SketchCommand{kept_label("Delete")})};
  }
  // 2.
  if (!editor.selection.empty()) return {};
  std::vector<Entry> out;
  for (const SketchVerb& verb : verbs(app)) {
    // A verb with a reason against it stays visible but dimmed, and the reason is shown in its
    // row.
    if (verb.why) {
      out.push_back(Entry::dimmed(verb.label, std::nullopt, *verb.why));
    } else {
      std::optional<std::string_view> key;
      // An empty key text is treated like no key, so the row gets no blank shortcut.
      if (verb.key && !verb.key->empty()) key = *verb.key;
      out.push_back(Entry::item(verb.label, key, ac::SketchCommand{kept_label(verb.label)}));
    }
  }
  return out;
}

void set_finished_dimension(state::AppState& app, std::uint64_t feature, std::uint64_t dimension,
                            std::optional<std::string> formula, double value) {
  using ombric_sketch::model::Constraint;
  // 1.
  const auto* engine = state::design::design(app);
  // Each lookup from here to the constraint ends quietly when it finds nothing, so a stale feature
  // or dimension id changes nothing.
  if (engine == nullptr) return;
  const auto& part = engine->part();
  const auto at = part.state.find(feature);
  if (!at) return;
  const auto* kind = part.state.features[*at].kind.as<ombric_part::feature::FeatureKind::Sketch>();
  if (kind == nullptr || !kind->sketch) return;
  const auto* constraint = kind->sketch->constraints.get(dimension);
  if (constraint == nullptr) return;
  // 2. An angle is read in degrees, whatever length unit the design has.
  std::string label = part.feature_label(feature) + std::string(kDimsDot);
  label += ombric_core::sketch_mode::quantity(*kind->sketch, *constraint);
  label += ' ';
  if (constraint->as<Constraint::Angle>() != nullptr) {
    // Only the label drops the sign: -30 reads as 30 degrees, while set_dimension below still gets
    // -30.
    label += reading("\u00b0", std::fabs(value));
  } else {
    if (constraint->as<Constraint::Radius>() != nullptr) label += "R";
    if (constraint->as<Constraint::Diameter>() != nullptr) label += "\u2300";
    label += reading("mm", value);
  }
  // 3-10. The design edit step: one part step and one window step when the design changed; a refusal puts
  // the design back as it was.
  const state::design::EditStep step{.label = label, .notice = state::design::news(label)};
  auto done = state::design::edit_part(app, step, [&](ombric_part::part::Part& p) {
    // The view points into formula, which outlives the edit. Without a formula the typed text is
    // nullopt and the plain value stands alone.
    const std::optional<std::string_view> typed = formula ? std::optional<std::string_view>(*formula) : std::nullopt;
    return engine::params::set_dimension(p, feature, dimension, typed, value);
  });
  if (!done) app.toast(std::move(done.error()));
}

}  // namespace tarnel_fe::sketch
