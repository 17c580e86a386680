// The Inspect panel of the inspector card and the analyses it reads.
#include "tarnel_fe/props/subjects/analyses.hpp"

#include <algorithm>

#include "base/casemap.hpp"
#include "tarnel_fe/props/expr.hpp"
#include "tarnel_fe/props/readout.hpp"
#include "tarnel_fe/props/subjects.hpp"
#include "tarnel_fe/state.hpp"

namespace tarnel_fe::props::subjects {

namespace {

namespace ac = state::action;
namespace an = state::analysis;
namespace doc_ = state::document;

// Indexed by the kind number that comes with each draft count, so the order of these words must
// stay in step with that numbering. draft_of tests the number against the size of this table
// before it reads.
constexpr std::string_view kDraftClasses[] = {
    "Positive draft (releases with the moving half)", "Negative draft (releases with the fixed half)",
    "Needs more draft", "Draft both ways (needs a split line)", "Overhang: needs support"};
// Indexed by the StandardPlane value itself, so the words must stand in the order of that enum. A
// plane added to the loop in section_of needs its word here too, or the lookup runs past the end.
constexpr std::string_view kCuts[] = {"Front", "Top", "Right"};

Row text_row(std::string text) { return Row{Row::Text{std::move(text)}}; }

// The cut choice, the pick slot and the flip check send app actions when used, while the offset is
// a value field whose target is the section's offset.
Section section_of(const an::Section& section, std::optional<ombric_core::form::StandardPlane> cut, bool picking) {
  using ombric_core::form::StandardPlane;
  Row::Radio radio;
  radio.label = "Cut by";
  for (const auto k : {StandardPlane::Front, StandardPlane::Top, StandardPlane::Right}) {
    Opt opt;
    opt.act = Act::app(ac::CutBy{k});
    opt.label = std::string(kCuts[k]);
    // An empty `cut` compares unequal to every plane, so a section that lies on none of the three
    // leaves all options unselected.
    opt.selected = cut == StandardPlane{k};
    radio.options.push_back(std::move(opt));
  }
  Row::Slot slot;
  slot.act = Act::app(ac::ArmSectionPick{});
  slot.chips.push_back(fields::WellChip{section.label, false, false});
  slot.hints.push_back("Pick\u2026");
  slot.active = picking;
  Row::Check flip;
  flip.act = Act::app(ac::PressSlot{2});
  flip.label = "Flip side";
  flip.key = "R";
  flip.on = section.flipped;
  return Section::new_("Section", {Row{std::move(radio)}, Row{std::move(slot)},
                                   value_row(doc_::Target{doc_::target::SectionOffset{}}, "section:Offset", "Offset",
                                                section.offset, expr::Kind::Length),
                                   Row{std::move(flip)}});
}

// Measured has three states: a string is one sentence to show as it is, a vector holds finished
// lines, and anything else means there is nothing measured yet, which gives the prompt to pick.
Section measure_of(const Measured& measured) {
  std::vector<Row> rows;
  if (const auto* sentence = std::get_if<std::string>(&measured)) {
    rows.push_back(text_row(*sentence));
  } else if (const auto* lines = std::get_if<std::vector<std::string>>(&measured)) {
    for (const auto& line : *lines) {
      // Splits at the first ": " only. "Gap: 4 mm" becomes the label "Gap" and the value "4 mm",
      // the + 2 skipping both the colon and the space; a second ": " stays in the value. A line
      // without one becomes plain text.
      const auto at = line.find(": ");
      if (at == std::string::npos) {
        rows.push_back(text_row(line));
      } else {
        rows.push_back(Row::kv(std::string_view(line).substr(0, at), std::string_view(line).substr(at + 2)));
      }
    }
  } else {
    rows.push_back(text_row("Pick one or two faces, edges or corners to measure (\u21e7 adds)"));
  }
  return Section::new_("Measure", std::move(rows));
}

// With a known mass the centre is called the centre of gravity and the line of text comes last.
// Without one only the volume is known, so the line comes first and the same three coordinates are
// called the centre of volume.
Section mass_of(const std::optional<an::Mass>& mass) {
  if (!mass) return Section::new_("Mass & CG", {text_row("No solid to weigh yet")});
  std::string centre;
  // Joins the three coordinates into one value, as in "1 · 2 · 3", with the separator before each
  // one but the first. The unit is left out here and passed once with the row.
  for (std::size_t i = 0; i < 3; ++i) {
    if (i > 0) centre += " \u00b7 ";
    centre += expr::length_digits(mass->centre[i]);
  }
  const std::string unit(expr::length_suffix());
  std::vector<Row> rows{Row::kv("Of", mass->title)};
  if (mass->mass) {
    rows.push_back(Row::kv("Mass", expr::grouped(1, *mass->mass), "g"));
    rows.push_back(Row::kv("Volume", expr::grouped(1, mass->volume), "cm\u00b3"));
    rows.push_back(Row::kv("Centre of gravity", std::move(centre), unit));
    rows.push_back(text_row(mass->line));
  } else {
    rows.push_back(text_row(mass->line));
    rows.push_back(Row::kv("Volume", expr::grouped(1, mass->volume), "cm\u00b3"));
    rows.push_back(Row::kv("Centre of volume", std::move(centre), unit));
  }
  return Section::new_("Mass & CG", std::move(rows));
}

// A string stands in for the whole result. An empty list is a good result, not a missing one, and
// gets its own row with a tick.
Section fit_of(const std::variant<std::vector<an::Overlap>, std::string>& overlaps) {
  std::vector<Row> rows;
  if (const auto* sentence = std::get_if<std::string>(&overlaps)) {
    rows.push_back(text_row(*sentence));
  } else if (const auto& list = std::get<0>(overlaps); list.empty()) {
    rows.push_back(text_row("\u2713 No parts overlap \u00b7 touching is fine"));
  } else {
    rows.reserve(list.size());
    for (const auto& o : list)
      rows.push_back(text_row("**" + o.first + "** and **" + o.second + "** overlap by " + expr::grouped(1, o.volume) +
                              " mm\u00b3"));
  }
  return Section::new_("Check fit", std::move(rows));
}

Section draft_of(const an::Draft& draft) {
  std::vector<Row> rows{Row::kv("Pull", draft.pull),
                        value_row(doc_::Target{doc_::target::DraftAngle{}}, "draft:Draft angle", "Draft angle",
                                     draft.degrees, expr::Kind::Angle)};
  if (const auto* sentence = std::get_if<std::string>(&draft.counts)) {
    rows.push_back(text_row(*sentence));
  } else {
    for (const auto& [kind, count] : std::get<0>(draft.counts)) {
      // A kind past the end of the table still gets its row: the count is shown and the words
      // after the dot stay empty.
      const std::string_view words = kind < std::size(kDraftClasses) ? kDraftClasses[kind] : std::string_view();
      rows.push_back(text_row("**" + std::to_string(count) + (count == 1 ? " face" : " faces") + "** \u00b7 " +
                              std::string(words)));
    }
  }
  return Section::new_("Draft analysis", std::move(rows));
}

// Each part gives one row when its problem list is empty, or a heading row with the count followed
// by one row per problem. Two problems on a part therefore make three rows.
Section entities_of(const std::vector<std::pair<std::string, std::vector<std::string>>>& parts) {
  std::vector<Row> rows;
  if (parts.empty()) rows.push_back(text_row("No solid to weigh yet"));
  for (const auto& [name, problems] : parts) {
    if (problems.empty()) {
      rows.push_back(text_row("\u2713 **" + name + "** \u00b7 a closed, valid solid"));
      continue;
    }
    const std::string count = problems.size() == 1 ? "1 problem" : std::to_string(problems.size()) + " problems";
    rows.push_back(text_row("**" + name + "** \u00b7 " + count));
    for (const auto& problem : problems) rows.push_back(text_row(problem_words(problem)));
  }
  return Section::new_("Check entity", std::move(rows));
}

Section twins_of(const std::vector<std::string>& twins) {
  std::vector<Row> rows;
  // At least one place is reserved because an empty list still gets the row that says no copies
  // were found.
  rows.reserve(std::max<std::size_t>(twins.size(), 1));
  for (const auto& sentence : twins) rows.push_back(text_row(sentence));
  if (twins.empty()) rows.push_back(text_row("No part here is a copy of another (Mirror Body, or a moved copy)"));
  return Section::new_("Twins", std::move(rows));
}

}  // namespace

// Drops every backtick, swaps the letter Ø for the diameter sign and puts the first letter in
// upper case. "`edge` is open" becomes "Edge is open". The upper case comes last, so a leading
// backtick can't stand in its way.
std::string problem_words(std::string_view sentence) {
  std::string out;
  // In UTF-8 the diameter sign takes three bytes and Ø two, so each swap adds one byte. The spare
  // two cover two swaps; more only cost a reallocation.
  out.reserve(sentence.size() + 2);
  constexpr std::string_view kSlashedO = "\u00d8";
  // The loop header has no step because each branch moves on by a different number of bytes: one
  // for a backtick or a copied byte, the whole length of Ø for a swap. A new branch must move `i`
  // too, or the loop never ends.
  for (std::size_t i = 0; i < sentence.size();) {
    if (sentence[i] == '`') {
      ++i;
    } else if (sentence.substr(i, kSlashedO.size()) == kSlashedO) {
      out += "\u2300";
      i += kSlashedO.size();
    } else {
      out += sentence[i++];
    }
  }
  return base::upper_first(out);
}

// Gathers what inspect() needs, so that the panel is built from facts alone, without the app. With
// no document in front the facts keep their defaults.
InspectFacts inspect_facts(state::AppState& app) {
  InspectFacts facts;
  const auto* doc = app.front_doc();
  if (doc == nullptr) return facts;
  facts.section = doc->section;
  facts.section_pick = doc->inspect && doc->inspect->section_pick;
  facts.cut = an::cut_standard(app);
  if (an::inspect_on(app, "Measure")) {
    facts.measure_on = true;
    // Two layers: the outer one is empty when there is nothing to measure, which leaves
    // facts.measured at its default. The inner one holds either the rows or an error, and the
    // error's text is then shown in place of them.
    if (auto measured = an::measured(app)) {
      if (*measured) {
        facts.measured = std::move((*measured)->rows);
      } else {
        facts.measured = std::move(measured->error());
      }
    }
  }
  if (an::inspect_on(app, "Mass & CG")) {
    facts.mass_on = true;
    facts.mass = an::mass(app);
  }
  if (an::inspect_on(app, "Check fit")) {
    facts.fit_on = true;
    facts.overlaps = an::overlaps(app);
  }
  // Draft has no flag of its own: the section appears exactly when this optional holds a value.
  facts.draft = an::draft(app);
  if (an::inspect_on(app, "Check entity")) {
    facts.entity_on = true;
    facts.entities = an::entity_check(app);
  }
  if (an::inspect_on(app, "Twins")) {
    facts.twins_on = true;
    facts.twins = an::twins(app);
  }
  return facts;
}

// The order of these tests is the order of the sections on screen. The hint is chosen afterwards,
// since it depends on whether any section was added.
Panel inspect(const InspectFacts& facts) {
  Panel panel;
  panel.subject.title = "Inspect";
  panel.icon = "i42-measure";
  auto& sections = panel.sections;
  if (facts.section) sections.push_back(section_of(*facts.section, facts.cut, facts.section_pick));
  if (facts.measure_on) sections.push_back(measure_of(facts.measured));
  if (facts.mass_on) sections.push_back(mass_of(facts.mass));
  if (facts.fit_on) sections.push_back(fit_of(facts.overlaps));
  if (facts.draft) sections.push_back(draft_of(*facts.draft));
  if (facts.entity_on) sections.push_back(entities_of(facts.entities));
  if (facts.twins_on) sections.push_back(twins_of(facts.twins));
  if (sections.empty()) {
    panel.subject.hint = "**M** Measure \u00b7 **G** Mass \u00b7 **X** Section";
  } else if (!facts.section) {
    // Only an open section cut is something to keep, so the other analyses get a plain closing
    // hint. While a pick is armed, esc has to be pressed twice, and the hint says so.
    panel.subject.hint = "**\u23ce** or **esc** closes Inspect";
  } else if (facts.section_pick) {
    panel.subject.hint = "**\u23ce** keeps the section \u00b7 **esc** stops picking, again closes Inspect";
  } else {
    panel.subject.hint = "**\u23ce** keeps the section \u00b7 **esc** closes Inspect";
  }
  return panel;
}

}  // namespace tarnel_fe::props::subjects
