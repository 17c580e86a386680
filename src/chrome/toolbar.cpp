// The toolbar: leading area, navigator toggle, name or naming field, search, agent chip, Cancel and Done.
#include "tarnel_fe/chrome/toolbar.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "tarnel_fe/app.hpp"
#include "tarnel_fe/chrome/controls.hpp"
#include "tarnel_fe/chrome/memory.hpp"
#include "tarnel_fe/chrome/palette.hpp"
#include "tarnel_fe/icons.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/props/fields/value.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/files/saving.hpp"
#include "tarnel_fe/state/readout.hpp"
#include "tarnel_fe/status/tooltip.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"
#include "tarnel_fe/widgets.hpp"

namespace tarnel_fe::chrome::toolbar {
namespace {

namespace ac = state::action;
namespace fa = state::files;
using layout::Rect;
using theme::Painter;
using theme::Rgba8;
using theme::Role;

constexpr theme::TypeStyle AGENT_LABEL = theme::SANS_12_15_500;
constexpr theme::TypeStyle SMALL_LABEL = theme::SANS_11_14_400;
constexpr theme::TypeStyle DOC_TITLE = theme::SANS_13_16_600;
constexpr theme::TypeStyle FIELD_TEXT = theme::SANS_13_16_400;
// Used only to measure the search shortcut, so that show can size its keycap before painting it.
constexpr theme::TypeStyle KEYCAP_MEASURE{10, 12, 400, theme::Face::Sans};
// Time for a whole fade between 0 and 1. It divides the frame time, so it must stay above zero.
constexpr float FADE_SECONDS = 0.2f;
// The window buttons' colours and rim.
constexpr std::size_t CLOSE_SLOT = 113, MINIMISE_SLOT = 114, ZOOM_SLOT = 115, RIM_SLOT = 116;
// These two are display text for tooltips, badges and the search keycap; no key press is matched
// against them here.
constexpr std::string_view NAV_KEY = "\u2303\u2318S";
constexpr std::string_view SEARCH_KEY = "\u2318K";

// What the toolbar remembers from frame to frame, held per ImGui context. A frame of -1 means
// nothing has been painted yet, which painted() answers with an empty list.
struct Kept {
  std::vector<Painted> painted;
  int frame = -1;
  // "commit": the commit group's fade, 0 … 1.
  float commit = 0;
  // "document-name-field": the kind of request the typed text (the state's name entry) was started for.
  std::optional<fa::TitleMode> field;
  // Frames still asked for while the field takes the keyboard: keys typed at once reach it.
  int focusing = 0;
};

float width_of(Painter& painter, std::string_view text, const theme::TypeStyle& style) {
  return text.empty() ? 0.0f : painter.text_size(text, style)[0];
}

// The width of the text elided to at most `room`.
float elided_width(Painter& painter, std::string_view text, const theme::TypeStyle& style, float room) {
  // Room can be negative here, because plan derives it from whatever is left on a narrow toolbar.
  // Such text counts as zero wide and is never passed to elide.
  if (room <= 0 || text.empty()) return 0;
  return controls::elide(painter, text, style, {}, true, room).size[0];
}

// Centres vertically only: x is the left edge of the text and mid the height its middle sits on.
void centred(Painter& painter, const theme::Galley& g, float x, float mid) { g.paint(painter, {x, mid - g.size[1] / 2}); }

// Every colour painted through it is scaled by the opacity.
class Faded final : public Painter {
 public:
  // The wrapped painter is borrowed, so it must outlive this one. Opacity is clamped, so a value
  // outside 0 to 1 cannot push colours out of range.
  Faded(Painter& inner, float opacity) : inner_(inner), k_(std::clamp(opacity, 0.0f, 1.0f)) {}
  float pixels_per_point() const override { return inner_.pixels_per_point(); }
  std::uintptr_t font_key() const override { return inner_.font_key(); }
  void mesh(const viewport::renderer::Mesh& m) override {
    // The mesh arrives const and carries its colours per vertex, so the scaling needs a copy; the
    // caller's mesh stays as it was.
    viewport::renderer::Mesh copy = m;
    for (auto& v : copy.vertices) v.colour = f(v.colour);
    inner_.mesh(copy);
  }
  theme::V2 text_size(std::string_view t, const theme::TypeStyle& s) override { return inner_.text_size(t, s); }
  void text(float x, float y, std::string_view t, const theme::TypeStyle& s, Rgba8 c) override { inner_.text(x, y, t, s, f(c)); }
  void text_up(float x, float y, std::string_view t, const theme::TypeStyle& s, Rgba8 c) override {
    inner_.text_up(x, y, t, s, f(c));
  }
  viewport::renderer::FontMetrics metrics(const theme::TypeStyle& s) override { return inner_.metrics(s); }
  void fill_rect(const Rect& r, float radius, Rgba8 c) override { inner_.fill_rect(r, radius, f(c)); }
  void stroke_rect(const Rect& r, float radius, float w, Rgba8 c) override { inner_.stroke_rect(r, radius, w, f(c)); }
  // An elevation is given by level and has no colour to scale, so it goes through unfaded.
  void elevation(const Rect& r, int level, float radius) override { inner_.elevation(r, level, radius); }
  void disc(float x, float y, float r, Rgba8 c) override { inner_.disc(x, y, r, f(c)); }
  void ring(float x, float y, float r, float w, Rgba8 c) override { inner_.ring(x, y, r, w, f(c)); }
  void polyline(std::span<const theme::V2> p, bool closed, float w, Rgba8 c) override { inner_.polyline(p, closed, w, f(c)); }
  void convex(std::span<const theme::V2> p, Rgba8 c) override { inner_.convex(p, f(c)); }
  void icon(std::string_view name, const Rect& r, Rgba8 c, Rgba8 b) override { inner_.icon(name, r, f(c), f(b)); }

 private:
  Rgba8 f(Rgba8 c) const { return theme::scaled(c, k_); }
  Painter& inner_;
  float k_;
};

// The right and bottom edges count as outside: for a box from 100 to 200, a press at x = 200 is
// outside and one at x = 100 is inside. Only the frame in which the button goes down counts, not a
// button being held.
bool pressed_outside(const Rect& r) {
  if (!ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !ImGui::IsMouseClicked(ImGuiMouseButton_Right)) return false;
  const ImVec2 at = ImGui::GetIO().MousePos;
  return !(at.x >= r.x0 && at.x < r.x1 && at.y >= r.y0 && at.y < r.y1);
}

bool pressed_key(const keys::Gui& gui, keys::Key key) {
  return std::ranges::any_of(gui.input.events, [&](const keys::Event& e) {
    // Repeats are ignored, so a key still held from an earlier action does not count as a new
    // press.
    return e.kind == keys::Event::Kind::Press && e.key == key && !e.repeat;
  });
}

// The naming field in the plan's box: the edit text in the state's name entry, its focus and what leaving it
// queues.
void naming_field(const Plan& at, std::string_view hint, app::Cx& cx, keys::Gui& gui, Kept& kept,
                  const theme::Palette& p) {
  state::AppState& app = cx.app;
  fa::Files& files = app.files;
  Painter& painter = cx.painter;
  // The title request, the design rect and the box are all dereferenced unchecked. show calls this
  // only while a request is set, and plan fills both rects whenever a hint is given.
  const std::string& request = *files.title_field;
  const fa::TitleMode kind = files.title_mode;
  // A request is fresh on its first frame, when its kind changes, or when the entry was cleared
  // meanwhile. Only then is the edit text seeded from the request; doing it every frame would wipe
  // out what is being typed.
  const bool fresh = !kept.field || *kept.field != kind || !app.name_entry;
  if (fresh) app.name_entry = request;
  std::string& text = *app.name_entry;

  const float x = at.design->x0 + 6.0f;
  centred(painter, controls::elide(painter, hint, SMALL_LABEL, p[Role::text_muted], true, at.hint_room), x, at.mid);
  const Rect inner = props::fields::field_box(painter, *at.box, false, files.title_open, p);
  const float cy = (inner.y0 + inner.y1) / 2;
  // The text row is 16 high, hence the 8 above the centre. The padding below makes the widget
  // match: a font size of 13 gives a padding of 1.5, and 13 + 2 × 1.5 = 16.
  ImGui::SetCursorScreenPos({inner.x0, cy - 8.0f});
  // The toolkit's own frame is made transparent and borderless, since the field's look comes from
  // field_box.
  ImGui::PushStyleColor(ImGuiCol_FrameBg, 0u);
  ImGui::PushStyleColor(ImGuiCol_Text, viewport::renderer::imgui_colour(p[Role::text]));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {0, (16.0f - ImGui::GetFontSize()) / 2});
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
  ImGui::SetNextItemWidth(inner.width());
  const bool take_focus = fresh && files.title_open;
  // ImGui applies this to the next widget submitted, so it has to stay ahead of the InputText.
  if (take_focus) ImGui::SetKeyboardFocusHere(0);
  // One widget per kind of request: a new request never goes on with the text the toolkit holds for the last.
  ImGui::PushID(static_cast<int>(kind));
  ImGui::InputText("##document-name", &text, ImGuiInputTextFlags_AutoSelectAll);
  ImGui::PopID();
  // The item queries from here on refer to the last submitted widget, so nothing else may be
  // submitted between the InputText and the last of them.
  const ImGuiID id = ImGui::GetItemID();
  const bool active = ImGui::IsItemActive();
  bool left = ImGui::IsItemDeactivated();
  const bool gained = ImGui::IsItemActivated();
  // Up to three further repaints are asked for, counting 3, 2, 1. The line after this sets the
  // count to zero as soon as the widget is active, so the repaints stop early once focus has
  // arrived.
  if (take_focus) kept.focusing = 3;
  if (active) kept.focusing = 0;
  if (kept.focusing > 0) {
    --kept.focusing;
    cx.frame.repaint = true;
  }
  const bool clicked = ImGui::IsItemClicked();
  const bool hovered = ImGui::IsItemHovered();
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(2);
  // A Return or Esc the toolkit missed (pressed and let go between two frames) still ends the typing.
  const bool esc = pressed_key(gui, keys::Key::Escape);
  if (!left && active && (esc || pressed_key(gui, keys::Key::Enter))) {
    // The toolkit still holds the field active here, so it is released by hand and then treated
    // like any other way of leaving.
    ImGui::ClearActiveID();
    left = true;
  }
  // Being activated wins over being left, and the fresh frame is kept out. Once the text differs
  // from the request, a click only places the caret, so a half-typed name is not selected whole
  // and lost to the next key.
  if (!fresh && (gained || (clicked && text == request))) {
    // A click into the name not yet changed selects all of it again.
    if (ImGuiInputTextState* state = ImGui::GetInputTextState(id); state != nullptr && !gained) state->SelectAll();
    files.title_open = true;
  } else if (left) {
    // Esc drops the request; leaving in any other way, such as Return or a click elsewhere,
    // commits the text as it stands.
    if (esc) app.queue_action(ac::File{fa::act::CancelName{}});
    else app.queue_action(ac::File{fa::act::CommitName{text}});
  } else if (!fresh && !files.title_open && ImGui::GetActiveID() != id) {
    controls::Response r;
    r.hovered = hovered;
    r.rect = *at.box;
    status::tooltip::show(r, {std::string(hint), "Click to name it \u00b7 esc keeps \u201c" + request + "\u201d", {}}, p);
    // Esc is claimed on every frame the field waits like this, and esc_taken is asked only after
    // the claim.
    keys::claim_esc(gui);
    if (pressed_outside(*at.box) || keys::esc_taken(gui)) app.queue_action(ac::File{fa::act::CancelName{}});
  }
  // Recorded last, because the fresh test above compares against the kind of the previous frame.
  kept.field = kind;
}

// Here x is the centre of the mark and not its left edge, so the mark covers x - 10 to x + 10.
void agent_mark(Painter& painter, float x, float mid, const theme::Palette& p) {
  const Rgba8 ink = theme::scaled(p[Role::on_agent], 0.95f);
  painter.disc(x, mid, 10.0f, p[Role::agent]);
  painter.ring(x, mid, 6.025f, 1.25f, ink);
  painter.disc(x, mid, 3.4f, ink);
}

}  // namespace

// The title matters only for the last case: "Bracket" gives "Rename Bracket". Any kind other than
// the two tested ends up there.
std::string hint_of(state::files::TitleMode kind, std::string_view title) {
  if (kind == state::files::TitleMode::SaveAs) return "Save As";
  if (kind == state::files::TitleMode::Retitle) return "Name the new assembly";
  return "Rename " + std::string(title);
}

// An 18 by 18 square centred on the control, whatever the control's width: one from 78 to 106 gets
// a badge from 83 to 101.
Rect badge_at(const Rect& control, float mid) {
  const float x = (control.x0 + control.x1) / 2;
  return {x - 9.0f, mid - 9.0f, x + 9.0f, mid + 9.0f};
}

// Works out every rect of the toolbar and paints nothing; the painter serves only to measure text.
// The right group is placed first, then the name gets what is left after reserving space for
// search, and search takes the remainder. show paints from the result, so sizes changed here must
// be changed there too.
Plan plan(Painter& painter, const Rect& rect, const Facts& facts) {
  Plan out;
  const float L = rect.x0, R = rect.x1 - 12.0f;
  const float mid = out.mid = (rect.y0 + rect.y1) / 2;
  const auto control = [&](float x0, float x1) { return Rect{x0, mid - 14.0f, x1, mid + 14.0f}; };
  if (facts.chrome == Kind::InWindow) out.menus = control(L + 12.0f, L + 60.0f);
  // The navigator starts at 78 in every kind of chrome. That clears the menus control, which ends
  // at 60, and the painted window buttons, the last of which ends at 65 + 7 = 72.
  out.navigator = control(L + 78.0f, L + 106.0f);
  const bool wide = facts.band >= 1;
  // From band 1 up the space is reserved even without a command, so the agent chip and search do
  // not shift when one starts or ends. show paints the buttons only if there is a commit as well.
  if (facts.command || wide) out.commit = control(R - 224.0f, R);
  if (facts.labs) {
    // In the wide case 249 leaves a gap of 25 before the commit group, with the divider from 237
    // to 236 in its middle, 12 clear on each side. In band 0 with a command the gap is 8 and there
    // is no divider.
    const float right = wide ? R - 249.0f : facts.command ? R - 232.0f : R;
    const float width = facts.band <= 2 ? 36.0f : 148.0f;
    // The chip is dropped when it would come closer than 8 to the navigator, which ends at L +
    // 106.
    if (right - width >= L + 114.0f) out.agent = control(right - width, right);
  }
  out.divider = wide && out.agent.has_value();
  const float limit = out.agent ? out.agent->x0 : (facts.band == 0 && !facts.command ? R : R - 224.0f);
  out.end = limit - 8.0f;
  const bool broad = facts.band >= 3;
  // What the name may use once search has its least width, 200 or 28, and a gap of 8. With L = 0,
  // R = 988, band 3 and no chip, the limit is 764, the end 756, and the room 756 - 200 - 8 - 114 =
  // 434.
  out.room = out.end - (broad ? 200.0f : 28.0f) - 8.0f - (L + 114.0f);
  const float A = out.room;
  float after = L + 114.0f;
  if (facts.hint) {
    out.hint_room = std::min(0.4f * A, 140.0f);
    out.hint_width = elided_width(painter, *facts.hint, SMALL_LABEL, out.hint_room);
    const float x0 = L + 120.0f + out.hint_width + 6.0f;
    // The box takes the room beside the hint, within 64 to 200. With a room of 434 and a hint 60
    // wide, 362 is cut to 200 and the box runs from 186 to 386. The minimum holds even when the
    // room is smaller, since a naming request must always get a box.
    out.box = Rect{x0, mid - 12.0f, x0 + std::clamp(A - 6.0f - out.hint_width - 6.0f, 64.0f, 200.0f), mid + 12.0f};
    out.design = Rect{L + 114.0f, mid - 12.0f, out.box->x1, mid + 12.0f};
    after = out.box->x1;
  } else if (A >= 44.0f) {
    out.title_room = std::min(A - 12.0f, 140.0f);
    out.title_width = elided_width(painter, facts.title, DOC_TITLE, out.title_room);
    // The title is served first and the place gets the rest, up to 240. With less than 80 left the
    // place is omitted altogether. A place_room above zero is what tells the span below, and show,
    // to include it.
    const float place_room = std::min(A - 12.0f - out.title_width - 4.0f, 240.0f);
    if (place_room >= 80.0f && !facts.place.empty()) {
      out.place_room = place_room;
      // The dash is measured along with the place because show paints the same joined string; the
      // two must stay alike or the span will not fit the text.
      out.place_width = elided_width(painter, "\u2014 " + std::string(facts.place), SMALL_LABEL, place_room);
    }
    const float span = out.title_width + 12.0f + (out.place_room > 0 ? out.place_width + 4.0f : 0.0f);
    out.design = control(L + 114.0f, L + 114.0f + span);
    after = out.design->x1;
  }
  const float S = after + 8.0f, E = out.end;
  // Search fills the whole gap when at least 200 wide; otherwise it shrinks to a 28 wide button
  // against the right end. From band 3 up there is no button form, so a gap below 200 means no
  // search at all.
  if (E - S >= 200.0f) {
    out.search = control(S, E);
    out.wide_search = true;
  } else if (!broad && S <= E - 28.0f) {
    out.search = control(E - 28.0f, E);
  }
  return out;
}

void show(ImGuiContext& ui, const Rect& rect, app::Cx& cx, keys::Gui& gui) {
  // Written as a negation so that a NaN height returns too. Nothing is recorded on this path, so
  // painted() soon reports an empty list.
  if (!(rect.height() > 0)) return;
  ImGui::SetCurrentContext(&ui);
  state::AppState& app = cx.app;
  Painter& painter = cx.painter;
  const theme::Palette& p = cx.dark ? theme::DARK : theme::LIGHT;
  Kept& kept = memory::kept<Kept>(ui);
  std::vector<Painted> list;
  std::vector<controls::RevealItem> badges;
  // Clicks are gathered here and queued once painting is done. naming_field queues its own actions
  // directly, so those go in ahead of these.
  std::vector<ac::Action> queued;

  const state::document::Document* front = app.front_doc();
  const std::optional<state::readout::Commit> commit = state::readout::commit(app);
  const bool naming = app.files.title_field.has_value() && front != nullptr;
  // Clearing both while no naming is under way makes the next request count as fresh, even one of
  // the same kind as the last.
  if (!naming) {
    kept.field.reset();
    app.name_entry.reset();
  }
  const std::string title = front != nullptr ? front->name : std::string();
  const std::string place = front != nullptr ? fa::design_place(app) : std::string();
  const std::string hint = naming ? hint_of(app.files.title_mode, title) : std::string();
  Facts facts;
  facts.chrome = cx.chrome;
  facts.band = cx.bench.width_class;
  facts.command = commit.has_value();
  facts.labs = app.labs;
  facts.title = title;
  facts.place = place;
  if (naming) facts.hint = hint;
  const Plan at = plan(painter, rect, facts);
  const float mid = at.mid, L = rect.x0, R = rect.x1 - 12.0f;
  const bool palette_open = app.ui.palette_query.has_value();

  // 1. Leading area.
  if (at.menus) {
    const Rect b = *at.menus;
    const controls::Response r = controls::interact(b, "menus");
    if (app.ui.app_menu || r.hovered) painter.fill_rect(b, 6.0f, p[Role::weak_fill]);
    const float cx0 = L + 28.0f;
    const std::array<theme::V2, 4> diamond = {theme::V2{cx0, mid - 6.0f}, theme::V2{cx0 + 6.0f, mid},
                                              theme::V2{cx0, mid + 6.0f}, theme::V2{cx0 - 6.0f, mid}};
    painter.convex(diamond, p[Role::text]);
    icons::Icon{"t-down"}.paint(painter, {L + 38.0f, mid - 6.0f, L + 50.0f, mid + 6.0f}, p[Role::text_muted],
                                std::nullopt, p);
    // No tooltip while the menu is open.
    if (!app.ui.app_menu) status::tooltip::show(r, {"Menus", "File, Edit, View and every other menu", {}}, p);
    if (r.clicked) queued.push_back(ac::ToggleAppMenu{});
    list.push_back({"menus", b});
  } else if (cx.chrome == Kind::Painted) {
    const std::array<std::pair<float, std::size_t>, 3> lights = {
        std::pair{19.0f, CLOSE_SLOT}, std::pair{42.0f, MINIMISE_SLOT}, std::pair{65.0f, ZOOM_SLOT}};
    // The discs are only painted: no control is registered for them and they do not join the
    // painted list.
    for (const auto& [dx, slot] : lights) {
      painter.disc(L + dx, mid, 7.0f, p.slot(slot));
      painter.ring(L + dx, mid, 6.75f, 0.5f, p.slot(RIM_SLOT));
    }
  }

  // 2. Navigator toggle.
  {
    // In a narrow window the navigator is a drawer with its own open flag, so the tooltip has to
    // read that one.
    const bool shown = app.ui.narrow ? app.nav_state.drawer_open : app.ui.navigator_shown;
    const controls::Response r = controls::tool_button(painter, at.navigator, "nav-toggle", "t-sidebar-left", false, p);
    status::tooltip::show(r, {shown ? "Hide Navigator" : "Show Navigator", "", std::string(NAV_KEY)}, p);
    if (r.clicked) queued.push_back(ac::ToggleNavigator{});
    badges.push_back({badge_at(at.navigator, mid), std::string(NAV_KEY)});
    list.push_back({"navigator", at.navigator});
  }

  // 3. Right group: Cancel and Done, the divider, the agent chip.
  const float dt = ImGui::GetIO().DeltaTime;
  // At 60 frames a second each frame moves this by about 0.083, so a full fade takes 12 frames. It
  // falls while there is no commit, though the group is then not painted; a command that starts
  // again soon after resumes from the value reached.
  kept.commit = std::clamp(kept.commit + (commit ? dt : -dt) / FADE_SECONDS, 0.0f, 1.0f);
  if (at.commit && commit) {
    Faded faded(painter, kept.commit);
    const bool keys_shown = !gui.typing;
    // The views returned point into the strings of commit, which lives until show returns. While
    // the user is typing, no shortcut is given out.
    const auto key_of = [&](const std::optional<std::string>& k) {
      return keys_shown && k ? std::optional<std::string_view>(*k) : std::nullopt;
    };
    // Cancel is 104 wide, the gap 8 and Done 112, which add up to the 224 that plan reserves.
    const Rect back{R - 224.0f, mid - 14.0f, R - 120.0f, mid + 14.0f};
    const Rect done{R - 112.0f, mid - 14.0f, R, mid + 14.0f};
    const controls::Response c =
        controls::push_button(faded, back, "commit-back", "Cancel", key_of(commit->discard_key), false, std::nullopt, p);
    status::tooltip::show(c, {"Cancel", commit->discard, key_of(commit->discard_key) ? commit->discard_key : std::nullopt}, p);
    if (c.clicked) queued.push_back(commit->action);
    // A blocked Done is drawn dimmed and still takes its click: the dispatcher says why.
    controls::Response d;
    if (commit->blocked) {
      // The click is read from this control under its own id; the response of the button painted
      // next is dropped.
      d = controls::interact(done, "commit-primary-blocked");
      controls::push_button(faded, done, "commit-primary", "Done", key_of(commit->done_key), true, p[Role::panel], p);
    } else {
      d = controls::push_button(faded, done, "commit-primary", "Done", key_of(commit->done_key), true, std::nullopt, p);
    }
    status::tooltip::show(d, {"Done", commit->done, key_of(commit->done_key) ? commit->done_key : std::nullopt}, p);
    if (d.clicked) queued.push_back(ac::Done{});
    list.push_back({"commit", *at.commit});
  }
  if (at.divider) painter.fill_rect({R - 237.0f, mid - 12.0f, R - 236.0f, mid + 12.0f}, 0, p[Role::line]);
  if (at.agent) {
    const Rect chip = *at.agent;
    const controls::Response r = controls::interact(chip, "agent");
    if (r.hovered) painter.fill_rect(chip, 14.0f, p[Role::weak_fill]);
    painter.stroke_rect(chip, 14.0f, 1.0f, p[Role::line]);
    // plan makes the chip either 36 or 148 wide, so any threshold between the two tells whether
    // there is room for the words.
    const bool wide = chip.width() > 100.0f;
    const float mark = wide ? chip.x0 + 14.0f : (chip.x0 + chip.x1) / 2;
    agent_mark(painter, mark, mid, p);
    if (wide) {
      const theme::Galley agent = theme::galley(painter, "Agent", AGENT_LABEL, p[Role::text]);
      centred(painter, agent, mark + 17.0f, mid);
      centred(painter, theme::galley(painter, "\u00b7 Idle", SMALL_LABEL, p[Role::text_muted]),
              mark + 17.0f + agent.size[0] + 7.0f, mid);
    }
    const ac::Action terminal = ac::Terminal{state::terminal::Toggle{}};
    // When the terminal action is hidden, the tooltip loses its shortcut and a click queues a
    // not-yet notice in place of the toggle.
    const bool hidden = app.hides_action(terminal);
    status::tooltip::show(r, {"Agent \u00b7 Idle", "", hidden ? std::nullopt : std::optional<std::string>("\u2303`")}, p);
    if (r.clicked) queued.push_back(hidden ? ac::Action{ac::NotYet{"The agent's threads"}} : terminal);
    list.push_back({"agent", chip});
  }

  // 4. The name, or the naming field.
  if (naming) {
    naming_field(at, hint, cx, gui, kept, p);
    list.push_back({"design", *at.design});
  } else if (at.design) {
    const float x = L + 120.0f;
    const theme::Galley t = controls::elide(painter, title, DOC_TITLE, p[Role::text], true, at.title_room);
    centred(painter, t, x, mid);
    if (at.place_room > 0) {
      centred(painter,
              controls::elide(painter, "\u2014 " + place, SMALL_LABEL, p[Role::text_muted], true, at.place_room),
              x + at.title_width + 4.0f, mid);
    }
    // Without a front document the title is empty, yet plan can still give a design rect, 12 wide:
    // 0 for the text plus 12 of padding.
    const controls::Response r = controls::interact(*at.design, "design", false);
    status::tooltip::show(r, {title, front != nullptr ? fa::design_tip(app, front->id) : std::string(), {}}, p);
    list.push_back({"design", *at.design});
  }

  // 5. Search.
  if (at.search) {
    const Rect s = *at.search;
    // Passed on in both forms of search, whether or not the palette is open.
    palette::set_search_rect(ui, s);
    const std::string tip = app.labs ? "Search commands, or ask" : "Search commands";
    controls::Response r;
    if (at.wide_search) {
      r = controls::interact(s, "search");
      // The outline goes first so that the fill covers whatever part of it falls inside the box.
      if (palette_open) painter.stroke_rect(s, 6.0f, 2.0f, p[Role::accent]);
      painter.fill_rect(s, 6.0f, palette_open ? p[Role::field] : p[Role::weak_fill]);
      icons::Icon{"t-search"}.paint(painter, {s.x0 + 8.0f, mid - 7.5f, s.x0 + 23.0f, mid + 7.5f}, p[Role::text_muted],
                                    std::nullopt, p);
      // The cap is at least 16 wide and the query ends 6 before it. For a search from 234 to 756
      // and a text of 30, the cap is 36 and starts at 716, leaving the query 263 to 710, which is
      // 447.
      const float cap = std::max(16.0f, width_of(painter, SEARCH_KEY, KEYCAP_MEASURE) + 6.0f);
      const float cap_left = s.x1 - 4.0f - cap;
      const std::string shown = palette_open && !app.ui.palette_query->empty() ? *app.ui.palette_query
                                : app.labs                                     ? "Search or ask"
                                                                               : "Search";
      const float tx = s.x0 + 29.0f;
      centred(painter,
              controls::elide(painter, shown, FIELD_TEXT, palette_open ? p[Role::text] : p[Role::text_muted], true,
                              cap_left - 6.0f - tx),
              tx, mid);
      widgets::keycap_min(painter, {std::string(SEARCH_KEY), ""}, widgets::CapKind::Small, p, cap_left, mid, 16.0f);
    } else {
      r = controls::tool_button(painter, s, "search", "t-search", palette_open, p);
      // Only the button form needs a badge, as the wide form already shows its shortcut in the
      // keycap.
      badges.push_back({badge_at(s, mid), std::string(SEARCH_KEY)});
    }
    status::tooltip::show(r, {tip, "", std::string(SEARCH_KEY)}, p);
    if (r.clicked) queued.push_back(ac::OpenPalette{});
    list.push_back({"search", s});
  }

  // The window's drag area under every control (kind 0): a double click zooms the window.
  if (cx.chrome == Kind::Native) {
    const controls::Response r = controls::interact(rect, "toolbar-drag");
    if (r.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) queued.push_back(ac::Window{ac::WindowCommand::Zoom});
  }

  // 6-7. The painted list and the ⌘-layer badges.
  kept.painted = std::move(list);
  // Stamped together with the list so that painted() can tell a current list from a stale one.
  kept.frame = ui.FrameCount;
  // Painted after all the controls, so the badges lie on top of them.
  if (app.cmd_layer) controls::paint_badges(painter, badges, p);
  for (ac::Action& a : queued) app.queue_action(std::move(a));
}

std::vector<Painted> painted(ImGuiContext& ui) {
  const Kept& kept = memory::kept<Kept>(ui);
  // The list counts for the frame that painted it and the one after: stamped at frame 10, it is
  // returned at 10 and 11 and is empty from 12 on. So a caller running before show still gets the
  // previous frame's list.
  if (kept.frame < 0 || kept.frame + 1 < ui.FrameCount) return {};
  return kept.painted;
}

}  // namespace tarnel_fe::chrome::toolbar
