// Reading the fields of an F line back into a feature through the schema: identity, settings applied in
// passes, numbers and bindings, picks by their pick types, and the extra fields of each kind.
#include <algorithm>
#include <string>
#include <variant>

#include "base/numtext.hpp"
#include "base/white_space.hpp"
#include "ombric_part/form.hpp"
#include "ombric_part/params.hpp"
#include "ombric_part/schema.hpp"
#include "ombric_part/storage.hpp"
#include "storage/hex.hpp"
#include "storage/tokens.hpp"
#include "storage/split.hpp"

namespace ombric_part::storage {

namespace feature_read {

using feature::FeatureKind;
using form::Ref;
using schema::PickType;

// Shared by suppressed, the schema's toggles and a hole's reverse, so a bad value gets the same
// wording in each place.
std::string yes_or_no_message(std::string_view key, std::string_view value) {
  return std::string(key) + " is yes or no, not \u2018" + std::string(value) + "\u2019";
}

std::string malformed(const Keyed& entry) { return "\u2018" + entry.key + "=" + entry.value + "\u2019 is malformed"; }

// Matches exactly: Yes, true, 1 and an empty value give nullopt, which lets callers tell an
// unreadable value from a plain no.
std::optional<bool> yes_no(std::string_view value) {
  if (value == "yes") return true;
  if (value == "no") return false;
  return std::nullopt;
}

// Completes the message "key should be ..., not ..." in keyed_feature. Its cases mirror those of
// pick_ref, so a change to the text form of a pick type belongs in both. The return after the
// switch covers a value outside the enum.
std::string_view pick_expectation(PickType type) {
  switch (type) {
    case PickType::Sketch:
    case PickType::Path:
    case PickType::Feature:
      return "a feature id";
    case PickType::Region:
      return "a region as its sketch entity ids joined by commas, such as 5,7,9";
    case PickType::Face:
    case PickType::CylindricalFace:
    case PickType::Body:
      return "a face as feature:face, such as 2:1";
    case PickType::Plane:
      return "a plane";
    case PickType::Edge:
    case PickType::StraightEdge:
    case PickType::CircularEdge:
      return "an edge as its two faces joined by /, such as 2:1/2:3";
    case PickType::Vertex:
      return "a vertex as its three faces joined by /, such as 2:1/2:3/2:4";
    case PickType::Axis:
      return "an axis";
    case PickType::Section:
      return "a sketch's region as sketch/region, such as 1/5,7,9";
    case PickType::FaceThickness:
      return "a thickness and a face as thickness=feature:face, such as 2=2:1";
    case PickType::SketchAxis:
      return "a sketch line as x,y,dx,dy";
    case PickType::Direction:
      return "a direction as x,y,z";
    case PickType::Line:
      return "a line as x,y,z,dx,dy,dz";
    case PickType::Point:
      return "a point";
    case PickType::Entity:
      return "a face, edge or vertex";
  }
  return "a reference";
}

// Exactly N finite numbers joined by ",".
template <std::size_t N>
std::optional<std::array<double, N>> numbers_of(std::string_view word) {
  const auto parts = split::pieces(word, ',');
  // The count is checked before any piece is converted, so a word that is too short or too long
  // fails instead of being padded with zeros or cut: with N = 3, "1,2" and "1,2,3,4" both give
  // nullopt.
  if (parts.size() != N) return std::nullopt;
  std::array<double, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    const auto v = finite(parts[i]);
    if (!v) return std::nullopt;
    out[i] = *v;
  }
  return out;
}

// One reference of a pick value, read by the slot's pick type.
std::optional<Ref> pick_ref(PickType type, std::string_view word) {
  // Used by the plane, axis and point cases, whose references are made of parts joined by "|"; the
  // other cases read the unsplit word. Spaces can't join the parts, because keyed_feature has
  // already split the value on them.
  const auto words = split::pieces(word, '|');
  switch (type) {
    case PickType::Sketch:
    case PickType::Path:
    case PickType::Feature:
      // Checks only that the word reads as an unsigned number; whether a feature with that id
      // exists is not looked up here.
      if (const auto id = parse<std::uint64_t>(word)) return Ref::Feature{*id};
      return std::nullopt;
    case PickType::Region:
      if (auto key = region::parse_key(word)) return Ref::Region{std::move(*key)};
      return std::nullopt;
    // The narrower types share the reader of the wider one, so a face that is not cylindrical
    // still reads here. The same holds for straight and circular edges below.
    case PickType::Face:
    case PickType::CylindricalFace:
      if (auto face = face_ref(word)) return Ref::Face{*face};
      return std::nullopt;
    // A body is written as one of its faces, in the same text as a face pick; only the alternative
    // of Ref that wraps it differs.
    case PickType::Body:
      if (auto face = face_ref(word)) return Ref::Body{*face};
      return std::nullopt;
    case PickType::Plane:
      if (auto p = placement(words)) return Ref::Placement{std::move(*p)};
      return std::nullopt;
    case PickType::Edge:
    case PickType::StraightEdge:
    case PickType::CircularEdge:
      if (auto edge = edge_ref(word)) return Ref::Edge{*edge};
      return std::nullopt;
    case PickType::Vertex:
      if (auto vertex = faces_ref(word)) return Ref::Vertex{*vertex};
      return std::nullopt;
    case PickType::Axis:
      if (auto axis = axis_ref(words)) return Ref::Axis{std::move(*axis)};
      return std::nullopt;
    case PickType::Section:
      if (auto s = section(word)) return Ref::Section{s->first, std::move(s->second)};
      return std::nullopt;
    case PickType::FaceThickness: {
      // Splits at the first "=": in 2=2:1 the thickness is 2 and the face is 2:1. The text has the
      // thickness first, while Ref::FaceThickness takes the face first.
      const auto eq = word.find('=');
      if (eq == std::string_view::npos) return std::nullopt;
      const auto thickness = finite(word.substr(0, eq));
      const auto face = face_ref(word.substr(eq + 1));
      if (!thickness || !face) return std::nullopt;
      return Ref::FaceThickness{*face, *thickness};
    }
    case PickType::SketchAxis:
      if (const auto n = numbers_of<4>(word)) return Ref::SketchAxis{feature::Axis{{(*n)[0], (*n)[1]}, {(*n)[2], (*n)[3]}}};
      return std::nullopt;
    case PickType::Direction:
      if (const auto n = numbers_of<3>(word)) return Ref::Direction{feature::Vec3{(*n)[0], (*n)[1], (*n)[2]}};
      return std::nullopt;
    case PickType::Line:
      // The first three numbers fill the first vector and the last three the second, matching
      // x,y,z,dx,dy,dz in pick_expectation.
      if (const auto n = numbers_of<6>(word))
        return Ref::Line{feature::Vec3{(*n)[0], (*n)[1], (*n)[2]}, feature::Vec3{(*n)[3], (*n)[4], (*n)[5]}};
      return std::nullopt;
    case PickType::Point:
      if (auto c = connector(words)) return Ref::Point{std::move(*c)};
      return std::nullopt;
    // The slot takes several kinds, so the form of the word decides. Readers are tried from three
    // faces (2:1/2:3/2:4) through two (2:1/2:3) to one (2:1), and the first that accepts the word
    // sets the kind of Ref.
    case PickType::Entity:
      if (auto vertex = faces_ref(word)) return Ref::Vertex{*vertex};
      if (auto edge = edge_ref(word)) return Ref::Edge{*edge};
      if (auto face = face_ref(word)) return Ref::Face{*face};
      return std::nullopt;
  }
  return std::nullopt;
}

// The keys a kind's extra fields may have.
bool extra_key(const FeatureKind& kind, std::string_view key) {
  if (kind.as<FeatureKind::Derived>()) {
    for (const auto k : {"source_id", "path", "hash", "mirror"}) if (key == k) return true;
  } else if (kind.as<FeatureKind::Import>()) {
    for (const auto k : {"source", "names"}) if (key == k) return true;
  } else if (kind.as<FeatureKind::ExtrudeEnds>()) {
    for (const auto k : {"mid_plane_to", "backward_to", "start_offset"}) if (key == k) return true;
  } else if (kind.as<FeatureKind::TablePattern>()) {
    if (key == "points") return true;
  } else if (kind.as<FeatureKind::VariablePattern>()) {
    if (key == "rows") return true;
  } else if (kind.as<FeatureKind::PrintSplit>()) {
    if (key == "pins") return true;
  } else if (kind.as<FeatureKind::Hole>() || kind.as<FeatureKind::SketchHole>()) {
    // Both hole kinds share the keys below, but only Hole carries its own centers, so SketchHole
    // answers false for this one.
    if (key == "centers") return kind.as<FeatureKind::Hole>() != nullptr;
    for (const auto k : {"tip", "counterbore", "countersink", "thread", "up_to", "reverse"}) if (key == k) return true;
  }
  return false;
}

// Applies one extra field; false when its value does not read.
bool apply_extra(FeatureKind& kind, const Keyed& e) {
  const std::string_view v = e.value;
  if (e.key == "skip") {
    auto* skip = skip_mut(kind);
    const auto list = ids(v);
    // A bare "-" is refused whatever ids makes of it, so an empty skip list can't be spelled that
    // way.
    if (skip == nullptr || !list || v == "-") return false;
    *skip = *list;
    return true;
  }
  if (auto* d = kind.as<FeatureKind::Derived>()) {
    if (e.key == "source_id") {
      // A "-" stands for an empty source id; the path below has no such mark and is stored as
      // written.
      d->source_id = v == "-" ? std::string() : std::string(v);
    } else if (e.key == "path") {
      d->source_path = std::string(v);
    } else if (e.key == "hash") {
      const auto h = hex::digits(v);
      if (!h) return false;
      d->source_hash = *h;
    } else if (e.key == "mirror") {
      const auto mirror = optional(v, plane);
      if (!mirror) return false;
      d->mirror = *mirror;
    }
    return true;
  }
  if (auto* i = kind.as<FeatureKind::Import>()) {
    if (e.key == "source") {
      i->source = std::string(v);
    } else if (e.key == "names") {
      // The only value is "kept", which switches named on. No text switches it off; leaving the
      // field out keeps what the kind started with.
      if (v != "kept") return false;
      i->named = true;
    }
    return true;
  }
  if (auto* x = kind.as<FeatureKind::ExtrudeEnds>()) {
    if (e.key == "mid_plane_to") {
      const auto end = extent(v);
      // Needs symmetric to be set already and does not set it, which is one reason extras come
      // after the settings in keyed_feature. A blind extent is refused here, and the accepted one
      // goes into forward.
      if (!x->symmetric || !end || std::holds_alternative<feature::Extent::Blind>(end->kind)) return false;
      x->forward = *end;
    } else if (e.key == "backward_to") {
      const auto end = extent(v);
      // Replaces a backward extent that must already be there; it can't add a second direction to
      // a one-way extrude. Extents for which backward_offered holds are refused.
      if (!x->backward || !end || backward_offered(*end)) return false;
      x->backward = *end;
    } else if (e.key == "start_offset") {
      const auto offset = finite(v);
      if (!offset) return false;
      x->start_offset = *offset;
    }
    return true;
  }
  if (auto* t = kind.as<FeatureKind::TablePattern>()) {
    auto list = points(v);
    if (!list) return false;
    t->points = std::move(*list);
    return true;
  }
  if (auto* p = kind.as<FeatureKind::PrintSplit>()) {
    auto list = points(v);
    if (!list) return false;
    p->pins = std::move(*list);
    return true;
  }
  if (auto* vp = kind.as<FeatureKind::VariablePattern>()) {
    // Rows gather in a local list and move into the kind only when every one has been read, so one
    // bad row leaves the existing rows whole.
    std::vector<std::vector<feature::Override>> rows;
    for (const auto word : split::spaced(v)) {
      auto row = override_row(word);
      if (!row) return false;
      rows.push_back(std::move(*row));
    }
    vp->rows = std::move(rows);
    return true;
  }
  // These two pointers let Hole and SketchHole share the code below. For a kind that is neither,
  // spec stays null and the field is refused.
  feature::FeatureKind::HoleSpec* spec = nullptr;
  std::optional<feature::FaceRef>* up_to = nullptr;
  if (auto* h = kind.as<FeatureKind::Hole>()) {
    if (e.key == "centers") {
      // No centers is spelled "-" alone; a list that reads as empty is refused below.
      if (v == "-") {
        h->centers.clear();
        return true;
      }
      auto list = points(v);
      if (!list || list->empty()) return false;
      h->centers = std::move(*list);
      return true;
    }
    spec = &h->spec;
    up_to = &h->up_to;
  } else if (auto* sh = kind.as<FeatureKind::SketchHole>()) {
    spec = &sh->spec;
    up_to = &sh->up_to;
  }
  if (spec == nullptr) return false;
  if (e.key == "tip") {
    const auto tip = optional(v, finite);
    if (!tip) return false;
    spec->tip_angle = *tip;
  } else if (e.key == "counterbore" || e.key == "countersink") {
    // The result has two layers: an empty outer one means the text did not read, an empty inner
    // one means the field is explicitly without a value. Tip and thread follow the same pattern.
    const auto pair = optional(v, csv<2>);
    if (!pair) return false;
    auto& slot = e.key == "counterbore" ? spec->counterbore : spec->countersink;
    // Cleared first, so that an empty inner value removes a counterbore or countersink that was
    // set before.
    slot.reset();
    if (*pair) slot = std::pair{(**pair)[0], (**pair)[1]};
  } else if (e.key == "thread") {
    const auto triple = optional(v, csv<3>);
    if (!triple) return false;
    spec->thread = *triple;
  } else if (e.key == "up_to") {
    const auto face = face_ref(v);
    if (!face) return false;
    *up_to = *face;
  }
  return true;
}

}  // namespace feature_read

std::optional<std::vector<feature::Override>> override_row(std::string_view row) {
  std::vector<feature::Override> out;
  // An empty row is valid and means no overrides, which differs from the nullopt of a row that
  // doesn't read.
  if (row.empty()) return out;
  for (const auto piece : split::pieces(row, ',')) {
    const auto colon = piece.find(':');
    const auto eq = piece.find('=');
    // The "=" must come after the colon, or the name length eq - colon - 1 would wrap round to a
    // huge unsigned number. In 3:depth=2.5 the colon is at 1 and the "=" at 7, so the name is the
    // 5 characters from position 2, the id is 3 and the value 2.5.
    if (colon == std::string_view::npos || eq == std::string_view::npos || eq < colon) return std::nullopt;
    const auto id = parse<std::uint64_t>(piece.substr(0, colon));
    const auto value = finite(piece.substr(eq + 1));
    if (!id || !value) return std::nullopt;
    out.push_back({*id, std::string(piece.substr(colon + 1, eq - colon - 1)), *value});
  }
  return out;
}

// Sorts the entries into groups first and then applies settings, numbers, picks and extras in that
// order, so the order of fields in the line doesn't decide whether it reads. Settings lead because
// they determine which numbers show. The first error ends the read and the half-built feature is
// dropped.
std::expected<KeyedFeature, std::string> keyed_feature(std::uint64_t id, std::string_view key,
                                                       std::string_view fields) {
  using namespace feature_read;
  auto made = FeatureKind::template_(key);
  if (!made) return std::unexpected("there is no feature kind " + std::string(key));
  KeyedFeature out;
  out.feature.id = id;
  FeatureKind& kind = out.feature.kind;
  kind = std::move(*made);
  const schema::FeatureInfo& row = kind.info();
  auto entries = keyed(fields);
  if (!entries) return std::unexpected(std::move(entries.error()));

  // Only these two kinds take a bodies count. For others the key falls through to the schema's
  // lists and, if it isn't there, to the extras, which reject it.
  const bool counted = kind.as<FeatureKind::Derived>() != nullptr || kind.as<FeatureKind::Import>() != nullptr;
  // The groups point into entries, which therefore must not be changed or moved while they are in
  // use.
  std::vector<const Keyed*> pending, numbers, picks, extras;
  for (const Keyed& e : *entries) {
    const auto named = [&](const auto& list) { return std::ranges::any_of(list, [&](const auto& f) { return f.name == e.key; }); };
    // Another value of name_by does not match here and goes on down the chain; unless the schema
    // names that key, it ends as an unknown field.
    if (e.key == "name_by" && e.value == "generated") {
      out.feature.name_generated = true;
    } else if (e.key == "suppressed") {
      const auto on = yes_no(e.value);
      if (!on) return std::unexpected(yes_or_no_message(e.key, e.value));
      out.feature.suppressed = *on;
    } else if (e.key == "name") {
      out.feature.name = e.value;
    } else if (e.key == "bodies" && counted) {
      const auto n = parse<std::uint64_t>(e.value);
      if (!n) return std::unexpected("bodies is a count");
      out.bodies = *n;
    } else if (named(row.toggles) || named(row.choices)) {
      pending.push_back(&e);
    } else if (named(row.numbers)) {
      numbers.push_back(&e);
    } else if (named(row.picks)) {
      picks.push_back(&e);
    } else {
      extras.push_back(&e);
    }
  }

  // Settings that wait on others apply in later passes; a pass that applies nothing ends them.
  while (!pending.empty()) {
    // Starts empty in each pass, so the error reported at the end comes from the final pass, when
    // all the settings that could apply have done so. If A needs B and the line has A first, pass
    // one keeps A and applies B, and pass two applies A.
    std::optional<std::string> first_error;
    std::vector<const Keyed*> left;
    for (const Keyed* e : pending) {
      std::optional<std::string> error;
      const bool toggle = std::ranges::any_of(row.toggles, [&](const auto& t) { return t.name == e->key; });
      if (toggle) {
        const auto on = yes_no(e->value);
        // A value that isn't yes or no fails in each pass alike, so it surfaces once the other
        // settings have stopped making progress.
        error = on ? kind.set_toggle(e->key, *on) : std::optional(yes_or_no_message(e->key, e->value));
      } else {
        error = kind.set_choice(e->key, e->value);
      }
      if (error) {
        if (!first_error) first_error = std::move(error);
        left.push_back(e);
      }
    }
    // Nothing applied in this pass, so another would end the same way. As pending wasn't empty,
    // each entry failed and first_error holds a message. Otherwise the list has shrunk by at least
    // one, which bounds the loop.
    if (left.size() == pending.size()) return std::unexpected(std::move(*first_error));
    pending = std::move(left);
  }

  for (const Keyed* e : numbers) {
    // Asked afresh for each number, after the settings are in place. A number the schema knows but
    // these settings hide is an error, not silently dropped.
    const auto shown = kind.fields();
    if (std::ranges::none_of(shown, [&](const feature::Field& f) { return f.name == e->key; }))
      return std::unexpected(e->key + " doesn't show for these settings of " + std::string(row.label));
    // A quoted value is an expression: it is checked and kept as a binding under the field's name,
    // and set_field is not called, so the kind keeps its present number.
    if (e->quoted) {
      if (auto error = params::check(e->value)) return std::unexpected(e->key + " = " + e->value + ": " + *error);
      out.feature.bindings.insert_or_assign(e->key, e->value);
      continue;
    }
    const auto value = finite(e->value);
    if (!value) return std::unexpected(e->key + " is a number, not \u2018" + e->value + "\u2019");
    // A count goes through its real value: digits that the real does not hold would be lost. The shortest
    // form of the real, which older writers wrote for large counts, reads as that real.
    const auto field = std::ranges::find(shown, e->key, &feature::Field::name);
    // Text that doesn't parse as an unsigned whole number skips this check. 9007199254740993 is
    // refused, since its real is 9007199254740992. The bound is 2 to the 64th and is tested before
    // the cast, because casting a real that large to 64 bits is undefined; 18446744073709551615
    // rounds up to exactly that bound.
    const auto whole = parse<std::uint64_t>(e->value);
    if (whole && field->unit == feature::Unit::Count &&
        !(*value < 18446744073709551616.0 && static_cast<std::uint64_t>(*value) == *whole) &&
        base::display(*value) != e->value)
      return std::unexpected(e->key + " is a count whose digits would not all be kept, not \u2018" + e->value + "\u2019");
    if (auto error = kind.set_field(e->key, *value)) return std::unexpected(std::move(*error));
  }

  for (const Keyed* e : picks) {
    // The search can't miss: an entry reaches this group only when its key matched a name in
    // row.picks.
    const auto slot = std::ranges::find(row.picks, e->key, &schema::PickSlot::name);
    std::vector<Ref> refs;
    // One value may hold several references separated by spaces. All must read before set_picks
    // gets them as one list, so a bad word leaves the slot as it was.
    for (const auto word : split::spaced(e->value)) {
      auto ref = pick_ref(slot->accepts, word);
      if (!ref)
        return std::unexpected(e->key + " should be " + std::string(pick_expectation(slot->accepts)) + ", not \u2018" +
                               std::string(word) + "\u2019");
      refs.push_back(std::move(*ref));
    }
    if (auto error = kind.set_picks(e->key, refs)) return std::unexpected(std::move(*error));
  }

  for (const Keyed* e : extras) {
    // Handled here and not in apply_extra so that a bad value gets the yes or no message instead
    // of the general malformed one.
    if (e->key == "reverse" && (kind.as<FeatureKind::Hole>() || kind.as<FeatureKind::SketchHole>())) {
      const auto on = yes_no(e->value);
      if (!on) return std::unexpected(yes_or_no_message(e->key, e->value));
      if (auto* h = kind.as<FeatureKind::Hole>()) h->reverse = *on;
      if (auto* s = kind.as<FeatureKind::SketchHole>()) s->reverse = *on;
      continue;
    }
    // Whether skip is allowed depends on the kind having a skip list, not on the key table. A kind
    // without one reports the entry as malformed, where other unknown keys are reported as no
    // field of that kind.
    const bool known = e->key == "skip" ? skip_mut(kind) != nullptr : extra_key(kind, e->key);
    if (!known) {
      if (e->key == "skip") return std::unexpected(malformed(*e));
      return std::unexpected(std::string(row.label) + " has no field " + e->key);
    }
    if (!apply_extra(kind, *e)) return std::unexpected(malformed(*e));
  }
  return out;
}

}  // namespace ombric_part::storage
