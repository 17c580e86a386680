// The mate form of a part tab: the two picked bodies, the reading chosen in the card, the settings and what
// the mate leaves free.
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "form_items.hpp"
#include "tarnel_fe/props/forms.hpp"
#include "tarnel_fe/state/action.hpp"
#include "tarnel_fe/state/armed.hpp"

namespace tarnel_fe::props::forms {

namespace {

namespace ac = state::action;

struct Reading {
  std::string_view label;
  std::string_view result;
  std::string_view hint;
};

constexpr std::array<Reading, 3> kReadings = {{
    {"Revolute \u00b7 rotate", " keeps **1 free motion**: rotate about the shared axis.",
     "**\u23ce** makes it Revolute \u00b7 **M** other readings"},
    {"Cylindrical \u00b7 slide, rotate", " keeps **2 free motions**: slide along the axis and rotate.",
     "**\u23ce** makes it Cylindrical \u00b7 **M** other readings"},
    {"Fastened \u00b7 no motion", " keeps **no motion**: they move as one.",
     "**\u23ce** makes it Fastened \u00b7 **M** other readings"},
}};
constexpr std::array<std::string_view, 3> kLimits = {"None", "Angle", "Distance"};

// The picks: face picks and the design's own bodies on the model's bodies, in selection order.
std::vector<std::pair<Item, std::string>> mate_picks(const state::document::Document& doc) {
  std::vector<std::pair<Item, std::string>> out;
  const model::Model& model = doc.model;
  for (const Item& item : doc.selection) {
    if (model_face(model, item)) {
      out.emplace_back(item, model.parts[face_of(item)->feature].name);
    } else if (const auto* b = std::get_if<Item::Body>(&item.value)) {
      if (const auto index = model_body(model, b->key)) out.emplace_back(item, model.parts[*index].name);
    }
  }
  return out;
}

Row mate_well(const state::document::Document& doc, std::string label,
              std::span<const std::pair<Item, std::string>> picks, std::size_t at) {
  Row::Well w;
  w.label = std::move(label);
  w.hints = {"Pick in the canvas", "Pick in canvas"};
  if (picks.size() > at) {
    w.chips.push_back({pick_text(doc, picks[at].first), true, false});
    w.removes.push_back(Act::app(ac::Action{ac::ToggleSelect{picks[at].first}}));
  } else {
    w.active = picks.size() == at;
  }
  return Row{std::move(w)};
}

KeyHint option_hint(const commands::CommandRow* spec, std::string_view name) {
  if (const auto* slot = Opts::option(spec, name)) return {std::string_view(*slot->key), std::string_view(slot->fkey)};
  return {};
}

}  // namespace

Page Form::mate(const Form& form) {
  Page page;
  const auto picks = mate_picks(form.doc);
  std::vector<Row> wells;
  wells.push_back(mate_well(form.doc, "Moves", picks, 0));
  wells.push_back(mate_well(form.doc, "Stays", picks, 1));
  page.sections.push_back(Section::new_("Picks", std::move(wells)));
  if (picks.size() < 2) {
    std::vector<Row> type;
    type.push_back(Row{Row::Text{"Pick two to see the readings."}});
    page.sections.push_back(Section::new_("Type", std::move(type)));
    return page;
  }
  // A stored reading outside the table reads as the first.
  std::uint64_t u = Opts::local(form.mem, "mate", 0);
  if (u >= kReadings.size()) u = 0;
  const std::string key = "cmd:mate";

  Row::Radio radio;
  for (std::size_t i = 0; i < kReadings.size(); ++i) {
    Opt option;
    option.act = Act{Act::Choose{key, i}};
    option.label = std::string(kReadings[i].label);
    option.selected = i == u;
    option.sample = fields::Sample::None;
    radio.options.push_back(std::move(option));
  }
  std::vector<Row> type;
  type.push_back(Row{std::move(radio)});
  page.sections.push_back(Section::with_action(Section::new_("Type", std::move(type)), "next", "M",
                                               Act{Act::Choose{key, (u + 1) % kReadings.size()}}));

  std::vector<Row> settings;
  Row::Field offset = Form::val(form.doc, form.armed.values, "Offset", expr::Kind::Length, 0);
  offset.spec.primary = true;
  settings.push_back(Row{std::move(offset)});

  const bool flipped = Opts::on(form.opts, "Flip alignment");
  const KeyHint flip_hint = option_hint(form.opts.spec, "Flip alignment");
  Row::Button alignment;
  alignment.act = Opts::flip(form.opts.spec, "Flip alignment");
  alignment.label = "Alignment";
  alignment.caption = flipped ? "Flipped" : "Aligned";
  alignment.icon = "n-flip";
  alignment.key = flip_hint.key;
  alignment.fkey = flip_hint.fkey;
  alignment.on = flipped;
  alignment.enabled = true;
  settings.push_back(Row{std::move(alignment)});

  const bool limits_on = Opts::on(form.opts, "Limits");
  // A stored limit kind outside Angle and Distance reads as Angle.
  std::uint64_t stored = Opts::local(form.mem, "limits", 1);
  if (stored < 1 || stored > 2) stored = 1;
  const std::size_t l = limits_on ? static_cast<std::size_t>(stored) : 0;
  const std::string limits_key = "cmd:limits";
  const Act switch_limits = Opts::flip(form.opts.spec, "Limits");
  const KeyHint limits_hint = option_hint(form.opts.spec, "Limits");
  Row::Menu limits;
  limits.chosen = l;
  limits.label = "Limits";
  limits.shown = std::string(kLimits[l]);
  for (std::size_t i = 0; i < kLimits.size(); ++i) {
    limits.options.emplace_back(kLimits[i]);
    if (i == 0) {
      limits.acts.push_back(limits_on ? switch_limits : Act{Act::Nothing{}});
    } else if (limits_on) {
      limits.acts.push_back(Act{Act::Choose{limits_key, i}});
    } else {
      limits.acts.push_back(Act{Act::Each{{Act{Act::Choose{limits_key, i}}, switch_limits}}});
    }
  }
  limits.key = limits_hint.key;
  limits.fkey = limits_hint.fkey;
  settings.push_back(Row{std::move(limits)});
  settings.push_back(Row::kv("Name", picks[0].second + " on " + picks[1].second));
  page.sections.push_back(Section::new_("Settings", std::move(settings)));

  std::vector<Row> result;
  result.push_back(Row{Row::Text{picks[0].second + std::string(kReadings[u].result)}});
  page.sections.push_back(Section::new_("Result", std::move(result)));

  const std::string_view label = kReadings[u].label;
  const std::string_view head = label.substr(0, label.find(" \u00b7 "));
  page.hint = std::string(head == "Cylindrical" ? kReadings[1].hint
                          : head == "Revolute"  ? kReadings[0].hint
                                                : kReadings[2].hint);
  return page;
}

}  // namespace tarnel_fe::props::forms
