// The start page on a headless toolkit: the card's height and width rules, its place in a 1440 × 900 window,
// ↑ and ↓, the lessons ticking off, the gesture words after a mouse scheme is chosen, the two dropdowns and
// their pop-ups, and requested clicks on its buttons.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "support/chrome_rig.hpp"
#include "support/fe_files.hpp"
#include "support/temp_dir.hpp"
#include "tarnel_fe/app.hpp"
#include "tarnel_fe/chrome/controls.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/model/model.hpp"
#include "tarnel_fe/navigator/actions.hpp"
#include "tarnel_fe/navigator/start.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/files/act.hpp"
#include "tarnel_fe/theme.hpp"
#include "tarnel_fe/viewport/frame.hpp"

namespace {

namespace st = tarnel_fe::navigator::start;
namespace na = tarnel_fe::navigator::actions;
namespace ac = tarnel_fe::state::action;
namespace vr = tarnel_fe::viewport::renderer;
namespace keys = tarnel_fe::keys;
using NA = na::NavAction;
using tarnel_fe::chrome_testing::ChromePainter;
using tarnel_fe::chrome_testing::HeadlessToolkit;
using tarnel_fe::layout::Rect;
using tarnel_fe::state::AppState;

// Drives the start page through its real drawing code on a toolkit with no window, then checks
// what was painted and which actions were queued. The first tests call the page's pure rules
// directly: sizes, arrow steps and wording. The rest share one rig, where a frame call empties the
// queue and the recorded paint, draws the page and hands back a copy of the queue. Nothing in that
// queue touches the application state until the test runs it, so a test that wants to see an
// effect runs the list and then draws another frame.
ac::Action nav(NA a) { return ac::Action{ac::Nav{std::move(a)}}; }

TEST(StartPage, CardHeightAndWidthRules) {
  struct Case {
    // The order is recent files listed, kept designs, the note's height, and a switch whose false
    // setting takes 36 points off the base of 450.
    st::Sizes sizes;
    float height;
  };
  // Recent files cost a 28-point heading plus 28 a row, so three give 450 + 28 + 84 = 562 and one
  // gives 56. Two kept designs cost 2 × 40 for the rows and 56 for the heading and the Open All
  // line, and the note adds its own 30.
  const Case cases[] = {
      {{0, 0, 0, true}, 450},
      // Five recent files list three.
      {{3, 0, 0, true}, 562},
      {{0, 0, 0, false}, 414},
      {{1, 2, 30, true}, 450 + 56 + 80 + 56 + 30},
  };
  for (const Case& c : cases) EXPECT_EQ(st::card_height(c.sizes), c.height);
  // The viewport must hold the card and 32 more: 340 outside band 2, 320 in it.
  struct Width {
    float width;
    std::uint8_t band;
    bool shows;
  };
  // The pairs sit one point either side of the limit: 340 + 32 = 372 for bands 1, 3 and 4, and 320
  // + 32 = 352 for band 2.
  for (const Width w : {Width{371, 3, false}, Width{372, 3, true}, Width{371, 1, false}, Width{372, 4, true},
                        Width{351, 2, false}, Width{352, 2, true}}) {
    EXPECT_EQ(st::card_rect({0, 0, w.width, 600}, w.band, 450).has_value(), w.shows) << w.width << " " << +w.band;
  }
  // The card hangs from the canvas's lower left corner, 16 points in: x0 is 257 + 16 = 273, the
  // bottom is 824 − 16 = 808, and the top follows from the height, 808 − 450 = 358.
  const auto card = st::card_rect({257, 72, 1183, 824}, 4, 450);
  ASSERT_TRUE(card);
  EXPECT_EQ(*card, (Rect{273, 358, 613, 808}));
  // The pop-up shares the card's right edge at 613 and ends 34 above its bottom, at 774, so a
  // height of 200 puts its top at 574. The second kind starts further right, at 425.
  EXPECT_EQ(st::popup_rect(*card, false, 200), (Rect{313, 574, 613, 774}));
  EXPECT_EQ(st::popup_rect(*card, true, 200).x0, 425);
}

TEST(StartPage, ArrowSteps) {
  // Against a plain walk: one step per frame whatever the count, both or neither none.
  for (unsigned from = 0; from < 3; ++from) {
    for (int downs = 0; downs < 3; ++downs) {
      for (int ups = 0; ups < 3; ++ups) {
        const auto got = st::arrow_target(from, downs, ups);
        // True when neither key was pressed and also when both were; the two cases are expected to
        // give no target at all.
        if ((downs == 0) == (ups == 0)) {
          EXPECT_FALSE(got);
        } else {
          // At an end the step is clamped but a target is still returned: ↑ from row 0 gives 0,
          // not an empty result.
          const int want = std::clamp(static_cast<int>(from) + (downs > 0 ? 1 : -1), 0, 2);
          EXPECT_EQ(got, std::optional<unsigned>(static_cast<unsigned>(want)));
        }
      }
    }
  }
}

TEST(StartPage, GestureWordsAndNames) {
  EXPECT_EQ(st::gesture(0, false, 2), "two-finger swipe");
  EXPECT_EQ(st::gesture(0, true, 2), "right-drag");
  EXPECT_EQ(st::gesture(1, true, 0), "\u2318 middle-drag");
  // A preset number above the listed choices still yields words: 9 reads the same as 2 here, and
  // below 7 names Onshape, the choice the pop-up offers as opt2.
  EXPECT_EQ(st::gesture(0, true, 9), "right-drag");
  EXPECT_EQ(st::mouse_name(7), "Onshape");
  EXPECT_EQ(st::keys_name(0), "Letters");
  EXPECT_EQ(st::keys_name(3), "Letters + F1\u2013F10");
}

// The card over the canvas of a 1440 × 900 window with one part tab.
struct StartRig {
  AppState app;
  HeadlessToolkit kit{1440, 900};
  ChromePainter painter;
  tarnel_fe::app::Frame frame;
  // The layout is computed once for a fixed window, so the canvas and width band stay the same
  // through a test.
  tarnel_fe::layout::Bench bench = tarnel_fe::layout::bench({0, 0, 1440, 900}, {});
  tarnel_fe::viewport::CanvasMemory canvas;

  StartRig() {
    // With this switch on the card has its 450-point base height, which card() below relies on.
    app.labs = true;
    tarnel_fe::navigator::install(app.seams);
    app.tabs.push_back(tarnel_fe::state::document::Document::new_(
        "A", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, tarnel_fe::model::build_nothing)));
    app.ui.start_card = true;
  }
  std::vector<ac::Action> frame_at(float x, float y, bool down, std::vector<keys::Event> events = {}) {
    // Queue, paint record and frame all start empty, so what a test reads afterwards belongs to
    // this frame alone.
    app.queue.clear();
    painter.clear();
    frame = {};
    keys::Input input;
    input.events = std::move(events);
    kit.frame(x, y, down, [&] {
      tarnel_fe::app::Cx cx{frame, app, bench, vr::palette_of(false), painter, false};
      // The arrow keys are handled before the card is drawn, in the same frame and into the same
      // queue.
      st::arrows(*kit.ctx, cx, input);
      st::show(*kit.ctx, bench.canvas, cx, canvas);
    });
    return app.queue;
  }
  // Clicks the control of that salt in the window on the next frame.
  std::vector<ac::Action> request(const char* window, const char* salt) {
    // A control's id is derived from its window, so the window has to have been drawn once before
    // it can be looked up. The pointer is parked at (1000, 200), off the card, to keep hovering
    // out of the result.
    frame_at(1000, 200, false);
    ImGuiWindow* w = ImGui::FindWindowByName(window);
    EXPECT_NE(w, nullptr) << window;
    // The expectation above does not stop the function, so this return keeps a missing window from
    // being dereferenced.
    if (w == nullptr) return {};
    tarnel_fe::chrome::controls::request_click(w->GetID(salt));
    // The requested click is picked up while this second frame draws the control, and its actions
    // are the ones returned.
    return frame_at(1000, 200, false);
  }
  void run(const std::vector<ac::Action>& list) {
    for (const auto& a : list) app.run(a);
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& t : painter.texts) out.push_back(t.text);
    return out;
  }
  bool shows(std::string_view text) const {
    // Compares whole strings, so a search for "Open" is not satisfied by "Open All".
    return std::ranges::any_of(painter.texts, [&](const auto& t) { return t.text == text; });
  }
  // Holds for a card with no recent files and no kept designs; extra rows raise the top edge, and
  // a test that adds them must not use this.
  Rect card() const { return *st::card_rect(bench.canvas, bench.width_class, 450); }
};

TEST(StartPage, TheCardsPlaceAndWhenItShows) {
  {
    StartRig rig;
    rig.frame_at(1000, 200, false);
    const ImGuiWindow* w = ImGui::FindWindowByName(st::CARD_WINDOW);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Pos.x, 273);
    EXPECT_EQ(w->Pos.y, 358);
    EXPECT_EQ(w->Size.x, 340);
    EXPECT_EQ(w->Size.y, 450);
    EXPECT_TRUE(rig.shows("Start something"));
    EXPECT_TRUE(rig.shows("Robot"));
  }
  // Armed, in sketch mode, or with the flag off: nothing.
  for (int k = 0; k < 3; ++k) {
    // A fresh rig for each round means just one of the three conditions is changed at a time.
    StartRig off;
    if (k == 0) off.app.ui.start_card = false;
    if (k == 1) off.app.tabs[0].mode = tarnel_fe::state::document::Mode::Sketch;
    if (k == 2) off.app.tabs[0].armed.emplace();
    off.frame_at(1000, 200, false);
    EXPECT_FALSE(off.shows("Start something")) << k;
  }
}

TEST(StartPage, FiveRecentFilesListTheThreeNewest) {
  StartRig rig;
  for (int i = 0; i < 5; ++i) rig.app.files.recent.push_back("/tmp/work/Part " + std::to_string(i) + ".part");
  rig.frame_at(1000, 200, false);
  EXPECT_EQ(ImGui::FindWindowByName(st::CARD_WINDOW)->Size.y, 562);
  // The rows show the file name without its folder or extension. The trailing space in "Part 0 "
  // below means more text follows the name on the same line.
  const auto listed = std::ranges::count_if(rig.painter.texts, [](const auto& t) { return t.text.starts_with("Part "); });
  EXPECT_EQ(listed, 3);
  EXPECT_TRUE(std::ranges::any_of(rig.painter.texts, [](const auto& t) { return t.text.starts_with("Part 0 "); }));
  // Rows count from 0, so recent2 is the third and last one listed, and it opens the full path
  // rather than the shown name.
  EXPECT_EQ(rig.request(st::CARD_WINDOW, "recent2"),
            (std::vector<ac::Action>{ac::Action{ac::File{tarnel_fe::state::files::act::OpenFile{"/tmp/work/Part 2.part"}}}}));
}

TEST(StartPage, ArrowsMoveTheHighlightUnlessSomethingElseHasTheKeys) {
  StartRig rig;
  const auto down = keys::Event::press(keys::Key::Down);
  const auto up = keys::Event::press(keys::Key::Up);
  // Three steps reach the last row from any starting row, and the clamp holds it at 2.
  for (int i = 0; i < 3; ++i) rig.run(rig.frame_at(1000, 200, false, {down}));
  EXPECT_EQ(rig.app.nav_state.start_highlight, 2u);
  EXPECT_TRUE(rig.frame_at(1000, 200, false, {down, up}).empty());
  // Two presses in one frame count as one step, so the highlight goes from 2 to 1 and not to 0.
  rig.run(rig.frame_at(1000, 200, false, {up, up}));
  EXPECT_EQ(rig.app.nav_state.start_highlight, 1u);
  // A selection, or the tree holding the keys: left to others.
  rig.app.nav_state.tree_focused = true;
  EXPECT_TRUE(rig.frame_at(1000, 200, false, {down}).empty());
  // The tree's claim is released first, so the empty queue below can be put down to the selection
  // alone.
  rig.app.nav_state.tree_focused = false;
  rig.app.tabs[0].selection = {ombric_core::selection::item::Item{ombric_core::selection::item::Item::Feature{1}}};
  EXPECT_TRUE(rig.frame_at(1000, 200, false, {down}).empty());
}

// The pointer lights an example row as it comes onto it; resting there, it leaves ↑ and ↓ the highlight.
TEST(StartPage, ArrowsMoveTheHighlightUnderARestingPointer) {
  StartRig rig;
  // Looks for the highlight action anywhere in the queue, whichever row it names.
  const auto lights = [](const std::vector<ac::Action>& queue) {
    return std::ranges::any_of(queue, [](const ac::Action& a) {
      const auto* n = ac::get_if<ac::Nav>(&a);
      return n != nullptr && std::holds_alternative<NA::HighlightExample>(n->action.value);
    });
  };
  rig.frame_at(1000, 200, false);
  // The first row, going down the card, that the pointer lights.
  std::optional<float> row_y;
  for (float y = 358; y < 808 && !row_y; y += 4) {
    // Lighting happens on arrival, so the pointer leaves the card before each probe; otherwise a
    // row entered by one probe could stay silent at the next.
    rig.frame_at(1000, 200, false);
    const auto queue = rig.frame_at(400, y, false);
    if (lights(queue)) {
      // The probe's queue is applied just for the row that was found, which makes the highlight
      // read below the lit row.
      rig.run(queue);
      row_y = y;
    }
  }
  ASSERT_TRUE(row_y);
  const unsigned lit = rig.app.nav_state.start_highlight;
  EXPECT_FALSE(lights(rig.frame_at(400, *row_y, false)));
  // Picks a direction that has room to move. On the last row ↓ would be clamped and the highlight
  // would not change.
  const auto key = keys::Event::press(lit + 1 < st::EXAMPLES.size() ? keys::Key::Down : keys::Key::Up);
  rig.run(rig.frame_at(400, *row_y, false, {key}));
  const unsigned moved = rig.app.nav_state.start_highlight;
  EXPECT_NE(moved, lit);
  // Several resting frames are run, because a hover that queued its highlight again would pull it
  // back to the pointer's row.
  for (int i = 0; i < 3; ++i) {
    rig.run(rig.frame_at(400, *row_y, false));
    EXPECT_EQ(rig.app.nav_state.start_highlight, moved) << i;
  }
  // Moving off and back onto the row lights it again.
  rig.frame_at(1000, 200, false);
  rig.run(rig.frame_at(400, *row_y, false));
  EXPECT_EQ(rig.app.nav_state.start_highlight, lit);
}

TEST(StartPage, LessonsTickOffAndGiveWayToOneLine) {
  StartRig rig;
  // Practice of 0.5 is enough to mark a lesson and 0.1 is not; further down 0.3 also suffices.
  rig.canvas.learning.practice = {0.5f, 0.1f, 0.0f};
  const auto first = rig.frame_at(1000, 200, false);
  EXPECT_EQ(first, (std::vector<ac::Action>{nav(NA::MarkLearned{0})}));
  rig.run(first);
  // The mark was applied after the previous frame had been painted, so the ticked box appears in
  // this one.
  rig.frame_at(1000, 200, false);
  const auto& p = tarnel_fe::theme::LIGHT;
  std::vector<tarnel_fe::theme::Rgba8> boxes;
  for (const auto& f : rig.painter.fills) {
    // The lesson boxes are picked out of all recorded fills by their shape, 100 × 40 with a corner
    // radius of 8. A change to that size in the page must be made here too.
    if (f.radius == 8 && f.rect.width() == 100 && f.rect.height() == 40) boxes.push_back(f.colour);
  }
  ASSERT_EQ(boxes.size(), 3u);
  // A learned lesson is filled with the hover colour scaled by 0.7, while the two still open keep
  // the faint fill.
  EXPECT_EQ(boxes[0], tarnel_fe::theme::scaled(p[tarnel_fe::theme::Role::hover], 0.7f));
  EXPECT_EQ(boxes[1], p[tarnel_fe::theme::Role::faint]);
  EXPECT_EQ(boxes[2], p[tarnel_fe::theme::Role::faint]);
  EXPECT_TRUE(rig.shows("two-finger swipe"));
  // Once marked, the lesson is not asked again; the third coming on last leaves one line.
  rig.canvas.learning.practice = {0.5f, 0.4f, 0.3f};
  const auto rest = rig.frame_at(1000, 200, false);
  EXPECT_EQ(rest, (std::vector<ac::Action>{nav(NA::MarkLearned{1}), nav(NA::MarkLearned{2})}));
  rig.run(rest);
  rig.frame_at(1000, 200, false);
  EXPECT_TRUE(rig.shows("You can move around."));
  EXPECT_FALSE(rig.shows("Orbit"));
}

TEST(StartPage, ChoosingOnshapeSwitchesTheLessonsToTheMouse) {
  StartRig rig;
  ASSERT_FALSE(rig.canvas.learning.mouse);
  rig.app.nav_state.start_pop = na::StartPop::Mouse;
  const auto out = rig.request(st::POP_WINDOW, "opt2");
  EXPECT_EQ(out, (std::vector<ac::Action>{ac::Action{ac::SetMouse{tarnel_fe::state::ui::MousePreset::Onshape}},
                                          nav(NA::SetStartPop{std::nullopt})}));
  // The lesson wording switches during the frame that takes the click, before the queued mouse
  // setting is run.
  EXPECT_TRUE(rig.canvas.learning.mouse);
  rig.run(out);
  EXPECT_FALSE(rig.app.nav_state.start_pop);
  // The earlier paint still holds the old words, so the page is drawn again before looking for the
  // new ones.
  rig.frame_at(1000, 200, false);
  EXPECT_TRUE(rig.shows("right-drag"));
  EXPECT_TRUE(rig.shows("middle-drag"));
  EXPECT_TRUE(rig.shows("scroll wheel"));
  EXPECT_FALSE(rig.shows("two-finger swipe"));
  EXPECT_TRUE(rig.shows("Mouse: Onshape"));
}

TEST(StartPage, DropdownsSwitchAndCloseTheirPopUps) {
  StartRig rig;
  rig.app.nav_state.start_pop = na::StartPop::Mouse;
  auto out = rig.request(st::CARD_WINDOW, "ddKeys");
  // With the other pop-up open, one action replaces it; there is no separate close first. Clicking
  // the same dropdown again then queues the close.
  EXPECT_EQ(out, (std::vector<ac::Action>{nav(NA::SetStartPop{na::StartPop::Keys})}));
  rig.run(out);
  out = rig.request(st::CARD_WINDOW, "ddKeys");
  EXPECT_EQ(out, (std::vector<ac::Action>{nav(NA::SetStartPop{std::nullopt})}));
  rig.run(out);
  // The keys pop-up chooses F1–F10.
  rig.app.nav_state.start_pop = na::StartPop::Keys;
  out = rig.request(st::POP_WINDOW, "opt1");
  EXPECT_EQ(out, (std::vector<ac::Action>{ac::Action{ac::SetKeys{tarnel_fe::commands::KeysMode::FKeys}},
                                          nav(NA::SetStartPop{std::nullopt})}));
  // Choosing keys must leave the lessons on their trackpad wording.
  EXPECT_FALSE(rig.canvas.learning.mouse);
  rig.run(out);
  rig.frame_at(1000, 200, false);
  EXPECT_TRUE(rig.shows("Keys: Letters + F1\u2013F10"));
}

TEST(StartPage, APressOnTheChoicesLineKeepsThePopUpOneOnTheSceneClosesIt) {
  StartRig rig;
  rig.app.nav_state.start_pop = na::StartPop::Mouse;
  const Rect card = rig.card();
  // The point is (601, 798), inside the card but below the pop-up's bottom edge at 774. This hover
  // frame comes first so that the next one is a fresh press.
  rig.frame_at(card.x1 - 12, card.y1 - 10, false);
  EXPECT_TRUE(rig.frame_at(card.x1 - 12, card.y1 - 10, true).empty());
  rig.frame_at(card.x1 - 12, card.y1 - 10, false);
  rig.frame_at(1000, 300, false);
  // The close is queued on the press itself, without waiting for the release.
  EXPECT_EQ(rig.frame_at(1000, 300, true), (std::vector<ac::Action>{nav(NA::SetStartPop{std::nullopt})}));
}

TEST(StartPage, ButtonsAndExamplesQueueTheirActions) {
  StartRig rig;
  // A pointer click: the card's area lies over the window's panels.
  const Rect card = rig.card();
  std::vector<ac::Action> clicked;
  // Two hovering frames let the card be drawn and found under the pointer, then come press and
  // release. Actions from all four are gathered, so a stray one in any of them fails the
  // comparison.
  for (const bool down : {false, false, true, false}) {
    for (auto& a : rig.frame_at(card.x0 + 40, card.y0 + 58, down)) clicked.push_back(std::move(a));
  }
  EXPECT_EQ(clicked, (std::vector<ac::Action>{nav(NA::NewDesign{}), ac::Action{ac::DismissStartCard{}}}));
  EXPECT_EQ(rig.request(st::CARD_WINDOW, "start-button0"),
            (std::vector<ac::Action>{nav(NA::NewDesign{}), ac::Action{ac::DismissStartCard{}}}));
  // The assembly button queues its own action with no dismissal beside it, unlike the design
  // button.
  EXPECT_EQ(rig.request(st::CARD_WINDOW, "start-button2"), (std::vector<ac::Action>{ac::Action{ac::NewAssembly{}}}));
  EXPECT_EQ(rig.request(st::CARD_WINDOW, "example2"),
            (std::vector<ac::Action>{nav(NA::OpenNamed{"Robot"})}));
  EXPECT_EQ(rig.request(st::CARD_WINDOW, "start-close"), (std::vector<ac::Action>{ac::Action{ac::DismissStartCard{}}}));
}

TEST(StartPage, KeptDesignsOfferOpenOnlyWhenNotSavedElsewhere) {
  // Declared before the rig, so the folder is removed after the rig is gone.
  cadkernel::support::TempDir dir;
  StartRig rig;
  for (const char* name : {"Bracket", "Moved"}) {
    tarnel_fe::support::put_text(dir / (std::string(name) + ".part"), "PART 2\nNEXT 2\nF 1 datum\n");
  }
  rig.app.files.documents_dir = dir.path().string();
  rig.app.files.keep_designs = true;
  // The entry is keyed by the file's name without its extension and holds the place shown in
  // "saved to Desktop".
  rig.app.files.kept.designs["Moved"] = "Desktop";
  rig.frame_at(1000, 200, false);
  const auto count = [&](std::string_view text) {
    return std::ranges::count_if(rig.painter.texts, [&](const auto& t) { return t.text == text; });
  };
  EXPECT_EQ(count("Remove\u2026"), 2);
  EXPECT_EQ(count("Open"), 1);
  EXPECT_EQ(count("saved to Desktop"), 1);
  EXPECT_TRUE(rig.shows("Open All"));
  // The card grows by the two rows, the heading, the Open All line and the note.
  const ImGuiWindow* w = ImGui::FindWindowByName(st::CARD_WINDOW);
  ASSERT_NE(w, nullptr);
  // The sum is 586 and leaves out the note's height, hence greater than rather than equal.
  EXPECT_GT(w->Size.y, 450 + 2 * 40 + 28 + 28);
  // The first row's Open (its second link) opens the kept design; the second row has no Open.
  EXPECT_EQ(rig.request(st::CARD_WINDOW, "kept1"),
            (std::vector<ac::Action>{ac::Action{ac::File{tarnel_fe::state::files::act::OpenKept{dir / "Bracket.part"}}}}));
  // Links are numbered two to a row, Remove then Open: the second row has kept2 and would have
  // kept3. No control carries that id, so the request queues nothing.
  EXPECT_TRUE(rig.request(st::CARD_WINDOW, "kept3").empty());
  // Remove queues a question about the file, not its deletion.
  EXPECT_EQ(rig.request(st::CARD_WINDOW, "kept2"),
            (std::vector<ac::Action>{ac::Action{ac::File{tarnel_fe::state::files::act::AskRemoveKept{dir / "Moved.part"}}}}));
}

}  // namespace
