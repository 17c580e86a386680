// Laid-out texts of the field widgets: pieces wrapped between words into rows of runs with rooms for key caps,
// cut with "…" by the row mode; rich-text markup; painting with the caps.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "tarnel_fe/props/fields.hpp"
#include "tarnel_fe/widgets.hpp"

namespace tarnel_fe::props::fields {
namespace {

// Measured and painted as a run of its own after the kept text, never appended to a word's run.
constexpr std::string_view RICH_ELLIPSIS = "\u2026";
constexpr theme::TypeStyle RICH_KEY_STYLE = theme::NUM_10_12_600;

float rich_width(Painter& painter, std::string_view text, const theme::TypeStyle& style) {
  return text.empty() ? 0.0f : painter.text_size(text, style)[0];
}

// A small key cap's width: the key in 10/12 numeric 600 + 6, at least 16.
float key_width(Painter& painter, std::string_view key) { return std::max(rich_width(painter, key, RICH_KEY_STYLE) + 6, 16.0f); }

// One unbreakable item: a word with the spaces after it, a key cap, or a row break.
struct RichToken {
  // Offsets refer to the text of pieces[piece], so the pieces must outlive the tokens. Two widths
  // are kept because a row has to fit only the word, while the next token starts after the spaces.
  std::size_t piece = 0;
  std::size_t from = 0, to = 0;  // bytes of the piece's text, spaces included
  std::size_t word_to = 0;       // end of the word without its spaces
  float word = 0, full = 0;      // widths without and with the spaces
  bool key = false;
  bool newline = false;
};

// A token's place in its row, with `x` counted from the row's left edge. `token` is an index into
// the token list of the same layout.
struct RichPlaced {
  std::size_t token = 0;
  float x = 0;
  // Bytes of the token kept (a cut token keeps fewer).
  std::size_t to = 0;
};

// Steps back to the start of the previous UTF-8 character, so a cut never splits one. It reaches 0
// at the beginning, which ends the cutting loop in lay_out.
std::size_t rich_char_before(std::string_view text, std::size_t end) {
  if (end == 0) return 0;
  std::size_t at = end - 1;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

// Appends to `out` without clearing it; lay_out empties it first. "ab  cd" gives two tokens: bytes
// 0 to 4 with the word ending at 2, and bytes 4 to 6.
void tokens_of(Painter& painter, std::span<const Piece> pieces, std::vector<RichToken>& out) {
  for (std::size_t p = 0; p < pieces.size(); ++p) {
    const Piece& piece = pieces[p];
    // A key is one token whatever its text holds: spaces or line breaks inside it don't split it.
    if (piece.key) {
      const float w = key_width(painter, piece.text);
      out.push_back({p, 0, piece.text.size(), piece.text.size(), w, w, true, false});
      continue;
    }
    const std::string_view t = piece.text;
    std::size_t at = 0;
    while (at < t.size()) {
      if (t[at] == '\n') {
        out.push_back({p, at, at + 1, at, 0, 0, false, true});
        ++at;
        continue;
      }
      // Spaces at the start of a piece or after a line break give an empty word of width 0 that
      // carries only the spaces. At least one byte is consumed either way, so the loop advances.
      std::size_t word_to = at;
      while (word_to < t.size() && t[word_to] != ' ' && t[word_to] != '\n') ++word_to;
      std::size_t to = word_to;
      while (to < t.size() && t[to] == ' ') ++to;
      const float word = rich_width(painter, t.substr(at, word_to - at), piece.style);
      const float full = to == word_to ? word : rich_width(painter, t.substr(at, to - at), piece.style);
      out.push_back({p, at, to, word_to, word, full, false, false});
      at = to;
    }
  }
}

}  // namespace

// Joins the runs in painting order. Key caps are left out, rows get no separator, and an added "…"
// is included.
std::string RichGalley::text() const {
  std::string out;
  for (const Run& r : runs) out += r.text;
  return out;
}

// Works in four steps: split the pieces into tokens, place them greedily in rows, shorten the last
// kept row if something is cut, then join the tokens into runs and key rooms. Positions are
// relative to the text's top left corner.
RichGalley lay_out(Painter& painter, std::span<const Piece> pieces, RowMode mode, std::size_t rows, float width) {
  RichGalley out;
  // All rows share the height of the tallest style among the pieces, so their spacing stays even.
  float line = 0;
  for (const Piece& p : pieces) line = std::max(line, p.style.line);
  // Kept per thread to reuse memory between calls. The contents are valid only until the next
  // layout on the thread, so they are cleared here and the runs get their own strings.
  thread_local std::vector<RichToken> tokens;
  tokens.clear();
  tokens_of(painter, pieces, tokens);
  // A NaN width means no limit, and a negative one counts as 0.
  const float room = std::isnan(width) ? std::numeric_limits<float>::infinity() : std::max(width, 0.0f);

  // Greedy rows; one row in the one-row mode.
  thread_local std::vector<std::vector<RichPlaced>> placed;
  // Rows of an earlier layout are emptied but remain in the vector, so row_count, not
  // placed.size(), tells how many are in use.
  for (auto& r : placed) r.clear();
  std::size_t row_count = 1;
  const auto row = [&](std::size_t k) -> std::vector<RichPlaced>& {
    // Growing the vector may move the rows, so a reference from row() holds only until a call that
    // adds another.
    if (placed.size() <= k) placed.resize(k + 1);
    return placed[k];
  };
  row(0);
  float x = 0;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const RichToken& t = tokens[i];
    if (t.newline) {
      // In one-row mode a line break is skipped and adds no width.
      if (mode == RowMode::One) continue;
      row(row_count++);
      x = 0;
      continue;
    }
    // The spaces after a word don't count against the room. With a room of 50, a word of 20 at x =
    // 30 still fits. Asking for x > 0 keeps a word wider than the room from leaving an empty row
    // before it.
    if (mode != RowMode::One && x > 0 && x + t.word > room) {
      row(row_count++);
      x = 0;
    }
    row(row_count - 1).push_back({i, x, t.to});
    x += t.full;
  }

  // The row limit: the last kept row ends in "…" when anything is cut.
  const std::size_t limit = mode == RowMode::One ? 1 : mode == RowMode::AtMost && rows > 0 ? rows : row_count;
  bool cut = row_count > limit;
  row_count = std::min(row_count, limit);
  std::vector<RichPlaced>& last = row(row_count - 1);
  const auto row_end = [&](const std::vector<RichPlaced>& r) {
    return r.empty() ? 0.0f : r.back().x + tokens[r.back().token].word;
  };
  // Even when the number of rows is within the limit, a last row that is too wide is shortened in
  // the one-row and at-most modes.
  if (!cut && row_end(last) > room) cut = mode == RowMode::One || mode == RowMode::AtMost;
  std::optional<std::size_t> ellipsis_piece;
  float ellipsis_x = 0;
  if (cut && !pieces.empty()) {
    // Keep whole tokens while they fit with the ellipsis after them, then as many characters as fit.
    std::size_t style_piece = last.empty() ? tokens.empty() ? 0 : tokens.front().piece : tokens[last.front().token].piece;
    std::vector<RichPlaced> kept;
    float end = 0;
    for (const RichPlaced& p : last) {
      const RichToken& t = tokens[p.token];
      const Piece& piece = pieces[t.piece];
      // The ellipsis is measured in the style of the token it would follow. After a key cap it
      // takes the style of the last text kept, since the cap has its own.
      const float dots = rich_width(painter, RICH_ELLIPSIS, t.key ? pieces[style_piece].style : piece.style);
      // With a room of 100, a word of 30 at x = 60 and dots of 8 end at 98, so the word stays
      // whole. Dots of 12 would end at 102, and the word is then cut by characters.
      if (p.x + t.word + dots <= room) {
        kept.push_back(p);
        end = p.x + t.word;
        if (!t.key) style_piece = t.piece;
        continue;
      }
      if (!t.key) {
        const std::string_view text = std::string_view(piece.text).substr(t.from, t.word_to - t.from);
        // Tries the longest shortened word first, one character less each time. If not even one
        // character fits, the word is dropped and the ellipsis follows the previous token, or
        // stands at 0 in an empty row.
        for (std::size_t e = rich_char_before(text, text.size()); e > 0; e = rich_char_before(text, e)) {
          const float w = rich_width(painter, text.substr(0, e), piece.style);
          if (p.x + w + dots <= room) {
            kept.push_back({p.token, p.x, t.from + e});
            end = p.x + w;
            break;
          }
        }
        style_piece = t.piece;
      }
      break;
    }
    last = std::move(kept);
    ellipsis_piece = style_piece;
    ellipsis_x = end;
  }

  // Runs: neighbouring text tokens of one piece join; trailing spaces of a row are dropped.
  for (std::size_t r = 0; r < row_count; ++r) {
    const float top = float(r) * line;
    const std::vector<RichPlaced>& items = placed[r];
    float right = 0;
    for (std::size_t k = 0; k < items.size(); ++k) {
      const RichToken& t = tokens[items[k].token];
      const Piece& piece = pieces[t.piece];
      // Only the shortening above stores an end below the token's own, so this marks the word that
      // was cut and must be measured again.
      const bool cut_here = items[k].to < t.to;
      if (t.key) {
        out.keys.push_back({piece.text, items[k].x, t.word, top + line / 2});
        right = items[k].x + t.word;
        continue;
      }
      const bool row_last = k + 1 == items.size();
      const std::size_t to = cut_here || row_last ? std::min(items[k].to, t.word_to) : t.to;
      const std::string_view text = std::string_view(piece.text).substr(t.from, to - t.from);
      right = items[k].x + (cut_here ? rich_width(painter, text, piece.style) : t.word);
      // Tokens of one piece that stand side by side become one run placed at the first one's x. A
      // key cap between them starts a new run, because the text has to continue after the cap.
      const bool joins = k > 0 && !out.runs.empty() && !tokens[items[k - 1].token].key &&
                         tokens[items[k - 1].token].piece == t.piece;
      if (joins) {
        out.runs.back().text += text;
      } else {
        // Centres a smaller style in the common row height: a 14 high style in a 16 high row
        // starts 1 lower.
        out.runs.push_back({{items[k].x, top + (line - piece.style.line) / 2}, std::string(text), piece.style, piece.colour});
      }
    }
    if (ellipsis_piece && r + 1 == row_count) {
      const Piece& piece = pieces[*ellipsis_piece];
      out.runs.push_back({{ellipsis_x, top + (line - piece.style.line) / 2}, std::string(RICH_ELLIPSIS), piece.style,
                          piece.colour});
      right = ellipsis_x + rich_width(painter, RICH_ELLIPSIS, piece.style);
    }
    out.size[0] = std::max(out.size[0], right);
  }
  out.rows = row_count;
  out.size[1] = float(row_count) * line;
  return out;
}

RichGalley rich(Painter& painter, std::string_view text, const theme::TypeStyle& style, Rgba8 normal, Rgba8 bold,
                RowMode mode, std::size_t rows, float width) {
  theme::TypeStyle plain = style;
  // Rounds ordinary text to a whole hundred between 400 and 700, so 450 becomes 500 and 300
  // becomes 400. Bold text has 600 whatever the given weight.
  plain.weight = static_cast<std::uint16_t>(std::clamp(std::lround(style.weight / 100.0) * 100, 400L, 700L));
  theme::TypeStyle strong = style;
  strong.weight = 600;
  thread_local std::vector<Piece> pieces;
  pieces.clear();
  const auto add = [&](std::string_view t, bool is_bold, bool key) {
    // Empty text adds no piece, but an empty key still makes a cap, at the minimum width.
    if (t.empty() && !key) return;
    const theme::TypeStyle& s = is_bold ? strong : plain;
    // Neighbouring texts in one style stay one piece.
    if (!key && !pieces.empty() && !pieces.back().key && pieces.back().style == s) {
      pieces.back().text += t;
      return;
    }
    pieces.push_back({std::string(t), s, is_bold ? bold : normal, key});
  };
  std::size_t at = 0;
  bool is_bold = false;
  while (true) {
    // The text is split at ** before keys are looked for, so a "[[" and its "]]" must lie between
    // the same marks. "a **b** [[K]] c" gives plain "a ", bold "b", a plain space, the key K and
    // plain " c". An unpaired ** leaves the rest bold.
    const std::size_t stars = text.find("**", at);
    const std::string_view part = text.substr(at, stars == std::string_view::npos ? std::string_view::npos : stars - at);
    // Up to the first "[[" ordinary text; after each "[[" a key up to "]]" and the rest ordinary.
    std::size_t open = part.find("[[");
    add(part.substr(0, open), is_bold, false);
    while (open != std::string_view::npos) {
      const std::size_t from = open + 2;
      const std::size_t next = part.find("[[", from);
      const std::string_view chunk = part.substr(from, next == std::string_view::npos ? std::string_view::npos : next - from);
      const std::size_t close = chunk.find("]]");
      // Without a closing "]]" the opening brackets are dropped and the rest is laid out as
      // ordinary text.
      if (close == std::string_view::npos) {
        add(chunk, is_bold, false);
      } else {
        add(chunk.substr(0, close), is_bold, true);
        add(chunk.substr(close + 2), is_bold, false);
      }
      open = next;
    }
    if (stars == std::string_view::npos) break;
    is_bold = !is_bold;
    at = stars + 2;
  }
  // An empty text still gets one piece, so the layout has the height of one row instead of 0.
  if (pieces.empty()) pieces.push_back({std::string(), plain, normal, false});
  return lay_out(painter, pieces, mode, rows, width);
}

// Adds `at` to the positions from lay_out, which must have measured with a matching painter. Key
// rooms carry the centre of their row, not its top, and the cap gets the width reserved for it.
void paint_rich(Painter& painter, const RichGalley& text, const Palette& palette, theme::V2 at) {
  for (const Run& r : text.runs)
    if (!r.text.empty()) painter.text(at[0] + r.at[0], at[1] + r.at[1], r.text, r.style, r.colour);
  const theme::Palette& colours = palette.theme ? *palette.theme : theme::LIGHT;
  for (const KeyRoom& k : text.keys)
    widgets::keycap_min(painter, {k.key, {}}, widgets::CapKind::Small, colours, at[0] + k.x, at[1] + k.centre_y,
                        k.width);
}

}  // namespace tarnel_fe::props::fields
