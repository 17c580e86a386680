// 3MF reader: the model part found by name in the central directory and inflated alone, then scanned tag by
// tag (not a general XML parser) and interpreted in file order. Elements count only where the core schema
// places them; a scanning problem anywhere in the text wins over an earlier interpretation problem.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "base/try.hpp"
#include "base/utf8.hpp"
#include "cadkernel/io/threemf.hpp"
#include "cadkernel/io/zip.hpp"
#include "text.hpp"

namespace cadkernel::io::threemf {
namespace {

// Largest model part inflated: its declared size is checked before anything is unpacked.
constexpr std::uint64_t MAX_MODEL_BYTES = std::uint64_t{1} << 30;
constexpr std::string_view SPACE = " \t\r\n";

Error fail(const std::string& detail) { return Error::invalid_input("3MF: " + detail); }
Error xml_fail(const std::string& detail) { return Error::invalid_input("3MF XML: " + detail); }

std::string_view trim(std::string_view s) {
  const std::size_t a = s.find_first_not_of(SPACE);
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(SPACE) - a + 1);
}

bool is_model_part(std::string_view name) {
  while (name.starts_with('/')) name.remove_prefix(1);
  if (name.size() != MODEL_PART.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(name[i]) != lower(MODEL_PART[i])) return false;
  }
  return true;
}

struct Attr {
  std::string_view name;
  std::string_view raw;  // as written, entities and all
};

// One start or end tag: its local name, attributes and the raw text after it.
struct Tag {
  std::string_view name;
  std::vector<Attr> attrs;
  std::string_view text;
  bool closing = false;       // an end tag: no attributes, no text
  bool self_closing = false;  // ended by "/>": no end tag follows

  const Attr* find(std::string_view attr) const {
    for (const Attr& a : attrs)
      if (a.name == attr) return &a;
    return nullptr;
  }
};

// A raw value with its entities replaced; borrows the raw text when it has none.
class Value {
 public:
  explicit Value(std::string_view raw) {
    if (raw.find('&') == std::string_view::npos) {
      view_ = raw;
    } else {
      owned_ = unescape(raw);
      view_ = owned_;
    }
  }
  std::string_view view() const { return view_; }

 private:
  std::string owned_;
  std::string_view view_;
};

// Decimal digits with an optional "+"; anything else, or more than 64 bits, is absent.
std::optional<std::uint64_t> parse_unsigned(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty() || s[0] < '0' || s[0] > '9') return std::nullopt;
  std::uint64_t v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc{} || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

// Whether a decimal text that does not fit a double lies below its range rather than above it.
bool underflows(std::string_view s) {
  std::size_t i = 0;
  bool point = false, nonzero = false;
  std::int64_t int_digits = 0, zeros = 0;  // significant digits before the point; zeros after it before any
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '.') {
      point = true;
    } else if (c >= '0' && c <= '9') {
      if (!point && (nonzero || c != '0')) {
        nonzero = true;
        ++int_digits;
      } else if (point && !nonzero) {
        if (c == '0') {
          ++zeros;
        } else {
          nonzero = true;
        }
      }
    } else {
      break;
    }
  }
  // Decimal exponent of the first significant digit.
  const std::int64_t lead = int_digits > 0 ? int_digits - 1 : -(zeros + 1);
  std::int64_t exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::string_view e = s.substr(i + 1);
    const bool negative = e.starts_with('-');
    if (negative || e.starts_with('+')) e.remove_prefix(1);
    // An exponent too long to hold only makes the value more extreme.
    std::int64_t v = 0;
    if (std::from_chars(e.data(), e.data() + e.size(), v).ec == std::errc::result_out_of_range) {
      v = std::numeric_limits<std::int64_t>::max() / 2;
    }
    exponent = negative ? -v : v;
  }
  return lead + exponent < 0;
}

// A finite decimal floating-point number, with an optional "+"; values below the range read as zero.
std::optional<double> parse_real(std::string_view s) {
  if (s.starts_with('+')) {
    s.remove_prefix(1);
    if (s.starts_with('-')) return std::nullopt;
  }
  // from_chars would also take "inf", "nan" and a second sign.
  if (s.empty()) return std::nullopt;
  const std::string_view body = s.starts_with('-') ? s.substr(1) : s;
  if (body.empty() || !(body[0] == '.' || (body[0] >= '0' && body[0] <= '9'))) return std::nullopt;
  double v = 0.0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (r.ptr != s.data() + s.size()) return std::nullopt;
  if (r.ec == std::errc::result_out_of_range) {
    if (!underflows(body)) return std::nullopt;
    return s.starts_with('-') ? -0.0 : 0.0;
  }
  if (r.ec != std::errc{} || !std::isfinite(v)) return std::nullopt;
  return v;
}

// "#RRGGBB" or "#RRGGBBAA"; the alpha pair is ignored.
std::optional<Rgb> parse_colour(std::string_view s) {
  if (!s.starts_with('#') || (s.size() != 7 && s.size() != 9)) return std::nullopt;
  std::uint8_t v[4] = {};
  for (std::size_t k = 0; k + 1 < s.size(); k += 2) {
    const auto r = std::from_chars(s.data() + 1 + k, s.data() + 3 + k, v[k / 2], 16);
    if (r.ec != std::errc{} || r.ptr != s.data() + 3 + k) return std::nullopt;
  }
  return Rgb{v[0], v[1], v[2]};
}

std::optional<math::Transform> parse_transform(std::string_view s) {
  double m[12];
  std::size_t n = 0;
  for (std::size_t at = 0;;) {
    at = s.find_first_not_of(SPACE, at);
    if (at == std::string_view::npos) break;
    const std::size_t end = std::min(s.find_first_of(SPACE, at), s.size());
    if (n == 12) return std::nullopt;
    const auto v = parse_real(s.substr(at, end - at));
    if (!v) return std::nullopt;
    m[n++] = *v;
    at = end;
  }
  if (n != 12) return std::nullopt;
  math::Transform t;
  t.r = {{{m[0], m[3], m[6]}, {m[1], m[4], m[7]}, {m[2], m[5], m[8]}}};
  t.t = {m[9], m[10], m[11]};
  return t;
}

std::string_view threemf_local_name(std::string_view name) {
  if (const std::size_t colon = name.rfind(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
  return name;
}

// Splits the text into start and end tags, handing each to the callback; skips comments, declarations and
// processing instructions. Every end tag must close the innermost open element, and none may stay open.
template <class F>
Result<void> scan(std::string_view xml, F&& on_tag) {
  if (xml.empty()) return {};
  Tag tag;
  std::vector<std::string_view> open_names;  // qualified names of the open elements
  std::size_t at = 0;
  while (true) {
    const void* lt = std::memchr(xml.data() + at, '<', xml.size() - at);
    if (!lt) break;
    const std::size_t open = static_cast<std::size_t>(static_cast<const char*>(lt) - xml.data());
    const void* gt = std::memchr(xml.data() + open + 1, '>', xml.size() - open - 1);
    if (!gt) return std::unexpected(xml_fail("unterminated tag"));
    const std::size_t close = static_cast<std::size_t>(static_cast<const char*>(gt) - xml.data());
    at = close + 1;
    std::string_view inner = xml.substr(open + 1, close - open - 1);
    if (!inner.empty() && (inner[0] == '!' || inner[0] == '?')) continue;
    tag.closing = inner.starts_with('/');
    if (tag.closing) {
      const std::string_view name = trim(inner.substr(1));
      if (open_names.empty() || open_names.back() != name) return std::unexpected(xml_fail("unmatched end tag"));
      open_names.pop_back();
      tag.name = threemf_local_name(name);
      tag.attrs.clear();
      tag.text = {};
      tag.self_closing = false;
      on_tag(tag);
      continue;
    }
    tag.self_closing = inner.ends_with('/');
    while (inner.ends_with('/')) inner.remove_suffix(1);
    const std::size_t name_end = std::min(inner.find_first_of(SPACE), inner.size());
    const std::string_view qualified = inner.substr(0, name_end);
    if (qualified.empty()) return std::unexpected(xml_fail("empty tag"));
    tag.name = threemf_local_name(qualified);
    tag.attrs.clear();
    std::string_view rest = trim(inner.substr(name_end));
    while (true) {
      const std::size_t eq = rest.find('=');
      if (eq == std::string_view::npos) break;
      const std::string_view attr = trim(rest.substr(0, eq));
      std::string_view after = rest.substr(eq + 1);
      after.remove_prefix(std::min(after.find_first_not_of(SPACE), after.size()));
      if (after.empty() || (after[0] != '"' && after[0] != '\'')) return std::unexpected(xml_fail("unquoted attribute"));
      const std::size_t end = after.find(after[0], 1);
      if (end == std::string_view::npos) return std::unexpected(xml_fail("attribute end"));
      tag.attrs.push_back({attr, after.substr(1, end - 1)});
      rest = after.substr(end + 1);
    }
    const void* next = std::memchr(xml.data() + at, '<', xml.size() - at);
    const std::size_t text_end = next ? static_cast<std::size_t>(static_cast<const char*>(next) - xml.data()) : xml.size();
    tag.text = xml.substr(at, text_end - at);
    if (!tag.self_closing) open_names.push_back(qualified);
    on_tag(tag);
  }
  if (!open_names.empty()) return std::unexpected(xml_fail("unclosed element"));
  return {};
}

struct ColourRef {
  std::optional<std::uint64_t> group;
  std::uint64_t index = 0;
};

// Most vertices and triangles that components may expand to, over the whole model.
constexpr std::uint64_t MAX_EXPANDED = std::uint64_t{1} << 25;

// Whether the core schema places the child element directly in the parent ("" is the document itself).
bool threemf_schema_allows(std::string_view parent, std::string_view child) {
  static constexpr std::pair<std::string_view, std::string_view> PLACES[] = {
      {"", "model"},          {"model", "metadata"},      {"model", "resources"},    {"model", "build"},
      {"resources", "object"}, {"resources", "basematerials"}, {"resources", "colorgroup"},
      {"basematerials", "base"}, {"colorgroup", "color"}, {"object", "mesh"},      {"object", "components"},
      {"mesh", "vertices"},    {"mesh", "triangles"},      {"vertices", "vertex"},    {"triangles", "triangle"},
      {"components", "component"}, {"build", "item"}};
  for (const auto& [p, c] : PLACES)
    if (p == parent && c == child) return true;
  return false;
}

// Elements that make up the objects and the build: out of place, they refuse the model.
bool threemf_structural(std::string_view name) {
  static constexpr std::string_view NAMES[] = {"model",    "resources",  "object",    "mesh",  "vertices", "vertex",
                                               "triangles", "triangle", "components", "component", "build", "item"};
  return std::find(std::begin(NAMES), std::end(NAMES), name) != std::end(NAMES);
}

// The interpretation of tags in file order.
class Reader {
 public:
  // Stops at the first problem; later tags are only scanned.
  void take(const Tag& tag) {
    if (error_) return;
    if (auto r = tag.closing ? end(tag) : start(tag); !r) error_ = std::move(r.error());
  }

  Result<Read3mf> finish() && {
    if (error_) return std::unexpected(std::move(*error_));
    BASE_TRY(flatten());
    return std::move(out_);
  }

 private:
  struct Open {
    std::string_view name;
    bool placed = false;  // the element and all its ancestors stand where the schema allows
  };

  struct Component {
    std::size_t owner = 0;   // object index
    std::size_t target = 0;  // object index, below the owner
    math::Transform transform{};
  };

  Result<void> start(const Tag& tag) {
    const std::string_view n = tag.name;
    // The document holds one root element.
    const bool placed = open_.empty() ? !rooted_ && threemf_schema_allows("", n)
                                      : open_.back().placed && threemf_schema_allows(open_.back().name, n);
    if (open_.empty()) rooted_ = true;
    if (!tag.self_closing) open_.push_back({n, placed});
    if (!placed) {
      if (n == "vertex" || n == "triangle") {
        if (!in_object_) return std::unexpected(fail(std::string(n) + " outside an object"));
      } else if (n == "color" || n == "base") {
        return std::unexpected(fail(std::string(n) + " outside a group"));
      }
      if (threemf_structural(n)) return std::unexpected(fail(std::string(n) + " out of place"));
      return {};
    }
    if (n == "model") return model(tag);
    if (n == "metadata") return metadata(tag);
    if (n == "colorgroup" || n == "basematerials") return group(tag, n == "colorgroup");
    if (n == "color" || n == "base") return entry(tag, n == "color");
    if (n == "object") {
      resolve();
      BASE_TRY(object(tag));
      in_object_ = !tag.self_closing;
      return {};
    }
    if (n == "build") {
      resolve();
      return {};
    }
    if (n == "mesh" || n == "components") {
      // An object holds a mesh or components, once.
      if (object_content_) return std::unexpected(fail(std::string(n) + " out of place"));
      object_content_ = true;
      return {};
    }
    if (n == "vertex") return vertex(tag);
    if (n == "triangle") return triangle(tag);
    if (n == "component") return component(tag);
    if (n == "item") return item(tag);
    return {};
  }

  Result<void> end(const Tag& tag) {
    const Open closed = open_.back();
    open_.pop_back();
    if (closed.placed && tag.name == "object") in_object_ = false;
    return {};
  }

  static std::optional<std::uint64_t> unsigned_attr(const Tag& tag, std::string_view name) {
    const Attr* a = tag.find(name);
    if (!a) return std::nullopt;
    return parse_unsigned(Value(a->raw).view());
  }

  Result<void> model(const Tag& tag) {
    const Attr* a = tag.find("unit");
    if (!a) return {};
    const Value v(a->raw);
    for (std::size_t k = 0; k < UNIT_WORDS.size(); ++k) {
      if (v.view() == UNIT_WORDS[k]) {
        out_.unit = static_cast<Unit>(k);
        return {};
      }
    }
    return std::unexpected(fail("unit " + std::string(v.view())));
  }

  Result<void> metadata(const Tag& tag) {
    if (!out_.objects.empty()) return {};
    const Attr* a = tag.find("name");
    if (!a) return {};
    const Value name(a->raw);
    if (name.view() == "Title") out_.title = std::string(trim(unescape(tag.text)));
    if (name.view() == "Application") out_.application = std::string(trim(unescape(tag.text)));
    return {};
  }

  Result<void> group(const Tag& tag, bool colours) {
    const auto id = unsigned_attr(tag, "id");
    if (!id) return std::unexpected(fail("property group id"));
    groups_[*id].clear();
    if (colours) colour_groups_.insert(*id);
    current_group_ = *id;
    return {};
  }

  Result<void> entry(const Tag& tag, bool colour) {
    const Attr* a = tag.find(colour ? "color" : "displaycolor");
    groups_[*current_group_].push_back(a ? parse_colour(Value(a->raw).view()) : std::nullopt);
    return {};
  }

  Result<void> object(const Tag& tag) {
    const auto id = unsigned_attr(tag, "id");
    if (!id) return std::unexpected(fail("object id"));
    first_object_.emplace(*id, out_.objects.size());
    ReadObject3mf o;
    pid_.reset();
    if (const auto pid = unsigned_attr(tag, "pid")) {
      const std::uint64_t pindex = unsigned_attr(tag, "pindex").value_or(0);
      pid_ = ColourRef{pid, pindex};
      // A slot is one past the index; an index with no successor names none.
      if (colour_groups_.contains(*pid) && pindex < std::numeric_limits<std::uint64_t>::max()) o.slot = pindex + 1;
    }
    if (const Attr* a = tag.find("name")) o.name = std::string(Value(a->raw).view());
    out_.objects.push_back(std::move(o));
    refs_.clear();
    any_ref_ = false;
    pending_ = true;
    object_content_ = false;
    return {};
  }

  Result<void> vertex(const Tag& tag) {
    double xyz[3];
    const char* names[3] = {"x", "y", "z"};
    for (std::size_t k = 0; k < 3; ++k) {
      const Attr* a = tag.find(names[k]);
      const auto v = a ? parse_real(Value(a->raw).view()) : std::nullopt;
      if (!v) return std::unexpected(fail(std::string("attribute ") + names[k]));
      xyz[k] = *v;
    }
    out_.objects.back().mesh.positions.push_back({xyz[0], xyz[1], xyz[2]});
    return {};
  }

  Result<void> triangle(const Tag& tag) {
    tess::Mesh& mesh = out_.objects.back().mesh;
    const std::uint64_t count = std::min<std::uint64_t>(mesh.positions.size(), std::uint64_t{1} << 32);
    tess::Triangle t;
    const char* names[3] = {"v1", "v2", "v3"};
    for (std::size_t k = 0; k < 3; ++k) {
      const auto v = unsigned_attr(tag, names[k]);
      if (!v || *v >= count) return std::unexpected(fail("triangle vertex index"));
      t[k] = static_cast<std::uint32_t>(*v);
    }
    mesh.triangles.push_back(t);
    mesh.face_of.push_back(0);
    std::optional<ColourRef> ref;
    if (const auto p1 = unsigned_attr(tag, "p1")) {
      auto group = unsigned_attr(tag, "pid");
      if (!group && pid_) group = pid_->group;
      ref = ColourRef{group, *p1};
    }
    if (ref && !any_ref_) {
      refs_.resize(mesh.triangles.size() - 1);
      any_ref_ = true;
    }
    if (any_ref_) refs_.push_back(ref);
    return {};
  }

  // A component names an object read before its own; the first object with that id is meant.
  Result<void> component(const Tag& tag) {
    const auto id = unsigned_attr(tag, "objectid");
    if (!id) return std::unexpected(fail("component objectid"));
    const auto found = first_object_.find(*id);
    if (found == first_object_.end()) return std::unexpected(fail("component of missing object " + std::to_string(*id)));
    const std::size_t owner = out_.objects.size() - 1;
    if (found->second == owner) return std::unexpected(fail("object " + std::to_string(*id) + " is its own component"));
    Component c{owner, found->second};
    if (const Attr* a = tag.find("transform")) {
      const Value text(a->raw);
      const auto t = parse_transform(text.view());
      if (!t) return std::unexpected(fail("transform " + std::string(text.view())));
      c.transform = *t;
    }
    components_.push_back(c);
    return {};
  }

  Result<void> item(const Tag& tag) {
    const auto id = unsigned_attr(tag, "objectid");
    if (!id) return std::unexpected(fail("item objectid"));
    const auto found = first_object_.find(*id);
    if (found == first_object_.end()) return std::unexpected(fail("item of missing object " + std::to_string(*id)));
    Item3mf item;
    item.object = found->second;
    if (const Attr* a = tag.find("transform")) {
      const Value text(a->raw);
      const auto t = parse_transform(text.view());
      if (!t) return std::unexpected(fail("transform " + std::string(text.view())));
      item.transform = *t;
    }
    if (const Attr* a = tag.find("partnumber")) item.partnumber = std::string(Value(a->raw).view());
    out_.items.push_back(std::move(item));
    return {};
  }

  std::optional<Rgb> lookup(const ColourRef& ref) const {
    if (!ref.group) return std::nullopt;
    const auto g = groups_.find(*ref.group);
    if (g == groups_.end() || ref.index >= g->second.size()) return std::nullopt;
    return g->second[ref.index];
  }

  // Gives the last object the colours its references name, one entry per triangle, once it has ended and
  // the next object or the build begins.
  void resolve() {
    if (!pending_) return;
    pending_ = false;
    ReadObject3mf& o = out_.objects.back();
    if (pid_) o.colour = lookup(*pid_);
    if (any_ref_) {
      std::vector<std::optional<Rgb>> colours(o.mesh.triangles.size());
      for (std::size_t k = 0; k < refs_.size() && k < colours.size(); ++k) {
        if (!refs_[k]) continue;
        colours[k] = lookup(*refs_[k]);
        // The object's own group coloured its triangles: a palette, not a filament slot.
        if (pid_ && refs_[k]->group == pid_->group) o.slot.reset();
      }
      o.triangle_colours = std::move(colours);
    }
    refs_.clear();
    any_ref_ = false;
  }

  // Copies every component's mesh, moved by its transform, into the object that holds it. Components name
  // earlier objects only, so the objects are flattened in file order.
  Result<void> flatten() {
    if (components_.empty()) return {};
    std::vector<ReadObject3mf>& objects = out_.objects;
    // Sizes first, so that a runaway expansion is refused before anything is built.
    std::vector<std::uint64_t> size(objects.size());
    for (std::size_t i = 0; i < objects.size(); ++i)
      size[i] = objects[i].mesh.positions.size() + objects[i].mesh.triangles.size();
    std::uint64_t total = 0;
    for (const Component& c : components_) {
      size[c.owner] = std::min(size[c.owner] + size[c.target], MAX_EXPANDED + 1);
      total = std::min(total + size[c.target], MAX_EXPANDED + 1);
      if (total > MAX_EXPANDED) {
        return std::unexpected(fail("components expand to more than " + std::to_string(MAX_EXPANDED) +
                                    " vertices and triangles"));
      }
    }
    std::vector<bool> coloured(objects.size());
    for (std::size_t i = 0; i < objects.size(); ++i)
      coloured[i] = objects[i].colour.has_value() || objects[i].triangle_colours.has_value();
    for (const Component& c : components_) {
      const ReadObject3mf& from = objects[c.target];
      ReadObject3mf& to = objects[c.owner];
      const auto base = static_cast<std::uint32_t>(to.mesh.positions.size());
      const std::size_t before = to.mesh.triangles.size();
      for (const math::Vec3& p : from.mesh.positions) to.mesh.positions.push_back(c.transform.apply(p));
      for (const tess::Triangle& t : from.mesh.triangles) to.mesh.triangles.push_back({t[0] + base, t[1] + base, t[2] + base});
      to.mesh.face_of.resize(to.mesh.triangles.size(), 0);
      // Triangles keep their own colour, else their object's.
      if (!coloured[c.target]) {
        if (to.triangle_colours) to.triangle_colours->resize(to.mesh.triangles.size());
        continue;
      }
      coloured[c.owner] = true;
      if (!to.triangle_colours) to.triangle_colours.emplace(before);
      for (std::size_t k = 0; k < from.mesh.triangles.size(); ++k) {
        std::optional<Rgb> colour = from.colour;
        if (from.triangle_colours && (*from.triangle_colours)[k]) colour = (*from.triangle_colours)[k];
        to.triangle_colours->push_back(colour);
      }
    }
    return {};
  }

  Read3mf out_;
  std::optional<Error> error_;
  std::vector<Open> open_;
  bool rooted_ = false;  // the root element began
  std::unordered_map<std::uint64_t, std::vector<std::optional<Rgb>>> groups_;
  std::unordered_set<std::uint64_t> colour_groups_;
  std::optional<std::uint64_t> current_group_;
  std::unordered_map<std::uint64_t, std::size_t> first_object_;
  std::vector<Component> components_;
  // The current object's property reference and one colour reference per triangle (none while no
  // triangle has one).
  std::optional<ColourRef> pid_;
  std::vector<std::optional<ColourRef>> refs_;
  bool any_ref_ = false;
  bool pending_ = false;         // the last object's colours are not resolved yet
  bool in_object_ = false;       // an object is open
  bool object_content_ = false;  // the current object's mesh or components began
};

}  // namespace

Result<Read3mf> read_3mf(std::span<const std::uint8_t> package) {
  BASE_ASSIGN_OR_RETURN(const std::vector<zip::Listed> listed, zip::list(package));
  const zip::Listed* part = nullptr;
  for (const zip::Listed& e : listed) {
    if (is_model_part(e.name)) {
      part = &e;
      break;
    }
  }
  if (!part) return std::unexpected(fail("no 3D model part"));
  if (part->size > MAX_MODEL_BYTES) return std::unexpected(fail("model part too large"));
  BASE_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes, zip::extract(package, *part));
  const std::string_view xml(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (base::utf8_error(xml)) return std::unexpected(fail("model is not UTF-8"));
  Reader reader;
  BASE_TRY(scan(xml, [&](const Tag& tag) { reader.take(tag); }));
  return std::move(reader).finish();
}

}  // namespace cadkernel::io::threemf
