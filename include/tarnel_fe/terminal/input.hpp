// A frame's keyboard events as the bytes an xterm-style terminal sends to the programs in it, with Option as
// Meta; copy, paste, select-all and the input method's composition are reported for the caller, and the
// application's own chords are left for its key routing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tarnel_fe/keys/input.hpp"

namespace tarnel_fe::terminal::input {

using Bytes = std::vector<std::uint8_t>;

// The modes of the focused session that change what keys send: application cursor mode (DECCKM).
struct Mode {
  bool app_cursor = false;
};

// An Option key that ended a frame: whether its character is sent waits for the next frame's first event.
// The caller keeps it per terminal.
struct Pending {
  bool set = false;
  char c = 0;
};

struct Typing {
  // For the pseudo-terminal, in event order.
  Bytes bytes;
  // The frame's last paste.
  std::optional<std::string> paste;
  // The composition to show: the last preedit, or empty after a commit; none when neither came.
  std::optional<std::string> preedit;
  // A copy request came.
  bool copy = false;
  // ⌘A was pressed.
  bool select_all = false;
};

// Takes the frame's unused events the terminal consumes, marking them used, and leaves the others in place
// for the application. Physical Ctrl (⌘ under the modifier map) is the shell's Control unless Shift is held:
// then the event goes back as that key's ⌘ chord; a Control-backtick goes back as ⌃`. `pending` is read,
// then rewritten.
Typing take(keys::Input& input, Mode mode, Pending& pending);

// The control character of the key: Space and 2 give 00, A-Z 01-1A, [ \ ] 1B-1D, 6 1E, / and - 1F.
std::optional<std::uint8_t> control(keys::Key key);

// Option with the character `c`, decided by the first unused event of `next`: the input method composing
// sends nothing, nor does an ASCII text (it is typed in its turn); a composed non-ASCII text is taken and
// ESC c sent instead; anything else, or nothing, sends ESC c.
void option(char c, std::span<keys::Event> next, Bytes& bytes);

}  // namespace tarnel_fe::terminal::input
