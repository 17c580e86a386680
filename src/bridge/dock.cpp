// The relay's item in the terminal dock's header: a coloured dot and a short text, the status sentence as its
// tooltip, and a click that opens Settings.
#include <string>

#include "tarnel_fe/bridge/bridge.hpp"
#include "tarnel_fe/bridge/ui.hpp"
#include "tarnel_fe/chrome/controls.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/status/tooltip.hpp"
#include "tarnel_fe/terminal.hpp"
#include "tarnel_fe/theme/paint.hpp"

namespace tarnel_fe::bridge::ui {

namespace {

namespace lk = ombric_bridge::link;
using theme::Role;

constexpr theme::TypeStyle kDockText{11, 14, 400, theme::Face::Sans};

}  // namespace

DockItem dock_item(const state::AppState& app, const theme::Palette& palette) {
  const Bridge& b = app.bridge;
  if (!b.mac.device_id || b.mac.web_off) return {"", palette[Role::text_faint]};
  const double now = b.now();
  if (!b.link) return {"Web\u2026", palette[Role::text_faint]};
  const lk::Link& link = *b.link;
  if (std::holds_alternative<lk::Open>(link.state)) {
    std::optional<std::string> typist;
    if (app.terms.current < app.terms.sessions.size())
      typist = b.typing(app.terms.sessions[app.terms.current].id, now);
    const std::size_t n = b.browsers();
    std::string text = typist ? *typist + " is typing" : n == 0 ? std::string("Web") : "Web \u00b7 " + std::to_string(n);
    return {std::move(text), palette[Role::ok]};
  }
  if (std::holds_alternative<lk::Stopped>(link.state)) return {"Web \u00b7 offline", palette[Role::error_line]};
  if (std::holds_alternative<lk::Waiting>(link.state) && link.attempts > 0)
    return {"Web \u00b7 retry " + std::to_string(static_cast<std::uint64_t>(link.attempts) + 1), palette[Role::text_faint]};
  return {"Web\u2026", palette[Role::text_faint]};
}

float dock_status(viewport::renderer::Painter& painter, state::AppState& app, const theme::Palette& palette,
                  float right, float middle) {
  const DockItem item = dock_item(app, palette);
  if (item.text.empty()) return right;
  const theme::Galley text = theme::galley(painter, item.text, kDockText, palette[Role::text_muted]);
  const float x0 = right - text.size[0] - 10;
  const float top = middle - text.size[1] / 2;
  const layout::Rect rect{x0, top, right, top + text.size[1]};
  const chrome::controls::Response r = chrome::controls::interact(rect, "relay-dock-status");
  painter.disc(x0 + 3, middle, 3, item.dot);
  text.paint(painter, {x0 + 10, top});
  status::tooltip::show(r, {app.bridge.mac_line(), "", std::nullopt}, palette);
  if (r.clicked) app.queue_action(state::action::Action{state::action::ToggleSettings{}});
  return x0 - 6;
}

}  // namespace tarnel_fe::bridge::ui
