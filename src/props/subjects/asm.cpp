// The assembly tab's panels: built each frame from the assembly's facts; every click goes out as Actions.
#include "tarnel_fe/props/subjects/asm.hpp"

#include <algorithm>
#include <unordered_map>
#include <cctype>
#include <cmath>
#include <utility>

#include <fmt/core.h>

#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/navigator/design.hpp"
#include "tarnel_fe/opbar/verbs.hpp"
#include "tarnel_fe/props/expr.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm.hpp"
#include "tarnel_fe/state/asm_mate.hpp"
#include "tarnel_fe/state/labs.hpp"

namespace tarnel_fe::props::asm_ {

namespace {

namespace ac = state::action;
namespace ea = engine::asm_;
namespace mt = state::asm_mate;
using Sel = ombric_core::selection::item::Item;
using cadkernel::math::Frame;

// 180 divided by pi. Angles from the mate view and from atan2 or asin are in radians and must be
// multiplied by this before they reach a row.
constexpr double kDegrees = 57.29577951308232;
// Assembly lengths are millimetres, shown with the millimetre's two decimals.
constexpr int kLengthDecimals = 2;
// Also a marker that is searched for: placed_item cuts a longer text at its first separator, so
// texts built elsewhere must use the same characters.
constexpr std::string_view kSep = " \u00b7 ";

// 1 gives "1 part", while 0 and 2 give "0 parts" and "2 parts". Only nouns that take a plain s
// fit.
std::string counted(std::size_t n, std::string_view noun) {
  return fmt::format("{} {}{}", n, noun, n == 1 ? "" : "s");
}

// The decimals that show a small non-zero value: at least `base`, up to 12.
std::uint32_t digits_for(double v, int base) {
  int d = base;
  // Applies when the value would round to zero at `base` decimals. For 0.0004 and base 2, 0.04 is
  // below 0.5; the logarithm is about -3.4, its floor -4, so 1 + 4 gives 5 decimals, enough for
  // two significant digits. Zero is excluded first because its logarithm is not finite.
  if (v != 0 && std::abs(v) * std::pow(10.0, base) < 0.5)
    d = std::max(d, std::min(1 - static_cast<int>(std::floor(std::log10(std::abs(v)))), 12));
  return static_cast<std::uint32_t>(d);
}

std::string length_text(double v) { return expr::trimmed(digits_for(v, kLengthDecimals), v); }
std::string angle_text(double a) { return expr::trimmed(digits_for(a, 1), a); }

// ASCII A-Z folded to lower case, every other byte kept.
std::string folded(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The index of each mate by its id.
std::unordered_map<std::uint64_t, std::size_t> by_id(std::span<const ea::MateFact> mates) {
  std::unordered_map<std::uint64_t, std::size_t> index;
  // try_emplace keeps the first mate if an id occurs twice. The stored numbers are positions in
  // the given span, so they hold only while that list stays unchanged.
  for (std::size_t i = 0; i < mates.size(); ++i) index.try_emplace(mates[i].id, i);
  return index;
}

using MateWhat = decltype(mt::MateAction::what);

Act mate_act(MateWhat what) { return Act::app(ac::Action{ac::Mate{mt::MateAction{std::move(what)}}}); }

Act select_act(Sel item) { return Act::app(ac::Action{ac::Select{std::move(item)}}); }

// The callers in this panel code pass an empty label and put all the words in the caption.
Row control(std::string label, std::string caption, Act act) {
  Row::Button b;
  b.act = std::move(act);
  b.label = std::move(label);
  b.caption = std::move(caption);
  return Row{std::move(b)};
}

// The value goes in as it is to be shown: millimetres for a length, degrees for an angle. Nothing
// is converted here, so a caller that holds radians must multiply by kDegrees first.
Row value_row(state::document::Target target, std::string key, std::string label, double value, expr::Kind kind,
              std::optional<std::string> formula = std::nullopt, std::optional<std::string> note = std::nullopt) {
  Row::Field f;
  f.target = std::move(target);
  f.spec.key = std::move(key);
  f.spec.label = std::move(label);
  f.spec.note = std::move(note);
  f.spec.formula = std::move(formula);
  f.spec.value = value;
  f.spec.kind = kind;
  return Row{std::move(f)};
}

// The field number tells the mate's values apart: 0 is the offset, 1 the least limit, 2 the most
// limit and 3 the clocking. The one `angle` flag sets both the target and the kind of field, so
// the two can't disagree.
Row mate_value(std::uint8_t field, bool angle, std::string key, std::string label, double value,
               std::optional<std::string> formula = std::nullopt, std::optional<std::string> note = std::nullopt) {
  return value_row(state::document::Target{state::document::target::Mate{field, angle}}, std::move(key),
                   std::move(label), value, angle ? expr::Kind::Angle : expr::Kind::Length, std::move(formula),
                   std::move(note));
}

// Each panel calls this last, with the sections already in place; it sets the heading, icon and
// alarm and leaves the sections alone.
void finish(Panel& panel, std::string title, std::string hint, std::string_view icon, bool alarm) {
  panel.subject.title = std::move(title);
  panel.subject.hint = std::move(hint);
  panel.subject.chip.reset();
  panel.icon = icon;
  panel.alarm = alarm;
}

// An empty result means the part has no motion left to name. Callers rely on that to call a part
// fully held or grouped.
std::optional<std::string> chip_of(const ea::PartFact& f) { return ea::chip_words(f.free, f.can_slide, f.can_rotate); }

// A document without facts yields one shared empty set, so the panels can loop over parts and
// mates without testing for null. It is static because a reference to it is handed out.
const ea::AsmFacts& facts_of(const Doc& doc) {
  static const ea::AsmFacts kNone;
  return doc.facts != nullptr ? *doc.facts : kNone;
}

}  // namespace

// ---- Doc ----

Doc Doc::of(const ea::AsmDoc& engine) {
  // The result borrows from `engine`: `doc` and `facts` are plain pointers into it. It must not be
  // kept longer than the engine state it was made from, which is why subject() makes a new one on
  // every call.
  Doc d;
  d.name = engine.title;
  if (engine.failed) d.failed = std::string_view(*engine.failed);
  d.opened = engine.doc != nullptr;
  d.doc = engine.doc.get();
  d.facts = &engine.facts;
  return d;
}

// Returns a pointer into the assembly's own list of instances, good only until that list changes.
// It is null both when no document is open and when no instance has this id, so callers must test
// it.
const Frame* Doc::placement(std::uint64_t instance) const {
  if (doc == nullptr) return nullptr;
  const auto& instances = doc->assembly.state.instances;
  const auto at = std::ranges::find(instances, instance, &ombric_assembly::model::Instance::id);
  return at == instances.end() ? nullptr : &at->placement;
}

std::optional<std::string_view> MatingFacts::chosen_name() const {
  // The range test also covers an empty list of readings, where no index is valid.
  if (chosen < readings.size()) return std::string_view(readings[chosen]);
  return std::nullopt;
}

// ---- list lines and readouts ----

Item placed_item(const ea::PartFact& f) {
  // One line for a part in a list. The tests run from the strongest reason to the weakest and the
  // first match wins, so a part that is both suppressed and fixed says "Suppressed". A part that
  // matches none, being fully held and in no group, keeps an empty note.
  Item item;
  item.label = f.label;
  item.icon = f.fixed ? "s-pin" : "m-part";
  item.act = select_act(Sel{Sel::Occurrence{f.path}});
  const auto chip = chip_of(f);
  if (f.waits_on) {
    item.note = "Can't find " + *f.waits_on;
  } else if (f.suppressed) {
    item.note = "Suppressed";
  } else if (f.fixed) {
    item.note = "Fixed";
  } else if (f.unheld) {
    // Keeps only the words before the first separator, as a list line has little room: "Loose ·
    // add a mate" gives "Loose". Without a separator find returns npos and substr keeps the whole
    // text. placed_part shows the full sentence.
    item.note = f.unheld->substr(0, f.unheld->find(kSep));
  } else if (f.stale && !chip) {
    // Reached only when the part has no motion to name; otherwise the motion is shown instead.
    item.note = "Held where its formula left it";
  } else if (chip) {
    item.note = *chip;
  } else if (f.group) {
    item.note = "Grouped";
  }
  return item;
}

Item mate_item(const ea::MateFact& m) {
  Item item;
  item.label = m.words;
  // A mate that waits says so before its problem, and only a mate with neither shows its kind.
  // one_mate uses the same order for its hint.
  item.note = m.waiting ? *m.waiting : m.problem ? *m.problem : m.kind_words();
  item.icon = "i39-mate";
  item.act = select_act(Sel{Sel::Mate{m.id}});
  return item;
}

// Reads the frame's axes as a turn about X, then Y, then Z, all fixed axes, and returns degrees. A
// quarter turn about Z has x = (0, 1, 0) and z = (0, 0, 1), which gives 0, 0 and atan2(1, 0) = 90.
// The clamp matters because rounding can push x.z slightly past 1, where asin returns NaN.
std::array<double, 3> angles_of(const Frame& p) {
  std::array<double, 3> a = {std::atan2(p.y.z, p.z.z) * kDegrees,
                             std::asin(std::clamp(-p.x.z, -1.0, 1.0)) * kDegrees,
                             std::atan2(p.x.y, p.x.x) * kDegrees};
  // Rounding noise is set to plain zero, which also removes a minus sign from -0. Without this
  // digits_for would widen the decimals to show it: 1e-10 would be printed with 11 of them.
  for (double& v : a)
    if (std::abs(v) < 1e-9) v = 0;
  return a;
}

// The placement as two lines of text that can't be edited, used for grouped parts, where
// placed_part offers no fields for single axes.
std::array<Row, 2> place_rows(const Frame& p) {
  const auto a = angles_of(p);
  std::string position = fmt::format("X {} \u00b7 Y {} \u00b7 Z {}", length_text(p.o.x), length_text(p.o.y),
                                     length_text(p.o.z));
  std::string rotation = fmt::format("Rx {}\u00b0 \u00b7 Ry {}\u00b0 \u00b7 Rz {}\u00b0", angle_text(a[0]),
                                     angle_text(a[1]), angle_text(a[2]));
  return {Row::kv("Position", std::move(position), std::string("mm")), Row::kv("Rotation", rotation)};
}

// The caller supplies the action because the same two buttons serve two cases: a mate still being
// made sends Choose, while an existing one sends Resolve with its id.
std::vector<Row> ways_out(const std::function<Act(engine::asm_::mate::WayOut)>& act_of) {
  using engine::asm_::mate::WayOut;
  std::vector<Row> rows;
  rows.push_back(Row{Row::Text{"**Replace** takes out the mate it fights \u00b7 **Keep both (driven)** keeps it, "
                               "this one reading its value"}});
  rows.push_back(control("", "Replace", act_of(WayOut::Replace)));
  rows.push_back(control("", "Keep both (driven)", act_of(WayOut::Driven)));
  return rows;
}

// ---- panels ----

Panel document(const Doc& doc, std::string_view title) {
  // Besides the empty selection, this is the fallback of placed_part and one_mate when the picked
  // thing is no longer found.
  const auto& facts = facts_of(doc);
  Panel panel;
  std::string hint;
  // A failure is tested before `opened`, since a document that failed may have nothing open and
  // would otherwise seem to be still opening. Only then does an empty list of parts mean an empty
  // assembly.
  if (doc.failed) {
    hint = std::string(*doc.failed);
  } else if (!doc.opened) {
    hint = std::string(doc.name) + " is still opening \u00b7 try again in a moment";
  } else if (facts.parts.empty()) {
    hint = "Empty assembly \u00b7 press **I** to insert a part";
  } else {
    hint = counted(facts.parts.size(), "part");
    // The mate count is dropped only when there are groups and no mates. Four parts in one group
    // read "4 parts · 1 group", while four loose parts read "4 parts · 0 mates".
    if (facts.groups.empty() || !facts.mates.empty()) hint += std::string(kSep) + counted(facts.mates.size(), "mate");
    if (!facts.groups.empty()) hint += std::string(kSep) + counted(facts.groups.size(), "group");
  }

  std::vector<Item> problems;
  for (const auto& m : facts.mates)
    if (m.problem || m.waiting) problems.push_back(mate_item(m));
  if (!problems.empty()) panel.sections.push_back(Section::new_("Problems", {Row{Row::List{std::move(problems)}}}));

  // One key parameter is enough to hide all those that are not key. With none marked, the full
  // list is shown.
  const bool any_key = std::ranges::any_of(facts.params, &ea::ParamFact::key);
  // The first placed part of each design name, folded.
  std::unordered_map<std::string, std::uint64_t> first_placing;
  // try_emplace keeps the first part, so a design placed three times leads to its first placing.
  // The map is left empty when there are no parameters to look up.
  if (!facts.params.empty())
    for (const auto& f : facts.parts) first_placing.try_emplace(folded(f.design), f.id);
  std::vector<Row> params;
  std::vector<Item> listed;
  for (const auto& p : facts.params) {
    if (any_key && !p.key) continue;
    Item item;
    item.label = p.key ? "\u2605 " + p.name : p.name;
    item.note = navigator::design::param_value(p.value) + std::string(kSep) + "change it in " + p.design;
    item.icon = "n-parameter";
    const auto part = first_placing.find(folded(p.design));
    if (part != first_placing.end()) {
      // A click carries two actions, and their order matters: the part is opened first, then the
      // parameter is selected by name. When no placed part matches the design, the line is still
      // listed but a click does nothing.
      item.act = Act{Act::App{{ac::Action{ac::AsmPart{part->second, state::asm_::PartAction{state::asm_::PartAction::Open{}}}},
                               ac::Action{ac::Select{Sel{Sel::Parameter{p.name}}}}}}};
    } else {
      item.act = Act{Act::Nothing{}};
    }
    listed.push_back(std::move(item));
  }
  if (listed.empty()) {
    params.push_back(Row{Row::Text{"None yet \u00b7 the designs you insert bring theirs"}});
  } else {
    params.push_back(Row{Row::List{std::move(listed)}});
  }
  panel.sections.push_back(Section::new_("Key parameters", std::move(params)));
  panel.sections.push_back(Section::new_("Document", {Row::kv("Units", "mm"), Row::kv("Up axis", "Z")}));
  finish(panel, std::string(title), std::move(hint), "m-assembly", false);
  return panel;
}

Panel placed_part(const Doc& doc, std::string_view title, const ea::PartFact* part) {
  if (part == nullptr) return document(doc, title);
  const ea::PartFact& f = *part;
  const auto& facts = facts_of(doc);
  const ombric_assembly::model::Group* group = nullptr;
  if (f.group) {
    // A group id that is not in the list leaves `group` null, and the part is then shown as
    // ungrouped, with fields that can be edited.
    const auto at = std::ranges::find(facts.groups, *f.group, &ombric_assembly::model::Group::id);
    if (at != facts.groups.end()) group = &*at;
  }
  const std::optional<std::string> chip = f.fixed ? std::nullopt : chip_of(f);
  std::string hint;
  // Nearly the order of placed_item, with longer words. The difference is that a stale part says
  // so here even when it can still move.
  if (f.waits_on) {
    hint = "Can't find " + *f.waits_on + std::string(kSep) + "Locate\u2026 on the strip above the canvas finds it";
  } else if (f.suppressed) {
    hint = "Suppressed \u00b7 Unsuppress from its menu";
  } else if (f.fixed) {
    hint = "Fixed in place \u00b7 **K** unfixes it";
  } else if (f.unheld) {
    hint = *f.unheld;
  } else if (f.stale) {
    hint = f.stale_words().value_or("");
  } else if (!chip && group != nullptr) {
    hint = "Grouped as designed \u00b7 the " + group->name + " row under Mates ungroups it";
  } else if (!chip) {
    hint = "Fully held by its mates";
  } else {
    hint = *chip + " \u00b7 **K** fixes it";
  }

  Panel panel;
  std::vector<Row> part_rows;
  part_rows.push_back(Row::kv("Design", f.design));
  if (doc.doc != nullptr) {
    const auto props = doc.doc->part_props(f.path);
    auto add = [&](std::string_view key, std::string_view label) {
      const auto at = props.find(std::string(key));
      if (at == props.end()) return;
      const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
      // all_of is true for an empty string as well, so a property that is missing, empty or only
      // spaces adds no row. The test takes an unsigned char because isspace is undefined for
      // negative values.
      if (std::ranges::all_of(at->second, blank)) return;
      part_rows.push_back(Row::kv(label, at->second));
    };
    add("vendor", "Vendor");
    add("part_number", "Part no.");
  }
  panel.sections.push_back(Section::new_("Part", std::move(part_rows)));

  std::vector<Row> placement;
  placement.push_back(Row::kv("Fixed", f.fixed ? "Yes" : "No"));
  if (group != nullptr) placement.push_back(Row::kv("Grouped", "As designed"));
  if (const Frame* at = doc.placement(f.id)) {
    // A grouped part gets its placement as text only. A part on its own gets six fields, where
    // axes 0 to 2 are lengths and 3 to 5 angles; for part 7, Ry is axis 4 with the key
    // "asm-position:7:4". Without a known placement neither is added.
    if (group != nullptr) {
      for (auto& row : place_rows(*at)) placement.push_back(std::move(row));
    } else {
      static constexpr std::array<std::string_view, 6> kAxes = {"X", "Y", "Z", "Rx", "Ry", "Rz"};
      const auto angles = angles_of(*at);
      const std::array<double, 6> values = {at->o.x, at->o.y, at->o.z, angles[0], angles[1], angles[2]};
      for (std::uint8_t a = 0; a < 6; ++a)
        placement.push_back(value_row(state::document::Target{state::document::target::AsmPosition{f.id, a}},
                                      fmt::format("asm-position:{}:{}", f.id, a), std::string(kAxes[a]), values[a],
                                      a < 3 ? expr::Kind::Length : expr::Kind::Angle));
    }
  }
  panel.sections.push_back(Section::new_("Placement", std::move(placement)));

  std::vector<Item> held;
  for (const auto& m : facts.mates)
    if (std::ranges::find(m.parts, f.id) != m.parts.end()) held.push_back(mate_item(m));
  if (!held.empty()) panel.sections.push_back(Section::new_("Mates", {Row{Row::List{std::move(held)}}}));
  finish(panel, f.label, std::move(hint), f.fixed ? "s-pin" : "m-part", false);
  return panel;
}

// Summary of a selection of more than one thing, or of a mix. Items that are not placed parts are
// passed over, so the list and the counts can be shorter than the selection.
Panel several(const Doc& doc, std::span<const Sel> selection, const ombric_assembly::model::Group* picked_group,
              std::string title) {
  const auto& facts = facts_of(doc);
  // The picked occurrence paths, sorted, so each part is looked up once.
  std::vector<const std::vector<std::uint64_t>*> paths;
  for (const auto& item : selection)
    if (const auto* o = std::get_if<Sel::Occurrence>(&item.value)) paths.push_back(&o->path);
  // Compares the paths themselves, not their addresses. The sort and the binary search below must
  // share this order, or parts would be missed.
  const auto less = [](const std::vector<std::uint64_t>* a, const std::vector<std::uint64_t>* b) { return *a < *b; };
  std::ranges::sort(paths, less);
  std::vector<const ea::PartFact*> picked;
  // Walking the facts instead of the selection lists the parts in the assembly's order, and each
  // once even if it was picked twice.
  for (const auto& f : facts.parts)
    if (std::ranges::binary_search(paths, &f.path, less)) picked.push_back(&f);
  const std::size_t n = picked.size();
  std::size_t s = 0, fx = 0, t = 0;
  // Each part falls into just one class, with suppressed tested before fixed and fixed before
  // loose. The three counts therefore never add up to more than n, and the unsigned subtraction
  // for `held` can't wrap.
  for (const auto* f : picked) {
    if (f->suppressed) {
      ++s;
    } else if (f->fixed) {
      ++fx;
    } else if (chip_of(*f) || f->unheld || f->stale) {
      ++t;
    }
  }
  const std::size_t held = n - s - fx - t;
  std::string hint;
  if (n == 0) {
    // Nothing placed is picked: nothing to say of it.
  } else if (s == n) {
    hint = "Suppressed \u00b7 Unsuppress from their menu";
  } else if (picked_group != nullptr && fx > 0) {
    hint = "Fixed \u00b7 **I** inserts the next part";
  } else if (picked_group != nullptr && t == 0) {
    hint = "Grouped as designed";
  } else if (fx == n) {
    hint = "Fixed in place \u00b7 **K** unfixes them";
  } else if (s + fx + t == 0) {
    hint = "Fully held by its mates";
  } else if (t == n) {
    hint = "Pick an edge on each, then press **M**";
  } else {
    // Reached only for a mixed selection. Two loose, one fixed and two held parts give "2 not
    // fully held · 1 fixed · 2 fully held"; classes with a zero count are left out along with
    // their separator.
    const std::array<std::pair<std::size_t, std::string_view>, 4> counts = {
        {{t, "not fully held"}, {fx, "fixed"}, {held, "fully held"}, {s, "suppressed"}}};
    for (const auto& [k, words] : counts) {
      if (k == 0) continue;
      if (!hint.empty()) hint += kSep;
      hint += fmt::format("{} {}", k, words);
    }
  }
  Panel panel;
  std::vector<Item> listed;
  listed.reserve(n);
  for (const auto* f : picked) listed.push_back(placed_item(*f));
  panel.sections.push_back(Section::new_("Parts", {Row{Row::List{std::move(listed)}}}));
  // The group is shown as one body: it counts as fixed as soon as one picked part is fixed, and
  // its position is that of its first member.
  if (picked_group != nullptr) {
    std::vector<Row> placement;
    placement.push_back(Row::kv("Fixed", fx > 0 ? "Yes" : "No"));
    placement.push_back(Row::kv("Grouped", "As designed"));
    if (!picked_group->members.empty())
      if (const Frame* at = doc.placement(picked_group->members.front()))
        for (auto& row : place_rows(*at)) placement.push_back(std::move(row));
    panel.sections.push_back(Section::new_("Placement", std::move(placement)));
  }
  finish(panel, std::move(title), std::move(hint), "m-part", false);
  return panel;
}

namespace {

Row pick_well(std::string label, const std::optional<MatingFacts::Pick>& pick, mt::MateAction::Side slot, bool takes) {
  Row::Well w;
  w.label = std::move(label);
  if (pick) {
    w.chips.push_back({pick->words, !pick->lost, pick->lost});
    w.removes.push_back(mate_act(mt::MateAction::ClearPick{slot}));
    // A lost pick keeps its chip, so the user sees what went missing, and the well turns active to
    // ask for a new one. An empty well is active only if the caller says it is next.
    w.active = pick->lost;
  } else {
    w.hints = {"Pick in canvas"};
    w.active = takes;
  }
  return Row{std::move(w)};
}

// "A keeps **1 free motion**: rotate" when the first ":" comes after the first " keeps ".
std::string result_text(const std::string& sentence) {
  const auto keeps = sentence.find(" keeps ");
  const auto colon = sentence.find(':');
  // Without " keeps ", or with a colon that comes earlier, as in a part's name, the sentence is
  // returned unchanged.
  if (keeps == std::string::npos || colon == std::string::npos || colon <= keeps) return sentence;
  // 7 is the length of " keeps " with both spaces, so `from` is the first character to be set in
  // bold.
  const auto from = keeps + 7;
  if (colon < from) return sentence;
  return sentence.substr(0, keeps) + " keeps **" + sentence.substr(from, colon - from) + "**" + sentence.substr(colon);
}

std::string replace_first(std::string text, std::string_view what, std::string_view with) {
  if (const auto at = text.find(what); at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

}  // namespace

// The number of mates being edited steers the whole panel: 0 is a new mate, 1 an edit with the
// same two wells, and 2 or more shows a list of the mates in place of the wells.
Panel mate_panel(const MatingFacts& m, const MatingContext& context) {
  const std::size_t e = m.editing.size();
  Panel panel;
  if (e < 2) {
    std::vector<Row> wells;
    wells.push_back(pick_well("Moves", m.moving, mt::MateAction::Side::First, !m.moving));
    // This well waits until the first is filled, so two empty wells are never active together.
    wells.push_back(pick_well("Stays", m.staying, mt::MateAction::Side::Second, m.moving.has_value() && !m.staying));
    panel.sections.push_back(Section::new_("Picks", std::move(wells)));
  } else {
    std::vector<Item> listed;
    if (context.doc != nullptr && context.doc->facts != nullptr) {
      const auto& mates = context.doc->facts->mates;
      const auto index = by_id(mates);
      // An id that no longer has a mate is left out of the list, though the title still counts it.
      for (const auto id : m.editing)
        if (const auto at = index.find(id); at != index.end()) listed.push_back(mate_item(mates[at->second]));
    }
    panel.sections.push_back(Section::new_("Mates", {Row{Row::List{std::move(listed)}}}));
  }

  // Without a reading there is nothing to set, so the Type section holds one sentence and the
  // Settings section is not built at all.
  if (m.readings.empty()) {
    panel.sections.push_back(
        Section::new_("Type", {Row{Row::Text{m.no_reading.value_or("Pick two to see the readings")}}}));
  } else {
    std::vector<Row> type;
    Row::Radio radio;
    for (std::size_t i = 0; i < m.readings.size(); ++i) {
      Opt option;
      option.label = m.readings[i];
      option.selected = i == m.chosen;
      option.act = mate_act(mt::MateAction::UseReading{i});
      radio.options.push_back(std::move(option));
    }
    type.push_back(Row{std::move(radio)});
    constexpr std::string_view kLater = "Comes in a later build";
    if (context.labs || !state::labs::is_later(kLater)) type.push_back(Row::kv("More", kLater));
    // The advice on spinning is left out as soon as one reading begins with "Revolute".
    if (std::ranges::none_of(m.readings, [](const std::string& r) { return r.starts_with("Revolute"); }))
      type.push_back(Row{Row::Text{"To spin, pick a round edge on each part, such as a hole and a shaft"}});
    panel.sections.push_back(Section::with_action(Section::new_("Type", std::move(type)), "next", "M",
                                                  mate_act(mt::MateAction::NextReading{})));

    std::vector<Row> settings;
    if (m.takes_offset)
      settings.push_back(mate_value(0, false, "mate-value:", "Offset", m.offset.value_or(0), m.formula,
                                    m.mixed_offsets ? std::optional<std::string>("Mixed \u00b7 a value typed sets each mate")
                                                    : std::nullopt));
    // Both tests are needed: a clocking angle may already be typed while the present reading has
    // no use for one. The angle is held in radians and shown in degrees.
    if (m.clocking && m.clocking_applies)
      settings.push_back(mate_value(3, true, "mate-value:3", "Clocking", *m.clocking * kDegrees));
    {
      Row::Button b;
      b.act = mate_act(mt::MateAction::Flip{});
      b.label = "Alignment";
      b.caption = m.alignment.value_or("None");
      b.key = "R";
      b.on = m.flipped;
      b.enabled = m.alignment.has_value();
      settings.push_back(Row{std::move(b)});
    }
    {
      const bool angles = m.limits_kind == MatingFacts::Limits::Angles;
      // Limits are held in radians when they bound an angle, so pi / 2 is shown as 90 degrees;
      // lengths pass through as they are. The fields below use the factor `k` for the same reason.
      const auto text = [&](double v) {
        return expr::with_unit(angles ? expr::Kind::Angle : expr::Kind::Length, angles ? v * kDegrees : v);
      };
      Row::Button b;
      b.act = mate_act(mt::MateAction::ToggleLimits{});
      b.label = "Limits";
      b.caption = m.limits ? text(m.limits->first) + " to " + text(m.limits->second) : "None";
      b.key = "L";
      b.on = m.limits.has_value();
      b.enabled = m.limits_kind != MatingFacts::Limits::None;
      settings.push_back(Row{std::move(b)});
      // The button stays in view, switched off, when the reading takes no limits. The two fields
      // appear only when limits are set and the reading can use them.
      if (m.limits && m.limits_kind != MatingFacts::Limits::None) {
        const double k = angles ? kDegrees : 1.0;
        settings.push_back(mate_value(1, angles, "mate-value:1", "Least", m.limits->first * k));
        settings.push_back(mate_value(2, angles, "mate-value:2", "Most", m.limits->second * k));
      }
    }
    if (e <= 1 && m.name) settings.push_back(Row::kv("Name", *m.name));
    panel.sections.push_back(Section::new_("Settings", std::move(settings)));
  }

  if (m.result) panel.sections.push_back(Section::new_("Result", {Row{Row::Text{result_text(*m.result)}}}));
  if (m.conflict)
    panel.sections.push_back(Section::new_("Conflict", ways_out([](engine::asm_::mate::WayOut way) {
                                             return mate_act(mt::MateAction::Choose{way});
                                           })));
  // Offered only while a new mate is made; an edit has nothing to repeat.
  if (e == 0 && m.done_repeat)
    panel.sections.push_back(Section::new_(
        "Done", {Row{Row::Link{mate_act(mt::MateAction::DoneRepeat{}), "Done & repeat", "\u21e7\u23ce"}}}));
  if (m.takes_offset && m.key_params && !m.key_params->empty()) {
    std::vector<Item> listed;
    for (const auto& p : *m.key_params) {
      Item item;
      item.label = "\u2605 " + p.qualified;
      item.note = expr::with_unit(expr::Kind::Length, p.value) + std::string(kSep) + "the Offset follows it";
      item.icon = "n-parameter";
      // Sends the parameter's name along with its value, so that the offset can follow the
      // parameter and not merely copy today's number.
      item.act = mate_act(mt::MateAction::TypeOffset{p.qualified, p.value});
      listed.push_back(std::move(item));
    }
    panel.sections.push_back(Section::new_("Key parameters", {Row{Row::List{std::move(listed)}}}));
  }

  const auto chosen = m.readings.empty() ? std::nullopt : m.chosen_name();
  std::string title;
  if (e == 0) {
    title = chosen ? "Mate \u00b7 " + std::string(*chosen) : "Mate";
  } else if (e == 1) {
    title = m.name ? "Edit mate \u00b7 " + *m.name : "Edit mate";
  } else {
    title = fmt::format("{} mates", e) + (chosen ? " \u00b7 " + std::string(*chosen) : "");
  }
  // Sets the keys in bold in a ready sentence. "Pick · M next · ⏎ done" becomes "Pick · **M** next
  // · **⏎** done". Only the first place of each is changed, and a sentence without them stays as
  // it was.
  std::string hint = replace_first(replace_first(context.sentence, "\u23ce", "**\u23ce**"), "\u00b7 M ", "\u00b7 **M** ");
  finish(panel, std::move(title), std::move(hint), "i39-mate", m.conflict || m.no_reading.has_value());
  return panel;
}

// One selected mate. The hint gives the first that applies: what it waits for, its problem, the
// value it reads when driven, or its kind.
Panel one_mate(const Doc& doc, std::string_view title, const ea::MateFact* mate) {
  if (mate == nullptr) return document(doc, title);
  const ea::MateFact& m = *mate;
  std::string hint;
  if (m.waiting) {
    hint = *m.waiting;
  } else if (m.problem) {
    hint = *m.problem;
  } else if (m.value) {
    hint = "Driven \u00b7 reads " + *m.value + " \u00b7 **\u23ce** edits it";
  } else {
    hint = "Holds \u00b7 " + m.kind_words() + " \u00b7 **\u23ce** edits it";
  }
  Panel panel;
  std::vector<Row> rows;
  rows.push_back(Row::kv("Kind", m.kind));
  if (m.value) rows.push_back(Row::kv("Reads", *m.value));
  panel.sections.push_back(Section::new_("Mate", std::move(rows)));
  if (!m.conflicting.empty()) {
    const std::uint64_t id = m.id;
    using engine::asm_::mate::WayOut;
    panel.sections.push_back(Section::new_("Conflict", ways_out([id](WayOut way) {
                                             // Resolve takes a yes or no: true replaces the mate
                                             // it fights, false keeps both and makes this one
                                             // driven.
                                             return mate_act(mt::MateAction::Resolve{id, way == WayOut::Replace});
                                           })));
  }
  if (m.broken) {
    std::vector<Row> rows2;
    rows2.push_back(Row{Row::Text{*m.broken}});
    rows2.push_back(control("", "Edit \u00b7 pick it again", mate_act(mt::MateAction::EditMates{{m.id}})));
    rows2.push_back(control("", "Delete \u00b7 \u232b", Act::app(ac::Action{ac::Delete{}})));
    panel.sections.push_back(Section::new_("Broken", std::move(rows2)));
  }
  finish(panel, m.words, std::move(hint), "i39-mate", m.waiting.has_value() || m.problem.has_value());
  return panel;
}

// Several selected mates and nothing else. Ids that are not found are skipped, so the title counts
// only the mates that are listed.
Panel mates(std::span<const ea::MateFact> all, std::span<const Sel> items) {
  std::vector<const ea::MateFact*> picked;
  const auto index = by_id(all);
  for (const auto& item : items) {
    const auto* mate = std::get_if<Sel::Mate>(&item.value);
    if (mate == nullptr) continue;
    if (const auto at = index.find(mate->id); at != index.end()) picked.push_back(&all[at->second]);
  }
  std::string title = fmt::format("{} mates", picked.size());
  // all_of is true for an empty list, so the test for empty must come first: the next line reads
  // picked[0]. Three mates of the kind "angle" give "3 mates · Angle", and mixed kinds give the
  // number alone.
  if (!picked.empty() && std::ranges::all_of(picked, [&](const ea::MateFact* m) { return m->kind == picked[0]->kind; })) {
    std::string kind = picked[0]->kind;
    if (!kind.empty() && kind[0] >= 'a' && kind[0] <= 'z') kind[0] = static_cast<char>(kind[0] - 'a' + 'A');
    title += " \u00b7 " + kind;
  }
  Panel panel;
  std::vector<Item> listed;
  for (const auto* m : picked) listed.push_back(mate_item(*m));
  panel.sections.push_back(Section::new_("Mates", {Row{Row::List{std::move(listed)}}}));
  finish(panel, std::move(title), "**\u23ce** edits them in one panel \u00b7 **\u232b** deletes them", "i39-mate", false);
  return panel;
}

// ---- from the running program ----

std::optional<MatingFacts> mating_facts(const state::AppState& app) {
  // Copies the mate being made or edited into plain facts for mate_panel. Empty means no such work
  // is under way, and subject() then goes by the selection.
  const mt::Mating* m = mt::mating(app);
  if (m == nullptr) return std::nullopt;
  const auto& v = m->view;
  MatingFacts f;
  if (v.moving_words) f.moving = MatingFacts::Pick{*v.moving_words, v.moving_lost};
  if (v.staying_words) f.staying = MatingFacts::Pick{*v.staying_words, v.staying_lost};
  f.readings = v.readings;
  f.chosen = v.reading;
  f.no_reading = v.refusal;
  f.takes_offset = v.takes_value;
  // An offset the user has typed wins over the one read from the view; the clocking angle below
  // follows the same rule.
  f.offset = m->offset ? m->offset : v.value;
  if (m->staged) f.formula = m->staged->binding;
  f.mixed_offsets = v.mixed;
  f.clocking = m->angle ? m->angle : v.clocking;
  // Taken from the view alone, so a typed angle does not by itself bring up the clocking row.
  f.clocking_applies = v.clocking.has_value();
  f.alignment = v.alignment;
  f.flipped = m->flip;
  f.limits = m->limits;
  using Limits = MatingFacts::Limits;
  // Three answers in one optional: empty means the reading takes no limits, true means angles and
  // false means lengths.
  f.limits_kind = !v.angle_limits ? Limits::None : *v.angle_limits ? Limits::Angles : Limits::Lengths;
  f.name = v.words;
  f.result = v.freedom;
  f.conflict = v.conflict.has_value();
  f.done_repeat = m->editing.empty() && v.staged;
  f.editing = m->editing;
  const auto* engine = state::asm_::asm_(app);
  if (engine != nullptr && engine->doc != nullptr && f.takes_offset) {
    std::vector<MatingFacts::KeyParam> keys;
    const auto& assembly = engine->doc->assembly;
    for (const auto& p : assembly.design_params_in(assembly.state)) {
      if (!p.is_key || !p.value || !p.value->dim) continue;
      // Keeps only plain lengths, as just those can drive an offset. An area has length 2 and an
      // angle has angle 1, so both are dropped, as is a parameter without a value or dimension
      // above.
      if (p.value->dim->length != 1 || p.value->dim->angle != 0) continue;
      keys.push_back({p.qualified, p.value->value});
    }
    f.key_params = std::move(keys);
  }
  return f;
}

// Chooses the panel to show, or none when there is no front tab or no assembly. A mate in progress
// comes before the selection, because its picks would otherwise bring up the panel of a part.
std::optional<Panel> subject(const state::AppState& app) {
  const auto* tab = app.front_doc();
  const auto* engine = state::asm_::asm_(app);
  if (tab == nullptr || engine == nullptr) return std::nullopt;
  const Doc doc = Doc::of(*engine);
  if (auto mating = mating_facts(app)) {
    // The context holds a pointer to the local `doc`, which is fine because mate_panel is done
    // with it before this function returns.
    const MatingContext context{&doc, mt::mate_sentence(app).value_or(""), app.labs};
    return mate_panel(*mating, context);
  }
  const auto& picks = tab->selection;
  if (picks.empty()) return document(doc, tab->name);
  // A single item that is neither a part nor a mate falls through to the tests below and ends in
  // several().
  if (picks.size() == 1) {
    if (const auto* o = std::get_if<Sel::Occurrence>(&picks.front().value))
      return placed_part(doc, tab->name, engine->facts.part(o->path));
    if (const auto* m = std::get_if<Sel::Mate>(&picks.front().value)) {
      const auto& all = engine->facts.mates;
      const auto at = std::ranges::find(all, m->id, &ea::MateFact::id);
      // A mate that is selected but gone from the facts becomes null, and one_mate then shows the
      // document panel.
      return one_mate(doc, tab->name, at == all.end() ? nullptr : &*at);
    }
  }
  // Here the selection can't be empty and a lone mate has already returned, so this means two or
  // more mates. One item of another kind sends the whole selection to several().
  if (std::ranges::all_of(picks, [](const Sel& i) { return std::holds_alternative<Sel::Mate>(i.value); }))
    return mates(engine->facts.mates, picks);
  return several(doc, picks, state::asm_::picked_group(app), opbar::verbs::picked(app).value_or(""));
}

}  // namespace tarnel_fe::props::asm_
