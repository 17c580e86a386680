// Mirrored sessions: the visible grid copied under the terminal's lock with colours packed unresolved, and
// browser keys run through the window's key encoding.
#include "tarnel_fe/terminal/proxy.hpp"

#include <limits>
#include <variant>

#include "tarnel_fe/commands.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/terminal.hpp"

namespace tarnel_fe::terminal::proxy {

namespace {

namespace bt = ombric_bridge::term;

std::uint32_t packed(const core::Colour& c, bool foreground) {
  if (c.rgb) return bt::pack(bt::ColourKind::Rgb, c.value.r, c.value.g, c.value.b);
  if (c.index < 256) return bt::pack(bt::ColourKind::Indexed, static_cast<std::uint8_t>(c.index));
  if (c.index == (foreground ? core::kForeground : core::kBackground)) return bt::kDefaultColour;
  return bt::pack(bt::ColourKind::Named, static_cast<std::uint8_t>(c.index - 256));
}

bt::Cell mirrored(const core::Cell& c) {
  bt::Cell out;
  out.ch = (c.flags & core::kWideSpacer) != 0 ? U' ' : static_cast<std::uint32_t>(c.ch);
  out.fg = packed(c.fg, true);
  out.bg = packed(c.bg, false);
  out.attrs = static_cast<std::uint16_t>(c.flags & 0xFF);
  return out;
}

std::uint16_t fit16(int v, std::uint16_t otherwise) {
  return v < 0 || v > std::numeric_limits<std::uint16_t>::max() ? otherwise : static_cast<std::uint16_t>(v);
}

}  // namespace

std::vector<std::pair<std::string, bt::Screen>> screens(const state::AppState& app) {
  std::vector<std::pair<std::string, bt::Screen>> out;
  for (const Session& s : app.terms.sessions) {
    if (!s.live) continue;
    const Live& live = *s.live;
    bt::Screen screen = bt::Screen::blank(live.size.cols, live.size.lines);
    {
      const std::lock_guard lock(live.term->mutex);
      const core::Term& term = live.term->term;
      const int offset = term.display_offset();
      const int rows = std::min<int>(term.lines(), live.size.lines);
      const int cols = std::min<int>(term.cols(), live.size.cols);
      for (int row = 0; row < rows; ++row) {
        auto& line = screen.rows[static_cast<std::size_t>(row)];
        const int at = term.line_at_row(row);
        for (int col = 0; col < cols; ++col) line[static_cast<std::size_t>(col)] = mirrored(term.cell(at, col));
      }
      const core::Point cursor = term.cursor();
      const bool shown = (term.mode() & core::kShowCursor) != 0;
      screen.cursor_col = fit16(cursor.col, 0);
      screen.cursor_row = fit16(cursor.line + offset, 65535);
      screen.cursor_shown = shown && offset == 0;
      screen.cursor_shape = shown ? static_cast<std::uint8_t>(term.cursor_shape()) : bt::kHiddenCursor;
    }
    screen.title = label(s);
    out.emplace_back(s.id, std::move(screen));
  }
  return out;
}

void type_keys(state::AppState& app, std::string_view session, std::span<const bt::Key> keys) {
  const Live* live = nullptr;
  for (const Session& s : app.terms.sessions) {
    if (s.id == session && s.live) live = &*s.live;
  }
  if (live == nullptr) return;
  keys::Input input;
  for (const bt::Key& key : keys) {
    if (const auto* k = std::get_if<bt::Press>(&key)) {
      const auto code = commands::key_of(k->name);
      if (!code) continue;
      keys::Mods mods;
      mods.alt = (k->mods & bt::kOption) != 0;
      mods.ctrl = (k->mods & bt::kControl) != 0;
      mods.shift = (k->mods & bt::kShift) != 0;
      mods.cmd = mods.command = (k->mods & bt::kCommand) != 0;
      input.events.push_back(k->down ? keys::Event::press(*code, mods) : keys::Event::release(*code, mods));
    } else if (const auto* p = std::get_if<bt::Paste>(&key)) {
      keys::Event e;
      e.kind = keys::Event::Kind::Paste;
      e.text = p->text;
      input.events.push_back(std::move(e));
    } else if (const auto* t = std::get_if<bt::Text>(&key)) {
      input.events.push_back(keys::Event::typed(t->text));
    } else if (const auto* c = std::get_if<bt::Commit>(&key)) {
      keys::Event e;
      e.kind = keys::Event::Kind::Commit;
      e.text = c->text;
      input.events.push_back(std::move(e));
    }
  }
  input::Mode mode;
  mode.app_cursor = (live->mode() & core::kAppCursor) != 0;
  input::Pending pending;
  const input::Typing typing = input::take(input, mode, pending);
  if (!typing.bytes.empty()) {
    live->to_bottom();
    live->write(std::string(typing.bytes.begin(), typing.bytes.end()));
  }
  if (typing.paste) live->paste(*typing.paste);
}

}  // namespace tarnel_fe::terminal::proxy
