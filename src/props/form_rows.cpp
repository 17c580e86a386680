// The rows the command forms share: value fields, chips and their short labels, choice popups, one-row
// sections, the hole sizes and the New sketch form.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "base/casemap.hpp"
#include "form_items.hpp"
#include "ombric_core/sketch_mode.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/command.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/props/forms.hpp"
#include "tarnel_fe/state/action.hpp"
#include "tarnel_fe/state/armed.hpp"

namespace tarnel_fe::props::forms {

namespace ac = state::action;
using SelPick = ombric_core::selection::Pick;

namespace {

constexpr std::string_view kDot = " \u00b7 ";

// The four diameters are indexed by the position of a word in kHoleWords, so HoleSize::cut depends
// on both arrays keeping their order. For M5 the row reads Simple 5.0, Clearance 5.5, Tapped 4.2,
// Insert 6.4.
constexpr std::array<HoleSize, 4> kHoleSizes = {{
    {"M3", "M3\u00d70.5", {3.0, 3.4, 2.5, 4.0}, 6.5, 6.5, 3.3},
    {"M4", "M4\u00d70.7", {4.0, 4.5, 3.3, 5.6}, 9.0, 8.0, 4.4},
    {"M5", "M5\u00d70.8", {5.0, 5.5, 4.2, 6.4}, 10.5, 10.0, 5.4},
    {"M6", "M6\u00d71", {6.0, 6.6, 5.0, 8.0}, 12.5, 11.0, 6.4},
}};

// The first four words double as indices into HoleSize::diameters. Words added or moved among them
// would make HoleSize::cut read another column.
constexpr std::array<std::string_view, 7> kHoleWords = {"Simple", "Clearance", "Tapped", "Insert",
                                                        "None",   "Countersink", "Counterbore"};

// The pieces are views into text, so they last only as long as its buffer. The tail after the last
// separator is pushed as well, even when empty, so the result has at least one piece and callers
// may use front() unchecked.
std::vector<std::string_view> split(std::string_view text, std::string_view by) {
  std::vector<std::string_view> out;
  std::size_t from = 0;
  for (std::size_t at = text.find(by); at != std::string_view::npos; at = text.find(by, from)) {
    out.push_back(text.substr(from, at - from));
    from = at + by.size();
  }
  out.push_back(text.substr(from));
  return out;
}

// (owner, face part) split at the last ": ".
std::pair<std::string_view, std::string_view> owner_of(std::string_view piece) {
  // Searching from the right keeps an owner name that itself contains ": " in one piece: "A: B:
  // Top face" gives "A: B" and "Top face".
  const std::size_t at = piece.rfind(": ");
  if (at == std::string_view::npos) return {std::string_view(), piece};
  return {piece.substr(0, at), piece.substr(at + 2)};
}

std::string_view without_face(std::string_view part) {
  while (part.ends_with(" face")) part.remove_suffix(5);
  return part;
}

// The decimals of the length unit in front: mm 2, cm 3, m 5, in 4.
std::uint32_t unit_decimals() {
  // Finer decimals go with larger units, so a small length does not round away once it is shown in
  // metres or inches. A suffix that is not listed here gets the millimetre value.
  const std::string_view unit = expr::length_suffix();
  if (unit == "cm") return 3;
  if (unit == "m") return 5;
  if (unit == "in") return 4;
  return 2;
}

}  // namespace

// ---- the model's items ----

std::optional<std::size_t> model_body(const model::Model& model, const ombric_part::feature::BodyKey& key) {
  // The tree names a whole mesh by the all-ones feature value; the canvas by the mesh index in `feature`.
  const std::uint64_t index = key.feature == std::numeric_limits<std::uint64_t>::max() ? key.index : key.feature;
  // Keys can outlive the part they name, so an index past the parts yields no body instead of
  // reading beyond the vector.
  if (index >= model.parts.size()) return std::nullopt;
  return static_cast<std::size_t>(index);
}

// The pointer leads into the item itself and is valid only while that item lives. Null means the
// item is not a pick, or is a pick of something other than a face.
const ombric_part::feature::FaceRef* face_of(const Item& item) {
  const auto* p = std::get_if<Item::Pick>(&item.value);
  if (p == nullptr) return nullptr;
  const auto* f = std::get_if<SelPick::Face>(&p->pick.value);
  return f != nullptr ? &f->face : nullptr;
}

// A true result guarantees that face_of(item) is not null and that its feature is a valid index
// into model.parts. pick_text relies on both when it indexes the parts without a further check.
bool model_face(const model::Model& model, const Item& item) {
  const auto* face = face_of(item);
  return face != nullptr && face->feature < model.parts.size() &&
         face->tag <= std::numeric_limits<std::uint32_t>::max();
}

// The tag is tested before the pick type, so the pick type counts only for slots that need a pick.
// Form::profile uses this to keep the axis out of the profile's chips.
bool axis_slot(const ombric_core::slots::Slot& slot) {
  return slot.need.kind.tag == ombric_core::commands::NeedKind::Tag::Pick &&
         slot.need.kind.pick == ombric_part::schema::PickType::Axis;
}

// A slot without a maximum takes any number of items from its minimum upwards. A fill with no
// slots passes, as all_of is true for an empty range.
bool within_bounds(const ombric_core::slots::Fill& fill) {
  return std::ranges::all_of(fill.slots, [](const ombric_core::slots::Slot& slot) {
    const auto& count = slot.need.count;
    return slot.items.size() >= count.min && (!count.max || slot.items.size() <= *count.max);
  });
}

// Skip names the slots to leave out, not the ones to keep: passing axis_slot returns what the
// other slots hold. A null skip takes every slot. Items keep slot order, and within a slot the
// order in which it holds them.
std::vector<Item> slot_items(const ombric_core::slots::Fill& fill, bool (*skip)(const ombric_core::slots::Slot&)) {
  std::vector<Item> out;
  for (const auto& slot : fill.slots) {
    if (skip != nullptr && skip(slot)) continue;
    for (const auto& [item, by] : slot.items) out.push_back(item);
  }
  return out;
}

double starting(double mm) { return ombric_core::sketch_mode::starting_length_in(ombric_core::sketch_mode::LENGTH, mm); }

// Primary is set after Form::val because val leaves that flag alone. The fallback shows only while
// no typed value of this name is armed.
Row value_row(const Form& form, std::string_view name, expr::Kind kind, double fallback, bool primary) {
  Row::Field field = Form::val(form.doc, form.armed.values, name, kind, fallback);
  field.spec.primary = primary;
  return Row{std::move(field)};
}

Row named_popup(std::string label, std::span<const std::string_view> options, std::uint64_t current,
                std::string_view key) {
  return choice_popup(std::move(label), names(options, options.size()), static_cast<std::size_t>(current), key,
                      std::nullopt);
}

Row choice_check(std::string label, std::string_view key, bool on) {
  Row::Check check;
  // The action carries the value the box should take next, not the present one: a box that is on
  // sends 0, one that is off sends 1.
  check.act = Act::app(ac::Action{ac::Choose{std::string(key), on ? 0u : 1u}});
  check.label = std::move(label);
  check.on = on;
  return Row{std::move(check)};
}

// With a design open, ids are looked up in its part; without one they are indices into the model's
// lists, hence the bounds checks. For Test::FeatureOrBody, an item that is neither a feature nor a
// body fails.
bool passes(const Form& form, Form::Test test, const Item& item) {
  const model::Model& model = form.doc.model;
  if (test == Form::Test::Face) {
    // A design's face picks name its features, not the model's meshes.
    if (form.design != nullptr) return face_of(item) != nullptr;
    return model_face(model, item);
  }
  if (const auto* f = std::get_if<Item::Feature>(&item.value)) {
    if (form.design != nullptr) return form.design->part().state.find(f->id).has_value();
    return f->id < model.features.size();
  }
  if (const auto* b = std::get_if<Item::Body>(&item.value)) {
    if (form.design != nullptr) return form.design->part().body_index(b->key).has_value();
    return model_body(model, b->key).has_value();
  }
  return false;
}

// ---- texts ----

std::string capitalise(std::string_view text) { return base::upper_first(text); }

// Count is a ceiling. Asking for more names than the list holds returns the whole list.
std::vector<std::string> names(std::span<const std::string_view> list, std::size_t count) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < std::min(count, list.size()); ++i) out.emplace_back(list[i]);
  return out;
}

Section picks(std::string title, Row row) {
  std::optional<std::uint64_t> count;
  // The count is read from the well before the row is moved into the section. A row of another
  // kind leaves the count unset, which differs from a well without chips, whose count is 0; the
  // pattern and mirror forms clear that zero themselves.
  if (const auto* well = std::get_if<Row::Well>(&row.kind)) count = well->chips.size();
  std::vector<Row> rows;
  rows.push_back(std::move(row));
  Section s = Section::new_(std::move(title), std::move(rows));
  s.count = count;
  return s;
}

Row choice_popup(std::string label, std::vector<std::string> options, std::size_t current, std::string_view key,
                 std::optional<std::string_view> keycap) {
  Row::Menu m;
  m.chosen = current;
  m.label = std::move(label);
  // The shown text is copied here, while options is still intact; it is moved into the menu
  // further down. A current index past the end gives an empty text but is still stored as the
  // chosen one.
  m.shown = current < options.size() ? options[current] : std::string();
  for (std::size_t i = 0; i < options.size(); ++i) {
    // The option's position is the value sent under the key, so the order of the options must
    // match what the reader of that choice expects.
    m.acts.push_back(Act::app(ac::Action{ac::Choose{std::string(key), i}}));
  }
  m.options = std::move(options);
  m.key = keycap;
  return Row{std::move(m)};
}

// The owner is written once when both faces share it: "Extrude 1: Top face / Extrude 1: Left face"
// becomes "Extrude 1: Top / Left". A label that does not split into exactly two pieces, or whose
// owners differ, is returned unchanged.
std::string short_edge(std::string_view label) {
  const auto pieces = split(label, " / ");
  if (pieces.size() != 2) return std::string(label);
  const auto [a_owner, a_face] = owner_of(pieces[0]);
  const auto [b_owner, b_face] = owner_of(pieces[1]);
  if (a_owner != b_owner) return std::string(label);
  std::string out(a_owner);
  out += ": ";
  out += without_face(a_face);
  out += " / ";
  out += without_face(b_face);
  return out;
}

// The number of faces does not matter, only whether they have one owner. Three faces of "Extrude
// 1" give "Extrude 1: corner"; a second owner, or a first piece without one, gives the bare
// "Corner".
std::string short_corner(std::string_view label) {
  const auto pieces = split(label, " / ");
  const std::string_view first = owner_of(pieces.front()).first;
  if (first.empty()) return "Corner";
  for (const auto piece : pieces) {
    if (owner_of(piece).first != first) return "Corner";
  }
  return std::string(first) + ": corner";
}

// Labels come from the model alone, without a design. An empty string means the item cannot be
// named here, for instance because its index lies past the model's lists or its edge joins two
// bodies.
std::string pick_text(const state::document::Document& doc, const Item& item) {
  const model::Model& model = doc.model;
  if (const auto* f = std::get_if<Item::Feature>(&item.value)) {
    if (f->id >= model.features.size()) return {};
    const model::Feature& row = model.features[f->id];
    if (row.kind == model::FeatureKind::Sketch) return row.name + " \u00b7 1 region";
    return row.title();
  }
  if (const auto* b = std::get_if<Item::Body>(&item.value)) {
    const auto index = model_body(model, b->key);
    return index ? model.parts[*index].name : std::string();
  }
  if (const auto* p = std::get_if<Item::Pick>(&item.value)) {
    if (model_face(model, item)) return "Face \u00b7 " + model.parts[face_of(item)->feature].name;
    if (const auto* e = std::get_if<SelPick::Edge>(&p->pick.value)) {
      const auto body = e->edge.faces[0].feature;
      // Both faces must lie on the same body before that body may name the edge, and the bounds
      // check comes before the parts are indexed.
      if (body == e->edge.faces[1].feature && body < model.parts.size()) return "Edge \u00b7 " + model.parts[body].name;
    }
    return {};
  }
  if (const auto* pl = std::get_if<Item::Plane>(&item.value)) {
    if (const auto* s = std::get_if<ombric_core::selection::item::PlaneItem::Standard>(&pl->plane.value)) {
      static constexpr std::array<std::string_view, 3> kPlanes = {"Front plane", "Top plane", "Right plane"};
      // The enum's value is the position in kPlanes, so the two orders have to agree.
      const auto i = static_cast<std::size_t>(s->plane.value);
      return i < kPlanes.size() ? std::string(kPlanes[i]) : std::string();
    }
    return {};
  }
  if (const auto* p = std::get_if<Item::Parameter>(&item.value)) return p->name;
  return {};
}

// ---- the context's rows ----

Row::Field Form::val(const state::document::Document& doc, std::span<const std::pair<std::string, double>> values,
                     std::string_view name, expr::Kind kind, double fallback) {
  Row::Field f;
  f.target = state::document::Target{state::document::target::Command{std::string(name)}};
  f.spec.key = "cmd:" + std::string(name);
  f.spec.label = std::string(name);
  const auto typed = std::ranges::find_if(values, [&](const auto& v) { return v.first == name; });
  // The test is whether an entry exists, not whether it is non-zero, so a typed 0 wins over the
  // fallback.
  f.spec.value = typed != values.end() ? typed->second : fallback;
  f.spec.formula = doc.formula(f.target);
  f.spec.kind = kind;
  return f;
}

// The reopened feature is held in armed.feature when a design is open and in armed.edit otherwise.
// The result is what the wells exclude, so that a feature is not offered as input to itself.
std::optional<Item> Form::edited_item(const Form& form) {
  if (form.design != nullptr) {
    if (form.armed.feature) return Item{Item::Feature{*form.armed.feature}};
    return std::nullopt;
  }
  if (form.armed.edit) return Item{Item::Feature{*form.armed.edit}};
  return std::nullopt;
}

// The feature being edited does not count even when it is selected. Otherwise its own selection
// would make the form look as if something had been picked.
bool Form::has(const Form& form, Test test) {
  const std::optional<Item> edited = edited_item(form);
  return std::ranges::any_of(form.doc.selection, [&](const Item& item) {
    return passes(form, test, item) && !(edited && item == *edited);
  });
}

std::string Form::chip(const engine::design::DesignDoc* design, const state::document::Document& doc,
                       const Item& item) {
  if (design == nullptr) return pick_text(doc, item);
  const ombric_part::part::Part& part = design->part();
  if (const auto* s = std::get_if<Item::Sketch>(&item.value)) {
    // A sketch without a result keeps the count at 0 and reads "0 regions"; only exactly 1 takes
    // the singular.
    std::size_t regions = 0;
    for (const auto& result : part.results) {
      if (result.feature_id == s->id) {
        regions = result.regions.size();
        break;
      }
    }
    return part.feature_label(s->id) + std::string(kDot) + std::to_string(regions) +
           (regions == 1 ? " region" : " regions");
  }
  if (const auto* r = std::get_if<Item::Region>(&item.value)) {
    return part.feature_label(r->sketch) + std::string(kDot) + "1 region";
  }
  const std::optional<std::string> label = design->label(item);
  // When the design has no label for the item, the model's wording is used, which may itself be
  // empty.
  if (!label) return pick_text(doc, item);
  if (const auto* p = std::get_if<Item::Pick>(&item.value)) {
    if (std::holds_alternative<SelPick::Face>(p->pick.value)) return *label;
    if (std::holds_alternative<SelPick::Edge>(p->pick.value)) return short_edge(*label);
    // Picks that are neither faces nor edges are labelled as corners.
    return short_corner(*label);
  }
  return *label;
}

// Returns no chip or one. The chip is not removable, and it is marked lost only while a design
// feature is being edited and pick_lost reports the item for it.
std::vector<fields::WellChip> Form::extra_chips(const Form& form, const std::optional<Item>& item) {
  if (!item) return {};
  fields::WellChip chip{Form::chip(form.design, form.doc, *item), false, false};
  if (form.design != nullptr && form.armed.feature &&
      engine::command::pick_lost(form.design->part(), *form.armed.feature, *item)) {
    chip.label += " \u00b7 lost";
    chip.lost = true;
  }
  return {std::move(chip)};
}

std::string Form::picked_chip(engine::design::DesignDoc* design, const state::document::Document& doc,
                              std::optional<std::uint64_t> edited, const SelPick& pick) {
  const Item item{Item::Pick{pick}};
  if (design != nullptr && edited) {
    // While a feature is edited, the label from label_before is preferred, shortened by the same
    // rules as in chip. If there is none, the ordinary chip text is used.
    if (const auto label = design->label_before(*edited, item)) {
      if (std::holds_alternative<SelPick::Face>(pick.value)) return *label;
      if (std::holds_alternative<SelPick::Edge>(pick.value)) return short_edge(*label);
      return short_corner(*label);
    }
  }
  return chip(design, doc, item);
}

// ---- hole sizes ----

std::span<const HoleSize> hole_sizes() { return kHoleSizes; }
std::span<const std::string_view> hole_words() { return kHoleWords; }

std::string HoleSize::cut(const HoleSize& size, std::string_view type) {
  if (type == "Tapped") return std::string(size.name);
  // The search covers only the first four words, the ones that have a diameter. Any other type
  // lands on index 0, the Simple diameter. For M5, "Clearance" reads 5.5, while "Tapped" has
  // already returned "M5" above.
  const auto at = std::ranges::find(kHoleWords.begin(), kHoleWords.begin() + 4, type);
  const double d = size.diameters[at != kHoleWords.begin() + 4 ? static_cast<std::size_t>(at - kHoleWords.begin()) : 0];
  return "\u2300" + length_text(d);
}

std::string length_text(double d) {
  std::uint32_t decimals = unit_decimals();
  // A non-zero value that would round to zero gets more decimals. With two decimals, 0.003 gives
  // 0.3, below 0.5; its log10 floors to -3, so 1 + 3 = 4 decimals are used. Twelve is the ceiling.
  // Zero and non-finite values are kept out because log10 is of no use for them.
  if (d != 0 && std::isfinite(d) && std::abs(d) * std::pow(10.0, decimals) < 0.5) {
    const double wanted = std::min(1 - std::floor(std::log10(std::abs(d))), 12.0);
    decimals = std::max(decimals, static_cast<std::uint32_t>(wanted));
  }
  return expr::trimmed(decimals, d);
}

// ---- the New sketch form ----

Page Form::new_sketch(const Form& form) {
  Page page;
  // Only the first selected vertex is used. If there is one, it takes precedence over selected
  // faces, and the form asks for a direction through that corner instead of a plane to lie on.
  const auto corner = std::ranges::find_if(form.doc.selection, [](const Item& item) {
    const auto* p = std::get_if<Item::Pick>(&item.value);
    return p != nullptr && std::holds_alternative<SelPick::Vertex>(p->pick.value);
  });
  std::vector<Row> rows;
  if (corner != form.doc.selection.end()) {
    Row::Well through;
    through.label = "Through";
    through.chips.push_back({chip(form.design, form.doc, *corner), true, false});
    through.removes.push_back(Act::app(ac::Action{ac::ToggleSelect{*corner}}));
    through.hints = {"A corner of the part"};
    Row::Well parallel;
    parallel.label = "Parallel to";
    parallel.hints = {"A datum plane or a sketch"};
    // The corner already fills the first well, so the next pick belongs to this one.
    parallel.active = true;
    rows.push_back(Row{std::move(through)});
    rows.push_back(Row{std::move(parallel)});
  } else {
    rows.push_back(well_of(form, "On", {"Plane or face"}, Faces{edited_item(form)}));
    if (has(form, Test::Face)) page.hint = "**\u23ce** opens the sketch on it";
  }
  page.sections.push_back(Section::new_("Sketch on", std::move(rows)));
  return page;
}

}  // namespace tarnel_fe::props::forms
