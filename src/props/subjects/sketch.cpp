// The sketch panel of the inspector card and the facts it reads of the open sketch session.
#include "tarnel_fe/sketch/dims.hpp"
#include "tarnel_fe/sketch/offers.hpp"
#include "tarnel_fe/props/subjects/sketch.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <variant>

#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/solver.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/navigator/look.hpp"
#include "tarnel_fe/props/subjects.hpp"
#include "tarnel_fe/sketch/curves.hpp"
#include "tarnel_fe/sketch/names.hpp"
#include "tarnel_fe/sketch/prompt.hpp"
#include "tarnel_fe/sketch/verbs.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/readout.hpp"

namespace tarnel_fe::props::subjects {

namespace {

namespace ac = state::action;
namespace doc_ = state::document;

// How long the blocked sentence of a refused Done stays the hint.
constexpr double kRefusalFlash = 0.6;
// The position in this array is the condition code itself: sketch_tools looks up the current
// end.condition here and sends the same index back in SketchArcCondition, so reordering the texts
// would change what each menu entry commits.
constexpr std::string_view kArcOptions[] = {"Centre", "Near edge", "Far edge"};

Row button(std::string caption, ac::Action action) {
  Row::Button b;
  b.act = Act::app(std::move(action));
  b.caption = std::move(caption);
  return Row{std::move(b)};
}

// Wraps the value twice, as target::Sketch inside Target, so callers pass just the alternative
// they edit, such as SketchRotate{}, and it converts to SketchValue on the way in.
Row sketch_value(doc_::SketchValue value, std::string key, std::string label, double number, expr::Kind kind) {
  return value_row(doc_::Target{doc_::target::Sketch{std::move(value)}}, std::move(key), std::move(label), number, kind);
}

// The sketch's title: the edited row's name, the name typed for it, the tree's name of the re-opened
// feature, else "Sketch <next number>".
std::string title_of(const state::AppState& app, const doc_::Document& doc,
                     const ombric_core::sketch_mode::SketchSession* session) {
  // True only for a session that re-opens an existing feature; it implies that session is non-null
  // and its feature set, which the dereference in the tree lookup relies on.
  const bool kernel = session != nullptr && session->feature;
  // The index is checked against the feature list before it is used, and an unnamed row falls
  // through to the later sources instead of giving a blank title.
  if (!kernel && doc.sketch && *doc.sketch < doc.model.features.size() && !doc.model.features[*doc.sketch].name.empty())
    return doc.model.features[*doc.sketch].name;
  // A typed name is tried before the tree, so it also wins while a re-opened feature still carries
  // another name there.
  if (doc.new_sketch_name && !doc.new_sketch_name->empty()) return *doc.new_sketch_name;
  if (kernel)
    if (const auto* design = state::design::design(app))
      if (auto name = navigator::look::name(design->part(), *session->feature)) return std::move(*name);
  // Also reached when a re-opened feature has no design or no name in the tree. The count is used
  // as it stands: 3 gives "Sketch 3".
  return "Sketch " + std::to_string(doc.sketch_count);
}

std::optional<Section> settings_section(const sketch::props::Subject& subject) {
  if (!subject.settings || subject.settings->empty()) return std::nullopt;
  std::vector<Row> rows;
  rows.reserve(subject.settings->size());
  for (const auto& setting : *subject.settings) {
    // The same narrowed id goes into the menu acts and into the field's target, so both kinds of
    // row address the setting by id and not by its place in the list.
    const auto id = static_cast<std::uint16_t>(setting.id);
    // A setting with options keeps the index of its choice in the same double that otherwise holds
    // a plain number, so the options decide between a menu and a value field.
    if (!setting.options.empty()) {
      Row::Menu menu;
      menu.label = std::string(setting.label);
      // With three options, 1.0 chooses entry 1, while 3.0 chooses none; the text shown comes from
      // setting_reading either way.
      menu.chosen = option_index(setting.value, setting.options.size());
      menu.shown = sketch::setting_reading(setting);
      menu.options.reserve(setting.options.size());
      for (std::size_t i = 0; i < setting.options.size(); ++i) {
        menu.options.emplace_back(setting.options[i]);
        // Acts run parallel to options, entry i setting option i, so both lists must grow in the
        // same pass.
        menu.acts.push_back(Act::app(ac::SketchSetting{id, static_cast<double>(i)}));
      }
      rows.push_back(Row{std::move(menu)});
      continue;
    }
    // The kind follows from the unit text alone: a degree sign is an angle, no unit is a count,
    // and whatever else is there, such as "mm", is a length.
    const expr::Kind kind = setting.unit == "\u00b0" ? expr::Kind::Angle
                            : setting.unit.empty()   ? expr::Kind::Count
                                                     : expr::Kind::Length;
    rows.push_back(value_row(doc_::Target{doc_::target::Setting{std::string(setting.label), id}},
                             "sketch-setting:" + std::string(setting.label), std::string(setting.label), setting.value,
                             kind));
  }
  return Section::new_(subject.armed, std::move(rows));
}

std::optional<Section> picks_section(const std::vector<sketch::SlotRow>& slots) {
  if (slots.empty()) return std::nullopt;
  std::vector<Row> rows;
  rows.reserve(slots.size());
  for (const auto& slot : slots) {
    Row::Slot row;
    // Acts carry the slot's own number, not its position in this list, so they stay right if the
    // slots are not numbered from the first row.
    row.act = Act::app(ac::SketchSlot{static_cast<std::size_t>(slot.number)});
    row.label = std::string(slot.name);
    row.chips.reserve(slot.picks.size());
    // Chips and removes are filled in step, so removes[i] takes away chips[i]. The act names the
    // pick by its position, which holds only for the list of picks this row was built from.
    for (std::size_t i = 0; i < slot.picks.size(); ++i) {
      row.chips.push_back(fields::WellChip{slot.picks[i], true, false});
      row.removes.push_back(Act::app(ac::SketchUnpick{static_cast<std::size_t>(slot.number), i}));
    }
    row.hints.push_back(slot.prompt);
    row.active = slot.active;
    rows.push_back(Row{std::move(row)});
  }
  return Section::new_("Picks", std::move(rows));
}

std::optional<Section> selection_section(const std::vector<SelectionValue>& values) {
  if (values.empty()) return std::nullopt;
  std::vector<Row> rows;
  rows.reserve(values.size());
  for (const auto& v : values) {
    // Turn and Scale have fixed labels and targets without data; only Count uses the name that
    // selection_values stored.
    switch (v.kind) {
      case SelectionValue::Kind::Turn:
        rows.push_back(sketch_value(doc_::SketchRotate{}, "sketch-selection:Rotate", "Rotate by", v.value, expr::Kind::Angle));
        break;
      case SelectionValue::Kind::Scale:
        rows.push_back(sketch_value(doc_::SketchScale{}, "sketch-selection:Scale", "Scale by", v.value, expr::Kind::Number));
        break;
      case SelectionValue::Kind::Count:
        // The name serves as target, key suffix and label at once, so a count named "Copies" gets
        // the key "sketch-selection:Copies".
        rows.push_back(sketch_value(doc_::SketchCount{v.name, v.value}, "sketch-selection:" + v.name, v.name, v.value,
                                    expr::Kind::Count));
        break;
    }
  }
  return Section::new_("Selection", std::move(rows));
}

std::optional<Section> moves_section(const sketch::props::Subject& subject) {
  // Tested before the empty list, so a fully defined sketch gets the sentence, while one that is
  // not fully defined but lists no moves gets no section.
  if (subject.fully_defined) return Section::new_("What can still move", {Row{Row::Text{"Nothing can move. Every line is held."}}});
  if (subject.moves.empty()) return std::nullopt;
  Row::List list;
  list.items.reserve(subject.moves.size());
  for (const auto& move : subject.moves) {
    list.items.push_back(props::Item{Act::app(ac::SketchCurve{move.entity}), move.label, move.motion,
                                     std::to_string(move.free), sketch::props::move_icon(move.label)});
  }
  Section section = Section::new_("What can still move", {Row{std::move(list)}});
  // The badge is the total degrees of freedom, not the number of items: two listed moves may stand
  // under a count of 5.
  section.count = subject.degrees_of_freedom;
  section.note = "DOF";
  return section;
}

// Item icons are static texts: the relation icon of that id.
std::string_view relation_icon(std::string_view icon) {
  // Returns the table's own text and not the argument, because an item keeps only a view and the
  // argument's characters belong to the relation it was read from. Ids that match none of kinds 0
  // to 15 get the general relation icon.
  for (std::uint8_t kind = 0; kind < 16; ++kind)
    if (const auto known = sketch::props::relation_icon(kind); known == icon) return known;
  return "i14-relation";
}

std::optional<Section> relations_section(const sketch::props::Subject& subject) {
  if (subject.relations.empty()) return std::nullopt;
  Row::List list;
  list.items.reserve(subject.relations.size());
  for (const auto& relation : subject.relations) {
    // Only the hovered relation shows the erase glyph at its end; the others carry no trailing
    // text.
    list.items.push_back(props::Item{Act::app(ac::SketchRelation{relation.id}), relation.name, relation.ties,
                                     relation.hovered ? std::optional<std::string>("\u232b") : std::nullopt,
                                     relation_icon(relation.icon)});
  }
  Section section = Section::new_("Constraints", {Row{std::move(list)}});
  section.count = subject.relations.size();
  return section;
}

std::optional<Section> add_section(const SketchFacts& facts) {
  // The offers give way while a tool is armed, and also while a dimension has the focus with
  // nothing selected, as sketch_facts works out in lone_dimension.
  if (facts.armed || facts.lone_dimension) return std::nullopt;
  std::vector<Row> rows;
  for (const auto& verb : facts.verbs) {
    // Skips verbs that carry a why and the one bound to the erase key. Comparing with an optional
    // lets a verb without a key count as different, with no need to test for it first.
    if (verb.why || verb.key == std::optional<std::string>("\u232b")) continue;
    Row::Button b;
    b.act = Act::app(ac::SketchCommand{sketch::kept_label(verb.label)});
    b.caption = verb.label;
    if (verb.key && !verb.key->empty()) b.key = sketch::kept_label(*verb.key);
    rows.push_back(Row{std::move(b)});
  }
  if (rows.empty()) return std::nullopt;
  return Section::new_("Add", std::move(rows));
}

// Unlike the other section builders this one returns a section in every case, with a sentence in
// place of rows when there is no subject or no dimension.
Section dimensions_section(const SketchFacts& facts) {
  if (!facts.subject || facts.subject->dimensions.empty())
    return Section::new_("Dimensions", {Row{Row::Text{"None yet. Press [[D]], or type a value while you draw."}}});
  std::vector<Row> rows;
  rows.reserve(facts.subject->dimensions.size());
  for (const auto& d : facts.subject->dimensions) {
    // The id is tested first because an absent id would compare equal to an absent renaming, and
    // such a row would open for renaming while no rename is under way.
    const bool renaming = d.id && facts.renaming == d.id;
    rows.push_back(dimension_row(d, renaming, d.editing));
  }
  Section section = Section::new_("Dimensions", std::move(rows));
  // Counted from the section, since rows has been moved from by now.
  section.count = section.rows.size();
  return section;
}

}  // namespace

// Shared builder of editable fields: the target says what an edit writes to, while the spec holds
// the key, label, number and kind the field works with.
Row value_row(doc_::Target target, std::string key, std::string label, double value, expr::Kind kind) {
  fields::ValueSpec spec;
  spec.key = std::move(key);
  spec.label = std::move(label);
  spec.value = value;
  spec.kind = kind;
  return Row{Row::Field{std::move(target), std::move(spec)}};
}

std::optional<std::size_t> option_index(double value, std::size_t options) {
  // Only a finite value below the option count converts; a cast of anything else is undefined.
  if (!std::isfinite(value) || !(value < static_cast<double>(options))) return std::nullopt;
  // A negative value falls back to the first option, so -1 of three gives 0. The count still has
  // to be tested, because -1 also passes the check above when there are no options at all.
  if (value < 0) return options > 0 ? std::optional<std::size_t>(0) : std::nullopt;
  // The cast drops the fraction, so 1.9 of three options gives 1.
  return static_cast<std::size_t>(value);
}

// Keep the order and drop nothing: sketch() sends an offer's position in this list as
// FixOpenSketch, so a filtered or sorted copy would apply a different fix from the one clicked.
std::vector<FixOffer> open_fixes(const state::AppState& app) {
  std::vector<FixOffer> out;
  for (auto& offer : sketch::open_fixes(app)) out.push_back(FixOffer{std::move(offer.label), offer.moves_text.value_or("")});
  return out;
}
std::vector<SelectionValue> selection_values(const state::AppState& app) {
  std::vector<SelectionValue> out;
  for (const auto& row : sketch::selection_values(app)) {
    SelectionValue value;
    value.value = row.value;
    // Group 0 stands for no group and leaves the field unset.
    if (row.group != 0) value.group = row.group;
    // Three alternatives become values. The count branch sets only the name and leaves the kind at
    // its default.
    if (const auto* count = std::get_if<doc_::SketchCount>(&row.kind)) {
      value.name = count->name;
    } else if (std::holds_alternative<doc_::SketchRotate>(row.kind)) {
      value.kind = SelectionValue::Kind::Turn;
    } else if (std::holds_alternative<doc_::SketchScale>(row.kind)) {
      value.kind = SelectionValue::Kind::Scale;
    } else {
      // Other kinds are dropped before the push, so selection_section's switch does not meet a
      // value it has no row for.
      continue;
    }
    out.push_back(std::move(value));
  }
  return out;
}
// Copies the found rows into the panel's own type; the choice becomes the condition that
// sketch_tools uses as an index into kArcOptions.
std::optional<ArcConditions> arc_conditions(const state::AppState& app) {
  auto found = sketch::dims::arc_conditions(app);
  if (!found) return std::nullopt;
  ArcConditions out{.dimension = found->dimension, .ends = {}};
  for (auto& row : found->rows) out.ends.push_back(ArcEnd{std::move(row.label), row.entity, row.choice});
  return out;
}

// Gathers the facts in stages: nothing without a front document, then what the document alone can
// tell, then what needs an open session. The panel functions read only the result, so a fact they
// need has to be filled in here.
SketchFacts sketch_facts(const state::AppState& app) {
  SketchFacts facts;
  const auto* doc = app.front_doc();
  if (doc == nullptr) return facts;
  const auto* session = sketch::session(app);
  facts.title = title_of(app, *doc, session);
  facts.plane = doc->sketch_plane.name;
  if (doc->armed) facts.armed = doc->armed->command;
  // Compared with the flashing prompt below, so a flash started for some other sentence does not
  // count as a refusal.
  facts.blocked = state::readout::done_blocked(app);
  // A refused Done flashes its blocked sentence; the flash's time is the refusal's.
  if (facts.blocked && app.flash_prompt == facts.blocked && app.ui.flash_time)
    facts.since_refusal = app.now - *app.ui.flash_time;
  facts.fixes = open_fixes(app);
  facts.selection = selection_values(app);
  facts.arcs = arc_conditions(app);
  // From here on the session is dereferenced. Without one the remaining facts keep their defaults,
  // and sketch() falls back to the drawing hint or the armed tool's prompt.
  if (session == nullptr) return facts;
  const auto& editor = session->editor;
  facts.session = true;
  facts.subject = sketch::props::subject(app);
  // The sentence names what the sketch's formulas follow; it is shown only while the last solve failed.
  if (!editor.report.solved()) facts.unsolved = sketch::open_unsolved(app);
  facts.slots = sketch::pick_slots(app);
  facts.verbs = sketch::verbs(app);
  // The focused id may no longer name a constraint, in which case get gives null and the flag
  // stays false.
  if (editor.focus && editor.selection.empty()) {
    const auto* focused = editor.sketch.constraints.get(*editor.focus);
    facts.lone_dimension = focused != nullptr && focused->is_dimension();
  }
  // The rename state is shared by all documents, so its document is checked first; otherwise a
  // rename elsewhere could open a dimension here that has the same id.
  if (app.sketches.renaming && app.sketches.renaming->doc == doc->id) facts.renaming = app.sketches.renaming->id;
  facts.text = sketch::text::subject(app);
  facts.text_box = session->pending_text.counter;
  if (const auto curve = sketch::curves::armed(app)) facts.armed_curve = std::string(*curve);
  // Both rho values are recorded side by side, and sketch_tools decides which of them is shown.
  facts.session_rho = session->conic_rho;
  if (const auto conic = sketch::curves::picked_conic(app)) facts.picked_rho = conic->second;
  facts.mirror = sketch::dynamic_mirror(app);
  facts.pictures = sketch::io::pictures(app);
  return facts;
}

std::vector<Section> sketch_tools(const SketchFacts& facts) {
  std::vector<Section> out;
  // Text: the one being placed, else the picked one.
  const auto* armed = std::get_if<sketch::text::Armed>(&facts.text);
  // Both pointers look into one variant, so at most one is non-null; that is why the choices below
  // may read picked whenever armed is null.
  const auto* picked = std::get_if<sketch::text::Picked>(&facts.text);
  if (armed != nullptr || picked != nullptr) {
    const std::string& content = armed != nullptr ? armed->content : picked->content;
    const double height = armed != nullptr ? armed->height : picked->height;
    out.push_back(Section::new_(
        "Text", {Row{Row::SketchText{content, facts.session ? facts.text_box : 0, armed != nullptr}},
                 sketch_value(doc_::SketchTextHeight{}, "sketch-selection:Height", "Height", height, expr::Kind::Length)}));
  }
  // Conic: the next conic's rho while the tool is armed, else the picked conic's.
  std::optional<double> rho;
  // With a session rho of 0.4 and a picked conic of 0.6, the armed tool shows 0.4 and any other
  // state shows 0.6. With neither value there is no section.
  if (facts.armed_curve == std::optional<std::string>("Conic")) {
    if (facts.session) rho = facts.session_rho;
  } else {
    rho = facts.picked_rho;
  }
  if (rho)
    out.push_back(Section::new_("Conic", {sketch_value(doc_::SketchConicRho{}, "sketch-setting:Rho", "Rho", *rho,
                                                       expr::Kind::Number)}));
  // Measure to: how the picked dimension meets each arc end.
  if (facts.arcs) {
    std::vector<Row> rows;
    for (const auto& end : facts.arcs->ends) {
      Row::Menu menu;
      menu.label = end.label;
      // The check guards the array lookup. Condition 1 shows "Near edge"; 3 or more leaves the
      // menu with no choice marked, yet all three options can still be picked.
      if (end.condition < 3) {
        menu.chosen = end.condition;
        menu.shown = std::string(kArcOptions[end.condition]);
      }
      for (std::uint8_t i = 0; i < 3; ++i) {
        menu.options.emplace_back(kArcOptions[i]);
        // Each act names both the dimension and the arc, so the two ends of one dimension are set
        // independently.
        menu.acts.push_back(Act::app(ac::SketchArcCondition{facts.arcs->dimension, end.arc, i}));
      }
      rows.push_back(Row{std::move(menu)});
    }
    out.push_back(Section::new_("Measure to", std::move(rows)));
  }
  if (facts.mirror) {
    const auto& card = *facts.mirror;
    out.push_back(Section::new_(
        "Dynamic mirror", {Row{Row::Text{std::string(card.heading) + " **" + card.line + "** \u00b7 " + std::string(card.sentence)}},
                           button(std::string(card.button), ac::SketchCommand{"Dynamic mirror"})}));
  }
  if (!facts.pictures.empty()) {
    std::vector<Row> rows;
    // Four rows per picture: name, opacity, calibrate and remove, so two pictures reserve eight.
    rows.reserve(facts.pictures.size() * 4);
    for (const auto& picture : facts.pictures) {
      rows.push_back(Row::kv("Picture", picture.name));
      // The id at the end of the key keeps the opacity fields of several pictures apart, even when
      // the pictures share a name.
      rows.push_back(sketch_value(doc_::SketchPictureOpacity{picture.id}, "sketch-selection:Opacity:" + std::to_string(picture.id),
                                  "Opacity", picture.opacity, expr::Kind::Number));
      rows.push_back(button("Calibrate picture", ac::Arm{"Calibrate picture"}));
      rows.push_back(button("Remove picture", ac::RemovePicture{static_cast<std::size_t>(picture.id)}));
    }
    out.push_back(Section::new_("Pictures", std::move(rows)));
  }
  return out;
}

// Builds the whole panel from the facts alone. Sections appear in the order they are pushed, so
// moving a push moves its section on the card.
Panel sketch(const SketchFacts& facts) {
  Panel panel;
  panel.subject.title = facts.title;
  panel.icon = "i01-sketch";
  // The blocked sentence flashes for 0.6 s after each refused Done.
  const bool flashing = facts.blocked && facts.since_refusal && *facts.since_refusal >= 0 &&
                        *facts.since_refusal / kRefusalFlash < 1;
  // A refusal 0.3 s old gives 0.5 and still flashes; at 0.6 s the ratio is 1 and the flash ends. A
  // negative age does not flash. After it, the subject's hint comes before the armed tool's
  // prompt.
  if (flashing) {
    panel.subject.hint = *facts.blocked;
  } else if (facts.subject) {
    panel.subject.hint = facts.subject->hint;
  } else if (!facts.armed) {
    panel.subject.hint = "Draw a profile \u00b7 **L R C**";
  } else {
    // Reached only with a tool armed, as the branch before it takes the empty case.
    panel.subject.hint = *facts.armed + " \u00b7 " + std::string(state::command::sketch_tool_prompt(*facts.armed));
  }
  panel.alarm = flashing;
  if (facts.subject) panel.subject.chip = chip_of(facts.subject->chip);
  auto& sections = panel.sections;
  if (facts.unsolved) sections.push_back(Section::new_("Broken", {Row{Row::Text{*facts.unsolved}}}));
  if (!facts.fixes.empty()) {
    Row::List list;
    for (std::size_t i = 0; i < facts.fixes.size(); ++i)
      list.items.push_back(props::Item{Act::app(ac::FixOpenSketch{i}), facts.fixes[i].label, facts.fixes[i].note,
                                       std::nullopt, "i14-relation"});
    sections.push_back(Section::new_("Fix", {Row{std::move(list)}}));
  }
  // The list is a temporary owned by this loop, so its sections can be moved out rather than
  // copied.
  for (auto& section : sketch_tools(facts)) sections.push_back(std::move(section));
  if (facts.subject)
    if (auto section = settings_section(*facts.subject)) sections.push_back(std::move(*section));
  // Picks and selection come from the facts directly, so they need no subject, unlike the
  // settings, moves and constraints around them.
  if (auto section = picks_section(facts.slots)) sections.push_back(std::move(*section));
  if (auto section = selection_section(facts.selection)) sections.push_back(std::move(*section));
  if (facts.subject) {
    if (auto section = moves_section(*facts.subject)) sections.push_back(std::move(*section));
    if (auto section = relations_section(*facts.subject)) sections.push_back(std::move(*section));
  }
  if (auto section = add_section(facts)) sections.push_back(std::move(*section));
  // This section and the dimensions are pushed unconditionally, so even default facts give a panel
  // with two sections.
  sections.push_back(Section::new_("Sketch", {Row::kv("Name", facts.title), Row::kv("On", facts.plane)}));
  sections.push_back(dimensions_section(facts));
  return panel;
}

// Any tone other than Defined, Under and Drawing turns into the error chip, so a newly added tone
// would show as an error until it gets its own case here.
std::optional<std::pair<fields::ChipKind, std::string>> chip_of(const std::optional<sketch::props::Chip>& chip) {
  if (!chip) return std::nullopt;
  using Tone = sketch::props::Tone;
  const fields::ChipKind kind = chip->tone == Tone::Defined ? fields::ChipKind::Ok
                                : chip->tone == Tone::Under ? fields::ChipKind::Under
                                : chip->tone == Tone::Drawing ? fields::ChipKind::Plain
                                                              : fields::ChipKind::Error;
  return std::pair{kind, chip->text};
}

}  // namespace tarnel_fe::props::subjects
