// The start page's card: header, ways to begin, recent files, kept designs, examples with their thumbnails,
// the move-around lessons and the mouse and keys choices with their pop-ups; and its ↑ ↓.
#include "tarnel_fe/navigator/start.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "tarnel_fe/app.hpp"
#include "tarnel_fe/chrome/front.hpp"
#include "tarnel_fe/chrome/memory.hpp"
#include "tarnel_fe/engine/files.hpp"
#include "tarnel_fe/icons.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/model/previews.hpp"
#include "tarnel_fe/navigator/actions.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/files/act.hpp"
#include "tarnel_fe/state/files/opening.hpp"
#include "tarnel_fe/status/tooltip.hpp"
#include "tarnel_fe/viewport/frame.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"
#include "tarnel_fe/viewport/renderer.hpp"
#include "tarnel_fe/widgets.hpp"

namespace tarnel_fe::navigator::start {

namespace {

namespace ac = state::action;
namespace fa = state::files::act;
using actions::NavAction;
using actions::StartPop;
using chrome::controls::Response;
using theme::Painter;
using theme::Rgba8;
using theme::Role;
using theme::TypeStyle;

// Lays out the start card at the lower left of the view and turns presses on it into actions. show
// decides whether the card fits, gathers its lists, sizes it, then runs the body and, when one is
// open, the pop-up; the actions they collect are queued at the end. The height is worked out
// twice: card_height adds it up beforehand, and the body and the lessons walk down the card with
// the same numbers, so a changed row height has to be changed in both. Pointer and arrow keys move
// one shared highlight over the examples, the keys through arrows, which is called separately.
constexpr TypeStyle kTitle = theme::TEXT_HEADING;
constexpr TypeStyle kCaps = theme::SANS_11_12_600;
constexpr TypeStyle kBody = theme::TEXT_BODY;
constexpr TypeStyle kSecondary = theme::TEXT_SMALL;
constexpr TypeStyle kButton = theme::TEXT_BUTTON;
constexpr TypeStyle kBold = theme::SANS_13_16_600;
constexpr TypeStyle kSmallHeading = theme::SANS_12_15_500;
constexpr TypeStyle kDoneLine{12, 15, 600, theme::Face::Sans};
// The amount of practice from which show marks a lesson as learned.
constexpr float kLearnedAt = 0.3f;
constexpr float kDone = 0.7f;
// Descriptions start 42 from the pop-up's left edge, so this width ends them at 280, inside rows
// that end at 288. Measuring and painting must use the same value, or the lines would break
// differently from the height reserved for them.
constexpr float kPopWrap = 238.0f;
constexpr std::string_view kKeptNote = "These are only on this computer \u00b7 open each one and Save it where you like.";

ac::Action nav(NavAction a) { return ac::Action{ac::Nav{std::move(a)}}; }
ac::Action file(state::files::FileAction a) { return ac::Action{ac::File{std::move(a)}}; }

float text_w(Painter& painter, std::string_view text, const TypeStyle& style) {
  return text.empty() ? 0.0f : painter.text_size(text, style)[0];
}

// Text with its left edge at x, centred on y.
float text_mid(Painter& painter, float x, float y, std::string_view text, const TypeStyle& style, Rgba8 colour) {
  const theme::V2 size = painter.text_size(text, style);
  painter.text(x, y - size[1] / 2, text, style, colour);
  // The width lets a caller put the next piece directly to the right.
  return size[0];
}

// A small keycap from x, centred on y; its rectangle.
layout::Rect cap(Painter& painter, std::string_view key, const theme::Palette& p, float x, float y) {
  return widgets::keycap_min(painter, {std::string(key), ""}, widgets::CapKind::Small, p, x, y, 16);
}
// Uses the same kind and minimum as cap, so that a width reserved with it matches the keycap
// painted later.
float cap_width(Painter& painter, std::string_view key) {
  return widgets::keycap_rect(painter, {std::string(key), ""}, widgets::CapKind::Small, 0, 0, 16).width();
}

// The thumbnails' meshes, kept until their square moves.
struct Thumbs {
  // The square and the dark flag record what the mesh was built for; made tells a built mesh from
  // a slot not yet used.
  struct Kept {
    layout::Rect square;
    bool dark = false;
    bool made = false;
    viewport::renderer::Mesh mesh;
  };
  std::array<Kept, 3> kept;
};

// Paints the example's mesh or, when there is no preview with geometry, an icon for its kind of
// model.
void thumbnail(ImGuiContext& ui, Painter& painter, const app::Cx& cx, std::size_t i, const layout::Rect& square) {
  const theme::Palette& p = cx.dark ? theme::DARK : theme::LIGHT;
  painter.fill_rect(square, 8, p[Role::faint]);
  const auto& previews = model::previews();
  // The index is checked first because there can be fewer previews than rows.
  if (i < previews.size() && !previews[i].scene.geos.empty()) {
    Thumbs::Kept& kept = chrome::memory::kept<Thumbs>(ui).kept[i];
    // Building the mesh is skipped while the square and the theme stay the same. The preview's
    // content is not compared, so it is taken as fixed once built.
    if (!kept.made || !(kept.square == square) || kept.dark != cx.dark) {
      kept.mesh.clear();
      const viewport::renderer::Marks marks;
      const model::Preview& preview = previews[i];
      viewport::renderer::paint_mesh(kept.mesh, painter.pixels_per_point(), square,
                                     {preview.document.camera, preview.scene, preview.document, marks, cx.palette});
      kept.square = square;
      kept.dark = cx.dark;
      kept.made = true;
    }
    painter.mesh(kept.mesh);
  } else {
    // A row without a preview counts as a design and gets the part icon.
    const model::ModelKind kind = i < previews.size() ? previews[i].document.model.kind : model::ModelKind::Design;
    const std::string_view icon = kind == model::ModelKind::Assembly ? "m-assembly"
                                  : kind == model::ModelKind::Drawing ? "m-drawing"
                                                                       : "m-part";
    const float mx = (square.x0 + square.x1) / 2, my = (square.y0 + square.y1) / 2;
    icons::Icon{icon}.paint(painter, {mx - 14, my - 14, mx + 14, my + 14}, p[Role::text_muted], std::nullopt, p);
  }
  // Drawn last so that the outline lies over the edge of the mesh.
  painter.stroke_rect(square, 8, 1, p[Role::line]);
}

// The choice pop-up's options.
struct PopOptions {
  const Option* options = nullptr;
  std::size_t count = 0;
  std::uint8_t current = 0;
};
// The result points into the constant tables, and current is a row in them. The row order carries
// meaning: popup turns a pressed row back into a setting by its index.
PopOptions options_of(StartPop pop, const state::AppState& app) {
  if (pop == StartPop::Keys) {
    return {KEY_MODES.data(), KEY_MODES.size(), static_cast<std::uint8_t>(app.settings.keys == commands::KeysMode::Letters ? 0 : 1)};
  }
  const auto m = static_cast<std::uint8_t>(app.settings.mouse);
  // Presets above 1 all mark the third row.
  return {MOUSE_SCHEMES.data(), MOUSE_SCHEMES.size(), static_cast<std::uint8_t>(m > 1 ? 2 : m)};
}

// Has to add up to what popup paints: 32 for the heading, each option's text and 32 with a gap of
// 4, and 12 at the bottom. Three descriptions of 30 give 44 + 12 + 3 * 62 = 242. The note on keys
// adds its text and 12.
float popup_height(Painter& painter, StartPop pop, const PopOptions& o) {
  float h = 44 + 4 * static_cast<float>(o.count);
  for (std::size_t k = 0; k < o.count; ++k) {
    h += theme::galley_wrapped(painter, o.options[k].description, kSecondary, {}, kPopWrap).size[1] + 32;
  }
  if (pop == StartPop::Keys) h += theme::galley_wrapped(painter, KEYS_NOTE, kSecondary, {}, kPopWrap).size[1] + 12;
  return h;
}

// The pop-up in its own area; true when an option was chosen.
bool popup(ImGuiContext& ui, app::Cx& cx, viewport::CanvasMemory& canvas, StartPop pop, const layout::Rect& card,
           std::vector<ac::Action>& out) {
  const theme::Palette& p = cx.dark ? theme::DARK : theme::LIGHT;
  const PopOptions o = options_of(pop, cx.app);
  // The pop-up grows upwards from a fixed bottom edge, so its height must be known before its
  // window is opened.
  const float h = popup_height(cx.painter, pop, o);
  const layout::Rect r = popup_rect(card, pop == StartPop::Keys, h);
  chrome::controls::begin_front(POP_WINDOW, r, ImGuiWindowFlags_NoScrollWithMouse);
  viewport::renderer::ImGuiPainter painter(*ImGui::GetWindowDrawList(), *ImGui::GetFont(), 1.0f, p);
  const ImGuiViewport* screen = ImGui::GetMainViewport();
  // Without intersecting, the clip covers the whole screen, and the shadow may fall outside the
  // pop-up's window.
  ImGui::PushClipRect(screen->Pos, {screen->Pos.x + screen->Size.x, screen->Pos.y + screen->Size.y}, false);
  theme::paint_elevation(painter, r, p.elevation(4), 12);
  ImGui::PopClipRect();
  painter.fill_rect(r, 12, p[Role::card]);
  painter.text(r.x0 + 16, r.y0 + 12, pop == StartPop::Keys ? "Operation Bar keys" : "Mouse", kTitle, p[Role::text]);
  // Limits a frame to one choice and also keeps the check for outside presses from queuing a
  // second close.
  bool chosen = false;
  float top = r.y0 + 32;
  for (std::size_t k = 0; k < o.count; ++k) {
    const theme::Galley text =
        theme::galley_wrapped(painter, o.options[k].description, kSecondary, p[Role::text_muted], kPopWrap);
    const float oh = text.size[1] + 32;
    const layout::Rect row{r.x0 + 12, top, r.x0 + 288, top + oh};
    // The row's number is enough for an id because one set of options is shown at a time.
    const Response resp = chrome::controls::interact(row, "opt" + std::to_string(k));
    if (resp.hovered) painter.fill_rect(row, 6, p[Role::hover]);
    const float mx = r.x0 + 27, my = top + 15;
    if (k == o.current) {
      painter.disc(mx, my, 7, p[Role::accent]);
      painter.disc(mx, my, 3, p[Role::on_accent]);
    } else {
      painter.disc(mx, my, 6.5f, p[Role::field]);
      painter.ring(mx, my, 6.5f, 1, p[Role::line_strong]);
    }
    painter.text(r.x0 + 42, top + 7, o.options[k].name, kBold, p[Role::text]);
    text.paint(painter, {r.x0 + 42, top + 25});
    if (resp.clicked && !chosen) {
      chosen = true;
      if (pop == StartPop::Keys) {
        out.emplace_back(ac::SetKeys{k == 0 ? commands::KeysMode::Letters : commands::KeysMode::FKeys});
      } else {
        out.emplace_back(ac::SetMouse{static_cast<state::ui::MousePreset>(k)});
        viewport::start::saw_device(canvas, true);
      }
      // The choice closes the pop-up through an action too, so it is still painted to its end in
      // this pass.
      out.push_back(nav(NavAction::SetStartPop{std::nullopt}));
    }
    top += oh + 4;
  }
  if (pop == StartPop::Keys) {
    const float line = top;
    painter.fill_rect({r.x0 + 16, line, r.x0 + 284, line + 1}, 0, p[Role::line]);
    theme::galley_wrapped(painter, KEYS_NOTE, kSecondary, p[Role::text_muted], kPopWrap)
        .paint(painter, {r.x0 + 16, line + 8});
  }
  ImGui::End();
  // A press outside the pop-up and off the choices line closes it.
  if (!chosen && (ImGui::IsMouseClicked(0) || ImGui::IsMouseClicked(1) || ImGui::IsMouseClicked(2))) {
    const ImVec2 at = ImGui::GetIO().MousePos;
    const auto inside = [&](const layout::Rect& b) { return at.x >= b.x0 && at.x < b.x1 && at.y >= b.y0 && at.y < b.y1; };
    // The bottom 32 of the card hold the two dropdowns, which open and close the pop-up
    // themselves. Were a press there to close it as well, the dropdown's click could open it
    // again.
    const layout::Rect choices{card.x0, card.y1 - 32, card.x1, card.y1};
    if (!inside(r) && !inside(choices)) out.push_back(nav(NavAction::SetStartPop{std::nullopt}));
  }
  return chosen;
}

// The lessons, the divider and the choices line from y0 (the examples' bottom edge).
void lessons(ImGuiContext& ui, Painter& painter, app::Cx& cx, const layout::Rect& card, float y0,
             const viewport::start::Learning& learning, std::vector<ac::Action>& out) {
  const theme::Palette& p = cx.dark ? theme::DARK : theme::LIGHT;
  const state::AppState& app = cx.app;
  const float x0 = card.x0 + 14, x1 = card.x1 - 14, W = card.width();
  theme::caps(painter, {theme::HAlign::Left, theme::VAlign::Top}, "Move around", kCaps, p[Role::text_muted], {x0, y0 + 8});
  // The lessons take 40 in height whether they are three boxes or the single finished row, so the
  // card keeps its height when the last one is learned.
  const float t = y0 + 28, tb = t + 40;
  const std::array<bool, 3>& learned = app.nav_state.learned;
  const auto scheme = static_cast<std::uint8_t>(app.settings.mouse);
  if (!(learned[0] && learned[1] && learned[2])) {
    // Margins of 14 on both sides and two gaps of 6 make 40. A card 340 wide gets boxes of 100.
    const float b = (W - 40) / 3;
    for (std::size_t i = 0; i < 3; ++i) {
      const bool done = learned[i];
      const float bl = x0 + static_cast<float>(i) * (b + 6);
      const layout::Rect box{bl, t, bl + b, tb};
      // Fades the colours of a finished lesson and leaves those of an open one as they are.
      const auto tone = [&](Rgba8 c) { return done ? theme::scaled(c, kDone) : c; };
      painter.fill_rect(box, 8, done ? tone(p[Role::hover]) : p[Role::faint]);
      painter.stroke_rect(box, 8, 1, tone(p[Role::line]));
      const float m = (t + tb) / 2 - 14.5f;
      float tx = bl + 7;
      if (done) {
        icons::Icon{"s-ok"}.paint(painter, {tx, m + 1.5f, tx + 11, m + 12.5f}, tone(p[Role::ok]), std::nullopt, p);
        // The title moves over to make room for the tick; the gesture below keeps its place.
        tx += 15;
      }
      painter.text(tx, m, LESSONS[i].title, kSmallHeading, tone(p[Role::text]));
      painter.text(bl + 7, m + 15, gesture(i, learning.mouse, scheme), kSecondary, tone(p[Role::text_muted]));
    }
  } else {
    const layout::Rect row{x0, t, x1, tb};
    painter.fill_rect(row, 8, p[Role::faint]);
    painter.stroke_rect(row, 8, 1, p[Role::line]);
    const float my = (t + tb) / 2;
    icons::Icon{"s-ok"}.paint(painter, {x0 + 12, my - 5.5f, x0 + 23, my + 5.5f}, p[Role::ok], std::nullopt, p);
    // From here x works as a pen: text moves it on by the returned width, a keycap by its right
    // edge.
    float x = x0 + 29;
    x += text_mid(painter, x, my, "You can move around.", kDoneLine, p[Role::text]) + 6;
    x = cap(painter, "F", p, x, my).x1 + 4;
    x += text_mid(painter, x, my, "fits", kSecondary, p[Role::text_muted]) + 6;
    x += text_mid(painter, x, my, "\u00b7", kSecondary, p[Role::text_muted]) + 6;
    x = cap(painter, "\u21e70", p, x, my).x1 + 4;
    text_mid(painter, x, my, "goes home", kSecondary, p[Role::text_muted]);
  }
  const float y2 = tb + 12;
  painter.fill_rect({card.x0, y2, card.x1, y2 + 1}, 0, p[Role::line]);
  // The choices line is centred 16 below the divider, within the last stretch that card_height
  // allows for.
  const float cy = y2 + 16;
  const auto& pop = app.nav_state.start_pop;
  const std::string mouse = "Mouse: " + std::string(mouse_name(scheme));
  const Response m = dropdown(ui, painter, mouse, pop == StartPop::Mouse, p, x0, cy);
  float x = m.rect.x1 + 8;
  x += text_mid(painter, x, cy, "\u00b7", kSecondary, p[Role::text_muted]) + 8;
  const std::string keys = "Keys: " + std::string(keys_name(app.settings.keys == commands::KeysMode::Letters ? 0 : 1));
  const Response k = dropdown(ui, painter, keys, pop == StartPop::Keys, p, x, cy);
  // A press on the open dropdown closes it, and a press on the other one switches over. The state
  // holds a single value, so both cannot be open at once.
  if (m.clicked) out.push_back(nav(NavAction::SetStartPop{pop == StartPop::Mouse ? std::nullopt : std::optional(StartPop::Mouse)}));
  if (k.clicked) out.push_back(nav(NavAction::SetStartPop{pop == StartPop::Keys ? std::nullopt : std::optional(StartPop::Keys)}));
}

// The card's sections inside its own area.
void card_body(ImGuiContext& ui, Painter& painter, app::Cx& cx, viewport::CanvasMemory& canvas,
               const layout::Rect& card, std::span<const engine::files::Path> recent,
               std::span<const state::files::KeptRow> kept, bool assembly, std::vector<ac::Action>& out) {
  state::AppState& app = cx.app;
  const theme::Palette& p = cx.dark ? theme::DARK : theme::LIGHT;
  const float left = card.x0, right = card.x1, top = card.y0, W = card.width();
  // 5. The card.
  theme::paint_elevation(painter, card, p.elevation(3), 10);
  painter.fill_rect(card, 10, p[Role::card]);
  painter.stroke_rect(card, 10, 0.5f, p[Role::line]);
  // 6. Header.
  const float hy = top + 20;
  text_mid(painter, left + 14, hy, "Start something", kTitle, p[Role::text]);
  {
    // The 22 before the keycap hold the 12 wide icon with 6 on its left and 4 on its right, and 4
    // follow the cap. With "esc" 17 wide the button is 23 + 26 = 49.
    const float w = std::max(text_w(painter, "esc", theme::NUM_10_12_600) + 6, 16.0f) + 22 + 4;
    const layout::Rect b{right - 8 - w, hy - 12, right - 8, hy + 12};
    const Response r = chrome::controls::interact(b, "start-close");
    if (r.hovered) painter.fill_rect(b, 6, p[Role::hover]);
    icons::Icon{"t-close"}.paint(painter, {b.x0 + 6, hy - 6, b.x0 + 18, hy + 6}, p[Role::text_muted], std::nullopt, p);
    cap(painter, "esc", p, b.x0 + 22, hy);
    status::tooltip::show(r, {"Close", "New from Example\u2026 (\u21e7\u2318N) brings it back", std::string("esc")}, p);
    if (r.clicked) out.emplace_back(ac::DismissStartCard{});
  }
  // 7. Action rows.
  {
    struct Row {
      std::string_view key, label;
    };
    const std::array<Row, 3> rows{{{"\u2318N", "New Design"}, {"\u2318O", "Open\u2026"}, {"\u2325\u2318N", "New Assembly"}}};
    float x = left + 14;
    for (std::size_t i = 0; i < (assembly ? 3u : 2u); ++i) {
      const float cy = i == 2 ? top + 58 + 36 : top + 58;
      if (i == 2) x = left + 14;
      // From left to right: 8, the keycap, 6, the label and 8. The painting below follows the same
      // steps.
      const float w = cap_width(painter, rows[i].key) + 8 + 6 + text_w(painter, rows[i].label, kButton) + 8;
      const layout::Rect b{x, cy - 12, x + w, cy + 12};
      const Response r = chrome::controls::interact(b, "start-button" + std::to_string(i));
      painter.fill_rect(b, 6, r.hovered ? p[Role::hover] : p[Role::field]);
      painter.stroke_rect(b, 6, 1, p[Role::line]);
      const layout::Rect c = cap(painter, rows[i].key, p, b.x0 + 8, cy);
      text_mid(painter, c.x1 + 6, cy, rows[i].label, kButton, p[Role::text]);
      if (r.clicked) {
        if (i == 0) {
          // Of the three buttons, this one also queues the card's dismissal.
          out.push_back(nav(NavAction::NewDesign{}));
          out.emplace_back(ac::DismissStartCard{});
        } else if (i == 1) {
          out.push_back(file(fa::Open{}));
        } else {
          out.emplace_back(ac::NewAssembly{});
        }
      }
      x = b.x1 + 6;
    }
  }
  // The bottom of the buttons, 36 for each line. From here y0 is the running top edge, and each
  // section moves it past what it painted.
  float y0 = top + 40 + (assembly ? 72.0f : 36.0f);
  // 8. Recent.
  if (!recent.empty()) {
    theme::caps(painter, {theme::HAlign::Left, theme::VAlign::Top}, "Recent", kCaps, p[Role::text_muted], {left + 14, y0 + 8});
    for (std::size_t i = 0; i < recent.size(); ++i) {
      const float ry = y0 + 28 + 28 * static_cast<float>(i);
      const layout::Rect row{left + 6, ry, right - 6, ry + 28};
      const Response r = chrome::controls::interact(row, "recent" + std::to_string(i));
      if (r.hovered) painter.fill_rect(row, 8, p[Role::hover]);
      const std::string label = state::files::recent_label(app, recent[i]);
      // The name is cut to the row, so the tooltip gives it in full along with the file's path.
      const theme::Galley g = chrome::controls::elide(painter, label, kBody, p[Role::text], false, row.width() - 16);
      g.paint(painter, {left + 14, ry + 14 - g.size[1] / 2});
      status::tooltip::show(r, {label, engine::files::shown(recent[i]), std::nullopt}, p);
      if (r.clicked) out.push_back(file(fa::OpenFile{recent[i]}));
    }
    // A heading of 28 and 28 for each file: two files take 84, the same sum as in card_height.
    y0 += static_cast<float>(recent.size()) * 28 + 28;
  }
  // 9. Kept designs.
  if (!kept.empty()) {
    theme::caps(painter, {theme::HAlign::Left, theme::VAlign::Top}, "Designs kept on this computer", kCaps, p[Role::text_muted], {left + 14, y0 + 8});
    for (std::size_t i = 0; i < kept.size(); ++i) {
      const float ry = y0 + 28 + 40 * static_cast<float>(i), cy = ry + 20;
      // The right edge for the next link. It moves left as links are placed, and the title gets
      // what remains.
      float lx = right - 14;
      // Even numbers go to this link and odd ones to Open, so ids stay apart across rows: the
      // second design has kept2 and kept3.
      if (link(ui, painter, "Remove\u2026", "kept" + std::to_string(2 * i), p, lx, cy)) {
        out.push_back(file(fa::AskRemoveKept{kept[i].path}));
      }
      // Besides the text this skips the 2 that a link's box reaches out on each side, and a gap of
      // 12.
      lx -= text_w(painter, "Remove\u2026", kBody) + 4 + 12;
      // A design that was saved elsewhere has no Open link; its second line tells where it was
      // saved.
      if (!kept[i].saved) {
        if (link(ui, painter, "Open", "kept" + std::to_string(2 * i + 1), p, lx, cy)) {
          out.push_back(file(fa::OpenKept{kept[i].path}));
        }
        lx -= text_w(painter, "Open", kBody) + 4 + 12;
      }
      // The row's inside from left + 6 to 12 before the leftmost link's box, less 8 of padding on
      // each side.
      const float width = (lx + 2 - 12) - (left + 6) - 16;
      const theme::Galley title = chrome::controls::elide(painter, kept[i].name, kBody, p[Role::text], false, width);
      if (kept[i].saved) {
        const std::string place = "saved to " + *kept[i].saved;
        const theme::Galley second = chrome::controls::elide(painter, place, kSecondary, p[Role::text_muted], false, width);
        // Both lines are centred together, so the pair sits in the middle of the row even when
        // their heights differ.
        const float pair = title.size[1] + second.size[1];
        title.paint(painter, {left + 14, cy - pair / 2});
        second.paint(painter, {left + 14, cy - pair / 2 + title.size[1]});
      } else {
        title.paint(painter, {left + 14, cy - title.size[1] / 2});
      }
    }
    const float ly = y0 + 28 + 40 * static_cast<float>(kept.size());
    const float all_w = text_w(painter, "Open All", kBody);
    // A link is placed by its right edge, so the text's width is added to make this one start at
    // the left margin.
    if (link(ui, painter, "Open All", "kept-all", p, left + 14 + all_w, ly + 14)) out.push_back(file(fa::OpenAllKept{}));
    // The wrap width has to equal the one show measured the note with, or the sections below would
    // not fit the card's height.
    const theme::Galley note = theme::galley_wrapped(painter, kKeptNote, kSecondary, p[Role::text_muted], W - 28);
    note.paint(painter, {left + 14, ly + 28});
    y0 = ly + 28 + note.size[1];
  }
  // 10. Examples.
  theme::caps(painter, {theme::HAlign::Left, theme::VAlign::Top}, "Examples", kCaps, p[Role::text_muted], {left + 14, y0 + 8});
  const unsigned lit = app.nav_state.start_highlight;
  for (std::size_t i = 0; i < EXAMPLES.size(); ++i) {
    const float ry = y0 + 28 + 64 * static_cast<float>(i), mid = ry + 32;
    const layout::Rect row{left + 6, ry, right - 6, ry + 64};
    const Response r = chrome::controls::interact(row, "example" + std::to_string(i));
    // One number holds the highlight for pointer and keys, so a single row is lit at a time.
    const bool on = lit == i;
    if (on) painter.fill_rect(row, 8, p[Role::hover]);
    thumbnail(ui, painter, cx, i, {left + 10, mid - 28, left + 66, mid + 28});
    // The text of a lit row starts 10 higher to make room for the line with the return key.
    const float tt = mid - (on ? 25.5f : 15.5f);
    painter.text(left + 78, tt, EXAMPLES[i].first, kBold, p[Role::text]);
    const theme::Galley sub = theme::galley(painter, EXAMPLES[i].second, kSecondary, p[Role::text_muted]);
    sub.paint(painter, {left + 78, tt + 17});
    if (on) {
      const float ly = tt + 17 + sub.size[1] + 12;
      const layout::Rect c = cap(painter, "\u23ce", p, left + 78, ly);
      text_mid(painter, c.x1 + 5, ly, "Open a copy", kSecondary, p[Role::text_muted]);
    }
    // The pointer lights a row as it comes onto it; resting there it leaves the highlight to ↑ and ↓.
    if (r.entered && !on) out.push_back(nav(NavAction::HighlightExample{static_cast<unsigned>(i)}));
    if (r.clicked) out.push_back(nav(NavAction::OpenNamed{std::string(EXAMPLES[i].first)}));
  }
  // 11. Lessons and choices.
  lessons(ui, painter, cx, card, y0 + 28 + 192, viewport::start::learning(canvas), out);
}

}  // namespace

// The first column is for use without a mouse, and the mouse schemes follow from the second on.
// Scheme 1 reads column 2, and a scheme above 2 reads the last one. A lesson outside the table
// gives an empty text.
std::string_view gesture(std::size_t lesson, bool mouse, std::uint8_t scheme) {
  if (lesson >= LESSONS.size()) return {};
  const auto& w = LESSONS[lesson].words;
  return mouse ? w[1 + std::min<std::size_t>(scheme, 2)] : w[0];
}

// Limits the scheme in the same way as options_of, so the dropdown names the row that the pop-up
// marks.
std::string_view mouse_name(std::uint8_t scheme) { return MOUSE_SCHEMES[std::min<std::size_t>(scheme, 2)].name; }
std::string_view keys_name(std::uint8_t keys) { return KEY_MODES[keys == 0 ? 0 : 1].name; }

float card_width(std::uint8_t band) { return band == 2 ? 320.0f : 340.0f; }

// Adds up the sections in painting order; an empty list takes no space, not even for its heading.
// The 28s are headings and 192 is three examples of 64. With two recent files, nothing kept and no
// assembly button it is 84 + 76 + 28 + 192 + 28 + 40 + 12 + 32 + 6 = 498.
float card_height(const Sizes& s) {
  const float K = s.kept > 0 ? static_cast<float>(s.kept) * 40 + 28 + 28 + s.kept_note : 0.0f;
  const float R = s.recent > 0 ? static_cast<float>(s.recent) * 28 + 28 : 0.0f;
  const float A = s.assembly ? 72.0f : 36.0f;
  return K + R + (A + 40) + 28 + 192 + 28 + 40 + 12 + 32 + 6;
}

// show and arrows both ask this, so the arrow keys are not taken for a card that is switched off.
// A front document must exist, be unarmed and be in part or assembly mode.
bool would_show(const state::AppState& app) {
  const auto* doc = app.front_doc();
  return app.ui.start_card && doc != nullptr && !doc->armed &&
         (doc->mode == state::document::Mode::Part || doc->mode == state::document::Mode::Assembly);
}

// The card needs 16 free on both sides, so the view must be at least 352 wide in band 2 and 372
// otherwise. It stands on the bottom edge and grows upwards; the height is not checked, and its
// top can lie above the view.
std::optional<layout::Rect> card_rect(const layout::Rect& view, std::uint8_t band, float height) {
  const float W = card_width(band);
  if (view.width() < W + 32) return std::nullopt;
  const float left = view.x0 + 16, bottom = view.y1 - 16;
  return layout::Rect{left, bottom - height, left + W, bottom};
}

// The pop-up is 300 wide and ends 34 above the card's bottom, which keeps the choices line in
// sight. For a card from 16 to 356 the mouse pop-up spans 56 to 356 and the one for keys 168 to
// 468.
layout::Rect popup_rect(const layout::Rect& card, bool keys, float height) {
  const float px = (keys ? card.x1 + 112 : card.x1) - 300;
  const float bottom = card.y1 - 34;
  return {px, bottom - height, px + 300, bottom};
}

std::optional<unsigned> arrow_target(unsigned highlighted, int downs, int ups) {
  // No presses, or presses both ways, give nothing.
  if ((downs > 0) == (ups > 0)) return std::nullopt;
  // Several presses in one frame count as a single step. The sum is signed so that going up from 0
  // gives -1, which is then limited to 0, where an unsigned value would wrap around.
  const int to = static_cast<int>(highlighted) + (downs > 0 ? 1 : -1);
  return static_cast<unsigned>(std::clamp(to, 0, static_cast<int>(EXAMPLES.size()) - 1));
}

Response dropdown(ImGuiContext&, Painter& painter, std::string_view label, bool open, const theme::Palette& p, float x,
                  float centre_y) {
  // The extra 22 hold 6 before the label, a gap of 2, the arrow's 10 and 4 after it.
  const float w = text_w(painter, label, kBody) + 22;
  const layout::Rect b{x, centre_y - 12, x + w, centre_y + 12};
  // The id is taken from the part before the colon, so it stays the same when the chosen value
  // changes. A label without a colon is used whole.
  const std::string_view head = label.substr(0, label.find(':'));
  const Response r = chrome::controls::interact(b, "dd" + std::string(head));
  if (open || r.hovered) painter.fill_rect(b, 6, p[Role::field]);
  text_mid(painter, x + 6, centre_y, label, kBody, p[Role::text]);
  icons::Icon{"t-down"}.paint(painter, {b.x1 - 14, centre_y - 5, b.x1 - 4, centre_y + 5}, p[Role::text_muted],
                              std::nullopt, p);
  return r;
}

// The right argument is the edge of the text; the area that takes the pointer reaches 2 further on
// each side. The colour depends on hovering, so the text is painted after the interaction.
bool link(ImGuiContext&, Painter& painter, std::string_view text, std::string_view id, const theme::Palette& p,
          float right, float centre_y) {
  const theme::V2 size = painter.text_size(text, kBody);
  const layout::Rect b{right - size[0] - 2, centre_y - size[1] / 2 - 2, right + 2, centre_y + size[1] / 2 + 2};
  const Response r = chrome::controls::interact(b, id);
  painter.text(right - size[0], centre_y - size[1] / 2, text, kBody, r.hovered ? p[Role::accent_fill] : p[Role::accent]);
  return r.clicked;
}

void show(ImGuiContext& ui, const layout::Rect& view, app::Cx& cx, viewport::CanvasMemory& canvas) {
  state::AppState& app = cx.app;
  if (!would_show(app)) return;
  const std::uint8_t band = cx.bench.width_class;
  // Repeats the width test of card_rect so that a narrow view returns before file lists are
  // gathered and text is measured.
  if (view.width() < card_width(band) + 32) return;
  std::vector<ac::Action> out;
  // 2. Lessons done.
  const viewport::start::Learning learning = viewport::start::learning(canvas);
  for (std::uint8_t i = 0; i < 3; ++i) {
    // The flag in the state keeps a lesson from being marked again once the action has been
    // applied.
    if (learning.practice[i] >= kLearnedAt && !app.nav_state.learned[i]) out.push_back(nav(NavAction::MarkLearned{i}));
  }
  // 3. What the card lists.
  std::vector<engine::files::Path> recent = state::files::recent_files(app);
  // At most three recent files are listed, which also bounds the height of that section.
  if (recent.size() > 3) recent.resize(3);
  const std::vector<state::files::KeptRow> kept = state::files::kept_rows(app);
  // The button is offered exactly when the app does not hide its action, and the same answer goes
  // into the height and the painting.
  const bool assembly = !app.hides_action(ac::Action{ac::NewAssembly{}});
  // 4.-5. Its size and place.
  Sizes sizes{recent.size(), kept.size(), 0.0f, assembly};
  if (!kept.empty()) {
    // The note's height depends on where it wraps, so it is measured before the card can be
    // placed.
    sizes.kept_note = theme::galley_wrapped(cx.painter, kKeptNote, kSecondary, {}, card_width(band) - 28).size[1];
  }
  const auto card = card_rect(view, band, card_height(sizes));
  if (!card) return;
  // Only the window that takes the pointer is cut to the view; the body is still laid out on the
  // full card.
  const layout::Rect area{card->x0, std::max(card->y0, view.y0), card->x1, std::min(card->y1, view.y1)};
  // Position and size apply to the next window begun, so they have to come before Begin.
  ImGui::SetNextWindowPos({area.x0, area.y0});
  ImGui::SetNextWindowSize({area.width(), area.height()});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::Begin(CARD_WINDOW, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoScrollWithMouse |
                   ImGuiWindowFlags_NoFocusOnAppearing);
  // Both style changes are taken back right after Begin, so they affect this window and not the
  // pop-up.
  ImGui::PopStyleVar(2);
  // The area only takes the pointer (a window kept from coming to the front would lie under the window's
  // panels and never be hovered): the card is painted with the viewport, under the panels over it.
  card_body(ui, cx.painter, cx, canvas, *card, recent, kept, assembly, out);
  // The whole card is one control, under those it holds.
  chrome::controls::interact(*card, "start-card");
  ImGui::End();
  // Runs after the card's window has ended, so that the pop-up is not begun inside it.
  if (const auto pop = app.nav_state.start_pop) popup(ui, cx, canvas, *pop, *card, out);
  for (auto& a : out) app.queue_action(std::move(a));
}

// Moves the highlight by key. The checks come before any key is consumed, so presses stay
// available to others while the card does not want them.
void arrows(ImGuiContext& ui, app::Cx& cx, keys::Input& input) {
  const state::AppState& app = cx.app;
  if (!would_show(app)) return;
  const auto* doc = app.front_doc();
  // The document exists because would_show has checked it. A selection, text entry or a focused
  // tree each keep the arrows from the card.
  if (!doc->selection.empty() || ui.IO.WantTextInput || app.nav_state.tree_focused) return;
  // Presses with a modifier held are left alone.
  const auto plain = [](const keys::Mods& m) { return !m.any(); };
  // Both directions are consumed before they are weighed, so opposite presses that cancel out are
  // used up as well.
  const int downs = input.consume(keys::Key::Down, plain);
  const int ups = input.consume(keys::Key::Up, plain);
  if (const auto to = arrow_target(app.nav_state.start_highlight, downs, ups)) {
    cx.app.queue_action(nav(NavAction::HighlightExample{*to}));
  }
}

}  // namespace tarnel_fe::navigator::start
