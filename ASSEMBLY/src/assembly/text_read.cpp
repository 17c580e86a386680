// The reader of the assembly text: the header, then one record per line into a fresh state, then the
// model's own derivation steps and checks, so that what it returns is an assembly an edit could have made.
#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <unordered_map>

#include <fmt/format.h>

#include "../text_fields.hpp"
#include "base/utf8.hpp"
#include "ombric_assembly/assembly.hpp"
#include "ombric_assembly/storage.hpp"
#include "ombric_part/params.hpp"
#include "ombric_sketch/model.hpp"

namespace ombric_assembly::assembly {

namespace {

using Fields = std::span<const std::string_view>;

// Every tag the format knows, sorted.
constexpr std::array<std::string_view, 41> TEXT_TAGS = {
    "ACT", "BIND", "C",   "CFG",  "CFGP", "CHK",  "CHKI", "CHKR", "CLK",   "COL",  "CUT",  "DES",  "DRIVEN", "DS",
    "DSA", "ENV",  "FX",  "GROUP", "HIDE", "HS",  "ID",   "ITEM", "J",     "LAST", "LIM",  "LOOK", "LOST",   "M",
    "MS",  "MT",   "N",   "NAME", "NAMES", "NEXT", "ORD", "P",    "PAR",   "PARK", "S",    "SKIP", "X"};

// The binary search needs TEXT_TAGS kept in sorted order. A tag put in the wrong place could go
// unfound, and a malformed line with it would then be reported as coming from a newer application.
bool known_tag(std::string_view tag) { return std::ranges::binary_search(TEXT_TAGS, tag); }

// A tag of a later version of the format: upper-case letters, at most eight of them.
bool newer_tag(std::string_view tag) {
  // "SPIN" passes; "spin", "P2" and a nine-letter word do not. Tags of this format pass as well,
  // so the caller asks known_tag first.
  return !tag.empty() && tag.size() <= 8 && std::ranges::all_of(tag, [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Takes exactly "0" or "1". Words such as "true" or "01" give nullopt, on which the callers refuse
// the record.
std::optional<bool> flag_of(std::string_view f) {
  if (f == "0") return false;
  if (f == "1") return true;
  return std::nullopt;
}

// A lone "-" means no value, which stays distinct from a word that is there.
std::optional<std::string> optional_word(std::string_view f) {
  if (f == "-") return std::nullopt;
  return std::string(f);
}

// Id -> position of the first item with it, for the records that name items read before them.
using Positions = std::unordered_map<std::uint64_t, std::size_t>;

// The lines of records that name other items, for a record found to name nothing once all are read.
struct NamingLines {
  // Line of the ENV record for each id. A repeated ENV is refused while reading, so an id has one
  // line.
  std::map<std::uint64_t, std::size_t> envelopes;
  // Keyed by display state name and hidden path. When a record is repeated, emplace keeps the line
  // of the first one.
  std::map<std::pair<std::string, model::Path>, std::size_t> display_hidden;
  std::map<std::pair<std::string, std::uint64_t>, std::size_t> display_colours;
  // Keyed by configuration name and parameter name, from CFGP records.
  std::map<std::pair<std::string, std::string>, std::size_t> config_values;
  // Line of the DSA record; 0 until one is read, and looked at only when a display state is
  // active.
  std::size_t active_display = 0;
};

// Collects the state while lines are read. Items are found through positions rather than pointers,
// because the vectors grow as records arrive. Nothing is erased or reordered during reading, so a
// position stays right, while a pointer from a lookup holds only until the next item is appended
// to that vector.
struct TextReader {
  int version = 4;
  std::size_t line_number = 0;  // the line being read
  NamingLines naming;
  Assembly a;
  // Kept apart from the id itself, since an empty id is a valid one and could not show whether the
  // ID record was read.
  bool have_id = false;
  std::optional<std::uint64_t> next;
  bool names_2 = false;
  Positions instances;
  Positions mates;
  Positions studies;
  Positions patterns;
  Positions cuts;
  Positions checks;

  // One record; false when it does not read.
  bool record(std::string_view line, Fields w);

  // Gives nullptr for a word that is no number and for an id not read yet, so a C line has to come
  // before the COL, LOOK, ORD, LAST and FX lines that name its instance.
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
  // With adhoc true the line is a J record, otherwise a LOST record.
  bool end_line(std::string_view line, Fields w, bool adhoc);
  bool name_line(std::string_view line, Fields w);
  bool later_record(std::string_view line, Fields w);
  bool pattern_line(Fields w);
  bool check_result_line(Fields w);
  // A CUT line; the cut is appended without its sketch.
  bool cut_line(Fields w);

  template <class T>
  T* item(std::vector<T>& items, const Positions& at, std::string_view f) {
    // The same lookup for the other item lists. The list and the map passed must belong together,
    // or the position would index the wrong vector.
    const auto id = storage::parse<std::uint64_t>(f);
    if (!id) return nullptr;
    const auto found = at.find(*id);
    return found == at.end() ? nullptr : &items[found->second];
  }
  template <class T>
  void append(std::vector<T>& items, Positions& at, T value) {
    // The position is the size before the push, and the id is read before value is moved from. A
    // repeated id still adds a second item, but try_emplace keeps the first position, so later
    // records keep reaching the first.
    at.try_emplace(value.id, items.size());
    items.push_back(std::move(value));
  }
};

// The rest of the line after k fields, present and not empty, with the k fields there before it.
std::optional<std::string_view> rest(std::string_view line, Fields w, std::size_t k) {
  // For "N 7 Left arm" and k = 2 the result is "Left arm", so names, paths and formulas may hold
  // spaces of their own.
  if (w.size() < k) return std::nullopt;
  // The words before the text parted by single spaces, as written: other white space would shift the text.
  std::size_t at = 0;
  // Walks the words by their exact offsets. In "N 7 Left arm", "N" is at 0, "7" at 2 and the text
  // starts at 4. With two spaces after "N", offset 2 holds a space instead of "7" and the line is
  // refused.
  for (std::size_t i = 0; i < k; ++i) {
    if (line.substr(at, w[i].size()) != w[i]) return std::nullopt;
    at += w[i].size();
    // A line that stops right after its k-th word has no text, and is refused here before the
    // index could run past its end.
    if (at >= line.size() || line[at] != ' ') return std::nullopt;
    ++at;
  }
  auto r = text::rest_after(line, k);
  if (!r || r->empty()) return std::nullopt;
  return r;
}

bool TextReader::instance_line(std::string_view line, Fields w) {
  // Sixteen fields make w[15] readable: tag, id, kind, two flags, nine numbers of the frame, the
  // document word, and one word whose meaning depends on the kind. Whether a path follows is left
  // to rest.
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
  // For "part" the word at 15 is optional, with "-" for none; for "sub" the same place holds the
  // flexible flag. The path comes last because it runs to the end of the line.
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
    // This kind has a body key at 16, which pushes the path one word further, so one more field is
    // needed before w[16] can be read. In a version 2 text the kind itself is refused.
    if (w.size() < 17) return false;
    const auto key = ombric_part::feature::BodyKey::parse(w[16]);
    const auto path = rest(line, w, 17);
    if (!key || !path) return false;
    i.source = model::Source::DesignPart{std::move(doc), std::string(*path), *key, optional_word(w[15])};
  } else {
    return false;
  }
  // The position must be taken before the push below, while the size is still the index the new
  // instance will get.
  instances.try_emplace(i.id, a.state.instances.size());
  a.state.instances.push_back(std::move(i));
  return true;
}

bool TextReader::mate_line(Fields w) {
  // Eight fields guarantee both ends a and b; further fields are extra ends.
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
  // With "-" both value and range stay empty. Otherwise the kind decides how the field is read: a
  // kind with a limit takes a range, the others a single finite number.
  if (w[5] != "-") {
    if (model::info(m.kind).limit.has_value()) {
      m.range = storage::parse_range(w[5]);
      if (!m.range) return false;
    } else {
      m.value = storage::finite(w[5]);
      if (!m.value) return false;
    }
  }
  // Fields 6 and 7 become ends a and b, the rest extra ends in order. A line of ten fields thus
  // has two extra ends, which end_line addresses as "c" and "d".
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
  // A result here also proves that there are three fields, so w[2] may be read once text has been
  // checked.
  const auto text = rest(line, w, 3);
  // Needs its own size test, because it runs before the result of rest is looked at and the line
  // may be the tag alone.
  auto* m = mate(w.size() > 1 ? w[1] : std::string_view());
  if (!text || m == nullptr) return false;
  model::ConnRef* end = nullptr;
  if (w[2] == "a") end = &m->a;
  if (w[2] == "b") end = &m->b;
  // An extra end can be filled only if the M line listed it; otherwise end stays null and the
  // record is refused.
  if (w[2] == "c" && !m->extra_ends.empty()) end = &m->extra_ends[0];
  if (w[2] == "d" && m->extra_ends.size() >= 2) end = &m->extra_ends[1];
  if (end == nullptr) return false;
  const auto* named = std::get_if<model::Target::Named>(&end->target.kind);
  // A J record fills an end named "*", a LOST record one named "?". After filling, the target is
  // no longer a Named one, so a second J or LOST for the same end is refused.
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

// Tries one list and hands the outcome on through found. True means the search may go on, whether
// or not the id was here; false means the item already has a name. Once found is set, the
// remaining lists are passed over.
template <class T>
bool name_in(std::vector<T>& items, std::uint64_t id, std::string_view name, bool& found) {
  if (found) return true;
  // A linear search, so it also serves lists without a position map, such as explode steps and
  // groups.
  const auto at = std::ranges::find(items, id, &T::id);
  if (at == items.end()) return true;
  found = true;
  if (!at->name.empty()) return false;
  at->name = std::string(name);
  return true;
}

// One N record names one item of any kind. Lists are tried in a fixed order, instances first and
// mates second, and the first item with the id takes the name. An id found nowhere refuses the
// line, so an item has to be read before its name.
bool TextReader::name_line(std::string_view line, Fields w) {
  const auto name = rest(line, w, 2);
  const auto id = w.size() > 1 ? storage::parse<std::uint64_t>(w[1]) : std::nullopt;
  if (!name || !id) return false;
  auto& s = a.state;
  bool found = false;
  if (const auto at = instances.find(*id); at != instances.end()) {
    found = true;
    auto& i = s.instances[at->second];
    // rest never gives an empty name, so a name that is not empty shows that an earlier N record
    // has set it.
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
  // Each call reads and may set found, so the left-to-right order of && matters. The chain breaks
  // off only when an item already has a name; an id not found yet lets it go on.
  const bool named = name_in(s.explode_steps, *id, *name, found) && name_in(s.patterns, *id, *name, found) &&
                     name_in(s.cuts, *id, *name, found) && name_in(s.motion_studies, *id, *name, found) &&
                     name_in(s.groups, *id, *name, found) && name_in(s.kept_checks, *id, *name, found);
  return named && found;
}

// A curve pattern's edge field: the connector text with its spaces written as "~".
std::optional<ombric_part::feature::EdgeRef> edge_of(std::string_view field) {
  // Fields are parted by white space, so the connector text travels as one word and gets its
  // spaces back here before it is parsed.
  std::string text(field);
  std::ranges::replace(text, '~', ' ');
  auto connector = storage::parse_connector(text);
  if (!connector) return std::nullopt;
  auto* edge = std::get_if<ombric_part::interface::Connector::Edge>(&connector->kind);
  // A connector of another kind may parse well, but a curve pattern can follow nothing but an
  // edge.
  if (edge == nullptr) return std::nullopt;
  return std::move(edge->edge);
}

// The seed ids are the last field, and f is what lies between the keyword and them. Each kind is
// tested together with its exact field count, which is what makes the fixed indices into f valid.
bool TextReader::pattern_line(Fields w) {
  const auto n = w.size();
  if (n < 4) return false;
  const auto id = storage::parse<std::uint64_t>(w[1]);
  auto seeds = storage::ids_of(w[n - 1]);
  if (!id || !seeds) return false;
  const auto kw = w[2];
  // With n at least 4 the length n - 4 cannot wrap below zero. A linear pattern of nine fields
  // leaves five here: three for the direction, then the spacing and the count.
  const auto f = w.subspan(3, n - 4);
  const auto count_at = [&f](std::size_t k) { return storage::parse<std::uint64_t>(f[k]); };
  std::optional<model::PatternKind> kind;
  if (kw == "linear" && n == 9) {
    const auto d = storage::vec_of(f.first(3));
    const auto spacing = storage::finite(f[3]);
    const auto count = count_at(4);
    if (!d || !spacing || !count) return false;
    kind = model::PatternKind::Linear{*d, *spacing, *count};
  } else if (kw == "circular" && n == 12) {
    const auto origin = storage::vec_of(f.first(3));
    const auto axis = storage::vec_of(f.subspan(3, 3));
    const auto count = count_at(6);
    const auto angle = storage::finite(f[7]);
    if (!origin || !axis || !count || !angle) return false;
    // The text has the count before the angle, while the type takes the angle first.
    kind = model::PatternKind::Circular{*origin, *axis, *angle, *count};
  } else if (kw == "mirror" && n == 10) {
    const auto origin = storage::vec_of(f.first(3));
    const auto normal = storage::vec_of(f.subspan(3, 3));
    if (!origin || !normal) return false;
    kind = model::PatternKind::Mirror{*origin, *normal};
  } else if ((kw == "feature" || kw == "sketch") && n == 6) {
    const auto instance = count_at(0);
    const auto feature = count_at(1);
    if (!instance || !feature) return false;
    if (kw == "feature")
      kind = model::PatternKind::Feature{*instance, *feature};
    else
      kind = model::PatternKind::Sketch{*instance, *feature};
  } else if (kw == "curve" && n == 9) {
    const auto instance = count_at(0);
    const auto spacing = storage::finite(f[1]);
    const auto count = count_at(2);
    auto edge = edge_of(f[4]);
    if (!instance || !spacing || !count || !edge) return false;
    // The order of the text differs here too: instance, spacing, count, flag, edge.
    kind = model::PatternKind::Curve{*instance, std::move(*edge), *count, *spacing, f[3] == "1"};
  } else {
    return false;
  }
  // The pattern starts without a name or skipped copies; N and SKIP records that come later fill
  // them in.
  append(a.state.patterns, patterns, model::ComponentPattern{*id, {}, std::move(*seeds), std::move(*kind), {}});
  return true;
}

bool TextReader::cut_line(Fields w) {
  // Tag, id, flag, distance, nine numbers of the plane and the target list make fourteen.
  if (w.size() != 14) return false;
  const auto id = storage::parse<std::uint64_t>(w[1]);
  const auto suppressed = flag_of(w[2]);
  const auto distance = storage::finite(w[3]);
  const auto plane = storage::frame_of(w.subspan(4, 9));
  auto targets = storage::ids_of(w[13]);
  if (!id || !suppressed || !distance || !plane || !targets) return false;
  model::AsmCut c;
  c.id = *id;
  c.suppressed = *suppressed;
  c.distance = *distance;
  c.plane = *plane;
  c.targets = std::move(*targets);
  // The line loop attaches the sketch to the last cut in the list, so this cut has to be appended
  // at the end, before the S line is read.
  append(a.state.cuts, cuts, std::move(c));
  return true;
}

bool TextReader::check_result_line(Fields w) {
  if (w.size() != 10) return false;
  auto* k = item(a.state.kept_checks, checks, w[1]);
  // The CHK record has to come first, and a check takes a single result.
  if (k == nullptr || a.check_results.contains(k->id)) return false;
  const auto hex = w[2];
  // Sixteen hexadecimal digits fill the 64 bits; a seventeenth would shift the first one out.
  if (hex.empty() || hex.size() > 16) return false;
  kept::CheckResult r;
  for (const char c : hex) {
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) return false;
    // For "1f" the value goes from 0 to 1, then to 1 * 16 + 15 = 31.
    r.fingerprint = r.fingerprint << 4 | static_cast<std::uint64_t>(digit);
  }
  for (std::size_t i = 0; i < 4; ++i) {
    const auto count = storage::parse<std::uint64_t>(w[3 + i]);
    if (!count) return false;
    r.counts[i] = *count;
  }
  // With "-" there is no worst pair and the two path fields after it are not read. Otherwise the
  // value and both paths must parse.
  if (w[7] != "-") {
    const auto value = storage::finite(w[7]);
    auto pa = storage::ids_of(w[8], '/');
    auto pb = storage::ids_of(w[9], '/');
    if (!value || !pa || !pb) return false;
    r.worst = kept::WorstPair{*value, std::move(*pa), std::move(*pb)};
  }
  a.check_results.emplace(k->id, std::move(r));
  return true;
}

// Parameters, design names, configurations, display states, explode steps, studies, patterns and checks.
// CUT is read by the line loop, which owns the sketch lines after it.
bool TextReader::later_record(std::string_view line, Fields w) {
  // The line loop passes over lines without fields, so w[0] exists.
  const auto tag = w[0];
  const auto n = w.size();
  auto& s = a.state;
  if (tag == "PAR") {
    const auto formula = rest(line, w, 2);
    // emplace reports whether the name was new, so a second PAR for one name refuses the line
    // instead of replacing the formula.
    return formula && s.params.emplace(std::string(w[1]), std::string(*formula)).second;
  }
  if (tag == "PARK") {
    // A PARK line marks a parameter already read, so it must follow the PAR line of that name.
    if (n != 2 || !s.params.contains(w[1])) return false;
    s.key_params.emplace(w[1]);
    return true;
  }
  if (tag == "DES") {
    const auto path = rest(line, w, 2);
    return path && s.named_designs.emplace(std::string(w[1]), std::string(*path)).second;
  }
  if (tag == "CFG") {
    // The two-word form declares a configuration; the five-word form adds one override to a
    // configuration declared before it.
    if (n == 2) {
      return ombric_part::params::is_name(w[1]) && s.configurations.try_emplace(std::string(w[1])).second;
    }
    // A wrong field count is turned into end(), so one test below refuses it along with an unknown
    // configuration, and w[3] is not touched on a short line.
    const auto config = n == 5 ? s.configurations.find(w[1]) : s.configurations.end();
    const auto id = n == 5 ? storage::parse<std::uint64_t>(w[3]) : std::nullopt;
    if (config == s.configurations.end() || !id) return false;
    const auto kw = w[2];
    if (kw == "suppress") {
      const auto flag = flag_of(w[4]);
      if (!flag) return false;
      config->second.emplace_back(model::Override::Suppress{*id, *flag});
    } else if (kw == "config") {
      // A "-" stores an override that holds no configuration name, which is not the same as having
      // no override.
      config->second.emplace_back(model::Override::PartConfig{*id, optional_word(w[4])});
    } else if (kw == "value") {
      const auto value = storage::finite(w[4]);
      if (!value) return false;
      config->second.emplace_back(model::Override::Value{*id, *value});
    } else if (kw == "range") {
      const auto range = storage::parse_range(w[4]);
      if (!range) return false;
      config->second.emplace_back(model::Override::Range{*id, *range});
    } else {
      return false;
    }
    return true;
  }
  if (tag == "CFGP") {
    const auto value = rest(line, w, 3);
    // The configuration must exist by now, but the parameter may still follow in a later PAR line.
    // Its line is noted instead, and names_something checks it when all is read.
    if (!value || !s.configurations.contains(w[1])) return false;
    if (!s.config_params[std::string(w[1])].emplace(std::string(w[2]), std::string(*value)).second) return false;
    naming.config_values.emplace(std::pair{std::string(w[1]), std::string(w[2])}, line_number);
    return true;
  }
  if (tag == "ACT") {
    // A second ACT is refused. Whether the configuration exists is left to derive, so ACT may come
    // before the CFG lines.
    if (n != 2 || s.active_configuration) return false;
    s.active_configuration = std::string(w[1]);
    return true;
  }
  if (tag == "DS") {
    if (n == 2) return ombric_part::params::is_name(w[1]) && s.display_states.try_emplace(std::string(w[1])).second;
    const auto d = n >= 4 ? s.display_states.find(w[1]) : s.display_states.end();
    if (d == s.display_states.end()) return false;
    if (n == 4 && w[2] == "hide") {
      auto path = storage::ids_of(w[3], '/');
      if (!path) return false;
      // The path is copied into the key here, so this must come before the move into hidden on the
      // next line.
      naming.display_hidden.emplace(std::pair{d->first, *path}, line_number);
      d->second.hidden.insert(std::move(*path));
      return true;
    }
    if (n != 7 || w[2] != "col") return false;
    const auto id = storage::parse<std::uint64_t>(w[3]);
    const auto r = storage::parse<std::uint8_t>(w[4]);
    const auto g = storage::parse<std::uint8_t>(w[5]);
    const auto b = storage::parse<std::uint8_t>(w[6]);
    if (!id || !r || !g || !b) return false;
    // A repeated colour for the same id replaces the earlier one, while the line noted below stays
    // that of the first.
    d->second.colors.insert_or_assign(*id, model::Color{*r, *g, *b});
    naming.display_colours.emplace(std::pair{d->first, *id}, line_number);
    return true;
  }
  if (tag == "DSA") {
    // Unlike ACT, this record requires its display state to be declared already. names_something
    // relies on that when it looks the state up with at.
    if (n != 2 || s.active_display_state || !s.display_states.contains(w[1])) return false;
    s.active_display_state = std::string(w[1]);
    naming.active_display = line_number;
    return true;
  }
  if (tag == "X") {
    if (n != 7) return false;
    const auto id = storage::parse<std::uint64_t>(w[1]);
    double v[4];
    auto moved = storage::ids_of(w[6]);
    if (!id || !storage::nums(w.subspan(2, 4), v) || !moved) return false;
    // Pushed directly, as no record looks an explode step up by position; name_line searches the
    // list itself.
    s.explode_steps.push_back(model::ExplodeStep{{}, std::move(*moved), *id, {v[0], v[1], v[2]}, v[3]});
    return true;
  }
  if (tag == "MS") {
    const auto id = n == 3 ? storage::parse<std::uint64_t>(w[1]) : std::nullopt;
    // A length implies an id, so the single test below covers the field count, the id and the
    // number, and *id may then be read.
    const auto length = id ? storage::finite(w[2]) : std::nullopt;
    if (!length) return false;
    model::MotionStudy m;
    m.id = *id;
    m.length = *length;
    append(s.motion_studies, studies, std::move(m));
    return true;
  }
  if (tag == "MT") {
    auto* m = n == 4 ? item(s.motion_studies, studies, w[1]) : nullptr;
    const auto mate = m != nullptr ? storage::parse<std::uint64_t>(w[2]) : std::nullopt;
    if (!mate) return false;
    model::Track t;
    t.mate = *mate;
    // Splits "0:0,2.5:90" into the keys (0, 0) and (2.5, 90). Every piece needs a colon, so an
    // empty list or a trailing comma refuses the line. The track is added after the last key, so a
    // bad key leaves none behind.
    for (std::string_view keys = w[3];;) {
      const auto comma = keys.find(',');
      const auto key = keys.substr(0, comma);
      const auto colon = key.find(':');
      if (colon == std::string_view::npos) return false;
      const auto time = storage::finite(key.substr(0, colon));
      const auto value = storage::finite(key.substr(colon + 1));
      if (!time || !value) return false;
      t.keys.emplace_back(*time, *value);
      if (comma == std::string_view::npos) break;
      keys.remove_prefix(comma + 1);
    }
    m->tracks.push_back(std::move(t));
    return true;
  }
  if (tag == "P") return pattern_line(w);
  if (tag == "SKIP") {
    auto* p = n == 3 ? item(s.patterns, patterns, w[1]) : nullptr;
    auto copies = p != nullptr ? storage::ids_of(w[2]) : std::nullopt;
    if (!copies) return false;
    // Replaces the whole list, so a second SKIP for the same pattern overrides the first.
    p->skip = std::move(*copies);
    return true;
  }
  if (tag == "HS") {
    auto* c = n == 3 ? item(s.cuts, cuts, w[1]) : nullptr;
    const auto series = c != nullptr ? storage::parse<std::uint64_t>(w[2]) : std::nullopt;
    if (!series) return false;
    c->series = *series;
    return true;
  }
  if (tag == "CHK") {
    if (n != 5) return false;
    const auto id = storage::parse<std::uint64_t>(w[1]);
    const auto gap = storage::finite(w[2]);
    const auto flag = flag_of(w[3]);
    if (!id || !gap || !flag) return false;
    kept::KeptCheck k;
    // With "*" the scope stays absent, which differs from a scope holding an empty list.
    if (w[4] != "*") {
      k.scope = storage::ids_of(w[4]);
      if (!k.scope) return false;
    }
    k.id = *id;
    k.gap = *gap;
    k.flag = *flag;
    append(s.kept_checks, checks, std::move(k));
    return true;
  }
  if (tag == "CHKI") {
    auto* k = n == 4 ? item(s.kept_checks, checks, w[1]) : nullptr;
    auto pa = k != nullptr ? storage::ids_of(w[2], '/') : std::nullopt;
    auto pb = pa ? storage::ids_of(w[3], '/') : std::nullopt;
    if (!pb) return false;
    k->ignored_pairs.emplace_back(std::move(*pa), std::move(*pb));
    return true;
  }
  if (tag == "CHKR") return check_result_line(w);
  // Also reached by an S line outside a CUT record and by a second ID, NEXT or NAMES line, which
  // the line loop no longer takes.
  return false;
}

// Picks the reader by tag. A false result may leave part of a record in the state, which does no
// harm because the line loop then gives up the whole assembly.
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
    // The field count is tested before w[1] is read, since a line may consist of its tag alone.
    // The other branches follow the same pattern.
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
    // An ordinal of 0 counts as not given: derive then assigns one.
    const auto ordinal = n == 3 ? storage::parse<std::uint32_t>(w[2]) : std::nullopt;
    if (i == nullptr || !ordinal) return false;
    i->ordinal = *ordinal;
    return true;
  }
  if (tag == "LAST") {
    const auto path = rest(line, w, 2);
    // LAST belongs to version 4; in an older text the instance stays null and the line is refused.
    auto* i = version == 4 && path ? instance(w[1]) : nullptr;
    // A path the writer would leave out, one with a carriage return inside, is not taken either.
    if (i == nullptr || path->find_first_of("\r\n") != std::string_view::npos) return false;
    return a.last_paths.emplace(i->id, std::string(*path)).second;
  }
  if (tag == "FX") {
    auto* i = n == 12 ? instance(w[1]) : nullptr;
    auto path = n == 12 ? storage::ids_of(w[2], '/') : std::nullopt;
    // Twelve fields less the tag, id and path leave the nine numbers of the frame.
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
    if (!id || !s.envelopes.insert(*id).second) return false;
    naming.envelopes.emplace(*id, line_number);
    return true;
  }
  if (tag == "GROUP") {
    // Like LAST, GROUP is taken from version 4 texts alone.
    const auto id = n == 3 && version == 4 ? storage::parse<std::uint64_t>(w[1]) : std::nullopt;
    auto members = id ? storage::ids_of(w[2]) : std::nullopt;
    if (!members) return false;
    s.groups.push_back(model::Group{{}, std::move(*members), *id});
    return true;
  }
  if (tag == "ITEM") {
    // The number stands before the key because the key runs to the end of the line and may contain
    // spaces.
    const auto number = n >= 2 ? storage::parse<std::uint32_t>(w[1]) : std::nullopt;
    const auto key = rest(line, w, 2);
    return number && key && s.item_numbers.emplace(std::string(*key), *number).second;
  }
  if (tag == "LIM") {
    auto* m = n == 3 ? mate(w[1]) : nullptr;
    const auto range = m != nullptr ? storage::parse_range(w[2]) : std::nullopt;
    if (!range) return false;
    // Replaces a range the M line may have given.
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
    // Clocking belongs to fastened mates only.
    if (!angle || *angle == 0.0 || m->kind != model::MateKind::Fastened) return false;
    m->clocking = *angle;
    return true;
  }
  if (tag == "BIND") {
    const auto text = rest(line, w, 2);
    auto* m = text ? mate(w[1]) : nullptr;
    return m != nullptr && s.mate_exprs.emplace(m->id, std::string(*text)).second;
  }
  return later_record(line, w);
}

std::string invalid_line(std::size_t line) { return fmt::format("Invalid record on line {}", line); }

// The largest id of any item; 0 for none.
std::uint64_t highest_id(const State& s) {
  // Goes through all the lists that share one numbering, so that NEXT can be compared with a
  // single value. A new kind of item with ids has to be added here, or a NEXT that collides with
  // it would be accepted.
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

// Records an edit would have dropped, because what they name does not exist, are refused on their line:
// what is read is what an edit leaves, so the first unrelated edit changes nothing else.
std::expected<void, std::string> names_something(const TextReader& r) {
  // Runs after the last line, so these records may stand before the items they name. The maps are
  // walked in key order, so with several bad records the one reported need not be on the lowest
  // line.
  const State& s = r.a.state;
  const auto refuse = [](std::size_t line, std::string_view why) {
    return std::unexpected(fmt::format("Invalid record on line {} ({})", line, why));
  };
  // Envelopes and display states may name instances and patterns; the ids of mates, cuts and other
  // items do not count.
  std::set<std::uint64_t> known;
  for (const auto& i : s.instances) known.insert(i.id);
  for (const auto& p : s.patterns) known.insert(p.id);
  for (const auto& [id, line] : r.naming.envelopes)
    if (!known.contains(id)) return refuse(line, fmt::format("no instance or pattern has id {}", id));
  for (const auto& [key, line] : r.naming.display_hidden)
    if (key.second.empty() || !known.contains(key.second.front()))
      return refuse(line, fmt::format("display state {} hides what the assembly does not hold", key.first));
  for (const auto& [key, line] : r.naming.display_colours)
    if (!known.contains(key.second))
      return refuse(line, fmt::format("display state {} colours {}, which the assembly does not hold", key.first, key.second));
  for (const auto& [key, line] : r.naming.config_values)
    if (!s.params.contains(key.second))
      return refuse(line, fmt::format("configuration {} sets {}, which is no parameter", key.first, key.second));
  if (s.active_display_state) {
    // The active display state shows what the assembly shows.
    const auto& active = s.display_states.at(*s.active_display_state);
    // Rebuilt from the instances' own colours and compared as a whole. If instance 3 is coloured
    // in the assembly, the active state must hold the same colour for 3 and no colour beyond those
    // of the instances.
    std::map<std::uint64_t, model::Color> colours;
    for (const auto& instance : s.instances)
      if (instance.color) colours.insert_or_assign(instance.id, *instance.color);
    if (active.hidden != s.hidden || active.colors != colours)
      return refuse(r.naming.active_display,
                    fmt::format("the active display state {} hides or colours other than the assembly", *s.active_display_state));
  }
  return {};
}

// The state read, completed and checked as an edit's would be.
std::expected<void, std::string> derive(TextReader& r) {
  State& s = r.a.state;
  if (!r.have_id) return std::unexpected(std::string("Missing ID record"));
  // Fills the gaps in list order. Each call sees the ordinals given before it, so the result
  // depends on the order of the instances.
  for (auto& i : s.instances)
    if (i.ordinal == 0) i.ordinal = next_ordinal(s.instances, i.source);
  for (const auto& m : s.mates) {
    // An end still named "*" or "?" was announced by its M line but never got its J or LOST
    // record.
    const auto placeholder = [](const model::ConnRef& end) {
      const auto* named = std::get_if<model::Target::Named>(&end.target.kind);
      return named != nullptr && (named->name == "*" || named->name == "?");
    };
    // Looks at no more than two extra ends, the ones J and LOST can address as "c" and "d". The
    // min keeps first within the list when there are fewer.
    const auto extra = std::span(m.extra_ends).first(std::min<std::size_t>(2, m.extra_ends.size()));
    const bool waiting = placeholder(m.a) || placeholder(m.b) || std::ranges::any_of(extra, placeholder);
    if (waiting) return std::unexpected(fmt::format("mate {}: connector without its J or LOST record", m.id));
  }
  s.follow_design_files(nullptr);
  if (auto ok = params::check_structure(s); !ok) return ok;
  if (auto ok = names_something(r); !ok) return ok;
  if (auto ok = s.hold_bound_values({}); !ok) return ok;
  if (auto ok = check(s); !ok) return ok;
  if (s.active_configuration && !s.configurations.contains(*s.active_configuration))
    return std::unexpected(fmt::format("ACT names no configuration `{}`", *s.active_configuration));
  // Each configuration is applied once as a trial. The result is dropped and only a failure
  // counts, so a configuration that cannot be applied is reported on opening rather than when it
  // is chosen.
  for (const auto& [name, overrides] : s.configurations)
    if (auto applied = s.configured(name, {}); !applied) return std::unexpected(std::move(applied.error()));
  const auto top = highest_id(s);
  if (!r.next) return std::unexpected(std::string("Missing NEXT record"));
  // With a highest id of 12, NEXT 12 is refused and 13 accepted, so the next id handed out cannot
  // repeat one in use. Without any items the highest is 0, and NEXT must be at least 1.
  if (*r.next <= top) return std::unexpected(fmt::format("NEXT {} must exceed every id (max {})", *r.next, top));
  r.a.next = *r.next;
  // A text without the "NAMES 2" line is marked as having old names.
  r.a.old_names = !r.names_2;
  return {};
}

// The version a first line announces, or the sentence refusing it.
std::expected<int, std::string> header_version(std::string_view first) {
  // The whole line has to match, so a trailing space is enough to refuse it. The number returned
  // decides which records are accepted: "design" sources from 3, LAST and GROUP in 4.
  if (first == "ASSEMBLY 4") return 4;
  if (first == "ASSEMBLY 3") return 3;
  if (first == "ASSEMBLY 2") return 2;
  if (!first.starts_with("ASSEMBLY ")) return std::unexpected(std::string("Expected ASSEMBLY 4 header"));
  const bool newer = first > std::string_view("ASSEMBLY 2");
  return std::unexpected(fmt::format("This assembly was made by {} OMBRIC ({}) and can't be opened by this one.",
                                     newer ? "a newer" : "an older", first));
}

std::expected<Assembly, std::string> read_assembly_text(std::string_view text) {
  // Lines at "\n", one "\r" before it dropped.
  std::size_t at = 0;
  const auto next_line = [&text, &at]() {
    const auto end = text.find('\n', at);
    auto line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    // After a last line without a newline, at becomes size + 1, which ends the caller's loop.
    // "a\nb" has size 3: "a" moves at to 2 and "b" to 4. A text ending in a newline yields one
    // more, empty line, which the loop skips.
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
    // Taken once; a second NEXT falls through to record, which refuses it. So does one with a
    // wrong number of words.
    if (w.size() == 2 && w[0] == "NEXT" && !r.next) {
      r.next = storage::parse<std::uint64_t>(w[1]);
      if (!r.next) return std::unexpected(invalid_line(number));
      continue;
    }
    // The record of an empty id is the tag alone.
    if (w.size() <= 2 && w[0] == "ID" && !r.have_id) {
      r.a.state.id = w.size() == 2 ? std::string(w[1]) : std::string();
      r.have_id = true;
      continue;
    }
    // Compares the raw line, so other spacing or another number is not accepted.
    if (line == "NAMES 2" && !r.names_2) {
      r.names_2 = true;
      continue;
    }
    if (w[0] == "CUT") {
      // The S line and the counted sketch lines belong to the CUT record: its line number names them.
      const auto cut_number = number;
      // A CUT line that ends the text has no S line after it and is refused.
      if (!r.cut_line(w) || at >= text.size()) return std::unexpected(invalid_line(cut_number));
      const auto s_line = next_line();
      ++number;
      const auto count = s_line.starts_with("S ") ? storage::parse<std::uint64_t>(s_line.substr(2)) : std::nullopt;
      if (!count) return std::unexpected(invalid_line(cut_number));
      std::string sketch_text;
      for (std::uint64_t k = 0; k < *count; ++k) {
        // Ends the loop as soon as the text runs out, so a count far larger than the text is
        // refused and does not keep the loop running.
        if (at >= text.size()) return std::unexpected(invalid_line(cut_number));
        sketch_text += next_line();
        sketch_text += '\n';
        ++number;
      }
      auto sketch = ombric_sketch::model::Sketch::from_text(sketch_text);
      if (!sketch)
        return std::unexpected(fmt::format("Invalid record on line {} ({})", cut_number, sketch.error()));
      // The last cut is the one cut_line has just appended, as no other record is read in between.
      r.a.state.cuts.back().sketch = std::make_shared<const ombric_sketch::model::Sketch>(std::move(*sketch));
      continue;
    }
    // Set before the call, because the readers note it for records whose names are checked at the
    // end.
    r.line_number = number;
    if (r.record(line, w)) continue;
    // A known tag on a line that does not read is an error in the text. An unknown one in the
    // shape of a tag points to a later format, so the user is told to update instead.
    if (!known_tag(w[0]) && newer_tag(w[0]))
      return std::unexpected(std::string("This assembly was saved by a newer OMBRIC \u00b7 update the app to open it"));
    return std::unexpected(invalid_line(number));
  }
  if (auto ok = derive(r); !ok) return std::unexpected(std::move(ok.error()));
  return std::move(r.a);
}

}  // namespace

// Gives either a complete, checked assembly or one sentence; a text that fails on any line yields
// no partial result.
std::expected<Assembly, std::string> Assembly::from_text(std::string_view text) {
  auto read = read_assembly_text(text);
  // Sentences quote the text's own words: a byte that is not UTF-8 is quoted as U+FFFD.
  if (!read) return std::unexpected(base::utf8_lossy(read.error()));
  return read;
}

}  // namespace ombric_assembly::assembly
