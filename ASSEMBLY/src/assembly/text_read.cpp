// The reader of the assembly text: the header, then one record per line into a fresh state, then the
// model's own derivation steps and checks, so that what it returns is an assembly an edit could have made.
#include <algorithm>
#include <array>
#include <unordered_map>

#include <fmt/format.h>

#include "../text_fields.hpp"
#include "ombric_assembly/assembly.hpp"
#include "ombric_assembly/storage.hpp"

namespace ombric_assembly::assembly {

namespace {

using Fields = std::span<const std::string_view>;

// Every tag the format knows, sorted.
constexpr std::array<std::string_view, 41> TEXT_TAGS = {
    "ACT", "BIND", "C",   "CFG",  "CFGP", "CHK",  "CHKI", "CHKR", "CLK",   "COL",  "CUT",  "DES",  "DRIVEN", "DS",
    "DSA", "ENV",  "FX",  "GROUP", "HIDE", "HS",  "ID",   "ITEM", "J",     "LAST", "LIM",  "LOOK", "LOST",   "M",
    "MS",  "MT",   "N",   "NAME", "NAMES", "NEXT", "ORD", "P",    "PAR",   "PARK", "S",    "SKIP", "X"};

bool known_tag(std::string_view tag) { return std::ranges::binary_search(TEXT_TAGS, tag); }

// A tag of a later version of the format: upper-case letters, at most eight of them.
bool newer_tag(std::string_view tag) {
  return !tag.empty() && tag.size() <= 8 && std::ranges::all_of(tag, [](char c) { return c >= 'A' && c <= 'Z'; });
}

std::optional<bool> flag_of(std::string_view f) {
  if (f == "0") return false;
  if (f == "1") return true;
  return std::nullopt;
}

std::optional<std::string> optional_word(std::string_view f) {
  if (f == "-") return std::nullopt;
  return std::string(f);
}

// Id -> position of the first item with it, for the records that name items read before them.
using Positions = std::unordered_map<std::uint64_t, std::size_t>;

struct TextReader {
  int version = 4;
  Assembly a;
  bool have_id = false;
  std::optional<std::uint64_t> next;
  bool names_2 = false;
  Positions instances;
  Positions mates;

  // One record; false when it does not read.
  bool record(std::string_view line, Fields w);

  model::Instance* instance(std::string_view f) {
    const auto id = storage::parse<std::uint64_t>(f);
    if (!id) return nullptr;
    const auto at = instances.find(*id);
    return at == instances.end() ? nullptr : &a.state.instances[at->second];
  }
  model::Mate* mate(std::string_view f) {
    const auto id = storage::parse<std::uint64_t>(f);
    if (!id) return nullptr;
    const auto at = mates.find(*id);
    return at == mates.end() ? nullptr : &a.state.mates[at->second];
  }

  bool instance_line(std::string_view line, Fields w);
  bool mate_line(Fields w);
  bool end_line(std::string_view line, Fields w, bool adhoc);
  bool name_line(std::string_view line, Fields w);
};

// The rest of the line after k fields, present and not empty, with the k fields there before it.
std::optional<std::string_view> rest(std::string_view line, Fields w, std::size_t k) {
  if (w.size() < k) return std::nullopt;
  auto r = text::rest_after(line, k);
  if (!r || r->empty()) return std::nullopt;
  return r;
}

bool TextReader::instance_line(std::string_view line, Fields w) {
  if (w.size() < 16) return false;
  const auto id = storage::parse<std::uint64_t>(w[1]);
  const auto fixed = flag_of(w[3]);
  const auto suppressed = flag_of(w[4]);
  const auto placement = storage::frame_of(w.subspan(5, 9));
  if (!id || !fixed || !suppressed || !placement) return false;
  model::Instance i;
  i.id = *id;
  i.fixed = *fixed;
  i.suppressed = *suppressed;
  i.placement = *placement;
  std::string doc(w[14]);
  if (w[2] == "part") {
    const auto path = rest(line, w, 16);
    if (!path) return false;
    i.source = model::Source::Part{std::move(doc), std::string(*path), optional_word(w[15])};
  } else if (w[2] == "sub") {
    const auto flexible = flag_of(w[15]);
    const auto path = rest(line, w, 16);
    if (!flexible || !path) return false;
    i.source = model::Source::Sub{std::move(doc), std::string(*path), *flexible};
  } else if (w[2] == "design" && version >= 3) {
    if (w.size() < 17) return false;
    const auto key = ombric_part::feature::BodyKey::parse(w[16]);
    const auto path = rest(line, w, 17);
    if (!key || !path) return false;
    i.source = model::Source::DesignPart{std::move(doc), std::string(*path), *key, optional_word(w[15])};
  } else {
    return false;
  }
  instances.try_emplace(i.id, a.state.instances.size());
  a.state.instances.push_back(std::move(i));
  return true;
}

bool TextReader::mate_line(Fields w) {
  if (w.size() < 8) return false;
  const auto id = storage::parse<std::uint64_t>(w[1]);
  const auto kind = ombric_part::feature::parse<model::MateKind>(w[2]);
  const auto suppressed = flag_of(w[3]);
  const auto flip = flag_of(w[4]);
  if (!id || !kind || !suppressed || !flip) return false;
  model::Mate m;
  m.id = *id;
  m.kind = *kind;
  m.suppressed = *suppressed;
  m.flip = *flip;
  if (w[5] != "-") {
    if (model::info(m.kind).limit.has_value()) {
      m.range = storage::parse_range(w[5]);
      if (!m.range) return false;
    } else {
      m.value = storage::finite(w[5]);
      if (!m.value) return false;
    }
  }
  for (std::size_t k = 6; k < w.size(); ++k) {
    auto end = storage::conn_ref(w[k]);
    if (!end) return false;
    if (k == 6)
      m.a = std::move(*end);
    else if (k == 7)
      m.b = std::move(*end);
    else
      m.extra_ends.push_back(std::move(*end));
  }
  mates.try_emplace(m.id, a.state.mates.size());
  a.state.mates.push_back(std::move(m));
  return true;
}

// J and LOST: the end that still holds the placeholder of its kind gets its connector or lost text.
bool TextReader::end_line(std::string_view line, Fields w, bool adhoc) {
  const auto text = rest(line, w, 3);
  auto* m = mate(w.size() > 1 ? w[1] : std::string_view());
  if (!text || m == nullptr) return false;
  model::ConnRef* end = nullptr;
  if (w[2] == "a") end = &m->a;
  if (w[2] == "b") end = &m->b;
  if (w[2] == "c" && !m->extra_ends.empty()) end = &m->extra_ends[0];
  if (w[2] == "d" && m->extra_ends.size() >= 2) end = &m->extra_ends[1];
  if (end == nullptr) return false;
  const auto* named = std::get_if<model::Target::Named>(&end->target.kind);
  if (named == nullptr || named->name != (adhoc ? "*" : "?")) return false;
  if (!adhoc) {
    end->target = model::Target::Lost{std::string(*text)};
    return true;
  }
  auto connector = storage::parse_connector(*text);
  if (!connector) return false;
  end->target = model::Target::Adhoc{std::move(*connector)};
  return true;
}

template <class T>
bool name_in(std::vector<T>& items, std::uint64_t id, std::string_view name, bool& found) {
  if (found) return true;
  const auto at = std::ranges::find(items, id, &T::id);
  if (at == items.end()) return true;
  found = true;
  if (!at->name.empty()) return false;
  at->name = std::string(name);
  return true;
}

bool TextReader::name_line(std::string_view line, Fields w) {
  const auto name = rest(line, w, 2);
  const auto id = w.size() > 1 ? storage::parse<std::uint64_t>(w[1]) : std::nullopt;
  if (!name || !id) return false;
  auto& s = a.state;
  bool found = false;
  if (const auto at = instances.find(*id); at != instances.end()) {
    found = true;
    auto& i = s.instances[at->second];
    if (!i.name.empty()) return false;
    i.name = std::string(*name);
  }
  if (!found) {
    if (const auto at = mates.find(*id); at != mates.end()) {
      found = true;
      auto& m = s.mates[at->second];
      if (!m.name.empty()) return false;
      m.name = std::string(*name);
    }
  }
  const bool named = name_in(s.explode_steps, *id, *name, found) && name_in(s.patterns, *id, *name, found) &&
                     name_in(s.cuts, *id, *name, found) && name_in(s.motion_studies, *id, *name, found) &&
                     name_in(s.groups, *id, *name, found) && name_in(s.kept_checks, *id, *name, found);
  return named && found;
}

bool TextReader::record(std::string_view line, Fields w) {
  const auto tag = w[0];
  const auto n = w.size();
  auto& s = a.state;
  if (tag == "C") return instance_line(line, w);
  if (tag == "M") return mate_line(w);
  if (tag == "J" || tag == "LOST") return end_line(line, w, tag == "J");
  if (tag == "N") return name_line(line, w);
  if (tag == "NAME") {
    const auto name = rest(line, w, 1);
    if (!name) return false;
    s.name = std::string(*name);
    return true;
  }
  if (tag == "COL") {
    auto* i = n == 5 ? instance(w[1]) : nullptr;
    if (i == nullptr) return false;
    const auto r = storage::parse<std::uint8_t>(w[2]);
    const auto g = storage::parse<std::uint8_t>(w[3]);
    const auto b = storage::parse<std::uint8_t>(w[4]);
    if (!r || !g || !b) return false;
    i->color = model::Color{*r, *g, *b};
    return true;
  }
  if (tag == "LOOK") {
    auto* i = n == 4 ? instance(w[1]) : nullptr;
    const auto keep = n == 4 ? flag_of(w[2]) : std::nullopt;
    const auto follow = n == 4 ? flag_of(w[3]) : std::nullopt;
    if (i == nullptr || !keep || !follow) return false;
    i->keep_accents = *keep;
    i->follow_source = *follow;
    return true;
  }
  if (tag == "ORD") {
    auto* i = n == 3 ? instance(w[1]) : nullptr;
    const auto ordinal = n == 3 ? storage::parse<std::uint32_t>(w[2]) : std::nullopt;
    if (i == nullptr || !ordinal) return false;
    i->ordinal = *ordinal;
    return true;
  }
  if (tag == "LAST") {
    const auto path = rest(line, w, 2);
    auto* i = version == 4 && path ? instance(w[1]) : nullptr;
    return i != nullptr && a.last_paths.emplace(i->id, std::string(*path)).second;
  }
  if (tag == "FX") {
    auto* i = n == 12 ? instance(w[1]) : nullptr;
    auto path = n == 12 ? storage::ids_of(w[2], '/') : std::nullopt;
    const auto frame = n == 12 ? storage::frame_of(w.subspan(3)) : std::nullopt;
    if (i == nullptr || !path || !frame) return false;
    i->flex.emplace_back(std::move(*path), *frame);
    return true;
  }
  if (tag == "HIDE") {
    auto path = n == 2 ? storage::ids_of(w[1], '/') : std::nullopt;
    return path && s.hidden.insert(std::move(*path)).second;
  }
  if (tag == "ENV") {
    const auto id = n == 2 ? storage::parse<std::uint64_t>(w[1]) : std::nullopt;
    return id && s.envelopes.insert(*id).second;
  }
  if (tag == "GROUP") {
    const auto id = n == 3 && version == 4 ? storage::parse<std::uint64_t>(w[1]) : std::nullopt;
    auto members = id ? storage::ids_of(w[2]) : std::nullopt;
    if (!members) return false;
    s.groups.push_back(model::Group{{}, std::move(*members), *id});
    return true;
  }
  if (tag == "ITEM") {
    const auto number = n >= 2 ? storage::parse<std::uint32_t>(w[1]) : std::nullopt;
    const auto key = rest(line, w, 2);
    return number && key && s.item_numbers.emplace(std::string(*key), *number).second;
  }
  if (tag == "LIM") {
    auto* m = n == 3 ? mate(w[1]) : nullptr;
    const auto range = m != nullptr ? storage::parse_range(w[2]) : std::nullopt;
    if (!range) return false;
    m->range = range;
    return true;
  }
  if (tag == "DRIVEN") {
    auto* m = n == 2 ? mate(w[1]) : nullptr;
    if (m == nullptr || m->driven) return false;
    m->driven = true;
    return true;
  }
  if (tag == "CLK") {
    auto* m = n == 3 ? mate(w[1]) : nullptr;
    const auto angle = m != nullptr ? storage::finite(w[2]) : std::nullopt;
    if (!angle || *angle == 0.0) return false;
    m->clocking = *angle;
    return true;
  }
  if (tag == "BIND") {
    const auto text = rest(line, w, 2);
    auto* m = text ? mate(w[1]) : nullptr;
    return m != nullptr && s.mate_exprs.emplace(m->id, std::string(*text)).second;
  }
  return false;
}

std::string invalid_line(std::size_t line) { return fmt::format("Invalid record on line {}", line); }

// The largest id of any item; 0 for none.
std::uint64_t highest_id(const State& s) {
  std::uint64_t top = 0;
  const auto over = [&top](const auto& items) {
    for (const auto& item : items) top = std::max<std::uint64_t>(top, item.id);
  };
  over(s.instances);
  over(s.mates);
  over(s.explode_steps);
  over(s.patterns);
  over(s.cuts);
  over(s.motion_studies);
  over(s.groups);
  over(s.kept_checks);
  return top;
}

// The state read, completed and checked as an edit's would be.
std::expected<void, std::string> derive(TextReader& r) {
  State& s = r.a.state;
  if (!r.have_id) return std::unexpected(std::string("Missing ID record"));
  for (auto& i : s.instances)
    if (i.ordinal == 0) i.ordinal = next_ordinal(s.instances, i.source);
  for (const auto& m : s.mates) {
    const auto placeholder = [](const model::ConnRef& end) {
      const auto* named = std::get_if<model::Target::Named>(&end.target.kind);
      return named != nullptr && (named->name == "*" || named->name == "?");
    };
    const auto extra = std::span(m.extra_ends).first(std::min<std::size_t>(2, m.extra_ends.size()));
    const bool waiting = placeholder(m.a) || placeholder(m.b) || std::ranges::any_of(extra, placeholder);
    if (waiting) return std::unexpected(fmt::format("mate {}: connector without its J or LOST record", m.id));
  }
  s.follow_design_files(nullptr);
  if (auto ok = params::check_structure(s); !ok) return ok;
  if (auto ok = s.hold_bound_values({}); !ok) return ok;
  if (auto ok = check(s); !ok) return ok;
  if (s.active_configuration && !s.configurations.contains(*s.active_configuration))
    return std::unexpected(fmt::format("ACT names no configuration `{}`", *s.active_configuration));
  for (const auto& [name, overrides] : s.configurations)
    if (auto applied = s.configured(name, {}); !applied) return std::unexpected(std::move(applied.error()));
  const auto top = highest_id(s);
  if (!r.next) return std::unexpected(std::string("Missing NEXT record"));
  if (*r.next <= top) return std::unexpected(fmt::format("NEXT {} must exceed every id (max {})", *r.next, top));
  r.a.next = *r.next;
  r.a.old_names = !r.names_2;
  return {};
}

// The version a first line announces, or the sentence refusing it.
std::expected<int, std::string> header_version(std::string_view first) {
  if (first == "ASSEMBLY 4") return 4;
  if (first == "ASSEMBLY 3") return 3;
  if (first == "ASSEMBLY 2") return 2;
  if (!first.starts_with("ASSEMBLY ")) return std::unexpected(std::string("Expected ASSEMBLY 4 header"));
  const bool newer = first > std::string_view("ASSEMBLY 2");
  return std::unexpected(fmt::format("This assembly was made by {} OMBRIC ({}) and can't be opened by this one.",
                                     newer ? "a newer" : "an older", first));
}

}  // namespace

std::expected<Assembly, std::string> Assembly::from_text(std::string_view text) {
  // Lines at "\n", one "\r" before it dropped.
  std::size_t at = 0;
  const auto next_line = [&text, &at]() {
    const auto end = text.find('\n', at);
    auto line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end == std::string_view::npos ? text.size() + 1 : end + 1;
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    return line;
  };
  if (text.empty()) return std::unexpected(std::string("Expected ASSEMBLY 4 header"));
  const auto version = header_version(next_line());
  if (!version) return std::unexpected(std::move(version.error()));

  TextReader r;
  r.version = *version;
  std::vector<std::string_view> w;
  for (std::size_t number = 2; at <= text.size(); ++number) {
    const auto line = next_line();
    text::split_fields(line, w);
    if (w.empty()) continue;
    if (w.size() == 2 && w[0] == "NEXT" && !r.next) {
      r.next = storage::parse<std::uint64_t>(w[1]);
      if (!r.next) return std::unexpected(invalid_line(number));
      continue;
    }
    if (w.size() == 2 && w[0] == "ID" && !r.have_id) {
      r.a.state.id = std::string(w[1]);
      r.have_id = true;
      continue;
    }
    if (line == "NAMES 2" && !r.names_2) {
      r.names_2 = true;
      continue;
    }
    if (r.record(line, w)) continue;
    if (!known_tag(w[0]) && newer_tag(w[0]))
      return std::unexpected(std::string("This assembly was saved by a newer OMBRIC \u00b7 update the app to open it"));
    return std::unexpected(invalid_line(number));
  }
  if (auto ok = derive(r); !ok) return std::unexpected(std::move(ok.error()));
  return std::move(r.a);
}

}  // namespace ombric_assembly::assembly
