// The model tree's view: the header with the failures badge and the filter field, the scroll area the row
// painter fills, the context menu of a row and the confirmation of a delete that asks first.
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <string>

#include "ombric_core/browser.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/app.hpp"
#include "tarnel_fe/chrome/controls.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/icons.hpp"
#include "tarnel_fe/navigator/design.hpp"
#include "tarnel_fe/navigator/menu.hpp"
#include "tarnel_fe/navigator/tree/entries.hpp"
#include "tarnel_fe/navigator/tree/view.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/status/tooltip.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"
#include "memory.hpp"

namespace tarnel_fe::navigator::tree {

namespace {

namespace ac = state::action;
using actions::NavAction;
using chrome::controls::Response;
using theme::Role;

// The style the badge's number is laid out in; its measured width decides how wide the badge gets.
constexpr theme::TypeStyle kTvBadge{11, 14, 500, theme::Face::Sans};
// The three tints are palette slot indices read through `p.slot`, while the other colours here
// come from named roles.
constexpr std::size_t kTvFieldTint = 121;
constexpr std::size_t kTvErrorTint = 31;
constexpr std::size_t kTvWarningTint = 35;

// Half-open on both axes: a point on the right or bottom edge is outside, so two touching rects
// never both claim one press.
bool tv_contains(const layout::Rect& r, ImVec2 at) { return at.x >= r.x0 && at.x < r.x1 && at.y >= r.y0 && at.y < r.y1; }

// The right button counts too, so a right press elsewhere also dismisses an open layer.
bool tv_pressed() {
  return ImGui::IsMouseClicked(ImGuiMouseButton_Left) || ImGui::IsMouseClicked(ImGuiMouseButton_Right);
}

}  // namespace

// Counts from the design when there is one and returns at once, so the document model's rows are
// never added on top. Without a design the front document's own row states are counted, and with
// neither both counts stay as `Failures` starts them.
Failures failures(const state::AppState& app) {
  Failures out;
  if (const auto* dd = state::design::design(app)) {
    const auto& part = dd->part();
    const std::size_t count = part.state.features.size();
    // The rollback position is held to the feature count: a rollback of 9 over 5 features gives a
    // limit of 5. The loop still visits every feature and hands the limit to `state`.
    const std::size_t limit = part.state.rollback ? std::min<std::size_t>(*part.state.rollback, count) : count;
    for (std::size_t i = 0; i < count; ++i) {
      using design::RowCode;
      // The index of the held alternative is cast straight to `RowCode`, so the enumerators must
      // stay in the order of those alternatives. Reordering either side would miscount without a
      // compile error.
      const auto code = static_cast<RowCode>(ombric_core::browser::state(part, i, limit).value.index());
      if (code == RowCode::Broken || code == RowCode::AlsoBroken || code == RowCode::BrokenUpstream) ++out.failed;
      else if (code == RowCode::Check) ++out.warned;
    }
    return out;
  }
  if (const auto* doc = app.front_doc()) {
    for (const auto& row : doc->model.features) {
      if (row.state == model::FeatureState::Failed) ++out.failed;
      else if (row.state == model::FeatureState::Warning) ++out.warned;
    }
  }
  return out;
}

// Failures outrank warnings: 2 failed and 5 warned gives "2" with the error icon, and the warnings
// go unmentioned. Both at zero gives no badge, which leaves the filter field the full width.
std::optional<Badge> badge_of(Failures f) {
  if (f.failed == 0 && f.warned == 0) return std::nullopt;
  if (f.failed > 0) return Badge{std::to_string(f.failed), "s-error", true};
  return Badge{std::to_string(f.warned), "s-warning", false};
}

// Draws from top to bottom and gathers the resulting actions in `out`, which is queued at the very
// end in the order gathered. The filter text and the focus request are the exceptions: they are
// changed in place, so the rows built further down already follow this frame's typing.
void show(ImGuiContext& ui, const layout::Rect& rect, app::Cx& cx, keys::Gui& gui) {
  state::AppState& app = cx.app;
  const state::document::Document* doc = app.front_doc();
  // Written as a negated "greater than zero", so a NaN size is turned away together with an empty
  // or inverted rect.
  if (doc == nullptr || !(rect.width() > 0 && rect.height() > 0)) return;
  const state::DocId doc_id = doc->id;
  const theme::Palette& p = cx.dark ? theme::DARK : theme::LIGHT;
  Painter& painter = cx.painter;
  // Ties the widget ids to the document's slot, so ImGui keeps separate state for the tree of each
  // slot.
  const std::string salt = "#" + doc_id.slot();
  const float T = rect.y0, L = rect.x0, R = rect.x1;
  const float yc = T + 16;
  std::vector<ac::Action> out;
  ImGui::PushID(salt.c_str());

  // 1. The failures badge.
  float filter_right = R - 8;
  if (const auto badge = badge_of(failures(app))) {
    const Rgba8 ink = badge->error ? p[Role::error] : p[Role::warning];
    const theme::Galley number = theme::galley(painter, badge->number, kTvBadge, ink);
    // 22 in front of the number for the icon and its gaps, 7 behind it: a number 8 wide makes a
    // badge 37 wide.
    const float w = number.size[0] + 29;
    const layout::Rect b{R - 8 - w, yc - 12, R - 8, yc + 12};
    const Response r = chrome::controls::interact(b, "tree-badge");
    const bool on = app.nav_state.doc(doc_id).failing_only;
    // The tint of a switched-on filter takes precedence over the hover fill.
    if (on) painter.fill_rect(b, 5, badge->error ? p.slot(kTvErrorTint) : p.slot(kTvWarningTint));
    else if (r.hovered) painter.fill_rect(b, 5, p[Role::hover]);
    painter.stroke_rect(b, 5, 1, p[Role::line]);
    icons::Icon{badge->icon}.paint(painter, {b.x0 + 7, yc - 5.5f, b.x0 + 18, yc + 5.5f}, ink, std::nullopt, p);
    number.paint(painter, {b.x0 + 22, yc - number.size[1] / 2});
    status::tooltip::show(r, {"Show only failing rows", "", std::nullopt}, p);
    if (r.clicked) out.emplace_back(ac::Nav{NavAction::ToggleFailingOnly{}});
    filter_right = b.x0 - 6;
  }

  // 2. The filter field.
  {
    actions::DocNav& live = app.nav_state.doc_mut(doc_id);
    const layout::Rect bg{L + 8, yc - 12, filter_right, yc + 12};
    painter.fill_rect(bg, 5, p.slot(kTvFieldTint));
    icons::Icon{"t-filter"}.paint(painter, {bg.x0 + 8, yc - 7, bg.x0 + 22, yc + 7}, p[Role::text_muted], std::nullopt, p);
    // Read before the input runs, so the field's width and the clear button agree within one
    // frame. The first typed character brings the button up in the next frame.
    const bool clear = !live.filter.empty();
    const float field_x0 = bg.x0 + 28;
    const float field_x1 = clear ? bg.x1 - 26 : bg.x1 - 8;
    ImGui::SetCursorScreenPos({field_x0, bg.y0});
    // The frame is transparent because the rounded background was already painted above.
    ImGui::PushStyleColor(ImGuiCol_FrameBg, 0);
    ImGui::PushStyleColor(ImGuiCol_Text, viewport::renderer::imgui_colour(p[Role::text]));
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, viewport::renderer::imgui_colour(p[Role::text_faint]));
    // Centres the text and makes the frame as tall as the painted field: a font size of 14 gives 5
    // above and below, 24 in all.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {0, (24 - ImGui::GetFontSize()) / 2});
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
    // The request is used up once, and it must come before the input because it focuses the next
    // widget submitted.
    if (app.nav_state.focus_filter) {
      app.nav_state.focus_filter = false;
      ImGui::SetKeyboardFocusHere(0);
    }
    // ImGui reads a width of zero as the default and a negative one as right-aligned, so a very
    // narrow panel is held at 1.
    ImGui::SetNextItemWidth(std::max(field_x1 - field_x0, 1.0f));
    ImGui::InputTextWithHint("##tree-filter", "Filter", &live.filter);
    // Both queries refer to the last submitted item and so have to directly follow the input.
    const bool active = ImGui::IsItemActive();
    bool left = ImGui::IsItemDeactivated();
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(3);
    const bool esc = keys::esc_taken(gui) || keys::esc_pressed(gui);
    // An Esc the toolkit missed (pressed and let go between two frames) still ends the field.
    if (active && !left && esc) {
      ImGui::ClearActiveID();
      left = true;
    }
    // While the field keeps the focus it claims Esc for itself.
    if (active && !left) keys::claim_esc(gui);
    // Leaving with Esc empties the filter; leaving any other way, such as a press elsewhere, keeps
    // the text.
    if (left && esc) live.filter.clear();
    if (clear) {
      const layout::Rect x{bg.x1 - 22, yc - 7, bg.x1 - 8, yc + 7};
      const Response r = chrome::controls::interact(x, "tree-filter-clear");
      icons::Icon{"t-close"}.paint(painter, x, r.hovered ? p[Role::text] : p[Role::text_muted], std::nullopt, p);
      if (r.clicked) live.filter.clear();
    }
  }

  // 3. Parts in step with the design.
  if (actions::parts_out_of_sync(app)) out.emplace_back(ac::Nav{NavAction::SyncParts{}});

  // 4. Rows.
  std::vector<Row> built;
  // Without a source the list stays empty, and the scroll area is still laid out.
  if (const auto from = source(app)) built = rows(*from, app.nav_state.doc(doc_id));

  // 5. The scroll area.
  const layout::Rect area{L, T + HEADER_HEIGHT, R, rect.y1};
  if (area.height() > 0 && area.width() > 0) {
    // Fetched before `BeginChild` changes the current window: the clip for the rows is pushed on
    // this outer list, not on the child's.
    ImDrawList* under = ImGui::GetWindowDrawList();
    ImGui::SetCursorScreenPos({area.x0, area.y0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::BeginChild("tree-scroll", {area.width(), area.height()}, false, ImGuiWindowFlags_NoBackground);
    // The padding is read when the child begins, so it can be popped here and does not reach
    // windows opened while the rows are painted.
    ImGui::PopStyleVar();
    // Moves with the scrolling: an area starting at 100 and scrolled by 40 has its origin at 60,
    // so rows above the view get positions above `visible`.
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImGuiWindow* win = ImGui::GetCurrentWindow();
    // The inner rect leaves out the scrollbar, so the rows narrow when one appears.
    const float width = win->InnerRect.GetWidth();
    const layout::Rect content{origin.x, origin.y, origin.x + width, origin.y + content_height(built)};
    const layout::Rect visible{win->InnerClipRect.Min.x, win->InnerClipRect.Min.y, win->InnerClipRect.Max.x,
                               win->InnerClipRect.Max.y};
    under->PushClipRect({visible.x0, visible.y0}, {visible.x1, visible.y1}, true);
    paint_rows(ui, painter, content, visible, built, cx, gui);
    under->PopClipRect();
    // Back to the origin, wherever painting left the cursor; the dummy then reports the full
    // content height, from which the child gets its scroll range.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy({width, content.height()});
    ImGui::EndChild();
  }

  TreeMemory& memo = tree_memory(ui);
  // 6. The context menu.
  if (app.nav_state.menu) {
    const actions::ContextMenu open = *app.nav_state.menu;
    // Built anew each frame from the current state, so a target that no longer offers anything
    // closes its menu.
    const std::vector<menu::Entry> entries = tree::entries(app, open.target);
    if (entries.empty()) {
      out.emplace_back(ac::Nav{NavAction::CloseMenu{}});
    } else {
      const menu::Shown shown = menu::show_layer("tree-menu" + salt, entries, p, open.at, gui, memo.menu_lit);
      if (shown.taken) {
        // The chosen action goes in ahead of the close.
        out.push_back(*shown.taken);
        out.emplace_back(ac::Nav{NavAction::CloseMenu{}});
      } else if (tv_pressed() && !tv_contains(shown.rect, ImGui::GetIO().MousePos)) {
        out.emplace_back(ac::Nav{NavAction::CloseMenu{}});
      }
    }
  } else {
    // Forgets the lit entry while no menu is open, so the next one doesn't start with an old
    // highlight.
    memo.menu_lit.reset();
  }

  // 7. The delete waiting for its confirmation.
  if (app.nav_state.pending_delete) {
    const std::vector<menu::Entry> entries = design::confirm_entries(app, *app.nav_state.pending_delete);
    // Sits at a fixed place just right of the panel, unlike the context menu, which opens at its
    // stored position.
    const menu::Shown shown = menu::show_layer("tree-confirm" + salt, entries, p, {R + 4, T + 64}, gui, memo.confirm_lit);
    if (shown.taken) {
      out.push_back(*shown.taken);
    } else if (tv_pressed() && !tv_contains(shown.rect, ImGui::GetIO().MousePos)) {
      out.emplace_back(ac::Nav{NavAction::CancelDelete{}});
    }
  } else {
    memo.confirm_lit.reset();
  }
  ImGui::PopID();
  for (auto& a : out) app.queue_action(std::move(a));
}

}  // namespace tarnel_fe::navigator::tree
