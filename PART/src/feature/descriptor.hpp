// One descriptor per feature kind: `fields(kind, visitor)` lists each field of the kind once, under the
// name the schema gives it. The generic slots, the reference walk and the schema-driven picks, choices and
// toggles are visitors over it; a kind without a descriptor does not compile.
//
// A descriptor calls on the visitor, for what the kind holds in its current state:
//   number(name, unit, double&)   a real number slot
//   count(name, uint64&)          a whole-number slot
//   pick(name, field&)            a pick slot and the field it stores into (`Line` for an origin and axis)
//   choice(name, Choice)          a choice, through one of the `Choice` adapters below
//   toggle(name, Toggle)          a toggle, through one of the `Toggle` adapters below
//   flag(name, bool&)             a boolean the schema shows through a choice or not at all; read as a
//                                 toggle of its name
//   held(field&)                  references the kind holds outside its pick slots
// Numbers and counts come in slot order and picks and held references in reference-walk order; other
// fields the schema does not name are left out. Descriptors run on mutable kinds only: visitors that
// read through a const kind cast it and write nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "ombric_part/feature/kind.hpp"

namespace ombric_part::feature::descriptor {

using FK = FeatureKind;
using HoleSpec = FK::HoleSpec;

// The origin and axis of a circular pattern, filled by one line pick.
struct Line {
  Vec3* origin = nullptr;
  Vec3* direction = nullptr;
};

// Choices. `Named` stores a word of a named enumeration; the others tie one word to several fields.
template <class E>
struct Named {
  // Points at the enumeration field inside the kind, so a visitor can read the word or store a new
  // one in place. The adapter owns nothing and must not outlive the kind.
  E* value;
};
struct Shape {  // "thin" while the optional wall is set
  std::optional<ThinWall>* thin;
};
// Carries no pointer: ThinExtrude keeps its side and thickness as plain fields, so there is no
// optional wall to set or clear.
struct AlwaysThin {};  // the thin extrude's shape
struct WallSide {      // the side of the optional wall; nothing without one
  std::optional<ThinWall>* thin;
};
struct Forward {  // the first end, or "mid_plane" while symmetric
  Extent* forward;
  std::optional<Extent>* backward;
  bool* symmetric;
};
struct Backward {
  std::optional<Extent>* backward;
};
struct LoftEndWord {
  LoftEnd* end;
};
struct HoleEnd {
  // HoleEnd and HoleType point at the same spec, so a change through one is seen by the other; the
  // wrapper type alone tells a visitor which word is meant.
  HoleSpec* spec;
};
struct HoleType {
  HoleSpec* spec;
};
struct ChamferType {
  ChamferOther* other;
};
struct MotionWord {
  // Assigning another motion destroys the alternative held before, with the direction, axis or
  // plane in it. References a visitor kept from an earlier pick or number call then dangle, so the
  // kind has to be described again.
  Motion* motion;
};

using Choice =
    std::variant<std::monostate, Named<Mode>, Named<WrapKind>, Named<ThinSide>, Named<FillLayout>, Named<FlangeMeasure>,
                 Named<Joint>, Named<GapClose>, Named<Keep>, Named<ScaleCentre>, Shape, AlwaysThin, WallSide, Forward,
                 Backward, LoftEndWord, HoleEnd, HoleType, ChamferType, MotionWord>;

// Toggles. `Present` is on while the optional value is set; turning it on sets a blank value.
struct Flag {
  bool* value;
};
template <class T>
struct Present {
  // Clearing the optional also removes the number slots that a descriptor lists behind a test of
  // it. The descriptors offer the toggle whether or not the value is set, or it could not be
  // turned back on.
  std::optional<T>* value;
};
struct DraftOutward {  // the taper's direction; nothing without a taper
  std::optional<Taper>* taper;
};

using Toggle = std::variant<std::monostate, Flag, Present<Extent>, Present<double>, Present<Taper>,
                            Present<std::pair<double, double>>, Present<HoleRow>, Present<HoleSlot>, DraftOutward>;

// A visitor base that ignores every entry; visitors hide the members they need.
struct Ignore {
  // None of these members is virtual. The descriptors are templates over the visitor's real type,
  // so a derived visitor's member hides the one of the same name here; a visitor passed as Ignore&
  // would reach these empty bodies instead.
  void number(std::string_view, Unit, double&) {}
  void count(std::string_view, std::uint64_t&) {}
  // The forwarding reference takes the fields, which arrive as lvalues, as well as the temporary
  // Line of a circular pattern, which a plain T& would refuse.
  template <class T>
  void pick(std::string_view, T&&) {}
  // Adapters are built in the call itself, so they bind by const reference. Their pointers still
  // lead to mutable fields, and a visitor can write through those.
  template <class C>
  void choice(std::string_view, const C&) {}
  template <class T>
  void toggle(std::string_view, const T&) {}
  void flag(std::string_view, bool&) {}
  template <class T>
  void held(T&) {}
};

inline constexpr Unit L = Unit::Length;
// Angle slots hold radians: a quarter turn stands in the field as about 1.5708, not as 90.
inline constexpr Unit A = Unit::Radians;
inline constexpr Unit R = Unit::Ratio;

// Shared pieces.

// The slots of an extrude's two ends and its taper, in this order.
template <class V>
void end_numbers(Extent& forward, std::optional<Extent>& backward, std::optional<Taper>& taper, V& v) {
  // The slot name follows the extent's current alternative: a blind end gives distance, an offset
  // end gives offset, and another sort gives no number. A blind first end, an offset second end
  // and a taper make distance, offset2, draft_angle; without the second end it is distance,
  // draft_angle.
  if (auto* b = std::get_if<Extent::Blind>(&forward.kind))
    v.number("distance", L, b->distance);
  else if (auto* o = std::get_if<Extent::OffsetFrom>(&forward.kind))
    v.number("offset", L, o->offset);
  if (backward) {
    if (auto* b = std::get_if<Extent::Blind>(&backward->kind))
      v.number("distance2", L, b->distance);
    else if (auto* o = std::get_if<Extent::OffsetFrom>(&backward->kind))
      v.number("offset2", L, o->offset);
  }
  if (taper) v.number("draft_angle", A, taper->angle);
}

// The picks of the two ends; the second end's faces up to which it runs have no slot.
template <class V>
void end_picks(Extent& forward, std::optional<Extent>& backward, V& v) {
  // Each end gives at most one reference. A variant holds one alternative, so the order of the
  // tests does not matter, and a blind end passes through them without a call.
  if (auto* e = std::get_if<Extent::UpToVertex>(&forward.kind))
    v.pick("vertex", e->vertex);
  else if (auto* o = std::get_if<Extent::OffsetFrom>(&forward.kind))
    v.pick("offset_face", o->face);
  else if (auto* b = std::get_if<Extent::UpToBody>(&forward.kind))
    v.pick("body", b->face);
  else if (auto* f = std::get_if<Extent::UpToFace>(&forward.kind))
    v.pick("face", f->face);
  // The second end comes after the first to keep the order of the reference walk. Where it runs up
  // to a body or face it goes to held, so the walk still meets a reference that has no slot.
  if (!backward) return;
  if (auto* e = std::get_if<Extent::UpToVertex>(&backward->kind))
    v.pick("vertex2", e->vertex);
  else if (auto* o = std::get_if<Extent::OffsetFrom>(&backward->kind))
    v.pick("offset_face2", o->face);
  else if (auto* b = std::get_if<Extent::UpToBody>(&backward->kind))
    v.held(b->face);
  else if (auto* f = std::get_if<Extent::UpToFace>(&backward->kind))
    v.held(f->face);
}

// The ends, wall side, taper and direction of the current extrude and the thin one.
template <class V, class K>
void extrude_ends(K& k, V& v) {
  // K is ExtrudeEnds or ThinExtrude, and both have to keep these member names, as the template
  // binds to them directly. end_numbers runs last so that the callers can append their own slots,
  // such as thickness, after the taper's.
  v.pick("sketch", k.sketch);
  v.pick("regions", k.regions);
  end_picks(k.forward, k.backward, v);
  v.choice("forward", Forward{&k.forward, &k.backward, &k.symmetric});
  // The second end's word exists only while there is such an end; the direction2 toggle below is
  // offered regardless, since it is what sets the end.
  if (k.backward) v.choice("backward", Backward{&k.backward});
  v.choice("mode", Named<Mode>{&k.mode});
  v.toggle("reverse", Flag{&k.reverse});
  v.toggle("direction2", Present<Extent>{&k.backward});
  v.toggle("draft", Present<Taper>{&k.taper});
  v.toggle("draft_outward", DraftOutward{&k.taper});
  // The schema shows symmetric as the mid_plane word of the forward choice, so it goes out as a
  // flag and not as a toggle.
  v.flag("symmetric", k.symmetric);
  end_numbers(k.forward, k.backward, k.taper, v);
}

// Linear and circular layouts; a mirror's plane belongs to the feature pattern alone.
template <class V>
void pattern_layout(Pattern& pattern, V& v) {
  // A linear layout gives spacing and count, a circular one angle and count, with count as the
  // shared name. A mirror passes through without a call, which leaves its plane to the caller.
  if (auto* l = std::get_if<Pattern::Linear>(&pattern.kind)) {
    v.pick("direction", l->direction);
    v.number("spacing", L, l->spacing);
    v.count("count", l->count);
  } else if (auto* c = std::get_if<Pattern::Circular>(&pattern.kind)) {
    v.pick("axis", Line{&c->origin, &c->axis});
    v.number("angle", A, c->angle);
    v.count("count", c->count);
  }
}

// Shared by Hole and SketchHole, which list their own picks first. diameter is there for either,
// depth just for a blind hole, so a hole with another sort of end has a single number here.
template <class V>
void hole_spec(HoleSpec& spec, V& v) {
  v.choice("type", HoleType{&spec});
  v.choice("end", HoleEnd{&spec});
  v.number("diameter", L, spec.diameter);
  if (auto* b = std::get_if<cadkernel::ops::features::HoleDepth::Blind>(&spec.depth.kind))
    v.number("depth", L, b->depth);
}

// The caller passes the slot name because the start and the end share this code. An end that is
// neither Normal nor Along has no weight and adds no slot, so a plain start with a normal end
// leaves end_weight as the sole weight.
template <class V>
void loft_end_weight(std::string_view name, LoftEnd& end, V& v) {
  if (auto* n = std::get_if<LoftEnd::Normal>(&end.kind))
    v.number(name, R, n->weight);
  else if (auto* a = std::get_if<LoftEnd::Along>(&end.kind))
    v.number(name, R, a->weight);
}

// Common to the modelled and the cosmetic thread. Both toggles are listed even while their values
// are unset, but a number slot needs a value: a custom length alone gives one number, length.
template <class V, class K>
void thread(K& k, V& v) {
  v.pick("edge", k.edge);
  v.toggle("custom_pitch", Present<double>{&k.pitch});
  v.toggle("custom_length", Present<double>{&k.length});
  if (k.pitch) v.number("pitch", L, *k.pitch);
  if (k.length) v.number("length", L, *k.length);
}

// The descriptors, in variant order.

template <class V>
void fields(FK::Sketch& k, V& v) {
  v.pick("placement", k.placement);
}
// The empty body still has to exist, as describe compiles a call for every alternative of the
// variant. It states that the kind has nothing to offer a visitor.
template <class V>
void fields(FK::Derived&, V&) {}
template <class V>
void fields(FK::PlaneThrough& k, V& v) {
  v.pick("points", k.points);
}
template <class V>
void fields(FK::PointPattern& k, V& v) {
  v.pick("seeds", k.seeds);
  v.pick("sketch", k.sketch);
}
template <class V>
void fields(FK::TablePattern& k, V& v) {
  v.pick("seeds", k.seeds);
  v.pick("plane", k.plane);
}
template <class V>
void fields(FK::CurvePattern& k, V& v) {
  v.pick("seeds", k.seeds);
  v.pick("path", k.path);
  v.count("count", k.count);
}
template <class V>
void fields(FK::GridPattern& k, V& v) {
  // Call order is slot order: the first direction's spacing and count, then the second's. A slot
  // added in the middle shifts the ones behind it.
  v.pick("seeds", k.seeds);
  v.pick("direction", k.first.direction);
  v.pick("direction2", k.second.direction);
  v.number("spacing", L, k.first.spacing);
  v.count("count", k.first.count);
  v.number("spacing2", L, k.second.spacing);
  v.count("count2", k.second.count);
}
template <class V>
void fields(FK::FillPattern& k, V& v) {
  v.pick("seeds", k.seeds);
  v.pick("sketch", k.sketch);
  v.pick("region", k.region);
  v.choice("layout", Named<FillLayout>{&k.layout});
  v.number("spacing", L, k.spacing);
  v.number("angle", A, k.angle);
  v.number("margin", L, k.margin);
}
template <class V>
void fields(FK::VariablePattern& k, V& v) {
  v.pick("seeds", k.seeds);
  // The rows fill no pick slot, yet the references in them must reach the reference walk, hence
  // held.
  v.held(k.rows);
}
template <class V>
void fields(FK::ModelledThread& k, V& v) {
  thread(k, v);
  v.toggle("left_hand", Flag{&k.left_hand});
  v.toggle("chamfer", Flag{&k.chamfer});
}
template <class V>
void fields(FK::BaseFlange& k, V& v) {
  v.pick("sketch", k.sketch);
  v.pick("region", k.region);
  v.toggle("reverse", Flag{&k.reverse});
  v.number("thickness", L, k.thickness);
  v.number("bend_radius", L, k.bend_radius);
  v.number("k_factor", R, k.k_factor);
}
template <class V>
void fields(FK::EdgeFlange& k, V& v) {
  v.pick("edge", k.edge);
  v.choice("measure", Named<FlangeMeasure>{&k.measure});
  v.toggle("relief", Flag{&k.relief});
  v.number("angle", A, k.angle);
  v.number("length", L, k.length);
  v.number("inset", L, k.inset);
}
template <class V>
void fields(FK::SketchedBend& k, V& v) {
  v.pick("sketch", k.sketch);
  v.toggle("up", Flag{&k.up});
  v.toggle("flip", Flag{&k.flip});
  v.number("angle", A, k.angle);
}
template <class V>
void fields(FK::Hem& k, V& v) {
  v.pick("edge", k.edge);
  v.number("length", L, k.length);
  v.number("gap", L, k.gap);
}
template <class V>
void fields(FK::Jog& k, V& v) {
  v.pick("sketch", k.sketch);
  v.toggle("up", Flag{&k.up});
  v.toggle("flip", Flag{&k.flip});
  v.number("offset", L, k.offset);
  v.number("angle", A, k.angle);
}
template <class V>
void fields(FK::PrintSplit& k, V& v) {
  v.pick("plane", k.plane);
  v.choice("joint", Named<Joint>{&k.joint});
  v.number("pin_diameter", L, k.pin_diameter);
  v.number("pin_length", L, k.pin_length);
  v.number("clearance", L, k.clearance);
  // Numbers and counts share one slot order, so this whole number has to stay between clearance
  // and pitch.
  v.count("cuts", k.cuts);
  v.number("pitch", L, k.pitch);
}
template <class V>
void fields(FK::Chamfer& k, V& v) {
  v.pick("edges", k.edges);
  v.choice("type", ChamferType{&k.other});
  v.toggle("flip", Flag{&k.flip});
  v.number("distance", L, k.distance);
  // The second slot depends on the type: an angle chamfer has distance and angle, a two-distance
  // one distance and distance2, and another sort distance alone.
  if (auto* a = std::get_if<ChamferOther::Angle>(&k.other.kind))
    v.number("angle", A, a->angle);
  else if (auto* d = std::get_if<ChamferOther::Distance>(&k.other.kind))
    v.number("distance2", L, d->distance);
}
template <class V>
void fields(FK::VertexChamfer& k, V& v) {
  v.pick("vertex", k.vertex);
  // The two extra distances live in one optional pair, so they come and go together: one number
  // slot while the toggle is off, three while it is on.
  v.toggle("unequal", Present<std::pair<double, double>>{&k.others});
  v.number("distance", L, k.distance);
  if (k.others) {
    v.number("distance2", L, k.others->first);
    v.number("distance3", L, k.others->second);
  }
}
template <class V>
void fields(FK::Scale& k, V& v) {
  v.pick("bodies", k.bodies);
  v.choice("about", Named<ScaleCentre>{&k.about});
  v.number("factor", R, k.factor);
}
template <class V>
void fields(FK::MoveBody& k, V& v) {
  v.pick("bodies", k.bodies);
  v.choice("motion", MotionWord{&k.motion});
  v.toggle("copy", Flag{&k.copy});
  // A translation gives a direction and a distance, a rotation an axis and an angle, a mirror a
  // plane and no number. The test runs after the choice call, so a visitor that changes the motion
  // there is then shown the slots of the new one.
  if (auto* t = std::get_if<Motion::Translate>(&k.motion.kind)) {
    v.pick("direction", t->direction);
    v.number("distance", L, t->distance);
  } else if (auto* r = std::get_if<Motion::Rotate>(&k.motion.kind)) {
    v.pick("axis", r->axis);
    v.number("angle", A, r->angle);
  } else if (auto* m = std::get_if<Motion::Mirror>(&k.motion.kind)) {
    v.pick("plane", m->plane);
  }
}
template <class V>
void fields(FK::BodyPattern& k, V& v) {
  v.pick("bodies", k.bodies);
  pattern_layout(k.pattern, v);
}
template <class V>
void fields(FK::Rib& k, V& v) {
  v.pick("sketch", k.sketch);
  v.toggle("flip", Flag{&k.flip});
  v.number("thickness", L, k.thickness);
  v.number("draft", A, k.draft);
}
template <class V>
void fields(FK::Helix& k, V& v) {
  v.pick("axis", k.axis);
  v.toggle("left_hand", Flag{&k.left_hand});
  v.number("radius", L, k.radius);
  v.number("pitch", L, k.pitch);
  v.number("turns", R, k.turns);
}
template <class V>
void fields(FK::Sketch3D& k, V& v) {
  v.held(k.links);
}
template <class V>
void fields(FK::CosmeticThread& k, V& v) {
  thread(k, v);
}
template <class V>
void fields(FK::RevolveEnds& k, V& v) {
  v.pick("sketch", k.sketch);
  v.pick("region", k.region);
  v.pick("axis", k.axis);
  v.choice("shape", Shape{&k.thin});
  v.choice("mode", Named<Mode>{&k.mode});
  v.choice("thin_side", WallSide{&k.thin});
  v.toggle("symmetric", Flag{&k.symmetric});
  // direction2 means a second extent in the extrudes but a bare angle here, so a visitor has to go
  // by the adapter's type and not by the name alone.
  v.toggle("direction2", Present<double>{&k.angle2});
  v.number("angle", A, k.angle);
  // Optional values are read behind their own test. With both set the slots are angle, angle2,
  // thickness; a thin revolve with one angle has angle, thickness.
  if (k.angle2) v.number("angle2", A, *k.angle2);
  if (k.thin) v.number("thickness", L, k.thin->thickness);
}
template <class V>
void fields(FK::ShellMulti& k, V& v) {
  v.pick("open", k.open);
  v.pick("faces", k.faces);
  v.toggle("outward", Flag{&k.outward});
  v.number("thickness", L, k.thickness);
}
template <class V>
void fields(FK::PlaneAngled& k, V& v) {
  v.pick("base", k.base);
  v.pick("axis", k.axis);
  v.number("angle", A, k.angle);
}
template <class V>
void fields(FK::PlaneMid& k, V& v) {
  v.pick("first", k.first);
  v.pick("second", k.second);
}
template <class V>
void fields(FK::PlaneTangent& k, V& v) {
  v.pick("face", k.face);
  v.pick("parallel", k.parallel);
  v.toggle("flip", Flag{&k.flip});
}
template <class V>
void fields(FK::CoordinateSystem& k, V& v) {
  v.pick("origin", k.origin);
  v.pick("z", k.z);
  v.pick("x", k.x);
}
template <class V>
void fields(FK::PathPlane& k, V& v) {
  v.pick("path", k.path);
  v.toggle("at_end", Flag{&k.at_end});
}
template <class V>
void fields(FK::PlaneNormal& k, V& v) {
  v.pick("edge", k.edge);
  v.pick("at", k.at);
}
template <class V>
void fields(FK::PlaneParallel& k, V& v) {
  v.pick("parallel", k.parallel);
  v.pick("through", k.through);
}
template <class V>
void fields(FK::Axis& k, V& v) {
  v.pick("through", k.through);
}
template <class V>
void fields(FK::Point& k, V& v) {
  v.pick("at", k.at);
}
template <class V>
void fields(FK::Combine& k, V& v) {
  v.pick("target", k.target);
  v.pick("tools", k.tools);
  v.choice("mode", Named<Mode>{&k.mode});
}
template <class V>
void fields(FK::Indent& k, V& v) {
  v.pick("target", k.target);
  v.pick("tool", k.tool);
  v.number("clearance", L, k.clearance);
}
template <class V>
void fields(FK::DeleteBody& k, V& v) {
  v.pick("bodies", k.bodies);
  v.toggle("keep", Flag{&k.keep});
}
template <class V>
void fields(FK::Import&, V&) {}
template <class V>
void fields(FK::Datum& k, V& v) {
  v.pick("base", k.base);
  v.number("offset", L, k.offset);
}
template <class V>
void fields(FK::ExtrudeEnds& k, V& v) {
  // The shared part closes with the end numbers, so thickness and twist come last: a blind,
  // drafted, thin and twisted extrude has distance, draft_angle, thickness, twist.
  extrude_ends(k, v);
  v.choice("shape", Shape{&k.thin});
  v.choice("thin_side", WallSide{&k.thin});
  v.toggle("twisted", Present<double>{&k.twist});
  if (k.thin) v.number("thickness", L, k.thin->thickness);
  if (k.twist) v.number("twist", A, *k.twist);
}
template <class V>
void fields(FK::ThinExtrude& k, V& v) {
  extrude_ends(k, v);
  v.choice("shape", AlwaysThin{});
  v.choice("thin_side", Named<ThinSide>{&k.side});
  v.number("thickness", L, k.thickness);
}
template <class V>
void fields(FK::Extrude& k, V& v) {
  v.pick("sketch", k.sketch);
  v.pick("regions", k.regions);
  v.choice("mode", Named<Mode>{&k.mode});
  v.number("distance", L, k.distance);
}
template <class V>
void fields(FK::TwistExtrude& k, V& v) {
  v.pick("sketch", k.sketch);
  // The slot is named regions as in the other solid extrudes, although the field is region;
  // visitors are given the slot name, so the two need not agree.
  v.pick("regions", k.region);
  v.choice("mode", Named<Mode>{&k.mode});
  v.number("distance", L, k.distance);
  v.number("twist", A, k.twist);
}
template <class V>
void fields(FK::Revolve& k, V& v) {
  v.pick("sketch", k.sketch);
  v.pick("region", k.region);
  v.pick("axis", k.axis);
  v.choice("mode", Named<Mode>{&k.mode});
  v.number("angle", A, k.angle);
}
template <class V>
void fields(FK::Pattern& k, V& v) {
  v.pick("seeds", k.seeds);
  // FK::Pattern is the feature kind, while the unqualified Pattern is the layout it holds. The
  // mirror plane is picked here because pattern_layout skips mirrors, so no layout is listed
  // twice.
  if (auto* m = std::get_if<Pattern::Mirror>(&k.pattern.kind)) v.pick("plane", m->plane);
  pattern_layout(k.pattern, v);
}
template <class V>
void fields(FK::ExtrudeUpTo& k, V& v) {
  v.pick("sketch", k.sketch);
  v.pick("regions", k.regions);
  v.pick("face", k.target);
  v.choice("mode", Named<Mode>{&k.mode});
}
template <class V>
void fields(FK::Blend& k, V& v) {
  v.pick("edges", k.edges);
  v.number("size", L, k.size);
}
template <class V>
void fields(FK::Hole& k, V& v) {
  v.pick("placement", k.placement);
  v.held(k.up_to);
  v.flag("reverse", k.reverse);
  hole_spec(k.spec, v);
}
template <class V>
void fields(FK::Split& k, V& v) {
  v.pick("plane", k.plane);
  v.choice("keep", Named<Keep>{&k.keep});
}
template <class V>
void fields(FK::SketchHole& k, V& v) {
  v.pick("sketch", k.sketch);
  v.held(k.up_to);
  v.flag("reverse", k.reverse);
  v.toggle("row", Present<HoleRow>{&k.row});
  v.toggle("slot", Present<HoleSlot>{&k.slot});
  hole_spec(k.spec, v);
  // The row's and the slot's numbers follow the hole's own. A blind hole with a row and no slot
  // has diameter, depth, count, spacing, angle. The slot_ prefix keeps the two angles apart when
  // both are set.
  if (k.row) {
    v.count("count", k.row->count);
    v.number("spacing", L, k.row->spacing);
    v.number("angle", A, k.row->angle);
  }
  if (k.slot) {
    v.number("slot_length", L, k.slot->length);
    v.number("slot_angle", A, k.slot->angle);
  }
}
template <class V>
void fields(FK::Wrap& k, V& v) {
  v.pick("sketch", k.sketch);
  v.pick("regions", k.regions);
  v.pick("face", k.face);
  v.choice("mode", Named<WrapKind>{&k.mode});
  v.number("depth", L, k.depth);
}
template <class V>
void fields(FK::LoftGuided& k, V& v) {
  v.pick("sections", k.sections);
  v.pick("guides", k.guides);
  v.pick("centreline", k.centreline);
  // A direction is picked just for an Along end, start before end to keep the walk order. An Along
  // start with a Normal end gives the pick start_direction and the numbers start_weight and
  // end_weight.
  if (auto* along = std::get_if<LoftEnd::Along>(&k.start.kind)) v.pick("start_direction", along->direction);
  if (auto* along = std::get_if<LoftEnd::Along>(&k.end.kind)) v.pick("end_direction", along->direction);
  v.choice("mode", Named<Mode>{&k.mode});
  v.choice("start", LoftEndWord{&k.start});
  v.choice("end", LoftEndWord{&k.end});
  loft_end_weight("start_weight", k.start, v);
  loft_end_weight("end_weight", k.end, v);
}
template <class V>
void fields(FK::Loft& k, V& v) {
  v.pick("sections", k.sections);
  v.choice("mode", Named<Mode>{&k.mode});
}
template <class V>
void fields(FK::Sweep& k, V& v) {
  v.pick("profile", k.profile);
  v.pick("path", k.path);
  v.choice("mode", Named<Mode>{&k.mode});
}
template <class V>
void fields(FK::AxisSweep& k, V& v) {
  v.pick("profile", k.profile);
  v.pick("path", k.path);
  v.pick("axis", k.axis);
  v.choice("mode", Named<Mode>{&k.mode});
}
template <class V>
void fields(FK::Shell& k, V& v) {
  v.pick("open", k.open);
  v.number("thickness", L, k.thickness);
}
template <class V>
void fields(FK::Offset& k, V& v) {
  v.pick("faces", k.faces);
  v.number("distance", L, k.distance);
}
template <class V>
void fields(FK::Draft& k, V& v) {
  v.pick("faces", k.faces);
  v.pick("neutral", k.neutral);
  v.number("angle", A, k.angle);
}
template <class V>
void fields(FK::MoveFace& k, V& v) {
  v.pick("face", k.face);
  // The translation is filled through a pick slot, so this kind has no number slot at all.
  v.pick("translation", k.translation);
}
template <class V>
void fields(FK::Dome& k, V& v) {
  v.pick("face", k.face);
  v.toggle("reverse", Flag{&k.reverse});
  v.toggle("elliptical", Flag{&k.elliptical});
  v.number("height", L, k.height);
}
template <class V>
void fields(FK::FullRound& k, V& v) {
  v.pick("side1", k.side1);
  v.pick("centre", k.centre);
  v.pick("side2", k.side2);
}
template <class V>
void fields(FK::FaceFillet& k, V& v) {
  v.pick("faces_a", k.a);
  v.pick("faces_b", k.b);
  v.number("radius", L, k.radius);
}
template <class V>
void fields(FK::VariableFillet& k, V& v) {
  v.pick("edge", k.edge);
  v.pick("from", k.from);
  v.number("start", L, k.start);
  v.number("end", L, k.end);
}
template <class V>
void fields(FK::Teardrop& k, V& v) {
  v.pick("faces", k.faces);
  v.pick("up", k.up);
  v.number("angle", A, k.angle);
}
template <class V>
void fields(FK::PartingDraft& k, V& v) {
  v.pick("edges", k.edges);
  v.pick("pull", k.pull);
  v.toggle("other", Flag{&k.other});
  v.number("angle", A, k.angle);
}
template <class V>
void fields(FK::ReplaceFace& k, V& v) {
  v.pick("faces", k.faces);
  v.pick("with", k.with);
}
template <class V>
void fields(FK::DeleteFace& k, V& v) {
  v.pick("faces", k.faces);
  v.choice("close", Named<GapClose>{&k.close});
}
template <class V>
void fields(FK::PlanarSurface& k, V& v) {
  v.pick("sketch", k.sketch);
  v.pick("regions", k.regions);
}
template <class V>
void fields(FK::SurfaceExtrude& k, V& v) {
  v.pick("sketch", k.sketch);
  v.number("distance", L, k.distance);
}
template <class V>
void fields(FK::Sew& k, V& v) {
  v.pick("bodies", k.bodies);
}
template <class V>
void fields(FK::ThickenSheet& k, V& v) {
  v.pick("sheet", k.sheet);
  v.number("thickness", L, k.thickness);
}
template <class V>
void fields(FK::SurfaceRevolve& k, V& v) {
  v.pick("sketch", k.sketch);
  v.pick("axis", k.axis);
  v.number("angle", A, k.angle);
}
template <class V>
void fields(FK::SurfaceLoft& k, V& v) {
  v.pick("sections", k.sections);
}
template <class V>
void fields(FK::SurfaceSweep& k, V& v) {
  v.pick("profile", k.profile);
  v.pick("path", k.path);
}

// Runs the descriptor of the kind's current variant; a variant without one does not compile.
template <class V>
void describe(FK::Kind& value, V& v) {
  // The qualified name is looked up where this template is written, without argument-dependent
  // lookup, so an overload for a new kind has to be declared above this function. The lambda takes
  // the alternative by mutable reference, which lets visitors store into the kind.
  std::visit([&v](auto& k) { descriptor::fields(k, v); }, value);
}

// The first choice or toggle of the name in the kind's current state, or monostate; defined with the readers.
Choice find_choice(FK::Kind& value, std::string_view name);
// The adapters hold raw pointers into the kind, so value has to outlive the result. Monostate has
// to be handled too: a name can be missing in one state of a kind and present in another, as the
// backward choice is.
Toggle find_toggle(FK::Kind& value, std::string_view name);

}  // namespace ombric_part::feature::descriptor
