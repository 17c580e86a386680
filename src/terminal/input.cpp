// Key events as xterm-style bytes: the cursor and function keys as CSI and SS3 sequences with the modifier
// parameter, Control as the control characters, Option as Meta (ESC before the key's character).
#include "tarnel_fe/terminal/input.hpp"

#include <string_view>

#include "base/utf8.hpp"

namespace tarnel_fe::terminal::input {

namespace {

using keys::Event;
using keys::Key;

// The modifiers as the terminal reads them.
struct TermMods {
  bool option = false;
  bool control = false;
  bool shift = false;
};

// Relies on the Key enumerators between first and last being consecutive, as does the arithmetic
// on letters, digits and function keys below.
bool in_range(Key key, Key first, Key last) {
  return static_cast<int>(key) >= static_cast<int>(first) && static_cast<int>(key) <= static_cast<int>(last);
}

void put(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// Recursion writes the leading digits first: 15 becomes '1', then '5'. Expects n not to be
// negative.
void put_number(Bytes& out, int n) {
  if (n >= 10) put_number(out, n / 10);
  out.push_back(static_cast<std::uint8_t>('0' + n % 10));
}

// CSI n ; m final, the number left out when it is 0 and the modifier when it is 1.
void csi(Bytes& out, int n, int m, char final) {
  put(out, "\x1b[");
  // A modifier needs a number before it, so a missing one becomes 1: (0, 1, 'A') gives ESC [ A,
  // (1, 5, 'A') gives ESC [ 1 ; 5 A, and (3, 1, '~') gives ESC [ 3 ~.
  if (n > 0 || m > 1) put_number(out, n > 0 ? n : 1);
  if (m > 1) {
    out.push_back(';');
    put_number(out, m);
  }
  out.push_back(static_cast<std::uint8_t>(final));
}

// This form has no place for a modifier, so encode uses it only when m is 1.
void ss3(Bytes& out, char final) {
  put(out, "\x1bO");
  out.push_back(static_cast<std::uint8_t>(final));
}

// The character Option sends after ESC; 0 for keys that have none.
char base_char(Key key, bool shift) {
  // Shift changes only letters here; digits and punctuation come out the same with or without it.
  if (in_range(key, Key::A, Key::Z)) {
    const char upper = static_cast<char>('A' + (static_cast<int>(key) - static_cast<int>(Key::A)));
    return shift ? upper : static_cast<char>(upper - 'A' + 'a');
  }
  if (in_range(key, Key::Num0, Key::Num9)) {
    return static_cast<char>('0' + (static_cast<int>(key) - static_cast<int>(Key::Num0)));
  }
  switch (key) {
    case Key::Comma: return ',';
    case Key::Period: return '.';
    case Key::Slash: return '/';
    case Key::Equals: return '=';
    case Key::Questionmark: return '?';
    case Key::OpenBracket: return '[';
    case Key::CloseBracket: return ']';
    case Key::Backtick: return '`';
    case Key::Semicolon: return ';';
    case Key::Backslash: return '\\';
    default: return 0;
  }
}

// The keys whose character comes as the text event that follows them.
bool typing_key(Key key) {
  // Space, Minus and Quote have no base_char, so they are named here to let encode handle them
  // under Control. Option alone adds no Meta bytes for them.
  return key == Key::Space || key == Key::Minus || key == Key::Quote || base_char(key, false) != 0;
}

// Text carrying a C0 or C1 control character (or no valid UTF-8) is never typed.
bool typeable(std::string_view text) {
  // One bad character rejects the whole text, and that includes tab, newline and ESC. Empty text
  // passes.
  for (std::size_t at = 0; at < text.size();) {
    const auto c = base::utf8_decode(text, at);
    if (!c || c->cp < 0x20 || (c->cp >= 0x7F && c->cp <= 0x9F)) return false;
    at += c->length;
  }
  return true;
}

bool ime(Event::Kind kind) {
  return kind == Event::Kind::ImeOn || kind == Event::Kind::Preedit || kind == Event::Kind::Commit ||
         kind == Event::Kind::ImeOff;
}

// The key table; false when the key sends nothing of its own.
bool encode(Key key, TermMods mods, Mode mode, Bytes& out) {
  // The xterm modifier parameter: 1 plus 1 for Shift, 2 for Option and 4 for Control, so Shift
  // with Control is 6 and no modifier is 1.
  const int m = 1 + (mods.shift ? 1 : 0) + (mods.option ? 2 : 0) + (mods.control ? 4 : 0);
  const bool option_alone = mods.option && !mods.control;
  // Application cursor mode matters only without modifiers, since a modified key needs the CSI
  // form to carry its parameter.
  const auto cursor = [&](char final) {
    if (m > 1) csi(out, 1, m, final);
    else if (mode.app_cursor) ss3(out, final);
    else csi(out, 0, 1, final);
  };
  switch (key) {
    case Key::Up: cursor('A'); return true;
    case Key::Down: cursor('B'); return true;
    case Key::Right:
      // Option with an arrow and nothing else sends Meta-f or Meta-b, which shells commonly bind
      // to moving by a word. With Shift or Control added it is an ordinary modified arrow.
      if (option_alone && !mods.shift) put(out, "\x1b" "f");
      else cursor('C');
      return true;
    case Key::Left:
      if (option_alone && !mods.shift) put(out, "\x1b" "b");
      else cursor('D');
      return true;
    case Key::Home: cursor('H'); return true;
    case Key::End: cursor('F'); return true;
    case Key::Insert: csi(out, 2, m, '~'); return true;
    case Key::Delete: csi(out, 3, m, '~'); return true;
    case Key::PageUp: csi(out, 5, m, '~'); return true;
    case Key::PageDown: csi(out, 6, m, '~'); return true;
    case Key::Escape: out.push_back(0x1B); return true;
    case Key::Tab:
      if (mods.shift) put(out, "\x1b[Z");
      else out.push_back(0x09);
      return true;
    case Key::Backspace:
      // Control is tested first, so with both Control and Option held the key sends 0x08 and no
      // ESC.
      if (mods.control) out.push_back(0x08);
      else if (mods.option) put(out, "\x1b\x7f");
      else out.push_back(0x7F);
      return true;
    case Key::Enter:
      if (mods.option || mods.shift) put(out, "\x1b\r");
      else out.push_back(0x0D);
      return true;
    default: break;
  }
  if (in_range(key, Key::F1, Key::F4)) {
    // The finals for F1 to F4 are P, Q, R and S: F2 sends SS3 Q, or ESC [ 1 ; 5 Q with Control.
    const char final = static_cast<char>('P' + (static_cast<int>(key) - static_cast<int>(Key::F1)));
    if (m > 1) csi(out, 1, m, final);
    else ss3(out, final);
    return true;
  }
  if (in_range(key, Key::F5, Key::F12)) {
    // The numbering has a gap at 22, so a table is needed: F11 is entry 6, which is 23.
    static constexpr int kNumbers[] = {15, 17, 18, 19, 20, 21, 23, 24};
    csi(out, kNumbers[static_cast<int>(key) - static_cast<int>(Key::F5)], m, '~');
    return true;
  }
  // Returns true even when the key has no control character, so the caller does not go on to treat
  // it as an Option key. With Option also held, ESC comes first: C gives 1B 03.
  if (typing_key(key) && mods.control) {
    if (const auto byte = control(key)) {
      if (mods.option) out.push_back(0x1B);
      out.push_back(*byte);
    }
    return true;
  }
  return false;
}

// The first event no one has taken.
Event* next_unused(std::span<Event> events) {
  for (auto& event : events) {
    if (!event.used) return &event;
  }
  return nullptr;
}

}  // namespace

// 0x00 is a real byte to send, so "no control character" has to be nullopt. Letters count from 1:
// C gives 3 and Z gives 26.
std::optional<std::uint8_t> control(Key key) {
  if (in_range(key, Key::A, Key::Z)) return static_cast<std::uint8_t>(1 + static_cast<int>(key) - static_cast<int>(Key::A));
  switch (key) {
    case Key::Space:
    case Key::Num2: return 0x00;
    case Key::OpenBracket: return 0x1B;
    case Key::Backslash: return 0x1C;
    case Key::CloseBracket: return 0x1D;
    case Key::Num6: return 0x1E;
    case Key::Slash:
    case Key::Minus: return 0x1F;
    default: return std::nullopt;
  }
}

// Chooses between Meta and what the keyboard layout made of Option, by looking at the next unused
// event. An input method event or ASCII text wins and is left for take to handle, so a layout's
// "@" is typed as such. Non-ASCII text is consumed and Meta sent instead: for F composed to "ƒ",
// the bytes are ESC f. With no text following, Meta is sent.
void option(char c, std::span<Event> next, Bytes& bytes) {
  if (Event* event = next_unused(next)) {
    if (ime(event->kind)) return;
    if (event->kind == Event::Kind::Text) {
      bool ascii = true;
      for (const char byte : event->text) ascii = ascii && static_cast<unsigned char>(byte) < 0x80;
      if (ascii) return;
      // The character the layout composed for Option is not typed: Meta is.
      event->used = true;
    }
  }
  bytes.push_back(0x1B);
  bytes.push_back(static_cast<std::uint8_t>(c));
}

// Turns one batch of events into bytes and requests, in event order. Events it handles are marked
// used; those meant for the rest of the application stay unused. pending carries an Option key
// from one call to the next and must be the same object each time.
Typing take(keys::Input& input, Mode mode, Pending& pending) {
  Typing typing;
  std::span<Event> events(input.events);
  // The carried key is copied and cleared before the loop, because the loop may set pending again
  // for the last key of this batch.
  const Pending waiting = pending;
  pending = {};
  // Settled first, so its bytes come before those of newer events.
  if (waiting.set) option(waiting.c, events, typing.bytes);
  for (std::size_t i = 0; i < events.size(); ++i) {
    Event& event = events[i];
    if (event.used) continue;
    switch (event.kind) {
      case Event::Kind::Copy:
      case Event::Kind::Cut: typing.copy = true; event.used = true; continue;
      case Event::Kind::Paste: typing.paste = event.text; event.used = true; continue;
      case Event::Kind::Text:
        // Text that fails the test is still marked used, so it does not reach another handler
        // either.
        if (typeable(event.text)) put(typing.bytes, event.text);
        event.used = true;
        continue;
      case Event::Kind::Preedit: typing.preedit = event.text; event.used = true; continue;
      case Event::Kind::Commit:
        put(typing.bytes, event.text);
        // A commit ends the composition, so the preedit becomes empty rather than keeping an
        // earlier event's text.
        typing.preedit = std::string();
        event.used = true;
        continue;
      case Event::Kind::ImeOn:
      case Event::Kind::ImeOff: event.used = true; continue;
      case Event::Kind::Press:
      case Event::Kind::Release: break;
    }
    const bool pressed = event.kind == Event::Kind::Press;
    // A reference, because the two cases below rewrite the modifiers in the event itself for
    // whoever reads it next.
    keys::Mods& mods = event.mods;
    if (mods.cmd && mods.shift) {
      // The application's chord: ⇧ is what tells it from the shell's Control.
      mods.shift = false;
      // Select All is the one chord with these modifiers that is taken here. Its release is
      // consumed too, but only the press sets the flag; the other chords go on unused, without
      // Shift.
      if (event.key == Key::A && !mods.alt && !mods.ctrl) {
        typing.select_all = typing.select_all || pressed;
        event.used = true;
      }
      continue;
    }
    // Command alone counts as Control, so both give the shell the same bytes.
    const TermMods term{mods.alt, mods.ctrl || mods.cmd, mods.shift};
    if (event.key == Key::Backtick && term.control) {
      // The terminal toggle, bound as ⌃`.
      mods.ctrl = true;
      mods.cmd = false;
      mods.command = false;
      continue;
    }
    // From here each key event is consumed, releases and keys that send nothing included; only
    // presses produce bytes.
    event.used = true;
    if (!pressed || encode(event.key, term, mode, typing.bytes)) continue;
    // Only Option without Control is left to do, as encode has already dealt with the rest.
    if (!term.option || term.control) continue;
    const char c = base_char(event.key, term.shift);
    if (c == 0) continue;
    std::span<Event> rest = events.subspan(i + 1);
    // The composed text may arrive only in the next batch. With no unused event left to look at,
    // the decision waits in pending for the next call; otherwise it is made now.
    if (next_unused(rest) == nullptr) pending = {true, c};
    else option(c, rest, typing.bytes);
  }
  return typing;
}

}  // namespace tarnel_fe::terminal::input
