// The token forms of the design text: numbers, lists, references with their hints, planes, axes,
// connectors, link sources, and quoting of key=value values.
#include "storage/tokens.hpp"

#include <charconv>
#include <type_traits>
#include <variant>

#include "base/numtext.hpp"
#include "base/white_space.hpp"

namespace ombric_part::storage {

namespace put {

namespace {

// The visitors take their argument by const reference, so decltype gives a const reference type.
// Without stripping that, no comparison would match and each visit would fall into its last
// branch.
template <class T, class U>
constexpr bool is_kind = std::is_same_v<std::remove_cvref_t<T>, U>;

// Kernel and sketch-plane points alike.
template <class V>
void vec3(std::string& out, const V& v, char gap) {
  number(out, v.x);
  out += gap;
  number(out, v.y);
  out += gap;
  number(out, v.z);
}

}  // namespace

void number(std::string& out, double v) { base::append_display(out, v); }

void whole(std::string& out, std::uint64_t v) {
  // Twenty digits hold the largest 64-bit value, 18446744073709551615, so to_chars cannot run out
  // of room and its error code needs no check.
  char digits[20];
  const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
  out.append(digits, end);
}

void numbers(std::string& out, std::span<const double> values, char separator) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += separator;
    number(out, values[i]);
  }
}

// Separators stand only between values: 1, 4 and 9 with a comma give 1,4,9. An empty list adds
// nothing, so a caller that needs a word in that place must supply one, as optional_ids does.
void wholes(std::string& out, std::span<const std::uint64_t> values, char separator) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += separator;
    whole(out, values[i]);
  }
}

// Two separators keep the pairs apart: (1.5, 2.5) and (3.5, 4.5) give 1.5,2.5;3.5,4.5.
void points(std::string& out, std::span<const feature::Vec2> pts) {
  for (std::size_t i = 0; i < pts.size(); ++i) {
    if (i > 0) out += ';';
    number(out, pts[i].x);
    out += ',';
    number(out, pts[i].y);
  }
}

void hint(std::string& out, const std::optional<feature::Vec3>& h) {
  // No mark is written without a hint, so a token with no "@" has none.
  if (!h) return;
  out += '@';
  vec3(out, *h, ',');
}

// An edge between tag 1 of feature 3 and tag 2 of feature 5 gives 3:1/5:2, then "@" and three
// coordinates if h is set. Hints held by the single faces are not written; only the one passed in
// is.
void faces(std::string& out, std::span<const feature::FaceRef> fs, const std::optional<feature::Vec3>& h) {
  for (std::size_t i = 0; i < fs.size(); ++i) {
    if (i > 0) out += '/';
    whole(out, fs[i].feature);
    out += ':';
    whole(out, fs[i].tag);
  }
  hint(out, h);
}

// Treats the one face as a list of length one, so faces, edges and vertices share a single form
// and differ only in how many faces they name.
void face(std::string& out, const feature::FaceRef& f) { faces(out, std::span(&f, 1), f.hint); }
void edge(std::string& out, const feature::EdgeRef& e) { faces(out, e.faces, e.hint); }
void vertex(std::string& out, const feature::VertexRef& v) { faces(out, v.faces, v.hint); }

void placement(std::string& out, const feature::Placement& p, char gap) {
  using P = feature::Placement;
  std::visit(
      [&](const auto& k) {
        using K = decltype(k);
        if constexpr (is_kind<K, P::Plane>) {
          out += "basis";
          // Twelve numbers follow the word, in this fixed order: origin, x axis, y axis, normal.
          for (const auto* v : {&k.plane.origin, &k.plane.x_axis, &k.plane.y_axis, &k.plane.normal}) {
            out += gap;
            vec3(out, *v, gap);
          }
        } else if constexpr (is_kind<K, P::Datum>) {
          out += "datum";
          out += gap;
          whole(out, k.feature);
        } else if constexpr (is_kind<K, P::Face>) {
          // Feature and tag are separate words here, not joined by a colon as in a face token. A
          // missing hint leaves a dash, so tag 1 of feature 3 with a space as gap gives "face 3 1
          // -".
          out += "face";
          out += gap;
          whole(out, k.face.feature);
          out += gap;
          whole(out, k.face.tag);
          out += gap;
          if (k.face.hint)
            vec3(out, *k.face.hint, gap);
          else
            out += '-';
        } else {
          out += "vertex";
          out += gap;
          vertex(out, k.vertex);
          out += gap;
          whole(out, k.parallel_to);
        }
      },
      p.kind);
}

// The gap is passed on to a nested placement, so the whole connector uses one separator. The face,
// edge and vertex tokens use only ":", "/", "@" and "," between their parts, which keeps them
// whole when the text is cut at a space or a bar.
void connector(std::string& out, const interface::Connector& c, char gap) {
  using C = interface::Connector;
  std::visit(
      [&](const auto& k) {
        using K = decltype(k);
        if constexpr (is_kind<K, C::Face>) {
          out += "face";
          out += gap;
          face(out, k.face);
        } else if constexpr (is_kind<K, C::Edge>) {
          out += "edge";
          out += gap;
          edge(out, k.edge);
        } else if constexpr (is_kind<K, C::Vertex>) {
          out += "vertex";
          out += gap;
          vertex(out, k.vertex);
        } else {
          out += "plane";
          out += gap;
          placement(out, k.plane, gap);
        }
      },
      c.kind);
}

void axis(std::string& out, const feature::AxisRef& a, char gap) {
  using A = feature::AxisRef;
  std::visit(
      [&](const auto& k) {
        using K = decltype(k);
        if constexpr (is_kind<K, A::Along>) {
          out += "along";
          out += gap;
          connector(out, k.connector, gap);
        } else if constexpr (is_kind<K, A::Points>) {
          out += "points";
          out += gap;
          vertex(out, k.first);
          out += gap;
          vertex(out, k.second);
        } else if constexpr (is_kind<K, A::Planes>) {
          // Nothing marks the border between the two placements; it follows from the first one's
          // leading word. That one takes 13 words for basis, 2 for datum, 3 for vertex, and for
          // face 4 with a dash or 6 with a hint.
          out += "planes";
          out += gap;
          placement(out, k.first, gap);
          out += gap;
          placement(out, k.second, gap);
        } else if constexpr (is_kind<K, A::Datum>) {
          out += "datum";
          out += gap;
          whole(out, k.feature);
        } else {
          out += "normal";
          out += gap;
          vertex(out, k.through);
          out += gap;
          placement(out, k.plane, gap);
        }
      },
      a.kind);
}

// There is no gap to choose: a space always parts the word from the token, so a face or edge
// source takes two words in its record. A source of neither kind adds nothing.
void link_source(std::string& out, const feature::LinkSource& s) {
  using S = feature::LinkSource;
  if (const auto* f = std::get_if<S::Face>(&s.kind)) {
    out += "face ";
    face(out, f->face);
  } else if (const auto* e = std::get_if<S::Edge>(&s.kind)) {
    out += "edge ";
    edge(out, e->edge);
  }
}

void always_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    // The backslash goes in front and the character itself follows from the line below, so a"b
    // becomes "a\"b" with its outer quotes.
    if (c == '\\' || c == '"') out += '\\';
    // A line break would end the record; the last guard behind the setters that refuse them.
    out += (c == '\n' || c == '\r') ? ' ' : c;
  }
  out += '"';
}

// Text goes out bare only if it has no white space, quote or backslash and is not empty: steel
// stays as it is, mild steel gets quotes. Empty text becomes a pair of quotes, so that the field
// still shows a value.
void quoted(std::string& out, std::string_view text) {
  // A quote or backslash anywhere is escaped too, so that such a name reads as it is written.
  if (!text.empty() && text.find_first_of("\"\\") == std::string_view::npos && !base::has_white_space(text))
    out += text;
  else
    always_quoted(out, text);
}

// Each line feed or carriage return becomes one space, so the pair of both gives two and the
// length stays the same. Quotes and backslashes pass unchanged, as the text is not enclosed.
void one_line(std::string& out, std::string_view text) {
  for (const char c : text) out += (c == '\n' || c == '\r') ? ' ' : c;
}

}  // namespace put

// This and the functions below return a new string but leave the form to their counterparts in
// put, so a token reads the same whether it is appended or returned.
std::string quoted(std::string_view text) {
  std::string out;
  put::quoted(out, text);
  return out;
}

std::string one_line(std::string_view text) {
  std::string out;
  put::one_line(out, text);
  return out;
}

std::string list(std::span<const double> numbers) {
  std::string out;
  put::numbers(out, numbers, ',');
  return out;
}

std::string list(std::span<const std::uint64_t> values) {
  std::string out;
  put::wholes(out, values, ',');
  return out;
}

std::string points_text(std::span<const feature::Vec2> points) {
  std::string out;
  put::points(out, points);
  return out;
}

std::string hint_text(const std::optional<feature::Vec3>& hint) {
  std::string out;
  put::hint(out, hint);
  return out;
}

std::string faces_token(std::span<const feature::FaceRef> faces, const std::optional<feature::Vec3>& hint) {
  std::string out;
  put::faces(out, faces, hint);
  return out;
}

std::string face_token(const feature::FaceRef& face) {
  std::string out;
  put::face(out, face);
  return out;
}

std::string edge_token(const feature::EdgeRef& edge) {
  std::string out;
  put::edge(out, edge);
  return out;
}

std::string vertex_token(const feature::VertexRef& vertex) {
  std::string out;
  put::vertex(out, vertex);
  return out;
}

// Fixes the gap to a space, as do the axis and connector forms below. Code that needs the whole as
// one word has to call the put form with another gap.
std::string placement_text(const feature::Placement& placement) {
  std::string out;
  put::placement(out, placement, ' ');
  return out;
}

std::string axis_text(const feature::AxisRef& axis) {
  std::string out;
  put::axis(out, axis, ' ');
  return out;
}

std::string connector_text(const interface::Connector& connector) {
  std::string out;
  put::connector(out, connector, ' ');
  return out;
}

std::string link_source_text(const feature::LinkSource& source) {
  std::string out;
  put::link_source(out, source);
  return out;
}

}  // namespace ombric_part::storage
