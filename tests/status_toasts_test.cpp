// The notice overlay: the column's place, shortened paths, which cards show with the "+N more" pill and the
// job banner, the notices of other tabs, a view too small, and clicks on a headless toolkit (a button with
// its keycap undoes and dismisses, the pill shows every notice).
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "support/chrome_rig.hpp"
#include "tarnel_fe/app.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/status/toasts.hpp"

namespace status_toasts_testing {

namespace ts = tarnel_fe::status::toasts;
namespace jb = tarnel_fe::status::jobs;
namespace ac = tarnel_fe::state::action;
namespace vr = tarnel_fe::viewport::renderer;
using tarnel_fe::chrome_testing::ChromePainter;
using tarnel_fe::chrome_testing::HeadlessToolkit;
using tarnel_fe::state::AppState;
using Kind = ts::Card::Kind;

AppState toast_window(std::size_t tabs = 1) {
  AppState s;
  for (std::size_t i = 0; i < tabs; ++i) {
    s.tabs.push_back(tarnel_fe::state::document::Document::new_(
        "Tab " + std::to_string(i),
        tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, tarnel_fe::model::build_nothing)));
  }
  return s;
}

std::vector<Kind> kinds(const ts::Layout& l) {
  std::vector<Kind> out;
  for (const auto& c : l.column) out.push_back(c.kind);
  return out;
}

const tarnel_fe::layout::Bench WIDE = tarnel_fe::layout::bench({0, 0, 1440, 900}, {});

TEST(StatusToasts, TheColumnKeepsClearOfTheInspector) {
  EXPECT_EQ(ts::column_left(WIDE.canvas, WIDE.width_class), 776);
  // Classes 1 to 3 keep 288 clear; class 0 starts at the view's left; a view too narrow for both hugs the right.
  EXPECT_EQ(ts::column_left({0, 0, 1000, 500}, 2), 1000 - 12 - 288 - 12 - 320);
  EXPECT_EQ(ts::column_left({0, 0, 500, 500}, 0), 500 - 12 - 320);
  EXPECT_EQ(ts::column_left({100, 0, 900, 500}, 3), 900 - 12 - 288 - 12 - 320);
  EXPECT_EQ(ts::column_left({100, 0, 700, 500}, 3), 700 - 12 - 320);
}

TEST(StatusToasts, LongPathsKeepTheirLastFolderAndFile) {
  const std::string six = "/" + std::string(12, 'a') + "/" + std::string(12, 'b') + "/" + std::string(12, 'c') + "/" +
                          std::string(12, 'd') + "/" + std::string(7, 'e');
  ASSERT_EQ(six.size(), 60u);
  EXPECT_EQ(ts::brief(six), "/\u2026/" + std::string(12, 'd') + "/" + std::string(7, 'e'));
  EXPECT_EQ(ts::brief("Saved \u00b7 " + six + " \u00b7 2 parts"),
            "Saved \u00b7 /\u2026/" + std::string(12, 'd') + "/eeeeeee \u00b7 2 parts");
  // 48 characters stay whole, 49 do not.
  const std::string p48 = "/" + std::string(15, 'a') + "/" + std::string(15, 'b') + "/" + std::string(15, 'c');
  ASSERT_EQ(p48.size(), 48u);
  EXPECT_EQ(ts::brief(p48), p48);
  EXPECT_EQ(ts::brief(p48 + "c"), "/\u2026/" + std::string(15, 'b') + "/" + std::string(16, 'c'));
  // A short path, and a long clause with two slashes, stay whole.
  EXPECT_EQ(ts::brief("/home/me/designs/lid.ombric is open"), "/home/me/designs/lid.ombric is open");
  const std::string two = "Could not read the file at " + std::string(25, 'x') + "/" + std::string(10, 'y') + "/z";
  EXPECT_EQ(ts::brief(two), two);
  // Paths counted in characters, not bytes.
  const std::string wide = "/\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9/b/c/" + std::string(30, 'f');
  EXPECT_EQ(ts::brief(wide), wide);
}

TEST(StatusToasts, FourNoticesShowThreeAndAPillUntilAllAreAskedFor) {
  ChromePainter painter;
  AppState s = toast_window();
  for (const char* t : {"One", "Two", "Three", "Four"}) s.toast(t);
  ts::Layout l = ts::layout(painter, s, WIDE, std::nullopt, false);
  EXPECT_EQ(kinds(l), (std::vector<Kind>{Kind::Notice, Kind::Notice, Kind::Notice, Kind::More}));
  // Newest at the bottom, stacked upward 8 points apart from 12 above the view's bottom.
  EXPECT_EQ(l.column[0].text, "Four");
  EXPECT_EQ(l.column[0].rect.y1, WIDE.canvas.y1 - 12);
  EXPECT_EQ(l.column[1].rect.y1, l.column[0].rect.y0 - 8);
  EXPECT_EQ(l.column[0].rect.height(), 36);
  EXPECT_EQ(l.column[3].text, "+1 more");
  EXPECT_EQ(l.column[3].rect.x1, 776 + 320);
  l = ts::layout(painter, s, WIDE, std::nullopt, true);
  EXPECT_EQ(kinds(l), std::vector<Kind>(4, Kind::Notice));
  // One dismissed: three, no pill.
  s.notices.erase(s.notices.begin());
  l = ts::layout(painter, s, WIDE, std::nullopt, true);
  EXPECT_EQ(kinds(l), std::vector<Kind>(3, Kind::Notice));
  // A notice of another tab is not listed.
  AppState two = toast_window(2);
  two.toast("Mine");
  two.front = 1;
  two.toast("Yours");
  EXPECT_EQ(ts::listed(two), std::vector<std::size_t>{1});
  two.front = 0;
  EXPECT_EQ(ts::listed(two), std::vector<std::size_t>{0});
}

TEST(StatusToasts, TheJobBannerComesAtTenSecondsAndTakesAPlace) {
  ChromePainter painter;
  AppState s = toast_window();
  for (const char* t : {"One", "Two", "Three"}) s.toast(t);
  s.job = tarnel_fe::state::job::Job::demo(0);
  jb::Seen seen;
  s.now = 9.9;
  ts::Layout l = ts::layout(painter, s, WIDE, jb::current(seen, s), false);
  EXPECT_EQ(kinds(l), std::vector<Kind>(3, Kind::Notice));
  s.now = 10;
  l = ts::layout(painter, s, WIDE, jb::current(seen, s), false);
  EXPECT_EQ(kinds(l), (std::vector<Kind>{Kind::Job, Kind::Notice, Kind::Notice, Kind::More}));
  EXPECT_EQ(l.column[0].rect.height(), 94);
  EXPECT_EQ(l.column[3].text, "+1 more");
  // Expanded in a low view, the cards stop below its top + 48 and the pill counts the rest.
  for (int i = 0; i < 20; ++i) s.toast("Notice " + std::to_string(i));
  tarnel_fe::layout::Bench low = WIDE;
  low.canvas.y0 = low.canvas.y1 - 300;
  l = ts::layout(painter, s, low, jb::current(seen, s), true);
  ASSERT_EQ(l.column.back().kind, Kind::More);
  EXPECT_LT(l.shown, l.total);
  EXPECT_EQ(l.column.back().text, "+" + std::to_string(l.total - l.shown) + " more");
  for (const auto& c : l.column) {
    if (c.kind == Kind::Notice) {
      EXPECT_GE(c.rect.y1, low.canvas.y0 + 48);
    }
  }
  // A view under 344 points shows nothing.
  tarnel_fe::layout::Bench narrow = WIDE;
  narrow.canvas.x1 = narrow.canvas.x0 + 343;
  l = ts::layout(painter, s, narrow, jb::current(seen, s), false);
  EXPECT_TRUE(l.column.empty());
  EXPECT_FALSE(l.top);
}

TEST(StatusToasts, AnUndoButtonShowsItsKeycapUndoesAndDismisses) {
  const ts::Button undo = ts::button_of("Undo \u2318Z", ac::Undo{});
  EXPECT_EQ(undo.label, "Undo");
  EXPECT_EQ(undo.key, "\u2318Z");
  EXPECT_FALSE(ts::button_of("Open folder", ac::Undo{}).key);
  EXPECT_EQ(ts::button_of("Done \u23ce", ac::Undo{}).key, "\u23ce");

  AppState s = toast_window();
  s.toast_with("Deleted Fillet 2", std::pair<std::string, ac::Action>{"Undo \u2318Z", ac::Undo{}});
  const std::uint64_t serial = s.notices.back().id;
  HeadlessToolkit kit(1440, 900);
  ChromePainter painter;
  tarnel_fe::app::Frame frame;
  const auto frame_at = [&](float x, float y, bool down) {
    painter.clear();
    s.queue.clear();
    kit.frame(x, y, down, [&] {
      tarnel_fe::app::Cx cx{frame, s, WIDE, vr::palette_of(false), painter, false};
      ts::paint(*kit.ctx, painter, cx);
    });
    return s.queue;
  };
  frame_at(-1, -1, false);
  EXPECT_TRUE(std::ranges::any_of(painter.texts, [](const auto& t) { return t.text == "\u2318Z"; }));
  const ts::Layout l = ts::layout(painter, s, WIDE, std::nullopt, false);
  const auto& b = l.column[0].buttons.at(0).rect;
  const float bx = (b.x0 + b.x1) / 2, by = (b.y0 + b.y1) / 2;
  frame_at(bx, by, false);
  frame_at(bx, by, true);
  EXPECT_EQ(frame_at(bx, by, false), (std::vector<ac::Action>{ac::Undo{}, ac::DismissToast{serial}}));
  // A click on the card elsewhere only dismisses.
  const auto& r = l.column[0].rect;
  frame_at(r.x0 + 20, by, false);
  frame_at(r.x0 + 20, by, true);
  EXPECT_EQ(frame_at(r.x0 + 20, by, false), (std::vector<ac::Action>{ac::DismissToast{serial}}));
  // The pill asks for every notice; with three left the ask is forgotten.
  for (const char* t : {"One", "Two", "Three"}) s.toast(t);
  const ts::Layout four = ts::layout(painter, s, WIDE, std::nullopt, false);
  const auto& pill = four.column.back().rect;
  const float px = (pill.x0 + pill.x1) / 2, py = (pill.y0 + pill.y1) / 2;
  frame_at(px, py, false);
  frame_at(px, py, true);
  frame_at(px, py, false);
  EXPECT_TRUE(ts::kept(*kit.ctx).all);
  s.notices.pop_back();
  frame_at(-1, -1, false);
  EXPECT_FALSE(ts::kept(*kit.ctx).all);
}

}  // namespace status_toasts_testing
