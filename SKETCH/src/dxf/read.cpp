// DXF text into group pairs, and the pairs into the header's units, the entities and the blocks; the
// import that runs the steps on a copy of the sketch.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/quote.hpp"
#include "base/white_space.hpp"
#include "base/try.hpp"
#include "base/utf8.hpp"
#include "dxf/reader.hpp"
#include "ombric_sketch/model.hpp"
#include "storage/fields.hpp"

namespace ombric_sketch::dxf {

namespace {

// Extrusion components below this in x and y leave an entity in the drawing plane.
constexpr double PLANAR_LIMIT = 1.0 / 64.0;

bool blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// White space trimmed: ASCII ends directly, the rare other ends through the Unicode trim.
std::string_view trim(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
  if (!s.empty() && (!ascii(s.front()) || !ascii(s.back()))) return base::trim(s);
  return s;
}

// A decimal integer with an optional sign, whole.
template <class I>
std::optional<I> read_integer(std::string_view s) {
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s.front() == '-') return std::nullopt;
  }
  if (s.empty()) return std::nullopt;
  I v = 0;
  const char* end = s.data() + s.size();
  const auto [ptr, ec] = std::from_chars(s.data(), end, v);
  if (ec != std::errc{} || ptr != end) return std::nullopt;
  return v;
}

// The text's lines one after another: split at line feeds, a carriage return before one removed, no empty
// line after the final line feed.
struct Lines {
  std::string_view text;
  std::size_t at = 0;

  std::string_view next() {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    at = end + 1;
    return line;
  }
};

std::expected<std::vector<Pair>, std::string> pairs_of(std::string_view text) {
  // The line count decides first whether the text holds whole pairs at all.
  std::size_t count = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  if (!text.empty() && text.back() != '\n') ++count;
  if (count % 2 == 1) {
    const std::size_t last = text.empty() ? 0 : text.rfind('\n', text.size() - 2);
    Lines tail{text, last == std::string_view::npos ? 0 : last + 1};
    if (!trim(tail.next()).empty()) return std::unexpected("DXF: odd number of lines (expected code/value pairs)");
    --count;
  }
  std::vector<Pair> pairs;
  pairs.reserve(count / 2);
  Lines lines{text};
  for (std::size_t i = 0; i < count; i += 2) {
    const std::string_view code_line = lines.next();
    const auto code = read_integer<std::int32_t>(trim(code_line));
    if (!code) return std::unexpected("DXF: bad group code " + base::debug_quoted(base::utf8_lossy(code_line)));
    pairs.push_back({*code, trim(lines.next())});
  }
  return pairs;
}

// Blocks are built as the BLOCKS section's records arrive.
struct BlockReader {
  Drawing& drawing;
  std::optional<std::pair<std::string_view, Block>> pending;

  void take(const Record& r) {
    if (r.name == "BLOCK") {
      const auto x = r.get(10), y = r.get(20);
      const model::Vec2 base = x && y ? model::Vec2{*x, *y} : model::Vec2{};
      pending.emplace(r.text(2).value_or(""), Block{{}, base});
    } else if (r.name == "ENDBLK") {
      if (pending) drawing.blocks.insert_or_assign(pending->first, std::move(pending->second));
      pending.reset();
    } else if (pending) {
      pending->second.records.push_back(r);
    }
  }
};

}  // namespace

std::optional<double> Record::get(std::int32_t code) const {
  for (const Pair& p : pairs) {
    if (p.code != code) continue;
    if (const auto v = storage::read_number(p.value)) return v;
  }
  return std::nullopt;
}

double Record::or_(std::int32_t code, double fallback) const { return get(code).value_or(fallback); }

std::optional<std::string_view> Record::text(std::int32_t code) const {
  for (const Pair& p : pairs)
    if (p.code == code) return p.value;
  return std::nullopt;
}

std::optional<bool> Record::mirrored() const {
  const double x = or_(210, 0.0), y = or_(220, 0.0), z = or_(230, 1.0);
  if (!(std::fabs(x) < PLANAR_LIMIT && std::fabs(y) < PLANAR_LIMIT)) return std::nullopt;
  return z < 0.0;
}

std::expected<Drawing, std::string> read(std::string_view text) {
  Drawing drawing;
  BASE_ASSIGN_OR_RETURN(drawing.pairs, pairs_of(text));
  const std::vector<Pair>& pairs = drawing.pairs;
  std::optional<std::string_view> section;
  BlockReader blocks{drawing, std::nullopt};
  // The open record of the ENTITIES or BLOCKS section: its name and first pair.
  std::optional<std::pair<std::string_view, std::size_t>> open;
  const auto close = [&](std::size_t end) {
    if (!open) return;
    const Record r{open->first, std::span<const Pair>(pairs).subspan(open->second, end - open->second)};
    open.reset();
    if (section == "ENTITIES") drawing.entities.push_back(r);
    else if (section == "BLOCKS") blocks.take(r);
  };
  const auto end_section = [&](std::size_t at) {
    close(at);
    blocks.pending.reset();
    section.reset();
  };
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const Pair& p = pairs[i];
    if (p.code == 9 && p.value == "$INSUNITS" && i + 1 < pairs.size())
      drawing.insunits = read_integer<std::int64_t>(pairs[i + 1].value);
    if (p.code == 0 && p.value == "SECTION") {
      end_section(i);
      if (i + 1 < pairs.size() && pairs[i + 1].code == 2) section = pairs[++i].value;
      continue;
    }
    if (p.code == 0 && p.value == "ENDSEC") {
      end_section(i);
      continue;
    }
    if (section != "ENTITIES" && section != "BLOCKS") continue;
    if (p.code == 0) {
      close(i);
      open.emplace(p.value, i + 1);
    }
  }
  end_section(pairs.size());
  return drawing;
}

std::expected<double, std::string> unit_scale(std::optional<std::int64_t> insunits) {
  if (!insunits) return 1.0;
  switch (*insunits) {
    case 0: return 1.0;
    case 1: return 25.4;
    case 2: return 12.0 * 25.4;
    case 4: return 1.0;
    case 5: return 10.0;
    case 6: return 1000.0;
    default: return std::unexpected("DXF: unsupported $INSUNITS " + std::to_string(*insunits));
  }
}

}  // namespace ombric_sketch::dxf

namespace ombric_sketch::model {

std::expected<dxf::DxfImport, std::string> Sketch::import_dxf(std::string_view text) {
  BASE_ASSIGN_OR_RETURN(const dxf::Drawing drawing, dxf::read(text));
  BASE_ASSIGN_OR_RETURN(const double unit, dxf::unit_scale(drawing.insunits));
  dxf::DxfImport report;
  report.scale = unit;
  BASE_ASSIGN_OR_RETURN(std::vector<dxf::Shape> shapes, dxf::collect(drawing.entities, drawing, unit, report));
  BASE_TRY(dxf::check_shape_count("DXF", shapes.size()));
  Sketch copy = *this;
  BASE_TRY(copy.add_shapes(std::move(shapes), report, unit));
  BASE_TRY(copy.validate());
  BASE_TRY(dxf::check_text_size("DXF", copy));
  *this = std::move(copy);
  return report;
}

}  // namespace ombric_sketch::model
