// The terminal-emulator core: a terminal state on libvterm (grid, 10,000 lines of scrollback, mode flags,
// selection, the colours programs set) and a pseudo-terminal running the user's login shell, read and
// written by an event loop thread of its own that feeds the state under its lock and reports what the state
// cannot settle by itself as events.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ombric_bridge/term.hpp"

struct VTerm;
struct VTermScreen;

namespace tarnel_fe::terminal::core {

inline constexpr std::size_t kScrollback = 10'000;

// Mode flags.
inline constexpr std::uint32_t kShowCursor = 1u << 0;
inline constexpr std::uint32_t kAppCursor = 1u << 1;
inline constexpr std::uint32_t kMouseClick = 1u << 2;
inline constexpr std::uint32_t kMouseDrag = 1u << 3;
inline constexpr std::uint32_t kMouseMotion = 1u << 4;
inline constexpr std::uint32_t kSgrMouse = 1u << 5;
inline constexpr std::uint32_t kBracketedPaste = 1u << 6;
inline constexpr std::uint32_t kAlternateScroll = 1u << 7;
inline constexpr std::uint32_t kAltScreen = 1u << 8;
inline constexpr std::uint32_t kCursorBlink = 1u << 9;

// Cell flags: the mirror's eight, then the terminal's own.
using ombric_bridge::term::kBold;
using ombric_bridge::term::kDim;
using ombric_bridge::term::kHidden;
using ombric_bridge::term::kInverse;
using ombric_bridge::term::kItalic;
using ombric_bridge::term::kStrike;
using ombric_bridge::term::kUnderline;
using ombric_bridge::term::kWide;
inline constexpr std::uint16_t kWideSpacer = 0x100;
inline constexpr std::uint16_t kBlink = 0x200;
inline constexpr std::uint16_t kDoubleUnderline = 0x400;

// Special colour indices after the 256 of the palette.
inline constexpr std::uint16_t kForeground = 256;
inline constexpr std::uint16_t kBackground = 257;
inline constexpr std::uint16_t kCursorColour = 258;
inline constexpr std::uint16_t kDimBlack = 259;
inline constexpr std::uint16_t kBrightForeground = 267;
inline constexpr std::uint16_t kDimForeground = 268;
inline constexpr std::size_t kColours = 269;

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A cell's colour as the program chose it, unresolved: a named or palette index (0-268), or RGB.
struct Colour {
  bool rgb = false;
  std::uint16_t index = kForeground;
  Rgb value{};
  static constexpr Colour of(std::uint16_t i) { return {false, i, {}}; }
  static constexpr Colour of(Rgb c) { return {true, 0, c}; }
  friend bool operator==(const Colour&, const Colour&) = default;
};

struct Cell {
  char32_t ch = U' ';
  Colour fg = Colour::of(kForeground);
  Colour bg = Colour::of(kBackground);
  std::uint16_t flags = 0;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// A line and column: lines below 0 are scrollback (-1 the newest), 0 the top screen line.
struct Point {
  int line = 0;
  int col = 0;
  friend auto operator<=>(const Point&, const Point&) = default;
};

enum class CursorShape : std::uint8_t { Block = 0, Underline = 1, Beam = 2 };

// How a selection grows from its two points: as they are, out to whole words, or out to whole lines.
enum class SelectKind : std::uint8_t { Simple, Word, Lines };

// The pseudo-terminal's size: lines, columns and a cell's size in pixels.
struct Size {
  std::uint16_t lines = 24;
  std::uint16_t cols = 80;
  std::uint16_t cell_width = 1;
  std::uint16_t cell_height = 1;
  friend bool operator==(const Size&, const Size&) = default;
};

// ---- events ----

using ColourReply = std::function<std::string(Rgb)>;
using SizeReply = std::function<std::string(Size)>;

struct Title {
  std::string text;
};
struct Bell {};
// New output was read.
struct Wakeup {};
struct CursorBlinking {};
// OSC 52: the clipboard kind the program named ('c', 'p', 's', ...) and the decoded text.
struct ClipboardStore {
  char kind = 'c';
  std::string text;
};
struct ClipboardLoad {
  char kind = 'c';
};
struct ColourRequest {
  std::uint16_t index = 0;
  ColourReply reply;
};
// Bytes the terminal answers the program with (device reports).
struct PtyWrite {
  std::string text;
};
struct TextAreaSizeRequest {
  SizeReply reply;
};
// The pseudo-terminal closed.
struct Exit {};
// The shell ended with this wait status.
struct ChildExit {
  int status = 0;
};
using Event = std::variant<Title, Bell, Wakeup, CursorBlinking, ClipboardStore, ClipboardLoad, ColourRequest,
                           PtyWrite, TextAreaSizeRequest, Exit, ChildExit>;

// ---- the terminal state ----

// Not thread-safe: its owner holds `Locked::mutex` around every call once it is shared.
class Term {
 public:
  Term(int lines, int cols, std::size_t scrollback = kScrollback);
  ~Term();
  Term(const Term&) = delete;
  Term& operator=(const Term&) = delete;

  // The program's output; what it raises is appended to `events`.
  void feed(std::string_view bytes, std::vector<Event>& events);
  void resize(int lines, int cols);

  int lines() const { return lines_; }
  int cols() const { return cols_; }
  // Scrollback lines kept.
  int history() const { return static_cast<int>(history_.size()); }
  std::uint32_t mode() const;
  CursorShape cursor_shape() const { return shape_; }
  // The cursor on the screen (line 0 at the top).
  Point cursor() const;
  // The cell at a line (scrollback below 0) and column; a blank cell outside.
  Cell cell(int line, int col) const;
  // The line shown at a row of the view: scrolled back, the top rows show scrollback.
  int line_at_row(int row) const { return row - display_offset_; }

  // Lines scrolled back into the scrollback; 0 shows the newest output.
  int display_offset() const { return display_offset_; }
  void scroll_display(int lines);
  void scroll_to_bottom() { display_offset_ = 0; }

  // A colour a program set through OSC 4, 10, 11 or 12 (index 0-268); none when it set none.
  std::optional<Rgb> colour(std::size_t index) const;

  // A selection from one point to another (either order, both inclusive), grown by its kind when read: a word
  // ends at blanks, quotes, brackets and , │ ` | : (an end on one of those takes just that cell); lines run
  // from the first column of the first to the last of the last. Its text has trailing blanks cut from each
  // line; none without a selection.
  void select(Point from, Point to, SelectKind kind = SelectKind::Simple);
  void clear_selection() { selection_.reset(); }
  SelectKind selection_kind() const { return kind_; }
  std::optional<std::pair<Point, Point>> selection() const;
  std::optional<std::string> selection_text() const;
  // From the first column of the oldest scrollback line to the last column of the last screen line.
  void select_all();

  // The screen and the scrollback emptied, the cursor home, no selection.
  void clear_all();

 private:
  struct Scanner;
  friend struct Callbacks;

  std::int64_t absolute(int line) const { return dropped_ + static_cast<std::int64_t>(history_.size()) + line; }
  int relative(std::int64_t abs) const {
    return static_cast<int>(abs - dropped_ - static_cast<std::int64_t>(history_.size()));
  }
  // Hands the scanned output to libvterm and empties it.
  void flush(std::string& out);
  void push_line(int cols, const void* cells);
  bool pop_line(int cols, void* cells);

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::unique_ptr<Scanner> scanner_;
  int lines_ = 0;
  int cols_ = 0;
  std::size_t limit_ = kScrollback;
  // Oldest first.
  std::deque<std::vector<Cell>> history_;
  // Lines dropped from the front of the scrollback so far: a point's absolute line stays with its text.
  std::int64_t dropped_ = 0;
  int display_offset_ = 0;
  // The selection's ends by absolute line, in order.
  struct Mark {
    std::int64_t line = 0;
    int col = 0;
    friend auto operator<=>(const Mark&, const Mark&) = default;
  };
  std::optional<std::pair<Mark, Mark>> selection_;
  SelectKind kind_ = SelectKind::Simple;
  // The first and last columns of the word at a point, by the word rule above.
  std::pair<int, int> word_at(Point p) const;
  std::uint32_t props_ = kShowCursor;
  CursorShape shape_ = CursorShape::Block;
  std::vector<std::optional<Rgb>> colours_;
  // While feeding: where device reports and events go.
  std::vector<Event>* events_ = nullptr;
};

// The state shared with the event loop thread.
struct Locked {
  std::mutex mutex;
  Term term;
  Locked(int lines, int cols) : term(lines, cols) {}
};

// ---- the pseudo-terminal and its event loop ----

struct Shutdown {};
using Message = std::variant<std::string, Size, Shutdown>;

// The event loop's input queue; safe from any thread, never waits for the loop.
class Sender {
 public:
  ~Sender();
  // False once the loop has stopped: the message is dropped.
  bool send(Message message);

 private:
  friend struct Loop;
  std::mutex mutex_;
  std::deque<Message> queue_;
  bool closed_ = false;
  int wake_fd_ = -1;
};

using Listener = std::function<void(Event)>;

struct Options {
  // The program and its arguments; empty: the user's login shell (`SHELL`, else /bin/sh) with "-" before its
  // name as argument zero.
  std::vector<std::string> program;
  // Working folder; none keeps the program's.
  std::optional<std::string> cwd;
  // On top of the program's own environment.
  std::map<std::string, std::string> env;
  Size size;
};

struct Started {
  std::shared_ptr<Sender> input;
  // The controller end; closed by the loop after the shut-down message.
  int fd = -1;
  pid_t pid = -1;
};

// Opens a pseudo-terminal of the size, starts the program on it and the event loop thread (not joined),
// which feeds `term` under its lock and calls `listener` on its thread. Failure: the system's description.
std::expected<Started, std::string> start(const Options& options, std::shared_ptr<Locked> term, Listener listener);

// The name of the user's shell (`SHELL`), empty when unset or not valid text.
std::string shell_name();

}  // namespace tarnel_fe::terminal::core
