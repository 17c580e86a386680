// The application object and the order of work in each frame.
#include "tarnel_fe/app.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "ombric_core/worker.hpp"
#include "tarnel_fe/app/pace.hpp"
#include "tarnel_fe/engine/files.hpp"
#include "tarnel_fe/platform/agent.hpp"
#include "tarnel_fe/platform/mac.hpp"
#include "tarnel_fe/sketch/canvas.hpp"
#include "tarnel_fe/state/action.hpp"
#include "tarnel_fe/state/guard.hpp"
#include "tarnel_fe/status/tooltip.hpp"
#include "tarnel_fe/terminal.hpp"
#include "tarnel_fe/theme/toolkit.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"

namespace tarnel_fe::app {
namespace {

namespace ac = state::action;
using viewport::renderer::premultiplied;

// The palette slot of the canvas behind the 3D view.
constexpr std::size_t CANVAS_SLOT = 40;
// The layers over the 3D view: the sketch canvas alone.
constexpr viewport::Layer CANVAS_LAYERS[] = {&sketch::canvas::layer};

constexpr const char* OVERLAY_NAMES[] = {"notices",  "key sheet",   "All tools",    "command search", "settings",
                                         "drop target", "Insert sheet", "import sheet", "sheet",          "app menu"};

// The toolkit's stacks where a panel was called.
struct ToolkitStacks {
  int windows = 0, ids = 0, groups = 0, item_flags = 0, colours = 0, styles = 0, fonts = 0, focus_scopes = 0;
};

ToolkitStacks toolkit_stacks() {
  const ImGuiContext& g = *GImGui;
  ToolkitStacks s;
  s.windows = g.CurrentWindowStack.Size;
  s.ids = g.CurrentWindow != nullptr ? g.CurrentWindow->IDStack.Size : 0;
  s.groups = g.GroupStack.Size;
  s.item_flags = g.ItemFlagsStack.Size;
  s.colours = g.ColorStack.Size;
  s.styles = g.StyleVarStack.Size;
  s.fonts = g.FontStack.Size;
  s.focus_scopes = g.FocusScopeStack.Size;
  return s;
}

// Closes what a failed panel left open: the windows begun since (each first recovered by the toolkit), then
// the ids, groups, flags, colours, styles, fonts and focus scopes pushed in the window the panel was called
// from.
void recover_stacks(const ToolkitStacks& at) {
  ImGuiContext& g = *GImGui;
  while (g.CurrentWindowStack.Size > at.windows && g.CurrentWindow != nullptr) {
    ImGui::ErrorCheckEndWindowRecover(nullptr);
    const ImGuiWindowFlags flags = g.CurrentWindow->Flags;
    if ((flags & ImGuiWindowFlags_Popup) != 0) ImGui::EndPopup();
    else if ((flags & ImGuiWindowFlags_ChildWindow) != 0) ImGui::EndChild();
    else ImGui::End();
  }
  if (g.CurrentWindow == nullptr) return;
  while (g.CurrentWindow->IDStack.Size > std::max(at.ids, 1)) ImGui::PopID();
  while (g.GroupStack.Size > at.groups) ImGui::EndGroup();
  while (g.ItemFlagsStack.Size > std::max(at.item_flags, 1)) ImGui::PopItemFlag();
  while (g.ColorStack.Size > at.colours) ImGui::PopStyleColor();
  while (g.StyleVarStack.Size > at.styles) ImGui::PopStyleVar();
  while (g.FontStack.Size > at.fonts) ImGui::PopFont();
  while (g.FocusScopeStack.Size > at.focus_scopes) ImGui::PopFocusScope();
}

layout::Rect bounding(const layout::Rect& a, const layout::Rect& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// The clipboard of the current toolkit context: the window system's, through the toolkit's backend.
platform::Clipboard toolkit_clipboard() {
  platform::Clipboard c;
  c.read = [] {
    const char* text = ImGui::GetClipboardText();
    return std::string(text != nullptr ? text : "");
  };
  c.write = [](std::string_view text) { ImGui::SetClipboardText(std::string(text).c_str()); };
  return c;
}

}  // namespace

void guarded(state::AppState& st, std::string_view name, const std::function<void()>& draw) {
  const std::optional<ToolkitStacks> at = GImGui != nullptr ? std::optional(toolkit_stacks()) : std::nullopt;
  try {
    draw();
  } catch (...) {
    const std::exception_ptr payload = std::current_exception();
    if (at) recover_stacks(*at);
    state::guard::drew_badly(st, name, ombric_core::worker::panic_message(payload).message);
  }
}

Panels Panels::empty() {
  Panels p;
  for (const char* name : OVERLAY_NAMES) p.overlays.emplace_back(name, OverlayFn{});
  return p;
}

void Cx::hover(const std::optional<ombric_core::selection::item::Item>& item) {
  hovered = true;
  const state::document::Document* doc = app.front_doc();
  const std::optional<ombric_core::selection::item::Item> current = doc != nullptr ? doc->hovered : std::nullopt;
  if (current == item) return;
  app.queue_action(ac::Action{ac::Hover{item}});
}

TnApp TnApp::launch(chrome::Kind kind, state::Seams seams) {
  TnApp app;
  app.chrome = kind;
  app.gui.clipboard = toolkit_clipboard();
  // The starters' designs are built once the launch has settled which tabs stay: a session or a first launch
  // closes them, and building them only to throw them away costs every start a rebuild.
  auto open_designs = std::exchange(seams.part.open_designs, {});
  app.state = state::AppState::new_(std::move(seams));
  app.state.files.documents_dir = engine::files::documents_dir();
  app.state.set_app_dir(engine::files::app_dir());
  app.state.set_labs(true);
  std::vector<state::DocId> starters;
  for (const auto& tab : app.state.tabs) starters.push_back(tab.id);
  app.state.launch();
  app.state.seams.part.open_designs = std::move(open_designs);
  const bool kept = std::ranges::any_of(starters, [&](state::DocId id) { return app.state.tab_of(id).has_value(); });
  if (kept && app.state.seams.part.open_designs) app.state.seams.part.open_designs(app.state);
  return app;
}

void TnApp::install(ImGuiContext& ctx, std::function<void()> wake) {
  ImGui::SetCurrentContext(&ctx);
  theme::install(ctx, state.settings.theme);
  theme_applied = state.settings.theme;
  if (wake) ombric_core::worker::set_app_wake(std::move(wake));
}

void TnApp::logic(const Frame& frame) {
  state.poll(frame.time);
  agent_waiting = platform::agent::poll(state, file_panels.shown);
  terminal::Gui toolkit;
  toolkit.copy = gui.clipboard.write;
  toolkit.dark = theme::dark_now();
  terminal::poll(toolkit, state);
  terminal_repaint = toolkit.repaint_after;
  bridge::Gui relay;
  bridge::poll(relay, state);
  bridge_repaint = relay.repaint_after;
  logic_ran = true;
}

std::string TnApp::window_title() const {
  const state::document::Document* doc = state.front_doc();
  if (doc == nullptr) return "OMBRIC";
  if (state.files.edited(doc->id)) return doc->name + " \u2014 Edited";
  return doc->name + " \u2014 " + state.lives();
}

void TnApp::show(Frame& frame) {
  // 1. Theme.
  if (theme_applied != state.settings.theme) {
    theme::set_preference(state.settings.theme);
    theme_applied = state.settings.theme;
    frame.repaint = true;
  }
  const bool dark = theme::dark_now();
  // 2. Logic.
  if (!logic_ran) logic(frame);
  logic_ran = false;
  if (agent_waiting) frame.repaint = true;
  // 3-5. Full screen is the platform's; a window gaining focus.
  if (frame.focus_gained) state.run_guarded(ac::Action{ac::CameToFront{}});
  // 6. Narrow.
  const ImGuiIO& io = ImGui::GetIO();
  const layout::Rect content{0, 0, io.DisplaySize.x, io.DisplaySize.y};
  state.ui.narrow = content.width() < 1200;
  // 7. Keys.
  gui.input = std::move(frame.input);
  gui.pass += 1;
  gui.now = frame.time;
  gui.text_focus = io.WantTextInput;
  gui.popup_open = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
  gui.repaint = false;
  // The window's menus' standard edit commands, as this frame's first input.
  platform::mac::poll(*ImGui::GetCurrentContext(), gui, state);
  // An open file panel takes every key; Return and Escape reach it from here.
  const auto pressed = [&](keys::Key key) {
    return std::ranges::any_of(gui.input.events, [&](const keys::Event& e) {
      return e.kind == keys::Event::Kind::Press && e.key == key && !e.used;
    });
  };
  if (file_panels.open) {
    file_panels.enter = pressed(keys::Key::Enter);
    file_panels.escape = pressed(keys::Key::Escape);
    gui.input.events.clear();
  } else {
    file_panels.sheet_enter = state.files.sheet && state.files.sheet->name_field && pressed(keys::Key::Enter);
  }
  keys.route(gui, state);
  if (gui.repaint) frame.repaint = true;
  // 8. Layout.
  layout::BenchParams params;
  params.navigator = state.ui.navigator_shown;
  params.toolbar = state.ui.toolbar_shown;
  params.bar_keys = static_cast<std::uint8_t>(state.settings.keys);
  if (state.ui.terminal_open && state.labs) {
    const bool bottom = state.ui.terminal_side == state::terminal::DockSide::Bottom;
    params.terminal = layout::Terminal{bottom, bottom ? state.ui.terminal_height : state.ui.terminal_width};
  }
  const layout::Bench bench = layout::bench(content, params);
  // 9. Root.
  ImGui::SetNextWindowPos({content.x0, content.y0});
  ImGui::SetNextWindowSize({content.width(), content.height()});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::Begin("bench", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoNav);
  ImGui::PopStyleVar(2);
  const theme::Palette& colours = dark ? theme::DARK : theme::LIGHT;
  const auto& palette = viewport::renderer::palette_of(dark);
  viewport::renderer::ImGuiPainter painter(*ImGui::GetWindowDrawList(), *ImGui::GetFont(), 1.0f, colours);
  Cx cx{frame, state, bench, palette, painter, dark};
  cx.chrome = chrome;
  cx.layers = CANVAS_LAYERS;
  cx.layer_count = std::size(CANVAS_LAYERS);
  if (render.device != nullptr && render.view != nullptr) cx.gpu = &render;
  // 10. Backgrounds.
  const theme::Rgba8 chrome_fill = colours[theme::Role::panel], panel = colours[theme::Role::faint];
  const theme::Rgba8 canvas_fill = colours.slot(CANVAS_SLOT);
  const std::pair<const layout::Rect*, theme::Rgba8> fills[] = {
      {&content, chrome_fill},       {&bench.top_bar, chrome_fill},      {&bench.navigator_head, panel},
      {&bench.tab_row, chrome_fill}, {&bench.rail, panel},          {&bench.navigator, panel},
      {&bench.canvas, canvas_fill},  {&bench.operation_bar, chrome_fill}, {&bench.status_line, chrome_fill}};
  for (const auto& [rect, colour] : fills) painter.fill_rect(*rect, 0, colour);
  // 11. Panels, each in a child area of the root under its guard.
  const auto in_area = [&](const char* name, const layout::Rect& area, const std::function<void()>& draw) {
    guarded(state, name, [&] {
      if (!(area.width() > 0 && area.height() > 0)) return;
      ImGui::SetCursorScreenPos({area.x0, area.y0});
      ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
      ImGui::BeginChild(name, {area.width(), area.height()}, false,
                        ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
      ImGui::PopStyleVar();
      draw();
      ImGui::EndChild();
    });
  };
  const auto call = [&](const PanelFn& fn, const layout::Rect& area) {
    if (fn) fn(area, cx);
  };
  in_area("canvas", bench.canvas, [&] { canvas(*this, bench.canvas, cx); });
  in_area("toolbar", bench.top_bar, [&] { call(panels.toolbar, bench.top_bar); });
  in_area("tabs", content, [&] { call(panels.header, content); });
  const layout::Rect nav_area = bounding(bench.rail, bench.navigator);
  in_area("navigator", nav_area, [&] { call(panels.navigator, nav_area); });
  guarded(state, "card", [&] { call(panels.card, content); });
  painter.fill_rect(bench.navigator_divider, 0, premultiplied(palette.divider));
  in_area("tool bar", bench.operation_bar, [&] { call(panels.opbar, bench.operation_bar); });
  in_area("status line", bench.status_line, [&] { call(panels.status, bench.status_line); });
  if (bench.terminal.width() > 0) {
    const layout::Rect d = bench.terminal_divider;
    const layout::Rect grab{d.x0 - 9, d.y0 - 9, d.x1 + 9, d.y1 + 9};
    layout::Rect area = bounding(bench.terminal, grab);
    // Never past the terminal's own far edge.
    if (params.terminal && params.terminal->at_bottom) area.y1 = bench.terminal.y1;
    else area.x1 = bench.terminal.x1;
    in_area("terminal", area, [&] { call(panels.terminal, area); });
  }
  // 12. Overlays.
  for (const auto& [name, fn] : panels.overlays) {
    guarded(state, name, [&] {
      if (fn) fn(cx);
    });
  }
  ImGui::End();
  // The file panel, over the file sheet.
  file_panels.sheet_enter = false;
  guarded(state, "file panel", [&] { panels::draw(file_panels, content.width(), content.height(), !state.files.sheet); });
  // 13. Hover clear.
  if (ImGui::IsMousePosValid()) pointer_seen = true;
  if (const auto* doc = state.front_doc(); !cx.hovered && pointer_seen && doc != nullptr && doc->hovered)
    state.queue_action(ac::Action{ac::Hover{std::nullopt}});
  // Actions that waited behind a typed value go after its commit, which the panels queued.
  for (auto& action : gui.after_typing) state.queue_action(std::move(action));
  gui.after_typing.clear();
  // 14. Flush.
  const auto* before_doc = state.front_doc();
  const std::optional<ombric_core::selection::item::Item> before = before_doc ? before_doc->hovered : std::nullopt;
  // What the flush changes was drawn before it: a click's action is shown by the next frame.
  if (std::ranges::any_of(state.queue, [](const ac::Action& a) {
        return !ac::holds_alternative<ac::Hover>(a) && !ac::holds_alternative<ac::InsertHover>(a);
      }))
    frame.repaint = true;
  state.flush();
  const auto* after_doc = state.front_doc();
  if ((after_doc ? after_doc->hovered : std::nullopt) != before) frame.repaint = true;
  // 15. Window commands.
  frame.window_commands.insert(frame.window_commands.end(), state.window_commands.begin(), state.window_commands.end());
  state.window_commands.clear();
  // 16. The answer of a panel that closed runs; the asks queued since go to the panels.
  if (panels::step(file_panels, state)) frame.repaint = true;
  // 17. Close request.
  if (frame.close_requested && !state.files.quitting && state.any_edited()) {
    frame.cancel_close = true;
    // While a value is typed or waits, the key router runs Quit on the next frame, after it is settled.
    gui.repaint = false;
    if (keys::quit_after_typing(gui, state.ui.pending_entry.has_value())) frame.repaint = true;
    else state.run_guarded(ac::Action{ac::Quit{}});
  }
  // A panel or sheet that just came up is drawn until it shows.
  if (!state.files.sheet && !file_panels.open) {
    file_panels.settle = 0;
  } else if (file_panels.settle < 3) {
    ++file_panels.settle;
    frame.repaint = true;
  }
  // 18. Title.
  if (std::string t = window_title(); t != title) {
    title = t;
    frame.title = std::move(t);
  }
  // 19. Repaint, and the one the tooltips asked for.
  sooner(frame.repaint_after, bridge_repaint);
  sooner(frame.repaint_after, terminal_repaint);
  if (const auto in = status::tooltip::repaint_in(*ImGui::GetCurrentContext())) {
    if (*in <= 0.0) frame.repaint = true;
    else sooner(frame.repaint_after, *in);
  }
  // A modifier held alone asks for the frame its layer shows in, and none after while it stays held.
  sooner(frame.repaint_after, keys.layer_due(gui.now));
  // The notices ask for their own frames (a timed one's end, a job's progress): a notice that stays is still.
  if (state.job || state.busy()) frame.repaint = true;
  if (std::exchange(notices_raised, state.notice_counter) != state.notice_counter) frame.repaint = true;
}

}  // namespace tarnel_fe::app
