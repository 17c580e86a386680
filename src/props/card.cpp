// The inspector card: its memory in the toolkit's per-context memory, the per-command reset, the live
// formulas, its placement, frame and header, the sections of rows, and applying what the rows fired.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <limits>
#include <string>
#include <unordered_map>

#include "base/casemap.hpp"
#include "base/white_space.hpp"
#include "base/numtext.hpp"
#include "tarnel_fe/app.hpp"
#include "tarnel_fe/chrome/controls.hpp"
#include "tarnel_fe/props/card.hpp"
#include "tarnel_fe/props/typing.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/status/tooltip.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"
#include "fields/look.hpp"

namespace tarnel_fe::props {

namespace ac = state::action;
namespace look = fields::look;

namespace {

constexpr theme::TypeStyle CARD_TITLE{15, 20, 600, theme::Face::Ident};
constexpr theme::TypeStyle CARD_HINT{11, 14, 400, theme::Face::Sans};
constexpr theme::TypeStyle CARD_CHIP{11, 14, 500, theme::Face::Numeric};

// What the card keeps in a toolkit context: its memory ("tn-inspector-mem") and its rectangle ("tn-card").
struct CardStore {
  // Moved out at the start of a card frame and written back at its end. Between those points the
  // copy here is a moved-from leftover.
  Mem mem;
  // Empty while the card is hidden, so a reader can tell "no card" from a card with some size.
  std::optional<layout::Rect> rect;
  // Set once a "tn-card" window has been begun in this context, and not cleared afterwards. The
  // hidden branch of `card` reads it to make its tiny window a single time.
  bool area_made = false;
};

// Guards the map below. `card_stores` and `card_store` take no lock themselves, so their callers
// must hold it. It is not recursive: a function that holds it must not call another one that locks
// it, such as `Mem::load` or `card_rect`.
std::mutex card_stores_lock;

std::map<const ImGuiContext*, CardStore>& card_stores() {
  static std::map<const ImGuiContext*, CardStore> stores;
  return stores;
}

// The context's store, made on first use; it goes when the context shuts down.
CardStore& card_store(ImGuiContext& ctx) {
  // The shutdown hook is registered together with the entry, so each context gets one hook however
  // often its store is asked for. Map nodes do not move, so a returned reference survives other
  // contexts adding theirs.
  auto& stores = card_stores();
  const auto found = stores.find(&ctx);
  if (found != stores.end()) return found->second;
  ImGuiContextHook hook;
  hook.Type = ImGuiContextHookType_Shutdown;
  hook.Callback = [](ImGuiContext* c, ImGuiContextHook*) {
    const std::lock_guard lock(card_stores_lock);
    card_stores().erase(c);
  };
  ImGui::AddContextHook(&ctx, &hook);
  return stores[&ctx];
}

// The memory moved out for the card's frame and moved back after it.
Mem take_mem(ImGuiContext& ctx) {
  const std::lock_guard lock(card_stores_lock);
  return std::move(card_store(ctx).mem);
}

void set_card_rect(ImGuiContext& ctx, std::optional<layout::Rect> rect) {
  const std::lock_guard lock(card_stores_lock);
  card_store(ctx).rect = rect;
}

// Returns whether the area had been made before this call, and with `make` marks it as made. Test
// and mark happen under one lock, so the caller learns in one step whether it is the first.
bool card_area_made(ImGuiContext& ctx, bool make) {
  const std::lock_guard lock(card_stores_lock);
  CardStore& s = card_store(ctx);
  const bool was = s.area_made;
  if (make) s.area_made = true;
  return was;
}

bool starts_cmd(const std::string& key) { return key.starts_with("cmd:"); }

// The hint's width-fitting test: one row no wider than the width.
bool hint_fits(fields::Painter& painter, std::string_view text, float width) {
  const fields::RichGalley g =
      fields::rich(painter, text, CARD_HINT, theme::Rgba8{}, theme::Rgba8{}, fields::RowMode::Any, 0, width);
  return g.rows <= 1 && g.size[0] <= width;
}

// Counts markers without overlap, stepping two characters past each find: "**a**" gives 2 and
// "****" gives 2. `short_hint` uses the parity, where an odd count means a bold run is still open.
std::size_t bold_marks(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t at = text.find("**"); at != std::string_view::npos; at = text.find("**", at + 2)) ++n;
  return n;
}

// The Acts fired by the body and its content height.
struct Body {
  // Collected while the rows draw and applied after the body is finished, so the memory and the
  // application are not changed by these acts halfway through a pass over the panel.
  std::vector<Act> acts;
  float height = 0;
};

}  // namespace

// Stacks the sections downwards from `top` and returns the height used, which sets the scroll
// range and, through `Mem::body_height`, the card's next size. A folded section takes 28 units. An
// open one takes 28 + 2 + its rows with 8 between them + 12, so an open section without rows takes
// 42.
float draw_sections(RowUi& ui, const Panel& panel, float left, float right, float top, Mem& mem,
                    std::vector<Act>& acts) {
  auto& painter = ui.ui.painter;
  float y = top;
  const float width = right - left;
  std::string row_id;
  for (std::size_t s = 0; s < panel.sections.size(); ++s) {
    const Section& section = panel.sections[s];
    // The divider lies on the first unit of the header's own band and adds nothing to `y`, so it
    // does not count towards the height.
    if (s > 0) painter.fill_rect({left, y, right, y + 1}, 0, look::ink(ui.palette.quiet_edge));
    // Fold state hangs on the section's key, not on its position. Sections can come and go without
    // losing it, but two sections with the same key fold together.
    const std::string fold_key = "collapsed:" + section.key;
    const bool folded = mem.folded.contains(fold_key);
    std::optional<fields::HeaderAction> action;
    if (section.action) action = fields::HeaderAction{section.action->label, std::nullopt};
    const fields::HeaderClicks clicks = fields::section_header(painter, {left, y, right, y + 28}, "section:" + section.key,
                                                               header_label(section), action, folded, ui.palette);
    // The click is recorded and not acted on here. `folded` was read above, so the section still
    // draws in its old state this time and changes at the next draw.
    if (clicks.header) acts.push_back(Act{Act::Fold{fold_key}});
    if (clicks.action) acts.push_back(section.action ? section.action->act : Act{});
    y += 28;
    if (folded) continue;
    // The label column is measured over the whole section before a row is drawn, so that its rows
    // line up. One row with a key makes the column calculation reserve key space for the section.
    const bool keys = std::ranges::any_of(section.rows, row_has_key);
    float widest = 0;
    for (const Row& row : section.rows) widest = std::max(widest, row_label_width(painter, row));
    const Columns columns{left + 16, right - 12, label_column(width, widest, keys), keys};
    y += 2;
    for (std::size_t r = 0; r < section.rows.size(); ++r) {
      // Ids come from the row's place in the section, as in "draw#0" and "draw#1". Inserting a row
      // therefore shifts the ids of those after it. The string is reused to avoid a fresh buffer
      // for each row.
      row_id.assign(section.key).append("#").append(std::to_string(r));
      y = draw_row(ui, section.rows[r], row_id, columns, mem, acts, r == 0 ? y : y + 8);
    }
    y += 12;
  }
  return std::max(y - top, 0.0f);
}

namespace {

// The panel the card shows this frame.
Panel chosen_panel(state::AppState& app, Mem& mem) {
  // The order of the tests decides the panel. With no armed command the subject is shown. A 3D
  // sketch in progress wins over the sketch-mode test further down, and an armed command that no
  // special case claims gets its form.
  const auto* doc = app.front_doc();
  if (doc == nullptr || !doc->armed) return subject_panel(app, mem);
  const std::string& verb = doc->armed->command;
  if (verb == "3D Sketch" && app.sketches.three_of(doc->id)) return sketch3_panel(sketch3_report(app));
  if (verb == "Insert" && insert_here(app)) return subject_panel(app, mem);
  if (verb == "Mate" && mating_here(app)) return subject_panel(app, mem);
  if (doc->mode == state::document::Mode::Sketch) return subject_panel(app, mem);
  return form_panel(app, mem);
}

// Opens the first Field row bound to the requested target for typing.
void focus_request(const Panel& panel, const state::document::Target& target, Mem& mem) {
  for (const Section& section : panel.sections) {
    for (const Row& row : section.rows) {
      const auto* field = std::get_if<Row::Field>(&row.kind);
      // A read-only row with the right target is passed over and the search goes on, so a later
      // editable row bound to the same target can still open. If none matches, nothing is opened.
      if (field == nullptr || field->target != target || field->spec.read_only) continue;
      fields::FieldMem::begin(mem.fields, field->spec.key, std::string(), false, field->spec.value);
      return;
    }
  }
}

void scrub_readout(fields::Painter& painter, const fields::Palette& palette, Mem& mem, float reference_x, float top_min) {
  const auto& scrub = mem.fields.scrub;
  // A press that has not moved yet, or a scrub that was cancelled, shows no readout and leaves the
  // prompt alone. `show` and the hidden branch of `card` clear the prompt early in each frame, so
  // it has to be set again here while the scrub lasts.
  if (!scrub || !scrub->moved || scrub->cancelled) return;
  fields::ScrubShown shown{scrub->label, scrub->value, scrub->kind, scrub->note, std::nullopt, scrub->anchor};
  fields::hud(painter, shown, palette, reference_x, top_min);
  mem.fields.prompt = fields::scrub_prompt(*scrub);
}

// Lays out from the right edge inwards: close button, then chip, and the title and hint get what
// is left. `closed` is written just when `closable` is true, so the caller must initialise it.
void header(RowUi& ui, const Panel& panel, const layout::Rect& rect, bool closable, bool& closed) {
  auto& painter = ui.ui.painter;
  const fields::Palette& p = ui.palette;
  const float x0 = rect.x0, y0 = rect.y0, x1 = rect.x1;
  if (!panel.icon.empty())
    painter.icon(panel.icon, {x0 + 16, y0 + 10, x0 + 36, y0 + 30}, look::ink(p.ink), look::ink(p.field_halo));
  // The right limit for whatever is placed next. In a card 288 wide without a chip, the text
  // starts at 46 and has 276 - 46 = 230 units, or 248 - 46 = 202 when the close button is there.
  float r = x1 - 12;
  if (closable) {
    const layout::Rect close{x1 - 36, y0 + 7, x1 - 12, y0 + 31};
    const fields::Response resp = chrome::controls::interact(close, "tn-card-close");
    if (resp.hovered) painter.fill_rect(close, 6, look::ink(p.hover_wash));
    look::icon_at(painter, "t-close", (close.x0 + close.x1) / 2, (close.y0 + close.y1) / 2, 16, look::ink(p.ink_muted));
    if (resp.hovered) status::tooltip::show(resp, {"Close", {}, std::string("esc")}, look::theme_of(p));
    bool activated = false;
    // The card's window opts out of the toolkit's keyboard navigation, so Space and Enter are read
    // by hand while the button has the focus. The test against 0 matters because the toolkit
    // reports 0 when nothing is focused, which would otherwise match a button without an id.
    if (resp.id != 0 && ImGui::GetCurrentContext() && ImGui::GetFocusID() == resp.id)
      activated = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Space)) ||
                  ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter));
    closed = resp.clicked || activated;
    r = x1 - 40;
  }
  if (panel.subject.chip) {
    const auto& [kind, label] = *panel.subject.chip;
    // The width is worked out before drawing because the chip is placed by its left edge, `r - w`.
    // Kinds other than `Plain` get 16 more units.
    const float w = look::width(painter, label, CARD_CHIP) + 14 + (kind == fields::ChipKind::Plain ? 0.0f : 16.0f);
    const layout::Rect chip = fields::chip(painter, kind, label, p, r - w, y0 + 19);
    r = chip.x0 - 8;
  }
  const float tx = x0 + 46, room = r - tx;
  look::clipped_at(painter, panel.subject.title, CARD_TITLE, look::ink(panel.alarm ? p.error : p.ink), tx, y0 + 19, room);
  if (!panel.subject.hint.empty()) {
    // Three outcomes: the hint unchanged, a cut version ending in an ellipsis, or nothing when not
    // even the first word fits. In the last case the full hint goes to the painter in its one-row
    // mode.
    const std::optional<std::string> shortened = short_hint(painter, panel.subject.hint, room);
    const std::string& shown = shortened ? *shortened : panel.subject.hint;
    const fields::RichGalley g =
        fields::rich(painter, shown, CARD_HINT, look::ink(p.ink_muted), look::ink(p.ink),
                     shortened ? fields::RowMode::Any : fields::RowMode::One, shortened ? 0 : 1, room);
    const theme::V2 at{tx, y0 + 38 - g.size[1] / 2};
    fields::paint_rich(painter, g, p, at);
    // The tooltip with the full text is offered just when the reader is not seeing all of the
    // hint. The hit area is kept at least 1 wide so that it cannot collapse to nothing.
    if (!shortened || *shortened != panel.subject.hint) {
      const fields::Response tip =
          chrome::controls::interact({tx, at[1], tx + std::max(1.0f, g.size[0]), at[1] + g.size[1]}, "tn-card-hint");
      if (tip.hovered) status::tooltip::show(tip, {fields::unmarked(panel.subject.hint), {}, std::nullopt}, look::theme_of(p));
    }
  }
  // The rule fills the last unit of the 56-high header. `show` starts the body at the same 56, and
  // `sized` adds the same 56 to the body height, so the three must change together.
  painter.fill_rect({x0, y0 + 55, x1, y0 + 56}, 0, look::ink(p.quiet_edge));
}

}  // namespace

// ---- the shared types ----

Section Section::new_(std::string title, std::vector<Row> rows) {
  Section s;
  // The key has to be made before the title is moved from on the next line. A title "Draw" gives
  // the key "draw", which also names its fold state, so renaming a section forgets whether it was
  // folded.
  s.key = base::lower(title);
  s.title = std::move(title);
  s.rows = std::move(rows);
  return s;
}

Section Section::with_action(Section section, std::string label, std::string_view icon, Act act) {
  section.action = HeaderAction{std::move(label), icon, std::move(act)};
  return section;
}

// Gives a copy, so changes to it are lost unless they are stored. While `card` runs, the memory is
// out of the store, and a load then does not see the frame's real state.
Mem Mem::load(ImGuiContext& ctx) {
  const std::lock_guard lock(card_stores_lock);
  return card_store(ctx).mem;
}

// Replaces the whole memory. A store made while `card` runs is overwritten when `card` puts its
// own copy back at the end of the frame.
void Mem::store(Mem mem, ImGuiContext& ctx) {
  const std::lock_guard lock(card_stores_lock);
  card_store(ctx).mem = std::move(mem);
}

std::optional<layout::Rect> card_rect(ImGuiContext& ctx) {
  const std::lock_guard lock(card_stores_lock);
  const auto& stores = card_stores();
  // Looks the context up without `card_store`, so asking for the rectangle creates no entry and
  // registers no hook. A context that has not drawn a card gives an empty result.
  const auto found = stores.find(&ctx);
  return found == stores.end() ? std::nullopt : found->second.rect;
}

// ---- the pure steps ----

std::string command_key(const state::AppState& app) {
  const auto* doc = app.front_doc();
  if (doc == nullptr || !doc->armed) return {};
  // Changes when another document comes to the front, another command is armed, or the same
  // command is armed with a different `since`. With nothing armed the key is empty, which also
  // counts as a change from the last command.
  return std::to_string(app.front) + ":" + doc->armed->command + "@" + base::display(doc->armed->since);
}

void new_command_key(Mem& mem, std::string key) {
  // `card` calls this each frame, and the early return keeps the choices and folds while the same
  // command stays armed. On a change, entries whose key starts with "cmd:" are dropped and the
  // others survive.
  if (key == mem.command_key) return;
  std::erase_if(mem.choices, [](const auto& entry) { return starts_cmd(entry.first); });
  std::erase_if(mem.folded, starts_cmd);
  mem.command_key = std::move(key);
}

// Finds the parameters that depend on `name`, directly or through others, with `name` itself
// first. A formula for `name` that used one of them would feed back into itself. With b = a + 1
// and c = b * 2, asking for a finds b in the first round, c in the second and nothing in the
// third, giving a, b, c.
std::vector<std::string> blocked(std::span<const model::Param> params, std::string_view name) {
  std::vector<std::string> list{std::string(name)};
  const auto listed = [&](std::string_view n) { return std::ranges::find(list, n) != list.end(); };
  for (;;) {
    std::vector<std::string> found;
    for (const model::Param& p : params) {
      // Skipping names already listed or found keeps duplicates out and makes the loop end: each
      // further round must add a new name, and there are finitely many.
      if (!p.formula || listed(p.name) || std::ranges::find(found, p.name) != found.end()) continue;
      const std::vector<std::string> uses = expr::refs(*p.formula, params);
      if (std::ranges::any_of(uses, listed)) found.push_back(p.name);
    }
    if (found.empty()) return list;
    list.insert(list.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
  }
}

// Marks the parameters whose formulas lead back to themselves. With a using b, b using a, and c
// using a, the result is true, true, false: c depends on a loop but is not part of one, so it is
// still evaluated.
std::vector<bool> on_loops(std::span<const model::Param> params) {
  const std::size_t n = params.size();
  std::unordered_map<std::string_view, std::size_t> index;
  index.reserve(n);
  // `emplace` keeps the first entry, so a name used twice refers to its first parameter. The views
  // point into `params`, which must stay unchanged during the call.
  for (std::size_t i = 0; i < n; ++i) index.emplace(params[i].name, i);
  // Who each formula uses; "name = …" written with the parameter's own name reads as its formula alone.
  std::vector<std::vector<std::size_t>> uses(n);
  std::vector<bool> loop(n, false);
  for (std::size_t i = 0; i < n; ++i) {
    if (!params[i].formula) continue;
    std::string_view text = *params[i].formula;
    // For a parameter w, "w = h * 2" is cut down to "h * 2". Without this the w on the left would
    // be read as a use of itself and flag a loop that is not there.
    if (const std::size_t eq = text.find('='); eq != std::string_view::npos && base::trim(text.substr(0, eq)) == params[i].name)
      text = text.substr(eq + 1);
    text = base::trim(text);
    while (!text.empty() && (text.front() == '=' || text.front() == '#')) text.remove_prefix(1);
    const auto toks = expr::lex(text);
    // A formula that cannot be split into tokens contributes no uses, so no loop is found through
    // it.
    if (!toks) continue;
    for (const expr::Tok& tok : *toks) {
      const std::string* word = tok.word();
      const auto found = word ? index.find(*word) : index.end();
      if (found == index.end()) continue;
      // A direct self-use is marked here because the search below flags just the parts with two or
      // more members and would miss a loop of one.
      if (found->second == i) loop[i] = true;
      uses[i].push_back(found->second);
    }
  }
  // Strongly connected parts (Tarjan's, without recursion): a part of two or more is a loop.
  constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();
  // `order` is the visiting number, with NONE for not visited. `low` is the smallest number found
  // reachable within the open part, and `stack` holds visited parameters not yet assigned to a
  // finished part.
  std::vector<std::size_t> order(n, NONE), low(n, 0), stack;
  std::vector<bool> stacked(n, false);
  // Stands in for the call stack: each entry is a parameter and the index of its next use to
  // follow. A long chain of formulas grows this vector instead of the thread's stack.
  std::vector<std::pair<std::size_t, std::size_t>> walk;
  std::size_t next = 0;
  for (std::size_t root = 0; root < n; ++root) {
    if (order[root] != NONE) continue;
    walk.push_back({root, 0});
    order[root] = low[root] = next++;
    stack.push_back(root);
    stacked[root] = true;
    while (!walk.empty()) {
      // These are references into `walk`. The `push_back` below may move its storage, so `v` and
      // `k` must not be read after it; the `continue` makes sure of that.
      auto& [v, k] = walk.back();
      if (k < uses[v].size()) {
        const std::size_t u = uses[v][k++];
        if (order[u] == NONE) {
          order[u] = low[u] = next++;
          stack.push_back(u);
          stacked[u] = true;
          walk.push_back({u, 0});
        } else if (stacked[u]) {
          // Just parameters still on the stack count. One that is no longer there belongs to a
          // finished part and cannot share a loop with this one.
          low[v] = std::min(low[v], order[u]);
        }
        continue;
      }
      // Copied out because `v` refers to the entry that the next line removes. Afterwards the
      // finished value of `low` is passed up to the parent, as a returning recursive call would
      // do.
      const std::size_t done = v;
      walk.pop_back();
      if (!walk.empty()) low[walk.back().first] = std::min(low[walk.back().first], low[done]);
      // Unequal numbers mean this parameter reaches an earlier one that is still open, so its part
      // is completed later, at that earlier one. Equal numbers mean the part is everything on the
      // stack from here to the top.
      if (low[done] != order[done]) continue;
      std::size_t size = 0, top = 0;
      const std::size_t from = stack.size();
      do {
        top = stack[stack.size() - 1 - size];
        ++size;
      } while (top != done);
      for (std::size_t j = from - size; j < from; ++j) {
        stacked[stack[j]] = false;
        if (size > 1) loop[stack[j]] = true;
      }
      stack.resize(from - size);
    }
  }
  return loop;
}

// Returns the actions that bring formula-driven values up to date and changes nothing itself.
// Every formula is evaluated against the same current values, so in a chain where b follows a and
// c follows b, c sees the new b in a later call, once b's action has been carried out.
std::vector<ac::Action> live_formulas(const state::AppState& app) {
  std::vector<ac::Action> out;
  const auto* doc = app.front_doc();
  if (doc == nullptr) return out;
  const std::span<const model::Param> params = doc->model.params;
  namespace tg = state::document::target;
  // A formula that follows itself through others never settles: it is left as it is.
  const bool any_formula = std::ranges::any_of(params, [](const model::Param& p) { return p.formula.has_value(); });
  // Left empty when no parameter has a formula, which skips the search on most plain models. The
  // loop below tests `p.formula` before it indexes `loop`, and that order keeps the empty vector
  // from being read.
  const std::vector<bool> loop = any_formula ? on_loops(params) : std::vector<bool>{};
  for (std::size_t i = 0; i < params.size(); ++i) {
    const model::Param& p = params[i];
    if (!p.formula || loop[i]) continue;
    const auto read = expr::eval(*p.formula, expr::of_measure(p.measure), params, p.name);
    if (!read) continue;
    // Limits the result to the parameter's range: 12 in a range of 0 to 10 becomes 10. The
    // comparison below uses the limited value, so a formula that stays out of range does not queue
    // the same action again and again.
    const double value = std::min(std::max(read->value, p.min), p.max);
    // The tolerance keeps rounding noise from queuing an action on every frame.
    if (std::abs(value - p.value) > 1e-9) out.push_back(ac::Action{ac::SetParam{p.name, value}});
  }
  if (doc->armed) {
    for (const auto& [name, formula] : doc->armed->bound) {
      const state::document::Target target{tg::Command{name}};
      const auto read = expr::eval(formula, doc->value_kind(target), params);
      if (!read) continue;
      const auto& values = doc->armed->values;
      const auto stored = std::ranges::find_if(values, [&](const auto& v) { return v.first == name; });
      // A value not yet stored is always sent. The `end()` test has to come first, since `stored`
      // must not be dereferenced when nothing was found.
      if (stored == values.end() || std::abs(read->value - stored->second) > 1e-9)
        out.push_back(ac::Action{ac::SetValue{name, read->value}});
    }
  }
  return out;
}

// Class 0 gives a sheet along the bottom, 0.6 of the canvas high: for a canvas from 0 to 1000 it
// spans 388 to 988. Other classes give a column at the right edge.
Place place(const layout::Rect& canvas, std::uint8_t width_class) {
  Place pl;
  if (width_class == 0) {
    pl.left = canvas.x0 + 12;
    pl.right = canvas.x1 - 12;
    pl.bottom = canvas.y1 - 12;
    pl.top = pl.bottom - 0.6f * (canvas.y1 - canvas.y0);
    pl.from_bottom = true;
    return pl;
  }
  const float w = canvas.width();
  // On a narrow canvas the column shrinks to the width less 60, so 300 gives 240. It stops at
  // zero, and `card` treats a place without width as hidden.
  const float cw = std::max(0.0f, std::min(width_class == 4 ? 320.0f : 288.0f, w - 48 - 12));
  pl.right = canvas.x1 - 12;
  pl.left = pl.right - cw;
  pl.bottom = canvas.y1 - 12;
  const float a = w < 600 ? 88.0f : 120.0f, b = w < 600 ? 8.0f : 12.0f;
  // A canvas 1200 wide gives min(120 + 12 + 8, 140) + 40 = 180 below its top edge; one 500 wide
  // gives 104 + 40 = 144.
  pl.top = canvas.y0 + std::min(a + b + 8, 140.0f) + 28 + 12;
  return pl;
}

// The body height comes from an earlier draw. Before the first one it is unknown, and the card
// takes all the room it has. Later it is body plus 56 for the header, limited to that room, with
// the rest left to scrolling. A bottom sheet keeps its lower edge and grows upwards.
layout::Rect sized(const Place& pl, std::optional<float> body_height) {
  const float h = std::max(pl.bottom, pl.top) - pl.top;
  const float height = std::min(body_height ? *body_height + 56 : h, h);
  if (pl.from_bottom) return {pl.left, pl.bottom - height, pl.right, pl.bottom};
  return {pl.left, pl.top, pl.right, pl.top + height};
}

std::string header_label(const Section& section) {
  // The note belongs to the count: without a count it is not shown. A section "Mates" with count 3
  // reads "Mates · 3", followed by the note if there is one.
  if (!section.count) return section.title;
  std::string label = section.title + " \u00b7 " + std::to_string(*section.count);
  if (section.note) label.append(" ").append(*section.note);
  return label;
}

// With width 288 the normal limit is 0.45 * 288 = 129.6. A widest label of 80 gives the minimum,
// 96. A label of 150 goes past the limit and gets its 150, since that leaves 108 for the value. A
// label of 200 stops at 180, or at 156 when room for keys is kept.
float label_column(float width, float widest, bool keys) {
  const float upper = std::max(0.45f * width, 96.0f);
  float column = std::min(upper, std::max(widest, 96.0f));
  if (widest > column) column = std::max(std::min(widest, width - 108 - (keys ? 24.0f : 0.0f)), column);
  return column;
}

std::optional<std::string> short_hint(fields::Painter& painter, std::string_view hint, float width) {
  if (hint_fits(painter, hint, width)) return std::string(hint);
  std::vector<std::string_view> words;
  for (std::size_t at = 0;;) {
    const std::size_t space = hint.find(' ', at);
    words.push_back(hint.substr(at, space == std::string_view::npos ? std::string_view::npos : space - at));
    if (space == std::string_view::npos) break;
    at = space + 1;
  }
  // A single word has no place to be cut, so it is returned whole even though it does not fit.
  if (words.size() <= 1) return std::string(hint);
  std::string kept;
  // Drops words from the end, one more each time, until the rest fits. The unsigned counter stops
  // at 1, so it does not wrap below zero.
  for (std::size_t n = words.size() - 1; n >= 1; --n) {
    kept.clear();
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0) kept.push_back(' ');
      kept.append(words[i]);
    }
    // Repeats because removing one separator can expose another: "face :," loses the comma and the
    // colon in one pass and the space in the next. The last separator takes two bytes, hence the
    // cut by `end.size()`.
    for (bool cut = true; cut;) {
      cut = false;
      for (const std::string_view end : {" ", ",", ":", ";", "\u00b7"}) {
        if (kept.ends_with(end)) {
          kept.resize(kept.size() - end.size());
          cut = true;
        }
      }
    }
    // Cutting "Pick **two faces** now" to two words leaves "Pick **two" with its bold run open.
    // Closing it gives "Pick **two**…", and it must happen before the width is measured.
    if (bold_marks(kept) % 2 == 1) kept.append("**");
    kept.append("\u2026");
    if (hint_fits(painter, kept, width)) return kept;
  }
  return std::nullopt;
}

Panel sketch3_panel(const std::optional<Sketch3Report>& report) {
  Panel panel;
  // Without a report the result is an empty panel, with no title and no sections.
  if (!report) return panel;
  panel.subject = {report->title, report->hint, std::nullopt};
  panel.icon = "i01-sketch";
  Row::Menu plane;
  plane.label = "Plane";
  // The check keeps an index outside the three planes from reading past them; the menu then shows
  // an empty value.
  plane.shown = report->plane < 3 ? report->planes[report->plane] : std::string();
  plane.chosen = report->plane;
  for (std::size_t i = 0; i < 3; ++i) {
    plane.options.push_back(report->planes[i]);
    // `options` and `acts` are filled in step, so the act at an index belongs to the option at the
    // same index.
    plane.acts.push_back(Act::app(ac::Sketch3Plane{i}));
  }
  plane.key = "tab";
  panel.sections.push_back(Section::new_("Draw", {Row{std::move(plane)}}));
  if (!report->verbs.empty()) {
    std::vector<Row> rows;
    for (const auto& verb : report->verbs) {
      Row::Button b;
      b.act = Act::app(ac::Sketch3{verb.code});
      b.caption = verb.name;
      rows.push_back(Row{std::move(b)});
    }
    panel.sections.push_back(Section::new_("Add", std::move(rows)));
  }
  panel.sections.push_back(Section::new_(
      "3D sketch", {Row::kv("Holds", report->holds), Row::kv("Dimensions", std::to_string(report->dimensions)),
                    Row::kv("What can still move", std::to_string(report->freedom) + " DOF")}));
  std::vector<Row> path;
  // When the report carries problems, they take the place of the path text and get one row each.
  if (report->problems) {
    for (const auto& problem : *report->problems) path.push_back(Row{Row::Text{problem}});
  } else {
    path.push_back(Row{Row::Text{report->path}});
  }
  panel.sections.push_back(Section::new_("Path", std::move(path)));
  return panel;
}

namespace {

// A parameter scrub that previews and whose field was not drawn this frame is about to be dropped: its design
// shows the scrubbed copy until the preview is ended.
std::optional<ac::Action> vanished_preview(const Mem& mem) {
  // Must run before `finish_fields`, which drops the scrub and clears the list of drawn keys that
  // this test reads. For the key "param:width" the action names "width", and its empty value ends
  // the preview.
  const auto& f = mem.fields;
  if (!f.scrub || !f.scrub->moved || f.scrub->cancelled || !f.scrub->key.starts_with("param:")) return std::nullopt;
  if (std::ranges::find(f.keys, f.scrub->key) != f.keys.end()) return std::nullopt;
  return ac::Action{ac::ScrubPartParam{f.scrub->key.substr(6), std::nullopt}};
}

}  // namespace

// Closes the frame's bookkeeping: an edit or scrub whose field was not drawn is dropped, and this
// frame's keys become `last_keys`. Returns true when another frame is needed to carry out a
// pending focus or selection.
bool finish_fields(Mem& mem) {
  auto& f = mem.fields;
  const auto drawn = [&](const std::string& key) { return std::ranges::find(f.keys, key) != f.keys.end(); };
  if (f.edit && !drawn(f.edit->key)) f.edit.reset();
  if (f.scrub && !drawn(f.scrub->key)) f.scrub.reset();
  std::swap(f.last_keys, f.keys);
  f.keys.clear();
  return f.focus_next.has_value() || (f.edit && (f.edit->select_all || f.edit->focus));
}

// ---- applying Acts ----

void apply(Act act, state::AppState& app, Mem& mem,
           const std::function<void(const ombric_core::selection::item::Item&)>& hover) {
  std::visit(
      [&]<typename K>(K& k) {
        if constexpr (std::is_same_v<K, Act::App>) {
          // Actions are queued, not carried out here, so the application's state does not change
          // through them while the remaining acts are applied.
          for (auto& a : k.actions) app.queue_action(std::move(a));
        } else if constexpr (std::is_same_v<K, Act::Choose>) {
          mem.choices.insert_or_assign(std::move(k.key), k.index);
        } else if constexpr (std::is_same_v<K, Act::Fold>) {
          // A toggle: if there was nothing to erase, the section was open, and its key is added to
          // fold it.
          if (!mem.folded.erase(k.key)) mem.folded.insert(std::move(k.key));
        } else if constexpr (std::is_same_v<K, Act::Each>) {
          for (auto& inner : k.acts) apply(std::move(inner), app, mem, hover);
        } else if constexpr (std::is_same_v<K, Act::Hover>) {
          // The callback may be empty, in which case hover acts have no effect.
          if (hover) hover(k.item);
        } else if constexpr (std::is_same_v<K, Act::OnItem>) {
          apply(std::move(k.act.get()), app, mem, hover);
        }
      },
      act.what);
}

void apply(Act act, app::Cx& cx, Mem& mem) {
  apply(std::move(act), cx.app, mem, [&cx](const ombric_core::selection::item::Item& item) { cx.hover(item); });
}

// ---- the card ----

bool show(keys::Gui& gui, const layout::Rect& rect, app::Cx& cx, Mem& mem, bool closable) {
  state::AppState& app = cx.app;
  const theme::Palette& colours = look::theme_of(cx.palette);
  // 1. The per-frame list of drawn controls and the prompt line.
  mem.fields.controls.clear();
  mem.fields.prompt.reset();
  // 2. The panel.
  const Panel panel = chosen_panel(app, mem);
  // 3. A field asked to take the focus.
  if (app.open_value) {
    focus_request(panel, *app.open_value, mem);
    // The request is cleared even if no row matched, so it cannot open a field unexpectedly once a
    // fitting row turns up later.
    app.queue_action(ac::Action{ac::OpenValue{std::nullopt}});
  }
  // 4. Digits typed with no field open.
  type_values(gui, app, panel, mem);
  // 5. Header.
  viewport::renderer::ImGuiPainter head_painter(*ImGui::GetWindowDrawList(), *ImGui::GetFont(), cx.painter.pixels_per_point(),
                                                colours);
  fields::Ui head_ui{head_painter, gui};
  RowUi head_rows{head_ui, app, cx.palette};
  bool closed = false;
  header(head_rows, panel, rect, closable, closed);
  // 6. Body: a scrolled child region under the header.
  Body body;
  const float body_top = rect.y0 + 56;
  ImGui::SetCursorScreenPos({rect.x0, body_top});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  // The toolkit reads a child height of 0 as "use the remaining space", so the height is kept at 1
  // or more.
  ImGui::BeginChild("tn-insp-body", {rect.width(), std::max(1.0f, rect.y1 - body_top)}, false,
                    ImGuiWindowFlags_NoBackground);
  ImGui::PopStyleVar();
  {
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    viewport::renderer::ImGuiPainter painter(*ImGui::GetWindowDrawList(), *ImGui::GetFont(),
                                             cx.painter.pixels_per_point(), colours);
    fields::Ui ui{painter, gui};
    RowUi rows{ui, app, cx.palette};
    // The available width already leaves out a scroll bar, so the rows narrow when one appears
    // instead of running under it.
    const float left = rect.x0, right = rect.x0 + ImGui::GetContentRegionAvail().x;
    body.height = draw_sections(rows, panel, left, right, origin.y, mem, body.acts);
    ImGui::SetCursorScreenPos(origin);
    // The painter draws at absolute positions, which the toolkit does not count as content. This
    // empty item of the same size gives the child its scroll range.
    ImGui::Dummy({std::max(64.0f, right - left), std::max(64.0f, body.height)});
  }
  ImGui::EndChild();
  // 7. The content height.
  mem.body_height = std::round(body.height * 32) / 32;
  // 8. What the rows fired.
  for (Act& act : body.acts) apply(std::move(act), cx, mem);
  // 9. Focus the first field when asked.
  if (app.card_focus) {
    app.card_focus = false;
    // Has to come before `finish_fields`, which empties `keys`. The first key is the first field
    // drawn this frame; with no fields there is nothing to focus.
    mem.fields.focus_next = mem.fields.keys.empty() ? std::nullopt : std::optional<std::string>(mem.fields.keys.front());
  }
  // 10. Edits whose field went away.
  if (auto ended = vanished_preview(mem)) app.queue_action(std::move(*ended));
  // Runs after the acts are applied and before the readout, so a scrub whose field disappeared no
  // longer shows a readout.
  if (finish_fields(mem)) cx.frame.repaint = true;
  // 11. The scrub's readout.
  scrub_readout(head_painter, cx.palette, mem, rect.x0, cx.bench.canvas.y0 + 132);
  return closed;
}

// Runs one frame of the card, shown or hidden. The one early return comes before the memory is
// taken; after that, both branches must reach the final store, or the context would be left with
// an emptied memory.
void card(app::Cx& cx, keys::Gui& gui) {
  ImGuiContext* context = ImGui::GetCurrentContext();
  if (context == nullptr) return;
  ImGuiContext& ctx = *context;
  state::AppState& app = cx.app;
  // 1, 2. Memory and the per-command reset.
  Mem mem = take_mem(ctx);
  // The fields say again this frame whether a value is typed or waits.
  gui.typing = false;
  // Cleared before the rows and the digit handling run, since those may set them again. The end of
  // the function adds to them and does not overwrite them.
  gui.typed_waits = false;
  new_command_key(mem, command_key(app));
  // 3. Live formulas, shown or not.
  for (auto& action : live_formulas(app)) app.queue_action(std::move(action));
  // 4. Placement.
  const layout::Rect& canvas = cx.bench.canvas;
  const Place pl = place(canvas, cx.bench.width_class);
  const bool task = app.card_task();
  // A task opens the card even if the user has closed it, and takes away the close button for as
  // long as it lasts.
  const bool shown = (app.ui.card_open || task) && pl.right - pl.left > 0;
  if (shown) {
    // 5, 6. Size and the stored rectangle.
    const layout::Rect rect = sized(pl, mem.body_height);
    set_card_rect(ctx, rect);
    const bool closable = !task;
    // 7. The card's area, frame and inside.
    card_area_made(ctx, true);
    ImGui::SetNextWindowPos({rect.x0, rect.y0});
    ImGui::SetNextWindowSize({rect.width(), rect.height()});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::Begin("tn-card", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav);
    ImGui::PopStyleVar(2);
    {
      viewport::renderer::ImGuiPainter frame_painter(*ImGui::GetWindowDrawList(), *ImGui::GetFont(),
                                                     cx.painter.pixels_per_point(), look::theme_of(cx.palette));
      // The shadow reaches outside the card's rectangle and would be cut off at the window's edge
      // without the full-screen clip.
      ImGui::GetWindowDrawList()->PushClipRectFullScreen();
      theme::paint_elevation(frame_painter, rect, look::theme_of(cx.palette).elevation(3), 10);
      ImGui::GetWindowDrawList()->PopClipRect();
      frame_painter.fill_rect(rect, 10, look::ink(cx.palette.field_halo));
    }
    // Noted before `show`, which replaces `mem.body_height` with the height it has just measured.
    const float used = rect.height();
    const bool had_height = mem.body_height.has_value();
    const bool closed = show(gui, rect, cx, mem, closable);
    ImGui::End();
    // 8. Close, and one more frame when the content changed its height.
    if (closed) app.queue_action(ac::Action{ac::CloseCard{}});
    const float h = std::max(pl.bottom, pl.top) - pl.top;
    // The frame just drawn used the old height. If the body grew from 200 to 240 and there is
    // room, the card was drawn 256 high but needs 296, so another frame is requested. The first
    // measurement always asks for one.
    if (mem.body_height && (!had_height || std::min(*mem.body_height + 56, h) != used)) cx.frame.repaint = true;
  } else {
    // 9. Hidden.
    set_card_rect(ctx, std::nullopt);
    mem.fields.prompt.reset();
    mem.fields.controls.clear();
    // Hiding the card also makes its fields vanish, so a running parameter preview must be ended
    // here before the scrub is dropped.
    if (auto ended = vanished_preview(mem)) app.queue_action(std::move(*ended));
    if (finish_fields(mem)) cx.frame.repaint = true;
    if (mem.fields.scrub) {
      viewport::renderer::ImGuiPainter painter(*ImGui::GetForegroundDrawList(), *ImGui::GetFont(),
                                               cx.painter.pixels_per_point(), look::theme_of(cx.palette));
      scrub_readout(painter, cx.palette, mem, pl.left, canvas.y0 + 132);
    }
    // If the card has not been shown yet, a window of 1 by 1 that takes no input is begun under
    // its name, once for each context.
    if (!card_area_made(ctx, true)) {
      ImGui::SetNextWindowPos({pl.left, pl.top});
      ImGui::SetNextWindowSize({1, 1});
      ImGui::Begin("tn-card", nullptr,
                   ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                       ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav);
      ImGui::End();
    }
    // 10. Digits typed with one parameter selected start editing it.
    const auto* doc = app.front_doc();
    // With the card hidden there is no field to receive digits, so they go straight to the
    // selected parameter, provided no command is armed.
    if (may_type(app, gui, mem) && doc != nullptr && !doc->armed) type_to_param(gui, app, mem);
  }
  // What the key router reads of the typing: a value being typed, a typed value waiting.
  gui.typing = gui.typing || mem.fields.edit.has_value() || mem.param_edit.has_value();
  // Combined with what was set earlier in the frame, so a flag raised while the rows were drawn is
  // kept.
  gui.typed_waits = gui.typed_waits || mem.digits.has_value();
  app.ui.pending_entry = mem.digits;
  // 11. The memory back.
  Mem::store(std::move(mem), ctx);
}

}  // namespace tarnel_fe::props
