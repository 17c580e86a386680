// The one pop-up menu: entries, the panel's size and place, and the frame that paints it and picks a row.
#include "tarnel_fe/navigator/menu.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tarnel_fe/chrome/controls.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/state/action.hpp"
#include "tarnel_fe/status/tooltip.hpp"
#include "tarnel_fe/theme/paint.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"
#include "tarnel_fe/widgets.hpp"

namespace tarnel_fe::navigator::menu {

namespace {

// Measures, places and paints a pop-up menu and tells the caller which row was picked. show_layer
// opens the window and reads the mouse, then hands both to show, which works with whatever painter
// and pointer it is given. The panel's height comes from size_of, and show steps down the rows
// with the same heights, so the two must change together. Nothing is carried out here: the picked
// action goes back in the result, and the lit row is kept by the caller between frames.
constexpr float kMenuPad = 4.0f;
constexpr float kMenuRadius = 12.0f;
constexpr float kMenuEdge = 4.0f;
constexpr float kMenuTextInset = 12.0f;
constexpr float kMenuRuleInset = 10.0f;

// A key's keycap width: its text and 6, at least 16.
float cap_width(viewport::renderer::Painter& painter, std::string_view key) {
  return std::max(painter.text_size(key, KEY_STYLE)[0] + 6.0f, 16.0f);
}

}  // namespace

Entry Entry::item(std::string_view label, std::optional<std::string_view> key, state::action::Action action) {
  return Entry{std::string(label), std::nullopt, std::move(action),
               key ? std::optional<std::string>(std::string(*key)) : std::nullopt, true};
}

Entry Entry::dimmed(std::string_view label, std::optional<std::string_view> key, std::string reason) {
  // The reason is copied into the refusal before it is moved into the entry; in the other order
  // the refusal would be empty. A press on a dimmed row therefore yields an action that carries
  // the reason.
  state::action::Action refuse = state::action::Refuse{reason};
  return Entry{std::string(label), std::move(reason), std::move(refuse),
               key ? std::optional<std::string>(std::string(*key)) : std::nullopt, false};
}

// A row needs its label and, with a key, the keycap and 32 more; the widest row plus 24 gives the
// width. A label of 90 with a cap of 16 makes 138, so the panel is 162 wide unless MIN_WIDTH is
// larger. Separators add height but no width.
std::array<float, 2> size_of(viewport::renderer::Painter& painter, std::span<const Entry> entries) {
  float widest = 0.0f;
  bool any = false;
  float height = 2 * kMenuPad;
  for (const Entry& e : entries) {
    if (e.is_separator()) {
      height += RULE_HEIGHT;
      continue;
    }
    height += ENTRY_HEIGHT;
    any = true;
    float row = painter.text_size(*e.label, LABEL_STYLE)[0];
    if (e.key) row += cap_width(painter, *e.key) + 32.0f;
    widest = std::max(widest, row);
  }
  return {any ? std::max(widest + 24.0f, MIN_WIDTH) : MIN_WIDTH, height};
}

// Shifts the panel left or up to stay 4 clear of the right and bottom edges: 200 wide at x 700 in
// content ending at 800 moves to 596. The outer max wins, so a panel larger than the content
// starts at its top left and runs over the far side.
std::array<float, 2> placed(std::array<float, 2> size, std::array<float, 2> at, const layout::Rect& content) {
  const float x = std::max(std::min(at[0], content.x1 - size[0] - kMenuEdge), content.x0);
  const float y = std::max(std::min(at[1], content.y1 - size[1] - kMenuEdge), content.y0);
  return {x, y};
}

Shown show(viewport::renderer::Painter& painter, keys::Gui* gui, std::string_view id, std::span<const Entry> entries,
           const theme::Palette& palette, std::array<float, 2> at, const layout::Rect& content,
           const Pointer& pointer, std::optional<std::size_t>& lit) {
  using theme::Role;
  const std::array<float, 2> size = size_of(painter, entries);
  const std::array<float, 2> corner = placed(size, at, content);
  Shown out;
  out.rect = layout::Rect{corner[0], corner[1], corner[0] + size[0], corner[1] + size[1]};
  theme::paint_elevation(painter, out.rect, palette.elevation(1), kMenuRadius);
  painter.fill_rect(out.rect, kMenuRadius, palette[Role::card]);

  std::vector<std::uint8_t> selectable;
  selectable.reserve(entries.size());
  // Separators get a flag as well, so that an index means the same row here, in the key router and
  // in the entries.
  for (const Entry& e : entries) selectable.push_back(!e.is_separator() && e.enabled ? 1 : 0);
  std::optional<keys::Lit> keyed;
  if (gui != nullptr) keyed = keys::Lit::new_(*gui, std::string(id), selectable, lit);
  std::optional<std::size_t> lit_row;
  if (keyed) {
    // With the router present its answer alone decides; it can hold an index without lighting it.
    if (keyed->lit) lit_row = keyed->index;
  } else if (lit && *lit < selectable.size() && selectable[*lit] != 0) {
    lit_row = lit;
  }

  const auto over = [&](const layout::Rect& r) {
    return pointer.at && (*pointer.at)[0] >= r.x0 && (*pointer.at)[0] < r.x1 && (*pointer.at)[1] >= r.y0 &&
           (*pointer.at)[1] < r.y1;
  };
  float top = out.rect.y0 + kMenuPad;
  const float left = out.rect.x0 + kMenuPad;
  const float right = out.rect.x1 - kMenuPad;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    if (e.is_separator()) {
      const float mid = top + RULE_HEIGHT / 2;
      painter.fill_rect({out.rect.x0 + kMenuRuleInset, mid, out.rect.x1 - kMenuRuleInset, mid + 1.0f}, 0.0f,
                        palette[Role::line]);
      top += RULE_HEIGHT;
      continue;
    }
    const layout::Rect row{left, top, right, top + ENTRY_HEIGHT};
    top += ENTRY_HEIGHT;
    const bool hovered = over(row);
    // Without the key router the pointer alone lights a row.
    if (!keyed && hovered && selectable[i] != 0) lit_row = i;
    // Dimmed rows are handed over too, each with its entry index, since separators leave gaps in
    // the numbering.
    if (keyed) keyed->rows.push_back(keys::LitRow{i, keys::Rect{row.x0, row.y0, row.x1, row.y1}});
    if (lit_row == i) painter.fill_rect(row, 6.0f, palette[Role::hover]);
    const float mid = (row.y0 + row.y1) / 2;
    const float text_h = painter.text_size(*e.label, LABEL_STYLE)[1];
    painter.text(out.rect.x0 + kMenuTextInset, mid - text_h / 2, *e.label, LABEL_STYLE,
                 palette[e.enabled ? Role::text : Role::text_faint]);
    if (e.key) {
      const float cap = cap_width(painter, *e.key);
      // The cap's right edge ends up 12 from the panel's edge, the same inset as the labels on the
      // left.
      widgets::keycap_min(painter, {*e.key, ""}, widgets::CapKind::Small, palette,
                          out.rect.x1 - kMenuPad - (cap + 8.0f), mid, 16.0f);
    }
    if (hovered && e.reason) out.tip = e.reason;
    // A dimmed row can be taken as well when it has a reason; its action is then the refusal.
    if (hovered && pointer.clicked && (e.enabled || e.reason)) out.taken = e.action;
  }
  if (keyed) {
    // Finishing has to wait until the loop has handed over the rows.
    const keys::Lit::Finished done = keyed->finish(*gui);
    lit = done.index;
    // The index is checked again before use. A row activated through the router replaces one taken
    // by the pointer in the same frame.
    if (done.activated && done.index && *done.index < entries.size() && !entries[*done.index].is_separator()) {
      out.taken = entries[*done.index].action;
    }
  } else {
    lit = lit_row;
  }
  return out;
}

Shown show_layer(const std::string& id, std::span<const Entry> entries, const theme::Palette& palette,
                 std::array<float, 2> at, keys::Gui& gui, std::optional<std::size_t>& lit) {
  const layout::Rect content = chrome::controls::begin_layer(id.c_str(), 0);
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  viewport::renderer::ImGuiPainter painter(*ImGui::GetWindowDrawList(), *ImGui::GetFont(), 1.0f, palette);
  const ImGuiIO& io = ImGui::GetIO();
  Pointer pointer;
  // Without a valid position the pointer stays empty, and no row counts as hovered.
  if (ImGui::IsMousePosValid()) pointer.at = std::array<float, 2>{io.MousePos.x, io.MousePos.y};
  // A row is taken on release, and only if the pointer stayed near the place of the press; a
  // longer drag picks nothing. Both sides are squares, so a threshold of 6 is compared as 36.
  pointer.clicked = ImGui::IsMouseReleased(ImGuiMouseButton_Left) &&
                    io.MouseDragMaxDistanceSqr[0] < io.MouseDragThreshold * io.MouseDragThreshold;
  Shown shown = show(painter, &gui, id, entries, palette, at, content, pointer, lit);
  status::tooltip::surface(*ImGui::GetCurrentContext(), shown.rect);
  ImGui::End();
  return shown;
}

}  // namespace tarnel_fe::navigator::menu
