// The design reader: every line after the header dispatched by its tag into one State, refused lines
// explained from the record table, then the checks that need the whole file, the default id, the bound
// numbers and, for files without "NAMES 2", the move of inside-face names onto their current form. "PART 1"
// text goes through the same body with its feature lines read in their older positional form.
#include <algorithm>
#include <bit>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/hash.hpp"
#include "base/utf8.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/naming.hpp"
#include "ombric_part/convert.hpp"
#include "ombric_part/params.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/storage.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/sketch3d/model.hpp"
#include "storage/split.hpp"
#include "storage/walls.hpp"

namespace ombric_part::part {

namespace design_reader {

using feature::FeatureKind;
using storage::parse;
using Words = std::vector<std::string_view>;

// Refused is a plain no, for which Part::parse asks storage::explain to find the reason. A step
// that knows its own reason returns it as the error of the expected instead.
enum class Outcome : std::uint8_t { Read = 0, Refused = 1 };
using Step = std::expected<Outcome, std::string>;

constexpr Step READ = Outcome::Read;
constexpr Step REFUSED = Outcome::Refused;

using storage::split::rest_after;

std::string line_at(std::uint64_t line) { return "Line " + std::to_string(line) + ": "; }

// Reads three words without checking the count; callers first require a line of five words and
// pass those after the second.
std::optional<Rgb> rgb_of(std::span<const std::string_view> words) {
  const auto r = parse<std::uint8_t>(words[0]);
  const auto g = parse<std::uint8_t>(words[1]);
  const auto b = parse<std::uint8_t>(words[2]);
  if (!r || !g || !b) return std::nullopt;
  return Rgb{*r, *g, *b};
}

// Words other than "0" and "1" give no value, so a caller can tell a false flag from a bad one.
std::optional<bool> flag(std::string_view word) {
  if (word == "0") return false;
  if (word == "1") return true;
  return std::nullopt;
}

// The part id of a file without one: its text hashed, rotated, mixed with the golden ratio and finalised.
std::string default_id(std::string_view text) {
  const std::uint64_t h = base::hash_bytes(text);
  std::uint64_t x = cadkernel::topo::naming::mix(std::rotl(h, 29) ^ 0x9E3779B97F4A7C15ULL);
  constexpr char HEX[] = "0123456789abcdef";
  std::string out(16, '0');
  // Fills the digits from the last to the first, taking the low four bits each time. The width is
  // fixed, so a value of 0x1f becomes fourteen zeros and then 1f.
  for (std::size_t i = 16; i-- > 0;) {
    out[i] = HEX[x & 0xf];
    x >>= 4;
  }
  return out;
}

// Holds what has been read so far. Records that name a feature or link look it up here, so their
// order in the file matters: the F or XL record has to come first. The views kept in it point into
// the text, which must outlive the reader.
struct Reader {
  State state;
  // Shared with the block readers: feature_record passes it on so that the lines of a sketch or
  // body are consumed there and do not return to the main loop.
  storage::Lines lines;
  // The line number of the last ID, NEXT, R or ACT record, by tag. It serves to catch repeats and
  // lets finish name the right line when a check of the whole file fails.
  std::map<std::string_view, std::uint64_t> once;
  // Positions stay valid because features are only appended while lines are read.
  std::map<std::uint64_t, std::size_t> index;  // feature id to its position
  std::optional<std::uint64_t> next;
  bool named = false;
  bool older = false;  // "PART 1": feature lines hold positional words
  bool misparted = false;  // a free text taken after words parted by other white space than single spaces

  // Sets misparted and still returns the text, so the record is stored first and Part::parse
  // refuses the line after dispatch returns. Free text must be fetched through here, or uneven
  // spacing before it goes unnoticed.
  std::optional<std::string_view> rest(std::string_view raw, const Words& w, std::size_t k) {
    if (!storage::split::spaced_before_rest(raw, w, k)) misparted = true;
    return rest_after(raw, k);
  }

  Reader(std::string_view text, bool older_form) : lines(text), older(older_form) {}

  // Returns null both for a word that is no number and for an id not yet defined; callers treat
  // the two alike and leave the distinction to the explanation. The pointer comes from edit, so it
  // may be written through.
  feature::Feature* feature(std::string_view word) {
    const auto id = parse<std::uint64_t>(word);
    if (!id) return nullptr;
    const auto at = index.find(*id);
    return at == index.end() ? nullptr : &state.features.edit(at->second);
  }
  // The link counterpart of the lookup above, with the same null for a bad word and for an unknown
  // id.
  context::External* link(std::string_view word) {
    const auto id = parse<std::uint64_t>(word);
    if (!id) return nullptr;
    const auto at = state.links.find(*id);
    return at == state.links.end() ? nullptr : &at->second;
  }

  Step feature_record(std::uint64_t line, std::string_view raw, const Words& w);
  Step dispatch(std::uint64_t line, std::string_view raw, const Words& w);
  std::expected<void, std::string> finish(std::string_view text);
};

// Needs at least three words, which dispatch checks. The feature enters the state only after its
// fields and the block that follows it have been read, so later records cannot find a half-read
// one.
Step Reader::feature_record(std::uint64_t line, std::string_view raw, const Words& w) {
  const auto id = parse<std::uint64_t>(w[1]);
  // An id of 0 is refused like a word that is no number.
  if (!id || *id == 0) return REFUSED;
  if (index.contains(*id)) return std::unexpected(storage::twice(line, w, true));
  std::expected<storage::KeyedFeature, std::string> read;
  if (older) {
    auto v1 = storage::v1_feature(*id, w[2], std::span(w).subspan(3), raw);
    if (!v1)
      return std::unexpected(storage::at(line, "F") + ": its " + std::string(w[2]) +
                             " words aren't as an older OMBRIC (PART 1) wrote them");
    read = std::move(*v1);
  } else {
    // A kind without fields has no text after its name, which is read as an empty field list.
    read = storage::keyed_feature(*id, w[2], rest(raw, w, 3).value_or(std::string_view()));
    if (!read) return std::unexpected(line_at(line) + read.error());
  }
  feature::Feature& f = read->feature;
  // The block is read at once because its lines follow directly; dispatch treats S, S3 and K lines
  // met anywhere else as an error.
  if (auto* sk = f.kind.as<FeatureKind::Sketch>()) {
    auto sketch = storage::read_block<ombric_sketch::model::Sketch>(lines, line, *id);
    if (!sketch) return std::unexpected(std::move(sketch.error()));
    sk->sketch = std::make_unique<ombric_sketch::model::Sketch>(std::move(*sketch));
  } else if (auto* s3 = f.kind.as<FeatureKind::Sketch3D>()) {
    auto sketch = storage::read_block<ombric_sketch::sketch3d::model::Sketch3>(lines, line, *id);
    if (!sketch) return std::unexpected(std::move(sketch.error()));
    s3->sketch = std::make_unique<ombric_sketch::sketch3d::model::Sketch3>(std::move(*sketch));
  } else {
    // Stays null for kinds that carry no stored bodies, and then no line is taken from the reader.
    feature::Bodies* bodies = nullptr;
    if (auto* d = f.kind.as<FeatureKind::Derived>()) bodies = &d->bodies;
    if (auto* i = f.kind.as<FeatureKind::Import>()) bodies = &i->bodies;
    if (bodies != nullptr) {
      // The number of bodies to expect comes from the feature's own fields, read just above.
      auto solids = storage::read_bodies(lines, line, *id, read->bodies);
      if (!solids) return std::unexpected(std::move(solids.error()));
      *bodies = feature::Bodies::from(std::move(*solids));
    }
  }
  // Has to come before push_back: the size at this moment is the position the new feature will
  // get.
  index.emplace(*id, state.features.size());
  state.features.push_back(std::move(f));
  return READ;
}

// Needs at least one word. Each branch checks the word count before it indexes w, and a failed
// count is a plain refusal. Whether a repeated record replaces, adds to or clashes with the
// earlier one is decided branch by branch.
Step Reader::dispatch(std::uint64_t line, std::string_view raw, const Words& w) {
  const std::string_view tag = w[0];
  const std::size_t n = w.size();
  // Gives the line's text after its first k words, so spaces inside a name or comment survive,
  // which joining the split words would not ensure.
  const auto rest = [&](std::size_t k) { return this->rest(raw, w, k); };
  const auto rest_text = [&](std::size_t k) { return std::string(rest(k).value_or(std::string_view())); };
  const std::span<const std::string_view> all = w;

  if (tag == "NEXT") {
    if (n != 2) return REFUSED;
    next = parse<std::uint64_t>(w[1]);
    return next ? READ : REFUSED;
  }
  if (tag == "NAMES") {
    // Compares the whole line, so another number, more words or different spacing is refused. When
    // the record is seen, Part::parse skips the move of inside-face names.
    if (raw != "NAMES 2") return REFUSED;
    named = true;
    return READ;
  }
  if (tag == "F") return n >= 3 ? feature_record(line, raw, w) : REFUSED;
  if (tag == "S" || tag == "S3" || tag == "K")
    return std::unexpected(line_at(line) + storage::record_name(tag) + " only comes right after its feature's F record");
  if (tag == "N") {
    if (n < 3) return REFUSED;
    auto* f = feature(w[1]);
    if (f == nullptr) return REFUSED;
    // Tests the stored name rather than a list of seen records, so a second name is an error only
    // if the first was not empty.
    if (!f->name.empty()) return std::unexpected(storage::at(line, tag) + ": feature " + std::string(w[1]) + " already has a name");
    f->name = rest_text(2);
    return READ;
  }
  if (tag == "B") {
    if (n < 4) return REFUSED;
    auto* f = feature(w[1]);
    if (f == nullptr) return REFUSED;
    const std::string expression = rest_text(3);
    // The formula is checked before it is stored, and the parameter checker's own message is
    // passed on because it says more than the record table could.
    if (auto error = params::check(expression))
      return std::unexpected(storage::at(line, tag) + ": " + std::string(w[2]) + " = " + expression + ": " + *error);
    f->bindings.insert_or_assign(std::string(w[2]), expression);
    return READ;
  }
  if (tag == "V" || tag == "VK" || tag == "VC") {
    // VK is a mark and takes no text, so it must have exactly two words, while V and VC need a
    // value or comment after the name.
    if ((tag == "VK" ? n != 2 : n < 3) || !params::is_name(w[1])) return REFUSED;
    const std::string name(w[1]);
    // Notes are accepted for a name whose V record has not come yet; finish removes those that
    // still have no parameter at the end.
    if (tag == "V")
      state.params.edit().insert_or_assign(name, rest_text(2));
    else if (tag == "VK")
      state.param_notes[name].key = true;
    else
      state.param_notes[name].comment = rest_text(2);
    return READ;
  }
  // These five share their first step, a feature id in the second word, so the lookup and its
  // refusal are done once here.
  if (tag == "SB" || tag == "TS" || tag == "SC" || tag == "DL" || tag == "C") {
    if (n < 2) return REFUSED;
    auto* f = feature(w[1]);
    if (f == nullptr) return REFUSED;
    if (tag == "SB") {
      if (n != 2) return REFUSED;
      f->separate_bodies = true;
    } else if (tag == "TS") {
      if (n < 3) return REFUSED;
      // Gathered apart and moved in at the end, so the feature receives a complete list. A second
      // TS record for the same feature replaces the first list, and SC works the same way.
      std::vector<std::uint64_t> seeds;
      for (std::size_t i = 2; i < n; ++i) {
        const auto s = parse<std::uint64_t>(w[i]);
        if (!s) return REFUSED;
        seeds.push_back(*s);
      }
      f->tangent_seeds = std::move(seeds);
    } else if (tag == "SC") {
      if (n < 3) return REFUSED;
      std::vector<feature::BodyKey> scope;
      for (std::size_t i = 2; i < n; ++i) {
        const auto key = feature::BodyKey::parse(w[i]);
        if (!key) return REFUSED;
        scope.push_back(*key);
      }
      f->scope = std::move(scope);
    } else if (tag == "DL") {
      if (n < 4) return REFUSED;
      // The axis takes the words after the tag, the id and the slot name. A later DL record for
      // the same slot replaces the earlier axis.
      auto axis = storage::axis_ref(all.subspan(3));
      if (!axis) return REFUSED;
      f->directions.insert_or_assign(std::string(w[2]), std::move(*axis));
    } else {
      if (n != 5) return REFUSED;
      const auto colour = rgb_of(all.subspan(2));
      if (!colour) return REFUSED;
      f->colour = *colour;
    }
    return READ;
  }
  if (tag == "L") {
    if (n != 5) return REFUSED;
    auto* f = feature(w[1]);
    auto* sk = f != nullptr ? f->kind.as<FeatureKind::Sketch>() : nullptr;
    if (sk == nullptr) return REFUSED;
    auto source = storage::link_source(w[2], w[3]);
    auto entities = storage::ids(w[4]);
    // ids accepts a lone "-", so it is ruled out separately: a sketch link must name its entities.
    if (!source || !entities || w[4] == "-") return REFUSED;
    // Has to run before the next line, which moves the entity list away. It works on the sketch
    // already read with the F record, so L records must follow that.
    if (sk->sketch) convert::migrate_legacy(*sk->sketch, *entities);
    sk->links.push_back({std::move(*source), std::move(*entities)});
    return READ;
  }
  if (tag == "L3") {
    if (n != 5) return REFUSED;
    auto* f = feature(w[1]);
    auto* s3 = f != nullptr ? f->kind.as<FeatureKind::Sketch3D>() : nullptr;
    const auto key = parse<std::uint64_t>(w[2]);
    if (s3 == nullptr || !key) return REFUSED;
    // Starts with the key alone; the word after it picks which parser reads the last word and
    // which source is stored.
    feature::Link3 link{*key, {}};
    if (w[3] == "vertex") {
      const auto v = storage::faces_ref(w[4]);
      if (!v) return REFUSED;
      link.source.kind = feature::Link3Source::Vertex{*v};
    } else if (w[3] == "edge") {
      const auto e = storage::edge_ref(w[4]);
      if (!e) return REFUSED;
      link.source.kind = feature::Link3Source::Edge{*e};
    } else if (w[3] == "face") {
      const auto fc = storage::face_ref(w[4]);
      if (!fc) return REFUSED;
      link.source.kind = feature::Link3Source::Face{*fc};
    } else {
      return REFUSED;
    }
    s3->links.push_back(std::move(link));
    return READ;
  }
  if (tag == "DP" || tag == "DLAST") {
    // DP may stand without a path, which then reads as empty, while DLAST needs its text.
    if (n < (tag == "DP" ? 2u : 3u)) return REFUSED;
    auto* f = feature(w[1]);
    auto* d = f != nullptr ? f->kind.as<FeatureKind::Derived>() : nullptr;
    if (d == nullptr) return REFUSED;
    if (tag == "DP") {
      d->source_path = rest_text(2);
      return READ;
    }
    // A second DLAST is an error, whereas a second DP simply overwrites the path.
    if (state.derived_found.contains(f->id)) return std::unexpected(storage::twice(line, w, true));
    state.derived_found.emplace(f->id, rest_text(2));
    return READ;
  }
  if (tag == "APP") {
    if (n < 3) return REFUSED;
    const std::string value = rest_text(2);
    // The check returns something when the record is not acceptable, so a true result here means
    // refusal.
    if (storage::check_app_record(w[1], value)) return REFUSED;
    const std::string name(w[1]);
    if (state.app_records.contains(name)) return std::unexpected(storage::twice(line, w, true));
    state.app_records.emplace(name, SharedText{std::make_shared<const std::string>(value)});
    return READ;
  }
  if (tag == "DEL") {
    // The count is tested inside the condition, so w[1] is not touched on a line that is too
    // short; the records below use the same pattern.
    const auto id = n >= 3 ? parse<std::uint64_t>(w[1]) : std::nullopt;
    if (!id) return REFUSED;
    state.deleted_names.edit().insert_or_assign(*id, rest_text(2));
    return READ;
  }
  if (tag == "R") {
    const auto at = n == 2 ? parse<std::uint64_t>(w[1]) : std::nullopt;
    if (!at) return REFUSED;
    // Stored without a range check, as the number of features is not known until the end; finish
    // compares the two.
    state.rollback = *at;
    return READ;
  }
  if (tag == "ID" || tag == "FROM" || tag == "ACT") {
    if (n != 2) return REFUSED;
    // A repeated ACT overwrites the name and the last one counts. ID is stopped at its second
    // record by Part::parse before it gets here.
    if (tag == "ID")
      state.meta.id = std::string(w[1]);
    else if (tag == "FROM")
      state.meta.from = std::string(w[1]);
    else
      state.active_config = std::string(w[1]);
    return READ;
  }
  if (tag == "U") {
    const auto unit = n == 2 ? feature::parse<feature::LengthUnit>(w[1]) : std::nullopt;
    if (!unit) return REFUSED;
    state.meta.units = *unit;
    return READ;
  }
  if (tag == "PN") {
    if (n < 2) return REFUSED;
    state.meta.name = rest_text(1);
    return READ;
  }
  if (tag == "PROP") {
    if (n < 2 || !params::is_name(w[1])) return REFUSED;
    state.meta.props.insert_or_assign(std::string(w[1]), rest_text(2));
    return READ;
  }
  if (tag == "MAT") {
    // The density must be a finite number; the material's name after it is free text and may be
    // missing.
    const auto density = n >= 2 ? storage::finite(w[1]) : std::nullopt;
    if (!density) return REFUSED;
    state.meta.material = parts::Material{rest_text(2), *density};
    return READ;
  }
  if (tag == "RS") {
    if (n < 7) return REFUSED;
    const auto id = parse<std::uint64_t>(w[1]);
    auto key = region::parse_key(w[2]);
    const auto wire = parse<std::uint64_t>(w[3]);
    const auto entity = parse<std::uint64_t>(w[4]);
    const auto part = parse<std::uint32_t>(w[5]);
    auto curve = context::parse_curve(all.subspan(6));
    if (!id || !key || !wire || !entity || !part || !curve) return REFUSED;
    // Makes the region on its first record and finds it again on later ones, so the edges of one
    // region build up in file order under the feature id and region key.
    auto& region = state.sketch_regions.edit()[{*id, *key}];
    // Hole wires are numbered on from 1 as the writer numbers them; a wire past the next one would make
    // lists no file needs, as many as the number says.
    if (*wire > region.holes.size() + 1) return REFUSED;
    region.key = *key;
    // With one hole held, wire 1 adds to it and wire 2 opens the second, while wire 3 has been
    // refused above.
    if (*wire > region.holes.size()) region.holes.emplace_back();
    // Wire 0 is the outer loop, so hole wires start at 1 and sit one place lower in the list. The
    // reference is taken after emplace_back, which may move the holes.
    auto& edges = *wire == 0 ? region.outer.edges : region.holes[*wire - 1].edges;
    edges.push_back({std::move(*curve), *entity, *part});
    return READ;
  }
  if (tag == "FOLDER") {
    const auto first = n >= 4 ? parse<std::uint64_t>(w[1]) : std::nullopt;
    const auto last = n >= 4 ? parse<std::uint64_t>(w[2]) : std::nullopt;
    if (!first || !last) return REFUSED;
    state.folders.edit().push_back({rest_text(3), *first, *last});
    return READ;
  }
  if (tag == "CFGS") {
    // The "-" that ids accepts is refused here, so a CFGS record must name at least one id.
    if (n != 3 || !params::is_name(w[1]) || w[2] == "-") return REFUSED;
    const auto list = storage::ids(w[2]);
    if (!list) return REFUSED;
    // The set drops repeated ids and puts them in order. A second record for the same
    // configuration replaces its list rather than adding to it.
    state.config_suppressed.edit()[std::string(w[1])] = std::set<std::uint64_t>(list->begin(), list->end());
    return READ;
  }
  if (tag == "CFG") {
    if (n == 2) {
      if (!params::is_name(w[1])) return REFUSED;
      // Names a configuration without values. The index operator creates it when absent and leaves
      // existing values as they are, so this line may come before or after the ones that set them.
      state.configs.edit()[std::string(w[1])];
      return READ;
    }
    if (n < 4 || !params::is_name(w[1]) || !params::is_name(w[2])) return REFUSED;
    state.configs.edit()[std::string(w[1])].insert_or_assign(std::string(w[2]), rest_text(3));
    return READ;
  }
  if (tag == "CFGWAS") {
    if (n != 3 || !params::is_name(w[1]) || !params::is_name(w[2])) return REFUSED;
    state.config_was.insert_or_assign(std::string(w[1]), std::string(w[2]));
    return READ;
  }
  if (tag == "VIS") {
    const auto id = n == 3 ? parse<std::uint64_t>(w[1]) : std::nullopt;
    const auto shown = n == 3 ? flag(w[2]) : std::nullopt;
    if (!id || !shown) return REFUSED;
    state.feature_visible.edit().insert_or_assign(*id, *shown);
    return READ;
  }
  if (tag == "NEXTL") {
    const auto id = n == 2 ? parse<std::uint64_t>(w[1]) : std::nullopt;
    if (!id) return REFUSED;
    state.next_link_id = *id;
    return READ;
  }
  if (tag == "XL") {
    if (n != 11) return REFUSED;
    context::External x;
    const auto id = parse<std::uint64_t>(w[1]);
    const auto sketch = parse<std::uint64_t>(w[2]);
    auto occurrence = storage::ids(w[5]);
    auto target = storage::ids(w[6]);
    auto source = storage::link_source(w[8], w[9]);
    auto entities = storage::ids(w[10]);
    // The parsed values are tested together before one is dereferenced or moved. Occurrence,
    // target and entities may be "-", as there is no further test against it.
    if (!id || !sketch || !occurrence || !target || !source || !entities) return REFUSED;
    if (state.links.contains(*id)) return std::unexpected(storage::twice(line, w, true));
    if (w[3] == "live")
      x.state = context::LinkState::Live;
    else if (w[3] == "locked")
      x.state = context::LinkState::Locked;
    else if (w[3] == "broken")
      x.state = context::LinkState::Broken;
    else
      return REFUSED;
    x.id = *id;
    x.sketch = *sketch;
    x.assembly = std::string(w[4]);
    x.occurrence = std::move(*occurrence);
    x.target = std::move(*target);
    x.part = std::string(w[7]);
    x.source = std::move(*source);
    x.entities = std::move(*entities);
    state.links.insert_or_assign(*id, std::move(x));
    return READ;
  }
  if (tag == "XLP" || tag == "XLAST" || tag == "XLB" || tag == "XC") {
    // A path or reason may be empty, while XLAST and XC need something after the link id.
    if (n < (tag == "XLP" || tag == "XLB" ? 2u : 3u)) return REFUSED;
    auto* x = link(w[1]);
    if (x == nullptr) return REFUSED;
    if (tag == "XLP") {
      x->path = rest_text(2);
    } else if (tag == "XLB") {
      x->reason = rest_text(2);
    } else if (tag == "XLAST") {
      // last_found is optional, so a record already seen can be told from one not given.
      if (x->last_found) return std::unexpected(storage::twice(line, w, true));
      x->last_found = rest_text(2);
    } else {
      auto curve = context::parse_curve(all.subspan(2));
      if (!curve) return REFUSED;
      // Each XC record adds one curve, so the order of the lines is the order of the curves.
      x->curves.push_back(std::move(*curve));
    }
    return READ;
  }
  if (tag == "A") {
    const auto id = n >= 2 ? parse<std::uint64_t>(w[1]) : std::nullopt;
    if (!id) return REFUSED;
    auto who = storage::read_provenance(rest_text(2));
    // The provenance reader's message is kept, with the line and record name put before it.
    if (!who) return std::unexpected(line_at(line) + storage::record_name(tag) + ": " + who.error());
    state.provenance.edit().insert_or_assign(*id, std::move(*who));
    return READ;
  }
  if (tag == "PR") {
    const auto key = n >= 2 ? feature::BodyKey::parse(w[1]) : std::nullopt;
    if (!key) return REFUSED;
    // Writes into the state itself and returns only success or a message, so there is nothing to
    // store here.
    if (auto done = storage::read_part_record(state, *key, rest_text(2)); !done)
      return std::unexpected(line_at(line) + storage::record_name(tag) + ": " + done.error());
    return READ;
  }
  if (tag == "BCOL" || tag == "BVIS") {
    if (n != (tag == "BCOL" ? 5u : 3u)) return REFUSED;
    const auto key = feature::BodyKey::parse(w[1]);
    if (!key) return REFUSED;
    if (tag == "BCOL") {
      const auto colour = rgb_of(all.subspan(2));
      if (!colour) return REFUSED;
      // A later record for the same body replaces the earlier colour; the visibility below behaves
      // likewise.
      state.body_colours.insert_or_assign(*key, *colour);
    } else {
      const auto shown = flag(w[2]);
      if (!shown) return REFUSED;
      state.body_visible.insert_or_assign(*key, *shown);
    }
    return READ;
  }
  if (tag == "FCOL") {
    if (n != 5) return REFUSED;
    const auto face = storage::face_ref(w[1]);
    const auto colour = rgb_of(all.subspan(2));
    if (!face || !colour) return REFUSED;
    // A face colour belongs to a face name: a hint among faces of one name has no place to be kept.
    if (face->hint)
      return std::unexpected(storage::at(line, tag) + ": a face colour names its face as feature:face, without a point, not \u2018" +
                             std::string(w[1]) + "\u2019");
    // The key is the feature and tag alone, so a second colour for the same face replaces the
    // first.
    state.face_colours.insert_or_assign({face->feature, face->tag}, *colour);
    return READ;
  }
  if (tag == "J") {
    if (n < 3 || !params::is_name(w[1])) return REFUSED;
    auto connector = storage::connector(all.subspan(2));
    if (!connector) return REFUSED;
    state.connectors.insert_or_assign(std::string(w[1]), std::move(*connector));
    return READ;
  }
  // Reached for a tag that no branch above knows. explain looks the tag up again and words the
  // message.
  return REFUSED;
}

// Runs once, after the last line, for what no single line can settle. The first failed check ends
// it. Part::parse dereferences next afterwards and depends on the check here that it is set.
std::expected<void, std::string> Reader::finish(std::string_view text) {
  // Bound sketch dimensions "d<constraint>" become the sketch's own formulas.
  for (std::size_t i = 0; i < state.features.size(); ++i) {
    const auto* sk = state.features[i].kind.as<FeatureKind::Sketch>();
    if (sk == nullptr || !sk->sketch) continue;
    const auto dimension = [&](const std::string& name) -> std::optional<std::uint64_t> {
      // "d12" gives 12 if the sketch has constraint 12. "d" alone is too short, "depth" is no
      // number, and "d+3" is turned down by the test for the sign; such bindings stay on the
      // feature.
      if (!name.starts_with('d') || name.size() < 2 || name[1] == '+') return std::nullopt;
      const auto k = parse<std::uint64_t>(std::string_view(name).substr(1));
      if (!k || !sk->sketch->constraints.contains(*k)) return std::nullopt;
      return k;
    };
    const auto& bindings = state.features[i].bindings;
    // Looks before asking for write access, so sketches without such bindings are not opened for
    // editing.
    if (std::ranges::none_of(bindings, [&](const auto& b) { return dimension(b.first).has_value(); })) continue;
    feature::Feature& f = state.features.edit(i);
    auto& sketch = *f.kind.as<FeatureKind::Sketch>()->sketch;
    // erase returns the iterator after the removed entry, so the loop steps forward itself only
    // when it keeps a binding.
    for (auto b = f.bindings.begin(); b != f.bindings.end();) {
      if (const auto k = dimension(b->first)) {
        sketch.expressions.insert(*k, b->second);
        b = f.bindings.erase(b);
      } else {
        ++b;
      }
    }
  }
  // A note belongs to a parameter: the notes of names no parameter has are left out, as the writer leaves
  // them out.
  std::erase_if(state.param_notes, [&](const auto& note) { return !state.params->contains(note.first); });
  if (!next) return std::unexpected(std::string("Missing NEXT record"));
  if (!index.empty()) {
    // The map is ordered by id, so its last entry holds the largest one.
    const std::uint64_t largest = index.rbegin()->first;
    // With feature 8 in the file, NEXT 8 is refused and NEXT 9 is the lowest accepted; otherwise
    // the next new feature could take an id already in use.
    if (largest >= *next)
      return std::unexpected(storage::at(once["NEXT"], "NEXT") + " is " + std::to_string(*next) + ", but feature " +
                             std::to_string(largest) + " is defined; it must be above every feature id");
  }
  // With three features the bar may be 0, 1 or 2.
  if (state.rollback && *state.rollback >= state.features.size())
    return std::unexpected(storage::at(once["R"], "R") + " is " + std::to_string(*state.rollback) + ", but the part has " +
                           std::to_string(state.features.size()) + " features; it must be below that");
  // Left to the end so that the ACT record may come before the CFG records that define its
  // configuration.
  if (state.active_config && !state.configs->contains(*state.active_config))
    return std::unexpected(storage::at(once["ACT"], "ACT") + " names configuration " + *state.active_config +
                           ", which no CFG record defines");
  // The id is derived from the whole file text, so the same text gives the same id on each read,
  // while any edit to a file without an ID record may change it.
  if (!once.contains("ID")) state.meta.id = default_id(text);
  return {};
}

}  // namespace design_reader

// Expects a caller that has already checked the header, which is only skipped here. Lines are read
// into the reader's state, finish checks the whole, and only then is a Part made, so a failure at
// any point returns a message and no partial part.
std::expected<Part, std::string> Part::parse(std::string_view text, bool older) {
  using namespace design_reader;
  Reader reader(text, older);
  (void)reader.lines.next();  // the header
  while (const auto raw = reader.lines.next()) {
    const std::uint64_t line = reader.lines.number();
    const Words w = storage::split::spaced(*raw);
    if (w.empty()) continue;
    if (w[0] == "R" || w[0] == "ID" || w[0] == "ACT" || w[0] == "NEXT") {
      // insert_or_assign also refreshes the line number on a repeat, so for ACT, which may come
      // again, the later message points at the record that counts.
      const auto [seen, fresh] = reader.once.insert_or_assign(w[0], line);
      if (!fresh && w[0] != "ACT") return std::unexpected(storage::twice(line, w, false));
    }
    // A CR left at the end after the line's own was dropped would be lost on the next read.
    reader.misparted = raw->ends_with('\r');
    auto step = reader.dispatch(line, *raw, w);
    // The messages can quote bytes of the file, which need not be valid UTF-8, so they are
    // converted before they leave.
    if (!step) return std::unexpected(base::utf8_lossy(step.error()));
    // A text after misparted words would not read back as written: refused, and explained as such.
    if (*step == Outcome::Refused || reader.misparted)
      return std::unexpected(base::utf8_lossy(storage::explain(line, *raw, reader.state)));
    // The writer keeps every record on one line and writes no carriage return inside one.
    if (raw->find('\r') != std::string_view::npos)
      return std::unexpected(base::utf8_lossy(storage::at(line, w[0])) +
                             " holds a carriage return, which no record holds; records are one line of text");
  }
  if (auto done = reader.finish(text); !done) return std::unexpected(base::utf8_lossy(done.error()));
  const bool named = reader.named;
  Part part = Part::from_state(std::move(reader.state), *reader.next);
  part.settle_bindings();
  // Comes last, as the move rebuilds a copy of the part and needs its features, bindings and next
  // id in place.
  if (!named) storage::migrate_inside_names(part);
  return part;
}

// The Lines here serves only to look at the header; parse starts again from the top of the text.
// An empty text matches neither header and gets the last message.
std::expected<Part, std::string> Part::from_text(std::string_view text) {
  storage::Lines lines(text);
  const auto header = lines.next();
  if (header == "PART 2") return parse(text, false);
  if (header == "PART 1")
    return std::unexpected(std::string(
        "This file was saved by an older OMBRIC (PART 1); open it through the converter, which reads it and saves "
        "it in the current form."));
  return std::unexpected(std::string("Expected PART 2 header"));
}

// The counterpart for the older form: it accepts nothing but a PART 1 header and has parse read
// the F records by position.
std::expected<Part, std::string> Part::from_text_v1(std::string_view text) {
  storage::Lines lines(text);
  if (lines.next() != "PART 1") return std::unexpected(std::string("Expected PART 1 header"));
  return parse(text, true);
}

std::expected<std::pair<Part, bool>, std::string> Part::from_text_converting(std::string_view text) {
  storage::Lines lines(text);
  // The header alone picks the reader, so from_text is not handed a PART 1 text from here and its
  // advice to use the converter does not arise. A bad header goes to from_text, which reports it.
  const bool older = lines.next() == "PART 1";
  auto part = older ? from_text_v1(text) : from_text(text);
  if (!part) return std::unexpected(std::move(part.error()));
  // The flag tells the caller that the text was in the older form.
  return std::pair{std::move(*part), older};
}

}  // namespace ombric_part::part
