// The pick wells of the command forms: one chip per picked thing (the regions of one sketch share one),
// marked lost while an existing feature is edited and its reference no longer resolves before it.
#include <limits>
#include <utility>

#include "form_items.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/command.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/props/forms.hpp"

namespace tarnel_fe::props::forms {

namespace ac = state::action;

namespace {

struct Group {
  std::vector<const Item*> items;
  bool regions = false;
};

std::vector<Group> grouped(std::span<const Item* const> items) {
  std::vector<Group> out;
  for (const Item* item : items) {
    if (const auto* r = std::get_if<Item::Region>(&item->value)) {
      auto same = std::ranges::find_if(out, [&](const Group& g) {
        return g.regions && std::get<Item::Region>(g.items.front()->value).sketch == r->sketch;
      });
      if (same != out.end()) {
        same->items.push_back(item);
        continue;
      }
      out.push_back({{item}, true});
      continue;
    }
    out.push_back({{item}, false});
  }
  return out;
}

bool lost(const Form& form, const Group& group) {
  if (form.design == nullptr || !form.armed.feature) return false;
  const ombric_part::part::Part& part = form.design->part();
  for (const Item* item : group.items) {
    if (engine::command::pick_lost(part, *form.armed.feature, *item)) return true;
  }
  return false;
}

Row well(const Form& form, std::string label, std::vector<std::string_view> hints,
         std::span<const Item* const> items) {
  Row::Well w;
  w.label = std::move(label);
  w.hints = std::move(hints);
  for (const Group& group : grouped(items)) {
    fields::WellChip chip;
    if (group.regions && group.items.size() >= 2 && form.design != nullptr) {
      chip.label = form.design->part().feature_label(std::get<Item::Region>(group.items.front()->value).sketch) +
                   " \u00b7 " + std::to_string(group.items.size()) + " regions";
    } else {
      chip.label = Form::chip(form.design, form.doc, *group.items.front());
    }
    chip.removable = true;
    if (lost(form, group)) {
      chip.label += " \u00b7 lost";
      chip.lost = true;
    }
    w.chips.push_back(std::move(chip));
    if (group.items.size() == 1) {
      w.removes.push_back(Act::app(ac::Action{ac::ToggleSelect{*group.items.front()}}));
    } else {
      Act::Each each;
      for (const Item* item : group.items) each.acts.push_back(Act::app(ac::Action{ac::ToggleSelect{*item}}));
      w.removes.push_back(Act{std::move(each)});
    }
  }
  w.active = w.chips.empty();
  return Row{std::move(w)};
}

bool excluded(const std::optional<Item>& out, const Item& item) { return out && item == *out; }

}  // namespace

Row Form::well_of(const Form& form, std::string label, std::vector<std::string_view> hints,
                  std::span<const Item> items) {
  std::vector<const Item*> all;
  all.reserve(items.size());
  for (const Item& item : items) all.push_back(&item);
  return well(form, std::move(label), std::move(hints), all);
}

Row Form::well_of(const Form& form, const Seed& seed) {
  std::vector<const Item*> all;
  for (const Item& item : form.doc.selection) {
    const bool body = std::holds_alternative<Item::Body>(item.value);
    const bool feature = std::holds_alternative<Item::Feature>(item.value);
    if ((body || feature) && passes(form, Test::FeatureOrBody, item) && !excluded(seed.excluded, item)) {
      all.push_back(&item);
    }
  }
  return well(form, "Seed", {"Features or bodies", "Features"}, all);
}

Row Form::well_of(const Form& form, std::string label, std::vector<std::string_view> hints, const Faces& faces) {
  std::vector<const Item*> all;
  for (const Item& item : form.doc.selection) {
    if (passes(form, Test::Face, item) && !excluded(faces.excluded, item)) all.push_back(&item);
  }
  return well(form, std::move(label), std::move(hints), all);
}

}  // namespace tarnel_fe::props::forms
