// Readers of the stored value syntaxes: planes, axes, connectors, end conditions, patterns, loft ends, hole
// settings, point lists, optional values and the skip lists of patterns.
#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

#include "ombric_part/storage.hpp"
#include "storage/split.hpp"

namespace ombric_part::storage {

namespace value_read {

using Words = std::span<const std::string_view>;

// Takes exactly three words, so callers slice their list first. A fourth word fails the read just
// as a missing one does, and one bad number drops the whole vector.
std::optional<feature::Vec3> three(Words words) {
  if (words.size() != 3) return std::nullopt;
  const auto x = finite(words[0]);
  const auto y = finite(words[1]);
  const auto z = finite(words[2]);
  if (!x || !y || !z) return std::nullopt;
  return feature::Vec3{*x, *y, *z};
}

ombric_sketch::plane::Vec3 sketch_vec(const feature::Vec3& v) { return {v.x, v.y, v.z}; }

feature::Vec3 vec_of(const std::array<double, 3>& a) { return {a[0], a[1], a[2]}; }

// The number of words the placement at the start of the list takes, for a placement followed by another.
std::optional<std::size_t> placement_length(Words words) {
  // The length counts the leading keyword. It is read off the form alone and may exceed the words
  // present, so the caller must compare it with the list before slicing.
  if (words.empty()) return std::nullopt;
  const auto first = words[0];
  if (first == "vertex") return 3;
  // The keyword plus four vectors of three numbers: 1 + 4 * 3 = 13.
  if (first == "basis") return 13;
  if (first == "datum") return 2;
  // After keyword, id and tag comes either "-" for no hint or three hint coordinates: "face 4 17
  // -" takes 4 words, "face 4 17 1 0 2" takes 6. The size is tested before words[3] is touched; a
  // list too short for that gets 6, which the caller's bounds check turns down.
  if (first == "face") return words.size() > 3 && words[3] == "-" ? 4 : 6;
  return std::nullopt;
}

// Every part of the word between separators read as a point.
std::optional<std::vector<feature::Vec2>> point_list(std::string_view word) {
  std::vector<feature::Vec2> out;
  // An empty word is a valid list of no points, not a failed read. A caller that needs at least
  // one point has to test for that itself, as hole() does.
  if (word.empty()) return out;
  for (const auto piece : split::pieces(word, ';')) {
    const auto xy = csv<2>(piece);
    if (!xy) return std::nullopt;
    out.push_back({(*xy)[0], (*xy)[1]});
  }
  return out;
}

}  // namespace value_read

using value_read::Words;

// The first word picks the form, and the word count must match it exactly, so trailing words make
// the read fail. Callers therefore put a placement last in their list or cut it out first. The
// counts here and in placement_length have to stay in step.
std::optional<feature::Placement> placement(Words words) {
  using P = feature::Placement;
  const std::size_t n = words.size();
  if (n == 0) return std::nullopt;
  const auto first = words[0];
  // The keyword plus three vectors: origin in words 1 to 3, normal in 4 to 6, x direction in 7 to
  // 9.
  if (first == "plane" && n == 10) {
    const auto origin = value_read::three(words.subspan(1, 3));
    const auto normal = value_read::three(words.subspan(4, 3));
    const auto x = value_read::three(words.subspan(7, 3));
    if (!origin || !normal || !x) return std::nullopt;
    auto made = ombric_sketch::plane::SketchPlane::new_(value_read::sketch_vec(*origin),
                                                        value_read::sketch_vec(*normal), value_read::sketch_vec(*x));
    // Numbers that parse can still be refused by the plane's constructor, and that also counts as
    // a failed read.
    if (!made) return std::nullopt;
    return P::Plane{*made};
  }
  // Ends in the same Plane kind as the form above, so the result no longer tells which of the two
  // syntaxes was read.
  if (first == "basis" && n == 13) {
    std::array<feature::Vec3, 4> v;
    for (std::size_t i = 0; i < 4; ++i) {
      // Vector i starts at word 1 + 3 * i: the first at word 1, the last at word 10, ending at
      // word 12, the last of the 13.
      const auto read = value_read::three(words.subspan(1 + 3 * i, 3));
      if (!read) return std::nullopt;
      v[i] = *read;
    }
    auto made = ombric_sketch::plane::SketchPlane::from_basis(
        value_read::sketch_vec(v[0]), value_read::sketch_vec(v[1]), value_read::sketch_vec(v[2]),
        value_read::sketch_vec(v[3]));
    if (!made) return std::nullopt;
    return P::Plane{*made};
  }
  if (first == "datum" && n == 2) {
    const auto id = parse<std::uint64_t>(words[1]);
    if (!id) return std::nullopt;
    return P::Datum{*id};
  }
  if (first == "face" && (n == 4 || n == 6)) {
    const auto id = parse<std::uint64_t>(words[1]);
    const auto tag = parse<std::uint64_t>(words[2]);
    if (!id || !tag) return std::nullopt;
    feature::FaceRef face{*id, *tag, std::nullopt};
    if (n == 4) {
      // Four words are only valid with "-" at the end. "face 4 17 9" is refused, not taken as part
      // of a hint.
      if (words[3] != "-") return std::nullopt;
    } else {
      face.hint = value_read::three(words.subspan(3, 3));
      // The hint is itself optional, so a failed read would look just like a face without one.
      // This test keeps the two apart.
      if (!face.hint) return std::nullopt;
    }
    return P::Face{face};
  }
  if (first == "vertex" && n == 3) {
    const auto vertex = faces_ref(words[1]);
    const auto parallel = parse<std::uint64_t>(words[2]);
    if (!vertex || !parallel) return std::nullopt;
    return P::Vertex{*vertex, *parallel};
  }
  return std::nullopt;
}

std::optional<interface::Connector> connector(Words words) {
  using C = interface::Connector;
  if (words.empty()) return std::nullopt;
  // Handled before the two-word check because a placement varies in length. "plane datum 7" drops
  // its first word and passes "datum 7" on to placement().
  if (words[0] == "plane") {
    auto plane = placement(words.subspan(1));
    if (!plane) return std::nullopt;
    return C::Plane{std::move(*plane)};
  }
  if (words.size() != 2) return std::nullopt;
  if (words[0] == "face") {
    // A reference that does not read falls through to the empty result at the end, the same as an
    // unknown keyword.
    if (auto face = face_ref(words[1])) return C::Face{*face};
  } else if (words[0] == "edge") {
    if (auto edge = edge_ref(words[1])) return C::Edge{*edge};
  } else if (words[0] == "vertex") {
    if (auto vertex = faces_ref(words[1])) return C::Vertex{*vertex};
  }
  return std::nullopt;
}

std::optional<feature::AxisRef> axis_ref(Words words) {
  using A = feature::AxisRef;
  const std::size_t n = words.size();
  if (n == 0) return std::nullopt;
  const auto first = words[0];
  if (first == "along") {
    // No count check is needed first: connector() refuses an empty list and checks the length of
    // each form.
    auto c = connector(words.subspan(1));
    if (!c) return std::nullopt;
    return A::Along{std::move(*c)};
  }
  if (first == "points" && n == 3) {
    const auto a = faces_ref(words[1]);
    const auto b = faces_ref(words[2]);
    if (!a || !b) return std::nullopt;
    return A::Points{*a, *b};
  }
  if (first == "planes" && n >= 2) {
    const auto rest = words.subspan(1);
    // Two placements follow each other with no separator, so the length of the first decides where
    // the second starts. In "planes datum 3 face 4 17 -" the rest has six words; "datum" takes 2
    // and the second placement gets the other four.
    const auto length = value_read::placement_length(rest);
    // Must come before the slices, since a subspan past the end is undefined. A length equal to
    // the size passes here and leaves an empty second list, which placement() refuses.
    if (!length || *length > rest.size()) return std::nullopt;
    auto a = placement(rest.subspan(0, *length));
    auto b = placement(rest.subspan(*length));
    if (!a || !b) return std::nullopt;
    return A::Planes{std::move(*a), std::move(*b)};
  }
  if (first == "datum" && n == 2) {
    const auto id = parse<std::uint64_t>(words[1]);
    if (!id) return std::nullopt;
    return A::Datum{*id};
  }
  // The reference comes before the placement because the placement runs to the end of the list.
  // Three words are the least that leave it something to read.
  if (first == "normal" && n >= 3) {
    auto plane = placement(words.subspan(2));
    const auto through = faces_ref(words[1]);
    if (!plane || !through) return std::nullopt;
    return A::Normal{std::move(*plane), *through};
  }
  return std::nullopt;
}

// Tries the bare keywords, then the forms with "=", and last a plain number as a blind distance. A
// known form whose value does not read fails at once and is not tried as a number.
std::optional<feature::Extent> extent(std::string_view word) {
  using E = feature::Extent;
  if (word == "next") return E::UpToNext{};
  if (word == "through") return E::ThroughAll{};
  // Only the first "=" separates the form from its value, so the value may contain another, as the
  // offset form does.
  if (const auto eq = word.find('='); eq != std::string_view::npos) {
    const auto form = word.substr(0, eq);
    const auto rest = word.substr(eq + 1);
    if (form == "body") {
      if (auto face = face_ref(rest)) return E::UpToBody{*face};
      return std::nullopt;
    }
    if (form == "face") {
      if (auto face = face_ref(rest)) return E::UpToFace{*face};
      return std::nullopt;
    }
    if (form == "vertex") {
      if (auto vertex = faces_ref(rest)) return E::UpToVertex{*vertex};
      return std::nullopt;
    }
    if (form == "offset") {
      // The distance stands before the second "=" and the face after it, as in offset=2.5=face.
      // The result takes them the other way round, face first.
      const auto second = rest.find('=');
      if (second == std::string_view::npos) return std::nullopt;
      const auto offset = finite(rest.substr(0, second));
      const auto face = face_ref(rest.substr(second + 1));
      if (!offset || !face) return std::nullopt;
      return E::OffsetFrom{*face, *offset};
    }
  }
  if (const auto distance = finite(word)) return E::Blind{*distance};
  return std::nullopt;
}

// Only the syntax is checked: a count of 0 or a zero direction is passed on as read.
std::optional<feature::Pattern> pattern(Words words) {
  using P = feature::Pattern;
  const std::size_t n = words.size();
  if (n == 0) return std::nullopt;
  if (words[0] == "linear" && n == 6) {
    const auto direction = value_read::three(words.subspan(1, 3));
    const auto spacing = finite(words[4]);
    const auto count = parse<std::uint64_t>(words[5]);
    if (!direction || !spacing || !count) return std::nullopt;
    return P::Linear{*direction, *spacing, *count};
  }
  // The count comes before the angle, and the total is 1 + 3 + 3 + 1 + 1 = 9 words.
  if (words[0] == "circular" && n == 9) {
    const auto origin = value_read::three(words.subspan(1, 3));
    const auto axis = value_read::three(words.subspan(4, 3));
    const auto count = parse<std::uint64_t>(words[7]);
    const auto angle = finite(words[8]);
    if (!origin || !axis || !count || !angle) return std::nullopt;
    return P::Circular{*origin, *axis, *count, *angle};
  }
  if (words[0] == "mirror") {
    auto plane = placement(words.subspan(1));
    if (!plane) return std::nullopt;
    return P::Mirror{std::move(*plane)};
  }
  return std::nullopt;
}

std::optional<feature::LoftEnd> loft_end(std::string_view word) {
  using L = feature::LoftEnd;
  const auto parts = split::pieces(word, ':');
  // A weight that does not read becomes 0, so the reader fails only on the form, the number of
  // parts or the direction.
  const auto weight = [](std::string_view w) { return finite(w).value_or(0.0); };
  if (parts.size() == 1 && parts[0] == "free") return L::Free{};
  if (parts.size() == 2 && parts[0] == "normal") return L::Normal{weight(parts[1])};
  if (parts.size() == 3 && parts[0] == "along") {
    const auto direction = csv<3>(parts[1]);
    if (!direction) return std::nullopt;
    return L::Along{value_read::vec_of(*direction), weight(parts[2])};
  }
  return std::nullopt;
}

// The six words are positional: diameter, depth or "through", tip angle, counterbore, countersink,
// thread. None can be left out, since later ones would shift.
std::optional<cadkernel::ops::features::HoleSpec> hole_spec(Words words) {
  namespace ops = cadkernel::ops::features;
  if (words.size() != 6) return std::nullopt;
  ops::HoleSpec spec;
  const auto diameter = finite(words[0]);
  if (!diameter) return std::nullopt;
  spec.diameter = *diameter;
  if (words[1] == "through") {
    spec.depth = ops::HoleDepth::ThroughAll{};
  } else {
    const auto depth = finite(words[1]);
    if (!depth) return std::nullopt;
    spec.depth = ops::HoleDepth::Blind{*depth};
  }
  const auto tip = optional(words[2], finite);
  const auto bore = optional(words[3], csv<2>);
  const auto sink = optional(words[4], csv<2>);
  const auto thread = optional(words[5], csv<3>);
  // Each of these has two layers. An empty outer value means the word did not read and fails the
  // whole spec; an empty inner one means the setting is absent, which is valid.
  if (!tip || !bore || !sink || !thread) return std::nullopt;
  spec.tip_angle = *tip;
  // The first star reaches the inner optional, the second the pair of numbers in it. Without the
  // test, an absent counterbore would be dereferenced.
  if (*bore) spec.counterbore = std::pair{(**bore)[0], (**bore)[1]};
  if (*sink) spec.countersink = std::pair{(**sink)[0], (**sink)[1]};
  spec.thread = *thread;
  return spec;
}

std::optional<feature::FeatureKind> hole(Words words) {
  // Six words of settings, one for the centres and at least one for the placement: 6 + 1 + 1 = 8.
  if (words.size() < 8) return std::nullopt;
  auto spec = hole_spec(words.subspan(0, 6));
  if (!spec) return std::nullopt;
  std::vector<feature::Vec2> centres;
  if (words[6] != "-") {
    auto read = value_read::point_list(words[6]);
    // "-" is the one way to write no centres; an empty word reads as an empty list and is refused
    // here.
    if (!read || read->empty()) return std::nullopt;
    centres = std::move(*read);
  }
  auto plane = placement(words.subspan(7));
  if (!plane) return std::nullopt;
  feature::FeatureKind::Hole h;
  h.placement = std::move(*plane);
  h.centers = std::move(centres);
  h.spec = *spec;
  return feature::FeatureKind(std::move(h));
}

std::optional<std::vector<feature::Vec2>> points(std::string_view word) { return value_read::point_list(word); }

// Reads the first two words and ignores any after them, unlike vec3, which needs an exact count.
std::optional<std::pair<double, double>> nums(Words words) {
  if (words.size() < 2) return std::nullopt;
  const auto a = finite(words[0]);
  const auto b = finite(words[1]);
  if (!a || !b) return std::nullopt;
  return std::pair{*a, *b};
}

std::optional<feature::Vec3> vec3(Words words) { return value_read::three(words); }

std::optional<feature::HoleRow> hole_row(std::string_view word) {
  const auto triple = csv<3>(word);
  if (!triple) return std::nullopt;
  // All three values arrive as real numbers, so the count has to be proved whole and in range: 3
  // passes, 2.5 and -1 do not.
  const double count = (*triple)[0];
  // Compared before converting: a count the real form cannot hold to the digit does not read.
  if (!(count >= 0.0 && count < feature::EXACT_COUNT_LIMIT) || std::trunc(count) != count) return std::nullopt;
  return feature::HoleRow{static_cast<std::uint64_t>(count), (*triple)[1], (*triple)[2]};
}

std::optional<feature::ThinWall> thin_wall(std::string_view word) {
  const auto colon = word.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto thickness = finite(word.substr(0, colon));
  const auto side = feature::parse<feature::ThinSide>(word.substr(colon + 1));
  if (!thickness || !side) return std::nullopt;
  return feature::ThinWall{*thickness, *side};
}

// The placement is packed into one word with "|" between its parts. Only the forms that give a
// plane outright are accepted: "datum|7" is a valid placement, yet yields nothing here.
std::optional<ombric_sketch::plane::SketchPlane> plane(std::string_view word) {
  auto read = placement(split::pieces(word, '|'));
  if (!read) return std::nullopt;
  const auto* p = std::get_if<feature::Placement::Plane>(&read->kind);
  if (p == nullptr) return std::nullopt;
  return p->plane;
}

// The pointer leads into the given kind, so it lasts only while that object lives and holds the
// same alternative. Null means this kind has no skip list, and callers must test for it.
std::vector<std::uint64_t>* skip_mut(feature::FeatureKind& kind) {
  return std::visit(
      [](auto& k) -> std::vector<std::uint64_t>* {
        // Decided at compile time for each alternative, so a new kind with a member called skip is
        // picked up without a change here. That member must be a vector of std::uint64_t, or the
        // return will not compile.
        if constexpr (requires { k.skip; })
          return &k.skip;
        else
          return nullptr;
      },
      kind.value);
}

}  // namespace ombric_part::storage
