// Reading the "SKETCH 1" text: every line checked on its own and gathered per table; each table is sorted
// once at the end (records may come in any order), repeated ids found on the way, and the whole sketch
// validated before it is handed out.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <concepts>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "ombric_sketch/dimension_names.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/storage.hpp"
#include "storage/fields.hpp"

namespace ombric_sketch::model {

namespace {

using storage::read_id;
using storage::read_number;
using Tokens = std::span<const std::string_view>;

// One record of a table: its id, its line and where its value sits in the order read.
struct Entry {
  std::uint64_t id = 0;
  // Lines count from 1 with the header as the first, which leaves 0 free to mean "no line".
  std::uint64_t line = 0;
  std::size_t index = 0;
};

// Ordering equal ids by line puts repeats next to each other with the earliest first, which repeat
// and the duplicate search in from_embedded_text rely on.
bool before(const Entry& a, const Entry& b) { return a.id < b.id || (a.id == b.id && a.line < b.line); }

// The ids of one table in the order read, sorted by (id, line) once reading is done.
struct IdList {
  std::vector<Entry> entries;
  // True while each id read is greater than the one before it; a repeat clears it too. It is not
  // set again by sort, because take needs to know that the values are still in the order read.
  bool ascending = true;

  void add_entry(std::uint64_t id, std::uint64_t line, std::size_t index) {
    if (!entries.empty() && id <= entries.back().id) ascending = false;
    entries.push_back({id, line, index});
  }
  void sort() {
    if (!ascending) std::sort(entries.begin(), entries.end(), before);
  }
  // Line of the earliest record whose id an earlier record of the table already has; 0 when none.
  std::uint64_t repeat() const {
    std::uint64_t first = 0;
    for (std::size_t i = 1; i < entries.size(); ++i)
      if (entries[i].id == entries[i - 1].id && (first == 0 || entries[i].line < first)) first = entries[i].line;
    return first;
  }
  std::set<std::uint64_t> take_set() const {
    std::set<std::uint64_t> out;
    // The entries are sorted, so the end is the right hint and each insertion takes constant time.
    for (const Entry& e : entries) out.insert(out.end(), e.id);
    return out;
  }
};

// Values stay in the order read while the entries are sorted; an entry's index leads back to its
// value, so sorting moves no values.
template <class T>
struct Table : IdList {
  std::vector<T> values;

  void add(std::uint64_t id, std::uint64_t line, T value) {
    add_entry(id, line, values.size());
    values.push_back(std::move(value));
  }
  // Moves the values out, so it can be called once, after sort and after repeats have been ruled
  // out. Ids 9 and 4 read with values a and b give entries 4 (index 1) and 9 (index 0), and so the
  // values b, a.
  idmap::IdMap<T> take() {
    idmap::IdMap<T> out;
    out.ids.reserve(entries.size());
    for (const Entry& e : entries) out.ids.push_back(e.id);
    if (ascending) {
      out.values = std::move(values);
    } else {
      out.values.reserve(entries.size());
      for (const Entry& e : entries) out.values.push_back(std::move(values[e.index]));
    }
    return out;
  }
};

// The words a "W" record may carry; any other makes the line malformed.
constexpr std::array<std::string_view, 8> KIND_WORDS = {"Line", "Circle", "Arc",  "Spline",
                                                          "Parabola", "Conic", "Text", "Ellipse"};

// Gathers the records of one text by table. Its methods check the form of a single line only;
// repeats and the sketch as a whole are looked at once reading has stopped.
struct Reader {
  Table<Vec2> points;
  Table<Entity> entities;
  Table<Constraint> constraints;
  Table<group::Group> groups;
  Table<picture::Picture> pictures;
  Table<Vec2> positions;
  Table<std::string> expressions;
  Table<std::string> names;
  Table<std::uint64_t> along;
  Table<conic::ConicKind> conics;
  Table<KeptName> kept;
  IdList construction, linked, lost, driven, ordinate;
  // The value of the "I" line, if there was one; a second such line is an error.
  std::optional<std::uint64_t> stated;

  // Tables whose records draw ids from the sketch's counter, pictures last; then the side tables.
  std::array<IdList*, 5> drawing() { return {&points, &entities, &constraints, &groups, &pictures}; }
  std::array<IdList*, 11> side() {
    return {&positions, &expressions, &names, &along, &conics, &kept,
            &construction, &linked, &lost, &driven, &ordinate};
  }

  // A line that registered its id and then failed: its id.
  std::optional<std::uint64_t> failed_id;

  // Reads one record; false when the line is malformed.
  bool record(Tokens t, std::uint64_t line);
  // Handles the one-letter records that share the sketch's ids and report a repeated id even when
  // the rest of the line is malformed.
  bool registered(char tag, Tokens t, std::uint64_t id, std::uint64_t line);
  bool spline(Tokens t, std::uint64_t id, std::uint64_t line);
  bool text(Tokens t, std::uint64_t id, std::uint64_t line);
  bool group(Tokens t, std::uint64_t id, std::uint64_t line);
  bool block(Tokens t, std::uint64_t id, std::uint64_t line);
  bool picture(Tokens t, std::uint64_t id, std::uint64_t line);
};

// Reads the fields from consecutive tokens: std::uint64_t ones as ids, double ones as numbers.
template <class... Fields>
bool read_fields(Tokens t, std::size_t from, Fields&... fields) {
  // Reads from left to right and stops at the first bad token, leaving the fields after it
  // untouched. Nothing here checks the length: the caller must have made sure that there is a
  // token for every field.
  bool ok = true;
  std::size_t at = from;
  ((ok = ok && [&] {
     std::optional<Fields> v;
     if constexpr (std::same_as<Fields, double>)
       v = read_number(t[at++]);
     else
       v = read_id(t[at++]);
     if (v) fields = *v;
     return v.has_value();
   }()),
   ...);
  return ok;
}

bool Reader::record(Tokens t, std::uint64_t line) {
  if (t.size() < 2) return false;
  const auto id_read = read_id(t[1]);
  // Id 0 is refused for every kind of record.
  if (!id_read || *id_read == 0) return false;
  const std::uint64_t id = *id_read;
  const std::string_view tag = t[0];
  // These three return before failed_id is set, so a malformed one is reported as an invalid
  // record even when its id is already taken.
  if (tag == "G") return group(t, id, line);
  if (tag == "B") return block(t, id, line);
  if (tag == "Q") return picture(t, id, line);
  if (tag.size() == 1) {
    switch (tag[0]) {
      case 'F': {
        std::uint64_t to = 0;
        if (t.size() != 3 || !read_fields(t, 2, to)) return false;
        along.add(id, line, to);
        return true;
      }
      case 'E': {
        auto formula = t.size() == 3 ? storage::unhex(t[2]) : std::nullopt;
        if (!formula) return false;
        expressions.add(id, line, std::move(*formula));
        return true;
      }
      case 'M':
        if (t.size() != 3 || !dimension_names::check_name(t[2])) return false;
        names.add(id, line, std::string(t[2]));
        return true;
      case 'R': {
        const auto kind = t.size() == 3 ? conic::ConicKind::from_word(t[2]) : std::nullopt;
        if (!kind) return false;
        conics.add(id, line, *kind);
        return true;
      }
      case 'W': {
        if (t.size() != 4 || std::find(KIND_WORDS.begin(), KIND_WORDS.end(), t[2]) == KIND_WORDS.end()) return false;
        // The number runs from 1 and is not held below 2^63 as ids are.
        const auto number = storage::read_u64(t[3]);
        if (!number || *number == 0) return false;
        kept.add(id, line, KeptName{std::string(t[2]), *number});
        return true;
      }
      case 'N': {
        Vec2 at;
        if (t.size() != 4 || !read_fields(t, 2, at.x, at.y)) return false;
        positions.add(id, line, at);
        return true;
      }
      // These five records are bare flags on an id, so each needs a list of ids and no value; the
      // index 0 is never used, as take_set reads only the ids.
      case 'D':
      case 'Z':
      case 'Y':
      case 'U':
      case 'X': {
        if (t.size() != 2) return false;
        IdList& list = tag[0] == 'D'   ? driven
                       : tag[0] == 'Z' ? ordinate
                       : tag[0] == 'Y' ? linked
                       : tag[0] == 'U' ? lost
                                       : construction;
        list.add_entry(id, line, 0);
        return true;
      }
      default:
        break;
    }
  }
  // Every other record registers its id before its form is checked.
  failed_id = id;
  // A tag of several letters or an unknown one fails here with failed_id still set, so such a line
  // is reported as a duplicate when its id is in use.
  if (tag.size() != 1 || !registered(tag[0], t, id, line)) return false;
  failed_id.reset();
  return true;
}

// Each form fixes its exact number of tokens before reading them, so extra tokens make a line
// malformed and read_fields stays within the line.
bool Reader::registered(char tag, Tokens t, std::uint64_t id, std::uint64_t line) {
  switch (tag) {
    case 'P': {
      Vec2 p;
      if (t.size() != 4 || !read_fields(t, 2, p.x, p.y)) return false;
      points.add(id, line, p);
      return true;
    }
    case 'L': {
      Entity::Line l;
      if (t.size() != 4 || !read_fields(t, 2, l.start, l.end)) return false;
      entities.add(id, line, l);
      return true;
    }
    case 'C': {
      Entity::Circle c;
      if (t.size() != 4 || !read_fields(t, 2, c.center) || !read_fields(t, 3, c.radius)) return false;
      entities.add(id, line, c);
      return true;
    }
    case 'A': {
      Entity::Arc a;
      if (t.size() != 5 || !read_fields(t, 2, a.center, a.start, a.end)) return false;
      entities.add(id, line, a);
      return true;
    }
    case 'O': {
      Entity::Ellipse o;
      // Five tokens are a whole ellipse; seven add the ids of the two end points of a partial one.
      if (t.size() != 5 && t.size() != 7) return false;
      if (!read_fields(t, 2, o.center, o.major) || !read_fields(t, 4, o.minor)) return false;
      if (t.size() == 7) {
        std::uint64_t s = 0, e = 0;
        if (!read_fields(t, 5, s, e)) return false;
        o.ends = std::pair{s, e};
      }
      entities.add(id, line, std::move(o));
      return true;
    }
    case 'S':
      return spline(t, id, line);
    case 'T':
      return text(t, id, line);
    case 'K': {
      // The parser also returns how many tokens it used, and a relation must use up the whole
      // line. The tag and the id are known to be there, so the subspan is valid.
      auto parsed = storage::parse_constraint(t.subspan(2));
      if (!parsed || parsed->second != t.size() - 2) return false;
      constraints.add(id, line, std::move(parsed->first));
      return true;
    }
    default:
      return false;
  }
}

// The line holds the tag, id, degree and point count n, then n point ids, n + degree + 1 knots
// and, for a rational spline, n weights.
bool Reader::spline(Tokens t, std::uint64_t id, std::uint64_t line) {
  if (t.size() < 4) return false;
  const auto degree = read_id(t[2]), n = read_id(t[3]);
  // Bounding n by the tokens on the line also keeps the resizes below in proportion to the text,
  // whatever count it states.
  if (!degree || !n || *degree > 3 || *n > t.size()) return false;
  // Both counts are now small: the sums below cannot wrap.
  const std::uint64_t plain = *degree + 2 * *n + 5, rational = *degree + 3 * *n + 5;
  // With degree 3 and 4 points, a line has 3 + 8 + 5 = 16 tokens without weights and 20 with them;
  // nothing between is accepted.
  if (t.size() != plain && t.size() != rational) return false;
  Entity::Spline s;
  s.degree = static_cast<std::size_t>(*degree);
  s.points.resize(*n);
  s.knots.resize(*n + *degree + 1);
  if (t.size() != plain) s.weights.resize(*n);
  std::size_t at = 4;
  for (std::uint64_t& p : s.points)
    if (!read_fields(t, at++, p)) return false;
  for (double& k : s.knots)
    if (!read_fields(t, at++, k)) return false;
  for (double& w : s.weights)
    if (!read_fields(t, at++, w)) return false;
  entities.add(id, line, std::move(s));
  return true;
}

// After the tag and id come the anchor, angle, height, font, text and contour count; each contour
// is then its own point count followed by x and y pairs.
bool Reader::text(Tokens t, std::uint64_t id, std::uint64_t line) {
  if (t.size() < 8) return false;
  Entity::Text e;
  if (!read_fields(t, 2, e.anchor) || !read_fields(t, 3, e.angle, e.height)) return false;
  auto font = storage::unhex(t[5]), body = storage::unhex(t[6]);
  const auto m = read_id(t[7]);
  // Every contour takes at least its count's token: no more slots than tokens left.
  if (!font || !body || !m || *m > t.size() - 8) return false;
  e.font = std::move(*font);
  e.text = std::move(*body);
  e.contours.resize(*m);
  std::size_t at = 8;
  for (auto& contour : e.contours) {
    // An earlier contour may have taken the tokens this one's count should come from, so the check
    // is needed for each contour.
    if (at >= t.size()) return false;
    const auto c = read_id(t[at++]);
    // Each point takes two tokens. Dividing the tokens left, instead of doubling the count, keeps
    // a huge count from wrapping, and the bound lets the loop read without further length checks.
    if (!c || *c > (t.size() - at) / 2) return false;
    contour.resize(*c);
    for (Vec2& p : contour) {
      if (!read_fields(t, at, p.x, p.y)) return false;
      at += 2;
    }
  }
  if (at != t.size()) return false;
  entities.add(id, line, std::move(e));
  return true;
}

// After the tag and id come the kind's word, a reference id and the source count k, then k
// sources; the remaining tokens are the members.
bool Reader::group(Tokens t, std::uint64_t id, std::uint64_t line) {
  if (t.size() < 6) return false;
  std::uint64_t reference = 0, k = 0;
  // At least six tokens keep the subtraction from wrapping, and refusing k = size - 5 leaves at
  // least one member. Nine tokens with k = 2 give two sources and two members.
  if (!read_fields(t, 3, reference, k) || k >= t.size() - 5) return false;
  std::vector<std::uint64_t> sources(k), members(t.size() - 5 - k);
  std::size_t at = 5;
  for (std::uint64_t& s : sources)
    if (!read_fields(t, at++, s)) return false;
  for (std::uint64_t& m : members)
    if (!read_fields(t, at++, m)) return false;
  using group::GroupKind;
  const std::string_view word = t[2];
  // The words differ, so at most one of these lines applies and the sources are moved at most
  // once. Shapes must have no sources and patterns at least one; a word with the wrong count
  // leaves the kind empty. The reference is read for every kind but dropped for rectangles and
  // slots.
  std::optional<GroupKind> kind;
  if (k == 0 && word == "rectangle") kind = GroupKind::Rectangle{};
  if (k == 0 && word == "slot") kind = GroupKind::Slot{};
  if (k == 0 && word == "polygon") kind = GroupKind::Polygon{reference};
  if (k > 0 && word == "linear") kind = GroupKind::LinearPattern{std::move(sources), reference};
  if (k > 0 && word == "circular") kind = GroupKind::CircularPattern{std::move(sources), reference};
  if (!kind) return false;
  groups.add(id, line, group::Group{std::move(members), std::move(*kind)});
  return true;
}

// After the tag and id come the insertion point, the name, the member count and members, then the
// relation count and the relations themselves.
bool Reader::block(Tokens t, std::uint64_t id, std::uint64_t line) {
  if (t.size() < 6) return false;
  std::uint64_t insertion = 0, n = 0;
  auto name = storage::unhex(t[3]);
  // There must be at least one member, and n stays at least one below the tokens after its count,
  // which leaves a token for the relation count read at line's end or before the relations.
  if (!read_fields(t, 2, insertion) || !name || !read_fields(t, 4, n) || n == 0 || n >= t.size() - 5) return false;
  std::vector<std::uint64_t> members(n);
  std::size_t at = 5;
  for (std::uint64_t& m : members)
    if (!read_fields(t, at++, m)) return false;
  std::uint64_t r = 0;
  if (!read_fields(t, at++, r)) return false;
  // Every relation takes at least two tokens.
  if (r > (t.size() - at) / 2) return false;
  std::vector<Constraint> relations;
  relations.reserve(r);
  for (std::uint64_t i = 0; i < r; ++i) {
    auto parsed = storage::parse_constraint(t.subspan(at));
    if (!parsed) return false;
    // Relations differ in length, so the next one starts where the parser stopped.
    at += parsed->second;
    relations.push_back(std::move(parsed->first));
  }
  if (at != t.size()) return false;
  groups.add(id, line,
             group::Group{std::move(members), group::GroupKind::Block{insertion, std::move(relations), std::move(*name)}});
  return true;
}

bool Reader::picture(Tokens t, std::uint64_t id, std::uint64_t line) {
  if (t.size() != 11) return false;
  picture::Picture p;
  auto image = storage::unhex(t[2]);
  // The pixel sizes are whole numbers of 32 bits; a larger one makes the line malformed rather
  // than being cut short.
  const auto w = storage::read_u32(t[3]), h = storage::read_u32(t[4]);
  if (!image || !w || !h || !read_fields(t, 5, p.origin.x, p.origin.y, p.width, p.angle, p.opacity)) return false;
  p.image = std::move(*image);
  p.pixel_width = *w;
  p.pixel_height = *h;
  // Only "1" means locked; any other token reads as unlocked.
  p.locked = t[10] == "1";
  pictures.add(id, line, std::move(p));
  return true;
}

// Ids registered by records of the five id-drawing tables, with whether each came from a picture.
struct Registered {
  Entry entry;
  bool picture = false;
};

std::string invalid(std::uint64_t line) { return fmt::format("Invalid record on line {}", line); }

}  // namespace

// The size limit applies to a sketch that is a text of its own; from_embedded_text does the
// reading and has no such limit.
std::expected<Sketch, std::string> Sketch::from_text(std::string_view text) {
  if (text.size() > storage::MAX_TEXT_BYTES) return std::unexpected("Sketch file exceeds 2 MB");
  return from_embedded_text(text);
}

std::expected<Sketch, std::string> Sketch::from_embedded_text(std::string_view text) {
  // Returns the line at pos and moves pos past it. After a last line without a newline pos becomes
  // size + 1, which ends the loop below: the bare header has 8 characters, pos becomes 9 and no
  // record is read.
  auto next_line = [&text](std::size_t& pos) {
    const std::size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
    // Removing the carriage return lets the header of a text with CRLF line ends match; in records
    // split_tokens would skip it as a blank.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  };
  std::size_t pos = 0;
  if (text.empty() || next_line(pos) != "SKETCH 1") return std::unexpected("Expected SKETCH 1 header");

  Reader r;
  std::vector<std::string_view> tokens;
  std::uint64_t line = 1, bad_line = 0;
  while (pos <= text.size()) {
    // Counted before blank lines are skipped, so that messages give the line's place in the text.
    ++line;
    storage::split_tokens(next_line(pos), tokens);
    if (tokens.empty()) continue;
    if (tokens[0] == "I") {
      const auto v = tokens.size() == 2 ? storage::read_u64(tokens[1]) : std::nullopt;
      // The stated value is the next id to hand out, so it may equal the limit that ids themselves
      // stay below; hence read_u64 and not read_id.
      if (r.stated || !v || *v == 0 || *v > storage::ID_LIMIT) {
        bad_line = line;
        break;
      }
      r.stated = *v;
      continue;
    }
    if (!r.record(tokens, line)) {
      // Reading stops here but the error is not returned yet, since an id repeated on an earlier
      // line has to be reported first.
      bad_line = line;
      break;
    }
  }

  // The first error by line: a repeated id before the malformed line wins over it.
  for (IdList* list : r.drawing()) list->sort();
  for (IdList* list : r.side()) list->sort();
  std::vector<Registered> used;
  used.reserve(r.points.entries.size() + r.entities.entries.size() + r.constraints.entries.size() +
               r.groups.entries.size() + r.pictures.entries.size());
  for (const IdList* list : r.drawing()) {
    // Each table is already sorted, so merging it into the sorted ids before mid keeps the whole
    // list in order without a full sort.
    const auto mid = static_cast<std::ptrdiff_t>(used.size());
    for (const Entry& e : list->entries) used.push_back({e, list == &r.pictures});
    std::inplace_merge(used.begin(), used.begin() + mid, used.end(),
                       [](const Registered& a, const Registered& b) { return before(a.entry, b.entry); });
  }
  std::uint64_t first = 0;
  std::string message;
  auto consider = [&](std::uint64_t at, std::string sentence) {
    // Keeps the message of the earliest line; 0 stands for no error and is passed over.
    if (at != 0 && (first == 0 || at < first)) {
      first = at;
      message = std::move(sentence);
    }
  };
  // The five tables share one set of ids, so a point and a relation with the same id clash. Of
  // equal neighbours the later line is at fault, and a repeated picture is reported as an invalid
  // record.
  for (std::size_t i = 1; i < used.size(); ++i) {
    const Registered& u = used[i];
    if (u.entry.id == used[i - 1].entry.id && (first == 0 || u.entry.line < first))
      consider(u.entry.line, u.picture ? invalid(u.entry.line) : fmt::format("Duplicate ID {}", u.entry.id));
  }
  for (const IdList* list : r.side()) {
    const std::uint64_t at = list->repeat();
    consider(at, invalid(at));
  }
  // Every record gathered lies before the malformed line, so any repeat found here comes first.
  if (first != 0) return std::unexpected(message);
  if (bad_line != 0) {
    if (r.failed_id) {
      const Entry probe{*r.failed_id, 0, 0};
      const auto it = std::lower_bound(used.begin(), used.end(), probe,
                                       [](const Registered& a, const Entry& b) { return before(a.entry, b); });
      if (it != used.end() && it->entry.id == *r.failed_id) return std::unexpected(fmt::format("Duplicate ID {}", *r.failed_id));
    }
    return std::unexpected(invalid(bad_line));
  }

  // One above the highest id in use: ids 3 and 7 give 8, so a stated 8 is accepted and 7 is
  // refused. Ids lie below 2^63, so adding one cannot wrap. Ids in the side tables do not count.
  const std::uint64_t watermark = used.empty() ? 1 : used.back().entry.id + 1;
  if (r.stated && *r.stated < watermark)
    return std::unexpected("Allocator watermark must be greater than every live ID");

  // Each table is emptied into the sketch, which is sound only now that repeats have been ruled
  // out.
  Sketch s;
  s.points = r.points.take();
  s.entities = r.entities.take();
  s.constraints = r.constraints.take();
  s.dimension_positions = r.positions.take();
  s.construction = r.construction.take_set();
  s.linked = r.linked.take_set();
  s.lost = r.lost.take_set();
  s.driven = r.driven.take_set();
  s.expressions = r.expressions.take();
  s.dimension_names = r.names.take();
  s.text_along = r.along.take();
  s.pictures = r.pictures.take();
  s.groups = r.groups.take();
  s.ordinate = r.ordinate.take_set();
  s.conic_kinds = r.conics.take();
  s.kept_names = r.kept.take();
  s.next_id = r.stated.value_or(watermark);
  // The line readers do not look up the ids a record names, as those may come on later lines; the
  // sketch is checked once all its tables are filled.
  if (auto valid = s.validate(); !valid) return std::unexpected(std::move(valid.error()));
  return s;
}

}  // namespace ombric_sketch::model
