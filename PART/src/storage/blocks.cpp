// Embedded text blocks: a header with its line count after a feature record, then that many lines of a
// sketch, a 3D sketch or a solid, whose reader's refusals are placed on the lines of the design file.
#include <string>
#include <string_view>

#include "base/decimal.hpp"
#include "base/white_space.hpp"
#include "cadkernel/io/native.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/storage.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/sketch3d/model.hpp"

namespace ombric_part::storage {

std::optional<std::string_view> Lines::next() {
  if (rest_.empty()) return std::nullopt;
  const auto end = rest_.find('\n');
  std::string_view line = rest_.substr(0, end);
  rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  ++number_;
  return line;
}

namespace block_read {

// "S (a sketch's text) of feature 4".
std::string described(std::string_view tag, std::uint64_t feature) {
  return record_name(tag) + " of feature " + std::to_string(feature);
}

std::string line_at(std::uint64_t line) { return "Line " + std::to_string(line) + ": "; }

// The lines joined by "\n" with a final "\n".
std::string joined(std::span<const std::string_view> lines) {
  std::size_t size = 1;
  for (const auto l : lines) size += l.size() + 1;
  std::string out;
  out.reserve(size);
  for (const auto l : lines) out.append(l).push_back('\n');
  if (lines.empty()) out.push_back('\n');
  return out;
}

// The whole number after `prefix` when the message starts with it; the digits' length too.
std::optional<std::pair<std::uint64_t, std::size_t>> number_after(std::string_view m, std::string_view prefix) {
  if (!m.starts_with(prefix)) return std::nullopt;
  m.remove_prefix(prefix.size());
  std::size_t digits = 0;
  while (digits < m.size() && m[digits] >= '0' && m[digits] <= '9') ++digits;
  const auto k = parse<std::uint64_t>(m.substr(0, digits));
  if (!k) return std::nullopt;
  return std::pair{*k, digits};
}

// "‘SKETCH’ in S (a sketch's text) of feature 4, the last of its 4 lines,"; k counts from 1.
std::string place(const Block& b, std::uint64_t k, std::string_view description) {
  const auto n = static_cast<std::uint64_t>(b.lines.size());
  const std::string_view line = base::trim_start(b.lines[k - 1]);
  std::size_t end = 0;
  while (end < line.size() && base::trim_start(line.substr(end)).size() == line.size() - end) ++end;
  std::string out = "\u2018" + std::string(line.substr(0, end)) + "\u2019 in " + std::string(description);
  if (k == n) out += ", the last of its " + std::to_string(n) + " lines,";
  return out;
}

template <class Document>
constexpr std::string_view tag_of() {
  if constexpr (std::is_same_v<Document, ombric_sketch::model::Sketch>)
    return "S";
  else
    return "S3";
}

// The owning reader's message m as a sentence about the file's lines.
template <class Document>
std::string placed(const Block& b, std::string_view description, const std::string& m) {
  const auto n = static_cast<std::uint64_t>(b.lines.size());
  const std::uint64_t h = b.header;
  if (const auto k = number_after(m, "Invalid record on line "); k && k->first >= 1 && k->first <= n) {
    const std::size_t rest = std::string_view("Invalid record on line ").size() + k->second;
    return line_at(h + k->first) + place(b, k->first, description) + " doesn't read" + m.substr(rest);
  }
  constexpr std::string_view DUPLICATE = "Duplicate ID ";
  if (m.starts_with(DUPLICATE)) {
    // The first prefix of lines that fails with the same message; prefixes are taken to turn bad once.
    const std::span<const std::string_view> all = b.lines;
    const auto bad = [&](std::uint64_t k) {
      const auto read = Document::from_embedded_text(joined(all.first(static_cast<std::size_t>(k))));
      return !read && read.error() == m;
    };
    std::uint64_t lo = 1;
    std::uint64_t hi = n + 1;  // the answer lies in [lo, hi]; hi = n + 1 is "none"
    while (lo < hi) {
      const std::uint64_t mid = lo + (hi - lo) / 2;
      if (bad(mid))
        hi = mid;
      else
        lo = mid + 1;
    }
    if (lo <= n)
      return line_at(h + lo) + place(b, lo, description) + " has id " + m.substr(DUPLICATE.size()) +
             ", which a record before it already has";
  }
  if (m.size() > 15 && m.starts_with("Expected ") && m.ends_with(" header")) {
    const std::string_view x = std::string_view(m).substr(9, m.size() - 9 - 7);
    if (n > 0)
      return line_at(h + 1) + std::string(description) + " should start with \u2018" + std::string(x) +
             "\u2019, not \u2018" + std::string(b.lines[0]) + "\u2019";
    return line_at(h) + std::string(description) + " says 0 lines; it should start with \u2018" + std::string(x) +
           "\u2019";
  }
  return line_at(h) + std::string(description) + ": " + m;
}

}  // namespace block_read

std::expected<Block, std::string> block(Lines& lines, std::string_view tag, std::uint64_t line, std::uint64_t feature) {
  using namespace block_read;
  const auto header = lines.next();
  if (!header) return std::unexpected(line_at(line) + "the file ends before " + described(tag, feature));
  Block out;
  out.header = lines.number();
  const std::string_view h = *header;
  const bool tagged = h.size() > tag.size() && h.starts_with(tag) && h[tag.size()] == ' ';
  const auto count = tagged ? parse<std::uint64_t>(h.substr(tag.size() + 1)) : std::nullopt;
  if (!count)
    return std::unexpected(line_at(out.header) + described(tag, feature) +
                           " should start here, with its line count, not \u2018" + std::string(h) + "\u2019");
  // The count comes from the file: the lines are taken as they come, never reserved by it.
  for (std::uint64_t i = 0; i < *count; ++i) {
    const auto next = lines.next();
    if (!next)
      return std::unexpected(line_at(out.header) + described(tag, feature) + " says " + std::to_string(*count) +
                             " lines, but the file ends after " + std::to_string(i));
    out.lines.push_back(*next);
  }
  return out;
}

template <class Document>
std::expected<Document, std::string> read_block(Lines& lines, std::uint64_t line, std::uint64_t feature) {
  using namespace block_read;
  constexpr std::string_view tag = tag_of<Document>();
  auto taken = block(lines, tag, line, feature);
  if (!taken) return std::unexpected(std::move(taken.error()));
  // The design is read whole, so its sketches take no size bound of their own: what was saved opens.
  auto read = Document::from_embedded_text(joined(taken->lines));
  if (read) return std::move(*read);
  return std::unexpected(placed<Document>(*taken, described(tag, feature), read.error()));
}

template std::expected<ombric_sketch::model::Sketch, std::string> read_block(Lines&, std::uint64_t, std::uint64_t);
template std::expected<ombric_sketch::sketch3d::model::Sketch3, std::string> read_block(Lines&, std::uint64_t,
                                                                                       std::uint64_t);

std::expected<std::vector<cadkernel::topo::Solid>, std::string> read_bodies(Lines& lines, std::uint64_t line,
                                                                            std::uint64_t feature,
                                                                            std::uint64_t count) {
  std::vector<cadkernel::topo::Solid> out;
  for (std::uint64_t i = 0; i < count; ++i) {
    auto taken = block(lines, "K", line, feature);
    if (!taken) return std::unexpected(std::move(taken.error()));
    auto solid = cadkernel::io::native::read(block_read::joined(taken->lines));
    if (!solid) return std::unexpected("Body of feature #" + std::to_string(feature) + ": " + solid.error().message());
    out.push_back(std::move(*solid));
  }
  return out;
}

}  // namespace ombric_part::storage
