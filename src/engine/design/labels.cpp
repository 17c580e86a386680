// Labels of picks and selected items, the problem sentence of the command being edited, plain sentences
// of kernel errors, and the arrow of a blind extrude being previewed.
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cmath>

#include "ombric_part/refs.hpp"
#include "ombric_sketch/model.hpp"
#include "tarnel_fe/engine/design.hpp"

namespace tarnel_fe::engine::design {

namespace it = ombric_core::selection::item;
using cadkernel::math::BBox;
using cadkernel::math::Vec3;
using ombric_part::feature::FaceRef;
using ombric_part::part::Part;

namespace {

constexpr std::string_view ZERO_AREA_SUFFIX = "a face it leaves would have no area \xC2\xB7 try a smaller radius, or fewer edges";
constexpr std::string_view CANT_BE_MADE = "can't be made: ";
constexpr std::string_view SEPARATOR = " \xC2\xB7 ";

// The first code point of the text in upper or lower case (possibly longer), the rest unchanged.
std::string first_cased(std::string_view text, bool upper) {
  if (text.empty()) return {};
  // The byte is read as unsigned because a signed char would be negative for non-ASCII text and
  // fail the range tests below. The lead byte gives the length of the code point: 0xC3, which
  // starts "é", gives 2.
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t n = 1;
  if (lead >= 0xF0) {
    n = 4;
  } else if (lead >= 0xE0) {
    n = 3;
  } else if (lead >= 0xC0) {
    n = 2;
  }
  // Text cut off inside a code point has fewer bytes than its lead byte announces, so the length
  // is clamped to stay within the view.
  n = std::min(n, text.size());
  auto first = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(n)));
  if (upper) {
    // The root locale keeps the result independent of the user's language; under Turkish rules "i"
    // would otherwise become a dotted capital.
    first.toUpper(icu::Locale::getRoot());
  } else {
    first.toLower(icu::Locale::getRoot());
  }
  std::string out;
  first.toUTF8String(out);
  out.append(text.substr(n));
  return out;
}

std::string_view without_final_stops(std::string_view text) {
  while (!text.empty() && text.back() == '.') text.remove_suffix(1);
  return text;
}

// Lists the faces a pick is defined by: the face itself, or the faces recorded with an edge or a
// vertex. by_part uses them to find the features and bodies behind the label.
std::vector<FaceRef> pick_refs(const ombric_core::selection::Pick& pick) {
  using P = ombric_core::selection::Pick;
  if (const auto* face = std::get_if<P::Face>(&pick.value)) return {face->face};
  if (const auto* edge = std::get_if<P::Edge>(&pick.value)) return {edge->edge.faces.begin(), edge->edge.faces.end()};
  const auto& vertex = std::get<P::Vertex>(pick.value).vertex;
  return {vertex.faces.begin(), vertex.faces.end()};
}

std::string pick_label(const Part& part, const ombric_core::selection::Pick& pick) {
  using P = ombric_core::selection::Pick;
  std::string label;
  if (const auto* face = std::get_if<P::Face>(&pick.value)) {
    label = part.face_label(face->face);
  } else if (const auto* edge = std::get_if<P::Edge>(&pick.value)) {
    label = part.edge_label(edge->edge);
  } else {
    label = part.vertex_label(std::get<P::Vertex>(pick.value).vertex);
  }
  const auto refs = pick_refs(pick);
  return by_part(part, std::move(label), refs);
}

// The navigator's display name when it has one; until it names features, the feature's label.
std::string display_name(const Part& part, std::uint64_t id) { return part.feature_label(id); }

// Names the kind of a sketch entity. A missing sketch feature, a feature of another kind, an
// absent sketch or an unknown id all end in the general word "curve", so a stale selection still
// gets a label.
std::string entity_word(const Part& part, const it::SketchItem& entity) {
  using W = it::SketchWhat;
  if (std::holds_alternative<W::Point>(entity.what.value)) return "point";
  const std::uint64_t id = std::get<W::Entity>(entity.what.value).id;
  const auto at = part.state.find(entity.sketch);
  if (!at) return "curve";
  const auto* sketch = part.state.features[*at].kind.as<ombric_part::feature::FeatureKind::Sketch>();
  if (sketch == nullptr || !sketch->sketch) return "curve";
  const auto* found = sketch->sketch->entities.get(id);
  if (found == nullptr) return "curve";
  using E = ombric_sketch::model::Entity;
  if (std::holds_alternative<E::Line>(found->kind)) return "line";
  if (std::holds_alternative<E::Circle>(found->kind)) return "circle";
  if (std::holds_alternative<E::Arc>(found->kind)) return "arc";
  return "curve";
}

// Prefers the box of the added geometry and falls back to the removed one, so a preview that just
// takes material away still has a box to place the arrow by.
std::optional<BBox> preview_box(const ombric_core::preview::Change& change) {
  if (auto box = change.added.bbox()) return box;
  return change.removed.bbox();
}

}  // namespace

// Replaces a feature's label at a "label: " position with the name of the part the face belongs
// to. With a feature labelled "Extrude 1" on a body named "Bracket", "Extrude 1: side" becomes
// "Bracket: side". Without refs the label comes back as it was.
std::string by_part(const Part& part, std::string label, std::span<const FaceRef> refs) {
  if (refs.empty()) return label;
  const ombric_part::part::FeatureResult* last = part.results.empty() ? nullptr : &part.results.back();
  // Finds the body holding a face in the last result. The index is checked against body_keys
  // because the callers below use it there unchecked.
  const auto body_of = [&](const FaceRef& ref) -> std::optional<std::size_t> {
    if (last == nullptr || !last->bodies) return std::nullopt;
    const auto found = ombric_part::refs::resolve_face(*last->bodies, ref);
    if (!found || found->body >= last->body_keys.size()) return std::nullopt;
    return found->body;
  };
  // The first ref that resolves gives a fallback body for refs that no longer resolve themselves,
  // for example when one face of an edge is gone but its neighbour is still there.
  std::optional<std::size_t> pick_body;
  for (const auto& ref : refs) {
    if ((pick_body = body_of(ref))) break;
  }
  for (const auto& ref : refs) {
    const auto at = part.state.find(ref.feature);
    if (!at) continue;
    const auto& feature = part.state.features[*at];
    // A name that is set and not generated is kept in the label; empty and generated names give
    // way to the part's name.
    if (!feature.name.empty() && !feature.name_generated) continue;
    std::string chosen;
    if (const auto body = body_of(ref)) {
      chosen = part.part_name(last->body_keys[*body]);
    } else if (pick_body) {
      chosen = part.part_name(last->body_keys[*pick_body]);
    } else {
      chosen = display_name(part, ref.feature);
    }
    const std::string from = part.feature_label(ref.feature) + ": ";
    // One occurrence is replaced for each ref, and a label that does not contain the prefix passes
    // through unchanged.
    if (const auto pos = label.find(from); pos != std::string::npos) label.replace(pos, from.size(), chosen + ": ");
  }
  return label;
}

// Turns a kernel message into a plain sentence by trying three shapes in order: a zero-area
// message, a "can't be made" message, and anything else, which just gets a capital first letter.
// The zero-area test comes first, so it wins when a message matches both.
std::string plain(std::string_view text) {
  if (const auto zero = text.find("zero area"); zero != std::string_view::npos) {
    // Keeps what stands before the first ": " and drops the rest, so "Fillet 2: zero area face"
    // starts as "Fillet 2" and the fixed advice follows the separator. Without a ": " the whole
    // text is kept.
    std::string out(text.substr(0, text.find(": ")));
    out += SEPARATOR;
    out += ZERO_AREA_SUFFIX;
    return out;
  }
  if (const auto cant = text.find(CANT_BE_MADE); cant != std::string_view::npos) {
    const std::string_view after = text.substr(cant + CANT_BE_MADE.size());
    // A "needs at least" reason reads as a sentence by itself, so the lead-in is dropped: "Loft:
    // can't be made: needs at least two sections." becomes "Needs at least two sections".
    if (after.find("needs at least") != std::string_view::npos) return first_cased(without_final_stops(after), true);
    std::string out(text.substr(0, cant));
    out += "can't be made";
    std::string_view rest = without_final_stops(after);
    // Each sentence of the reason becomes a separated clause with a lower-case start: "Fillet 2:
    // can't be made: Radius too big. Try less." becomes "Fillet 2: can't be made · radius too big
    // · try less". The last clause has no ". " after it, which ends the loop.
    while (true) {
      const auto stop = rest.find(". ");
      out += SEPARATOR;
      out += first_cased(rest.substr(0, stop), false);
      if (stop == std::string_view::npos) break;
      rest.remove_prefix(stop + 2);
    }
    return out;
  }
  return first_cased(text, true);
}

// Gives the display label of a selected item, or nothing for a plane that is not a datum and for
// item kinds without a branch here.
std::optional<std::string> DesignDoc::label(const it::Item& item) const {
  const Part& part = doc.part;
  return std::visit(
      [&](const auto& v) -> std::optional<std::string> {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, it::Item::Pick>) {
          return pick_label(part, v.pick);
        } else if constexpr (std::is_same_v<V, it::Item::Plane>) {
          if (const auto* datum = std::get_if<it::PlaneItem::Datum>(&v.plane.value)) {
            return display_name(part, datum->feature);
          }
          return std::nullopt;
        } else if constexpr (std::is_same_v<V, it::Item::Feature> || std::is_same_v<V, it::Item::Sketch>) {
          return display_name(part, v.id);
        } else if constexpr (std::is_same_v<V, it::Item::Region>) {
          return display_name(part, v.sketch) + ": region";
        } else if constexpr (std::is_same_v<V, it::Item::Body>) {
          return part.part_name(v.key);
        } else if constexpr (std::is_same_v<V, it::Item::SketchEntity>) {
          return display_name(part, v.entity.sketch) + ": " + entity_word(part, v.entity);
        } else if constexpr (std::is_same_v<V, it::Item::Parameter>) {
          return v.name;
        } else if constexpr (std::is_same_v<V, it::Item::Axis>) {
          static constexpr std::array<std::string_view, 3> letters{"X", "Y", "Z"};
          // The remainder keeps the index inside the three letters whatever value the axis holds.
          return std::string(letters[static_cast<std::size_t>(v.axis.value) % 3]) + " axis";
        } else {
          return std::nullopt;
        }
      },
      item.value);
}

// Labels a pick against the model as it stood before the given feature, for references that the
// feature itself consumes or changes. Items other than picks, and unknown features, give nothing.
std::optional<std::string> DesignDoc::label_before(std::uint64_t feature, const it::Item& item) {
  const auto* pick = std::get_if<it::Item::Pick>(&item.value);
  if (pick == nullptr) return std::nullopt;
  // Rolling back and rebuilding a whole copy is costly, so the result is kept and reused while
  // both the document generation and the feature stay the same.
  if (!rolled_back || rolled_back->generation != doc.generation || rolled_back->feature != feature) {
    const auto at = doc.part.state.find(feature);
    if (!at) return std::nullopt;
    Part copy = doc.part;
    // The rollback is the feature's own index, which leaves it out: for index 4, features 0 to 3
    // are active. The work is done on a copy, so the open design is not rolled back.
    copy.set_rollback(*at);
    copy.rebuild_with({});
    rolled_back = RolledBack{doc.generation, feature, std::make_shared<const Part>(std::move(copy))};
  }
  return pick_label(*rolled_back->part, pick->pick);
}

// Explains why the edited command cannot be made as it stands. A preview of this same command on
// this same part revision answers from its stored outcome; otherwise the command is tried against
// the part, provided that is fully built.
std::optional<std::string> DesignDoc::problem_of(const command::Command& command) const {
  const Part& part = doc.part;
  if (previewed && *previewed == command && previewed_at == part.revision) {
    std::optional<std::string> failure;
    std::optional<std::string> cut;
    // The shown result counts only if it was made from the feature now being previewed; one left
    // from earlier input would report a failure that no longer applies.
    if (shown && preview_feature && shown->feature == *preview_feature) {
      if (const auto* failed = std::get_if<ombric_core::preview::Failure>(&shown->result)) {
        std::string_view line = failed->message;
        // Just the first line of the kernel message is used, and a carriage return left by a CRLF
        // line end is removed too.
        line = line.substr(0, line.find('\n'));
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        failure = plain(by_part(part, std::string(line), failed->refs));
      }
      const auto* change = std::get_if<std::shared_ptr<const ombric_core::preview::Change>>(&shown->result);
      if (shown->feature.kind.choice("mode") == std::optional<std::string_view>("cut") && change != nullptr &&
          *change && (*change)->removed.face_ranges.size() <= 2) {
        cut = std::string(CUT_REMOVES_NOTHING);
      }
    }
    // The stored problem comes before the kernel failure, and that before the empty-cut notice.
    // When none is set the result is empty, and the command is not tried again.
    if (problem) return problem;
    if (failure) return failure;
    return cut;
  }
  if (!facts::fully_built(part)) return std::nullopt;
  auto made = command.feature(part);
  if (!made) return std::move(made.error());
  return std::nullopt;
}

std::optional<Arrow> Shown::arrow_of(const ombric_part::feature::Feature& feature, Vec3 normal, const BBox& box) {
  const auto* extrude = feature.kind.as<ombric_part::feature::FeatureKind::ExtrudeEnds>();
  if (extrude == nullptr) return std::nullopt;
  const auto* blind = std::get_if<ombric_part::feature::Extent::Blind>(&extrude->forward.kind);
  if (blind == nullptr) return std::nullopt;
  const double d = blind->distance;
  // A negative distance and the reverse flag each flip the direction, so both together cancel: -5
  // with reverse points along the normal again. signbit also counts -0.0 as negative.
  const double sign = (std::signbit(d) ? -1.0 : 1.0) * (extrude->reverse ? -1.0 : 1.0);
  const Vec3 dir = normal * sign;
  // Half the box's extent measured along the direction, so centre + dir * h lies on the box's far
  // side. For a box from z = 0 to 10 and a direction of +z, h is 5 and the arrow sits at z = 10.
  const double h = (std::abs(dir.x * (box.max.x - box.min.x)) + std::abs(dir.y * (box.max.y - box.min.y)) +
                    std::abs(dir.z * (box.max.z - box.min.z))) /
                   2.0;
  const Vec3 centre = (box.min + box.max) * 0.5;
  return Arrow{centre + dir * h, dir, std::abs(d)};
}

// Projects the box corners onto the plane through the arrow's start, one length back from its tip.
// The projection relies on a direction of unit length. With the direction along a box axis, the
// eight results are four points, each given twice.
std::vector<Vec3> Shown::base_of(const Arrow& arrow, const BBox& box) {
  const Vec3 origin = arrow.at - arrow.direction * arrow.length;
  std::vector<Vec3> corners;
  corners.reserve(8);
  for (int k = 0; k < 8; ++k) {
    // The three low bits of k choose max or min for x, y and z, so 0 to 7 visits each corner once;
    // k = 5 takes max x, min y, max z.
    const Vec3 c{(k & 1) != 0 ? box.max.x : box.min.x, (k & 2) != 0 ? box.max.y : box.min.y,
                 (k & 4) != 0 ? box.max.z : box.min.z};
    corners.push_back(c - arrow.direction * arrow.direction.dot(c - origin));
  }
  return corners;
}

namespace {

// The sketch normal and the previewed box of a shown extrude.
std::optional<std::pair<Vec3, BBox>> arrow_inputs(const Shown& shown, const Part& part) {
  const auto* change = std::get_if<std::shared_ptr<const ombric_core::preview::Change>>(&shown.result);
  if (change == nullptr || !*change) return std::nullopt;
  const auto* extrude = shown.feature.kind.as<ombric_part::feature::FeatureKind::ExtrudeEnds>();
  if (extrude == nullptr) return std::nullopt;
  const auto at = part.state.find(extrude->sketch);
  // The results can be fewer than the features while a rebuild is unfinished, so the index is
  // checked before the sketch's plane is read.
  if (!at || *at >= part.results.size()) return std::nullopt;
  if (part.state.features[*at].kind.as<ombric_part::feature::FeatureKind::Sketch>() == nullptr) return std::nullopt;
  const auto& plane = part.results[*at].plane;
  if (!plane) return std::nullopt;
  const auto box = preview_box(**change);
  if (!box) return std::nullopt;
  return std::pair{plane->z, *box};
}

}  // namespace

std::optional<Arrow> Shown::arrow(const Part& part) const {
  const auto inputs = arrow_inputs(*this, part);
  if (!inputs) return std::nullopt;
  return arrow_of(feature, inputs->first, inputs->second);
}

std::vector<Vec3> Shown::base(const Part& part) const {
  const auto inputs = arrow_inputs(*this, part);
  if (!inputs) return {};
  const auto a = arrow_of(feature, inputs->first, inputs->second);
  if (!a) return {};
  return base_of(*a, inputs->second);
}

}  // namespace tarnel_fe::engine::design
