// The value fields' pure helpers; layout jobs of formulas and values, clipped labels, chips and their
// line-up, well hints, the menu's width and the scrub display's place; the chevrons, the key star and the
// room of two-line captions.
#include "tarnel_fe/props/fields.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <numbers>
#include <string>
#include <utility>

#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "ombric_core/commands/host.hpp"
#include "tarnel_fe/icons.hpp"

namespace tarnel_fe::props::fields {

// Turns a typed or copied formula into plain ASCII operators by trimming it, dropping leading "="
// signs and swapping the three typographic signs, so "=3×4" becomes "3*4". Other bytes pass
// through unchanged.
std::string mate_text(std::string_view text) {
  static constexpr std::pair<std::string_view, char> ASCII[] = {{"\u2212", '-'}, {"\u00d7", '*'}, {"\u00f7", '/'}};
  std::string_view t = base::trim(text);
  while (t.starts_with('=')) t.remove_prefix(1);
  std::string out;
  // Replacements are shorter than the signs they stand for, so the result never outgrows the
  // trimmed text.
  out.reserve(t.size());
  for (std::size_t i = 0; i < t.size();) {
    const auto* sign = std::ranges::find_if(ASCII, [&](const auto& a) { return t.substr(i).starts_with(a.first); });
    if (sign == std::end(ASCII)) {
      out += t[i++];
    } else {
      out += sign->second;
      // Skips the whole UTF-8 sequence, two or three bytes, so none of its trailing bytes reach
      // the output.
      i += sign->first.size();
    }
  }
  return out;
}

// Rounds to the nearest multiple of the kind's step, halves going away from zero, and hands that
// step back too. With a step of 0.5, 12.3 gives 24.6, rounds to 25 and becomes 12.5. The step must
// not be zero, as it divides the value.
Snapped snap(expr::Kind kind, double value) {
  const double fine = expr::step(kind, false, true);
  return {fine * std::round(value / fine), fine};
}

namespace {

constexpr std::string_view FIELD_ELLIPSIS = "\u2026";
constexpr theme::TypeStyle FIELD_NAME_STYLE{12, 16, 400, theme::Face::Ident};
constexpr theme::TypeStyle FIELD_VALUE_STYLE{13, 16, 400, theme::Face::Numeric};
// Shared by chip_lines and chip_label, so a chip's width and its shortened label are measured
// alike.
constexpr theme::TypeStyle FIELD_WELL_CHIP_STYLE{12, 15, 500, theme::Face::Ident};
constexpr theme::TypeStyle FIELD_BODY_STYLE{13, 16, 400, theme::Face::Sans};
constexpr theme::TypeStyle FIELD_SMALL_STYLE{12, 15, 400, theme::Face::Sans};

float field_width(Painter& painter, std::string_view text, const theme::TypeStyle& style) {
  return text.empty() ? 0.0f : painter.text_size(text, style)[0];
}

// A name character: a letter or digit, ASCII or in the Unicode sense, or "_".
bool field_name_char(char32_t c) { return c == '_' || ombric_core::commands::host::letter_or_digit(c); }

// Tells whether a name character ends exactly at byte `at`. It walks back over UTF-8 continuation
// bytes to a lead byte, at most four bytes in all, and decodes from there.
bool field_name_before(std::string_view text, std::size_t at) {
  if (at == 0) return false;
  std::size_t from = at - 1;
  while (from > 0 && at - from < 4 && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) --from;
  const auto c = base::utf8_decode(text, from);
  // The decoded character must end at `at`; stray continuation bytes after a complete character
  // fail this check.
  return c && from + c->length == at && field_name_char(c->cp);
}

bool field_name_at(std::string_view text, std::size_t at) {
  if (at >= text.size()) return false;
  const auto c = base::utf8_decode(text, at);
  return c && field_name_char(c->cp);
}

// The end of the text's prefix one character shorter than `end` bytes.
std::size_t one_shorter(std::string_view text, std::size_t end) {
  if (end == 0) return 0;
  std::size_t at = end - 1;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

// The longest prefix that fits `room` with `tail` after it; none when not even one character does.
std::optional<std::string> fitted_prefix(Painter& painter, std::string_view text, std::string_view tail, float room,
                                  const theme::TypeStyle& style) {
  // Starts one character short of the full text, so callers try the whole text first. Stepping by
  // characters keeps a UTF-8 sequence from being split.
  for (std::size_t end = one_shorter(text, text.size()); end > 0; end = one_shorter(text, end)) {
    std::string candidate = std::string(text.substr(0, end)) + std::string(tail);
    if (field_width(painter, candidate, style) <= room) return candidate;
  }
  return std::nullopt;
}

}  // namespace

std::string Job::text() const {
  std::string out;
  for (const Section& s : sections) out += s.text;
  return out;
}

// Splits a formula into plain runs and tinted names, repeatedly taking the leftmost matching name
// from what remains. With the name "w", "w*2" gives a tinted "w" and a plain "*2". At least one
// section results, even for empty text.
Job text_job(std::string_view text, const theme::TypeStyle& style, Rgba8 colour, std::span<const std::string> names,
             Rgba8 tint) {
  Job job;
  if (text.empty() || names.empty()) {
    job.sections.push_back({std::string(text), style, colour, std::nullopt});
    return job;
  }
  std::string_view rest = text;
  while (!rest.empty()) {
    std::size_t best = std::string_view::npos, best_length = 0;
    for (const std::string& name : names) {
      // An empty name would be found at position 0 with length 0, and the loop would never
      // advance.
      if (name.empty()) continue;
      const std::size_t at = rest.find(name);
      // On a tie for position the name listed first wins, because a later one must start strictly
      // further left.
      if (at == std::string_view::npos || at >= best) continue;
      // Only the first occurrence counts, and only as a whole word.
      if (field_name_before(rest, at) || field_name_at(rest, at + name.size())) continue;
      best = at;
      best_length = name.size();
    }
    if (best == std::string_view::npos) break;
    if (best > 0) job.sections.push_back({std::string(rest.substr(0, best)), style, colour, std::nullopt});
    job.sections.push_back({std::string(rest.substr(best, best_length)), FIELD_NAME_STYLE, colour, tint});
    // Dropping the text before the cut is harmless to the whole-word test: the character after a
    // match was just checked not to be a name character.
    rest.remove_prefix(best + best_length);
  }
  if (!rest.empty()) job.sections.push_back({std::string(rest), style, colour, std::nullopt});
  return job;
}

Job value_job(expr::Kind kind, Rgba8 main, Rgba8 second, double value) {
  // The digits and unit of the value's house text: "12.5 mm", "90°", "12".
  const std::string shown = expr::with_unit(kind, value);
  Job job;
  if (kind == expr::Kind::Length) {
    // The split relies on a space before the unit. "12.5 mm" becomes "12.5" and "mm" in the second
    // colour.
    const std::size_t space = shown.rfind(' ');
    job.sections.push_back({shown.substr(0, space), FIELD_VALUE_STYLE, main, std::nullopt});
    // The no-break space keeps number and unit together on one line, so the job's text differs
    // from the shown string in that character.
    job.sections.push_back({"\u00a0" + shown.substr(space + 1), FIELD_VALUE_STYLE, second, std::nullopt});
  } else if (kind == expr::Kind::Angle) {
    constexpr std::string_view DEGREE = "\u00b0";
    // The sign is two bytes long, so its byte size is cut off: "90°" leaves "90".
    job.sections.push_back({shown.substr(0, shown.size() - DEGREE.size()), FIELD_VALUE_STYLE, main, std::nullopt});
    job.sections.push_back({std::string(DEGREE), FIELD_VALUE_STYLE, main, std::nullopt});
  } else {
    job.sections.push_back({shown, FIELD_VALUE_STYLE, main, std::nullopt});
  }
  return job;
}

// Only the first line of the text is kept. If no shortened prefix fits, the bare ellipsis is
// returned even when it is wider than the room.
theme::Galley clipped(Painter& painter, std::string_view text, const theme::TypeStyle& style, Rgba8 colour,
                      float width) {
  const float room = std::max(width, 0.0f);
  const std::string_view line = text.substr(0, std::min(text.find('\n'), text.size()));
  if (field_width(painter, line, style) <= room) return theme::galley(painter, line, style, colour);
  const auto cut = fitted_prefix(painter, line, FIELD_ELLIPSIS, room, style);
  return theme::galley(painter, cut ? *cut : std::string(FIELD_ELLIPSIS), style, colour);
}

// The low byte of `align` places the text horizontally (1 centre, 2 right, otherwise left), and
// the high byte centres it vertically when 1, otherwise top. So 0x0102 means right and vertically
// centred. The returned rectangle is the text's own and may reach beyond `rect`.
layout::Rect paint_at(Painter& painter, const theme::Galley& text, const layout::Rect& rect, std::uint16_t align,
                      Rgba8 colour) {
  const std::uint8_t h = align & 0xFF, v = (align >> 8) & 0xFF;
  const float w = text.size[0], ht = text.size[1];
  const float x = h == 1 ? (rect.x0 + rect.x1 - w) / 2 : h == 2 ? rect.x1 - w : rect.x0;
  const float y = v == 1 ? (rect.y0 + rect.y1 - ht) / 2 : rect.y0;
  // Recolours a copy, leaving the caller's galley as it was.
  theme::Galley coloured = text;
  coloured.colour = colour;
  coloured.paint(painter, {x, y});
  return {x, y, x + w, y + ht};
}

std::vector<ChipPlace> chip_lines(Painter& painter, std::span<const WellChip> chips, float width) {
  std::vector<ChipPlace> out;
  out.reserve(chips.size());
  const float most = width - 6;
  float x = 0;
  std::uint32_t line = 0;
  for (const WellChip& c : chips) {
    const float w = std::min(field_width(painter, c.label, FIELD_WELL_CHIP_STYLE) + 23 + (c.removable ? 19.0f : 0.0f), most);
    // A chip first on its line stays there however wide it is.
    if (x > 0 && x + w > most) {
      ++line;
      x = 0;
    }
    out.push_back({x, line, w});
    x += w + 4;
  }
  return out;
}

// Shortens the name but keeps the lost marker whole, so "Bracket · lost" may become "Bra… · lost".
// If no character of the name fits, "lost" alone remains.
std::string chip_label(Painter& painter, const WellChip& chip, float room) {
  if (field_width(painter, chip.label, FIELD_WELL_CHIP_STYLE) <= room) return chip.label;
  constexpr std::string_view LOST = " \u00b7 lost";
  if (chip.lost && chip.label.ends_with(LOST)) {
    const std::string_view name = std::string_view(chip.label).substr(0, chip.label.size() - LOST.size());
    const auto cut = fitted_prefix(painter, name, std::string(FIELD_ELLIPSIS) + std::string(LOST), room, FIELD_WELL_CHIP_STYLE);
    return cut ? *cut : std::string("lost");
  }
  const auto cut = fitted_prefix(painter, chip.label, FIELD_ELLIPSIS, room, FIELD_WELL_CHIP_STYLE);
  return cut ? *cut : std::string(FIELD_ELLIPSIS);
}

// Takes the first hint that fits, so hints should run from preferred to shortest; the last is
// returned even if too wide. The view points into `hints`, which must outlive it.
std::string_view well_hint(Painter& painter, std::span<const std::string> hints, float width) {
  if (hints.empty()) return {};
  for (const std::string& hint : hints) {
    if (field_width(painter, hint, FIELD_SMALL_STYLE) <= width - 16) return hint;
  }
  return hints.back();
}

float menu_width(Painter& painter, std::span<const std::string> options, float control) {
  float widest = 0;
  for (const std::string& o : options) widest = std::max(widest, field_width(painter, o, FIELD_BODY_STYLE));
  return std::max(control, widest + 36);
}

// Sits 8 to the right of `left` when given, otherwise ends 8 before `reference`: with reference
// 200 and width 50, x is 142. The top never goes above `top_min`.
theme::V2 hud_place(std::optional<float> left, float width, float reference, float anchor, float top_min) {
  const float x = left ? *left + 8 : reference - 8 - width;
  return {x, std::max(anchor - 20, top_min)};
}



void updown(Painter& painter, const layout::Rect& rect, Rgba8 colour) {
  // Coordinates are on a 24-unit grid scaled by width alone; a 12-wide rectangle halves them and
  // gives strokes 1 wide.
  const float s = rect.width() / 24;
  if (s <= 0 || colour.a == 0) return;
  const auto at = [&](float x, float y) { return theme::V2{rect.x0 + x * s, rect.y0 + y * s}; };
  const std::array<theme::V2, 3> up{at(7.5f, 9.5f), at(12, 5), at(16.5f, 9.5f)};
  const std::array<theme::V2, 3> down{at(7.5f, 14.5f), at(12, 19), at(16.5f, 14.5f)};
  painter.polyline(up, false, 2 * s, colour);
  painter.polyline(down, false, 2 * s, colour);
}

// Runs clockwise from the top tip in steps of 36 degrees, with y growing downwards. Even indices
// are tips and odd ones inner corners, an order star_mark's triangle list depends on.
std::array<theme::V2, 10> star_points(float x, float y) {
  std::array<theme::V2, 10> points{};
  for (std::size_t i = 0; i < points.size(); ++i) {
    const float r = i % 2 == 0 ? 5.0f : 2.25f;
    const double a = static_cast<double>(i) * std::numbers::pi / 5;
    // The centre lies half a unit below `y`, so the first tip lands at y - 4.5.
    points[i] = {x + r * static_cast<float>(std::sin(a)), y + 0.5f - r * static_cast<float>(std::cos(a))};
  }
  return points;
}

void star_mark(Painter& painter, Rgba8 colour, float x, float y) {
  // The five tips, then the inner pentagon as a fan.
  static constexpr std::uint16_t TRIANGLES[] = {9, 0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7, 7, 8, 9, 1, 3, 5, 1, 5, 7, 1, 7, 9};
  const auto points = star_points(x, y);
  // The feather is one physical pixel wide at any display scale.
  painter.mesh(icons::feathered_mesh(points, TRIANGLES, colour, 1 / painter.pixels_per_point()));
}

// Measures two real lines, so the room follows the font's laid-out height, but never drops below
// 14.
float caption_room(Painter& painter) {
  const theme::Galley two = theme::galley(painter, "M\nM", theme::SANS_11_14_400, {});
  return std::max(two.size[1], 14.0f);
}

}  // namespace tarnel_fe::props::fields
