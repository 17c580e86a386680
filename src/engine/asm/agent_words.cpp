// The readers of an agent's assembly line: references, numbers with units, coordinates, directions, plane
// names, counts, switches, mate kinds and a mate's value, flip and limits.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "base/casemap.hpp"
#include "base/decimal.hpp"
#include "base/quote.hpp"
#include "base/white_space.hpp"
#include "ombric_assembly/limits.hpp"
#include "ombric_assembly/resolve.hpp"
#include "ombric_core/commands/host.hpp"
#include "tarnel_fe/engine/asm/agent.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"

namespace tarnel_fe::engine::asm_::agent {

namespace am = ombric_assembly::model;
using cadkernel::math::Vec3;

namespace {

// Turns the words of one command line into numbers, vectors, mate settings and Call references, or
// into an error text. Values are looked up by key through arg and need, then parsed; value, xyz
// and direction share decimal, so they accept the same number grammar. Call::of resolves one
// reference, taking $N from context.made and handing other words to context.resolver. Call::list
// splits on commas and calls it per piece, while Call::parts and Call::pick narrow the outcome to
// the kind a command takes. shape writes into the mate it is given, whose kind must already be
// set.
std::string_view trimmed(std::string_view text) { return base::trim(text); }

// "$N" with one optional "+": the line number.
std::optional<std::uint64_t> line_number(std::string_view text) {
  // A nullopt here is no error yet: Call::of goes on to the resolver with the same word.
  if (!text.starts_with('$')) return std::nullopt;
  return base::parse_whole<std::uint64_t>(text.substr(1));
}

// A finite decimal: optional sign, digits, optional fraction, nothing else.
std::optional<double> decimal(std::string_view text) {
  // The sign is taken off by hand because from_chars refuses a leading plus. It is put back at the
  // end, and a second sign, as in "+-5", fails the scan below.
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  bool digit = false;
  bool point = false;
  // The scan holds the grammar tighter than from_chars, which would also take words such as "inf"
  // and "nan". "5." and ".5" pass; a lone "." passes the loop but has no digit.
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  if (!digit) return std::nullopt;
  double v = 0.0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, v, std::chars_format::fixed);
  // A digit string too large for a double comes back as an out of range error, so it is refused
  // instead of turning into infinity.
  if (ec != std::errc{} || ptr != end || !std::isfinite(v)) return std::nullopt;
  return negative ? -v : v;
}

std::string lower_title(am::MateKind kind) { return base::lower(am::info(kind).title); }

// The return after the switch covers a value kind without a case; shape then reads the number as a
// length.
std::optional<Quantity> quantity_of(am::ValueKind kind) {
  switch (kind) {
    case am::ValueKind::Length:
      return Quantity::Length;
    case am::ValueKind::Angle:
      return Quantity::Angle;
    case am::ValueKind::Ratio:
      return Quantity::Plain;
  }
  return std::nullopt;
}

// The limits a line may set on the kind, and in what.
std::optional<Quantity> limits_of(am::MateKind kind) {
  // row.limit wins when both fields are set, and a kind with neither takes no limits.
  const auto& row = am::info(kind);
  const auto range = row.limit ? row.limit : row.joint_limits;
  if (!range) return std::nullopt;
  return *range == am::RangeKind::Angles ? Quantity::Angle : Quantity::Length;
}

}  // namespace

// With a repeated key the first pair wins. The view points into the strings of args, so it must
// not outlive them.
std::optional<std::string_view> arg(std::span<const std::pair<std::string, std::string>> args, std::string_view key) {
  const auto at = std::ranges::find(args, key, &std::pair<std::string, std::string>::first);
  if (at == args.end()) return std::nullopt;
  return std::string_view(at->second);
}

// Refuses an absent key, not an empty value: "count=" gets past here and is left for the caller's
// parser to judge.
std::expected<std::string_view, std::string> need(const Invocation& line, std::string_view key) {
  if (const auto v = arg(line.args, key)) return *v;
  return std::unexpected(fmt::format("{} needs {}=", line.id, key));
}

// Three outcomes: nullopt when the key is absent, false for exactly "false", and true for any
// other text, even an empty one.
std::optional<bool> switch_of(const Invocation& line, std::string_view key) {
  const auto v = arg(line.args, key);
  if (!v) return std::nullopt;
  return *v != "false";
}

// Returns lengths in millimetres, angles in radians and plain numbers unscaled. For "2 in" the cut
// falls at index 2, giving number "2" and unit "in", so the length is 2 * 25.4 = 50.8.
std::expected<double, std::string> value(std::string_view text, Quantity quantity) {
  const std::string_view whole = trimmed(text);
  std::size_t cut = whole.size();
  // The number ends at the first ASCII letter or at the degree sign, which is the two UTF-8 bytes
  // C2 B0. With neither, cut stays at the end and the unit is empty. Exponents can't get through:
  // "1e3" splits into "1" and "e3", and no quantity has that unit.
  for (std::size_t i = 0; i < whole.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(whole[i]);
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool degree = c == 0xC2 && i + 1 < whole.size() && static_cast<unsigned char>(whole[i + 1]) == 0xB0;
    if (letter || degree) {
      cut = i;
      break;
    }
  }
  const std::string_view number = trimmed(whole.substr(0, cut));
  const std::string_view unit = trimmed(whole.substr(cut));
  const auto read = decimal(number);
  if (!read)
    return std::unexpected(base::debug_quoted(whole) +
                           ": write a number with its unit (5 mm, 30 deg); formulas on mates come later");
  // Stays empty when the unit doesn't belong to the quantity, so "5 mm" for an angle is refused
  // and not read as 5 degrees. Units are compared with their case, so "MM" is refused too.
  std::optional<double> scale;
  switch (quantity) {
    case Quantity::Length:
      if (unit.empty() || unit == "mm")
        scale = 1.0;
      else if (unit == "cm")
        scale = 10.0;
      else if (unit == "in")
        scale = 25.4;
      break;
    case Quantity::Angle:
      if (unit.empty() || unit == "\xC2\xB0" || unit == "deg")
        scale = std::numbers::pi / 180.0;
      else if (unit == "rad")
        scale = 1.0;
      break;
    case Quantity::Plain:
      if (unit.empty()) scale = 1.0;
      break;
  }
  if (!scale)
    return std::unexpected(fmt::format("{}: {} isn't a unit this value takes", base::debug_quoted(whole), unit));
  return *read * *scale;
}

// Takes exactly three decimals without units, with spaces allowed around each; "5mm,0,0" fails
// because decimal refuses letters.
std::expected<Vec3, std::string> xyz(std::string_view text) {
  std::vector<double> numbers;
  std::string_view rest = text;
  bool ok = true;
  while (ok) {
    // On the last piece comma is npos and substr takes all that is left. A trailing comma leaves
    // one more, empty piece, so "1,2,3," is refused.
    const std::size_t comma = rest.find(',');
    const auto read = decimal(trimmed(rest.substr(0, comma)));
    if (!read)
      ok = false;
    else
      numbers.push_back(*read);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (!ok || numbers.size() != 3) return std::unexpected(base::debug_quoted(text) + " is not x,y,z (mm)");
  return Vec3{numbers[0], numbers[1], numbers[2]};
}

// Gives a unit vector from an axis letter with an optional minus, or from x,y,z: "-X" is (-1,0,0)
// and "0,3,4" becomes (0,0.6,0.8).
std::expected<Vec3, std::string> direction(std::string_view text) {
  std::string_view word = trimmed(text);
  const bool negative = word.starts_with('-');
  const std::string_view axis = negative ? word.substr(1) : word;
  const double sign = negative ? -1.0 : 1.0;
  if (axis == "X" || axis == "x") return Vec3{sign, 0, 0};
  if (axis == "Y" || axis == "y") return Vec3{0, sign, 0};
  if (axis == "Z" || axis == "z") return Vec3{0, 0, sign};
  // The whole word goes on, sign included, because a vector such as "-1,0,0" also starts with a
  // minus and must keep it.
  auto v = xyz(word);
  if (!v) return v;
  const double length = v->length();
  // The test is negated so that a NaN length fails it as well; it also keeps the division below
  // away from zero.
  if (!(length > 1e-300)) return std::unexpected(base::debug_quoted(word) + " has no direction");
  return Vec3{v->x / length, v->y / length, v->z / length};
}

// Names are compared exactly, case and spaces included, and each one gives the unit normal along a
// positive axis.
std::expected<Vec3, std::string> plane_normal(std::string_view text) {
  if (text == "Top") return Vec3{0, 0, 1};
  if (text == "Front") return Vec3{0, 1, 0};
  if (text == "Right") return Vec3{1, 0, 0};
  return std::unexpected(fmt::format("plane={}: Top, Front or Right", text));
}

std::expected<std::uint64_t, std::string> count(const Invocation& line) {
  const auto text = need(line, "count");
  if (!text) return std::unexpected(text.error());
  // Zero parses as a whole number, so it needs the separate test below. What is returned lies
  // between 1 and MAX_PATTERN_COPIES.
  const auto n = base::parse_whole<std::uint64_t>(trimmed(*text));
  if (!n || *n < 1) return std::unexpected(std::string("count= is a whole number, 1 or more"));
  if (*n > ombric_assembly::resolve::MAX_PATTERN_COPIES)
    return std::unexpected(fmt::format("count= is at most {}", ombric_assembly::resolve::MAX_PATTERN_COPIES));
  return *n;
}

std::expected<am::MateKind, std::string> kind_of(std::string_view word) {
  // A title with a space can be written with an underscore, which keeps it one word on the line.
  // The word as typed is compared too, so a title that itself holds an underscore would still
  // match.
  std::string spaced(word);
  std::ranges::replace(spaced, '_', ' ');
  // The cast relies on the mate kinds being numbered from 0 to MATE_KIND_COUNT - 1 without gaps.
  for (std::size_t k = 0; k < am::MATE_KIND_COUNT; ++k) {
    const auto kind = static_cast<am::MateKind>(k);
    const std::string_view title = am::info(kind).title;
    if (ombric_core::commands::host::same_name(word, title) || ombric_core::commands::host::same_name(spaced, title))
      return kind;
  }
  std::string all;
  for (const auto& w : kinds()) {
    if (!all.empty()) all += ", ";
    all += w;
  }
  return std::unexpected(fmt::format("kind={}: {}", word, all));
}

// Keys that are absent leave their fields as they were, so a mate that already has settings can be
// changed in part. Fields are written as they are read, ahead of the checks that follow them.
std::expected<void, std::string> shape(am::Mate& mate, std::span<const std::pair<std::string, std::string>> args) {
  const auto& row = am::info(mate.kind);
  const std::string title = lower_title(mate.kind);
  const bool takes = mate::takes_value(mate.kind);
  if (const auto v = arg(args, "value")) {
    if (!takes) return std::unexpected(fmt::format("a {} mate takes no value", title));
    const auto read = value(*v, quantity_of(row.value_kind).value_or(Quantity::Length));
    if (!read) return std::unexpected(read.error());
    mate.value = *read;
  }
  // Here only the exact word "true" turns the flip on, unlike switch_of, where any text but
  // "false" does.
  if (const auto v = arg(args, "flip")) mate.flip = *v == "true";
  if (const auto v = arg(args, "limits")) {
    const auto quantity = limits_of(mate.kind);
    if (!quantity) return std::unexpected(fmt::format("a {} mate takes no limits", title));
    // The split is at the first comma, and each side may carry its own unit: "0,1 cm" gives 0 and
    // 10. In "0,10,20" the second side is "10,20", which is no decimal and is refused.
    const std::size_t comma = v->find(',');
    if (comma == std::string_view::npos) return std::unexpected(fmt::format("limits={}: lo,hi", *v));
    const auto lo = value(v->substr(0, comma), *quantity);
    if (!lo) return std::unexpected(lo.error());
    const auto hi = value(v->substr(comma + 1), *quantity);
    if (!hi) return std::unexpected(hi.error());
    mate.range = std::pair{*lo, *hi};
  }
  // Tests the mate and not the argument, so a required value that the mate already holds need not
  // be given again.
  if (takes && row.value_use == am::ValueUse::Required && !mate.value)
    return std::unexpected(fmt::format("a {} mate needs value= ({})", title, row.value_label));
  return {};
}

std::string said(const Call& call) {
  return std::visit(
      [](const auto& c) -> std::string {
        using C = std::decay_t<decltype(c)>;
        // The last branch takes whatever alternative is left; a further kind in Call needs its own
        // branch above it, or it would be worded as an explode step.
        if constexpr (std::is_same_v<C, Call::Placed>)
          return fmt::format("c{}", c.id);
        else if constexpr (std::is_same_v<C, Call::Mate>)
          return fmt::format("mate m{}", c.id);
        else if constexpr (std::is_same_v<C, Call::Pick>)
          return "a face";
        else
          return fmt::format("explode step x{}", c.id);
      },
      call.kind);
}

// An id that matches no mate gives an empty string, which callers must expect.
std::string label_of_mate(std::span<const am::Mate> mates, std::uint64_t id) {
  const auto at = std::ranges::find(mates, id, &am::Mate::id);
  return at == mates.end() ? std::string() : lower_title(at->kind);
}

std::string ids_text(std::span<const std::uint64_t> ids) {
  std::string out;
  for (const auto id : ids) {
    if (!out.empty()) out += ',';
    out += fmt::format("c{}", id);
  }
  return out;
}

std::expected<Call, std::string> Call::of(const Context& context, std::string_view text) {
  const std::string_view word = trimmed(text);
  if (const auto n = line_number(word)) {
    // Line numbers count from 1, so $1 is made[0]; zero and numbers past the lines made so far are
    // refused before the subtraction below.
    if (*n == 0 || *n > context.made.size())
      return std::unexpected(fmt::format("{}: line {} made nothing before this one", word, *n));
    const Made& made = context.made[*n - 1];
    // A mate takes precedence over parts. For a line that made several parts a single reference
    // means the first; Call::list is what spreads out the rest.
    if (made.mate) return Call{Call::Mate{*made.mate}};
    if (made.parts.empty()) return std::unexpected(fmt::format("{}: line {} made nothing", word, *n));
    return Call{Call::Placed{made.parts.front()}};
  }
  // Both a null pointer and an empty resolver are turned away before the call.
  if (context.resolver == nullptr || !*context.resolver)
    return std::unexpected(fmt::format("{} is not an id: use c2, m3, r7 (find --of c2), x1 or $1", word));
  return (*context.resolver)(word);
}

std::expected<std::vector<Call>, std::string> Call::list(const Context& context, const Invocation& line,
                                                         std::string_view key) {
  const auto text = need(line, key);
  if (!text) return std::unexpected(text.error());
  std::vector<Call> out;
  std::string_view rest = *text;
  while (true) {
    const std::size_t comma = rest.find(',');
    const std::string_view piece = trimmed(rest.substr(0, comma));
    // Empty pieces are skipped, so "c1,,c2" gives two calls and an empty value gives an empty list
    // without an error.
    if (!piece.empty()) {
      const auto n = line_number(piece);
      if (n && *n >= 1 && *n <= context.made.size() && context.made[*n - 1].parts.size() >= 2) {
        for (const auto id : context.made[*n - 1].parts) out.push_back(Call{Call::Placed{id}});
      } else {
        auto one = of(context, piece);
        if (!one) return std::unexpected(one.error());
        out.push_back(std::move(*one));
      }
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return out;
}

std::expected<std::vector<std::uint64_t>, std::string> Call::parts(const Context& context, const Invocation& line,
                                                                   std::string_view key) {
  auto calls = list(context, line, key);
  if (!calls) return std::unexpected(calls.error());
  std::vector<std::uint64_t> out;
  out.reserve(calls->size());
  // One reference that isn't a placed part fails the whole list. Order and duplicates are kept as
  // written.
  for (const auto& c : *calls) {
    const auto* placed = std::get_if<Call::Placed>(&c.kind);
    if (placed == nullptr) return std::unexpected(fmt::format("{} takes placed parts (c2), not {}", line.id, said(c)));
    out.push_back(placed->id);
  }
  return out;
}

std::expected<mate::Pick, std::string> Call::pick(const Context& context, const Invocation& line,
                                                  std::string_view key) {
  const auto text = need(line, key);
  if (!text) return std::unexpected(text.error());
  // The whole value is resolved as one reference, with no split at commas.
  auto c = of(context, *text);
  if (!c) return std::unexpected(c.error());
  if (auto* p = std::get_if<Call::Pick>(&c->kind)) return std::move(p->pick);
  return std::unexpected(
      fmt::format("{}= takes a face, edge or point of a part (r ids: ombric find --of c2), not {}", key, said(*c)));
}

std::expected<const Placing*, std::string> Call::placing(std::span<const std::pair<std::string, Placing>> designs,
                                                         const Invocation& line) {
  const auto text = need(line, "design");
  if (!text) return std::unexpected(text.error());
  // The binding must be a reference: the address returned is that of the entry in designs, and it
  // is good only as long as that storage is.
  for (const auto& [word, placing] : designs)
    if (word == *text) return &placing;
  return std::unexpected(fmt::format("design={}: no such design", *text));
}

}  // namespace tarnel_fe::engine::asm_::agent
