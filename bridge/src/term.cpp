// Mirrored terminal screens: the binary screen image, the rows that changed, applying a received image, and
// the keys a browser typed.
#include "ombric_bridge/term.hpp"

#include <algorithm>
#include <limits>

#include "base/utf8.hpp"

namespace ombric_bridge::term {

namespace {

// Texts, span widths and the record count all go out in 16-bit fields, so this one limit caps all
// three.
constexpr std::size_t kMaxText = std::numeric_limits<std::uint16_t>::max();
// The title's length is sent as a single byte.
constexpr std::size_t kMaxTitle = 255;

void put16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void put32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Writes a kind byte, then one value byte for Named and Indexed, three for Rgb and none for the
// rest. An Rgb colour whose low 24 bits are 0x123456 becomes 02 12 34 56. Rd::color reads the same
// layout.
void put_colour(Bytes& out, std::uint32_t c) {
  const auto kind = kind_of(c);
  const auto a = static_cast<std::uint8_t>(c >> 16);
  switch (kind) {
    case ColourKind::Named:
    case ColourKind::Indexed:
      out.push_back(static_cast<std::uint8_t>(kind));
      out.push_back(a);
      return;
    case ColourKind::Rgb:
      out.push_back(2);
      out.push_back(a);
      out.push_back(static_cast<std::uint8_t>(c >> 8));
      out.push_back(static_cast<std::uint8_t>(c));
      return;
    default:
      out.push_back(3);
      return;
  }
}

// The longest prefix of at most `most` bytes that ends on a character boundary of valid UTF-8 text.
std::string_view cut(std::string_view text, std::size_t most) {
  if (text.size() <= most) return text;
  // For the bytes 61 C3 A9 and a limit of 2, text[2] is a continuation byte, so end drops to 1 and
  // the split character is left out whole.
  std::size_t end = most;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

void put_text(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

bool same_cell_style(const Cell& a, const Cell& b) {
  return a.attrs == b.attrs && same_colour(a.fg, b.fg) && same_colour(a.bg, b.bg);
}

bool same_row(const std::vector<Cell>& a, const std::vector<Cell>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].ch != b[i].ch || !same_cell_style(a[i], b[i])) return false;
  return true;
}

// Groups neighbouring cells of equal style into spans, each sent as width, colours, attributes and
// text. The text argument is only a scratch buffer, passed in so its storage is reused from row to
// row.
void put_row(Bytes& out, const std::vector<Cell>& row, std::string& text) {
  // The span count isn't known yet, so two zero bytes hold its place and are overwritten at the
  // end.
  const std::size_t count_at = out.size();
  put16(out, 0);
  std::uint16_t spans = 0;
  for (std::size_t start = 0; start < row.size();) {
    std::size_t end = start + 1;
    while (end < row.size() && end - start < kMaxText && same_cell_style(row[end], row[start])) ++end;
    text.clear();
    for (std::size_t i = start; i < end; ++i) {
      const std::size_t before = text.size();
      base::utf8_append(text, static_cast<char32_t>(row[i].ch));
      if (text.size() > kMaxText) {
        text.resize(before);  // the receiver fills the rest of the span with spaces
        break;
      }
    }
    const Cell& first = row[start];
    put16(out, static_cast<std::uint16_t>(end - start));
    put_colour(out, first.fg);
    put_colour(out, first.bg);
    put16(out, first.attrs);
    put16(out, static_cast<std::uint16_t>(text.size()));
    put_text(out, text);
    ++spans;
    start = end;
  }
  out[count_at] = static_cast<std::uint8_t>(spans >> 8);
  out[count_at + 1] = static_cast<std::uint8_t>(spans);
}

// An index beyond the stored rows is sent with zero spans, which apply turns into a blank row.
void put_record(Bytes& out, const Screen& s, std::uint16_t index, std::string& text) {
  put16(out, index);
  if (index < s.rows.size())
    put_row(out, s.rows[index], text);
  else
    put16(out, 0);
}

}  // namespace

// Compares just the bits that matter for the kind, so leftover low bytes in a Named or Indexed
// colour don't make a row look changed. Kinds without a value are equal whenever the kinds match.
bool same_colour(std::uint32_t a, std::uint32_t b) {
  if (kind_of(a) != kind_of(b)) return false;
  switch (kind_of(a)) {
    case ColourKind::Named:
    case ColourKind::Indexed: return (a & 0x00FF0000u) == (b & 0x00FF0000u);
    case ColourKind::Rgb: return (a & 0x00FFFFFFu) == (b & 0x00FFFFFFu);
    default: return true;
  }
}

Screen Screen::blank(std::uint16_t cols, std::uint16_t height) {
  Screen s;
  s.cols = cols;
  s.height = height;
  s.rows.assign(height, std::vector<Cell>(cols));
  return s;
}

// Without a row list the whole screen is written. With one, only those rows follow, but size,
// cursor, typing and title are sent either way.
Bytes Screen::encode(const Screen& s, const std::optional<std::span<const std::uint16_t>>& rows) {
  Bytes out;
  // 18 is the fixed part: kind 1, sizes and cursor 8, shape and shown 2, typing 4, title length 1,
  // record count 2. The rest is an estimate, and the buffer grows if it falls short.
  out.reserve(18 + s.title.size() + static_cast<std::size_t>(s.cols) * (rows ? rows->size() : s.height) + 16);
  out.push_back(rows ? KIND_ROWS : KIND_SCREEN);
  put16(out, s.cols);
  put16(out, s.height);
  put16(out, s.cursor_col);
  put16(out, s.cursor_row);
  out.push_back(s.cursor_shape);
  out.push_back(s.cursor_shown ? 1 : 0);
  put32(out, s.typing);
  // A title that is not UTF-8 would make the receiver refuse the whole screen.
  const std::string clean = base::utf8_error(s.title) ? base::utf8_lossy(s.title) : std::string();
  // Cutting comes after the repair, so the limit applies to the bytes that are really sent.
  const std::string_view title = cut(clean.empty() ? std::string_view(s.title) : std::string_view(clean), kMaxTitle);
  out.push_back(static_cast<std::uint8_t>(title.size()));
  put_text(out, title);
  std::string text;
  if (rows) {
    // The count and the loop below share the same cap; if they differed, the receiver would expect
    // a different number of records than it gets.
    put16(out, static_cast<std::uint16_t>(std::min<std::size_t>(rows->size(), kMaxText)));
    for (std::size_t i = 0; i < rows->size() && i < kMaxText; ++i) put_record(out, s, (*rows)[i], text);
  } else {
    put16(out, s.height);
    for (std::uint16_t i = 0; i < s.height; ++i) put_record(out, s, i, text);
  }
  return out;
}

// Lists the row indexes to hand to encode. After a resize every row is listed, because apply then
// starts from a blank grid. A moved cursor or new title adds no index, since encode sends those
// regardless.
std::vector<std::uint16_t> Screen::changed(const Screen& s, const Screen& earlier) {
  std::vector<std::uint16_t> out;
  const bool resized = s.cols != earlier.cols || s.height != earlier.height;
  for (std::uint16_t i = 0; i < s.height; ++i) {
    const bool here = i < s.rows.size();
    const bool there = i < earlier.rows.size();
    if (resized || here != there || (here && !same_row(s.rows[i], earlier.rows[i]))) out.push_back(i);
  }
  return out;
}

// Works on a separate screen and moves it into kept only at the very end, so a refused image
// leaves kept as it was. Returns nothing on success and the error text otherwise.
std::optional<std::string> Screen::apply(Screen& kept, std::span<const std::uint8_t> bytes) {
  const auto unread = [] { return std::optional<std::string>(kUnread); };
  // The head up to and including the title length takes 1+2+2+2+2+1+1+4+1 = 16 bytes, so the reads
  // below can be dereferenced without a check of their own.
  if (bytes.size() < 16) return unread();
  Rd rd{bytes};
  const std::uint8_t kind = *rd.u8();
  const std::uint16_t cols = *rd.u16();
  const std::uint16_t height = *rd.u16();
  // Must come before blank(), which allocates cols times height cells from these received numbers.
  if (cols > MAX_SIDE || height > MAX_SIDE) return unread();
  const std::uint16_t cursor_col = *rd.u16();
  const std::uint16_t cursor_row = *rd.u16();
  const std::uint8_t shape = *rd.u8();
  const std::uint8_t shown = *rd.u8();
  const std::uint32_t typing = *rd.u32();
  const std::uint8_t title_length = *rd.u8();
  auto title = rd.text(title_length);
  if (!title) return unread();
  // A rows image of the same size builds on the kept screen, so rows it doesn't mention survive. A
  // full image or a new size starts blank.
  Screen next = kind == KIND_SCREEN || kept.cols != cols || kept.height != height ? blank(cols, height) : kept;
  if (kind != KIND_SCREEN && kind != KIND_ROWS) return unread();
  next.title = std::move(*title);
  next.cursor_col = cursor_col;
  next.cursor_row = cursor_row;
  next.cursor_shape = std::min<std::uint8_t>(shape, kHiddenCursor);
  next.cursor_shown = (shown & 1) != 0;
  next.typing = typing;
  next.cols = cols;
  next.height = height;
  const auto records = rd.u16();
  if (!records) return unread();
  for (std::uint16_t r = 0; r < *records; ++r) {
    const auto index = rd.u16();
    const auto spans = rd.u16();
    if (!index || !spans) return unread();
    std::vector<Cell> row;
    row.reserve(cols);
    for (std::uint16_t k = 0; k < *spans; ++k) {
      // Each later field is read only if the one before it succeeded, so a present text proves the
      // colours, attributes and length too. The count is outside that chain and is tested
      // separately.
      const auto count = rd.u16();
      const auto fg = rd.color();
      const auto bg = fg ? rd.color() : std::nullopt;
      const auto attrs = bg ? rd.u16() : std::nullopt;
      const auto length = attrs ? rd.u16() : std::nullopt;
      const auto text = length ? rd.text(*length) : std::nullopt;
      if (!count || !text) return unread();
      // Clips the span to the columns left: at 80 columns with 78 cells filled, a count of 5
      // yields 2. The excess is parsed but dropped.
      const std::size_t n = std::min<std::size_t>(*count, cols - std::min<std::size_t>(row.size(), cols));
      std::size_t at = 0;
      for (std::size_t i = 0; i < n; ++i) {
        Cell c{U' ', *fg, *bg, *attrs};
        // A text shorter than its span leaves the remaining cells as spaces in the span's style.
        if (at < text->size()) {
          // Rd::text has already refused invalid UTF-8, so the decoded value is used without a
          // test.
          const auto decoded = base::utf8_decode(*text, at);
          c.ch = static_cast<std::uint32_t>(decoded->cp);
          at += decoded->length;
        }
        row.push_back(c);
      }
    }
    // Spans that don't reach the right edge are padded with default cells. If an index occurs
    // twice, the later record wins.
    row.resize(cols);
    if (*index >= next.rows.size()) return unread();
    next.rows[*index] = std::move(row);
  }
  kept = std::move(next);
  return std::nullopt;
}

std::optional<std::uint8_t> Rd::u8() {
  if (at >= bytes.size()) return std::nullopt;
  return bytes[at++];
}

// A failed read leaves the position alone. The subtraction relies on at never passing the end,
// which holds because each reader advances only after checking the length.
std::optional<std::uint16_t> Rd::u16() {
  if (bytes.size() - at < 2) return std::nullopt;
  const auto v = static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
  at += 2;
  return v;
}

std::optional<std::uint32_t> Rd::u32() {
  if (bytes.size() - at < 4) return std::nullopt;
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | bytes[at + static_cast<std::size_t>(i)];
  at += 4;
  return v;
}

// The position moves only once the bytes are known to be valid UTF-8.
std::optional<std::string> Rd::text(std::size_t n) {
  if (bytes.size() - at < n) return std::nullopt;
  std::string out(reinterpret_cast<const char*>(bytes.data()) + at, n);
  if (base::utf8_error(out)) return std::nullopt;
  at += n;
  return out;
}

// Reads a whole colour or nothing: a truncated value or unknown kind puts the position back before
// the kind byte.
std::optional<std::uint32_t> Rd::color() {
  const std::size_t start = at;
  const auto kind = u8();
  if (!kind) return std::nullopt;
  const auto fail = [&] {
    at = start;
    return std::optional<std::uint32_t>();
  };
  switch (*kind) {
    case 0:
    case 1: {
      const auto a = u8();
      if (!a) return fail();
      return pack(static_cast<ColourKind>(*kind), *a);
    }
    case 2: {
      const auto r = u8();
      const auto g = r ? u8() : std::nullopt;
      const auto b = g ? u8() : std::nullopt;
      if (!b) return fail();
      return pack(ColourKind::Rgb, *r, *g, *b);
    }
    case 3: return kDefaultColour;
    default: return fail();
  }
}

// Reads records from behind the kind byte until the end or the first one that is cut short or
// unknown. An unknown record carries no length that could be used to skip it, so decoding stops
// there and the keys already read are returned.
std::vector<Key> decode_keys(std::span<const std::uint8_t> bytes) {
  std::vector<Key> out;
  if (bytes.size() <= 1) return out;
  Rd rd{bytes, 1};
  while (rd.at < bytes.size()) {
    const std::uint8_t record = *rd.u8();
    if (record == 1) {
      const auto n = rd.u8();
      auto name = n ? rd.text(*n) : std::nullopt;
      const auto mods = name ? rd.u8() : std::nullopt;
      const auto down = mods ? rd.u8() : std::nullopt;
      if (!down) break;
      out.emplace_back(Press{std::move(*name), *mods, *down != 0});
    } else if (record >= 2 && record <= 4) {
      const auto n = rd.u16();
      auto text = n ? rd.text(*n) : std::nullopt;
      if (!text) break;
      if (record == 2)
        out.emplace_back(Text{std::move(*text)});
      else if (record == 3)
        out.emplace_back(Paste{std::move(*text)});
      else
        out.emplace_back(Commit{std::move(*text)});
    } else {
      break;
    }
  }
  return out;
}

// Writes what decode_keys reads. A press of "a" without modifiers becomes 01 01 61 00 01: record,
// name length, name, modifiers, down. Overlong names and texts are shortened at a character
// boundary to fit their length fields.
Bytes encode_keys(std::span<const Key> keys) {
  Bytes out{KIND_KEYS};
  for (const Key& key : keys) {
    if (const auto* p = std::get_if<Press>(&key)) {
      const std::string_view name = cut(p->name, 255);
      out.push_back(1);
      out.push_back(static_cast<std::uint8_t>(name.size()));
      put_text(out, name);
      out.push_back(p->mods);
      out.push_back(p->down ? 1 : 0);
      continue;
    }
    const std::uint8_t record = std::holds_alternative<Text>(key) ? 2 : std::holds_alternative<Paste>(key) ? 3 : 4;
    // The visitor must compile for Press as well, hence the name branch, though the continue above
    // keeps presses from getting here.
    const std::string& text = std::visit(
        [](const auto& k) -> const std::string& {
          if constexpr (requires { k.text; }) return k.text;
          else return k.name;
        },
        key);
    const std::string_view t = cut(text, kMaxText);
    out.push_back(record);
    put16(out, static_cast<std::uint16_t>(t.size()));
    put_text(out, t);
  }
  return out;
}

}  // namespace ombric_bridge::term
