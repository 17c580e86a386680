// The flat bar's ladder of forms and the widths each form needs, measured with the painter's text metrics.
#include "tarnel_fe/opbar/look.hpp"

#include <algorithm>
#include <string>

#include "base/casemap.hpp"
#include "base/utf8.hpp"
#include "tarnel_fe/opbar/tall.hpp"
#include "styles.hpp"
#include "tarnel_fe/state/action.hpp"
#include <fmt/format.h>

namespace tarnel_fe::opbar::bar {

namespace {

namespace ac = state::action;

// Widths are measured with these styles, so they have to match the ones the text is painted in, or
// a look judged to fit may overflow.
constexpr theme::TypeStyle kCapStyle{11, 14, 600, theme::Face::Numeric};
constexpr theme::TypeStyle kMoreStyle{11, 14, 500, theme::Face::Numeric};
constexpr Spacing kVerbSpacing{7, 6};
constexpr Spacing kKeysSpacing{8, 6};

// Empty text counts as zero without asking the painter, and only the horizontal part of the
// measured size is used.
float look_text(theme::Painter& painter, std::string_view text, const theme::TypeStyle& style) {
  return text.empty() ? 0.0f : painter.text_size(text, style)[0];
}

// Letter-spaced capitals, measured letter by letter as they are painted.
float look_caps(theme::Painter& painter, std::string_view text) {
  float width = 0;
  // Spacing goes between letters only: a five-letter title gets four spacings of 0.06 times the
  // type size.
  bool first = true;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = base::utf8_decode(text, i);
    // A byte that doesn't decode is measured by itself, so the loop keeps moving forward on
    // malformed UTF-8.
    const std::size_t n = c ? c->length : 1;
    // Upper-cased as `theme::caps` paints it: a name in small letters is as wide as its capitals.
    width += (first ? 0.0f : 0.06f * kChipCaps.size) + look_text(painter, base::upper_first(text.substr(i, n)), kChipCaps);
    first = false;
    i += n;
  }
  return width;
}

// Cells and gaps, without gaps at either end.
float look_line(theme::Painter& painter, std::span<const Elem> line, const Look& look) {
  while (!line.empty() && std::holds_alternative<Gap>(line.front())) line = line.subspan(1);
  while (!line.empty() && std::holds_alternative<Gap>(line.back())) line = line.first(line.size() - 1);
  // A gap left at the point where a row is split separates nothing, so it is trimmed before
  // summing; a line of gaps alone comes out zero wide.
  return stable_w(painter, line, look);
}

}  // namespace

// The verbs a look shows by name. Only stage 0 of class 0 honours `look.verbs`; other looks up to
// stage 2 keep just the first ⏎ verb, if there is one, and later stages show none. `hidden_verbs`
// must make the same choices, or a verb would appear twice or not at all.
std::vector<verbs::Verb> look_verbs(const Look& look, std::span<const verbs::Verb> all) {
  std::vector<verbs::Verb> out;
  if (look.stage > 2) return out;
  if (look.stage == 0 && look.cls == 0) {
    // The count can exceed the list, as when `choose_look` tries one verb with nothing selected,
    // so it is capped before the iterator is moved.
    out.assign(all.begin(), all.begin() + std::min<std::size_t>(look.verbs, all.size()));
    return out;
  }
  const auto enter = std::ranges::find_if(all, [](const verbs::Verb& v) { return v.key == "\u23ce"; });
  if (enter != all.end()) out.push_back(*enter);
  return out;
}

// The complement of `look_verbs`, in the original order. With verbs A, ⏎, B at stage 1 the bar
// shows ⏎ and this returns A, B; at stage 3 it returns all three.
std::vector<verbs::Verb> hidden_verbs(const Look& look, std::span<const verbs::Verb> all) {
  std::vector<verbs::Verb> out;
  if (look.stage == 0 && look.cls == 0) {
    const std::size_t shown = std::min<std::size_t>(look.verbs, all.size());
    out.assign(all.begin() + shown, all.end());
    return out;
  }
  // Starting as taken past stage 2 keeps ⏎ in the hidden list, since those stages show no verb.
  // The flag also lets only the first ⏎ be skipped, so a second one still counts as hidden.
  bool enter_taken = look.stage > 2;
  for (const auto& verb : all) {
    if (!enter_taken && verb.key == "\u23ce") {
      enter_taken = true;
      continue;
    }
    out.push_back(verb);
  }
  return out;
}

// Margin and gap for the items of the main row. The flat bar narrows to {5, 5} at stage 5, then
// goes to {6, 5} at stage 8, where `slot_compact` trades names for icons.
Spacing slot_spacing(const Look& look) {
  if (look.tall) return look.stage < 4 ? Spacing{8, 6} : Spacing{6, 5};
  // Tested before the stage 5 rule, which would otherwise also catch stages 8 and 9.
  if (look.stage >= 8 || look.cls == 3) return {6, 5};
  if (look.stage >= 5) return {5, 5};
  return {8, 6};
}

// Switches at the same points as the {6, 5} spacing, so icons and tighter padding arrive in one
// step.
bool slot_compact(const Look& look) { return look.tall ? look.stage >= 4 : (look.cls == 3 || look.stage >= 8); }

Item verb_item(const verbs::Verb& verb, std::uint32_t index) {
  Item item;
  item.key = verb.key.value_or("");
  item.name = verb.name;
  item.label = verb.label;
  item.action = verb.action;
  item.index = index;
  if (verb.action) {
    // A refused verb keeps its action but is dimmed, and its tooltip carries the reason for the
    // refusal.
    if (const auto* refused = ac::get_if<ac::Refuse>(&*verb.action)) {
      item.tip = refused->text;
      item.dimmed = true;
    }
  }
  return item;
}

// An F-key text takes precedence over the ordinary key. The floors of 30 and 20 keep short keys
// from making narrow caps.
float keycap_w(theme::Painter& painter, const Item& item) {
  if (item.fkey) return std::max(30.0f, 8 + look_text(painter, *item.fkey, kCapStyle));
  return std::max(20.0f, 10 + look_text(painter, item.key, kCapStyle));
}

float item_w(theme::Painter& painter, const Item& item, bool compact, Spacing spacing) {
  // A keyless item is just its F-key cap between two margins, and takes no room at all without an
  // F-key.
  if (item.keyless) return item.fkey ? 2 * spacing.margin + keycap_w(painter, item) : 0.0f;
  // An item without an icon keeps its name even when compact. With spacing {6, 5}, a cap at its 20
  // minimum and an icon, the item takes 6 + 20 + 5 + 16 + 6 = 53.
  const float name = compact && item.icon ? 16.0f : look_text(painter, item.name, kNameStyle);
  return spacing.margin + keycap_w(painter, item) + spacing.gap + name + spacing.margin;
}

// Gaps shrink from stage 4 on in both the flat and the tall form; class plays no part.
float gap_w(const Look& look, GapKind kind) {
  const bool roomy = look.stage < 4;
  switch (kind) {
    case GapKind::Single: return roomy ? 13.0f : 7.0f;
    case GapKind::Double: return roomy ? 17.0f : 11.0f;
    case GapKind::Blank: break;
  }
  return roomy ? 20.0f : 10.0f;
}

// Sums a row under one look. Spacing and compactness are fetched once, so every item in the row is
// measured by the same rule.
float stable_w(theme::Painter& painter, std::span<const Elem> row, const Look& look) {
  const Spacing spacing = slot_spacing(look);
  const bool compact = slot_compact(look);
  float width = 0;
  for (const auto& elem : row) {
    if (const auto* gap = std::get_if<Gap>(&elem)) width += gap_w(look, gap->kind);
    else width += item_w(painter, std::get<Item>(elem), compact, spacing);
  }
  return width;
}

float chip_w(theme::Painter& painter, const Model& model, const Look& look) {
  const bool compact = look.tall ? look.stage >= 2 : (look.stage >= 9 || look.cls >= 4);
  if (compact) return 36;
  // On the ⌘ layer the glyph is text and may be wider than 16, so it is measured and padded by 16;
  // other chips have a fixed 32, which equals that minimum.
  const float glyph =
      model.chip == ChipKind::CmdLayer ? std::max(16.0f, look_text(painter, model.glyph, kNameStyle)) + 16 : 32.0f;
  return glyph + look_caps(painter, model.upper) + 10;
}

// The chip is painted 27 wider than its text, so this leaves 2 beyond its right edge.
float more_w(theme::Painter& painter, std::size_t count) {
  return look_text(painter, fmt::format("+{}", count), kMoreStyle) + 29;
}

float help_width(theme::Painter& painter, const Model& model, const Look& look) {
  const bool full = look.tall ? look.stage == 0 : (look.stage < 7 && look.cls <= 1);
  if (full) return item_w(painter, model.keys, false, kKeysSpacing);
  // Without its name the item is the cap with 8 on each side: 36 for a cap at its 20 minimum.
  return keycap_w(painter, model.keys) + 16;
}

// Total width the flat bar needs under a look; `choose_look` compares it with the room available.
// From class 4 on the bar has two lines, and the wider one decides.
float used_width(theme::Painter& painter, const Model& model, const Look& look) {
  const float chip = chip_w(painter, model, look);
  const float help = help_width(painter, model, look);
  if (look.cls >= 4) {
    const float a = look.stage >= 5 ? 8.0f : 12.0f;
    // The second line begins at the first item whose index is 6 or more, so the row has to be
    // ordered with lower indices first. If no item qualifies, the second line is empty and holds
    // only the help item.
    const auto split = std::ranges::find_if(model.row, [](const Elem& e) {
      const auto* item = std::get_if<Item>(&e);
      return item != nullptr && item->index >= 6;
    });
    const std::span<const Elem> all(model.row);
    const auto at = static_cast<std::size_t>(split - model.row.begin());
    const float first = look_line(painter, all.first(at), look);
    const float second = look_line(painter, all.subspan(at), look);
    return std::max(chip + 24 + a + first, a + second + 24 + help);
  }
  const float chip_min = look.stage < 5 && look.cls != 3 ? 104.0f : 0.0f;
  const auto shown = look_verbs(look, model.verbs);
  // `look_verbs` returns a subset of the model's verbs, so this unsigned subtraction can't wrap.
  const std::size_t hidden = model.verbs.size() - shown.size();
  const bool more = look.stage <= 1 && hidden > 0;
  float middle = 0;
  if (model.readout && look.stage < 6) {
    // The extra 15 separates the readout from what follows, and is left out when neither a verb
    // nor the "+N" chip comes after it.
    middle += look_text(painter, *model.readout, kReadoutStyle) + 2 + (!shown.empty() || more ? 15.0f : 0.0f);
  }
  for (std::size_t i = 0; i < shown.size(); ++i) {
    middle += item_w(painter, verb_item(shown[i], static_cast<std::uint32_t>(i)), false, kVerbSpacing);
  }
  if (more) middle += more_w(painter, hidden);
  const float middle_min = look.stage < 6 ? 120.0f : 0.0f;
  // At stage 6 both minimums are zero and the middle is empty, leaving 24 + chip + 24 + row +
  // help.
  return (look.stage >= 5 ? 24.0f : 36.0f) + std::max(chip, chip_min) + 24 + stable_w(painter, model.row, look) +
         std::max(middle, middle_min) + help;
}

// Width of the tall bar, measured on `model.plain` rather than `model.row`, so that holding ⇧
// doesn't change which look is chosen. Verbs are not measured; up to stage 2 a flat 120 is kept
// for the middle.
float idle_width(theme::Painter& painter, const Model& model, const Look& look) {
  float cells = 0;
  for (const float w : tall::widths(painter, model.plain, look)) cells += w;
  return 36 + std::max(chip_w(painter, model, look), look.stage <= 1 ? 104.0f : 36.0f) + 24 + cells +
         help_width(painter, model, look) + (look.stage <= 2 ? 120.0f : 0.0f);
}

// Looks for the tall bar in the order they are tried, folding tiers of collapsible items between
// stage changes. With a highest tier of 5 the tier/stage pairs run 0/0, 1/0, 2/0, 2/1, 2/2, 3/2,
// 4/2, 4/3, 5/3, 5/4.
std::vector<Look> tall_ladder(const Model& model, std::uint8_t cls) {
  unsigned top = 0;
  for (const auto& elem : model.plain) {
    if (const auto* item = std::get_if<Item>(&elem); item != nullptr && item->collapsible) top = std::max<unsigned>(top, item->tier);
  }
  std::vector<Look> out;
  const auto add = [&](unsigned tier, unsigned stage) {
    out.push_back(Look{stage, 0, static_cast<std::uint8_t>(tier), cls, true});
  };
  if (top > 0) add(0, 0);
  if (top > 1) add(1, 0);
  const unsigned m = std::min(top, 2u);
  add(m, 0);
  add(m, 1);
  add(m, 2);
  const unsigned cap = std::min(top, 4u);
  if (top > 2) {
    for (unsigned t = m + 1; t <= cap; ++t) add(t, 2);
  }
  for (unsigned t = cap; t <= top; ++t) add(t, 3);
  // Added whatever the tiers are, so the ladder is never empty and `choose_look` can fall back on
  // its last entry.
  add(top, 4);
  return out;
}

// Returns the first look that fits, trying the fuller ones first. When none fits, the last resort
// is returned anyway, so the result may be wider than `width`.
Look choose_look(theme::Painter& painter, const Model& model, float width, std::uint8_t cls) {
  const auto fits = [&](const Look& look) { return used_width(painter, model, look) <= width; };
  if (cls >= 4) {
    const Look roomy{0, 2, 0, cls, false};
    return fits(roomy) ? roomy : Look{8, 0, 0, cls, false};
  }
  if (model.tall) {
    const auto ladder = tall_ladder(model, cls);
    for (const Look& look : ladder) {
      if (idle_width(painter, model, look) <= width) return look;
    }
    return ladder.back();
  }
  const auto n = static_cast<unsigned>(model.verbs.size());
  // Stopping at two keeps the unsigned counter from wrapping; with no verbs the loop is skipped.
  // Three verbs are tried as 3, then 2, then 1 below, before the numbered stages start.
  for (unsigned v = n; v >= 2; --v) {
    if (const Look look{0, v, 0, cls, false}; fits(look)) return look;
  }
  if (const Look look{0, 1, 0, cls, false}; fits(look)) return look;
  for (unsigned stage = 1; stage <= 9; ++stage) {
    if (const Look look{stage, 0, 0, cls, false}; fits(look)) return look;
  }
  return Look{9, 0, 0, cls, false};
}

}  // namespace tarnel_fe::opbar::bar
