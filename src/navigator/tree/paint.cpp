// The tree's row painter and the rows' input in one pass: layout, fills, icons, labels with their readouts and
// chips, title fitting, the flash of a new row, hint rows, the rollback bar, clicks, keys, drags, the row
// controls, the row tooltip and the rename field.
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/utf8.hpp"
#include "ombric_assembly/model.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/app.hpp"
#include "tarnel_fe/chrome/controls.hpp"
#include "tarnel_fe/engine/asm.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/params.hpp"
#include "tarnel_fe/icons.hpp"
#include "tarnel_fe/navigator/design.hpp"
#include "tarnel_fe/navigator/folders.hpp"
#include "tarnel_fe/navigator/look.hpp"
#include "tarnel_fe/navigator/tree/view.hpp"
#include "tarnel_fe/props/typing.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/asm.hpp"
#include "tarnel_fe/state/asm_mate.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/status/tooltip.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"
#include "memory.hpp"

namespace tarnel_fe::navigator::tree {

namespace {

namespace sel = ombric_core::selection::item;
namespace ac = state::action;
using actions::NavAction;
using actions::Target;
using theme::Role;
using theme::TypeStyle;
using theme::V2;
using chrome::controls::Response;

constexpr TypeStyle kTpTitle{13, 16, 400, theme::Face::Ident};
constexpr TypeStyle kTpReadout{11, 14, 500, theme::Face::Numeric};
constexpr TypeStyle kTpHint{11, 14, 400, theme::Face::Sans};
constexpr TypeStyle kTpClose{13, 16, 400, theme::Face::Sans};
constexpr std::string_view kTpEllipsis = "\u2026";
constexpr std::uint64_t kTpWholeMesh = std::numeric_limits<std::uint64_t>::max();

// The palette roles the tree paints with.
struct TpColours {
  Rgba8 hover, focused_fill, unfocused_fill, text, secondary, on_selection, error, chip_text, chip_fill, flash,
      rename_fill, accent, halo;
};

// The values are matched to the fields by position, so a field added or moved in TpColours needs
// the same change here.
TpColours tp_colours(const theme::Palette& p) {
  return {p[Role::hover],      p[Role::accent_fill], p.slot(10),          p[Role::text],      p[Role::text_muted],
          p[Role::on_accent],  p[Role::error],       p.slot(38),          p.slot(39),         p[Role::selection],
          p[Role::field],      p[Role::accent],      p[Role::faint]};
}

Rgba8 tp_dim(Rgba8 c) { return theme::scaled(c, 0.4f); }

// Half open: a point on the edge shared by two rows belongs to the lower one, so two rows are not
// hit at once.
bool tp_inside(const layout::Rect& r, V2 at) { return at[0] >= r.x0 && at[0] < r.x1 && at[1] >= r.y0 && at[1] < r.y1; }

// Rectangles that do not meet give one with its edges crossed, which tp_inside rejects for every
// point.
layout::Rect tp_intersect(const layout::Rect& a, const layout::Rect& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// Counts code points. A byte that does not decode counts as one character and moves on by one, so
// broken text cannot stall the loop; tp_prefix steps in the same way, which keeps their counts
// matching.
std::size_t tp_chars(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++n) {
    const auto c = base::utf8_decode(text, i);
    i += c ? c->length : 1;
  }
  return n;
}

// The byte offset after the first n characters.
std::size_t tp_prefix(std::string_view text, std::size_t n) {
  // With one plain letter followed by an ellipsis, n = 2 gives 4, since the ellipsis takes three
  // bytes. A count beyond the end gives the whole length.
  std::size_t i = 0;
  for (std::size_t k = 0; k < n && i < text.size(); ++k) {
    const auto c = base::utf8_decode(text, i);
    i += c ? c->length : 1;
  }
  return i;
}

float tp_width(Painter& painter, std::string_view text, const TypeStyle& style) {
  return text.empty() ? 0.0f : painter.text_size(text, style)[0];
}

// A widget id from a word and the row's keys, under the current id stack.
ImGuiID tp_id(std::string_view word, const Row& row) {
  // The key is a fixed block: up to 12 bytes of the word, then kind, section, id and sub at set
  // offsets, with zeros between. It leaves out the row's position, so a widget keeps its id, and
  // with it a running drag, when rows above it come or go. Words must differ within their first 12
  // bytes.
  char bytes[32] = {};
  std::memcpy(bytes, word.data(), std::min<std::size_t>(word.size(), 12));
  bytes[12] = static_cast<char>(row.kind);
  bytes[13] = static_cast<char>(row.section);
  std::memcpy(bytes + 16, &row.id, 8);
  std::memcpy(bytes + 24, &row.sub, 8);
  return ImGui::GetID(bytes, bytes + sizeof bytes);
}

// What the toolkit says of a row or bar widget this frame.
struct TpSense {
  ImGuiID id = 0;
  bool hovered = false;
  bool held = false;
  bool clicked = false;
  bool double_clicked = false;
  bool secondary = false;
  bool dragging = false;
};

// Registers a whole row or the bar as one ImGui widget and sorts its input into click, double
// click, secondary click and drag.
TpSense tp_sense(ImGuiID id, const layout::Rect& r) {
  TpSense s;
  s.id = id;
  const ImRect bb(r.x0, r.y0, r.x1, r.y1);
  if (!(r.width() > 0 && r.height() > 0) || !ImGui::ItemAdd(bb, id)) {
    // ImGui lets go of an active id that is not kept alive during a frame, so a widget that is
    // being held keeps its id here even when its rectangle is empty or rejected.
    if (ImGui::GetActiveID() == id) ImGui::KeepAliveID(id);
    return s;
  }
  const bool pressed = ImGui::ButtonBehavior(bb, id, &s.hovered, &s.held, ImGuiButtonFlags_MouseButtonLeft);
  const ImGuiIO& io = ImGui::GetIO();
  // The release counts as a click only if the pointer stayed near the press, so the end of a drag
  // does not also select. Squares are compared: with a threshold of 6, a move of 4 by 3 gives 25
  // against 36 and is still a click.
  s.clicked = pressed && io.MouseDragMaxDistanceSqr[0] < io.MouseDragThreshold * io.MouseDragThreshold;
  s.double_clicked = s.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
  // Taken on release and with the same distance test, on index 1, the right button.
  s.secondary = s.hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Right) &&
                io.MouseDragMaxDistanceSqr[1] < io.MouseDragThreshold * io.MouseDragThreshold;
  s.dragging = s.held && ImGui::IsMouseDragging(ImGuiMouseButton_Left);
  return s;
}

// A small button of a row: hovered and clicked.
Response tp_button(ImGuiID id, const layout::Rect& r) {
  Response out;
  out.id = id;
  out.rect = r;
  const ImRect bb(r.x0, r.y0, r.x1, r.y1);
  // The id and rectangle are filled in before this return, so a caller can pass the response to
  // the tooltip even for a clipped button.
  if (!ImGui::ItemAdd(bb, id)) return out;
  out.clicked = ImGui::ButtonBehavior(bb, id, &out.hovered, &out.held, ImGuiButtonFlags_MouseButtonLeft);
  return out;
}

// Gives the tooltip code the response type it takes for ordinary controls.
Response tp_response(const TpSense& s, const layout::Rect& r) {
  Response out;
  out.id = s.id;
  out.rect = r;
  out.hovered = s.hovered;
  out.held = s.held;
  out.clicked = s.clicked;
  return out;
}

bool tp_body_or_occurrence(const std::optional<Item>& pick) {
  return pick && (std::holds_alternative<sel::Item::Body>(pick->value) ||
                  std::holds_alternative<sel::Item::Occurrence>(pick->value));
}

// Sections are numbered in the order of TreeGroup's values, and the cast relies on that. A number
// above 4 has no group.
std::optional<actions::TreeGroup> tp_group(std::uint8_t section) {
  if (section > 4) return std::nullopt;
  return static_cast<actions::TreeGroup>(section);
}

// Tells whether a new selection would go to a running command. A right click then leaves the
// selection alone. Sketch waits until sketch mode is reached; other commands count as waiting when
// they have inputs.
bool tp_waiting_for_picks(const state::document::Document& doc) {
  if (!doc.armed) return false;
  const auto& armed = *doc.armed;
  if (armed.generic) return true;
  if (armed.command == "Sketch") return doc.mode != state::document::Mode::Sketch;
  return armed.inputs != nullptr;
}

// The row's label runs and whether they are italic.
struct TpLabel {
  std::vector<Run> runs;
  bool italic = false;
};

// The first matching case decides the style: message, bare, stale, failed, then ordinary. The
// caller has already dimmed title and secondary for a dim row, while error and on_sel arrive at
// full strength, so the failed case dims its own red.
TpLabel tp_label(const Row& row, bool focused_sel, bool selected, Rgba8 title, Rgba8 secondary, Rgba8 on_sel,
                 Rgba8 error) {
  TpLabel out;
  TypeStyle style = kTpTitle;
  Rgba8 colour = title;
  if (row.kind == RowKind::Message) {
    style.face = theme::Face::Sans;
    colour = secondary;
  } else if (row.bare) {
    style.face = theme::Face::Sans;
    style.weight = 500;
    colour = secondary;
  } else if (row.status == Status::Stale) {
    style.weight = focused_sel ? 600 : 400;
    colour = focused_sel ? on_sel : secondary;
  } else if (row.status == Status::Failed) {
    style.weight = focused_sel ? 600 : 400;
    colour = focused_sel ? on_sel : (row.dim ? tp_dim(error) : error);
  } else {
    style.weight = focused_sel ? 600 : 400;
  }
  out.runs.push_back(Run{row.title, style, colour});
  if (row.note) {
    // On a selected row without focus, or one being edited, the note takes the title's colour to
    // stay readable on the fill.
    const Rgba8 note = ((selected && !focused_sel) || row.editing) ? title : secondary;
    out.runs.push_back(Run{std::string(*row.note), style, note});
  }
  out.italic = row.editing || row.fresh || row.status == Status::Stale;
  return out;
}

// The flash's count and target this frame, and the opacity when it is live.
std::optional<float> tp_flash(ImGuiContext& ui, const state::AppState& app, const state::document::Document& doc,
                              std::optional<FlashRow>& target) {
  Flash& memo = tree_memory(ui).flash(doc.id.value);
  std::size_t count = 0;
  if (const auto* dd = state::design::design(app)) {
    const auto& features = dd->part().state.features;
    count = features.size();
    std::uint64_t current = 0;
    for (const auto& f : features) current = std::max(current, f.id);
    // On the first sight of a document the stored id equals the current highest, so features that
    // were there already do not count as new.
    const std::uint64_t stored = memo.highest.value_or(current);
    std::optional<std::uint64_t> first_made, last_new;
    for (const auto& f : features) {
      if (f.id <= stored) continue;
      last_new = f.id;
      // Among several new features, the first one listed in commands is lit; if none is, the last
      // new one. With 7 stored and 8 and 9 added, 9 flashes when only 9 has a command, and 8 when
      // both have.
      if (!first_made && dd->commands.contains(f.id)) first_made = f.id;
    }
    if (last_new) memo.row = FlashRow{RowKind::Feature, 0, first_made.value_or(*last_new), 0};
    // The mark does not drop when the highest feature is deleted, so an id seen before is not
    // taken for new when it returns.
    memo.highest = std::max(stored, current);
    target = memo.row;
  } else if (doc.model.kind == model::ModelKind::Assembly) {
    // The placed mates; the newest of them flashes.
    target.reset();
    if (const auto* engine = state::asm_::asm_(app)) {
      std::optional<std::uint64_t> newest;
      for (const auto& mate : engine->facts.mates) {
        // A mate still flagged new_ stays out of the count. When the flag clears, the count rises
        // and the flash starts.
        if (mate.new_) continue;
        ++count;
        newest = std::max(newest.value_or(mate.id), mate.id);
      }
      if (newest) target = FlashRow{RowKind::Mate, 0, *newest, 0};
    }
  } else {
    count = doc.model.features.size();
    if (count > 0) target = FlashRow{RowKind::ModelFeature, 0, count - 1, 0};
  }
  const double now = ImGui::GetTime();
  // Minus infinity means no flash yet: the elapsed time is then infinite and flash_opacity returns
  // nothing.
  double start = -std::numeric_limits<double>::infinity();
  if (memo.count_start) {
    // Only a growing count restarts the clock. Going from 4 to 5 sets it to now, while going from
    // 5 to 4 keeps the old start, so a deletion does not flash.
    start = memo.count_start->first < count ? now : memo.count_start->second;
  }
  memo.count_start = std::pair{count, start};
  if (!target) return std::nullopt;
  return flash_opacity(now - start);
}

// What identifies a row depends on its kind: sections go by number, parts and held-by rows need
// both keys, and a pending row matches by kind alone.
bool tp_flashes(const Row& row, const FlashRow& t) {
  if (row.kind != t.kind) return false;
  switch (row.kind) {
    case RowKind::Section: return row.section == t.section;
    case RowKind::Part:
    case RowKind::HeldBy: return row.id == t.id && row.sub == t.sub;
    case RowKind::Pending: return true;
    default: return row.id == t.id;
  }
}

// The rollback bar's look in its band.
void tp_bar(Painter& painter, const layout::Rect& band, const TpColours& c) {
  // The handle reaches 2 above and 2 below the 12-high band, so it overlaps the neighbouring rows.
  // The halo goes down before the handle to set it off from them.
  const float L = band.x0, R = band.x1, y0 = band.y0;
  painter.fill_rect({L + 4, y0 + 4, R - 4, y0 + 8}, 2, c.accent);
  painter.fill_rect({L - 1.5f, y0 - 3.5f, L + 13.5f, y0 + 15.5f}, 5, c.halo);
  painter.fill_rect({L, y0 - 2, L + 12, y0 + 14}, 3, c.accent);
  const Rgba8 grip = theme::scaled(c.on_selection, 0.85f);
  for (const float x : {L + 4.5f, L + 7.5f}) {
    const V2 line[2] = {V2{x, y0 + 2}, V2{x, y0 + 10}};
    painter.polyline(line, false, 1, grip);
  }
}

}  // namespace

float row_height(RowKind kind) {
  if (kind == RowKind::RollbackBar) return 12.0f;
  if (kind == RowKind::Hint) return 64.0f;
  return 24.0f;
}

// The 10 is padding: the row pass starts 2 below the top, which leaves 8 at the bottom. Three
// ordinary rows and the bar take 10 + 72 + 12 = 94. Both use row_height, so the scroll range
// matches what is painted.
float content_height(std::span<const Row> rows) {
  float h = 10.0f;
  for (const Row& r : rows) h += row_height(r.kind);
  return h;
}

// A quick rise, a hold, then a linear fade. At t = 0.015 the opacity is 0.5, from 0.03 to 0.36 it
// is 1, and at 0.68 it is 0.32 / 0.64 = 0.5. The negated test also turns away infinity and NaN.
std::optional<float> flash_opacity(double elapsed) {
  const double t = elapsed / FLASH_SECONDS;
  if (!(t >= 0.0 && t < 1.0)) return std::nullopt;
  if (t < 0.03) return static_cast<float>(t / 0.03);
  if (t < 0.36) return 1.0f;
  return static_cast<float>((1.0 - t) / 0.64);
}

void Line::paint(Painter& painter, V2 at) const {
  for (const Piece& p : pieces) {
    if (p.text.empty()) continue;
    if (!italic) {
      painter.text(at[0] + p.x, at[1], p.text, p.style, p.colour);
      continue;
    }
    // Slanted about the line's middle: the upright glyphs leaned right by the slant over their height.
    const V2 extent = painter.text_size(p.text, p.style);
    const float cx = at[0] + p.x + extent[0] / 2, cy = at[1] + extent[1] / 2;
    painter.text_mapped(p.text, p.style, p.colour,
                        [cx, cy](V2 g) { return V2{cx + g[0] - ITALIC_SLANT * g[1], cy + g[1]}; });
  }
}

// Lays the runs side by side until one does not fit, shortens that one and drops the rest. Nothing
// is painted here, so callers also use it with a huge width just to measure a label.
Line line(Painter& painter, std::span<const Run> runs, bool italic, float max_width) {
  Line out;
  out.italic = italic;
  const float limit = std::max(max_width, 0.0f);
  float x = 0;
  float height = 0;
  for (std::size_t k = 0; k < runs.size(); ++k) {
    const Run& run = runs[k];
    height = std::max(height, run.style.line);
    if (out.cut) break;
    // The space before a later run is a quarter of its font size, so 3.25 for size 13.
    const float gap = k == 0 ? 0.0f : 0.25f * run.style.size;
    const float w = tp_width(painter, run.text, run.style);
    if (x + gap + w <= limit) {
      out.pieces.push_back({run.text, run.style, run.colour, x + gap});
      x += gap + w;
      continue;
    }
    // Cut anywhere: the most characters that fit with "…".
    const std::size_t n = tp_chars(run.text);
    std::size_t lo = 0, hi = n;
    const auto fits = [&](std::size_t m) {
      const std::string t = run.text.substr(0, tp_prefix(run.text, m)) + std::string(kTpEllipsis);
      return x + gap + tp_width(painter, t, run.style) <= limit;
    };
    while (lo < hi) {
      // Rounding up is needed for the loop to end: with lo = 3 and hi = 4, rounding down would
      // test 3 again and again. lo is either 0 or a length known to fit.
      const std::size_t mid = (lo + hi + 1) / 2;
      if (fits(mid)) lo = mid;
      else hi = mid - 1;
    }
    std::string t = run.text.substr(0, tp_prefix(run.text, lo)) + std::string(kTpEllipsis);
    const float tw = tp_width(painter, t, run.style);
    // The first run is kept even when its ellipsis alone is too wide, so a label is not blank. A
    // later run without room for an ellipsis passes it to the piece before, and the result can
    // then be slightly wider than the limit.
    if (k == 0 || fits(lo)) {
      out.pieces.push_back({std::move(t), run.style, run.colour, x + gap});
      x += gap + tw;
    } else if (!out.pieces.empty()) {
      out.pieces.back().text += std::string(kTpEllipsis);
      x += tp_width(painter, kTpEllipsis, out.pieces.back().style);
    }
    out.cut = true;
  }
  out.size = {x, height};
  return out;
}

// Builds the label with n characters of head, an ellipsis and the full tail, at unlimited width,
// so that size gives its true width. The runs are copied because head and tail usually point into
// the original title.
Line fitted(Painter& painter, std::span<const Run> runs, std::string_view head, std::string_view tail, std::size_t n,
            bool italic) {
  if (runs.empty()) return Line{};
  std::vector<Run> shortened(runs.begin(), runs.end());
  shortened.front().text = std::string(head.substr(0, tp_prefix(head, n))) + std::string(kTpEllipsis) + std::string(tail);
  return line(painter, shortened, italic, std::numeric_limits<float>::max());
}

// Shortens the middle of a title when its last word is short, so that numbered names stay apart:
// Sketch Plane 12 can become Sketch…12 with the space kept before 12. A last word of 8 or more
// characters, or no space at all, gives the ordinary cut at the end.
Line title_line(Painter& painter, std::span<const Run> runs, bool italic, float width) {
  Line plain = line(painter, runs, italic, width);
  if (!plain.cut || runs.empty()) return plain;
  const std::string& title = runs.front().text;
  const std::size_t space = title.rfind(' ');
  if (space == std::string::npos || tp_chars(std::string_view(title).substr(space + 1)) >= 8) return plain;
  const std::string_view head = std::string_view(title).substr(0, space);
  const std::string_view tail = std::string_view(title).substr(space);
  std::size_t lo = 0, hi = tp_chars(head);
  while (lo < hi) {
    const std::size_t mid = (lo + hi + 1) / 2;
    // The whole label is measured, notes included, so the room for the note is taken from the head
    // of the title.
    if (fitted(painter, runs, head, tail, mid, italic).size[0] <= width) lo = mid;
    else hi = mid - 1;
  }
  // When not even one character of the head fits, the end cut is the better result.
  if (lo == 0) return plain;
  Line out = fitted(painter, runs, head, tail, lo, italic);
  // fitted works at unlimited width and reports no cut, so the flag is set here; the row's tooltip
  // depends on it.
  out.cut = true;
  return out;
}

std::string cant_go_there(const ombric_part::part::Part& part, std::uint64_t id) {
  return look::name(part, id).value_or(part.feature_label(id)) + " can't go there";
}

// Gives the eye's state and the action that flips it, or nothing for a row without one. A row with
// its own visibility goes by that; the others go by the hidden flag.
std::optional<Eye> eye_of(const state::AppState& app, const Row& row) {
  const auto* doc = app.front_doc();
  if (doc == nullptr) return std::nullopt;
  const bool own = row.shown != Visibility::None;
  const bool visible = own ? row.shown == Visibility::Drawn : !row.hidden;
  // The value to send, the opposite of the present state: a visible row sends false.
  const bool v = !visible;
  const bool drawing = doc->model.sheet.has_value();
  const auto eye = [&](ac::Action action, bool key = true) { return std::optional<Eye>(Eye{std::move(action), visible, key}); };
  switch (row.kind) {
    case RowKind::Feature:
      if (!own) return std::nullopt;
      return eye(ac::Nav{NavAction::Design{design::DesignEdit{design::DesignEdit::SetFeatureVisible{v, row.id}}}});
    case RowKind::ModelFeature:
    case RowKind::ModelPart: {
      // A row of the model record gets an eye only if its pick resolves to a whole mesh that
      // exists, so a feature without parts has none.
      const auto key = row.pick ? match_key(app, *row.pick) : std::nullopt;
      const auto* b = key ? std::get_if<sel::Item::Body>(&key->value) : nullptr;
      if (b == nullptr || b->key.feature != kTpWholeMesh || b->key.index >= doc->model.parts.size()) return std::nullopt;
      return eye(ac::Nav{NavAction::SetPartVisible{b->key.index, v}});
    }
    case RowKind::Section:
      if (row.section != 1 || drawing) return std::nullopt;
      // The false keeps the Y key out of the tooltip for the origin section.
      return eye(ac::ShowOrigin{v}, false);
    case RowKind::Plane: {
      // Must match the table used by the plane's menu entry; the id is tested below before it
      // indexes.
      static constexpr std::uint8_t kPlaneBit[3] = {1, 0, 2};
      if (row.id >= 3 || drawing) return std::nullopt;
      return eye(ac::ShowPlane{kPlaneBit[row.id], v});
    }
    case RowKind::Part: {
      const auto* b = row.pick ? std::get_if<sel::Item::Body>(&row.pick->value) : nullptr;
      if (b == nullptr) return std::nullopt;
      return eye(ac::Nav{NavAction::Design{design::DesignEdit{design::DesignEdit::SetBodyVisible{v, b->key}}}});
    }
    case RowKind::Instance:
      return eye(ac::AsmPart{row.id, state::asm_::PartAction{state::asm_::PartAction::Show{v}}});
    default:
      return std::nullopt;
  }
}

namespace {

// A part parameter row's kind and value for scrubbing: a length (in the document's unit), an angle or a plain
// number; none for a parameter without a value.
std::optional<std::pair<props::expr::Kind, double>> tp_scrubbable(const ombric_part::part::Part& part,
                                                                  std::string_view name) {
  using engine::params::Kind;
  const auto got = engine::params::grammar_value(part, name);
  // A value that is not finite cannot be stepped by a drag, so it counts as no value.
  if (!got || !std::isfinite(got->second)) return std::nullopt;
  switch (got->first) {
    case Kind::Length:
      return std::pair{props::expr::Kind::Length, got->second};
    case Kind::Angle:
      return std::pair{props::expr::Kind::Angle, got->second};
    case Kind::Count:
    case Kind::Any:
      return std::pair{props::expr::Kind::Number, got->second};
    case Kind::YesNo:
      break;
  }
  return std::nullopt;
}

}  // namespace

// Paints the rows and reads their input in a single walk. Most actions are gathered in out and
// queued at the end, so the rows are all judged against the same selection. Drops need the bands
// of the whole list, so the bar and the feature drag are handled after the walk. Without a front
// document nothing is painted.
void paint_rows(ImGuiContext& ui, Painter& painter, const layout::Rect& content, const layout::Rect& view,
                std::span<const Row> rows, app::Cx& cx, keys::Gui& gui) {
  state::AppState& app = cx.app;
  state::document::Document* doc_ptr = app.front_doc();
  if (doc_ptr == nullptr) return;
  const state::document::Document& doc = *doc_ptr;
  const theme::Palette& palette = cx.dark ? theme::DARK : theme::LIGHT;
  const TpColours c = tp_colours(palette);
  actions::NavState& nav = app.nav_state;
  const actions::DocNav dn = nav.doc(doc.id);
  const engine::design::DesignDoc* dd = state::design::design(app);
  const ombric_part::part::Part* part = dd != nullptr ? &dd->part() : nullptr;
  TreeMemory& memo = tree_memory(ui);
  ImGuiContext& g = ui;
  const ImGuiIO& io = ImGui::GetIO();
  std::vector<ac::Action> out;

  // 1. The pointer in the tree.
  const bool pointer_valid = ImGui::IsMousePosValid();
  const V2 mouse{io.MousePos.x, io.MousePos.y};
  layout::Rect clip = tp_intersect(content, view);
  // The window's own clip is added so that a row scrolled out of sight does not react to a pointer
  // over whatever is there instead.
  if (g.CurrentWindow != nullptr) {
    const ImRect& wc = g.CurrentWindow->ClipRect;
    clip = tp_intersect(clip, {wc.Min.x, wc.Min.y, wc.Max.x, wc.Max.y});
  }
  // The flag for active items keeps the tree hovered while one of its own rows is held; without it
  // the pointer would seem to leave at the press.
  const bool in_tree = pointer_valid && tp_inside(clip, mouse) &&
                       ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);

  // 2. The selection and the viewport's hover in the tree's terms.
  std::vector<Item> selected;
  selected.reserve(doc.selection.size());
  // Mapped into row terms, so a picked face or a part deep in an assembly lights the row that
  // stands for it.
  for (const Item& item : doc.selection) selected.push_back(row_pick(app, item));
  std::optional<Item> viewport_hover;
  // The view's hover counts only while the pointer is outside the tree; inside, the row under the
  // pointer decides.
  if (!in_tree && doc.hovered) viewport_hover = row_pick(app, *doc.hovered);
  const bool focused = nav.tree_focused;

  // 3. The flash.
  std::optional<FlashRow> flash_row;
  const std::optional<float> flash = tp_flash(ui, app, doc, flash_row);
  // Asks for another frame while the flash is live, since it would otherwise stand still until the
  // next input.
  if (flash) cx.frame.repaint = true;

  // Movable feature rows and the folders they sit in.
  const bool part_design = doc.model.kind == model::ModelKind::Design;
  const bool filtering = !dn.filter.empty() && dn.filter.find_first_not_of(" \t\n\r\f\v") != std::string::npos;
  // Feature drags need the full list. drop_place adds up the rows that are shown, so with a filter
  // on, the features left out would be missing from the index.
  const bool can_drag = part != nullptr && part_design && !filtering && !dn.failing_only && !doc.armed &&
                        doc.mode == state::document::Mode::Part;
  std::vector<folders::Shown> shown_folders;
  if (part != nullptr && part_design) shown_folders = folders::shown(*part);
  const auto folder_of = [&](std::uint64_t id) -> std::optional<std::string> {
    for (const auto& f : shown_folders) {
      if (std::ranges::find(f.features, id) != f.features.end()) return f.name;
    }
    return std::nullopt;
  };

  // The picks in shown order. Shift ranges and the arrow keys step through this list, so rows
  // without a pick are skipped.
  std::vector<Item> picks;
  for (const Row& r : rows) {
    if (r.pick) picks.push_back(*r.pick);
  }

  // 4. The pass.
  const float L = content.x0 + 6, R = content.x1 - 6;
  float top = content.y0 + 2;
  std::vector<DropRecord> records;
  std::optional<layout::Rect> bar_band;
  std::optional<std::size_t> dragged_row, released_row;
  ImGuiID dragged_id = 0;
  std::optional<Item> tree_hover;
  bool hovered_rows = false;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    const float h = row_height(row.kind);
    const layout::Rect band{L, top, R, top + h};
    const float yc = top + h / 2;
    // Moved on before the early exits below, so the bar and hint rows still take up their height.
    top += h;
    if (row.kind == RowKind::RollbackBar) {
      // Set aside and drawn after the loop, because the handle overlaps rows on both sides. It
      // adds no drop record.
      bar_band = band;
      continue;
    }
    // Drop records.
    if (part_design) {
      if (row.kind == RowKind::Feature) records.push_back({folder_of(row.id), band, 1, false});
      else if (row.kind == RowKind::ModelFeature) records.push_back({std::nullopt, band, 1, false});
      else if (row.kind == RowKind::Folder) {
        std::uint64_t members = 0;
        // A closed folder stands for its members, whose rows are not shown. An open one counts 0,
        // since each member's row adds its own 1; otherwise they would be counted twice.
        if (row.open == Disclosure::Closed) {
          for (const auto& f : shown_folders) {
            if (f.name == row.title) members = f.features.size();
          }
        }
        records.push_back({row.title, band, members, true});
      }
    }
    const bool movable = can_drag && row.kind == RowKind::Feature && part->index(row.id).has_value();
    const ImGuiID id = tp_id("row", row);
    // While some other widget is held, rows do not light up under the passing pointer; the held
    // row itself still does.
    const bool pointer_on = in_tree && tp_inside(band, mouse) && (g.ActiveId == 0 || g.ActiveId == id);
    if (pointer_on && row.kind != RowKind::Message) {
      hovered_rows = true;
      if (row.pick) tree_hover = match_key(app, *row.pick);
    }
    const std::optional<Item> key = row.pick ? match_key(app, *row.pick) : std::nullopt;

    // Background.
    const bool selected_row = row.pick && std::ranges::find(selected, *row.pick) != selected.end();
    const bool focused_sel = selected_row && focused;
    std::optional<Rgba8> fill;
    // Selection goes before editing, and editing before hover, so a row has one fill. The flash is
    // laid over it afterwards.
    if (selected_row) fill = focused ? c.focused_fill : c.unfocused_fill;
    else if (row.editing) fill = c.unfocused_fill;
    else if (row.kind != RowKind::Message && (pointer_on || (row.pick && viewport_hover == row.pick))) fill = c.hover;
    if (fill) painter.fill_rect(band, 6, *fill);
    if (flash && flash_row && tp_flashes(row, *flash_row)) painter.fill_rect(band, 6, theme::scaled(c.flash, *flash));
    const Rgba8 backing = fill.value_or(palette[Role::faint]);

    if (row.kind == RowKind::Hint) {
      // 14 for the chevron, 16 for the icon and 7 of gap put the hint text in line with the titles
      // of rows with an icon.
      const float x = L + 2 + 16.0f * row.depth + 14 + 16 + 7;
      const theme::Galley text =
          theme::galley_wrapped(painter, row.title, kTpHint, c.secondary, std::max((R - 24) - x, 1.0f));
      text.paint(painter, {x, band.y0 + 4});
      const layout::Rect close{R - 20, band.y0 + 4, R - 4, band.y0 + 20};
      const Response r = tp_button(tp_id("hint-close", row), close);
      const V2 size = painter.text_size("\u00d7", kTpClose);
      painter.text((close.x0 + close.x1 - size[0]) / 2, (close.y0 + close.y1 - size[1]) / 2, "\u00d7", kTpClose,
                   r.hovered ? c.text : c.secondary);
      status::tooltip::show(r, {"Hide this hint", "", std::nullopt}, palette);
      if (r.clicked) out.emplace_back(ac::DismissFirstFix{});
      // A hint takes no part in what follows: it has no row widget, so it cannot be selected or
      // dragged.
      continue;
    }

    // Content.
    Rgba8 title_colour = focused_sel ? c.on_selection : c.text;
    Rgba8 secondary = focused_sel ? c.on_selection : c.secondary;
    // Dimming comes after the choice for selection, so a dim row stays dim when selected.
    if (row.dim) {
      title_colour = tp_dim(title_colour);
      secondary = tp_dim(secondary);
    }
    const float x0 = L + 2 + 16.0f * row.depth;
    if (row.open != Disclosure::None) {
      icons::Icon{row.open == Disclosure::Open ? "t-down" : "t-right"}.paint(painter, {x0 + 2, yc - 5, x0 + 12, yc + 5}, secondary,
                                                                 std::nullopt, palette);
    }
    float xt = x0 + 14;
    if (row.bare) {
      xt += 2;
    } else if (row.icon) {
      icons::Mark mark = icons::Mark::None;
      if (row.status == Status::Failed) mark = icons::Mark::Error;
      else if (row.status == Status::Warning) mark = icons::Mark::Warning;
      else if (row.status == Status::Stale) mark = icons::Mark::Slash;
      icons::Icon{*row.icon, std::nullopt, mark}.paint(painter, {xt, yc - 8, xt + 16, yc + 8}, title_colour, backing,
                                                        palette);
      xt += 23;
    }
    const TpLabel label = tp_label(row, focused_sel, selected_row, title_colour, secondary, c.on_selection, c.error);
    const Rgba8 note_colour = label.runs.size() > 1 ? label.runs[1].colour : secondary;
    // The label's end at full length, measured before the title is fitted. It decides whether the
    // readout or chip on the right has room.
    const float label_end = xt + line(painter, label.runs, label.italic, std::numeric_limits<float>::max()).size[0];
    const bool renaming = nav.rename && row.target && nav.rename->target == *row.target;
    const bool body_like = tp_body_or_occurrence(row.pick);
    // Room for the eye: the slot is 14 wide and stands 5 from the readout, 19 together.
    const float reserve = body_like ? 19.0f : 0.0f;
    const float gap = body_like ? 5.0f : 8.0f;
    const float rr = R - 4;
    // The right edge still free for the title. Each item placed from the right moves it left:
    // first the readout or chip, then the slot.
    float limit = rr;
    bool meta_dropped = false;
    std::optional<std::string> dropped_text;
    // A part parameter: scrubbable while it has a value; while scrubbed its live reading replaces the readout.
    const auto* param = row.kind == RowKind::Parameter && row.pick && part != nullptr && part_design
                            ? std::get_if<sel::Item::Parameter>(&row.pick->value)
                            : nullptr;
    std::optional<std::pair<props::expr::Kind, double>> scrub;
    // The value is looked up just for the parameter under the pointer or being scrubbed, not for
    // the whole list in each frame.
    if (param != nullptr && (pointer_on || memo.scrubbing == id)) scrub = tp_scrubbable(*part, param->name);
    std::optional<std::string> scrub_text;
    if (param != nullptr && memo.scrubbing == id) scrub_text = props::scrub_reading(ui, param->name);
    if (const auto* readout = std::get_if<Meta::Readout>(&row.meta.value)) {
      const std::string_view readout_text = scrub_text ? std::string_view(*scrub_text) : readout->text;
      const float w = tp_width(painter, readout_text, kTpReadout);
      const float left = rr - w;
      // Mates, groups and the row being renamed keep their readout and let the title be cut. A
      // live scrub reading is kept too, by the test below.
      const bool always = row.kind == RowKind::Mate || row.kind == RowKind::Group || renaming;
      // With rr = 196 and a readout 40 wide, left is 156, and the label may reach 148 on a row
      // without the eye's reserve. Beyond that the readout is dropped in favour of the title, and
      // its text goes to the tooltip.
      if (!always && !scrub_text && label_end > left - 8 - reserve) {
        meta_dropped = true;
        dropped_text = readout->text;
      } else {
        painter.text(left, yc - kTpReadout.line / 2, readout_text, kTpReadout, note_colour);
        limit = left - gap;
      }
    } else if (const auto* chip = std::get_if<Meta::Chip>(&row.meta.value)) {
      const auto fits = [&](float w) { return label_end <= rr - w - 14 - reserve - 8; };
      std::string_view text = chip->text;
      float w = tp_width(painter, text, kTpReadout);
      // The chip gives way in steps: the whole text, then the part before the separator dot, then
      // a plain disc. From the first step on, the full text moves to the tooltip.
      if (!fits(w)) {
        const std::size_t dot = text.find(" \u00b7 ");
        text = text.substr(0, dot);
        w = tp_width(painter, text, kTpReadout);
        if (dot == std::string_view::npos || !fits(w)) text = {};
        meta_dropped = true;
        dropped_text = chip->text;
      }
      Rgba8 chip_text = focused_sel ? c.on_selection : c.chip_text;
      Rgba8 chip_fill = focused_sel ? theme::scaled(c.on_selection, 0.22f) : c.chip_fill;
      if (row.dim) {
        chip_text = tp_dim(chip_text);
        chip_fill = tp_dim(chip_fill);
      }
      if (text.empty()) {
        painter.disc(R - 7, yc, 3, chip_text);
        // The disc has radius 3 around R - 7, so its left edge is at rr - 6.
        limit = (rr - 6) - gap;
      } else {
        const layout::Rect pill{rr - w - 14, yc - 9, rr, yc + 9};
        painter.fill_rect(pill, 9, chip_fill);
        painter.text(pill.x0 + 7, yc - kTpReadout.line / 2, text, kTpReadout, chip_text);
        limit = pill.x0 - gap;
      }
    } else if (std::holds_alternative<Meta::More>(row.meta.value)) {
      icons::Icon{"t-more"}.paint(painter, {R - 18, yc - 7, R - 4, yc + 7}, secondary, std::nullopt, palette);
      const Response more = tp_button(tp_id("more", row), {R - 20, yc - 9, R - 2, yc + 9});
      if (more.clicked) {
        // The menu opens for the root, whichever row carries the button, with its corner at the
        // button's lower left.
        out.emplace_back(ac::Nav{NavAction::OpenMenu{Target{Target::Root{}}, {R - 20, yc + 9}}});
      }
      limit = R - 26;
    }
    // The control slot.
    const bool has_slot = row.shown != Visibility::None || body_like || row.kind == RowKind::Plane ||
                          (row.kind == RowKind::Section && (row.section == 0 || row.section == 1));
    std::optional<layout::Rect> slot;
    if (has_slot) {
      slot = layout::Rect{limit - 14, yc - 7, limit, yc + 7};
      // The slot's 14 and 8 of space before the title.
      limit -= 22;
    }
    // The title.
    const Line title = title_line(painter, label.runs, label.italic, limit - xt);
    if (renaming) {
      // The field replaces the title and runs to the row's right edge, over anything painted
      // there.
      const layout::Rect field{xt - 4, band.y0 + 2, rr, band.y1 - 2};
      painter.fill_rect(field, 3, c.rename_fill);
      painter.stroke_rect({field.x0 - 1, field.y0 - 1, field.x1 + 1, field.y1 + 1}, 3, 2, c.accent);
    } else {
      title.paint(painter, {xt, yc - title.size[1] / 2});
    }

    // Controls: the eye or the new-parameter button.
    if (slot) {
      // Pressing the control makes it the active widget, which turns pointer_on off. Testing the
      // slot itself keeps the control there until the button is up; otherwise it would vanish and
      // lose its click.
      const bool pointer_in_slot = in_tree && tp_inside(*slot, mouse);
      const bool row_hover = pointer_on || pointer_in_slot;
      if (row.kind == RowKind::Section && row.section == 0 && part != nullptr) {
        if (row_hover) {
          const Response r = tp_button(tp_id("new-param", row), *slot);
          const Rgba8 ink = focused_sel ? c.on_selection : r.hovered ? c.text : c.secondary;
          icons::Icon{"t-plus"}.paint(painter, *slot, ink, std::nullopt, palette);
          status::tooltip::show(r, {"New Parameter\u2026", "", std::nullopt}, palette);
          if (r.clicked) out.emplace_back(ac::NewParam{true});
        }
      } else {
        const std::optional<Eye> eye = eye_of(app, row);
        // An eye appears under the pointer, but a hidden row keeps it in view to show its state.
        if (eye && (row_hover || row.hidden)) {
          const Response r = tp_button(tp_id("eye", row), *slot);
          Rgba8 ink = focused_sel ? c.on_selection : r.hovered ? c.text : c.secondary;
          if (row.dim) ink = tp_dim(ink);
          icons::Icon{eye->visible ? "t-eye" : "t-eye-off"}.paint(painter, *slot, ink, std::nullopt, palette);
          status::tooltip::show(
              r, {eye->visible ? "Hide" : "Show", "", eye->key ? std::optional<std::string>("Y") : std::nullopt},
              palette);
          if (r.clicked) out.push_back(eye->action);
        }
      }
    }


    // The rename field.
    if (renaming) {
      // One fixed id for the field, independent of the row, so typing goes on if the rows around
      // it change.
      ImGui::PushOverrideID(ImHashStr("tree-rename"));
      ImGui::SetCursorScreenPos({xt - 2, band.y0 + 2});
      ImGui::PushStyleColor(ImGuiCol_FrameBg, 0);
      ImGui::PushStyleColor(ImGuiCol_Text, viewport::renderer::imgui_colour(c.text));
      // The padding centres the text: a 24-high row and a 13-high font give (24 - 4 - 13) / 2 =
      // 3.5.
      ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {2, (band.height() - 4 - ImGui::GetFontSize()) / 2});
      ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
      // Focus is taken once and the request cleared. Asking in each frame would make it impossible
      // to leave the field.
      if (nav.rename->focus) {
        ImGui::SetKeyboardFocusHere(0);
        nav.rename->focus = false;
      }
      ImGui::SetNextItemWidth((R - 6) - (xt - 2));
      ImGui::InputText("##rename", &nav.rename->text, ImGuiInputTextFlags_AutoSelectAll);
      // Must be read right after the input, because ImGui answers for the last item submitted. It
      // is true when the field loses focus in whatever way.
      bool left = ImGui::IsItemDeactivated();
      const bool active = ImGui::IsItemActive();
      ImGui::PopStyleVar(2);
      ImGui::PopStyleColor(2);
      ImGui::PopID();
      const auto pressed = [&](keys::Key wanted) {
        return std::ranges::any_of(gui.input.events, [wanted](const keys::Event& e) {
          return e.kind == keys::Event::Kind::Press && e.key == wanted && !e.repeat;
        });
      };
      const bool esc = pressed(keys::Key::Escape);
      // A Return or Esc the toolkit missed (pressed and let go between two frames) still ends the field.
      if (!left && active && (esc || pressed(keys::Key::Enter))) {
        ImGui::ClearActiveID();
        left = true;
      }
      if (left) {
        // Escape cancels and any other way out commits, including a click elsewhere. It is queued
        // directly, ahead of the actions in out, so the rename is settled before a selection made
        // in the same frame.
        app.queue_action(ac::Action{ac::Nav{esc ? NavAction{NavAction::CancelRename{}}
                                                : NavAction{NavAction::CommitRename{}}}});
      }
    }

    // The row's widget, made after its controls and its rename field so that they take the pointer first.
    const TpSense sense = tp_sense(id, band);
    const bool cancelled = memo.cancelled == id;
    if (movable && sense.dragging && !cancelled && !dragged_row) {
      dragged_row = i;
      dragged_id = id;
    }
    // A release shows as the row that was dragged last frame and is no longer held. A drag called
    // off by Escape does not count as a drop.
    if (movable && memo.dragged == id && !sense.held && !cancelled && !released_row && !keys::esc_taken(gui)) {
      released_row = i;
    }
    // Scrubbing a part parameter: a drag on its row selects it, then steps its value until the button is up.
    if (param != nullptr && (scrub || memo.scrubbing == id)) {
      props::fields::DragSense drag;
      // The three phases are exclusive at the start: the frame that begins the drag passes no
      // movement, and later frames pass the pointer's step until the button is up.
      drag.began = scrub && sense.dragging && memo.scrubbing != id && !cancelled;
      drag.dragging = sense.dragging && !drag.began && memo.scrubbing == id;
      drag.released = memo.scrubbing == id && !sense.held;
      drag.dx = drag.dragging ? io.MouseDelta.x : 0;
      if (drag.began) {
        out.emplace_back(ac::Select{*row.pick});
        memo.scrubbing = id;
        memo.scrub_kind = static_cast<std::uint8_t>(scrub->first);
      }
      // Cleared before the call below, which still receives the released flag and so can finish
      // the edit.
      if (drag.released) memo.scrubbing = 0;
      // The kind the scrub began with writes the committed value, even if the value is gone meanwhile.
      const auto kind = static_cast<props::expr::Kind>(memo.scrub_kind);
      const double value = scrub ? scrub->second : 0.0;
      props::fields::Ui fui{painter, gui};
      if (auto a = props::scrub_param(fui, drag, band, param->name, kind, value)) out.push_back(std::move(*a));
      if (memo.scrubbing == id) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
    }
    // The row's tooltip when its text was cut or its readout dropped.
    if ((title.cut || meta_dropped) && !renaming) {
      status::tooltip::show(tp_response(sense, band), {row.title, dropped_text.value_or(""), std::nullopt}, palette);
    }

    // Clicks.
    const bool chevron = row.open != Disclosure::None && mouse[0] < xt;
    if (sense.clicked) {
      // A section without a pick folds on a click anywhere. One with a pick folds at the chevron
      // and is otherwise selected like other rows.
      if (row.kind == RowKind::Section && (!row.pick || chevron)) {
        if (const auto group = tp_group(row.section)) out.emplace_back(ac::Nav{NavAction::ToggleGroup{*group}});
      } else if (row.kind == RowKind::Folder) {
        if (chevron) {
          out.emplace_back(ac::Nav{NavAction::ToggleFolder{row.title}});
        } else if (part != nullptr) {
          for (const auto& f : shown_folders) {
            if (f.name != row.title) continue;
            std::vector<Item> items;
            for (const std::uint64_t fid : f.features) {
              const auto at = part->index(fid);
              // Sketches are picked as Sketch items and other features as Feature items.
              const bool sketch = at && part->state.features[*at].kind.key() == "sketch";
              items.push_back(sketch ? Item{sel::Item::Sketch{fid}} : Item{sel::Item::Feature{fid}});
            }
            out.emplace_back(ac::BoxSelect{std::move(items), false});
            break;
          }
        }
      } else if (row.kind == RowKind::Instance && chevron) {
        out.emplace_back(ac::Nav{NavAction::ToggleExpanded{row.id}});
      } else if (row.kind == RowKind::Group) {
        // Its members picked in place of the selection; nothing when the group is gone.
        if (const auto* engine = state::asm_::asm_(app)) {
          const auto group = std::ranges::find(engine->facts.groups, row.id, &ombric_assembly::model::Group::id);
          if (group != engine->facts.groups.end()) {
            std::vector<Item> items;
            items.reserve(group->members.size());
            for (const std::uint64_t member : group->members) items.push_back(Item{sel::Item::Occurrence{{member}}});
            out.emplace_back(ac::BoxSelect{std::move(items), false});
          }
        }
      } else if (row.pick) {
        const keys::Mods held = gui.input.held;
        // The row last focused serves as the anchor for a shift range.
        for (auto& a : select_actions(picks, nav.cursor, *row.pick, held.command, held.shift)) out.push_back(std::move(a));
      }
    }
    if (sense.double_clicked) {
      if (row.kind == RowKind::Folder) {
        out.emplace_back(ac::Nav{NavAction::StartRename{Target{Target::Folder{row.title}}}});
      } else if (row.kind == RowKind::Section && row.section == 0 && part != nullptr &&
                 !app.design_editors.params_shown) {
        out.emplace_back(ac::ToggleParams{});
      } else if (row.pick) {
        std::optional<ac::Action> open;
        // What opens depends on the document: the part design decides for itself, an assembly
        // opens the top-level part or edits the mate, and a model record edits the feature.
        // OpenCard follows even if none of these applies.
        if (part != nullptr) {
          open = design::open(app, *row.pick);
        } else if (const auto* o = std::get_if<sel::Item::Occurrence>(&row.pick->value)) {
          if (doc.model.kind == model::ModelKind::Assembly && !o->path.empty())
            open = ac::AsmPart{o->path.front(), state::asm_::PartAction{state::asm_::PartAction::Open{}}};
        } else if (const auto* m = std::get_if<sel::Item::Mate>(&row.pick->value)) {
          using state::asm_mate::MateAction;
          if (doc.model.kind == model::ModelKind::Assembly)
            open = ac::Mate{MateAction{MateAction::EditMates{{m->id}}}};
        } else if (const auto* f = std::get_if<sel::Item::Feature>(&row.pick->value)) {
          if (f->id < doc.model.features.size()) open = ac::EditItem{*row.pick};
        }
        if (open) out.push_back(std::move(*open));
        out.emplace_back(ac::OpenCard{});
      }
    }
    if (sense.secondary) {
      // A right click outside the selection selects the row first, so the menu and the selection
      // agree. On a selected row the whole selection is kept, and while a command waits for picks
      // nothing is selected, as that would feed it a pick.
      if (row.pick && std::ranges::find(selected, *row.pick) == selected.end() && !tp_waiting_for_picks(doc)) {
        out.emplace_back(ac::Select{*row.pick});
      }
      const std::array<float, 2> at = pointer_valid ? std::array<float, 2>{mouse[0], mouse[1]}
                                                    : std::array<float, 2>{L, band.y1};
      // A row without a target opens no menu.
      if (row.target) out.emplace_back(ac::Nav{NavAction::OpenMenu{*row.target, at}});
    }
  }

  // 5. The rollback bar.
  ImGuiID bar_dragged = 0;
  if (bar_band) {
    tp_bar(painter, *bar_band, c);
    // A row with default keys is enough for a stable id, as there is one bar.
    Row bar_row;
    bar_row.kind = RowKind::RollbackBar;
    // Two more above and below the band, the same reach as the painted handle.
    const layout::Rect area{L, bar_band->y0 - 2, R, bar_band->y1 + 2};
    const ImGuiID id = tp_id("row", bar_row);
    const TpSense sense = tp_sense(id, area);
    const bool cancelled = memo.cancelled == id;
    if (sense.hovered && !sense.held) cx.frame.cursor = app::Cursor::Grab;
    status::tooltip::show(tp_response(sense, area),
                          {"Rollback bar", "Drag to roll the model back; rows below are not built", std::nullopt},
                          palette);
    if (sense.dragging && !cancelled) {
      bar_dragged = id;
      cx.frame.cursor = app::Cursor::Grabbing;
      // Escape is claimed before it is tested, so that during a drag it calls off the drag.
      keys::claim_esc(gui);
      if (keys::esc_taken(gui)) {
        // The button is still down, so the id is remembered and the rest of this press counts
        // neither as a drag nor as a drop.
        memo.cancelled = id;
        ImGui::ClearActiveID();
        out.emplace_back(ac::Nav{NavAction::DragRollback{std::nullopt}});
        bar_dragged = 0;
      } else if (pointer_valid) {
        const std::size_t n = bar_position(records, mouse[1]);
        // Sent only when the bar would land somewhere else, not for each movement of the pointer.
        if (dn.rollback_drag != n) out.emplace_back(ac::Nav{NavAction::DragRollback{n}});
      }
    } else if (memo.dragged == id && !sense.held && !cancelled) {
      out.emplace_back(ac::Nav{NavAction::DragRollback{std::nullopt}});
      // Uses the position from the copy of the navigation state taken at the start, so clearing
      // the preview just before does not lose it.
      if (!keys::esc_taken(gui) && dn.rollback_drag) out.emplace_back(ac::Nav{NavAction::RollTo{*dn.rollback_drag}});
    }
  }

  // 6. The feature drag: feedback while dragging, the drop on release.
  const std::optional<std::size_t> drag_row = dragged_row ? dragged_row : released_row;
  if (drag_row && part != nullptr && pointer_valid) {
    const Row& row = rows[*drag_row];
    if (dragged_row) {
      keys::claim_esc(gui);
      if (keys::esc_taken(gui)) {
        memo.cancelled = dragged_id;
        ImGui::ClearActiveID();
        // With the row reset and none released, nothing below gives feedback or moves a feature.
        dragged_row.reset();
        dragged_id = 0;
      }
    }
    const auto place = drop_place(records, mouse[1]);
    const auto p = part->index(row.id);
    if (place && p && (dragged_row || released_row)) {
      // The index counts the feature at its old place, and taking it out shifts what follows by
      // one. For a feature at 2, gap 5 means position 4, and gaps 2 and 3 both mean 2, which is no
      // move.
      const std::size_t q = place->index > *p ? place->index - 1 : place->index;
      // The folder is compared too: a feature can enter or leave a folder while its position in
      // the order stays the same.
      const bool same = q == *p && place->folder == folder_of(row.id);
      if (!same && dragged_row) {
        const auto allowed = part->can_move(row.id, q);
        if (allowed) {
          if (place->onto) {
            painter.stroke_rect(records[*place->onto].band, 6, 2, c.accent);
          } else {
            // The line is indented by 16 when the drop lands inside a folder, which tells it apart
            // from a drop at the folder's edge.
            const float x = place->folder ? L + 16 : L;
            const V2 seg[2] = {V2{x, place->line}, V2{R, place->line}};
            painter.polyline(seg, false, 2, c.accent);
          }
        } else {
          cx.frame.cursor = app::Cursor::NotAllowed;
          // The tooltip hangs on a box of 20 by 20 around the pointer, as there is no widget to
          // attach it to, and gives the reason returned by can_move.
          status::tooltip::paint(ui, {mouse[0] - 10, mouse[1] - 10, mouse[0] + 10, mouse[1] + 10},
                                 {cant_go_there(*part, row.id), allowed.error(), std::nullopt}, palette, 1.0f);
        }
      } else if (!same && released_row) {
        // Carries the gap as counted with the row still in place, not q.
        out.emplace_back(ac::Nav{NavAction::MoveFeature{place->folder, place->index, row.id}});
      }
    }
  }
  // Kept for the next frame, where a release is recognised by comparing with it.
  memo.dragged = bar_dragged != 0 ? bar_dragged : dragged_id;
  // Cleared at the very end, so the frame in which the button comes up still sees the drag as
  // called off.
  if (memo.cancelled != 0 && !ImGui::IsMouseDown(ImGuiMouseButton_Left)) memo.cancelled = 0;

  // 7. The hover handed to the 3D view, and the row keys.
  if (in_tree && hovered_rows && tree_hover) cx.hover(tree_hover);
  // While a text field has the keyboard, the arrows belong to it.
  const bool text_focus = gui.text_focus || io.WantTextInput;
  if (focused && !text_focus) {
    int delta = 0;
    bool down = false, up = false;
    for (auto& e : gui.input.events) {
      if (e.kind != keys::Event::Kind::Press || e.used) continue;
      // Marked as used so that later readers of the events can skip the key. Up and down in the
      // same frame cancel out, and step_target returns nothing for 0.
      if (e.key == keys::Key::Down) down = true, e.used = true;
      if (e.key == keys::Key::Up) up = true, e.used = true;
    }
    delta = (down ? 1 : 0) - (up ? 1 : 0);
    if (const auto at = step_target(picks, selected, delta)) {
      out.emplace_back(ac::Select{picks[*at]});
      out.emplace_back(ac::Nav{NavAction::FocusRow{picks[*at]}});
    }
  }

  // 8. The actions, in the order made.
  for (auto& a : out) app.queue_action(std::move(a));
}

}  // namespace tarnel_fe::navigator::tree
