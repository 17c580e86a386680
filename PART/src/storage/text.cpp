// The "PART 2" writer: the saved State as one record per line in a fixed order, every feature as a line of
// schema-driven key=value fields followed by its blocks and side records.
#include <algorithm>
#include <string>
#include <string_view>
#include <variant>

#include "cadkernel/io/native.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/form.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/rebind.hpp"
#include "ombric_part/schema.hpp"
#include "ombric_part/storage.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/sketch3d/model.hpp"
#include "part/text.hpp"
#include "storage/tokens.hpp"
#include "storage/walls.hpp"

namespace ombric_part::part {

namespace design_writer {

using feature::FeatureKind;
namespace put = storage::put;

// Whether the feature makes walls whose inside faces are named.
bool makes_walls(const FeatureKind& kind) {
  // These three kinds count whatever their fields hold, while the two below count only when their
  // optional thin part is set. Part::text asks this of each feature to decide on the NAMES line.
  if (kind.as<FeatureKind::Shell>() != nullptr || kind.as<FeatureKind::ShellMulti>() != nullptr ||
      kind.as<FeatureKind::ThinExtrude>() != nullptr)
    return true;
  if (const auto* e = kind.as<FeatureKind::ExtrudeEnds>()) return e->thin.has_value();
  if (const auto* r = kind.as<FeatureKind::RevolveEnds>()) return r->thin.has_value();
  return false;
}

// The enumerator's numeric value is the index, so the words must stay in the order in which
// parts::Make declares its values. A value added there needs a word here, or the index runs past
// the array.
std::string_view make_word(parts::Make make) {
  constexpr std::string_view WORDS[] = {"print", "machine", "buy"};
  return WORDS[static_cast<std::size_t>(make)];
}

// Indexed by the enumerator's value like make_word, so words and context::LinkState must keep the
// same order and length.
std::string_view link_state_word(context::LinkState state) {
  constexpr std::string_view WORDS[] = {"live", "locked", "broken"};
  return WORDS[static_cast<std::size_t>(state)];
}

bool blank(std::string_view text) { return trim(text).empty(); }

// Appends the text of a block record: the tag, its line count, and the text ending in a line feed.
void block(std::string& out, std::string_view tag, std::string_view text) {
  // Line feeds alone count the lines only when the text ends in one. "a\n" gives 1; "a\nb" has one
  // line feed too, but its open last line raises the count to 2. Empty text gives 0, so the block
  // is just its header line.
  std::uint64_t lines = static_cast<std::uint64_t>(std::ranges::count(text, '\n'));
  const bool open_end = !text.empty() && text.back() != '\n';
  if (open_end) ++lines;
  out += tag;
  out += ' ';
  put::whole(out, lines);
  out += '\n';
  out += text;
  // Closes an unfinished last line, so that the next record starts on a line of its own and the
  // count in the header holds.
  if (open_end) out += '\n';
}

// "TAG id" at the start of a record.
void lead(std::string& out, std::string_view tag, std::uint64_t id) {
  // Adds neither a space after the id nor a line end: the caller puts in the space before further
  // words, or ends the record at once.
  out += tag;
  out += ' ';
  put::whole(out, id);
}

// The caller picks the separator to suit the record: a comma inside the colour= field, where a
// space would split the value, and a space where the three numbers are words of their own.
void rgb(std::string& out, const Rgb& c, char separator) {
  put::whole(out, c.r);
  out += separator;
  put::whole(out, c.g);
  out += separator;
  put::whole(out, c.b);
}

// " word text" and the line end, for records ending in a word and free text.
void word_and_text(std::string& out, std::string_view word, std::string_view text) {
  // The word goes out unchanged, so a space inside it would move the point where the free text
  // begins. The text may hold spaces, because it runs to the end of the line.
  out += ' ';
  out += word;
  out += ' ';
  put::one_line(out, text);
  out += '\n';
}

// One picked reference as one word: compound forms with "|" between their words.
void pick_word(std::string& out, const form::Ref& ref) {
  using R = form::Ref;
  // No form here may bring in a space of its own, since feature_line parts the references of one
  // pick by spaces. The last branch takes whatever kind is left and reads its point, so a new kind
  // of reference needs its own branch above it.
  std::visit(
      [&](const auto& k) {
        using K = std::remove_cvref_t<decltype(k)>;
        if constexpr (std::is_same_v<K, R::Feature>) {
          put::whole(out, k.id);
        } else if constexpr (std::is_same_v<K, R::Region>) {
          out += region::key_text(k.key);
        } else if constexpr (std::is_same_v<K, R::Section>) {
          // The sketch id comes first, because the key alone does not say which sketch it belongs
          // to: sketch 12 gives "12/" and then the key.
          put::whole(out, k.sketch);
          out += '/';
          out += region::key_text(k.key);
        } else if constexpr (std::is_same_v<K, R::Face> || std::is_same_v<K, R::Body>) {
          // A body is written through a face, so a Body and a Face reference with equal faces give
          // the same token; the text of the token does not tell them apart.
          put::face(out, k.face);
        } else if constexpr (std::is_same_v<K, R::FaceThickness>) {
          // The thickness stands before the face: 2.5 on tag 3 of feature 7 gives 2.5=7:3,
          // followed by the hint if the face has one.
          put::number(out, k.thickness);
          out += '=';
          put::face(out, k.face);
        } else if constexpr (std::is_same_v<K, R::Edge>) {
          put::edge(out, k.edge);
        } else if constexpr (std::is_same_v<K, R::Vertex>) {
          put::vertex(out, k.vertex);
        } else if constexpr (std::is_same_v<K, R::Placement>) {
          // The bar replaces the space that the same placement has in records of its own, which
          // keeps the compound form one word within the pick.
          put::placement(out, k.placement, '|');
        } else if constexpr (std::is_same_v<K, R::Axis>) {
          put::axis(out, k.axis, '|');
        } else if constexpr (std::is_same_v<K, R::SketchAxis>) {
          const double words[] = {k.axis.origin.x, k.axis.origin.y, k.axis.dir.x, k.axis.dir.y};
          put::numbers(out, words, ',');
        } else if constexpr (std::is_same_v<K, R::Direction>) {
          const double words[] = {k.direction.x, k.direction.y, k.direction.z};
          put::numbers(out, words, ',');
        } else if constexpr (std::is_same_v<K, R::Line>) {
          // Six numbers in a fixed order, origin before direction; nothing in the word marks where
          // one ends and the other begins.
          const double words[] = {k.origin.x,    k.origin.y,    k.origin.z,
                                  k.direction.x, k.direction.y, k.direction.z};
          put::numbers(out, words, ',');
        } else {
          put::connector(out, k.point, '|');
        }
      },
      ref.kind);
}

// The numbers the kind holds that its schema shows: a symmetric extrude's offset end keeps its number in
// its end word instead.
std::vector<feature::Field> shown_numbers(const FeatureKind& kind) {
  auto numbers = kind.fields();
  const auto& rows = kind.info().numbers;
  // A number is dropped only when the schema has a row for it and the kind does not meet that
  // row's condition. One without a row stays, so it is still written.
  std::erase_if(numbers, [&](const feature::Field& n) {
    const auto row = std::ranges::find(rows, n.name, &schema::NumberField::name);
    return row != rows.end() && !kind.shows(row->shown_when);
  });
  return numbers;
}

// " key=" and the value as it is.
void field(std::string& out, std::string_view key) {
  // Does no quoting: the caller appends the value and must quote it when it may hold white space,
  // since white space parts the fields.
  out += ' ';
  out += key;
  out += '=';
}

// The numbers must be the same list that feature_records gets. A binding whose number is in the
// list is written here, and the others are left to that function, so a differing list would lose
// or repeat bindings.
void feature_line(std::string& out, const feature::Feature& f, const std::vector<feature::Field>& numbers) {
  const FeatureKind& kind = f.kind;
  const schema::FeatureInfo& row = kind.info();
  lead(out, "F", f.id);
  out += ' ';
  out += row.key;
  if (!f.name.empty()) {
    field(out, "name");
    put::quoted(out, f.name);
  }
  if (f.name_generated) out += " name_by=generated";
  if (f.suppressed) out += " suppressed=yes";
  for (const auto& t : row.toggles) {
    // A toggle that the kind does not answer for is left out, while one that is switched off is
    // written as "no". The choices below are left out in the same way when there is no option.
    if (const auto on = kind.toggle(t.name)) {
      field(out, t.name);
      out += *on ? "yes" : "no";
    }
  }
  for (const auto& c : row.choices) {
    if (const auto option = kind.choice(c.name)) {
      field(out, c.name);
      put::quoted(out, *option);
    }
  }
  for (const auto& n : numbers) {
    // A bound number gives its expression in place of its value. The expression is quoted even
    // when it is a single plain word or number, so the quotes tell it from a literal: a binding to
    // 5 gives ="5", the value 5 gives =5.
    field(out, n.name);
    if (const auto bound = f.bindings.find(n.name); bound != f.bindings.end())
      put::always_quoted(out, bound->second);
    else if (n.unit == feature::Unit::Count && n.value >= feature::EXACT_COUNT_LIMIT)
      put::whole(out, static_cast<std::uint64_t>(n.value));  // every digit, where the shortest real form rounds
    else
      put::number(out, n.value);
  }
  std::string joined;
  for (const auto& p : row.picks) {
    const auto refs = kind.picks(p.name);
    if (refs.empty()) continue;
    joined.clear();
    // The joined references form one value. Two features 3 and 5 give "3 5" in quotes because of
    // the space, while feature 3 alone goes out bare as 3.
    for (std::size_t i = 0; i < refs.size(); ++i) {
      if (i > 0) joined += ' ';
      pick_word(joined, refs[i]);
    }
    field(out, p.name);
    put::quoted(out, joined);
  }
  for (const auto& [key, value] : storage::extras(kind)) {
    field(out, key);
    put::quoted(out, value);
  }
  out += '\n';
}

// The blocks and side records that follow a feature's line.
void feature_records(std::string& out, const feature::Feature& f, const std::vector<feature::Field>& numbers,
                     const State& state, bool full) {
  const FeatureKind& kind = f.kind;
  if (const auto* sk = kind.as<FeatureKind::Sketch>()) {
    // A feature without a sketch still gets its block, with a count of 0 and no text after it.
    block(out, "S", sk->sketch ? sk->sketch->to_text() : std::string());
    for (const auto& link : sk->links) {
      // A link without entities has no form that reads back.
      if (link.entities.empty()) continue;
      lead(out, "L", f.id);
      out += ' ';
      put::link_source(out, link.source);
      out += ' ';
      put::wholes(out, link.entities, ',');
      out += '\n';
    }
  } else if (const auto* s3 = kind.as<FeatureKind::Sketch3D>()) {
    block(out, "S3", s3->sketch ? s3->sketch->to_text() : std::string());
    for (const auto& link : s3->links) {
      // Unlike the links of a flat sketch, each of these carries its own key, written before the
      // source.
      lead(out, "L3", f.id);
      out += ' ';
      put::whole(out, link.key);
      using S = feature::Link3Source;
      if (const auto* v = std::get_if<S::Vertex>(&link.source.kind)) {
        out += " vertex ";
        put::vertex(out, v->vertex);
      } else if (const auto* e = std::get_if<S::Edge>(&link.source.kind)) {
        out += " edge ";
        put::edge(out, e->edge);
      } else if (const auto* fc = std::get_if<S::Face>(&link.source.kind)) {
        out += " face ";
        put::face(out, fc->face);
      }
      out += '\n';
    }
  } else {
    // Both kinds that hold solids share this path. Each solid becomes a block of its own, in the
    // order of solids(), and missing bodies write nothing.
    const feature::Bodies* bodies = nullptr;
    if (const auto* d = kind.as<FeatureKind::Derived>()) bodies = &d->bodies;
    if (const auto* i = kind.as<FeatureKind::Import>()) bodies = &i->bodies;
    if (bodies != nullptr)
      for (const auto& solid : bodies->solids()) block(out, "K", cadkernel::io::native::write(solid));
  }
  const bool sketch = kind.as<FeatureKind::Sketch>() != nullptr;
  for (const auto& [slot, expression] : f.bindings) {
    const auto on_line = [&](const feature::Field& n) { return n.name == slot; };
    // Skips what feature_line has already written as a quoted value. A binding to a number that
    // shown_numbers dropped is not on that line, so it gets its record here and is not lost.
    if (!sketch && std::ranges::any_of(numbers, on_line)) continue;
    lead(out, "B", f.id);
    word_and_text(out, slot, expression);
  }
  for (const auto& [pick, axis] : f.directions) {
    lead(out, "DL", f.id);
    out += ' ';
    out += pick;
    out += ' ';
    put::axis(out, axis, ' ');
    out += '\n';
  }
  if (!f.scope.empty()) {
    lead(out, "SC", f.id);
    // Each body key is one word, feature and index joined by a dot, so bodies 0 and 2 of feature 4
    // give "4.0 4.2".
    for (const auto& key : f.scope) {
      out += ' ';
      put::whole(out, key.feature);
      out += '.';
      put::whole(out, key.index);
    }
    out += '\n';
  }
  // The record has no value: its presence means true, and nothing is written for false.
  if (f.separate_bodies) {
    lead(out, "SB", f.id);
    out += '\n';
  }
  if (!f.tangent_seeds.empty()) {
    lead(out, "TS", f.id);
    out += ' ';
    put::wholes(out, f.tangent_seeds, ' ');
    out += '\n';
  }
  // Written only for the full text, and only when the state has an entry for this id that is more
  // than white space.
  if (full && kind.as<FeatureKind::Derived>() != nullptr) {
    const auto found = state.derived_found.find(f.id);
    if (found != state.derived_found.end() && !blank(found->second)) {
      lead(out, "DLAST", f.id);
      out += ' ';
      put::one_line(out, found->second);
      out += '\n';
    }
  }
}

// "TAG name text" for a record ending in free text.
void named_text(std::string& out, std::string_view tag, std::string_view name, std::string_view text) {
  // No space follows the tag here, because word_and_text begins with one: tag V, name w and text
  // "h * 2" give "V w h * 2".
  out += tag;
  word_and_text(out, name, text);
}

// Each pointer may be null, which means that the body has no such entry and the fields are left
// out. A null visible thus differs from one pointing at false, which writes visible=no.
void part_record(std::string& out, const feature::BodyKey& key, const parts::PartRecord* record, const Rgb* colour,
                 const bool* visible) {
  out += "PR ";
  put::whole(out, key.feature);
  out += '.';
  put::whole(out, key.index);
  if (record != nullptr) {
    if (record->name) {
      field(out, "name");
      put::quoted(out, *record->name);
    }
    // Name and density go out as a pair, so a material never appears with only one of them.
    if (record->material) {
      field(out, "material");
      put::quoted(out, record->material->name);
      field(out, "density");
      put::number(out, record->material->density);
    }
    if (record->make) {
      field(out, "make");
      out += make_word(*record->make);
    }
    if (record->down) {
      field(out, "down");
      put::face(out, *record->down);
    }
    if (record->slot) {
      field(out, "slot");
      put::whole(out, *record->slot);
    }
    if (record->reference) out += " role=reference";
    // The prefix keeps the properties apart from the fixed fields: a property called "name"
    // becomes prop.name and cannot be taken for the part's name. The property name itself is not
    // quoted, only its value.
    for (const auto& [name, value] : record->props) {
      out += " prop.";
      out += name;
      out += '=';
      put::quoted(out, value);
    }
  }
  if (colour != nullptr) {
    field(out, "colour");
    rgb(out, *colour, ',');
  }
  if (visible != nullptr) {
    field(out, "visible");
    out += *visible ? "yes" : "no";
  }
  out += '\n';
}

// One line per body key with a record, a colour or a visibility entry, in key order.
void part_records(std::string& out, const State& state) {
  // Merges three containers in one pass, which needs all of them sorted by the same key order.
  // With a record for 2.0, colours for 2.0 and 5.1, and a visibility for 5.1, it writes 2.0 with
  // record and colour, then 5.1 with colour and visibility.
  const auto& records = *state.part_records;
  auto r = records.begin();
  auto c = state.body_colours.begin();
  auto v = state.body_visible.begin();
  while (r != records.end() || c != state.body_colours.end() || v != state.body_visible.end()) {
    // Becomes the lowest key at the three positions. The loop runs only while at least one
    // position is not at its end, so the key is set before it is read below.
    std::optional<feature::BodyKey> key;
    const auto lower = [&](const feature::BodyKey& k) {
      if (!key || k < *key) key = k;
    };
    if (r != records.end()) lower(r->first);
    if (c != state.body_colours.end()) lower(c->first);
    if (v != state.body_visible.end()) lower(v->first);
    // A position moves on only when its key is the one being written; the others wait for a later
    // round. At least one matches each time, so the loop ends.
    const parts::PartRecord* record = r != records.end() && r->first == *key ? &(r++)->second : nullptr;
    const Rgb* colour = c != state.body_colours.end() && c->first == *key ? &(c++)->second : nullptr;
    const bool* visible = v != state.body_visible.end() && v->first == *key ? &(v++)->second : nullptr;
    part_record(out, *key, record, colour, visible);
  }
}

// The curves of region edits the features still use.
void region_edits(std::string& out, const State& state) {
  for (const auto& [where, region] : *state.sketch_regions) {
    const auto& [id, key] = where;
    const auto at = state.find(id);
    // Edits of a feature that is no longer in the state are left out, and the next test drops
    // those whose region the feature does not use.
    if (!at) continue;
    const auto uses = rebind::region_uses(state.features[*at]);
    if (std::ranges::none_of(uses, [&](const rebind::RegionUse& u) { return *u.key == key; })) continue;
    const std::string key_word = region::key_text(key);
    // Writes one line per edge, each repeating sketch id, region key and wire number, so a line
    // can be placed without the ones before it.
    const auto wire = [&](std::uint64_t number, const ombric_sketch::profile::ClosedWire& w) {
      for (const auto& edge : w.edges) {
        lead(out, "RS", id);
        out += ' ';
        out += key_word;
        out += ' ';
        put::whole(out, number);
        out += ' ';
        put::whole(out, edge.entity);
        out += ' ';
        put::whole(out, edge.segment);
        out += ' ';
        out += context::curve_text(edge.curve);
        out += '\n';
      }
    };
    // Number 0 is the outer wire and holes count from 1, so a region with two holes uses 0, 1 and
    // 2.
    wire(0, region.outer);
    for (std::size_t h = 0; h < region.holes.size(); ++h) wire(h + 1, region.holes[h]);
  }
}

// The dash holds the place of an empty list. Without it two spaces would meet, and the words after
// it in the record would shift by one.
void optional_ids(std::string& out, const std::vector<std::uint64_t>& ids) {
  if (ids.empty())
    out += '-';
  else
    put::wholes(out, ids, ',');
}

void links(std::string& out, const State& state, bool full) {
  for (const auto& [id, link] : state.links) {
    lead(out, "XL", id);
    out += ' ';
    put::whole(out, link.sketch);
    out += ' ';
    out += link_state_word(link.state);
    out += ' ';
    out += link.assembly;
    out += ' ';
    optional_ids(out, link.occurrence);
    out += ' ';
    optional_ids(out, link.target);
    out += ' ';
    out += link.part;
    out += ' ';
    put::link_source(out, link.source);
    out += ' ';
    optional_ids(out, link.entities);
    out += '\n';
    // The path has a record of its own because it is free text that may hold spaces, while the
    // record above is a row of words parted by single spaces. It is written even when empty.
    lead(out, "XLP", id);
    out += ' ';
    put::one_line(out, link.path);
    out += '\n';
    if (full && link.last_found && !blank(*link.last_found)) {
      lead(out, "XLAST", id);
      out += ' ';
      put::one_line(out, *link.last_found);
      out += '\n';
    }
    // Why a link is broken, and also a reason kept by a link that is not broken now.
    if (link.state == context::LinkState::Broken || !link.reason.empty()) {
      lead(out, "XLB", id);
      out += ' ';
      put::one_line(out, link.reason);
      out += '\n';
    }
    // One record per curve, kept in the order of the vector, because the records carry no number
    // to sort them by.
    for (const auto& curve : link.curves) {
      lead(out, "XC", id);
      out += ' ';
      out += context::curve_text(curve);
      out += '\n';
    }
  }
}

}  // namespace design_writer

// Builds the whole text by appending to one string, section after section. The full flag adds only
// the last found texts of derived features and links, and the application records at the end; the
// rest is the same either way.
std::string Part::text(bool full) const {
  using namespace design_writer;
  const State& s = state;
  std::string out;
  out += "PART 2\n";
  lead(out, "NEXT", next_id);
  out += '\n';
  // One such feature is enough, and the line stands ahead of all the feature records.
  if (std::ranges::any_of(s.features, [](const feature::Feature& f) { return makes_walls(f.kind); }))
    out += "NAMES 2\n";

  for (const auto& f : s.features) {
    // A sketch's numbers are its dimensions, all written as bindings.
    std::vector<feature::Field> numbers;
    if (f.kind.as<FeatureKind::Sketch>() == nullptr) numbers = shown_numbers(f.kind);
    // The same list goes to both calls, which is how each binding ends up in exactly one of the
    // two places.
    feature_line(out, f, numbers);
    feature_records(out, f, numbers, s, full);
  }

  for (const auto& [name, expression] : *s.params) named_text(out, "V", name, expression);
  for (const auto& [name, note] : s.param_notes) {
    // A note whose parameter is gone is left out. For the others the key mark and the comment are
    // separate records, so a note may give both, one or none.
    if (!s.params->contains(name)) continue;
    if (note.key) {
      out += "VK ";
      out += name;
      out += '\n';
    }
    if (!note.comment.empty()) named_text(out, "VC", name, note.comment);
  }
  for (const auto& [id, name] : *s.deleted_names) {
    if (blank(name)) continue;
    lead(out, "DEL", id);
    out += ' ';
    put::one_line(out, name);
    out += '\n';
  }
  if (s.rollback) {
    lead(out, "R", *s.rollback);
    out += '\n';
  }

  const interface::Meta& meta = s.meta;
  out += "ID ";
  out += meta.id;
  out += "\nU ";
  out += feature::name(meta.units);
  out += '\n';
  if (meta.from && !meta.from->empty()) {
    out += "FROM ";
    out += *meta.from;
    out += '\n';
  }
  if (!meta.name.empty()) {
    out += "PN ";
    put::one_line(out, meta.name);
    out += '\n';
  }
  // The density comes before the name because the name is free text and takes the rest of the
  // line.
  if (meta.material) {
    out += "MAT ";
    put::number(out, meta.material->density);
    out += ' ';
    put::one_line(out, meta.material->name);
    out += '\n';
  }
  for (const auto& [name, value] : meta.props) named_text(out, "PROP", name, value);

  for (const auto& f : s.features) {
    if (!f.colour) continue;
    lead(out, "C", f.id);
    out += ' ';
    rgb(out, *f.colour, ' ');
    out += '\n';
  }
  for (const auto& [name, values] : *s.configs) {
    // A line with the name alone comes first, so that a configuration without values still
    // appears. One named small that sets w to 20 gives "CFG small" and then "CFG small w 20".
    out += "CFG ";
    out += name;
    out += '\n';
    for (const auto& [param, expression] : values) {
      out += "CFG ";
      out += name;
      word_and_text(out, param, expression);
    }
  }
  for (const auto& [old_name, new_name] : s.config_was) {
    out += "CFGWAS ";
    out += old_name;
    out += ' ';
    out += new_name;
    out += '\n';
  }
  for (const auto& folder : *s.folders) {
    lead(out, "FOLDER", folder.first);
    out += ' ';
    put::whole(out, folder.last);
    out += ' ';
    put::one_line(out, folder.name);
    out += '\n';
  }
  for (const auto& [name, ids] : *s.config_suppressed) {
    // An empty set would leave the record without its list, so it gets no record at all.
    if (ids.empty()) continue;
    out += "CFGS ";
    out += name;
    out += ' ';
    bool first = true;
    for (const auto id : ids) {
      if (!first) out += ',';
      first = false;
      put::whole(out, id);
    }
    out += '\n';
  }
  if (s.active_config) {
    out += "ACT ";
    out += *s.active_config;
    out += '\n';
  }
  // Both states are written, so an entry that says visible is kept apart from a feature with no
  // entry.
  for (const auto& [id, visible] : *s.feature_visible) {
    lead(out, "VIS", id);
    out += visible ? " 1\n" : " 0\n";
  }
  for (const auto& [id, who] : *s.provenance) {
    lead(out, "A", id);
    out += " made_by=";
    put::quoted(out, who.made_by);
    if (who.accepted_by) {
      out += " accepted_by=";
      put::quoted(out, *who.accepted_by);
    }
    out += '\n';
  }
  part_records(out, s);
  // The key pair takes the feature:tag look of a face reference but never has a hint.
  for (const auto& [face, colour] : s.face_colours) {
    out += "FCOL ";
    put::whole(out, face.first);
    out += ':';
    put::whole(out, face.second);
    out += ' ';
    rgb(out, colour, ' ');
    out += '\n';
  }
  region_edits(out, s);
  // Zero is left out, so a state that has it gives no such record.
  if (s.next_link_id != 0) {
    lead(out, "NEXTL", s.next_link_id);
    out += '\n';
  }
  links(out, s, full);
  for (const auto& [name, connector] : s.connectors) {
    out += "J ";
    out += name;
    out += ' ';
    put::connector(out, connector, ' ');
    out += '\n';
  }
  if (full) {
    for (const auto& [name, value] : s.app_records) named_text(out, "APP", name, *value);
  }
  return out;
}

}  // namespace ombric_part::part
