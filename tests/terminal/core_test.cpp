// The terminal core: the grid a script leaves, the scrollback, selections, the modes libvterm does not
// report, the requests it raises, and programs on a real pseudo-terminal.
#include "tarnel_fe/terminal/core.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>

#include "base/utf8.hpp"

namespace tarnel_fe::terminal::core {
namespace {

// Starts from an empty list, so the result holds only what these bytes raised, not requests of
// earlier calls.
std::vector<Event> core_feed(Term& term, std::string_view bytes) {
  std::vector<Event> events;
  term.feed(bytes, events);
  return events;
}

// The line's characters, trailing blanks cut.
std::string core_line(const Term& term, int line) {
  // A negative line reads the scrollback, -1 being the newest line there. Because trailing blanks
  // go, a blank line and a line of typed spaces both come back as "".
  std::string out;
  for (int col = 0; col < term.cols(); ++col) {
    const Cell c = term.cell(line, col);
    // A wide character fills two cells; the second is only its spacer, and adding it would put an
    // extra character into the text.
    if ((c.flags & kWideSpacer) == 0) base::utf8_append(out, c.ch);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Checks the text first, then the colour of single cells, since the text alone would not show a
// colour that leaked into the next cell.
TEST(TerminalCore, AScriptOfColoursAWideCharacterAndBoxLinesLeavesItsGrid) {
  Term term(24, 80);
  core_feed(term,
            "\x1b[31mred\x1b[0m \x1b[38;5;196mX\x1b[38;2;12;34;56mY\x1b[0m\x1b[44mZ\x1b[0m\r\n"
            "\xe4\xb8\xad" "a\r\n"
            "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90\r\n"
            "\xe2\x94\x94\xe2\x94\x80\xe2\x94\x98");
  EXPECT_EQ(core_line(term, 0), "red XYZ");
  EXPECT_EQ(core_line(term, 1), "\xe4\xb8\xad" "a");
  EXPECT_EQ(core_line(term, 2), "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90");
  EXPECT_EQ(core_line(term, 3), "\xe2\x94\x94\xe2\x94\x80\xe2\x94\x98");
  for (int line = 4; line < 24; ++line) EXPECT_EQ(core_line(term, line), "") << line;

  EXPECT_EQ(term.cell(0, 0).fg, Colour::of(1));
  // The blank after "red" was written after a reset, so it has the default foreground again.
  EXPECT_EQ(term.cell(0, 3).fg, Colour::of(kForeground));
  EXPECT_EQ(term.cell(0, 4).fg, Colour::of(196));
  EXPECT_EQ(term.cell(0, 5).fg, Colour::of(Rgb{12, 34, 56}));
  EXPECT_EQ(term.cell(0, 6).bg, Colour::of(4));
  EXPECT_EQ(term.cell(0, 6).fg, Colour::of(kForeground));
  // Column 7 was never written: the blue background of Z must end with Z.
  EXPECT_EQ(term.cell(0, 7).bg, Colour::of(kBackground));
  const Cell wide = term.cell(1, 0);
  EXPECT_EQ(wide.ch, U'\u4e2d');
  EXPECT_NE(wide.flags & kWide, 0);
  // The wide character takes columns 0 and 1, which puts the "a" after it at column 2.
  EXPECT_NE(term.cell(1, 1).flags & kWideSpacer, 0);
  EXPECT_EQ(term.cell(1, 2).ch, U'a');
  // Points are line then column, counted from 0: three box characters on the fourth line leave the
  // cursor at column 3.
  EXPECT_EQ(term.cursor(), (Point{3, 3}));
}

// Writes more lines than the scrollback holds, so that the limit, the dropping of the oldest lines
// and the clamping of the view can all be seen.
TEST(TerminalCore, KeepsTenThousandScrollbackLinesAndScrollsTheViewIntoThem) {
  Term term(24, 80);
  const int n = 10'050;
  std::string text;
  for (int i = 1; i <= n; ++i) text += "line " + std::to_string(i) + "\r\n";
  core_feed(term, text);
  // The cursor's line is empty: the screen holds the last 23 lines, everything before went to scrollback.
  const int pushed = n - 23;
  // 10,050 - 23 = 10,027 lines left the screen, so the oldest 27 were dropped.
  ASSERT_EQ(term.history(), 10'000);
  EXPECT_EQ(core_line(term, -1), "line " + std::to_string(pushed));
  // The oldest line kept is 10,027 - 9,999 = 28.
  EXPECT_EQ(core_line(term, -10'000), "line " + std::to_string(pushed - 9'999));
  EXPECT_EQ(core_line(term, 0), "line " + std::to_string(pushed + 1));

  term.scroll_display(5);
  EXPECT_EQ(term.display_offset(), 5);
  EXPECT_EQ(core_line(term, term.line_at_row(0)), "line " + std::to_string(pushed - 4));
  // New output keeps a scrolled-back view on the same text.
  core_feed(term, "more\r\n");
  // One more line went into the scrollback, so the offset grows from 5 to 6 to hold the same text
  // at the top row.
  EXPECT_EQ(term.display_offset(), 6);
  EXPECT_EQ(core_line(term, term.line_at_row(0)), "line " + std::to_string(pushed - 4));
  term.scroll_display(1'000'000);
  // A scroll past the oldest line stops at the history's length.
  EXPECT_EQ(term.display_offset(), 10'000);
  term.scroll_to_bottom();
  EXPECT_EQ(term.display_offset(), 0);
}

// Both ends of a selection belong to it, and its lines count from the top of the screen, so they
// turn negative as the text scrolls away.
TEST(TerminalCore, ASelectionGivesItsTextAndFollowsTheTextIntoScrollback) {
  Term term(4, 10);
  core_feed(term, "alpha  \r\nbeta \xe4\xb8\xad x\r\ngamma");
  term.select({0, 2}, {1, 6});
  // The two blanks typed after "alpha" are cut from the copy. Column 6 is the spacer of the wide
  // character at column 5, so the end takes that character whole.
  EXPECT_EQ(term.selection_text(), "pha\nbeta \xe4\xb8\xad");
  // Either order.
  term.select({1, 6}, {0, 2});
  EXPECT_EQ(term.selection_text(), "pha\nbeta \xe4\xb8\xad");
  // Two more lines push "alpha" into the scrollback: the selection moves with it.
  core_feed(term, "\r\nd\r\ne\r\nf");
  ASSERT_EQ(term.history(), 2);
  EXPECT_EQ(term.selection(), (std::pair{Point{-2, 2}, Point{-1, 6}}));
  EXPECT_EQ(term.selection_text(), "pha\nbeta \xe4\xb8\xad");

  term.select_all();
  // Selecting all takes in the scrollback as well as the screen.
  EXPECT_EQ(term.selection_text(), "alpha\nbeta \xe4\xb8\xad x\ngamma\nd\ne\nf");
  term.clear_selection();
  // No selection reads as no value, which differs from an empty text.
  EXPECT_EQ(term.selection_text(), std::nullopt);

  // Selects again first, so that the clearing has a selection to drop along with the text and
  // scrollback.
  term.select_all();
  term.clear_all();
  EXPECT_EQ(term.history(), 0);
  EXPECT_EQ(term.selection_text(), std::nullopt);
  for (int line = 0; line < 4; ++line) EXPECT_EQ(core_line(term, line), "");
  EXPECT_EQ(term.cursor(), (Point{0, 0}));
}

// Word selections grow to the breaks around each end, an end on a break takes that cell alone; a wide
// character and its spacer are one word; lines selections take whole lines. The painted range and the copied
// text come from the same grown range.
TEST(TerminalCore, WordAndLineSelectionsGrowWhenRead) {
  Term term(4, 24);
  core_feed(term, "ls -la 'my file' a|b:c\r\nx \xe4\xb8\xadz (paren)");
  // The ends as given to `select`, in either order, and the text expected once they have grown.
  struct Row {
    Point from, to;
    SelectKind kind;
    const char* text;
  };
  // Columns of the first line: "ls" 0 to 1, "-la" 3 to 5, the opening quote 7, "my" 8 to 9, "file"
  // 11 to 14, "a" 17, "|" 18, "b" 19, ":" 20, "c" 21. On the second, the wide character is at 2
  // with its spacer at 3, "z" at 4 and "paren" at 7 to 11. The row from {1, 9} to {0, 9} is given
  // backwards: its start grows left to the "m" at 8 and its end right to the "n" at 11.
  const Row rows[] = {
      {{0, 1}, {0, 1}, SelectKind::Word, "ls"},
      {{0, 4}, {0, 4}, SelectKind::Word, "-la"},
      {{0, 2}, {0, 6}, SelectKind::Word, " -la"},        // from a blank: that cell
      {{0, 8}, {0, 8}, SelectKind::Word, "my"},          // quotes and blanks break
      {{0, 7}, {0, 7}, SelectKind::Word, "'"},
      {{0, 17}, {0, 17}, SelectKind::Word, "a"},         // | and : break
      {{0, 20}, {0, 20}, SelectKind::Word, ":"},
      {{0, 21}, {0, 21}, SelectKind::Word, "c"},
      {{1, 3}, {1, 3}, SelectKind::Word, "\xe4\xb8\xadz"},  // on the spacer: the wide character's word
      {{1, 2}, {1, 2}, SelectKind::Word, "\xe4\xb8\xadz"},
      {{1, 8}, {1, 8}, SelectKind::Word, "paren"},       // brackets break
      {{0, 4}, {1, 0}, SelectKind::Word, "-la 'my file' a|b:c\nx"},
      {{1, 9}, {0, 9}, SelectKind::Word, "my file' a|b:c\nx \xe4\xb8\xadz (paren"},
      {{0, 5}, {0, 5}, SelectKind::Lines, "ls -la 'my file' a|b:c"},
      {{1, 3}, {0, 20}, SelectKind::Lines, "ls -la 'my file' a|b:c\nx \xe4\xb8\xadz (paren)"},
      {{0, 4}, {0, 9}, SelectKind::Simple, "la 'my"},
  };
  for (const Row& r : rows) {
    // Each call replaces the selection before it, so one terminal serves every row.
    term.select(r.from, r.to, r.kind);
    EXPECT_EQ(term.selection_kind(), r.kind);
    EXPECT_EQ(term.selection_text(), r.text) << r.from.line << ":" << r.from.col << " " << int(r.kind);
  }
  // The range a lines selection paints spans the grid's width.
  term.select({0, 5}, {0, 6}, SelectKind::Lines);
  // The text ends at column 21, but the painted range runs to the last column, 23.
  EXPECT_EQ(term.selection(), (std::pair{Point{0, 0}, Point{0, 23}}));
}

TEST(TerminalCore, ModesReadBackAfterTheirSetsAndResets) {
  // `on` lists the bits that must be set after the bytes, `off` those that must be clear. A bit in
  // neither is not checked.
  struct Row {
    const char* bytes;
    std::uint32_t on;
    std::uint32_t off;
  };
  // The rows with several numbers in one sequence check that each number takes effect. The three
  // mouse rows show that 1003 sets the motion bit in place of the drag bit, not on top of it.
  const Row rows[] = {
      {"\x1b[?2004h", kBracketedPaste, 0},
      {"\x1b[?2004h\x1b[?2004l", 0, kBracketedPaste},
      {"\x1b[?1h", kAppCursor, 0},
      {"\x1b[?1h\x1b[?1l", 0, kAppCursor},
      {"\x1b[?1006h", kSgrMouse, 0},
      {"\x1b[?1007h", kAlternateScroll, 0},
      {"\x1b[?1;2004;1007h", kAppCursor | kBracketedPaste | kAlternateScroll, 0},
      {"\x1b[?1;2004;1007h\x1b[?2004;1l", kAlternateScroll, kAppCursor | kBracketedPaste},
      {"\x1b[?25l", 0, kShowCursor},
      {"\x1b[?25l\x1b[?25h", kShowCursor, 0},
      {"\x1b[?1049h", kAltScreen, 0},
      {"\x1b[?1049h\x1b[?1049l", 0, kAltScreen},
      {"\x1b[?1000h", kMouseClick, kMouseDrag | kMouseMotion},
      {"\x1b[?1002h", kMouseClick | kMouseDrag, kMouseMotion},
      {"\x1b[?1003h", kMouseClick | kMouseMotion, kMouseDrag},
      // A full reset forgets them; a soft one forgets the cursor keys.
      {"\x1b[?2004;1;1006h\x1b" "c", 0, kBracketedPaste | kAppCursor | kSgrMouse},
      {"\x1b[?2004;1h\x1b[!p", kBracketedPaste, kAppCursor},
      // Private sequences of other terminals change nothing here.
      {"\x1b[>2004h\x1b[2004h", 0, kBracketedPaste},
  };
  for (const Row& row : rows) {
    // A new terminal for each row, so that no mode carries over from the row before.
    Term term(24, 80);
    core_feed(term, row.bytes);
    // The mask keeps only the bits the row names; comparing with `on` then checks both halves at
    // once, as an `off` bit still set would make the two differ.
    EXPECT_EQ(term.mode() & (row.on | row.off), row.on) << ::testing::PrintToString(std::string(row.bytes));
  }
  // The cursor is shown from the start, so the row that hides it tests a real change.
  EXPECT_NE(Term(24, 80).mode() & kShowCursor, 0u);
}

// Each letter stands in a column of its own, A at 0 to L at 11, and is checked for the attributes
// in force when it was written.
TEST(TerminalCore, DimAndHiddenTextReachTheCellsWithoutTouchingColourArguments) {
  Term term(24, 80);
  core_feed(term,
            "\x1b[2;31mA\x1b[22mB\x1b[8mC\x1b[0mD\x1b[38;5;2mE\x1b[2mF\x1b[0m\x1b[48;5;2;2mG\x1b[0m"
            "\x1b[2mH\x1b[11mI\x1b[0;1;4;7;9;3mJ\x1b[38:2:1:2:3mK\x1b[0m\x1b[2;5mL");
  const auto at = [&](int col) { return term.cell(0, col); };
  EXPECT_EQ(at(0).flags & kDim, kDim);
  // Dim red has a palette entry of its own, counted from `kDimBlack` as red (1) is from black.
  EXPECT_EQ(at(0).fg, Colour::of(kDimBlack + 1));
  EXPECT_EQ(at(1).flags & (kDim | kHidden), 0);
  // 22 ended dim but not the colour, so B is plain red.
  EXPECT_EQ(at(1).fg, Colour::of(1));
  EXPECT_EQ(at(2).flags & (kDim | kHidden), kHidden);
  EXPECT_EQ(at(3).flags, 0);
  // The 2 of 38;5;2 is a colour index, not dim.
  EXPECT_EQ(at(4).flags, 0);
  EXPECT_EQ(at(4).fg, Colour::of(2));
  EXPECT_EQ(at(5).flags & kDim, kDim);
  EXPECT_EQ(at(5).fg, Colour::of(kDimBlack + 2));
  EXPECT_EQ(at(6).flags & kDim, kDim);
  EXPECT_EQ(at(6).bg, Colour::of(2));
  // In 48;5;2;2 the first 2 is the background's index and the last one is dim. Dim acts on the
  // default foreground and leaves the background as it is.
  EXPECT_EQ(at(6).fg, Colour::of(kDimForeground));
  // A font change of the program leaves dim as it was.
  EXPECT_EQ(at(8).flags & kDim, kDim);
  EXPECT_EQ(at(9).flags, kBold | kUnderline | kInverse | kStrike | kItalic);
  // With colons the whole colour is one argument, so its numbers must not be read as attributes.
  EXPECT_EQ(at(10).fg, Colour::of(Rgb{1, 2, 3}));
  EXPECT_EQ(at(11).flags & (kDim | kBlink), kDim | kBlink);
}

// Feeding a script in one piece or one byte at a time leaves the same terminal and raises the same requests.
TEST(TerminalCore, ScriptsSplitAnywhereGiveTheSameTerminal) {
  const std::string scripts[] = {
      "\x1b[2;31mdim\x1b[0m \x1b[38;5;2;48;2;1;2;3mx\x1b]4;1;?\x07\x1b]52;c;aGVsbG8=\x1b\\y\x1b[?2004h\x1b[18t",
      "\x1b]0;title\x07\x1b[1;1H\x1b[2J\xe2\x94\x8c\xe4\xb8\xad\x1b[8mhid\x1b[28m\x1b" "7\x1b[2m\x1b" "8z",
      "\x1b[?1;1006h\x1b]10;?;?\x1b\\\x1b]4;3;rgb:ff/80/00\x07\x1b[c\x1bPqdcs\x1b\\\x1b(Bok\x1b[3\x1b[4mu",
  };
  for (const std::string& script : scripts) {
    Term whole(6, 20);
    Term bytes(6, 20);
    // Titles are libvterm's own and go unread; it reports none of a title split across writes.
    const auto untitled = [](std::vector<Event> events) {
      // Taken out of both runs, otherwise the counts of events could differ for titles alone.
      std::erase_if(events, [](const Event& e) { return std::holds_alternative<Title>(e); });
      return events;
    };
    const std::vector<Event> a = untitled(core_feed(whole, script));
    std::vector<Event> b;
    for (const char c : script) {
      // One byte per call: the terminal must carry a half-read sequence or character over to the
      // next call.
      auto more = untitled(core_feed(bytes, std::string_view(&c, 1)));
      b.insert(b.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    for (int line = 0; line < 6; ++line) {
      for (int col = 0; col < 20; ++col) {
        EXPECT_EQ(whole.cell(line, col), bytes.cell(line, col)) << ::testing::PrintToString(script) << line << col;
      }
    }
    EXPECT_EQ(whole.mode(), bytes.mode());
    EXPECT_EQ(whole.cursor(), bytes.cursor());
    // Stops the test on unequal counts, because the loop below indexes `b` with the positions of
    // `a`.
    ASSERT_EQ(a.size(), b.size()) << ::testing::PrintToString(script);
    for (std::size_t i = 0; i < a.size(); ++i) {
      // Events are compared by kind, and the text only for what is written back to the program.
      EXPECT_EQ(a[i].index(), b[i].index()) << i;
      if (const auto* w = std::get_if<PtyWrite>(&a[i])) {
        EXPECT_EQ(w->text, std::get<PtyWrite>(b[i]).text);
      }
    }
    // Covers the colours the scripts set as well as those that must have stayed unset.
    for (std::size_t i = 0; i < kColours; ++i) EXPECT_EQ(whole.colour(i), bytes.colour(i)) << i;
  }
}

// Answers each request with fixed values and sorts the results by kind. Order is kept within a
// kind, which is what the expected lists rely on.
TEST(TerminalCore, ColourClipboardAndSizeRequestsBecomeEvents) {
  Term term(24, 80);
  const auto events = core_feed(term,
                                "\x1b]4;1;?\x07\x1b]4;9;?;10;?\x1b\\\x1b]10;?;?\x07\x1b]12;?\x07"
                                "\x1b]52;c;aGVsbG8gd29ybGQ=\x07\x1b]52;p;?\x07\x1b]52;c;!!\x07"
                                "\x1b[14t\x1b[18t\x1b[16t\x1b[c");
  std::vector<std::uint16_t> colours;
  std::vector<std::string> replies;
  std::vector<std::string> sizes;
  std::vector<std::pair<char, std::string>> stored;
  std::vector<char> loads;
  std::string written;
  for (const Event& e : events) {
    if (const auto* c = std::get_if<ColourRequest>(&e)) {
      colours.push_back(c->index);
      // The event carries a function that makes the reply once a colour is given; the terminal
      // does not need to know the colour itself.
      replies.push_back(c->reply(Rgb{0xE0, 0x6C, 0x75}));
    } else if (const auto* s = std::get_if<TextAreaSizeRequest>(&e)) {
      sizes.push_back(s->reply(Size{24, 80, 7, 15}));
    } else if (const auto* st = std::get_if<ClipboardStore>(&e)) {
      stored.emplace_back(st->kind, st->text);
    } else if (const auto* l = std::get_if<ClipboardLoad>(&e)) {
      loads.push_back(l->kind);
    } else if (const auto* w = std::get_if<PtyWrite>(&e)) {
      written += w->text;
    }
  }
  // With two question marks, OSC 10 asks for the foreground and then for the next colour, the
  // background. The same string form with OSC 4 takes pairs, here 9 and 10.
  EXPECT_EQ(colours, (std::vector<std::uint16_t>{1, 9, 10, kForeground, kBackground, kCursorColour}));
  EXPECT_EQ(replies.front(), "\x1b]4;1;rgb:e0e0/6c6c/7575\x07");
  EXPECT_EQ(replies[1], "\x1b]4;9;rgb:e0e0/6c6c/7575\x1b\\");
  EXPECT_EQ(replies[3], "\x1b]10;rgb:e0e0/6c6c/7575\x07");
  EXPECT_EQ(replies[4], "\x1b]11;rgb:e0e0/6c6c/7575\x07");
  // "!!" is not base64 and must store nothing, so one entry is left of the two writes.
  EXPECT_EQ(stored, (std::vector<std::pair<char, std::string>>{{'c', "hello world"}}));
  EXPECT_EQ(loads, (std::vector<char>{'p'}));
  // The size is 24 lines of 80 columns with cells 7 wide and 15 high: 24 x 15 = 360 and 80 x 7 =
  // 560 pixels, height first.
  EXPECT_EQ(sizes, (std::vector<std::string>{"\x1b[4;360;560t", "\x1b[8;24;80t", "\x1b[6;15;7t"}));
  // The device attributes libvterm answers itself.
  EXPECT_TRUE(written.starts_with("\x1b[?")) << ::testing::PrintToString(written);
}

// A colour has a value only while a program has set it.
TEST(TerminalCore, ColoursAProgramSetsAreKeptUntilItResetsThem) {
  Term term(24, 80);
  // Covers the ways to write a colour: two hex digits a part, four (8080 becomes 128), #rrggbb,
  // and #rgb, where f becomes 255. The first string sets two entries at once.
  core_feed(term, "\x1b]4;1;rgb:ff/80/00;2;#102030\x07\x1b]11;rgb:ffff/0000/8080\x1b\\\x1b]10;#fff\x07");
  EXPECT_EQ(term.colour(1), (Rgb{255, 128, 0}));
  EXPECT_EQ(term.colour(2), (Rgb{0x10, 0x20, 0x30}));
  EXPECT_EQ(term.colour(kBackground), (Rgb{255, 0, 128}));
  EXPECT_EQ(term.colour(kForeground), (Rgb{255, 255, 255}));
  EXPECT_EQ(term.colour(3), std::nullopt);
  // 104 with a number resets that entry alone, and 111 resets the background.
  core_feed(term, "\x1b]104;1\x07\x1b]111\x07");
  EXPECT_EQ(term.colour(1), std::nullopt);
  EXPECT_EQ(term.colour(2), (Rgb{0x10, 0x20, 0x30}));
  EXPECT_EQ(term.colour(kBackground), std::nullopt);
  // Without a number 104 resets the whole palette, but not the foreground, which is not part of
  // it.
  core_feed(term, "\x1b]104\x07");
  EXPECT_EQ(term.colour(2), std::nullopt);
  EXPECT_EQ(term.colour(kForeground), (Rgb{255, 255, 255}));
}

// ---- programs on a pseudo-terminal ----

// What a started program's event loop reported, with bounded waits.
// The events a terminal's loop reports. The loop's thread outlives a test that shuts it down without waiting,
// so what it writes to is shared with it, never the test's own stack.
struct CoreEvents {
  // `mutex` guards `events`; `changed` is notified after each addition.
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Event> events;
  };
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();

  Listener listener() {
    // Captures the shared pointer by value, so the events live as long as the longer lived of the
    // listener and the test.
    return [kept = shared](Event e) {
      const std::lock_guard lock(kept->mutex);
      kept->events.push_back(std::move(e));
      kept->changed.notify_all();
    };
  }

  // Gives a copy of the newest event of type E, or nothing when the time runs out. Events are not
  // taken off the list, so one that came before the call counts, and a second call finds it again.
  template <class E>
  std::optional<E> wait_for(std::chrono::seconds limit = std::chrono::seconds(20)) {
    std::unique_lock lock(shared->mutex);
    std::optional<E> found;
    // The condition is checked before any waiting, so a limit of 0 just looks at what is there.
    shared->changed.wait_for(lock, limit, [&] {
      for (const Event& e : shared->events) {
        if (const auto* got = std::get_if<E>(&e)) found = *got;
      }
      return found.has_value();
    });
    return found;
  }
};

// For conditions that nothing notifies, such as a process going away: asks every 10 ms until the
// limit.
template <class Pred>
bool core_until(Pred pred, std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Asks once more after the limit, so a condition that came true during the last sleep still
  // counts.
  return pred();
}

// The scrollback, oldest line first, and then the screen. The lock is needed because the program's
// loop writes to the same terminal from its own thread. Every line ends in a newline, so a test
// can search for a whole line, as in "\n/tmp\n".
std::string core_screen(Locked& locked) {
  const std::lock_guard lock(locked.mutex);
  std::string out;
  for (int line = -locked.term.history(); line < locked.term.lines(); ++line) out += core_line(locked.term, line) + "\n";
  return out;
}

// Signal 0 sends nothing and only checks that the pid exists. A zombie still exists, so ESRCH
// comes only after the process has been waited for.
bool core_reaped(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

TEST(TerminalCore, AProgramsOutputReachesTheGridAndItsEndIsReportedAndReaped) {
  auto term = std::make_shared<Locked>(24, 80);
  CoreEvents seen;
  Options options;
  // The backslash is doubled so that printf, not the C++ compiler, turns \n into a newline.
  options.program = {"/bin/sh", "-c", "printf 'hi there\\n'; exit 3"};
  auto started = start(options, term, seen.listener());
  ASSERT_TRUE(started.has_value()) << started.error();
  const auto ended = seen.wait_for<ChildExit>();
  ASSERT_TRUE(ended.has_value());
  // The event holds the raw wait status, so the exit code has to be taken out with the wait
  // macros.
  EXPECT_TRUE(WIFEXITED(ended->status));
  EXPECT_EQ(WEXITSTATUS(ended->status), 3);
  EXPECT_TRUE(seen.wait_for<Exit>().has_value());
  EXPECT_NE(core_screen(*term).find("hi there"), std::string::npos);
  // Reaped by the loop: no zombie is left.
  EXPECT_TRUE(core_until([&] { return core_reaped(started->pid); }));
  started->input->send(Shutdown{});
  // `send` turns false only when the loop has stopped, which happens some time after the request,
  // hence the polling.
  EXPECT_TRUE(core_until([&] { return !started->input->send(std::string("late")); }));
}

// Running and not a zombie.
bool core_running(pid_t pid) {
  // The file reads "pid (name) state ...", with Z as the state of a zombie.
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  // No file means that the process is gone.
  if (f == nullptr) return false;
  char line[512] = {};
  const std::size_t n = std::fread(line, 1, sizeof line - 1, f);
  std::fclose(f);
  const std::string_view text(line, n);
  // The name may itself hold a bracket, so the last one is taken: in "12 (a) b) S" the state
  // stands two characters after it.
  const std::size_t close = text.rfind(')');
  return close != std::string_view::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// The shell's end must be noticed from the process itself: the job holds the terminal open, so the
// output does not end with the shell.
TEST(TerminalCore, TheShellsEndIsReportedWhileAJobOfItKeepsTheTerminalOpen) {
  auto term = std::make_shared<Locked>(24, 80);
  CoreEvents seen;
  Options options;
  // The job ignores the hang-up its shell's end sends, and keeps the terminal open.
  options.program = {"/bin/sh", "-c", "trap '' HUP; sleep 30 & echo \"job=$!=\"; exit 4"};
  auto started = start(options, term, seen.listener());
  ASSERT_TRUE(started.has_value()) << started.error();
  // The default limit of 20 seconds is shorter than the job's sleep of 30, so a report that waited
  // for the job to end would come too late.
  const auto ended = seen.wait_for<ChildExit>();
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(WEXITSTATUS(ended->status), 4);
  std::string screen;
  // Output can arrive in pieces, and half a number would name another process. The pid is read
  // only when the "=" after it is there too, as in "job=4711=".
  ASSERT_TRUE(core_until([&] {
    screen = core_screen(*term);
    return screen.find("job=") != std::string::npos && screen.find("=", screen.find("job=") + 4) != std::string::npos;
  }));
  const std::size_t at = screen.find("job=") + 4;
  const pid_t job = static_cast<pid_t>(std::stol(screen.substr(at, screen.find('=', at) - at)));
  EXPECT_TRUE(core_running(job));
  // The job ignores the hang-up, so it is killed by its pid below instead of being left to sleep
  // on.
  started->input->send(Shutdown{});
  ::kill(job, SIGKILL);
}

// The failure comes back from `start` itself, as the system's text for the error, and not as the
// exit of a child.
TEST(TerminalCore, AProgramThatCannotRunIsAnErrorOfItsOwn) {
  auto started = start(Options{{"/nonexistent/program"}, std::nullopt, {}, Size{}},
                       std::make_shared<Locked>(24, 80), [](Event) {});
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error(), "No such file or directory");
}

// The shell first waits in `read x`, which gives the test time to change the size before `stty`
// prints it. The final `read y` keeps the shell alive for the shutdown.
TEST(TerminalCore, TheShellGetsTheFolderTheVariablesTheSizeAndTheBytesSent) {
  auto term = std::make_shared<Locked>(24, 80);
  CoreEvents seen;
  Options options;
  options.program = {"/bin/sh", "-c", "read x; stty size; pwd; echo \"$CORE_VAR:$x\"; read y"};
  options.cwd = "/tmp";
  options.env = {{"CORE_VAR", "v1"}};
  auto started = start(options, term, seen.listener());
  ASSERT_TRUE(started.has_value()) << started.error();
  // Sent before the typed line, which lets the shell go on: in the other order `stty` could still
  // print 24 80.
  started->input->send(Size{30, 100, 8, 16});
  started->input->send(std::string("typed\n"));
  EXPECT_TRUE(core_until([&] { return core_screen(*term).find("v1:typed") != std::string::npos; }))
      << core_screen(*term);
  const std::string screen = core_screen(*term);
  // `stty size` prints lines first, then columns.
  EXPECT_NE(screen.find("30 100\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\n/tmp\n"), std::string::npos) << screen;
  {
    // The resize must have reached the grid too, not only the pseudo-terminal.
    const std::lock_guard lock(term->mutex);
    EXPECT_EQ(term->term.lines(), 30);
    EXPECT_EQ(term->term.cols(), 100);
  }
  // Shut down while the program still runs: it is hung up and reaped without the caller waiting.
  const auto before = std::chrono::steady_clock::now();
  started->input->send(Shutdown{});
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(100));
  EXPECT_TRUE(core_until([&] { return core_reaped(started->pid); }));
  // By now the process is gone, so a limit of 0 is enough to see that an end brought about by a
  // shutdown is not reported.
  EXPECT_FALSE(seen.wait_for<ChildExit>(std::chrono::seconds(0)).has_value());
}

// With no program in the options, the shell named by SHELL is started.
TEST(TerminalCore, TheLoginShellIsTheUsersWithADashBeforeItsName) {
  auto term = std::make_shared<Locked>(24, 80);
  CoreEvents seen;
  Options options;
  const char* shell = std::getenv("SHELL");
  // A copy, because the pointer from getenv may no longer be good once setenv has changed the
  // variable.
  const std::string saved = shell != nullptr ? shell : "";
  ::setenv("SHELL", "/bin/sh", 1);
  auto started = start(options, term, seen.listener());
  // Put back before the first check that can leave the test, so a failed start does not change
  // SHELL for later tests.
  if (shell != nullptr) ::setenv("SHELL", saved.c_str(), 1);
  else ::unsetenv("SHELL");
  ASSERT_TRUE(started.has_value()) << started.error();
  started->input->send(std::string("echo \"[$0]\"; exit\n"));
  EXPECT_TRUE(seen.wait_for<ChildExit>().has_value());
  // $0 is the name the shell was started under; a leading dash is how a shell learns that it is a
  // login shell.
  EXPECT_NE(core_screen(*term).find("[-sh]"), std::string::npos) << core_screen(*term);
  started->input->send(Shutdown{});
}

}  // namespace
}  // namespace tarnel_fe::terminal::core
