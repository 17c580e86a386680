// How the operation bar fits its rectangle: the ladder of ever more compact forms and the widths each needs.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tarnel_fe/opbar/bar.hpp"
#include "tarnel_fe/opbar/verbs.hpp"
#include "tarnel_fe/theme/paint.hpp"

namespace tarnel_fe::opbar::bar {

// One candidate form: its compression stage (flat 0-9, tall 0-4), the verbs the flat bar shows in stage 0,
// the tall rows' fold tier, the width class (0 widest … 5) and whether the tall bar is used.
struct Look {
  unsigned stage = 0;
  unsigned verbs = 0;
  std::uint8_t tier = 0;
  std::uint8_t cls = 0;
  bool tall = false;
  friend bool operator==(const Look&, const Look&) = default;
};

// A cell's margin and the gap between its keycap and name.
struct Spacing {
  float margin = 8;
  float gap = 6;
};

// The verbs shown in a form, in order: the "⏎" verb in stages 0-2, the first `look.verbs` in stage 0 of width
// class 0, none from stage 3. The others go behind the "+N" chip.
std::vector<verbs::Verb> look_verbs(const Look& look, std::span<const verbs::Verb> all);
// The verbs a form leaves for the "+N" chip.
std::vector<verbs::Verb> hidden_verbs(const Look& look, std::span<const verbs::Verb> all);

// A slot cell's spacing and whether it shows its icon for its name.
Spacing slot_spacing(const Look& look);
bool slot_compact(const Look& look);
// A verb as a cell: its key, word, label as title, action; dimmed with the sentence when it is a refusal.
Item verb_item(const verbs::Verb& verb, std::uint32_t index);

float keycap_w(theme::Painter& painter, const Item& item);
float item_w(theme::Painter& painter, const Item& item, bool compact, Spacing spacing);
float gap_w(const Look& look, GapKind kind);
float stable_w(theme::Painter& painter, std::span<const Elem> row, const Look& look);
float chip_w(theme::Painter& painter, const Model& model, const Look& look);
float more_w(theme::Painter& painter, std::size_t count);
float help_width(theme::Painter& painter, const Model& model, const Look& look);
// The flat bar's width in a form: one line in width classes 0-3, the wider of two lines in 4 and 5.
float used_width(theme::Painter& painter, const Model& model, const Look& look);

// The tall bar's width in a form: the chip, its cells measured on the plain row, the Keys cell and, in stages
// 0-2, room kept for the readout and verbs.
float idle_width(theme::Painter& painter, const Model& model, const Look& look);
// The tall forms in the order they are tried: folding by tier first, then compressing by stage.
std::vector<Look> tall_ladder(const Model& model, std::uint8_t cls);

// The first form of the ladder (the tall one for a tall model below width class 4) whose width fits `width`
// (the last when none does).
Look choose_look(theme::Painter& painter, const Model& model, float width, std::uint8_t cls);

}  // namespace tarnel_fe::opbar::bar
