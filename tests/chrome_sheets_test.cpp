// The sheet frame, folding into display lines, the notices text's structure, the notices sheet's cache and
// rows in the toolkit, Done closing it, and the about sheet's lines and height.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "support/chrome_rig.hpp"
#include "tarnel_fe/chrome/about.hpp"
#include "tarnel_fe/chrome/licences.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/theme/paint.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"

namespace chrome_sheets_testing {

namespace lc = tarnel_fe::chrome::licences;
namespace ab = tarnel_fe::chrome::about;
namespace th = tarnel_fe::theme;
using tarnel_fe::chrome_testing::ChromePainter;
using tarnel_fe::chrome_testing::HeadlessToolkit;
using tarnel_fe::layout::Rect;
using Lines = std::vector<std::string>;

// The sheet keeps 24 points clear at the sides and bottom and starts 52 down: 700 by 900 gives x
// 24 to 676 and y 52 to 876. In a 1440 window those margins would leave 1392, yet the width is
// 720, so the sheet is capped.
TEST(SheetFrame, SitsInTheContentWithItsBodyAndFoot) {
  const Rect s = lc::sheet_rect({0, 0, 700, 900});
  EXPECT_EQ(s, (Rect{24, 52, 676, 876}));
  EXPECT_EQ(lc::sheet_rect({0, 0, 1440, 900}).width(), 720);
  ChromePainter painter;
  const lc::Areas a = lc::sheet(painter, {0, 0, 700, 900}, s, "Third-party Licences", th::LIGHT);
  // The body is the sheet less 20 at each side, 48 above and 52 below; the foot takes those last
  // 52 points, so the two meet at 824.
  EXPECT_EQ(a.body, (Rect{44, 100, 656, 824}));
  EXPECT_EQ(a.foot, (Rect{44, 824, 656, 876}));
  ASSERT_FALSE(painter.fills.empty());
  // The scrim has to be the first fill, since later fills are painted over it and it must lie
  // behind the sheet.
  EXPECT_EQ(painter.fills.front().colour, th::LIGHT[th::Role::scrim]);
  // The foot's button: its push width, 28 high, centred, at the foot's right.
  HeadlessToolkit kit;
  lc::FootClick done;
  // The button asks for a toolkit frame around it, so it runs inside the kit's callback and its
  // click is carried out through done. Centred in the 52-high foot, 28 points leave 12 above: 824
  // + 12 is 836.
  kit.frame(0, 0, false, [&] { done = lc::foot_button(painter, a.foot, {"licences-done", "Done", "\u23ce", false}, th::LIGHT, 0); });
  EXPECT_EQ(done.rect, (Rect{656 - (28 + 16 + 6 + 20), 836, 656, 864}));
}

struct FoldCase {
  const char* text;
  // The limit asked for, in characters and not bytes; fold works with at least 20. In the first
  // case 10 is asked, but the second line holds 16 characters with its indent, and the first
  // breaks only because both numbers together need 21.
  std::size_t per_line;
  Lines want;
};

// A comma within the limit wins over a later space, so "alpha," stands alone although "beta gamma"
// would also fit. Continuation lines get two spaces that count towards the limit. Newlines end a
// line, a carriage return before one is dropped, and empty text still gives one empty line.
TEST(Fold, BreaksLinesAtCommasSpacesOrTheLimit) {
  const FoldCase cases[] = {
      {"0123456789 0123456789 abc", 10, {"0123456789", "  0123456789 abc"}},
      {"alpha, beta gamma delta epsilon zeta", 20, {"alpha,", "  beta gamma delta", "  epsilon zeta"}},
      {"abcdefghijklmnopqrstuvwxyz", 20, {"abcdefghijklmnopqrst", "  uvwxyz"}},
      {"one\r\ntwo\n\nthree", 20, {"one", "two", "", "three"}},
      {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9x", 20,
       {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", "  x"}},
      {"twenty characters ok", 20, {"twenty characters ok"}},
      {"", 30, {""}},
  };
  for (const FoldCase& c : cases) EXPECT_EQ(lc::fold(c.text, c.per_line), c.want) << c.text;
}

// Steps by each decoded length, so an accented letter of two bytes counts once. The text must be
// valid UTF-8, as the decode result is used unchecked.
std::size_t chars(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) i += base::utf8_decode(s, i)->length;
  return n;
}

std::vector<std::string> words(std::string_view s) {
  std::istringstream in{std::string(s)};
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

TEST(Fold, KeepsEveryWordInOrderWithinTheWidth) {
  // The fixed seed makes a failing trial come up again on the next run.
  std::mt19937 rng(40107);
  // No piece holds a newline, so each line after the first is a continuation, which is what lets
  // the loop below demand the indent on all of them.
  const std::string pieces[] = {"a", "bb", "ccc", "dddddddddd", ",", " ", " ", ", ", "\u00e9", "x"};
  for (int trial = 0; trial < 300; ++trial) {
    std::string text;
    const int n = std::uniform_int_distribution<int>(0, 60)(rng);
    for (int i = 0; i < n; ++i) text += pieces[std::uniform_int_distribution<std::size_t>(0, 9)(rng)];
    const std::size_t per = std::uniform_int_distribution<std::size_t>(1, 40)(rng);
    // Mirrors fold's floor of 20, without which trials that ask for 1 to 19 would fail the width
    // check.
    const std::size_t w = std::max<std::size_t>(per, 20);
    const Lines got = lc::fold(text, per);
    std::string joined;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_LE(chars(got[i]), w) << text;
      if (i > 0) { EXPECT_EQ(got[i].substr(0, 2), "  ") << text; }
      joined += got[i] + " ";
    }
    // Cut words join again only where the limit fell inside one: compare the letters.
    std::string a, b;
    for (char ch : text) if (ch != ' ') a += ch;
    for (char ch : joined) if (ch != ' ') b += ch;
    EXPECT_EQ(a, b) << text;
    // Text without spaces that fits must come back whole, commas or not: a comma is a place to
    // break only when a break is needed.
    if (text.find(' ') == std::string::npos && chars(text) <= w) { EXPECT_EQ(got, Lines{text}); }
    // A cut word counts twice once the lines are joined with spaces, and each line can add at most
    // one such cut, hence the allowance of one word per line.
    EXPECT_LE(words(joined).size(), words(text).size() + got.size());
  }
}

TEST(Notices, AreGroupsOfPackagesWithTheirLicencesThenTheEmbeddedFonts) {
  const std::string_view text = lc::notices();
  ASSERT_GT(text.size(), 10000u);
  // So wide a limit leaves ordinary lines unwrapped, so a group's whole package list can be read
  // from one line.
  const Lines lines = lc::fold(text, 100000);
  EXPECT_NE(lines[0].find("outside software"), std::string::npos);
  const std::string bar(80, '=');
  const std::string named = std::string("^[a-z0-9][a-z0-9.+-]* \\S+ ") + "\u2014";
  // The first pattern must match a whole entry; the second only tests whether a piece of text
  // begins like one, with name, version and dash.
  const std::regex package(named + " .+$"), starts(named);
  std::size_t groups = 0, embedded = 0;
  bool embedded_seen = false;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] != bar) continue;
    ++groups;
    std::string head = lines[i + 1];
    if (head.rfind("Embedded in ", 0) == 0) {
      ++embedded;
      embedded_seen = true;
      // In an embedded group the line after the bar says what the fonts are embedded in, and the
      // packages come one line later.
      head = lines[i + 2];
    } else {
      EXPECT_FALSE(embedded_seen) << "a linked package after the embedded groups: " << head;
    }
    // "name version — licence", joined by ", ".
    std::size_t from = 0;
    // A licence may itself contain ", ", so a comma separates entries only when a new name,
    // version and dash follow it. In "a 1 — MIT, see note, b 2 — Zlib" the first comma is passed
    // over and the second one splits.
    while (from < head.size()) {
      std::size_t next = head.find(", ", from);
      while (next != std::string::npos && !std::regex_search(head.substr(next + 2, 96), starts))
        next = head.find(", ", next + 2);
      const std::string one = head.substr(from, next == std::string::npos ? std::string::npos : next - from);
      EXPECT_TRUE(std::regex_match(one, package)) << one;
      if (next == std::string::npos) break;
      from = next + 2;
    }
  }
  EXPECT_GE(groups, 5u);
  EXPECT_GE(embedded, 2u);
  EXPECT_NE(text.find("fonts-inter"), std::string::npos);
  EXPECT_NE(text.find("libimgui"), std::string::npos);
}

TEST(About, SaysTheVersionAndBuildAndGrowsToItsLines) {
  const Lines l = ab::lines();
  ASSERT_EQ(l.size(), 2u);
  EXPECT_TRUE(std::regex_match(l[0], std::regex("Version 0\\.1\\.0 \u00b7 build [0-9a-f]{8}"))) << l[0];
  EXPECT_EQ(l[1], "Designs are files you save where you choose. Unsaved work is kept for you until you save it or close it.");
  EXPECT_EQ(ab::build_id().size(), 8u);
  // Shortened to its lines, never past the usual bottom.
  EXPECT_EQ(ab::sheet_bottom(52, 876, 32), 52 + 32 + 132);
  // The lines would need 52 + 320 + 132 = 504, past the usual bottom, so the bottom stays at 200.
  EXPECT_EQ(ab::sheet_bottom(52, 200, 320), 200);
}

// The notices or about sheet drawn as the settings overlay draws it, inside a root window.
struct SheetWindow {
  HeadlessToolkit kit;
  tarnel_fe::state::AppState app{};
  explicit SheetWindow(float w, float h) : kit(w, h) {}
  // Both sheets are offered every frame, and the flags in app.ui decide which one draws.
  void frame(float x, float y, bool down) {
    kit.frame(x, y, down, [&] {
      lc::show(*kit.ctx, app);
      ab::show(*kit.ctx, app);
    });
  }
};

TEST(NoticesSheet, FoldsOncePerWidthLaysOutOnlyTheRowsInViewAndDoneCloses) {
  SheetWindow w(700, 700);
  w.app.ui.licences_sheet = true;
  w.frame(0, 0, false);
  w.frame(0, 0, false);
  // A reference to the cache the sheet keeps, so the counts read through it further down are those
  // of the latest frame. Two equal frames must have folded once.
  const lc::Folded& f = lc::folded(*w.kit.ctx);
  EXPECT_EQ(f.folds, 1u);
  EXPECT_GT(f.lines.size(), 1000u);
  // Body 700 − 52 − 24 − 48 − 52 points high, rows of 16 and the toolkit's spacing.
  const float pitch = 16 + ImGui::GetStyle().ItemSpacing.y;
  // Three rows are allowed beyond the exact fit, for rows cut at the edges and rounding. Against
  // more than 1000 lines this shows that rows out of view are not laid out.
  EXPECT_LE(f.rows_laid, std::size_t((700 - 52 - 24 - 100) / pitch) + 3);
  EXPECT_GT(f.rows_laid, 10u);
  // Copied, because f.per_line itself changes with the next fold.
  const std::size_t per_line = f.per_line;
  // A width change within one character: no refold; one of several: refolded.
  ImGui::GetIO().DisplaySize.x = 701;
  w.frame(0, 0, false);
  EXPECT_EQ(f.per_line, per_line);
  EXPECT_EQ(f.folds, 1u);
  // The sheet shrinks from 652 to 552 points, many characters' worth, so the cached lines no
  // longer fit.
  ImGui::GetIO().DisplaySize.x = 600;
  w.frame(0, 0, false);
  EXPECT_EQ(f.folds, 2u);
  EXPECT_LT(f.per_line, per_line);
  // Done, at the foot's right: a press and release on it queue the close.
  const Rect s = lc::sheet_rect({0, 0, 600, 700});
  // One 20 is the foot's inset and the other reaches into the button from its right edge; 26 is
  // half the foot's height. That gives the point 536, 650.
  const float x = s.x1 - 20 - 20, y = s.y1 - 26;
  // The pointer rests on the button, presses, then lets go, one frame each.
  for (int i = 0; i < 3; ++i) w.frame(x, y, i == 1);
  w.app.flush();
  EXPECT_FALSE(w.app.ui.licences_sheet);
}

TEST(AboutSheet, DrawsWhileOpenAndDoneCloses) {
  SheetWindow w(700, 600);
  w.frame(0, 0, false);
  // Checked before the sheet is first opened, because the toolkit goes on finding a window by name
  // once it has been made. That is also why the close is read from the flag at the end.
  EXPECT_EQ(ImGui::FindWindowByName("about"), nullptr);
  w.app.ui.about_sheet = true;
  w.frame(0, 0, false);
  ASSERT_NE(ImGui::FindWindowByName("about"), nullptr);
  const Rect s = lc::sheet_rect({0, 0, 700, 600});
  // The sheet stops below its lines, as they wrap in the toolkit's font: far above the usual bottom.
  float height = 0;
  // The lines are measured inside a frame, where the window's draw list and font are current, at
  // the wrap width of 652 - 48 = 604.
  w.kit.frame(0, 0, false, [&] {
    tarnel_fe::viewport::renderer::ImGuiPainter painter(*ImGui::GetWindowDrawList(), *ImGui::GetFont(), 1.0f);
    for (const std::string& line : ab::lines())
      height += th::galley_wrapped(painter, line, th::SANS_13_16_400, {}, s.width() - 48).size[1];
    ab::show(*w.kit.ctx, w.app);
  });
  EXPECT_GT(height, 16);
  const float bottom = ab::sheet_bottom(s.y0, s.y1, height);
  EXPECT_LT(bottom, s.y1);
  // The click is aimed at the foot of the shortened sheet, 26 above its own bottom, so it lands
  // only if the sheet was drawn to the height computed here. Two frames hover before the press.
  for (int i = 0; i < 4; ++i) w.frame(s.x1 - 40, bottom - 26, i == 2);
  w.app.flush();
  EXPECT_FALSE(w.app.ui.about_sheet);
}

}  // namespace chrome_sheets_testing
