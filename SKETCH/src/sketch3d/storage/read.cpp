// Reading the "SKETCH3D 1" text in two passes: geometry records first, then the records that name it
// (constraints, construction marks, links and lost marks). Each table is gathered in file order and
// sorted once; repeated ids are found on the sorted lists and reported at the line that repeats.
#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ombric_sketch/sketch3d/model.hpp"
#include "ombric_sketch/storage.hpp"
#include "sketch3d/storage/words.hpp"
#include "storage/fields.hpp"

namespace ombric_sketch::sketch3d::model {

namespace {

using Tokens3 = std::span<const std::string_view>;
using ombric_sketch::storage::read_id;
using ombric_sketch::storage::read_number;
using ombric_sketch::storage::read_u64;

// An id and the line it was read on.
struct Seen3 {
  std::uint64_t id = 0;
  std::uint64_t line = 0;

  friend auto operator<=>(const Seen3&, const Seen3&) = default;
};

// The earliest line that repeats an id of an earlier line; 0 when none. Sorts the list.
std::uint64_t first_repeat3(std::vector<Seen3>& seen) {
  std::sort(seen.begin(), seen.end());
  std::uint64_t first = 0;
  for (std::size_t i = 1; i < seen.size(); ++i)
    if (seen[i].id == seen[i - 1].id && (first == 0 || seen[i].line < first)) first = seen[i].line;
  return first;
}

// One table's records in file order, turned into an id map by one sort.
template <class T>
struct Rows3 {
  std::vector<std::pair<std::uint64_t, T>> rows;

  void add(std::uint64_t id, T value) { rows.emplace_back(id, std::move(value)); }
  idmap::IdMap<T> take() {
    const auto by_id = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!std::is_sorted(rows.begin(), rows.end(), by_id)) std::sort(rows.begin(), rows.end(), by_id);
    idmap::IdMap<T> out;
    out.ids.reserve(rows.size());
    out.values.reserve(rows.size());
    for (auto& [id, value] : rows) {
      out.ids.push_back(id);
      out.values.push_back(std::move(value));
    }
    return out;
  }
};

std::set<std::uint64_t> id_set3(std::vector<Seen3>& seen) {
  std::sort(seen.begin(), seen.end());
  std::set<std::uint64_t> out;
  for (const Seen3& s : seen) out.insert(out.end(), s.id);
  return out;
}

bool read_field3(std::uint64_t& v, Tokens3 t, std::size_t& at) {
  const auto r = read_u64(t[at++]);
  if (r) v = *r;
  return r.has_value();
}
bool read_field3(double& v, Tokens3 t, std::size_t& at) {
  const auto r = read_number(t[at++]);
  if (r) v = *r;
  return r.has_value();
}
bool read_field3(Vec3& v, Tokens3 t, std::size_t& at) {
  return read_field3(v.x, t, at) && read_field3(v.y, t, at) && read_field3(v.z, t, at);
}
bool read_field3(Axis3& v, Tokens3 t, std::size_t& at) {
  const std::string_view w = t[at++];
  if (w.size() != 1 || w[0] < 'x' || w[0] > 'z') return false;
  v = static_cast<Axis3>(w[0] - 'x');
  return true;
}

constexpr std::size_t width3(const std::uint64_t&) { return 1; }
constexpr std::size_t width3(const double&) { return 1; }
constexpr std::size_t width3(const Vec3&) { return 3; }
constexpr std::size_t width3(const Axis3&) { return 1; }

// The constraint of kind K from exactly its fields' tokens.
template <class K>
std::optional<Constraint3> parse_kind3(Tokens3 t) {
  K k{};
  auto fields = storage::fields3(k);
  const std::size_t width = std::apply([](const auto&... f) { return (width3(f) + ...); }, fields);
  if (t.size() != width) return std::nullopt;
  std::size_t at = 0;
  if (!std::apply([&](auto&... f) { return (read_field3(f, t, at) && ...); }, fields)) return std::nullopt;
  return Constraint3{k};
}

template <std::size_t... I>
std::optional<Constraint3> parse_constraint3(std::size_t kind, Tokens3 t, std::index_sequence<I...>) {
  std::optional<Constraint3> out;
  ((kind == I ? (void)(out = parse_kind3<std::variant_alternative_t<I, Constraint3::Kind>>(t)) : (void)0), ...);
  return out;
}

struct Reader3 {
  Rows3<Vec3> points;
  Rows3<Entity3> entities;
  Rows3<Plane3> planes;
  std::vector<Seen3> curved;
  std::vector<Seen3> used;  // ids of the first pass
  std::uint64_t top = 0;    // one above the largest id read
  std::optional<std::uint64_t> stated;
  // Records read in the second pass: their text and line.
  std::vector<std::pair<std::string_view, std::uint64_t>> later;

  Rows3<Constraint3> constraints;
  Rows3<linked::LinkTarget3> links;
  std::vector<Seen3> construction, lost, link_keys, constraint_ids;

  bool first(Tokens3 t, std::string_view text, std::uint64_t line);
  bool geometry(Tokens3 t, std::uint64_t id);
  bool spline(Tokens3 t, std::uint64_t id);
  bool second(Tokens3 t, std::uint64_t line, const std::vector<std::uint64_t>& entity_ids);
};

bool Reader3::first(Tokens3 t, std::string_view text, std::uint64_t line) {
  if (t[0] == "I") {
    const auto v = t.size() == 2 ? read_u64(t[1]) : std::nullopt;
    if (stated || !v || *v == 0 || *v > ombric_sketch::storage::ID_LIMIT) return false;
    stated = *v;
    return true;
  }
  const auto id = t.size() >= 2 ? read_id(t[1]) : std::nullopt;
  if (!id || *id == 0) return false;
  if (t[0] == "K" || t[0] == "X" || t[0] == "R3" || t[0] == "U3") {
    later.emplace_back(text, line);
    return true;
  }
  // The id counts as used before the record's form is checked: a repeat is named as such.
  used.push_back({*id, line});
  if (!geometry(t, *id)) return false;
  top = std::max(top, *id + 1);
  return true;
}

bool Reader3::geometry(Tokens3 t, std::uint64_t id) {
  const std::string_view tag = t[0];
  std::size_t at = 2;
  if (tag == "P3") {
    Vec3 p;
    if (t.size() != 5 || !read_field3(p, t, at)) return false;
    points.add(id, p);
  } else if (tag == "L3") {
    const auto s = t.size() == 4 ? read_id(t[2]) : std::nullopt, e = t.size() == 4 ? read_id(t[3]) : std::nullopt;
    if (!s || !e) return false;
    entities.add(id, Entity3::Line{*s, *e});
  } else if (tag == "A3") {
    if (t.size() != 8) return false;
    const auto c = read_id(t[2]), s = read_id(t[3]), e = read_id(t[4]);
    Vec3 n;
    at = 5;
    if (!c || !s || !e || !read_field3(n, t, at)) return false;
    entities.add(id, Entity3::Arc{*c, *s, *e, n});
  } else if (tag == "S3") {
    return spline(t, id);
  } else if (tag == "Q3") {
    Plane3 plane;
    if (t.size() != 9 || !read_field3(plane.origin, t, at) || !read_field3(plane.normal, t, at)) return false;
    auto name = ombric_sketch::storage::unhex(t[8]);
    if (!name) return false;
    plane.name = std::move(*name);
    planes.add(id, std::move(plane));
  } else if (tag == "W3") {
    if (t.size() != 2) return false;
    curved.push_back({id, 0});
  } else {
    return false;
  }
  return true;
}

bool Reader3::spline(Tokens3 t, std::uint64_t id) {
  if (t.size() < 4) return false;
  const auto degree = read_u64(t[2]), n = read_u64(t[3]);
  if (!degree || !n || *degree < 1 || *degree > 3 || *n > t.size()) return false;
  // Both counts are now small: the sums cannot wrap.
  const std::uint64_t plain = 2 * *n + *degree + 5, rational = 3 * *n + *degree + 5;
  if (t.size() != plain && t.size() != rational) return false;
  Entity3::Spline s;
  s.degree = *degree;
  s.points.resize(*n);
  s.knots.resize(*n + *degree + 1);
  if (t.size() == rational) s.weights.resize(*n);
  std::size_t at = 4;
  for (std::uint64_t& p : s.points) {
    const auto v = read_id(t[at++]);
    if (!v) return false;
    p = *v;
  }
  for (double& k : s.knots)
    if (!read_field3(k, t, at)) return false;
  for (double& w : s.weights)
    if (!read_field3(w, t, at)) return false;
  entities.add(id, std::move(s));
  return true;
}

bool Reader3::second(Tokens3 t, std::uint64_t line, const std::vector<std::uint64_t>& entity_ids) {
  const std::uint64_t id = *read_id(t[1]);
  const std::string_view tag = t[0];
  if (tag == "X") {
    if (t.size() != 2 || !std::binary_search(entity_ids.begin(), entity_ids.end(), id)) return false;
    construction.push_back({id, line});
    return true;
  }
  if (tag == "U3") {
    if (t.size() != 2) return false;
    lost.push_back({id, line});
    return true;
  }
  if (tag == "R3") {
    const auto target = t.size() == 4 ? read_u64(t[3]) : std::nullopt;
    if (!target) return false;
    if (t[2] == "vertex")
      links.add(id, linked::LinkTarget3::Vertex{*target});
    else if (t[2] == "edge")
      links.add(id, linked::LinkTarget3::Edge{*target});
    else if (t[2] == "face")
      links.add(id, linked::LinkTarget3::Face{*target});
    else
      return false;
    link_keys.push_back({id, line});
    return true;
  }
  // A constraint: its id must not be one the first pass read.
  if (t.size() < 3) return false;
  const auto word = std::find(storage::CONSTRAINT3_KEYWORDS.begin(), storage::CONSTRAINT3_KEYWORDS.end(), t[2]);
  if (word == storage::CONSTRAINT3_KEYWORDS.end()) return false;
  const auto kind = static_cast<std::size_t>(word - storage::CONSTRAINT3_KEYWORDS.begin());
  auto c = parse_constraint3(kind, t.subspan(3), std::make_index_sequence<std::variant_size_v<Constraint3::Kind>>{});
  const Seen3 probe{id, 0};
  const auto at = std::lower_bound(used.begin(), used.end(), probe);
  if (!c || (at != used.end() && at->id == id)) return false;
  constraints.add(id, std::move(*c));
  constraint_ids.push_back({id, line});
  top = std::max(top, id + 1);
  return true;
}

std::string invalid3(std::uint64_t line) { return fmt::format("Invalid record on line {}", line); }

}  // namespace

std::expected<Sketch3, std::string> Sketch3::from_text(std::string_view text) {
  if (text.size() > ombric_sketch::storage::MAX_TEXT_BYTES) return std::unexpected("3D sketch file exceeds 2 MB");
  return from_embedded_text(text);
}

std::expected<Sketch3, std::string> Sketch3::from_embedded_text(std::string_view text) {
  std::size_t pos = 0;
  const auto next_line = [&text, &pos] {
    const std::size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  };
  if (text.empty() || next_line() != "SKETCH3D 1") return std::unexpected("Expected SKETCH3D 1 header");

  Reader3 r;
  std::vector<std::string_view> tokens;
  std::uint64_t line = 1, bad = 0;
  while (pos <= text.size()) {
    ++line;
    const std::string_view record = next_line();
    ombric_sketch::storage::split_tokens(record, tokens);
    if (!tokens.empty() && !r.first(tokens, record, line)) {
      bad = line;
      break;
    }
  }
  // The first failure by line: a repeated id comes before the malformed line that stopped the pass.
  if (const std::uint64_t repeat = first_repeat3(r.used); repeat != 0) {
    const auto it = std::find_if(r.used.begin(), r.used.end(), [repeat](const Seen3& s) { return s.line == repeat; });
    return std::unexpected(fmt::format("Duplicate ID {}", it->id));
  }
  if (bad != 0) return std::unexpected(invalid3(bad));

  std::vector<std::uint64_t> entity_ids;
  entity_ids.reserve(r.entities.rows.size());
  for (const auto& row : r.entities.rows) entity_ids.push_back(row.first);
  std::sort(entity_ids.begin(), entity_ids.end());
  for (const auto& [record, at] : r.later) {
    ombric_sketch::storage::split_tokens(record, tokens);
    if (!r.second(tokens, at, entity_ids)) {
      bad = at;
      break;
    }
  }
  for (auto* list : {&r.construction, &r.lost, &r.link_keys, &r.constraint_ids}) {
    const std::uint64_t repeat = first_repeat3(*list);
    if (repeat != 0 && (bad == 0 || repeat < bad)) bad = repeat;
  }
  if (bad != 0) return std::unexpected(invalid3(bad));
  if (r.stated && *r.stated < r.top) return std::unexpected("Allocator record is below a used ID");

  Sketch3 s;
  s.points = r.points.take();
  s.entities = r.entities.take();
  s.constraints = r.constraints.take();
  s.planes = r.planes.take();
  s.links = r.links.take();
  s.construction = id_set3(r.construction);
  s.curved_faces = id_set3(r.curved);
  s.lost = id_set3(r.lost);
  s.next_id = r.stated.value_or(r.top);
  if (auto valid = s.validate(); !valid) return std::unexpected(std::move(valid.error()));
  return s;
}

}  // namespace ombric_sketch::sketch3d::model
