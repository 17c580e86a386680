// The armed command's form: the context, the "Can't be made" section, the builder by verb, and the title,
// icon and prompt line every form shares; the result captions; the extrude, revolve, shell and generic forms.
#include "tarnel_fe/props/forms.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#include <fmt/core.h>

#include "base/casemap.hpp"
#include "base/utf8.hpp"
#include "form_items.hpp"
#include "ombric_core/hole.hpp"
#include "ombric_core/sketch_mode.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/command.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/hole.hpp"
#include "tarnel_fe/icons.hpp"
#include "tarnel_fe/navigator/look.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/readout.hpp"

namespace tarnel_fe::props::forms {

namespace ac = state::action;
using SelPick = ombric_core::selection::Pick;

namespace {

// The verb's slot of the mode, by label or ⇧ twin label.
const commands::VerbDef* verb_slot(std::string_view mode, std::string_view verb) {
  // Null comes back both for a mode without a row and for a verb no slot carries, so callers test
  // the pointer first. A match on the twin label returns the same slot, which means the twin
  // shares its prompt, inputs text and icon word.
  const commands::ModeRow* row = commands::mode(mode);
  if (row == nullptr) return nullptr;
  for (const auto& slot : row->slots) {
    if ((slot.label && *slot.label == verb) || (slot.twin_label && *slot.twin_label == verb)) return &slot;
  }
  return nullptr;
}

// Whether the text starts with a letter: an ASCII one, or a character with a case.
bool starts_with_letter(std::string_view text) {
  // An empty view has no front character to read, so it has to be ruled out before the byte test.
  if (text.empty()) return false;
  // The cast matters: std::isalpha is undefined for negative values, and a plain char holding a
  // UTF-8 byte of 0x80 or more can be negative. Such bytes then take the decoding path below.
  const auto c = static_cast<unsigned char>(text.front());
  if (c < 0x80) return std::isalpha(c) != 0;
  const auto first = base::utf8_decode(text, 0);
  if (!first) return false;
  const std::string_view one = text.substr(0, first->length);
  // A character counts as a letter if either case mapping changes it: "é" differs from its upper
  // form, "É" from its lower one. Characters of a script without case map to themselves and so
  // read as no letter.
  return base::upper_first(one) != one || base::lower_first(one) != one;
}

// The number of model rows whose kind word is the verb.
std::size_t rows_of(const model::Model& model, std::string_view verb) {
  // A word's position is the numeric value of the feature kind it names, so this array has to keep
  // the enum's order. A kind inserted in the middle of one and not the other would shift the
  // counts that title_of numbers new features with.
  static constexpr std::array<std::string_view, 15> kWords = {
      "Sketch", "Extrude", "Cut",    "Revolve", "Revolve cut", "Fillet", "Chamfer", "Shell",
      "Hole",   "Mirror",  "Pattern", "Plane",   "Part",        "Mate",   "View"};
  // A kind beyond the table matches no verb; the bounds test runs first and keeps the lookup
  // inside the array.
  return static_cast<std::size_t>(std::ranges::count_if(model.features, [&](const model::Feature& f) {
    const auto kind = static_cast<std::size_t>(f.kind);
    return kind < kWords.size() && kWords[kind] == verb;
  }));
}

// Sources are tried from the most specific to the least: the edited model row, the edited design
// feature, the fixed sketch title, the armed name, the design's next name, the provisional name
// and at last a count. An edit index past the rows, or a feature id the part no longer finds,
// falls through to the next source instead of being looked up.
std::string title_of(const state::AppState& app, const Form& form) {
  const auto& armed = form.armed;
  const auto& model = form.doc.model;
  if (armed.edit && *armed.edit < model.features.size()) return model.features[*armed.edit].title();
  if (form.design != nullptr && armed.feature && form.design->part().state.find(*armed.feature)) {
    return form.design->part().feature_label(*armed.feature);
  }
  if (armed.command == "Sketch") return "New sketch";
  if (armed.name) return *armed.name;
  if (form.design != nullptr) {
    // The design's own rows name the next feature; the light model holds none of them.
    const bool remove = state::document::Armed::on(armed, "Remove");
    // next_name takes the base verb and a cut flag, so the two cutting verbs are folded into that
    // pair: "Revolve cut" becomes "Revolve" with cut true. "Extrude" with Remove on gives the same
    // pair as "Cut".
    std::string_view verb = armed.command;
    bool cut = remove;
    // The comma operator puts both assignments under the one if; split into two statements without
    // braces, cut would be set for every verb.
    if (verb == "Cut") verb = "Extrude", cut = true;
    if (verb == "Revolve cut") verb = "Revolve", cut = true;
    if (auto name = engine::command::next_name(form.design->part(), verb, cut)) return std::move(*name);
  }
  if (const auto provisional = form.doc.provisional()) return provisional->second;
  // The number is one more than the rows of that kind already in the model: with two fillets
  // present the title reads "Fillet 3".
  return armed.command + " " + std::to_string(rows_of(model, armed.command) + 1);
}

// The Remove option is tested before the glyph table, since the table is keyed by verb alone and
// would give the adding icon for a cutting extrude or revolve. The slot's own word is next, and
// "t-more" is the last resort.
std::string_view icon_of(const Form& form) {
  const auto& armed = form.armed;
  if (armed.command == "Extrude" && state::document::Armed::on(armed, "Remove")) return "i18-cut";
  if (armed.command == "Revolve" && state::document::Armed::on(armed, "Remove")) return "i20-revolve-cut";
  if (const auto row = icons::glyph(armed.command)) return row->name;
  if (const auto* slot = verb_slot(mode_name(form.doc.mode), armed.command); slot != nullptr && slot->verb) {
    return *slot->verb;
  }
  return "t-more";
}

// Looks through the finished page for the field whose key matches the one being typed in, so the
// page has to be built before this runs. Text that doesn't evaluate gives nothing, and subtitle_of
// then goes on to its other sources.
std::optional<std::string> typed_line(const state::AppState& app, const Form& form, const Page& page) {
  const auto& edit = form.mem.fields.edit;
  if (!edit) return std::nullopt;
  for (const Section& section : page.sections) {
    for (const Row& row : section.rows) {
      const auto* field = std::get_if<Row::Field>(&row.kind);
      if (field == nullptr || field->spec.key != edit->key) continue;
      // The text is evaluated with the matching field's own spec, so the line shows the resulting
      // value in that field's kind of unit and not the characters typed.
      const auto read = fields::ValueSpec::evaluate(field->spec, edit->text, front_scope(app));
      if (!read) return std::nullopt;
      return "**\u23ce** sets " + expr::with_unit(field->spec.kind, read->value) + " \u00b7 **\u2318\u23ce** finishes";
    }
  }
  return std::nullopt;
}

// The first source that has something wins: the value being typed, the reason Done is blocked, the
// page's hint, the slot's prompt, then a generic sentence. Typing therefore hides the blocked
// reason until the edit ends or its text stops evaluating.
std::string subtitle_of(const state::AppState& app, const Form& form, const Page& page) {
  if (auto typed = typed_line(app, form, page)) return std::move(*typed);
  if (form.blocked) return *form.blocked;
  if (page.hint) return *page.hint;
  if (const auto* slot = verb_slot(mode_name(form.doc.mode), form.armed.command); slot != nullptr && slot->prompt) {
    return *slot->prompt;
  }
  return "Pick what " + form.armed.command + " works on";
}

// The section appears when the design's shown preview is a failure, a command exists, and the
// design can name the problem for it. Any of these missing yields no section.
std::optional<Section> cannot_be_made(const Form& form) {
  const engine::design::DesignDoc* dd = form.design;
  if (dd == nullptr || !dd->shown ||
      !std::holds_alternative<ombric_core::preview::Failure>(dd->shown->result)) {
    return std::nullopt;
  }
  if (!form.command) return std::nullopt;
  const auto problem = dd->problem_of(*form.command);
  // A command still short of picks is unfinished, not impossible, so its message is left out here.
  // The test goes by the wording "needs at least", which ties this line to the text of the problem
  // message.
  if (!problem || problem->find("needs at least") != std::string::npos) return std::nullopt;
  std::vector<Row> rows;
  rows.push_back(Row{Row::Text{*problem}});
  return Section::new_("Can't be made", std::move(rows));
}

// These labels double as option names: Opts::current returns one of them and the page compares it
// by text, as in end == "Through all". A new wording has to be carried to those comparisons as
// well.
constexpr std::array<std::string_view, 4> kEnds = {"Blind", "Mid-plane", "Through all", "Up to\u2026"};
constexpr std::array<std::string_view, 2> kSides = {"One side", "Mid-plane"};
// The order is shared with kWishes in revolve_page, where entry i holds the settings that produce
// end i, and with the index chosen for the menu.
constexpr std::array<std::string_view, 3> kRevolveEnds = {"One side", "Mid-plane", "Two angles"};
constexpr std::array<std::string_view, 3> kWallSides = {"Inside", "Outside", "Both sides"};
// Positions are the recorded "draft" choice, and 0 must stay "Off", because extrude_page shows the
// angle field for any other value.
constexpr std::array<std::string_view, 3> kDrafts = {"Off", "Inward", "Outward"};
// Index 1 has to remain "Blind": that is the value for which the page asks for a second depth.
constexpr std::array<std::string_view, 3> kSecondSides = {"Off", "Blind", "Through all"};
constexpr std::array<std::string_view, 2> kStarts = {"Sketch plane", "Offset"};
constexpr std::array<std::string_view, 3> kExtrudeLater = {"Draft", "Second side", "Start offset"};
constexpr std::array<std::string_view, 4> kResultNames = {"Add", "Remove", "Intersect", "New part"};

// Lays out Profile, End, Result and Options for both "Extrude" and "Cut", which differ in the
// default result. With no command built there are no recorded choices to read, so the target well
// is a bare prompt and the later options come from Form::more.
Page extrude_page(const Form& form) {
  const bool cut = form.armed.command == "Cut";
  const engine::command::Command* command = form.command.get();
  const std::string_view end = Opts::current(form.opts, kEnds, "Blind");
  Page page;
  // held decides whether the page sets a hint at the end. Until then the hint stays empty and
  // subtitle_of can fall back to the slot's prompt.
  auto [profile, held] = Form::profile(form, {"Profile, sketch or flat face", "Profile or face"});
  page.sections.push_back(picks("Profile", std::move(profile)));

  std::vector<Row> ends;
  ends.push_back(Opts::popup(form.opts, kEnds, "Blind", KeyHint{"E", std::nullopt}));
  // An extrusion that stops at a target has no depth of its own, so this branch replaces the Depth
  // field with a well for the target.
  if (end == "Up to\u2026") {
    Row::Well up_to;
    up_to.label = "Up to";
    if (command == nullptr) {
      up_to.hints = {"Face or vertex"};
      up_to.active = true;
      ends.push_back(Row{std::move(up_to)});
    } else {
      up_to.chips = Form::extra_chips(form, command->target);
      up_to.hints = {"Next face \u00b7 or click a face, vertex or part", "Next face \u00b7 or click one"};
      // The well asks for a click just while no target is recorded. Leaving it empty is allowed,
      // and the hints say that the next face is then used.
      up_to.active = !command->target;
      ends.push_back(Row{std::move(up_to)});
      // An offset is offered from a face target alone; with a vertex or a part as the target the
      // row is left out.
      if (command->target && face_of(*command->target) != nullptr) {
        ends.push_back(value_row(form, "Offset", expr::Kind::Length, 0));
      }
    }
  } else {
    Row::Field depth = Form::val(form.doc, form.armed.values, "Depth", expr::Kind::Length, starting(20));
    // Through all uses no depth: no scrub handle, and typed digits wait until the end is Blind.
    depth.spec.read_only = end == "Through all";
    // Primary is the exact opposite of read-only, so a depth that Through all ignores is never the
    // page's primary value.
    depth.spec.primary = !depth.spec.read_only;
    if (end == "Mid-plane") {
      // The depth typed for Mid-plane is the whole length, and the note shows the half: a depth of
      // 20 reads as 10 on each side.
      depth.spec.note = "Total" + std::string(" \u00b7 ") + expr::with_unit(expr::Kind::Length, depth.spec.value / 2) +
                        " each side of the sketch";
    }
    ends.push_back(Row{std::move(depth)});
  }
  // The last argument is false for Mid-plane, where both sides are equal and reversing would
  // change nothing.
  ends.push_back(Opts::direction(form.opts, "Reverse", "Reverse", "Reversed", end != "Mid-plane"));
  page.sections.push_back(Section::new_("End", std::move(ends)));

  // One fallback serves both the Result row and the hint below, so that the two agree on which
  // result holds when none has been set.
  const std::string_view fallback = cut ? "Remove" : "Add";
  std::vector<Row> result;
  result.push_back(Opts::result(form.opts, fallback, Form::result_captions(form)));
  page.sections.push_back(Section::new_("Result", std::move(result)));

  std::vector<Row> options;
  options.push_back(Opts::check(form.opts, "Thin wall", "Thin wall"));
  if (Opts::on(form.opts, "Thin wall")) {
    options.push_back(value_row(form, "Wall", expr::Kind::Length, starting(2)));
    if (command != nullptr) {
      options.push_back(named_popup("Wall side", kWallSides, command->choice("wall side"), "wall side"));
    }
  }
  if (command == nullptr) {
    if (auto more = Form::more(form, kExtrudeLater)) options.push_back(std::move(*more));
  } else {
    // When the engine gives a reason against a draft, the row shows that reason in place of the
    // menu, so the option stays visible and explains itself.
    if (const auto why = engine::command::extrude_more_why(*command, "Draft")) {
      options.push_back(Row::kv("Draft", *why));
    } else {
      const std::uint64_t draft = command->choice("draft");
      options.push_back(named_popup("Draft", kDrafts, draft, "draft"));
      if (draft != 0) options.push_back(value_row(form, "Draft angle", expr::Kind::Angle, 3));
    }
    // Mid-plane is tested before the engine is asked, since it already uses both sides and leaves
    // no room for a second one.
    if (end == "Mid-plane") {
      options.push_back(Row::kv("Second side", "Mid-plane runs both ways"));
    } else if (const auto why = engine::command::extrude_more_why(*command, "Second side")) {
      options.push_back(Row::kv("Second side", *why));
    } else {
      const std::uint64_t second = command->choice("second side");
      options.push_back(named_popup("Second side", kSecondSides, second, "second side"));
      // Of the three choices, just Blind (1) needs a length; Off and Through all show no further
      // field.
      if (second == 1) options.push_back(value_row(form, "Depth 2", expr::Kind::Length, starting(10)));
    }
    const std::uint64_t start = command->choice("start");
    options.push_back(named_popup("Start offset", kStarts, start, "start"));
    if (start == 1) options.push_back(value_row(form, "Start distance", expr::Kind::Length, starting(5)));
  }
  page.sections.push_back(Section::new_("Options", std::move(options)));

  if (held) {
    constexpr std::string_view kStopsAt =
        "Click the face, corner or part it stops at (none: the next face), or type a depth for Blind";
    const bool through = command != nullptr && command->on("Through all");
    const bool up_to = command != nullptr && command->on("Up to\u2026");
    // If Through all and Up to… are both on, the text about the stopping face wins. The last two
    // cases depend on the result, so a cut is told to type a depth to cut.
    if (through) {
      page.hint = std::string(up_to ? kStopsAt : "Through all \u00b7 type a depth for Blind");
    } else if (up_to) {
      page.hint = std::string(kStopsAt);
    } else if (Opts::current(form.opts, kResultNames, fallback) == "Remove") {
      page.hint = "Drag the arrow, or type a depth to cut";
    } else {
      page.hint = "Drag the arrow, or type a depth";
    }
  }
  return page;
}

// Covers "Revolve" and "Revolve cut". The Mid-plane end is a tool option and "two angles" is a
// recorded choice, so the End menu has to combine two separate states into one list of three.
Page revolve_page(const Form& form) {
  const bool cut = form.armed.command == "Revolve cut";
  const engine::command::Command* command = form.command.get();
  const ombric_core::slots::Fill* fill = form.armed.inputs.get();
  Page page;
  auto [profile, held] = Form::profile(form, {"Closed profile"});
  page.sections.push_back(picks("Profile", std::move(profile)));

  std::vector<Item> axis_items;
  // Without slots the axis well opens as soon as a profile is held. With slots that guess is
  // replaced: the well is open exactly when the active slot is an axis slot.
  bool axis_open = held;
  if (fill != nullptr) {
    // The predicate is true for the slots that are not for an axis, that is, the ones to leave out
    // of this well.
    axis_items = slot_items(*fill, [](const ombric_core::slots::Slot& slot) { return !axis_slot(slot); });
    const auto active = fill->active();
    axis_open = active && axis_slot(fill->slots[*active]);
  }
  Row axis = Form::well_of(form, "Axis", {"Line, edge or axis", "Edge or axis"}, axis_items);
  // The well's active state is set after it is built, because it depends on the slots and not on
  // the items shown.
  std::get<Row::Well>(axis.kind).active = axis_open;
  page.sections.push_back(picks("Axis", std::move(axis)));

  // Only the two option-based ends can come back here. Two angles is read separately into two, and
  // a revolve with two angles still reports "One side".
  const std::string_view side = Opts::current(form.opts, kSides, "One side");
  const commands::VerbDef* mid = Opts::option(form.opts.spec, "Mid-plane");
  KeyHint hint;
  if (mid != nullptr) hint = KeyHint{std::string_view(*mid->key), std::string_view(mid->fkey)};
  const bool two = command != nullptr && command->choice("two angles") == 1;
  std::vector<Row> ends;
  // Two angles is a recorded choice, so without a command the plain popup with two sides is all
  // that can be offered.
  if (command == nullptr) {
    ends.push_back(Opts::popup(form.opts, kSides, "One side", hint));
  } else {
    const bool mid_on = command->on("Mid-plane");
    Row::Menu m;
    // Mid-plane is tested first, so a "two angles" choice left over from before has no effect on
    // the menu while Mid-plane is on.
    m.chosen = mid_on ? 1 : two ? 2 : 0;
    m.label = "End";
    m.shown = std::string(kRevolveEnds[*m.chosen]);
    std::optional<ac::Action> press;
    if (mid != nullptr) press = ac::Action{ac::PressSlot{mid->slot}};
    // Each pair holds the wanted Mid-plane state and the "two angles" index for the end at the
    // same position. Two angles is {false, 1}: Mid-plane off and the choice set to 1.
    constexpr std::array<std::pair<bool, std::size_t>, 3> kWishes = {{{false, 0}, {true, 0}, {false, 1}}};
    for (std::size_t i = 0; i < kRevolveEnds.size(); ++i) {
      m.options.emplace_back(kRevolveEnds[i]);
      m.acts.push_back(Form::revolve_end(press, mid_on, kWishes[i].first, kWishes[i].second));
    }
    m.key = hint.key;
    m.fkey = hint.fkey;
    ends.push_back(Row{std::move(m)});
  }
  // The default is a full turn. Under Mid-plane the angle is the total, so 360 is noted as 180 on
  // each side.
  Row::Field angle = Form::val(form.doc, form.armed.values, "Angle", expr::Kind::Angle, 360);
  angle.spec.primary = true;
  if (side == "Mid-plane") {
    angle.spec.note = "Total" + std::string(" \u00b7 ") + expr::with_unit(expr::Kind::Angle, angle.spec.value / 2) + " each side";
  }
  ends.push_back(Row{std::move(angle)});
  // The second angle needs both tests: the recorded choice survives a switch to Mid-plane, where
  // the single total angle applies.
  if (two && side != "Mid-plane") ends.push_back(value_row(form, "Angle 2", expr::Kind::Angle, 90));
  ends.push_back(Opts::direction(form.opts, "Reverse", "Reverse", "Reversed", side != "Mid-plane"));
  page.sections.push_back(Section::new_("End", std::move(ends)));

  std::vector<Row> result;
  result.push_back(Opts::result(form.opts, cut ? "Remove" : "Add", Form::result_captions(form)));
  page.sections.push_back(Section::new_("Result", std::move(result)));

  if (command != nullptr) {
    const bool thin = command->choice("revolve thin") == 1;
    std::vector<Row> options;
    options.push_back(choice_check("Thin wall", "revolve thin", thin));
    if (thin) {
      options.push_back(value_row(form, "Wall", expr::Kind::Length, starting(2)));
      options.push_back(named_popup("Wall side", kWallSides, command->choice("wall side"), "wall side"));
    }
    page.sections.push_back(Section::new_("Options", std::move(options)));
  }
  // No active slot means no pick is being waited for, so the next step is the angle or Done. In
  // the other cases the hint stays empty and the subtitle comes from elsewhere.
  if (fill != nullptr && !fill->active()) page.hint = "Type an angle, or **\u23ce** Done";
  return page;
}

// Works from the slots when the command has them and from the document's selection otherwise; both
// the well's items and the test for being ready follow that split.
Page shell_page(const Form& form) {
  const engine::command::Command* command = form.command.get();
  const ombric_core::slots::Fill* fill = form.armed.inputs.get();
  // A picked body turns the label to "Part", since the well then holds a whole part and not faces
  // to open.
  std::string label = "Open faces";
  if (command != nullptr) {
    const auto picked = command->picked();
    if (std::ranges::any_of(picked, [](const Item& i) { return std::holds_alternative<Item::Body>(i.value); })) {
      label = "Part";
    }
  }
  const std::vector<std::string_view> hints = {"Faces to leave open", "Faces"};
  const std::vector<Item> items = fill != nullptr ? slot_items(*fill, nullptr) : std::vector<Item>{};
  // Without slots the well takes faces from the selection and is given the edited item, so that
  // the feature under edit can be told apart from a pick.
  Row well = fill == nullptr ? Form::well_of(form, label, hints, Form::Faces{Form::edited_item(form)})
                             : Form::well_of(form, label, hints, items);
  if (fill != nullptr) std::get<Row::Well>(well.kind).active = fill->active().has_value();
  // A picked face is enough without slots; with them, the number of picks has to lie within the
  // bounds the slots set.
  const bool satisfied = fill == nullptr ? Form::has(form, Form::Test::Face) : within_bounds(*fill);
  Page page;
  page.sections.push_back(picks(label, std::move(well)));
  std::vector<Row> walls;
  walls.push_back(Opts::direction(form.opts, "Outward", "Inward", "Outward", true));
  walls.push_back(value_row(form, "Thickness", expr::Kind::Length, starting(2), true));
  page.sections.push_back(Section::new_("Walls", std::move(walls)));
  if (satisfied) {
    page.hint = "Type a thickness, or **\u23ce** Done";
  } else if (form.design != nullptr && command != nullptr &&
             engine::command::hollows_closed(*command, form.design->part())) {
    // A shell can be valid with no open face, so the hint tells the user what Done will do before
    // they press it.
    page.hint = "No face picked: Done hollows it closed";
  }
  return page;
}

constexpr std::array<std::string_view, 3> kHoleEnds = {"Blind", "Through all", "Up to\u2026"};
// The positions are the stored seat numbers: 0 for none, 1 for a countersink, 2 for a counterbore.
// Both hole pages index and compare by them.
constexpr std::array<std::string_view, 3> kSeats = {"None", "Countersink", "Counterbore"};
constexpr std::array<std::string_view, 2> kBottoms = {"Flat", "118\u00b0 drill point"};
// Indexed by the numeric value of the length unit, so the order has to match that enum. The
// readers clamp the unit to the last entry, inches at 3.
constexpr std::array<std::string_view, 4> kUnitNames = {"mm", "cm", "m", "in"};
constexpr std::string_view kNoCountersink =
    "Hole \u00b7 The ANSI inch table has no countersinks \u00b7 choose Counterbore, or ISO metric";

// A tool without the named slot gives an empty hint, so the menu shows no key.
KeyHint slot_hint(const commands::CommandRow* spec, std::string_view name) {
  if (const auto* slot = Opts::option(spec, name)) return {std::string_view(*slot->key), std::string_view(slot->fkey)};
  return {};
}

// acts has to hold one action per seat in the order of kSeats, because option i and action i
// belong together. Index must be 0 to 2, as it is used on kSeats without a test; both callers
// bring it into that range.
Row seat_menu(std::size_t index, std::vector<Act> acts, KeyHint hint) {
  Row::Menu m;
  m.chosen = index;
  m.label = "Seat";
  m.shown = std::string(kSeats[index]);
  m.options = names(kSeats, kSeats.size());
  m.acts = std::move(acts);
  m.key = hint.key;
  m.fkey = hint.fkey;
  return Row{std::move(m)};
}

Section section_of(std::string_view title, std::vector<Row> rows) { return Section::new_(std::string(title), std::move(rows)); }

// The shortest decimal of the value rounded to the decimals.
std::string rounded(double value, int decimals) {
  // Scaling, rounding and dividing back removes small errors of conversion before the text is
  // made: 5.49999 at 3 decimals becomes 5499.99, then 5500, then 5.5.
  const double scale = std::pow(10.0, decimals);
  return expr::trimmed(static_cast<std::uint32_t>(decimals), std::round(value * scale) / scale);
}

}  // namespace

// The hole form used when no command has been built. Type, size and kind of seat live in the
// form's own memory, while whether there is a seat and where the hole ends are tool options.
Page Form::simple_hole(const Form& form) {
  const Opts& opts = form.opts;
  Page page;
  std::vector<Row> placement;
  placement.push_back(Form::well_of(form, "Face", {"Flat face"}, Faces{edited_item(form)}));
  page.sections.push_back(section_of("Placement", std::move(placement)));

  const std::uint64_t type_index = Opts::local(form.mem, "type", 1);
  // A stored type beyond the four offered gives an empty word, not a read past the list; the size
  // on the next line is clamped to 3 instead.
  const std::string_view type = type_index < 4 ? hole_words()[type_index] : std::string_view();
  const std::size_t size_index = static_cast<std::size_t>(std::min<std::uint64_t>(Opts::local(form.mem, "size", 1), 3));
  const HoleSize& size = hole_sizes()[size_index];
  std::vector<Row> types;
  types.push_back(Opts::local_popup(form.mem, hole_words().first(4), 1, KeyHint{"H", std::nullopt}));
  Row::Menu sizes;
  sizes.chosen = size_index;
  sizes.label = "Size";
  for (std::size_t i = 0; i < hole_sizes().size(); ++i) {
    const HoleSize& s = hole_sizes()[i];
    // Tapped sizes show the cut text alone; the other types put the size's key in front of it.
    sizes.options.push_back(type == "Tapped" ? HoleSize::cut(s, type)
                                             : std::string(s.key) + " \u00b7 " + HoleSize::cut(s, type));
    // The choice is stored under "cmd:size" and read back above through Opts::local as "size".
    sizes.acts.push_back(Act{Act::Choose{"cmd:size", i}});
  }
  sizes.shown = sizes.options[size_index];
  types.push_back(Row{std::move(sizes)});
  page.sections.push_back(section_of("Type", std::move(types)));

  // A stored seat past the seats reads as a countersink.
  const bool seated = Opts::on(opts, "Seat");
  // Which seat is stored apart from whether there is one, so switching the seat off and on again
  // brings back the earlier choice.
  std::uint64_t stored = Opts::local(form.mem, "seat", 1);
  if (stored < 1 || stored > 2) stored = 1;
  const std::size_t seat = seated ? static_cast<std::size_t>(stored) : 0;
  std::vector<Act> seat_acts;
  // "None" only has to switch the option off. If it is off already, the entry gets an empty
  // action, since a flip would turn the seat on.
  seat_acts.push_back(seated ? Opts::flip(opts.spec, "Seat") : Act{});
  for (std::uint64_t i = 1; i <= 2; ++i) {
    Act store{Act::Choose{"cmd:seat", i}};
    if (seated) {
      seat_acts.push_back(std::move(store));
    } else {
      // With the seat off, one click has to do two things, switch the option on and store which
      // seat, so both actions go into one entry. Storing alone would leave the seat off.
      Act::Each both;
      both.acts.push_back(Opts::flip(opts.spec, "Seat"));
      both.acts.push_back(std::move(store));
      seat_acts.push_back(Act{std::move(both)});
    }
  }
  std::vector<Row> seats;
  seats.push_back(seat_menu(seat, std::move(seat_acts), slot_hint(opts.spec, "Seat")));
  page.sections.push_back(section_of("Seat", std::move(seats)));

  const std::string_view end = Opts::current(opts, kHoleEnds, "Blind");
  std::vector<Row> ends;
  ends.push_back(Opts::popup(opts, kHoleEnds, "Blind", slot_hint(opts.spec, "Through all")));
  // The depth is read even when no Depth row is shown, because the callout below takes its value
  // for a blind hole.
  const Row::Field depth = Form::val(form.doc, form.armed.values, "Depth", expr::Kind::Length, starting(10));
  if (end == "Up to\u2026") {
    Row::Well up_to;
    up_to.label = "Up to";
    up_to.hints = {"Face"};
    up_to.active = true;
    ends.push_back(Row{std::move(up_to)});
  } else if (end == "Blind") {
    ends.push_back(Row{depth});
  }
  page.sections.push_back(section_of("End", std::move(ends)));

  // Builds the drawing note in reading order: the cut, how deep it goes, then the seat. A blind
  // hole 10 deep with a counterbore reads as the cut, ↧ and 10, then ⌴ ⌀ with the seat's diameter
  // and ↧ with its depth.
  std::string callout = HoleSize::cut(size, type) + " ";
  if (end == "Up to\u2026") {
    callout += "UP TO FACE";
  } else if (end == "Through all") {
    callout += "THRU";
  } else {
    callout += "\u21a7 " + length_text(depth.spec.value);
  }
  if (seat == 1) callout += " \u2335 \u2300" + length_text(size.countersink) + " \u00d7 90\u00b0";
  if (seat == 2) {
    callout += " \u2334 \u2300" + length_text(size.counterbore) + " \u21a7 " + length_text(size.counterbore_depth);
  }
  std::vector<Row> preview;
  preview.push_back(Row{Row::Text{"**" + callout + "**"}});
  page.sections.push_back(section_of("Callout preview", std::move(preview)));

  const bool face = Form::has(form, Test::Face);
  std::vector<Row> positions;
  positions.push_back(Row{Row::Text{face ? "Click centres on the face, or type them in."
                                         : "Pick a face first, then click centres."}});
  page.sections.push_back(section_of("Positions", std::move(positions)));
  if (face) page.hint = "Click centres, or type them in";
  return page;
}

// Turns each hole centre into rows for two world axes. An axis that can be typed gets a field, one
// held by the sketch gets a fixed text, and a hole held on both gets a single line. With a feature
// the fields edit that feature's positions, otherwise the places of the armed command.
std::vector<Row> hole_position_rows(const ombric_sketch::plane::SketchPlane& plane,
                                    const engine::command::Command& command, std::optional<std::uint64_t> feature) {
  const std::uint8_t units = std::min<std::uint8_t>(static_cast<std::uint8_t>(ombric_core::sketch_mode::LENGTH), 3);
  std::vector<Row> positions;
  const std::array<double, 3> normal = {std::abs(plane.normal.x), std::abs(plane.normal.y), std::abs(plane.normal.z)};
  // The two axes the normal leans on least, in X, Y, Z order.
  std::size_t dropped = 0;
  // The axis nearest the normal is dropped, since the plane all but fixes the position along it.
  // For a normal of (0, 0, 1) that is Z, leaving X and Y. The >= lets a later axis win a tie:
  // (0.7, 0.7, 0) drops Y and leaves X and Z.
  for (std::size_t a = 1; a < 3; ++a) {
    if (normal[a] >= normal[dropped]) dropped = a;
  }
  static constexpr std::array<std::string_view, 3> kAxes = {"X", "Y", "Z"};
  for (std::size_t i = 0; i < command.places.size(); ++i) {
    const auto [x, y] = command.places[i];
    // A centre with no sketch point behind it is free both ways. place_points may be shorter than
    // places, hence the bounds test before it is read.
    std::pair<bool, bool> free{true, true};
    if (i < command.place_points.size() && command.place_points[i]) {
      free = {command.place_points[i]->x_free != 0, command.place_points[i]->y_free != 0};
    }
    const std::string n = std::to_string(i + 1);
    std::array<bool, 3> typeable{};
    bool any = false;
    for (std::size_t a = 0; a < 3; ++a) {
      if (a == dropped) continue;
      // Freedom is known in the plane's own x and y, while the user types world coordinates; the
      // plane is passed along so the engine can relate one to the other.
      typeable[a] = engine::hole::typeable(
          plane, ombric_core::form::WorldAxis(static_cast<ombric_core::form::WorldAxis::Value>(a)), free, {x, y});
      any = any || typeable[a];
    }
    if (!any) {
      positions.push_back(Row::kv(n, "set by its sketch's dimensions"));
      continue;
    }
    // Centres are stored as plane coordinates, so the world position is the origin plus each
    // coordinate along its axis. Both the fixed texts and the field values below come from it.
    const auto at = plane.origin + plane.x_axis * x + plane.y_axis * y;
    const std::array<double, 3> world = {at.x, at.y, at.z};
    for (std::size_t a = 0; a < 3; ++a) {
      if (a == dropped) continue;
      const std::string label = n + " \u00b7 " + std::string(kAxes[a]);
      if (!typeable[a]) {
        positions.push_back(Row::kv(label, length_text(world[a]) + " " + std::string(kUnitNames[units]) +
                                               " \u00b7 set by its sketch"));
        continue;
      }
      Row::Field field;
      const auto axis = static_cast<std::uint8_t>(a);
      // The key has to differ per hole and axis, because typed_line finds the field being edited
      // by its key alone. Target and key count holes from 0, while the label counts from 1.
      if (feature) {
        field.target = state::document::Target{state::document::target::Position{*feature, i, axis}};
        field.spec.key = fmt::format("place:Position {{ feature: {}, hole: {}, axis: {} }}", *feature, i, a);
      } else {
        field.target = state::document::Target{state::document::target::Place{i, axis}};
        field.spec.key = fmt::format("place:Place {{ hole: {}, axis: {} }}", i, a);
      }
      field.spec.label = label;
      field.spec.value = world[a];
      field.spec.kind = expr::Kind::Length;
      positions.push_back(Row{std::move(field)});
    }
  }
  return positions;
}

// The hole form for a built command. It reads the recorded choices into chosen, corrects them,
// derives the settings and the spec, and lets those decide which rows each section gets. The
// callout is made from the same spec, so it follows the choices shown above it.
Page Form::design_hole(const Form& form, engine::command::Command command) {
  const Opts& opts = form.opts;
  const auto units = std::min(ombric_core::sketch_mode::LENGTH, ombric_part::feature::LengthUnit::Inch);
  engine::hole::Chosen chosen = command.hole_in(units);
  // A recorded seat past the seats reads as a countersink.
  if (chosen.seat && (*chosen.seat < 1 || *chosen.seat > 2)) chosen.seat = 1;
  bool depth_known = false;
  if (form.design != nullptr) {
    // The measured distance to the target face has to be put into chosen before the settings are
    // derived from it; done later, the callout would miss that depth.
    if (const auto depth = engine::command::up_to_depth(form.design->part(), command)) {
      chosen.depth = *depth;
      depth_known = true;
    }
  }
  const ombric_core::hole::HoleSettings settings = chosen.settings();
  const cadkernel::ops::features::HoleSpec spec = settings.spec();
  // The kind is the index in the Type menu: 0 simple, 1 clearance, 2 tapped, 3 insert. These flags
  // gate nearly all the rows that follow.
  const bool simple = chosen.kind == 0;
  const bool clearance = chosen.kind == 1;
  const bool tapped = chosen.kind == 2;
  const bool insert = chosen.kind == 3;
  const bool ansi = chosen.standard != 0;
  // from_sketch tells holes placed by a sketch's points from holes clicked on a face. It changes
  // the placement label, the hole chips, the position text and the closing hint.
  const auto [from_sketch, sketch] = engine::command::hole_sketch(command.fill);
  Page page;

  // Placement.
  const std::vector<Item> items = slot_items(command.fill, nullptr);
  Row placed = Form::well_of(form, from_sketch ? "Points" : "Face", {"Flat face"}, items);
  // The well is open while a slot is waiting, and also when there are no slots yet.
  std::get<Row::Well>(placed.kind).active = command.fill.slots.empty() || command.fill.active().has_value();
  std::vector<Row> placement;
  placement.push_back(std::move(placed));
  page.sections.push_back(section_of("Placement", std::move(placement)));

  // Type.
  std::vector<Row> type_rows;
  const auto types = engine::hole::types(chosen.standard);
  type_rows.push_back(choice_popup("Type", names(types, types.size()), static_cast<std::size_t>(chosen.kind), "type",
                                   std::nullopt));
  // A simple hole has its diameter typed in; the other kinds take their dimensions from a standard
  // and a size, so those menus replace the field.
  if (!simple) {
    const auto standards = engine::hole::standards();
    type_rows.push_back(choice_popup("Standard", names(standards, standards.size()),
                                     static_cast<std::size_t>(chosen.standard), "standard", std::nullopt));
    type_rows.push_back(choice_popup("Size", engine::hole::sizes(chosen.standard),
                                     static_cast<std::size_t>(chosen.size), "size", std::nullopt));
  } else {
    type_rows.push_back(value_row(form, "Diameter", expr::Kind::Length, starting(5), true));
  }
  if (tapped) {
    std::vector<std::string> pitches = engine::hole::pitches(chosen.standard, chosen.size);
    // A pitch index can outlive a change of size or standard that offers fewer pitches; it is then
    // shown as the first one.
    const std::size_t at = chosen.pitch < pitches.size() ? static_cast<std::size_t>(chosen.pitch) : 0;
    // The hole engine reads the pitch under "pitch".
    type_rows.push_back(choice_popup("Pitch", std::move(pitches), at, "pitch", std::nullopt));
  }
  if (clearance) {
    const auto fits = engine::hole::fits(chosen.standard);
    Row fit = choice_popup("Fit", names(fits, fits.size()), static_cast<std::size_t>(chosen.fit), "fit", std::nullopt);
    auto& menu = std::get<Row::Menu>(fit.kind);
    // Decimals per unit in the order mm, cm, m, in. The metre needs more of them to say the same:
    // 6.6 mm is 0.0066 m, which 3 decimals would round to 0.007.
    static constexpr std::array<int, 4> kRound = {3, 3, 5, 4};
    if (chosen.fit < fits.size()) {
      const auto u = static_cast<std::size_t>(units);
      menu.shown = std::string(fits[chosen.fit]) + " \u00b7 \u2300" + rounded(spec.diameter, kRound[u]) + " " +
                   std::string(kUnitNames[u]);
    }
    type_rows.push_back(std::move(fit));
  }
  page.sections.push_back(section_of("Type", std::move(type_rows)));

  // Seat.
  std::vector<Row> seat_rows;
  if (clearance) {
    const bool seated = chosen.seat.has_value();
    std::vector<Act> acts;
    acts.push_back(seated ? Opts::flip(opts.spec, "Seat") : Act{});
    for (std::size_t i = 1; i <= 2; ++i) {
      // The countersink entry stays in the menu but explains why it can't be had. Leaving it out
      // would shift the actions against the seat names.
      if (i == 1 && ansi) {
        acts.push_back(Act::app(ac::Action{ac::Refuse{std::string(kNoCountersink)}}));
        continue;
      }
      Act choose = Act::app(ac::Action{ac::Choose{"seat", i}});
      if (seated) {
        acts.push_back(std::move(choose));
      } else {
        // As on the simple form, one click both names the seat and switches it on; here the choice
        // is listed ahead of the flip.
        Act::Each both;
        both.acts.push_back(std::move(choose));
        both.acts.push_back(Opts::flip(opts.spec, "Seat"));
        acts.push_back(Act{std::move(both)});
      }
    }
    seat_rows.push_back(seat_menu(static_cast<std::size_t>(chosen.seat.value_or(0)), std::move(acts),
                                  slot_hint(opts.spec, "Seat")));
  } else {
    seat_rows.push_back(Row::kv("Seat", "None \u00b7 Only a clearance hole takes a seat"));
  }
  if (clearance && (settings.seat_size || spec.counterbore || spec.countersink)) {
    const bool sink = spec.countersink.has_value() && !spec.counterbore;
    // An own seat size goes before the table's. Without one, the condition above guarantees that a
    // countersink or a counterbore is set, and sink being false means it is the counterbore, so
    // the last read has a value.
    const double seat_d = settings.seat_size ? settings.seat_size->first
                          : sink             ? spec.countersink->first
                                             : spec.counterbore->first;
    seat_rows.push_back(value_row(form, "Seat \u2300", expr::Kind::Length, seat_d));
    if (sink) {
      // The spec holds the countersink angle in radians and the field works in degrees, so π/2
      // becomes 90. An own seat size is taken as it is.
      const double angle = settings.seat_size ? settings.seat_size->second : spec.countersink->second * 180.0 / std::numbers::pi;
      seat_rows.push_back(value_row(form, "Seat angle", expr::Kind::Angle, angle));
    } else {
      const double deep = settings.seat_size ? settings.seat_size->second
                          : spec.counterbore ? spec.counterbore->second
                                             : 0.0;
      seat_rows.push_back(value_row(form, "Seat depth", expr::Kind::Length, deep));
    }
  }
  page.sections.push_back(section_of("Seat", std::move(seat_rows)));

  // End.
  std::vector<Row> ends;
  // An insert sets its own depth, so there is no end to choose; the depth, target and bottom rows
  // are left out for it as well.
  if (insert) {
    ends.push_back(Row::kv("End", "Blind \u00b7 as deep as the insert, and 1 mm more"));
  } else {
    ends.push_back(Opts::popup(opts, kHoleEnds, "Blind", slot_hint(opts.spec, "Through all")));
  }
  ends.push_back(Opts::direction(opts, "Reverse", "Reverse", "Reversed", true));
  const bool up_to = std::ranges::find(command.options, "Up to\u2026") != command.options.end();
  // Built ahead because either branch below may show it. The two branches exclude each other, so
  // it is moved from at most once.
  Row bottom = choice_popup("Bottom", names(kBottoms, kBottoms.size()), chosen.tip ? 1 : 0, "tip", std::nullopt);
  if (up_to) {
    if (!insert) {
      Row::Well well;
      well.label = "Up to";
      well.chips = Form::extra_chips(form, command.target);
      well.hints = {"Click the flat face the holes run up to", "Click a flat face"};
      well.active = !command.target;
      ends.push_back(Row{std::move(well)});
      // The bottom matters only for a hole with a depth, so under Up to… it waits until chosen has
      // one.
      if (chosen.depth) ends.push_back(std::move(bottom));
    }
  } else if (chosen.depth && !insert) {
    ends.push_back(value_row(form, "Depth", expr::Kind::Length, starting(10)));
    ends.push_back(std::move(bottom));
  }
  page.sections.push_back(section_of("End", std::move(ends)));

  // Callout preview.
  std::vector<Row> preview;
  // Until the distance to the face is known there is no single depth to print, so a sentence takes
  // the callout's place.
  if (up_to && !insert && !depth_known) {
    preview.push_back(Row{Row::Text{"Each hole as deep as it runs to the face clicked"}});
  } else {
    preview.push_back(Row{Row::Text{"**" + ombric_core::hole::callout(spec, settings.units) + "**"}});
  }
  page.sections.push_back(section_of("Callout preview", std::move(preview)));

  // Positions.
  std::vector<Row> positions;
  Row::Well holes;
  holes.label = "Holes";
  for (std::size_t n = 1; n <= command.places.size(); ++n) {
    // The chip counts from 1 and the remove action from 0, hence n - 1 below. The first flag is
    // false for holes from a sketch.
    holes.chips.push_back({"Hole " + std::to_string(n), !from_sketch, false});
    holes.removes.push_back(Act::app(ac::Action{ac::RemoveHole{n - 1}}));
  }
  const std::optional<std::string> sketch_name =
      from_sketch && form.design != nullptr ? navigator::look::name(form.design->part(), sketch) : std::nullopt;
  // Holes from a named sketch are moved in that sketch, so a sentence naming it replaces the Holes
  // well. If no name is found, the well is shown after all.
  if (sketch_name) {
    positions.push_back(Row{Row::Text{"A hole at each free point of **" + *sketch_name +
                                      "**: draw, dimension or move them in it."}});
  } else {
    holes.hints = {"Click on the face", "Click the face"};
    const auto& slots = command.fill.slots;
    // Clicking centres makes sense only once there is a face to click on, so the well opens when
    // the first slot takes a plane and already holds an item.
    holes.active = !slots.empty() && slots[0].need.kind.tag == ombric_core::commands::NeedKind::Tag::Pick &&
                   slots[0].need.kind.pick == ombric_part::schema::PickType::Plane && !slots[0].items.empty();
    positions.push_back(Row{std::move(holes)});
  }
  if (form.design != nullptr) {
    // Without a plane there are no world positions to show, so the rows are skipped. The empty
    // feature argument makes the fields target the places of the armed command.
    if (const auto plane = engine::command::places_plane(form.design->part(), command.fill)) {
      for (Row& row : hole_position_rows(*plane, command, std::nullopt)) positions.push_back(std::move(row));
    }
  }
  page.sections.push_back(section_of("Positions", std::move(positions)));
  if (!command.places.empty()) {
    page.hint = from_sketch ? "Type a hole's place in Positions, or **\u23ce** Done"
                            : "Click for another, or type its place in Positions";
  }
  return page;
}

namespace {

Page page_of(const Form& form) {
  // A generic command with a schema is handled before the verbs, so it gets the schema's page
  // whatever its name is. Verbs with no page of their own end at Form::generic.
  if (form.armed.generic && form.armed.generic->schema) return Form::schema(form, *form.armed.generic);
  const std::string& verb = form.armed.command;
  if (verb == "Sketch") return Form::new_sketch(form);
  if (verb == "Extrude" || verb == "Cut") return extrude_page(form);
  if (verb == "Revolve" || verb == "Revolve cut") return revolve_page(form);
  if (verb == "Fillet") return Form::fillet(form);
  if (verb == "Chamfer") return Form::chamfer(form);
  if (verb == "Shell") return shell_page(form);
  if (verb == "Hole") return form.command ? Form::design_hole(form, *form.command) : Form::simple_hole(form);
  if (verb == "Pattern") return Form::pattern(form);
  if (verb == "Plane") return Form::plane(form);
  if (verb == "Mirror") return Form::mirror(form);
  if (verb == "Mate") return Form::mate(form);
  return Form::generic(form);
}

// The first body a model feature row lists, in range.
std::optional<std::size_t> row_body(const model::Model& model, std::size_t row) {
  if (row >= model.features.size()) return std::nullopt;
  // Indices beyond the model's parts are skipped, so the result can be used on model.parts
  // directly, as result_captions does.
  for (const std::size_t part : model.features[row].parts) {
    if (part < model.parts.size()) return part;
  }
  return std::nullopt;
}

// The model body an item leads to: a feature row's first body, a body, a face on one, an edge on one.
std::optional<std::size_t> item_body(const model::Model& model, const Item& item) {
  if (const auto* f = std::get_if<Item::Feature>(&item.value)) return row_body(model, f->id);
  if (const auto* b = std::get_if<Item::Body>(&item.value)) return model_body(model, b->key);
  // The model_face test comes first and guards the dereference of face_of. For such a face, the
  // feature field is read as the body's index.
  if (model_face(model, item)) return static_cast<std::size_t>(face_of(item)->feature);
  if (const auto* p = std::get_if<Item::Pick>(&item.value)) {
    if (const auto* e = std::get_if<SelPick::Edge>(&p->pick.value)) {
      // An edge leads to a body only if the faces on both of its sides lie on the same one; an
      // edge between two bodies gives no single answer.
      const auto body = e->edge.faces[0].feature;
      if (body == e->edge.faces[1].feature && body < model.parts.size()) return static_cast<std::size_t>(body);
    }
  }
  return std::nullopt;
}

std::vector<std::string> part_names(const ombric_part::part::Part& part,
                                    std::span<const ombric_part::feature::BodyKey> keys) {
  std::vector<std::string> out;
  out.reserve(keys.size());
  for (const auto& key : keys) out.push_back(part.part_name(key));
  return out;
}

// The design's bodies: its facts' parts.
std::size_t design_bodies(const engine::design::DesignDoc& dd) { return dd.facts.parts.size(); }

}  // namespace

std::string_view mode_name(state::document::Mode mode) {
  // Positions follow the mode enum's numeric values. A value beyond them gives an empty name
  // instead of a read past the array.
  static constexpr std::array<std::string_view, 4> kNames = {"Part", "Sketch", "Assembly", "Drawing"};
  const auto row = std::to_underlying(mode);
  return row < kNames.size() ? kNames[row] : std::string_view();
}

// Hands out a copy, so the caller holds no pointer into the command table.
std::optional<commands::VerbDef> slot_of(std::string_view mode, std::string_view verb) {
  const commands::VerbDef* slot = verb_slot(mode, verb);
  return slot != nullptr ? std::optional<commands::VerbDef>(*slot) : std::nullopt;
}

// Joins names as in a sentence: one stands alone, two become "Part 1 and Part 2", three become
// "Part 1, Part 2 and Part 3". An empty list gives nothing, which callers use to choose another
// caption.
std::optional<std::string> design_captions(std::span<const std::string> list) {
  if (list.empty()) return std::nullopt;
  std::string out = list.front();
  for (std::size_t i = 1; i < list.size(); ++i) {
    out += i + 1 == list.size() ? " and " : ", ";
    out += list[i];
  }
  return out;
}

// The captions go in the order of kResultNames: Add, Remove, Intersect, New part. Without a design
// they are guessed from the edited row or the selection; with one they come from the previewed
// change.
std::array<std::string, 4> Form::result_captions(const Form& form) {
  std::array<std::string, 4> out;
  out[2] = "Keeps only where they overlap";
  const model::Model& model = form.doc.model;
  const engine::design::DesignDoc* dd = form.design;
  if (dd == nullptr) {
    std::optional<std::size_t> target;
    if (form.armed.edit) {
      target = row_body(model, *form.armed.edit);
    } else {
      for (const Item& item : form.doc.selection) {
        // The assignment inside the condition is meant: the loop ends at the first picked item
        // that leads to a body, and target keeps it.
        if ((target = item_body(model, item))) break;
      }
    }
    out[0] = target ? "Adds to " + model.parts[*target].name + ": they touch" : "Adds to the part it touches";
    out[1] = target ? "Cuts from " + model.parts[*target].name : "Cuts from the part it touches";
    out[3] = "Makes Part " + std::to_string(model.parts.size() + 1) + " in this design";
    return out;
  }
  const ombric_part::part::Part& part = dd->part();
  const ombric_core::preview::Change* change = nullptr;
  if (dd->shown) {
    // The pointer stays null unless the shown result is a change, so a failed preview gets the
    // general captions at the end.
    if (const auto* c = std::get_if<std::shared_ptr<const ombric_core::preview::Change>>(&dd->shown->result)) {
      change = c->get();
    }
  }
  std::optional<std::string> subject;
  if (dd->shown) {
    for (const auto& result : part.results) {
      // If the shown feature has already made bodies in the part, the first of them has a name of
      // its own, and that is used instead of a predicted number.
      if (result.feature_id == dd->shown->feature.id && !result.new_keys.empty()) {
        subject = part.part_name(result.new_keys.front());
        break;
      }
    }
  }
  if (!subject) {
    const std::size_t b = design_bodies(*dd);
    // Predicts names by counting on from the bodies present, for at least one new part: with 2
    // bodies and a change that makes 2, the caption names "Part 3 and Part 4".
    const std::size_t c = change != nullptr && change->made > 1 ? change->made : 1;
    std::vector<std::string> list;
    for (std::size_t k = b + 1; k <= b + c; ++k) list.push_back("Part " + std::to_string(k));
    subject = design_captions(list);
  }
  out[3] = "Makes " + subject.value_or(std::string()) + " in this design";
  if (change != nullptr) {
    const auto joined = design_captions(part_names(part, change->targets.joined));
    const auto cut = design_captions(part_names(part, change->targets.cut));
    // An Add that joins nothing leaves a separate body, so it borrows the New part caption. That
    // is why out[3] has to be filled before this line.
    out[0] = joined ? "Adds to " + *joined + ": they touch" : out[3];
    out[1] = cut ? "Removes from " + *cut : "Removes from the parts it overlaps";
  } else {
    out[0] = "Adds to the part it touches";
    out[1] = "Removes from the parts it overlaps";
  }
  return out;
}

// The press toggles Mid-plane, so it is added only when the present state differs from the wanted
// one. Going from Mid-plane to Two angles gives the press and then choice 1; going from One side
// to Two angles gives the choice alone.
Act Form::revolve_end(const std::optional<ac::Action>& press, bool on, bool wanted, std::size_t index) {
  Act::App app;
  if (press && on != wanted) app.actions.push_back(*press);
  app.actions.push_back(ac::Action{ac::Choose{"two angles", index}});
  return Act{std::move(app)};
}

// The page for verbs without a form of their own, put together from the command's table row, the
// verb's slot and the selection. Each section is left out when its source has nothing to show.
Page Form::generic(const Form& form) {
  Page page;
  const commands::CommandRow* spec = form.opts.spec;
  // 1. The value the command's row describes.
  if (spec != nullptr) {
    const std::string_view text = spec->value_prompt;
    // The name ends at the first space or bracket: "Radius (mm)" gives "Radius". If neither
    // occurs, find returns npos, the largest value, and substr then keeps the whole text.
    const std::string_view name = text.substr(0, std::min(text.find(' '), text.find('(')));
    // A prompt that doesn't begin with a letter names no value, so no Value section is made.
    const bool letter = starts_with_letter(name);
    if (letter) {
      const double fallback = ombric_core::sketch_mode::starting_length_in(ombric_core::sketch_mode::LENGTH, 20.0);
      Row::Field field = Form::val(form.doc, form.armed.values, name, expr::Kind::Length, fallback);
      field.spec.primary = true;
      std::vector<Row> rows;
      rows.push_back(Row{std::move(field)});
      page.sections.push_back(Section::new_("Value", std::move(rows)));
    }
    // 2. Its options.
    std::vector<Row> options;
    for (const auto& slot : spec->slots) {
      // Slots without a key or label, and the one on "/", are not listed as options.
      if (!slot.key || *slot.key == "/" || !slot.label) continue;
      options.push_back(Opts::check(form.opts, *slot.label, *slot.label));
    }
    if (!options.empty()) page.sections.push_back(Section::new_("Options", std::move(options)));
  }
  // 3. What the verb takes.
  if (const auto* slot = verb_slot(mode_name(form.doc.mode), form.armed.command); slot != nullptr && slot->inputs) {
    std::vector<Row> rows;
    rows.push_back(Row{Row::Text{capitalise(*slot->inputs) + "."}});
    page.sections.push_back(Section::new_("Needs", std::move(rows)));
  }
  // 4. What is picked.
  const std::optional<Item> edited = edited_item(form);
  Row::List list;
  for (const Item& item : form.doc.selection) {
    // The feature being edited may be part of the selection but is not a pick, so it is neither
    // listed nor counted.
    if (edited && item == *edited) continue;
    list.items.push_back({Act::app(ac::Action{ac::Select{item}}), chip(form.design, form.doc, item), std::nullopt,
                          std::nullopt, "t-more"});
  }
  if (!list.items.empty()) {
    // The count is taken before the list is moved into its row, after which it could no longer be
    // relied on.
    const std::size_t count = list.items.size();
    std::vector<Row> rows;
    rows.push_back(Row{std::move(list)});
    Section s = Section::new_("Picks", std::move(rows));
    s.count = count;
    page.sections.push_back(std::move(s));
  }
  return page;
}

// Gathers the state into one Form, builds the page from it, then adds the title, icon and prompt.
// There has to be a front document, as the pointer is dereferenced without a test.
Panel form(state::AppState& app, const state::document::Armed& armed, Mem& mem) {
  const state::document::Document& doc = *app.front_doc();
  std::optional<std::string> blocked = state::readout::done_blocked(app);
  bool pulse = false;
  if (app.ui.flash_time) {
    // The flash runs for 0.6 seconds: 0.3 seconds in, t is 0.5 and the pulse is on; from 0.6
    // seconds on it is off. A flash time later than now gives a negative t and no pulse.
    const float t = static_cast<float>((app.now - *app.ui.flash_time) / 0.6);
    pulse = t >= 0.0f && t < 1.0f;
  }
  const Opts opts{armed, mem, state::command::tool_bar(armed.command)};
  engine::design::DesignDoc* dd = state::design::design_mut(app);
  std::shared_ptr<const engine::command::Command> command;
  // A command is built only where there is a design. The pages take its absence as the sign to use
  // their simpler rows.
  if (dd != nullptr) {
    if (auto made = state::command::armed_command(armed)) {
      command = std::make_shared<const engine::command::Command>(std::move(*made));
    }
  }
  const Form f{std::move(blocked), dd, doc, armed, opts, mem, pulse, app.labs, std::move(command)};

  std::optional<Section> problem = cannot_be_made(f);
  Page page = page_of(f);

  Panel panel;
  panel.subject.title = title_of(app, f);
  panel.icon = icon_of(f);
  // The subtitle reads the page's rows and hint, so it has to be made before the loop below moves
  // the sections out.
  panel.subject.hint = subtitle_of(app, f, page);
  panel.alarm = f.blocked && f.pulse;
  // The problem goes in first, so it stands above the verb's own sections.
  if (problem) panel.sections.push_back(std::move(*problem));
  for (Section& s : page.sections) panel.sections.push_back(std::move(s));
  return panel;
}

}  // namespace tarnel_fe::props::forms
