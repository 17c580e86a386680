// The option rows of the command forms: checks, the direction control, the end and type popups, the result
// radio and the "More" row, each bound to the armed command's tool bar or to the card's memory.
#include <algorithm>

#include "tarnel_fe/props/forms.hpp"
#include "tarnel_fe/state/action.hpp"
#include "tarnel_fe/state/armed.hpp"

namespace tarnel_fe::props::forms {

namespace ac = state::action;

namespace {

std::string local_key(std::string_view name) { return "cmd:" + std::string(name); }

std::string group_key(std::span<const std::string_view> choices) {
  std::string out = "cmd:";
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (i > 0) out += '|';
    out += choices[i];
  }
  return out;
}

// A table option switched on: its slot number is among the armed command's switched-on slots.
bool slot_on(const state::document::Armed& armed, const commands::VerbDef& slot) {
  return std::ranges::find(armed.options, slot.slot) != armed.options.end();
}

KeyHint hint_of(const commands::VerbDef* slot) {
  if (slot == nullptr) return {};
  return {std::string_view(*slot->key), std::string_view(slot->fkey)};
}

bool table_mode(const Opts& opts, std::span<const std::string_view> choices) {
  return opts.spec != nullptr &&
         std::ranges::any_of(choices, [&](std::string_view c) { return Opts::option(opts.spec, c) != nullptr; });
}

}  // namespace

const commands::VerbDef* Opts::option(const commands::CommandRow* spec, std::string_view name) {
  if (spec == nullptr) return nullptr;
  for (const auto& slot : spec->slots) {
    if (slot.key && slot.label && *slot.label == name) return &slot;
  }
  return nullptr;
}

bool Opts::on(const Opts& opts, std::string_view name) {
  if (const auto* slot = option(opts.spec, name)) return slot_on(opts.armed, *slot);
  return opts.mem.folded.contains(local_key(name));
}

Act Opts::flip(const commands::CommandRow* spec, std::string_view name) {
  if (const auto* slot = option(spec, name)) return Act::app(ac::Action{ac::PressSlot{slot->slot}});
  return Act{Act::Fold{local_key(name)}};
}

std::uint64_t Opts::local(const Mem& mem, std::string_view name, std::uint64_t fallback) {
  const auto at = mem.choices.find(local_key(name));
  return at != mem.choices.end() ? at->second : fallback;
}

std::string_view Opts::current(const Opts& opts, std::span<const std::string_view> choices,
                               std::string_view fallback) {
  if (opts.spec != nullptr && !opts.armed.options.empty()) {
    for (auto on = opts.armed.options.rbegin(); on != opts.armed.options.rend(); ++on) {
      for (const std::string_view choice : choices) {
        const auto* slot = option(opts.spec, choice);
        if (slot != nullptr && slot->slot == *on) return choice;
      }
    }
  }
  if (table_mode(opts, choices)) return fallback;
  const auto at = opts.mem.choices.find(group_key(choices));
  if (at != opts.mem.choices.end() && at->second < choices.size()) return choices[at->second];
  return fallback;
}

Act Opts::pick(const Opts& opts, std::span<const std::string_view> choices, std::string_view chosen) {
  if (table_mode(opts, choices)) {
    Act::App app;
    for (const std::string_view choice : choices) {
      if (choice == chosen) continue;
      const auto* slot = option(opts.spec, choice);
      if (slot != nullptr && slot_on(opts.armed, *slot)) app.actions.push_back(ac::Action{ac::PressSlot{slot->slot}});
    }
    if (const auto* slot = option(opts.spec, chosen); slot != nullptr && !slot_on(opts.armed, *slot)) {
      app.actions.push_back(ac::Action{ac::PressSlot{slot->slot}});
    }
    return Act{std::move(app)};
  }
  const auto at = std::ranges::find(choices, chosen);
  const std::uint64_t index = at != choices.end() ? static_cast<std::uint64_t>(at - choices.begin()) : 0;
  return Act{Act::Choose{group_key(choices), index}};
}

Row Opts::check(const Opts& opts, std::string label, std::string_view name) {
  Row::Check c;
  c.act = flip(opts.spec, name);
  c.label = std::move(label);
  const KeyHint hint = hint_of(option(opts.spec, name));
  c.key = hint.key;
  c.fkey = hint.fkey;
  c.on = on(opts, name);
  c.enabled = true;
  return Row{std::move(c)};
}

Row Opts::direction(const Opts& opts, std::string_view name, std::string off, std::string on_text, bool enabled) {
  const auto* slot = option(opts.spec, name);
  const bool lit = enabled && on(opts, name);
  Row::Button b;
  b.act = flip(opts.spec, name);
  b.label = "Direction";
  b.caption = lit ? std::move(on_text) : std::move(off);
  b.icon = "n-flip";
  b.key = slot != nullptr ? std::string_view(*slot->key) : std::string_view("R");
  if (slot != nullptr) b.fkey = std::string_view(slot->fkey);
  b.on = lit;
  b.enabled = enabled;
  return Row{std::move(b)};
}

Row Opts::popup(const Opts& opts, std::span<const std::string_view> choices, std::string_view fallback,
                KeyHint hint) {
  const std::string_view now = current(opts, choices, fallback);
  Row::Menu m;
  if (const auto at = std::ranges::find(choices, now); at != choices.end()) {
    m.chosen = static_cast<std::size_t>(at - choices.begin());
  }
  m.label = "End";
  m.shown = std::string(now);
  for (const std::string_view choice : choices) {
    m.options.emplace_back(choice);
    m.acts.push_back(pick(opts, choices, choice));
  }
  m.key = hint.key;
  m.fkey = hint.fkey;
  return Row{std::move(m)};
}

Row Opts::local_popup(const Mem& mem, std::span<const std::string_view> choices, std::uint64_t fallback,
                      KeyHint hint) {
  const std::uint64_t index = local(mem, "type", fallback);
  Row::Menu m;
  m.chosen = static_cast<std::size_t>(index);
  m.label = "Type";
  m.shown = index < choices.size() ? std::string(choices[index]) : std::string();
  for (std::size_t i = 0; i < choices.size(); ++i) {
    m.options.emplace_back(choices[i]);
    m.acts.push_back(Act{Act::Choose{"cmd:type", i}});
  }
  m.key = hint.key;
  m.fkey = hint.fkey;
  return Row{std::move(m)};
}

Row Opts::result(const Opts& opts, std::string_view fallback, std::array<std::string, 4> notes) {
  static constexpr std::array<std::string_view, 4> kResults = {"Add", "Remove", "Intersect", "New part"};
  static constexpr std::array<fields::Sample, 4> kSamples = {fields::Sample::Solid, fields::Sample::Hatched,
                                                             fields::Sample::Stroke, fields::Sample::Outline};
  const std::string_view now = current(opts, kResults, fallback);
  Row::Radio r;
  r.label = "Result";
  for (std::size_t i = 0; i < kResults.size(); ++i) {
    Opt o;
    o.act = pick(opts, kResults, kResults[i]);
    o.label = std::string(kResults[i]);
    o.selected = kResults[i] == now;
    if (o.selected) o.note = std::move(notes[i]);
    const KeyHint hint = hint_of(option(opts.spec, kResults[i]));
    o.key = hint.key;
    o.fkey = hint.fkey;
    o.sample = kSamples[i];
    r.options.push_back(std::move(o));
  }
  return Row{std::move(r)};
}

std::optional<Row> Form::more(const Form& form, std::span<const std::string_view> more_names) {
  const commands::CommandRow* spec = form.opts.spec;
  if (form.design != nullptr && spec != nullptr && spec->name == "Fillet") {
    if (!form.labs) return std::nullopt;
    return Row::kv("More", "Variable radius and setback come later");
  }
  const auto* slot = Opts::option(spec, "More");
  const Act act = slot != nullptr ? Act::app(ac::Action{ac::PressSlot{slot->slot}})
                                  : Act::app(ac::Action{ac::OpenPalette{}});
  Row::Menu m;
  m.label = "More";
  for (std::size_t i = 0; i < more_names.size(); ++i) {
    if (i > 0) m.shown += " \u00b7 ";
    m.shown += more_names[i];
    m.options.emplace_back(more_names[i]);
    m.acts.push_back(act);
  }
  if (slot != nullptr) {
    m.key = std::string_view(*slot->key);
    m.fkey = std::string_view(slot->fkey);
  } else {
    m.key = "/";
  }
  m.plain = true;
  return Row{std::move(m)};
}

}  // namespace tarnel_fe::props::forms
