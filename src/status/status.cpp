// The status line: unit chip, job chip with Stop, health chip, selection readout and the prompt.
#include "tarnel_fe/status/status.hpp"

#include <imgui.h>

#include <algorithm>

#include "base/utf8.hpp"
#include "tarnel_fe/app.hpp"
#include "tarnel_fe/chrome/controls.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/icons.hpp"
#include "tarnel_fe/navigator/actions.hpp"
#include "tarnel_fe/opbar/paint.hpp"
#include "tarnel_fe/opbar/verbs.hpp"
#include "tarnel_fe/props/fields.hpp"
#include "tarnel_fe/props/typing.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/readout.hpp"
#include "tarnel_fe/status/jobs.hpp"
#include "tarnel_fe/status/tooltip.hpp"
#include "tarnel_fe/widgets.hpp"

namespace tarnel_fe::status::status {
namespace {

namespace ac = state::action;
using controls_response = chrome::controls::Response;
using layout::Rect;
using theme::Painter;
using theme::Rgba8;
using theme::Role;
using namespace std::chrono_literals;

constexpr std::string_view ELLIPSIS = "\u2026";
constexpr std::string_view DOT = " \u00b7 ";
constexpr theme::TypeStyle CHIP_TEXT = theme::SANS_11_14_500;
constexpr theme::TypeStyle JOB_TEXT = theme::NUM_11_14_500;
constexpr theme::TypeStyle READOUT{11, 14, 400, theme::Face::Numeric};
constexpr theme::TypeStyle CAP_TEXT = theme::NUM_10_12_600;

float width_of(Painter& painter, std::string_view text, const theme::TypeStyle& style) {
  return text.empty() ? 0.0f : painter.text_size(text, style)[0];
}

void text_on(Painter& painter, float x, float cy, std::string_view text, const theme::TypeStyle& style, Rgba8 colour) {
  if (text.empty()) return;
  // Takes the middle of the line, not its top: half the measured height is taken off, so texts of
  // different styles share one centre.
  painter.text(x, cy - painter.text_size(text, style)[1] / 2, text, style, colour);
}

// Runs of spaces yield no empty words. The words are views into the given text, which must outlive
// them.
std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    // A search without a hit returns npos, and min turns that into the end of the text for the
    // last word.
    const std::size_t end = std::min(text.find(' ', i), text.size());
    if (end > i) out.push_back(text.substr(i, end - i));
    i = end + 1;
  }
  return out;
}

bool punctuation(char c) { return c == ',' || c == '.' || c == ':' || c == ';'; }

// The word less its trailing commas, full stops, colons and semicolons; a word ending in "⌘." keeps its stop.
std::string_view core_of(std::string_view word) {
  constexpr std::string_view CMD = "\u2318";
  // Trailing marks go one at a time, so "⌘.," first loses its comma and then stops at the full
  // stop that belongs to the key.
  while (!word.empty() && punctuation(word.back())) {
    const std::string_view rest = word.substr(0, word.size() - 1);
    if (word.back() == '.' && rest.ends_with(CMD)) break;
    word = rest;
  }
  return word;
}

// Byte offsets of the character boundaries of a text, its end included.
std::vector<std::size_t> boundaries(std::string_view text) {
  std::vector<std::size_t> out{0};
  for (std::size_t i = 0; i < text.size();) {
    const auto c = base::utf8_decode(text, i);
    // A byte that does not decode counts as one character, so the loop moves on and ends even on
    // malformed text. For "aé" the offsets are 0, 1 and 3.
    i += c ? c->length : 1;
    out.push_back(i);
  }
  return out;
}

const theme::TypeStyle& style_of(bool key) { return key ? PROMPT_KEYS : PROMPT_WORDS; }

void add_run(std::vector<Run>& runs, std::string text, bool key) {
  if (text.empty()) return;
  // Neighbouring stretches of plain text merge into one run, while each key stays a run of its
  // own, to be measured and drawn in its own style. The position stays 0 until prompt() lays the
  // runs out.
  if (!runs.empty() && runs.back().key == key && !key) {
    runs.back().text += text;
    return;
  }
  runs.push_back({std::move(text), key, 0});
}

// The text without its tail of spaces, commas, colons, semicolons and middle dots.
std::string without_tail(std::string text) {
  constexpr std::string_view MIDDLE_DOT = "\u00b7";
  while (!text.empty()) {
    const char c = text.back();
    if (c == ' ' || c == ',' || c == ':' || c == ';') text.pop_back();
    else if (text.ends_with(MIDDLE_DOT)) text.resize(text.size() - MIDDLE_DOT.size());
    else break;
  }
  return text;
}

std::size_t count_of(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  // Matches do not overlap, so "***" holds one "**".
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

std::string_view unit_text(ombric_part::feature::LengthUnit unit) {
  using ombric_part::feature::LengthUnit;
  switch (unit) {
    case LengthUnit::Centimeter: return "cm";
    case LengthUnit::Meter: return "m";
    case LengthUnit::Inch: return "in";
    // Millimetres also serve for any unit not listed above.
    default: return "mm";
  }
}

}  // namespace

std::size_t characters(std::string_view text) {
  std::size_t n = 0;
  // Steps the same way as boundaries(), with an undecodable byte counted as one character.
  for (std::size_t i = 0; i < text.size(); ++n) {
    const auto c = base::utf8_decode(text, i);
    i += c ? c->length : 1;
  }
  return n;
}

bool key_word(std::string_view w) {
  // Return, escape, delete and tab count as keys on their own.
  if (w == "\u23ce" || w == "esc" || w == "\u232b" || w == "tab") return true;
  for (const std::string_view m : {"\u2303", "\u2318", "\u2325", "\u21e7"}) {
    // A modifier sign needs something after it: "⌘B" is a key, a lone "⌘" is not. Characters are
    // counted because the sign alone is already several bytes long.
    if (w.starts_with(m)) return characters(w) >= 2;
  }
  // Of single-byte words only the capitals A to Z pass.
  if (w.size() == 1) return w[0] >= 'A' && w[0] <= 'Z';
  // Accepts F1 to F12: two bytes cover F1 to F9, and with three the digits must be 10, 11 or 12,
  // so "F13" and "F20" are refused.
  if (w.size() >= 2 && w.size() <= 3 && w[0] == 'F' && w[1] >= '1' && w[1] <= '9') {
    if (w.size() == 2) return true;
    return w[1] == '1' && w[2] >= '0' && w[2] <= '2';
  }
  return false;
}

// Works in two passes: the text is first broken into key and plain runs, then the runs are placed
// from left to right until one no longer fits. Run positions are relative to the start of the
// prompt.
Prompt prompt(Painter& painter, std::string_view text, float max_width, BarKeys bar_keys) {
  Prompt out;
  std::vector<Run> runs;
  bool first = true;
  for (const std::string_view word : words_of(text)) {
    // One space is put back between words, so repeated spaces in the text collapse.
    if (!first) add_run(runs, " ", false);
    first = false;
    const std::string_view core = core_of(word);
    const std::string_view tail = word.substr(core.size());
    if (key_word(core)) {
      std::string shown(core);
      // With a bar slot mapping "E" to "F3", the key is shown as "E (F3)". An empty function key
      // leaves the letter alone.
      for (const auto& [letter, fkey] : bar_keys) {
        if (letter == core && !fkey.empty()) {
          shown += " (" + fkey + ")";
          break;
        }
      }
      add_run(runs, std::move(shown), true);
    } else {
      add_run(runs, std::string(core), false);
    }
    // Punctuation after a key returns as plain text, so it does not take the key's style; an empty
    // tail is dropped by add_run.
    add_run(runs, std::string(tail), false);
  }
  float x = 0;
  const float ellipsis = width_of(painter, ELLIPSIS, PROMPT_WORDS);
  for (Run& run : runs) {
    const float w = width_of(painter, run.text, style_of(run.key));
    if (x + w <= max_width) {
      run.x = x;
      x += w;
      out.runs.push_back(std::move(run));
      continue;
    }
    // Cut inside this run: the longest start of it that leaves room for "…".
    out.cut = true;
    const std::vector<std::size_t> at = boundaries(run.text);
    std::size_t lo = 0, hi = at.size() - 1;
    while (lo < hi) {
      // Finds the largest boundary whose text plus the ellipsis fits. Rounding mid up matters:
      // with lo = 0 and hi = 1, rounding down would test 0 again and again without end.
      const std::size_t mid = (lo + hi + 1) / 2;
      if (x + width_of(painter, std::string_view(run.text).substr(0, at[mid]), style_of(run.key)) + ellipsis <= max_width) lo = mid;
      else hi = mid - 1;
    }
    // At lo = 0 not even one character fits, and the ellipsis stands directly after the runs
    // before it. Cutting at a boundary keeps multi-byte characters whole.
    if (lo > 0) {
      Run kept{run.text.substr(0, at[lo]), run.key, x};
      x += width_of(painter, kept.text, style_of(kept.key));
      out.runs.push_back(std::move(kept));
    }
    out.runs.push_back({std::string(ELLIPSIS), false, x});
    x += ellipsis;
    break;
  }
  out.width = x;
  return out;
}

// Prefers to end on a whole word. Words are dropped from the end, one more each round, until the
// rest fits with an ellipsis; the character cut from prompt() is the fallback.
Prompt fitted(Painter& painter, std::string_view text, float max_width, BarKeys bar_keys) {
  Prompt full = prompt(painter, text, max_width, bar_keys);
  if (!full.cut) return full;
  const std::vector<std::string_view> words = words_of(text);
  // For 5 words k runs from 4 down to 1. A text of one word or none skips the loop.
  for (std::size_t k = words.size(); k-- > 1;) {
    std::string candidate;
    for (std::size_t i = 0; i < k; ++i) {
      if (i > 0) candidate += ' ';
      candidate += words[i];
    }
    // Removes separators left hanging by the cut, so "Pick a face ·" becomes "Pick a face" before
    // the ellipsis is attached.
    candidate = without_tail(std::move(candidate));
    // An odd count means the cut fell between an opening and a closing mark, so a closing one is
    // added to keep the pair balanced.
    if (count_of(candidate, "**") % 2 == 1) candidate += "**";
    candidate += ELLIPSIS;
    const Prompt shorter = prompt(painter, candidate, max_width, bar_keys);
    if (!shorter.cut) return prompt(painter, candidate, shorter.width + 0.5f, bar_keys);
  }
  // Reached when even the first word with its ellipsis is too wide.
  return full;
}

std::optional<float> flash_mix(double since) {
  const double v = since / 0.6;
  // Negative times, NaN and anything from 0.6 s on give no value, which also tells show() to stop
  // asking for repaints.
  if (!(v >= 0 && v < 1)) return std::nullopt;
  // Rises from 0 to 1 over the first 0.06 s, holds 1 until 0.24 s and falls back to 0 at 0.6 s. So
  // 0.03 s gives 0.5, and so does 0.42 s, where v = 0.7.
  if (v < 0.1) return static_cast<float>(v / 0.1);
  if (v < 0.4) return 1.0f;
  return static_cast<float>(1 - (v - 0.4) / 0.6);
}

std::string_view units_tip(bool design_in_front, bool labs) {
  if (design_in_front && labs) return "Every length in this design is in this unit \u00b7 click to change it in Document Properties";
  if (design_in_front) return "Every length in this design is in this unit \u00b7 click for Document Properties";
  return "Every length here is in millimetres";
}

Health health(const state::AppState& app) {
  Health out;
  const state::document::Document* doc = app.front_doc();
  if (doc == nullptr) return out;
  // With a design engine the counts come from its rows; only without one are the document's own
  // model features used, so the two sources are not added together.
  if (const engine::design::DesignDoc* d = state::design::design_of(app, doc->id)) {
    for (const auto& row : d->facts.rows) {
      // Failure is tested first, so a row adds to one of the two counts at most.
      if (row.failed()) ++out.errors;
      else if (std::holds_alternative<ombric_core::browser::RowState::Check>(row.state.value)) ++out.warnings;
    }
    return out;
  }
  for (const auto& row : doc->model.features) {
    if (row.state == model::FeatureState::Failed) ++out.errors;
    else if (row.state == model::FeatureState::Warning) ++out.warnings;
  }
  return out;
}

std::optional<std::string> mates_warning(const state::AppState& app) {
  const state::document::Document* doc = app.front_doc();
  const engine::asm_::AsmDoc* engine = state::asm_::asm_(app);
  // Needs an empty selection because the warning takes the place of the selection readout.
  if (doc == nullptr || engine == nullptr || !doc->selection.empty()) return std::nullopt;
  const auto failing = std::ranges::count_if(engine->facts.mates, [](const engine::asm_::MateFact& m) {
    // A mate with both a problem and a break still counts once.
    return m.problem.has_value() || m.broken.has_value();
  });
  if (failing == 0) return std::nullopt;
  return failing == 1 ? std::string("1 mate doesn't hold") : std::to_string(failing) + " mates don't hold";
}

// Errors come first and carry their word, warnings are a bare number: 2 and 3 give "2 errors" and
// "3". show() relies on this order to choose icon and colour, and an empty list hides the chip.
std::vector<std::string> health_items(Health h) {
  std::vector<std::string> out;
  if (h.errors > 0) out.push_back(std::to_string(h.errors) + (h.errors == 1 ? " error" : " errors"));
  if (h.warnings > 0) out.push_back(std::to_string(h.warnings));
  return out;
}

void show(ImGuiContext& ui, const Rect& rect, app::Cx& cx, keys::Gui& gui) {
  const theme::Palette& p = cx.dark ? theme::DARK : theme::LIGHT;
  Painter& painter = cx.painter;
  state::AppState& app = cx.app;
  const layout::Bench& bench = cx.bench;
  // Clicks are collected here and handed to the app after everything is drawn, so the parts of the
  // line work from the same state during the frame.
  std::vector<ac::Action> queued;
  const float cy = (rect.y0 + rect.y1) / 2;
  painter.fill_rect({rect.x0, rect.y0, rect.x1, rect.y0 + 1.0f}, 0, p[Role::line]);
  // Chips are built from their right edge, 18 high around the centre line.
  const auto chip_at = [&](float right, float width) { return Rect{right - width, cy - 9.0f, right, cy + 9.0f}; };
  // R is the right edge still free. The chips are placed from right to left and each moves R past
  // itself, so a hidden chip leaves no gap and the prompt can end where the last one begins.
  float R = rect.x1 - 12.0f;

  // 1. Unit chip.
  {
    const std::string_view unit = unit_text(state::design::display_unit());
    const Rect chip = chip_at(R, width_of(painter, unit, CHIP_TEXT) + 12.0f);
    const controls_response r = chrome::controls::interact(chip, "schip#units");
    if (r.hovered) painter.fill_rect(chip, 255.0f, p[Role::hover]);
    text_on(painter, chip.x0 + 6.0f, cy, unit, CHIP_TEXT, p[Role::text_muted]);
    const bool design = state::design::design(app) != nullptr;
    tooltip::show(r, {"Units", std::string(units_tip(design, app.labs)), std::nullopt}, p);
    // Without a design in front the chip still shows its unit and tooltip, but a click does
    // nothing.
    if (r.clicked && design) queued.push_back(ac::Action{ac::DocProps{true}});
    R = chip.x0 - 8.0f;
  }

  // 2. Job.
  const std::optional<jobs::Live> live = jobs::current(ui, app);
  // The limit is one nanosecond short of half a second, so a job appears from 0.5 s on and shorter
  // ones do not flash up. A staged import that has ended keeps a finished time and is left out.
  if (live && !live->job.finished && live->elapsed() > 499'999'999ns) {
    // The keycap is at least 16 wide, and the same value sizes the Stop chip and places the cap
    // inside it.
    const float cap = std::max(width_of(painter, "\u2318.", CAP_TEXT) + 6.0f, 16.0f);
    const Rect stop = chip_at(R, 6.0f + width_of(painter, "Stop", CHIP_TEXT) + 4.0f + cap + 6.0f);
    const controls_response sr = chrome::controls::interact(stop, "schip#stop");
    if (sr.hovered) painter.fill_rect(stop, 255.0f, p[Role::hover]);
    text_on(painter, stop.x0 + 6.0f, cy, "Stop", CHIP_TEXT, p[Role::accent]);
    widgets::keycap_min(painter, {"\u2318.", ""}, widgets::CapKind::Small, p, stop.x1 - 6.0f - cap, cy, cap);
    tooltip::show(sr, {"Stop", "Stops after the current step; the rest waits for \u2318B", "\u2318."}, p);
    if (sr.clicked) queued.push_back(ac::Action{ac::StopJob{}});
    R = stop.x0 - 4.0f;
    const std::string text = live->chip();
    const float tw = width_of(painter, text, JOB_TEXT);
    // The bar joins after two seconds and widens the chip by 44: a track of 40 and a gap of 4
    // before the text.
    const bool bar = live->elapsed() >= 2s;
    const Rect chip = chip_at(R, 6.0f + (bar ? 44.0f : 0.0f) + tw + 6.0f);
    const controls_response cr = chrome::controls::interact(chip, "schip#job");
    if (cr.hovered) painter.fill_rect(chip, 255.0f, p[Role::hover]);
    const float tx = chip.x1 - 6.0f - tw;
    text_on(painter, tx, cy, text, JOB_TEXT, p[Role::text_muted]);
    if (bar) {
      const Rect track{tx - 4.0f - 40.0f, cy - 2.0f, tx - 4.0f, cy + 2.0f};
      painter.fill_rect(track, 2.0f, p[Role::line]);
      // Without counts or with a total of 0 the track stays empty, which also avoids a division by
      // zero.
      if (live->reading.counts && live->reading.total > 0) {
        const float f = std::min(1.0f, static_cast<float>(live->reading.done) / static_cast<float>(live->reading.total));
        if (f > 0) painter.fill_rect({track.x0, track.y0, track.x0 + 40.0f * f, track.y1}, 2.0f, p[Role::progress]);
      }
    }
    std::string tip = live->step();
    if (const std::string meta = live->meta(); !meta.empty()) tip += (tip.empty() ? "" : std::string(DOT)) + meta;
    tooltip::show(cr, {live->title(), tip, std::nullopt}, p);
    // Elapsed time and bar move without any input, so another frame is requested as long as the
    // chip is shown.
    cx.frame.repaint = true;
    R = chip.x0 - 8.0f;
  }

  // 3. Design health.
  const Health counted = health(app);
  if (const std::vector<std::string> items = health_items(counted); !items.empty()) {
    float w = 12.0f;
    for (std::size_t i = 0; i < items.size(); ++i) {
      // Each item takes 15 for its icon, 11 wide with a gap of 4, plus its text, with a dot
      // between items. The drawing loop below advances by the same amounts, so a change to one
      // must be made in both.
      w += 15.0f + width_of(painter, items[i], JOB_TEXT);
      if (i > 0) w += width_of(painter, DOT, CHIP_TEXT);
    }
    const Rect chip = chip_at(R, w);
    const controls_response r = chrome::controls::interact(chip, "schip#health");
    if (r.hovered) painter.fill_rect(chip, 255.0f, p[Role::hover]);
    float x = chip.x0 + 6.0f;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i > 0) {
        text_on(painter, x, cy, DOT, CHIP_TEXT, p[Role::text_muted]);
        x += width_of(painter, DOT, CHIP_TEXT);
      }
      // The first item stands for errors only if there are some; with warnings alone, item 0 is
      // the warning count.
      const bool error = i == 0 && counted.errors > 0;
      const Rgba8 ink = p[error ? Role::error : Role::warning];
      icons::Icon{error ? "s-error" : "s-warning"}.paint(painter, {x, cy - 5.5f, x + 11.0f, cy + 5.5f}, ink, p[Role::panel], p);
      text_on(painter, x + 15.0f, cy, items[i], JOB_TEXT, ink);
      x += 15.0f + width_of(painter, items[i], JOB_TEXT);
    }
    // The click switches the filter on, as the tooltip says; a second click leaves it on.
    const state::document::Document* front = app.front_doc();
    if (r.clicked && front != nullptr && !app.nav_state.doc(front->id).failing_only)
      queued.push_back(ac::Action{ac::Nav{navigator::actions::NavAction::ToggleFailingOnly{}}});
    tooltip::show(r, {"Design health", "Click to show only the failing rows in the tree", std::nullopt}, p);
    R = chip.x0 - 8.0f;
  }

  // 5. Selection readout, under the navigator column.
  const float L = std::max(bench.rect.x0, rect.x0) + 12.0f;
  const float M = std::min(bench.status_left.x1, rect.x1);
  float group_end = L;
  // The bar shows no verbs in its two most compact classes: the "+N" chip after the readout offers them.
  const std::vector<opbar::verbs::Verb> verbs =
      bench.bar_class >= 4 ? opbar::verbs::selection_verbs(app) : std::vector<opbar::verbs::Verb>{};
  // Room kept free for the "+N" chip when there are verbs to offer, so a long readout is shortened
  // before it reaches the chip.
  const float more = verbs.empty() ? 0.0f : 48.0f;
  float readout_end = L;
  if (const std::optional<std::string> mates = mates_warning(app)) {
    // 4. In place of the readout: the assembly's mates that do not hold; a click brings up the properties card.
    const theme::Galley g =
        chrome::controls::elide(painter, *mates, READOUT, p[Role::error], true, std::max(M - L - 24.0f, 0.0f));
    g.paint(painter, {L, cy - g.size[1] / 2});
    const controls_response r = chrome::controls::interact({L, cy - 7.0f, L + g.size[0], cy + 7.0f}, "schip#mates");
    if (r.clicked) queued.push_back(ac::Action{ac::FocusCard{}});
    readout_end = L + g.size[0];
    group_end = readout_end;
  } else if (const std::string readout = state::readout::selection_readout(app); !readout.empty()) {
    const theme::Galley g =
        chrome::controls::elide(painter, readout, READOUT, p[Role::text_muted], true, std::max(M - L - 24.0f - more, 0.0f));
    g.paint(painter, {L, cy - g.size[1] / 2});
    // The laid-out text differs from the readout only if it was shortened; just then a tooltip
    // gives the full wording.
    if (g.text != readout) {
      const controls_response r = chrome::controls::interact({L, cy - 7.0f, L + g.size[0], cy + 7.0f}, "schip#readout");
      tooltip::show(r, {readout, "", std::nullopt}, p);
    }
    readout_end = L + g.size[0];
    // 56 is the gap of 8 before the "+N" chip plus the 48 reserved for it, so a prompt starting at
    // group_end clears the chip.
    group_end = readout_end + (verbs.empty() ? 0.0f : 56.0f);
  }
  if (!verbs.empty()) opbar::bar::more_chip_at(ui, gui, readout_end + 8.0f, cy, verbs, p, queued);

  // 6-11. The prompt.
  const std::optional<std::string> card_prompt = props::prompt(ui);
  // A prompt from the properties card takes precedence over the one derived from the state, and
  // its marks are removed first.
  const std::string text = card_prompt ? props::fields::unmarked(*card_prompt) : state::readout::prompt(app);
  if (!text.empty()) {
    float left = bench.status_middle.x0;
    // In the two narrowest width classes the prompt may start further left: right after the
    // readout group, or at the bench edge if that group is empty.
    if (bench.width_class <= 1) left = std::min(left, group_end > L ? group_end : bench.rect.x0);
    // In wider classes the prompt ends at the chips or 288 before the bench's right edge,
    // whichever is further left, though that second limit does not go left of the status column's
    // end.
    const float right = bench.width_class >= 2 ? std::min(R, std::max(bench.rect.x1 - 288.0f, bench.status_left.x1)) : bench.rect.x1;
    // The 24 is a margin of 12 on each side; the text is drawn from left + 12.
    const float room = std::max(right - left - 24.0f, 0.0f);
    std::vector<std::pair<std::string, std::string>> bar_keys;
    // Only in function-key mode is the letter-to-key table filled, so in other modes prompt()
    // shows the letters alone. Slots without a letter are skipped.
    if (app.settings.keys == commands::KeysMode::FKeys) {
      if (const auto row = app.bar()) {
        for (const auto& slot : row->slots) {
          if (slot.key) bar_keys.emplace_back(*slot.key, slot.fkey);
        }
      }
    }
    Rgba8 ink = p[Role::text];
    if (app.ui.flash_time) {
      if (const std::optional<float> k = flash_mix(app.now - *app.ui.flash_time)) {
        ink = theme::mix(p[Role::accent], p[Role::text], *k);
        // Repaints are requested only while flash_mix gives a value, so the requests end with the
        // flash.
        cx.frame.repaint = true;
      }
    }
    const Prompt laid = fitted(painter, text, room, bar_keys);
    const float x = left + 12.0f;
    for (const Run& run : laid.runs) text_on(painter, x + run.x, cy, run.text, style_of(run.key), ink);
    if (laid.cut) {
      const controls_response r = chrome::controls::interact({x, cy - 8.0f, x + laid.width, cy + 8.0f}, "schip#prompt");
      tooltip::show(r, {text, "", std::nullopt}, p);
    }
  }
  for (ac::Action& a : queued) app.queue_action(std::move(a));
}

}  // namespace tarnel_fe::status::status
