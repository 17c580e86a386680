// The terminal core on libvterm and forkpty. The program's output passes a small scanner before libvterm: it
// keeps the modes libvterm does not report (application cursor keys, bracketed paste, SGR mouse, alternate
// scroll), answers the colour, clipboard and size requests, and carries dim and hidden text to the cells as
// libvterm's alternative-font number, which nothing else uses.
#include "tarnel_fe/terminal/core.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include <fmt/core.h>

#include "base/utf8.hpp"

// Runs a program on a pseudo-terminal and keeps the screen, history and selection its output
// produces. start() forks the child and hands the terminal descriptor to a detached thread running
// Loop::run, which takes messages from the Sender queue and passes output to Term::feed. There the
// Scanner rewrites the bytes, libvterm parses them, and Callbacks turn its reports into Term
// state, history rows and events. The loop hands those events to the listener once the lock on the
// shared Locked object is released. Term takes no lock itself, so whoever reads or changes a
// shared one must hold that mutex, as the loop does.
extern char** environ;

namespace tarnel_fe::terminal::core {

namespace {

// Dim and hidden as the alternative font the scanner selects: font 1 dim, 2 hidden, 3 both.
constexpr unsigned kFontDim = 1;
constexpr unsigned kFontHidden = 2;
// The longest request text kept; a longer one is passed on unread.
constexpr std::size_t kOscLimit = std::size_t{1} << 20;
// A control sequence is held back whole until its final byte, so this bounds what is withheld; at
// the limit the held text is released and the rest goes through unread.
constexpr std::size_t kCsiLimit = 256;
// Output is fed to the terminal state this much at a time under its lock.
constexpr std::size_t kSlice = 4096;

// The default flags are tested first because libvterm sets them on top of an ordinary RGB or
// indexed colour. Tested later, a default colour would come out as a fixed one and stop following
// the theme.
Colour colour_of(const VTermColor& c) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&c)) return Colour::of(kForeground);
  if (VTERM_COLOR_IS_DEFAULT_BG(&c)) return Colour::of(kBackground);
  if (VTERM_COLOR_IS_INDEXED(&c)) return Colour::of(static_cast<std::uint16_t>(c.indexed.idx));
  return Colour::of(Rgb{c.rgb.red, c.rgb.green, c.rgb.blue});
}

// Reduces a libvterm cell to the form that history and callers use. Only the first code point is
// kept, so combining marks are dropped.
Cell cell_of(const VTermScreenCell& c) {
  Cell out;
  const std::uint32_t ch = c.chars[0];
  // libvterm marks the right half of a wide character with this value instead of a code point; it
  // becomes a flag, and the character itself stays in the cell to the left.
  if (ch == 0xFFFFFFFFu) {
    out.flags |= kWideSpacer;
  } else if (ch != 0) {
    out.ch = static_cast<char32_t>(ch);
  }
  if (c.width == 2) out.flags |= kWide;
  out.fg = colour_of(c.fg);
  out.bg = colour_of(c.bg);
  if (c.attrs.bold) out.flags |= kBold;
  if (c.attrs.italic) out.flags |= kItalic;
  // A double underline sets both flags, so code that tests only kUnderline still sees an
  // underline.
  if (c.attrs.underline == VTERM_UNDERLINE_DOUBLE) out.flags |= kDoubleUnderline;
  if (c.attrs.underline != 0) out.flags |= kUnderline;
  if (c.attrs.reverse) out.flags |= kInverse;
  if (c.attrs.strike) out.flags |= kStrike;
  if (c.attrs.blink) out.flags |= kBlink;
  if ((c.attrs.font & kFontHidden) != 0) out.flags |= kHidden;
  if ((c.attrs.font & kFontDim) != 0) {
    out.flags |= kDim;
    // Dim moves palette colours 0 to 7 and the default foreground to their own dim slots, so index
    // 1 becomes kDimBlack + 1. Other indexes and RGB colours keep their value and carry only the
    // flag. pop_line undoes this mapping, so the two must change together.
    if (!out.fg.rgb && out.fg.index < 8) out.fg.index = static_cast<std::uint16_t>(kDimBlack + out.fg.index);
    else if (!out.fg.rgb && out.fg.index == kForeground) out.fg.index = kDimForeground;
  }
  return out;
}

// A space or nothing, in the default colours, without attributes: what a line's end is padded with.
bool blank(const VTermScreenCell& c) {
  const VTermScreenCellAttrs& a = c.attrs;
  return (c.chars[0] == 0 || c.chars[0] == ' ') && c.width == 1 && VTERM_COLOR_IS_DEFAULT_FG(&c.fg) &&
         VTERM_COLOR_IS_DEFAULT_BG(&c.bg) && a.bold == 0 && a.underline == 0 && a.italic == 0 && a.blink == 0 &&
         a.reverse == 0 && a.strike == 0 && a.font == 0;
}

// Reads leading digits and stops at the first other byte: "12x" gives 12, and an empty text gives
// 0, which is what an omitted parameter means. The cap at 1,000,000 keeps n * 10 + 9 far below the
// 32-bit limit however many digits arrive.
std::uint32_t number(std::string_view text) {
  std::uint32_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    n = std::min<std::uint32_t>(n * 10 + static_cast<std::uint32_t>(c - '0'), 1'000'000);
  }
  return n;
}

// Empty pieces are kept, so "a;;b" gives three and an empty text gives one empty piece; callers
// rely on this when they take front(). The views point into the given text and must not outlive
// it.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  while (true) {
    const std::size_t at = text.find(sep);
    out.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return out;
    text.remove_prefix(at + 1);
  }
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One channel of 1 to 4 hexadecimal digits, scaled to 8 bits.
std::optional<std::uint8_t> channel(std::string_view digits) {
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  std::uint32_t v = 0;
  for (const char c : digits) {
    const int d = hex_digit(c);
    if (d < 0) return std::nullopt;
    v = v * 16 + static_cast<std::uint32_t>(d);
  }
  // The largest value for this digit count, so that full scale maps to 255 at each length: "f"
  // gives 15 * 255 / 15 = 255 and "8" gives (2040 + 7) / 15 = 136. Half of max is added to round
  // to nearest.
  const std::uint32_t max = (1u << (4 * digits.size())) - 1;
  return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
}

// "rgb:R/G/B" (1-4 digits a channel) or "#RGB", "#RRGGBB", "#RRRGGGBBB", "#RRRRGGGGBBBB".
std::optional<Rgb> parse_colour(std::string_view spec) {
  if (spec.starts_with("rgb:")) {
    const auto parts = split(spec.substr(4), '/');
    if (parts.size() != 3) return std::nullopt;
    const auto r = channel(parts[0]), g = channel(parts[1]), b = channel(parts[2]);
    if (!r || !g || !b) return std::nullopt;
    return Rgb{*r, *g, *b};
  }
  // At most 13 characters means at most four digits a channel, and a lone "#" is refused because
  // it would leave no digits.
  if (spec.starts_with('#') && (spec.size() - 1) % 3 == 0 && spec.size() > 1 && spec.size() <= 13) {
    const std::size_t n = (spec.size() - 1) / 3;
    // The leading digits of each channel are its high bits.
    std::uint8_t out[3];
    for (std::size_t i = 0; i < 3; ++i) {
      std::uint32_t v = 0;
      for (std::size_t k = 0; k < n; ++k) {
        const int d = hex_digit(spec[1 + i * n + k]);
        if (d < 0) return std::nullopt;
        v = v * 16 + static_cast<std::uint32_t>(d);
      }
      // One digit is doubled, as 15 * 17 = 255; longer channels keep their top eight bits, so
      // "abc" is 0xabc >> 4 = 0xab. This differs from channel(), which scales to the full range.
      out[i] = static_cast<std::uint8_t>(n == 1 ? v * 17 : v >> (4 * (n - 2)));
    }
    return Rgb{out[0], out[1], out[2]};
  }
  return std::nullopt;
}

// Standard Base64 with optional padding; none on any other byte.
std::optional<std::string> base64(std::string_view text) {
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  std::size_t pad = 0;
  for (const char c : text) {
    int v = -1;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else if (c == '=') {
      ++pad;
      continue;
    }
    if (v < 0 || pad > 0) return std::nullopt;
    // Old bits simply fall off the top of the accumulator, since only the lowest bits + 6 matter.
    // "TQ==" gives 19 and 16, so acc is 1232 with 12 bits; shifting by 4 yields 77, the letter M,
    // and the 4 bits left over are ignored.
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  // Padding is not checked against the length: none, one or two signs pass, while a third, or a
  // data character after the first sign, fails the whole text.
  if (pad > 2) return std::nullopt;
  return out;
}

// Each 8-bit channel is written twice to make the 16-bit form, so 0xab becomes "abab". The end is
// the terminator the request used, so the program gets its answer closed the way it asked.
std::string colour_reply(std::string_view prefix, Rgb c, std::string_view end) {
  return fmt::format("\x1b]{};rgb:{:02x}{:02x}/{:02x}{:02x}/{:02x}{:02x}{}", prefix, c.r, c.r, c.g, c.g, c.b, c.b, end);
}

}  // namespace

// ---- the scanner ----

struct Term::Scanner {
  // The state outlives a call to run(), so a sequence may be cut anywhere between two reads.
  // OscEsc and StrEsc hold an ESC that may be the first half of the closing ESC backslash, and
  // CsiPass lets the rest of a sequence through unread.
  enum class St : std::uint8_t { Ground, Esc, EscInter, Csi, CsiPass, Osc, OscEsc, Str, StrEsc };

  Term& term;
  St st = St::Ground;
  std::string buf;
  // Set once a request outgrows kOscLimit. Its bytes still go on to libvterm, but osc() is not
  // called on the truncated copy.
  bool over = false;
  bool app_cursor = false, bracketed = false, sgr_mouse = false, alt_scroll = false;
  // The scanner's own copy of the pen's dim and hidden state, since libvterm knows them only as a
  // font number. It has to follow each sequence that changes or restores the pen, or the next SGR
  // would select the wrong font.
  bool dim = false, hidden = false, saved_dim = false, saved_hidden = false;

  explicit Scanner(Term& t) : term(t) {}

  // Flushes first so that libvterm handles all output ahead of the request. Events it raises on
  // the way, such as replies to earlier queries, then stand before this one in the list, and the
  // program gets its answers in the order it asked.
  void event(std::string& out, Event e) {
    term.flush(out);
    if (term.events_ != nullptr) term.events_->push_back(std::move(e));
  }

  // Full reset on ESC c. Colours the program had set are forgotten too, so colour() gives nothing
  // until it sets them again.
  void reset() {
    app_cursor = bracketed = sgr_mouse = alt_scroll = false;
    dim = hidden = saved_dim = saved_hidden = false;
    term.colours_.assign(kColours, std::nullopt);
  }

  void run(std::string_view in, std::string& out) {
    std::size_t i = 0;
    while (i < in.size()) {
      if (st == St::Ground) {
        // Plain text makes up the bulk of output, so it is copied in one piece up to the next ESC.
        // The ESC itself is not copied: the Esc state decides whether it goes out at once or is
        // held with a control sequence.
        const void* esc = std::memchr(in.data() + i, 0x1B, in.size() - i);
        const std::size_t end = esc == nullptr ? in.size() : static_cast<const char*>(esc) - in.data();
        out.append(in.data() + i, end - i);
        i = end;
        if (i < in.size()) {
          st = St::Esc;
          ++i;
        }
        continue;
      }
      step(static_cast<unsigned char>(in[i]), out);
      ++i;
    }
  }

  void step(unsigned char b, std::string& out) {
    switch (st) {
      case St::Ground:
        if (b == 0x1B) st = St::Esc;
        else out.push_back(static_cast<char>(b));
        return;
      case St::Esc:
        if (b == '[') {
          st = St::Csi;
          buf.clear();
          return;
        }
        // A repeated ESC starts over, and only one is passed on in the end.
        if (b == 0x1B) return;
        out.push_back('\x1b');
        out.push_back(static_cast<char>(b));
        if (b == ']') {
          st = St::Osc;
          buf.clear();
          over = false;
        } else if (b == 'P' || b == 'X' || b == '^' || b == '_') {
          st = St::Str;
        } else if (b >= 0x20 && b <= 0x2F) {
          st = St::EscInter;
        } else {
          if (b == 'c') reset();
          // Save and restore cursor also cover the pen in libvterm, so dim and hidden are saved
          // and restored alongside it.
          if (b == '7') {
            saved_dim = dim;
            saved_hidden = hidden;
          }
          if (b == '8') {
            dim = saved_dim;
            hidden = saved_hidden;
          }
          st = St::Ground;
        }
        return;
      case St::EscInter:
        if (b == 0x1B) {
          st = St::Esc;
          return;
        }
        out.push_back(static_cast<char>(b));
        if (b >= 0x30 && b <= 0x7E) st = St::Ground;
        return;
      case St::Csi:
        if (b >= 0x40 && b <= 0x7E) {
          csi(static_cast<char>(b), out);
          st = St::Ground;
        } else if (b >= 0x20 && b <= 0x3F && buf.size() < kCsiLimit) {
          buf.push_back(static_cast<char>(b));
        } else if (b == 0x1B) {
          // A new ESC cuts the sequence short. What was held goes out as it came, so libvterm sees
          // the same broken sequence and drops it by its own rules.
          out.append("\x1b[").append(buf);
          st = St::Esc;
        } else {
          out.append("\x1b[").append(buf).push_back(static_cast<char>(b));
          // CAN and SUB cancel a sequence and a byte from 0x80 up cannot belong to one, so these
          // end it here. After another control byte, or once the buffer is full, the remainder
          // passes unread up to its final byte.
          st = (b == 0x18 || b == 0x1A || b >= 0x80) ? St::Ground : St::CsiPass;
        }
        return;
      case St::CsiPass:
        if (b == 0x1B) {
          st = St::Esc;
          return;
        }
        out.push_back(static_cast<char>(b));
        if ((b >= 0x40 && b <= 0x7E) || b == 0x18 || b == 0x1A) st = St::Ground;
        return;
      case St::Osc:
        if (b == 0x1B) {
          st = St::OscEsc;
          return;
        }
        // Unlike a control sequence, this kind is passed on while it is being collected, because
        // libvterm needs it as well, for titles for instance. The terminator goes out before osc()
        // runs, so the flush in event() hands over a finished sequence.
        out.push_back(static_cast<char>(b));
        if (b == 0x07) {
          if (!over) osc("\x07", out);
          st = St::Ground;
        } else if (b == 0x18 || b == 0x1A) {
          st = St::Ground;
        } else if (buf.size() < kOscLimit) {
          buf.push_back(static_cast<char>(b));
        } else {
          over = true;
        }
        return;
      case St::OscEsc:
        if (b == '\\') {
          out.append("\x1b\\");
          if (!over) osc("\x1b\\", out);
          st = St::Ground;
          return;
        }
        // The ESC did not close the string, so the request is abandoned without calling osc(). The
        // byte is taken again as the one following an ESC, and the Esc state then writes the ESC
        // that was held.
        st = St::Esc;
        step(b, out);
        return;
      case St::Str:
        if (b == 0x1B) {
          st = St::StrEsc;
          return;
        }
        out.push_back(static_cast<char>(b));
        if (b == 0x18 || b == 0x1A) st = St::Ground;
        return;
      case St::StrEsc:
        if (b == '\\') {
          out.append("\x1b\\");
          st = St::Ground;
          return;
        }
        st = St::Esc;
        step(b, out);
        return;
    }
  }

  // Splits the held body into a private marker, parameters and intermediates, so "?1;2004" with
  // final h has marker '?' and parameters "1;2004". Apart from SGR, which sgr() rewrites, the
  // sequence is also passed on unchanged.
  void csi(char final, std::string& out) {
    std::string_view body = buf;
    char leader = 0;
    if (!body.empty() && body.front() >= 0x3C && body.front() <= 0x3F) {
      leader = body.front();
      body.remove_prefix(1);
    }
    std::size_t params_end = body.size();
    while (params_end > 0 && body[params_end - 1] >= 0x20 && body[params_end - 1] <= 0x2F) --params_end;
    const std::string_view inter = body.substr(params_end);
    const std::string_view params = body.substr(0, params_end);
    if (leader == 0 && inter.empty() && final == 'm') {
      sgr(params, out);
      return;
    }
    if (leader == '?' && inter.empty() && (final == 'h' || final == 'l')) {
      const bool on = final == 'h';
      // One sequence may switch several modes, so the whole list is walked. Modes not listed here
      // are left to libvterm.
      for (const std::string_view p : split(params, ';')) {
        switch (number(p)) {
          case 1: app_cursor = on; break;
          case 1006: sgr_mouse = on; break;
          case 1007: alt_scroll = on; break;
          case 2004: bracketed = on; break;
          default: break;
        }
      }
    } else if (leader == 0 && inter == "!" && final == 'p') {
      // A soft reset clears only the application cursor keys and the pen; the paste and mouse
      // modes stay as they are, unlike in reset().
      app_cursor = false;
      dim = hidden = false;
    } else if (leader == 0 && inter.empty() && final == 't') {
      const std::uint32_t op = number(split(params, ';').front());
      // The answer depends on the window's size, and on the cell size in pixels, which Term does
      // not hold, so the event carries a function to be called with a Size later. For 24 lines of
      // 80 columns, request 18 gives "\x1b[8;24;80t".
      if (op == 14 || op == 16 || op == 18) {
        out.append("\x1b[").append(buf).push_back(final);
        event(out, TextAreaSizeRequest{[op](Size s) {
                if (op == 18) return fmt::format("\x1b[8;{};{}t", s.lines, s.cols);
                if (op == 16) return fmt::format("\x1b[6;{};{}t", s.cell_height, s.cell_width);
                return fmt::format("\x1b[4;{};{}t", s.lines * s.cell_height, s.cols * s.cell_width);
              }});
        // The sequence has already been written ahead of the event; going on would write it a
        // second time.
        return;
      }
    }
    out.append("\x1b[").append(buf).push_back(final);
  }

  // SGR with dim, hidden and the alternative fonts taken out, and the font that stands for dim and hidden
  // put at the end.
  void sgr(std::string_view params, std::string& out) {
    const auto list = split(params, ';');
    out.append("\x1b[");
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string_view p = list[i];
      const std::uint32_t n = number(p);
      const auto keep = [&](std::string_view q) { out.append(q).push_back(';'); };
      // Colon forms such as "4:3" hold their sub-parameters in one piece and go through untouched,
      // so the digits inside them are not taken for attributes.
      if (p.find(':') != std::string_view::npos) {
        keep(p);
        continue;
      }
      if (n == 38 || n == 48 || n == 58) {
        keep(p);
        if (i + 1 < list.size()) {
          const std::uint32_t how = number(list[i + 1]);
          // An extended colour owns the parameters behind it: two for an indexed one (5 and the
          // index), four for a direct one (2 and three channels). They are copied unread, or the
          // last 2 of "38;5;2" would turn on dim.
          const std::size_t more = how == 5 ? 2 : how == 2 ? 4 : 1;
          for (std::size_t k = 1; k <= more && i + 1 < list.size(); ++k) keep(list[++i]);
        }
        continue;
      }
      // An empty parameter counts as 0, so a bare "\x1b[m" also resets. It goes out as
      // "\x1b[;10m", which is a reset followed by the normal font.
      if (n == 0) dim = hidden = false;
      if (n == 22) dim = false;
      if (n == 8) hidden = true;
      if (n == 28) hidden = false;
      if (n == 2) {
        dim = true;
        continue;
      }
      if (n >= 10 && n <= 19) continue;
      keep(p);
    }
    // The font comes last so that a reset earlier in the list cannot undo it. "1;2;31" goes out as
    // "1;31;11": dim is removed and comes back as font 1. With neither set the code is 10, the
    // normal font.
    out.append(fmt::format("1{}m", (dim ? kFontDim : 0) | (hidden ? kFontHidden : 0)));
  }

  // Acts on a finished request held in buf. libvterm has been given the same bytes or gets them
  // with the next flush, so nothing is written here; results go to colours_ or to the event list.
  void osc(std::string_view end, std::string& out) {
    const std::string_view body = buf;
    const std::size_t semi = body.find(';');
    const std::uint32_t cmd = number(body.substr(0, semi));
    // Only the colour resets make sense without an argument; anything else that lacks a semicolon
    // is ignored.
    if (semi == std::string_view::npos && cmd != 104 && cmd != 110 && cmd != 111 && cmd != 112) return;
    const std::string_view rest = semi == std::string_view::npos ? std::string_view() : body.substr(semi + 1);
    // Copied because the reply functions below may run long after this call, when a view into the
    // request could no longer be relied on.
    const std::string term_end(end);
    if (cmd == 4) {
      const auto parts = split(rest, ';');
      // Index and colour come in pairs and one request may hold many; an index left over at the
      // end without a colour is ignored.
      for (std::size_t k = 0; k + 1 < parts.size(); k += 2) {
        const std::uint32_t index = number(parts[k]);
        // The bound keeps a palette request away from the slots beyond 255. An empty index is
        // skipped because number() would read it as colour 0.
        if (index > 255 || parts[k].empty()) continue;
        if (parts[k + 1] == "?") {
          event(out, ColourRequest{static_cast<std::uint16_t>(index), [index, term_end](Rgb c) {
                                     return colour_reply(fmt::format("4;{}", index), c, term_end);
                                   }});
        } else if (const auto c = parse_colour(parts[k + 1])) {
          term.colours_[index] = *c;
        }
      }
    } else if (cmd >= 10 && cmd <= 12) {
      // Further values go to the following codes, so "10;#fff;#000" sets the foreground and then
      // the background. An unreadable value still uses up its place. The slots from kForeground on
      // must therefore lie in the same order as codes 10 to 12.
      std::uint32_t which = cmd;
      for (const std::string_view spec : split(rest, ';')) {
        if (which > 12) break;
        const auto index = static_cast<std::uint16_t>(kForeground + (which - 10));
        if (spec == "?") {
          event(out, ColourRequest{index, [which, term_end](Rgb c) {
                                     return colour_reply(std::to_string(which), c, term_end);
                                   }});
        } else if (const auto c = parse_colour(spec)) {
          term.colours_[index] = *c;
        }
        ++which;
      }
    } else if (cmd == 104) {
      if (rest.empty()) {
        // Stops after the 256 palette entries, so a foreground, background or cursor colour set by
        // the program survives a palette reset.
        std::fill(term.colours_.begin(), term.colours_.begin() + 256, std::nullopt);
      } else {
        for (const std::string_view p : split(rest, ';')) {
          if (!p.empty() && number(p) <= 255) term.colours_[number(p)].reset();
        }
      }
    } else if (cmd >= 110 && cmd <= 112) {
      term.colours_[kForeground + (cmd - 110)].reset();
    } else if (cmd == 52) {
      const std::size_t at = rest.find(';');
      if (at == std::string_view::npos) return;
      // Only the first letter of the selection list is used, and an empty list means the
      // clipboard, 'c'.
      const char kind = at == 0 ? 'c' : rest.front();
      const std::string_view data = rest.substr(at + 1);
      if (data == "?") {
        event(out, ClipboardLoad{kind});
      } else if (auto text = base64(data)) {
        event(out, ClipboardStore{kind, std::move(*text)});
      }
    }
  }
};

// ---- libvterm's callbacks ----

struct Callbacks {
  static Term& of(void* user) { return *static_cast<Term*>(user); }

  // The drawing callbacks have nothing to do because cells are read on demand through Term::cell.
  static int damage(VTermRect, void*) { return 1; }
  static int moverect(VTermRect, VTermRect, void*) { return 0; }
  static int movecursor(VTermPos, VTermPos, int, void*) { return 1; }
  static int resize(int, int, void*) { return 1; }

  static void set(Term& t, std::uint32_t bit, bool on) { t.props_ = on ? (t.props_ | bit) : (t.props_ & ~bit); }

  // events_ is set only while feed() runs. Properties reported at other times, as by the reset in
  // the constructor, change the state but raise no event.
  static int settermprop(VTermProp prop, VTermValue* val, void* user) {
    Term& t = of(user);
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE: set(t, kShowCursor, val->boolean != 0); break;
      case VTERM_PROP_CURSORBLINK:
        set(t, kCursorBlink, val->boolean != 0);
        if (t.events_ != nullptr) t.events_->push_back(CursorBlinking{});
        break;
      case VTERM_PROP_ALTSCREEN: set(t, kAltScreen, val->boolean != 0); break;
      case VTERM_PROP_TITLE:
        if (t.events_ != nullptr && val->string != nullptr) t.events_->push_back(Title{base::utf8_lossy(val->string)});
        break;
      case VTERM_PROP_CURSORSHAPE:
        t.shape_ = val->number == VTERM_PROP_CURSORSHAPE_UNDERLINE  ? CursorShape::Underline
                   : val->number == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? CursorShape::Beam
                                                                    : CursorShape::Block;
        break;
      // The click bit is on in all three tracking modes, the drag and motion bits only in their
      // own, so changing from one mode to another clears the bit of the old one.
      case VTERM_PROP_MOUSE:
        set(t, kMouseClick, val->number >= VTERM_PROP_MOUSE_CLICK);
        set(t, kMouseDrag, val->number == VTERM_PROP_MOUSE_DRAG);
        set(t, kMouseMotion, val->number == VTERM_PROP_MOUSE_MOVE);
        break;
      default: break;
    }
    return 1;
  }

  static int bell(void* user) {
    Term& t = of(user);
    if (t.events_ != nullptr) t.events_->push_back(Bell{});
    return 1;
  }

  static int sb_pushline(int cols, const VTermScreenCell* cells, void* user) {
    of(user).push_line(cols, cells);
    return 1;
  }

  static int sb_popline(int cols, VTermScreenCell* cells, void* user) { return of(user).pop_line(cols, cells) ? 1 : 0; }

  // libvterm may deliver one reply in several pieces. They are joined while the last event is
  // still a write; any other event in between starts a new one, which keeps the order.
  static void output(const char* s, std::size_t len, void* user) {
    Term& t = of(user);
    if (t.events_ == nullptr) return;
    if (!t.events_->empty()) {
      if (auto* last = std::get_if<PtyWrite>(&t.events_->back())) {
        last->text.append(s, len);
        return;
      }
    }
    t.events_->push_back(PtyWrite{std::string(s, len)});
  }

  // libvterm keeps the pointer to this table instead of copying it, hence static storage. The
  // entries are positional and must follow the order of the library's struct.
  static constexpr VTermScreenCallbacks screen{damage, moverect, movecursor, settermprop, bell,
                                                resize, sb_pushline, sb_popline};
};

// ---- the terminal state ----

Term::Term(int lines, int cols, std::size_t scrollback)
    : scanner_(std::make_unique<Scanner>(*this)), lines_(lines), cols_(cols), limit_(scrollback),
      colours_(kColours) {
  // The callbacks are registered before the reset so that the initial properties, such as a
  // visible cursor, arrive in props_. libvterm and the scanner both hold the address of this
  // object, so a Term must stay where it was built.
  vt_ = vterm_new(lines, cols);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(screen_, &Callbacks::screen, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_output_set_callback(vt_, &Callbacks::output, this);
  vterm_screen_reset(screen_, 1);
}

Term::~Term() { vterm_free(vt_); }

void Term::flush(std::string& out) {
  // The callbacks run inside this call, so history, properties and events are up to date when it
  // returns.
  if (!out.empty()) vterm_input_write(vt_, out.data(), out.size());
  out.clear();
}

// New events are appended to the list, which the caller clears. The pointer to it is held only for
// the length of the call.
void Term::feed(std::string_view bytes, std::vector<Event>& events) {
  events_ = &events;
  std::string out;
  out.reserve(bytes.size() + 16);
  scanner_->run(bytes, out);
  flush(out);
  events_ = nullptr;
}

void Term::resize(int lines, int cols) {
  if (lines < 1 || cols < 1 || (lines == lines_ && cols == cols_)) return;
  lines_ = lines;
  cols_ = cols;
  // Changing the height can move lines between the screen and history through push_line and
  // pop_line, so the scroll offset is clamped again afterwards.
  vterm_set_size(vt_, lines, cols);
  display_offset_ = std::min(display_offset_, history());
}

std::uint32_t Term::mode() const {
  std::uint32_t m = props_;
  if (scanner_->app_cursor) m |= kAppCursor;
  if (scanner_->bracketed) m |= kBracketedPaste;
  if (scanner_->sgr_mouse) m |= kSgrMouse;
  if (scanner_->alt_scroll) m |= kAlternateScroll;
  return m;
}

Point Term::cursor() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return {pos.row, pos.col};
}

// Lines from 0 up are on the screen and negative ones in history, -1 being the newest. Positions
// outside either give a default cell instead of an error.
Cell Term::cell(int line, int col) const {
  if (col < 0) return {};
  if (line >= 0) {
    if (line >= lines_ || col >= cols_) return {};
    VTermScreenCell c;
    vterm_screen_get_cell(screen_, VTermPos{line, col}, &c);
    return cell_of(c);
  }
  // With 100 lines held, line -1 is index 99 and line -100 is index 0; anything older falls below
  // 0.
  const int index = history() + line;
  if (index < 0) return {};
  const auto& row = history_[static_cast<std::size_t>(index)];
  return static_cast<std::size_t>(col) < row.size() ? row[static_cast<std::size_t>(col)] : Cell{};
}

// A positive count moves towards older lines; 0 is the live screen.
void Term::scroll_display(int lines) { display_offset_ = std::clamp(display_offset_ + lines, 0, history()); }

// Holds only what the program has set. An empty result, also given for an index out of range,
// means the caller's own colour applies.
std::optional<Rgb> Term::colour(std::size_t index) const {
  return index < colours_.size() ? colours_[index] : std::nullopt;
}

void Term::push_line(int cols, const void* raw) {
  const auto* cells = static_cast<const VTermScreenCell*>(raw);
  std::vector<Cell> row;
  if (history_.size() >= limit_ && limit_ > 0) {
    // At the limit the oldest row is taken out and its storage reused for the new one, so steady
    // output does not allocate a row for each line. dropped_ counts the lines that are gone for
    // good, here, below with no history at all, and in clear_all.
    row = std::move(history_.front());
    history_.pop_front();
    ++dropped_;
    row.clear();
  }
  if (limit_ == 0) {
    ++dropped_;
    return;
  }
  // Padding at the end is not stored; cell() and pop_line supply default cells past the stored
  // length. A space with a background colour or an attribute is not padding and stays.
  int used = cols;
  while (used > 0 && blank(cells[used - 1])) --used;
  row.reserve(static_cast<std::size_t>(used));
  for (int i = 0; i < used; ++i) row.push_back(cell_of(cells[i]));
  history_.push_back(std::move(row));
  // A view scrolled back moves with its text: at offset 5 a new line makes it 6. At offset 0 it
  // stays on the live screen.
  if (display_offset_ > 0) display_offset_ = std::min(display_offset_ + 1, history());
}

// Gives the newest history line back to libvterm when the screen grows. False tells it there is
// none, and it fills the line itself.
bool Term::pop_line(int cols, void* raw) {
  if (history_.empty()) return false;
  auto* cells = static_cast<VTermScreenCell*>(raw);
  const std::vector<Cell> row = std::move(history_.back());
  history_.pop_back();
  for (int i = 0; i < cols; ++i) {
    VTermScreenCell& out = cells[i];
    out = VTermScreenCell{};
    const Cell c = static_cast<std::size_t>(i) < row.size() ? row[static_cast<std::size_t>(i)] : Cell{};
    out.chars[0] = (c.flags & kWideSpacer) != 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(c.ch);
    out.width = (c.flags & kWide) != 0 ? 2 : 1;
    out.attrs.bold = (c.flags & kBold) != 0;
    out.attrs.italic = (c.flags & kItalic) != 0;
    out.attrs.underline = (c.flags & kUnderline) != 0 ? VTERM_UNDERLINE_SINGLE : VTERM_UNDERLINE_OFF;
    out.attrs.reverse = (c.flags & kInverse) != 0;
    out.attrs.strike = (c.flags & kStrike) != 0;
    out.attrs.font = ((c.flags & kDim) != 0 ? kFontDim : 0) | ((c.flags & kHidden) != 0 ? kFontHidden : 0);
    const auto to_vterm = [](Colour colour, VTermColor& v) {
      std::uint16_t index = colour.index;
      // Takes back the dim slots chosen by cell_of, so kDimBlack + 1 becomes 1 again. libvterm has
      // no such indexes, and the dim state itself returns through the font number above.
      if (!colour.rgb && index >= kDimBlack && index < kDimBlack + 8) index = static_cast<std::uint16_t>(index - kDimBlack);
      if (!colour.rgb && index == kDimForeground) index = kForeground;
      if (colour.rgb) {
        vterm_color_rgb(&v, colour.value.r, colour.value.g, colour.value.b);
      } else if (index < 256) {
        vterm_color_indexed(&v, static_cast<std::uint8_t>(index));
      } else {
        vterm_color_rgb(&v, 0, 0, 0);
        // A default colour is a flag on top of a concrete one; colour_of and blank look at the
        // flag first, so the black underneath does not show through them.
        v.type = static_cast<std::uint8_t>(v.type | (index == kBackground ? VTERM_COLOR_DEFAULT_BG : VTERM_COLOR_DEFAULT_FG));
      }
    };
    to_vterm(c.fg, out.fg);
    to_vterm(c.bg, out.bg);
  }
  display_offset_ = std::min(display_offset_, history());
  return true;
}

void Term::select(Point from, Point to, SelectKind kind) {
  // Marks are stored as absolute line numbers, since screen lines are renumbered with each line
  // that scrolls off. They are put in order so that a drag upwards gives the same range as one
  // downwards.
  Mark a{absolute(from.line), from.col};
  Mark b{absolute(to.line), to.col};
  if (b < a) std::swap(a, b);
  selection_ = std::pair{a, b};
  kind_ = kind;
}

namespace {

// Slashes, dots and dashes are not breaks, so "/usr/lib" is one word, while the colon splits
// "main.cpp:12" in two. The vertical box line keeps a word from running across panes drawn with
// it.
bool word_break(char32_t ch) {
  switch (ch) {
    case U' ': case U'\t': case 0: case U',': case U'\u2502': case U'`': case U'|': case U':': case U'"':
    case U'\'': case U'(': case U')': case U'[': case U']': case U'{': case U'}': case U'<': case U'>':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::pair<int, int> Term::word_at(Point p) const {
  const int col = std::clamp(p.col, 0, cols_ - 1);
  // A wide character's spacer belongs to the character before it.
  const auto breaks = [&](int c) {
    const Cell here = cell(p.line, c);
    return (here.flags & kWideSpacer) == 0 && word_break(here.ch);
  };
  // A point on a break selects that one cell. Otherwise the range grows both ways within the line
  // and does not follow a word onto the next one.
  if (breaks(col)) return {col, col};
  int first = col, last = col;
  while (first > 0 && !breaks(first - 1)) --first;
  while (last + 1 < cols_ && !breaks(last + 1)) ++last;
  return {first, last};
}

// Word and line ranges are widened here, on each read, from the marks as they were set. The result
// may begin above the oldest line still held, so selection_text limits it.
std::optional<std::pair<Point, Point>> Term::selection() const {
  if (!selection_) return std::nullopt;
  Point a{relative(selection_->first.line), selection_->first.col};
  Point b{relative(selection_->second.line), selection_->second.col};
  switch (kind_) {
    case SelectKind::Simple:
      break;
    case SelectKind::Word:
      a.col = word_at(a).first;
      b.col = word_at(b).second;
      break;
    case SelectKind::Lines:
      a.col = 0;
      b.col = cols_ - 1;
      break;
  }
  return std::pair{a, b};
}

std::optional<std::string> Term::selection_text() const {
  const auto sel = selection();
  if (!sel) return std::nullopt;
  std::string out;
  // When the start has already left history, the text begins at the oldest line held, and at
  // column 0, because that line no longer matches the line of the first mark.
  const int first = std::max(sel->first.line, -history());
  for (int line = first; line <= sel->second.line && line < lines_; ++line) {
    const int from = line == sel->first.line ? sel->first.col : 0;
    const int to = line == sel->second.line ? std::min(sel->second.col, cols_ - 1) : cols_ - 1;
    std::string text;
    for (int col = std::max(from, 0); col <= to; ++col) {
      const Cell c = cell(line, col);
      // The spacer is skipped so that a wide character is copied once.
      if ((c.flags & kWideSpacer) != 0) continue;
      base::utf8_append(text, c.ch);
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (line != first) out.push_back('\n');
    out += text;
  }
  return out;
}

void Term::select_all() { select(Point{-history(), 0}, Point{lines_ - 1, cols_ - 1}); }

void Term::clear_all() {
  // Given straight to libvterm, past the scanner, whose modes and pen state therefore stay as they
  // are.
  static constexpr std::string_view kHomeAndErase = "\x1b[H\x1b[2J";
  vterm_input_write(vt_, kHomeAndErase.data(), kHomeAndErase.size());
  // History is emptied after the erase. The removed lines are counted as dropped so that absolute
  // line numbers go on from where they were.
  dropped_ += static_cast<std::int64_t>(history_.size());
  history_.clear();
  display_offset_ = 0;
  selection_.reset();
}

// ---- the event loop ----

Sender::~Sender() {
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

// Returns false once the loop has ended. The loop sets closed_ and empties the queue under this
// same lock, so a message is either queued in time or refused.
bool Sender::send(Message message) {
  {
    const std::lock_guard lock(mutex_);
    if (closed_) return false;
    queue_.push_back(std::move(message));
  }
  // Adding to the counter wakes poll() in the loop. A failed write is ignored, because a counter
  // too full to add to is still readable and wakes the loop just the same.
  const std::uint64_t one = 1;
  (void)!::write(wake_fd_, &one, sizeof one);
  return true;
}

struct Loop {
  std::shared_ptr<Sender> input;
  std::shared_ptr<Locked> term;
  Listener listener;
  int fd = -1;
  pid_t pid = -1;

  static std::shared_ptr<Sender> sender() {
    auto input = std::make_shared<Sender>();
    input->wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (input->wake_fd_ < 0) return nullptr;
    return input;
  }

  // The kernel tells the foreground program of a new size with SIGWINCH. The pixel fields are the
  // whole text area, cells times cell size.
  static void set_size(int fd, Size s) {
    winsize ws{};
    ws.ws_row = s.lines;
    ws.ws_col = s.cols;
    ws.ws_xpixel = static_cast<unsigned short>(s.cols * s.cell_width);
    ws.ws_ypixel = static_cast<unsigned short>(s.lines * s.cell_height);
    (void)::ioctl(fd, TIOCSWINSZ, &ws);
  }

  void run() {
    std::string pending;
    std::vector<char> buffer(std::size_t{1} << 16);
    std::vector<Event> events;
    bool eof = false;
    bool reaped = false;
    bool shutdown = false;
    // Readable once the shell has ended, even while a job of it keeps the terminal open; without it the end
    // shows when the terminal closes.
    const int ended = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    while (!shutdown) {
      // poll() skips negative descriptors, so the terminal and the process handle are turned off
      // below by leaving -1 in their place.
      pollfd fds[3] = {{input->wake_fd_, POLLIN, 0}, {fd, 0, 0}, {-1, 0, 0}};
      // Room to write is asked for only while input is waiting; the terminal is nearly always
      // writable, and poll() would otherwise return at once each time round.
      if (!eof) fds[1].events = static_cast<short>(POLLIN | (pending.empty() ? 0 : POLLOUT));
      else fds[1].fd = -1;
      // The process handle stays readable after the exit, so it is left out once the child is
      // reaped, or the loop would spin.
      if (ended >= 0 && !reaped) fds[2] = {ended, POLLIN, 0};
      // The terminal may close shortly before the child can be reaped, and the process handle may
      // be unavailable, so that stretch is polled every 50 ms. In other cases the wait is
      // open-ended.
      const int ready = ::poll(fds, 3, eof && !reaped ? 50 : -1);
      if (ready < 0 && errno != EINTR) break;
      if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
        std::uint64_t n = 0;
        (void)!::read(input->wake_fd_, &n, sizeof n);
        std::deque<Message> messages;
        {
          const std::lock_guard lock(input->mutex_);
          // The whole queue is taken in one swap, so senders are not held up while the messages
          // are handled.
          messages.swap(input->queue_);
        }
        for (Message& m : messages) {
          if (auto* bytes = std::get_if<std::string>(&m)) {
            if (!eof) pending += *bytes;
          } else if (const auto* size = std::get_if<Size>(&m)) {
            // Output is read on this same thread, so whatever the program prints in answer to the
            // new size reaches a Term that has already been resized.
            set_size(fd, *size);
            const std::lock_guard lock(term->mutex);
            term->term.resize(size->lines, size->cols);
          } else {
            shutdown = true;
          }
        }
        if (shutdown) break;
      }
      if (!eof && (fds[1].revents & POLLOUT) != 0 && !pending.empty()) {
        const ssize_t n = ::write(fd, pending.data(), pending.size());
        // The terminal may take only part of the input; the rest stays at the front of pending for
        // the next round.
        if (n > 0) pending.erase(0, static_cast<std::size_t>(n));
      }
      if (!eof && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0) {
          // In slices, so that the interface thread never waits long for the lock.
          for (std::size_t at = 0; at < static_cast<std::size_t>(n); at += kSlice) {
            const std::size_t len = std::min(kSlice, static_cast<std::size_t>(n) - at);
            const std::lock_guard lock(term->mutex);
            term->term.feed(std::string_view(buffer.data() + at, len), events);
          }
          // The listener is called without the lock, so it may take it itself. The wakeup follows
          // the other events and comes after each read, as the screen may have changed without any
          // event.
          for (Event& e : events) listener(std::move(e));
          events.clear();
          listener(Wakeup{});
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
          // On Linux reading fails with EIO once the last program has closed its side, so an error
          // counts as the end just like 0 bytes. Input that arrives later is thrown away.
          eof = true;
          pending.clear();
        }
      }
      if (!reaped && (eof || (fds[2].revents & POLLIN) != 0)) {
        int status = 0;
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        // ECHILD means the child was reaped elsewhere; it counts as ended, with status 0.
        if (got == pid || (got < 0 && errno == ECHILD)) {
          reaped = true;
          listener(ChildExit{status});
          // The loop goes on after this event, still reading what is left of the output and
          // serving resizes, until a shutdown message comes.
          listener(Exit{});
        }
      }
    }
    {
      const std::lock_guard lock(input->mutex_);
      input->closed_ = true;
      input->queue_.clear();
    }
    ::close(fd);
    if (ended >= 0) ::close(ended);
    // Once the child is reaped its number may belong to another process, so signals are sent only
    // while it is still ours.
    if (!reaped) hang_up();
  }

  // The shell's group gets SIGHUP; one that outlives it by two seconds, SIGKILL. Reaped either way.
  void hang_up() const {
    ::kill(-pid, SIGHUP);
    ::kill(pid, SIGHUP);
    // 200 tries 10 ms apart make the two seconds; a child that ends early returns at the next try.
    for (int i = 0; i < 200; ++i) {
      int status = 0;
      const pid_t got = ::waitpid(pid, &status, WNOHANG);
      if (got == pid || (got < 0 && errno == ECHILD)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
};

// Empty when SHELL is unset or not valid UTF-8; start() then falls back to /bin/sh, as it does for
// a path that is not absolute.
std::string shell_name() {
  const char* shell = std::getenv("SHELL");
  if (shell == nullptr || base::utf8_error(shell)) return {};
  return std::string(shell);
}

std::expected<Started, std::string> start(const Options& options, std::shared_ptr<Locked> term, Listener listener) {
  // Everything the child needs is made before the fork: after it, only async-signal-safe calls.
  std::vector<std::string> argv_text = options.program;
  std::string path;
  if (argv_text.empty()) {
    path = shell_name();
    if (path.empty() || path.front() != '/') path = "/bin/sh";
    const std::size_t slash = path.rfind('/');
    // A dash in front of the name tells a shell to act as a login shell: "/bin/bash" is started as
    // "-bash".
    argv_text.push_back("-" + path.substr(slash + 1));
  } else {
    path = argv_text.front();
  }
  std::vector<std::string> env_text;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const std::string name(entry.substr(0, entry.find('=')));
    // Inherited entries that the options replace are left out, so that no name occurs twice in the
    // child's environment.
    if (!options.env.contains(name)) env_text.emplace_back(entry);
  }
  for (const auto& [name, value] : options.env) env_text.push_back(name + "=" + value);
  std::vector<char*> argv, envp;
  // The arrays point into the strings, so both text lists must stay unchanged from here to the
  // exec.
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  const bool search = path.find('/') == std::string::npos;

  int report[2];
  // Reports a failed exec. A successful one closes the child's end through O_CLOEXEC and the
  // parent reads 0 bytes; a failed one sends errno first.
  if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected(std::string(std::strerror(errno)));
  winsize ws{};
  ws.ws_row = options.size.lines;
  ws.ws_col = options.size.cols;
  ws.ws_xpixel = static_cast<unsigned short>(options.size.cols * options.size.cell_width);
  ws.ws_ypixel = static_cast<unsigned short>(options.size.lines * options.size.cell_height);
  int fd = -1;
  const pid_t pid = ::forkpty(&fd, nullptr, nullptr, &ws);
  if (pid < 0) {
    const int err = errno;
    ::close(report[0]);
    ::close(report[1]);
    return std::unexpected(std::string(std::strerror(err)));
  }
  if (pid == 0) {
    ::close(report[0]);
    // The signal mask and ignored signals survive an exec, so both are put back to the defaults;
    // otherwise the shell could start deaf to signals this process blocks or ignores. The calls
    // for SIGKILL and SIGSTOP fail without effect.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s) ::sigaction(s, &dfl, nullptr);
    // A directory that cannot be entered does not stop the start; the program then runs in this
    // process's directory.
    if (options.cwd) (void)::chdir(options.cwd->c_str());
    if (search) ::execvpe(path.c_str(), argv.data(), envp.data());
    else ::execve(path.c_str(), argv.data(), envp.data());
    const int err = errno;
    (void)!::write(report[1], &err, sizeof err);
    ::_exit(127);
  }
  ::close(report[1]);
  // The parent has closed its own write end before this read, which would otherwise wait for ever
  // after a successful exec.
  int err = 0;
  ssize_t got = 0;
  do {
    got = ::read(report[0], &err, sizeof err);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof err)) {
    ::close(fd);
    // The child is already on its way out, so waiting for it is short and leaves no zombie.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return std::unexpected(std::string(std::strerror(err)));
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);

  auto input = Loop::sender();
  if (!input) {
    const int e = errno;
    ::close(fd);
    // Only the pid is used by hang_up, so a Loop without queue, terminal or listener is enough to
    // end the child.
    Loop{nullptr, nullptr, {}, fd, pid}.hang_up();
    return std::unexpected(std::string(std::strerror(e)));
  }
  try {
    // The thread owns the Loop, whose shared pointers keep the queue and the terminal alive as
    // long as it runs. Being detached, it is ended by a shutdown message and not by a join.
    std::thread thread([loop = Loop{input, std::move(term), std::move(listener), fd, pid}]() mutable { loop.run(); });
    ::pthread_setname_np(thread.native_handle(), "ombric pty");
    thread.detach();
  } catch (const std::system_error& e) {
    ::close(fd);
    Loop{input, nullptr, {}, fd, pid}.hang_up();
    return std::unexpected(std::string(e.what()));
  }
  // The descriptor is lent to the caller: the loop closes it when it ends, so it must not be
  // closed elsewhere.
  return Started{std::move(input), fd, pid};
}

}  // namespace tarnel_fe::terminal::core
