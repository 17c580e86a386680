// The "PART 1" feature line: a table of kind words, each with its word count and the reader of its
// positional words, and the line read into a current feature with the body count of its blocks.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "ombric_part/storage.hpp"
#include "ombric_sketch/sketch3d/model.hpp"
#include "storage/hex.hpp"
#include "storage/split.hpp"

namespace ombric_part::storage {

namespace v1_read {

using K = feature::FeatureKind;
using Words = std::span<const std::string_view>;
using Got = std::optional<K>;

// As an upper word count this is the largest size there is, so the "too many words" test in kind()
// can never be true for it.
constexpr std::size_t ANY = std::numeric_limits<std::size_t>::max();

// A plain function with a fixed type, so it can be handed to helpers such as optional() as a
// reader.
std::optional<std::uint64_t> whole(std::string_view word) { return parse<std::uint64_t>(word); }

// The result has two layers: a "0" gives an engaged optional holding false. Callers' tests such as
// `!flip` therefore ask whether the word could be read, not whether the flag is off.
std::optional<bool> flag(std::string_view word) {
  if (word == "0") return false;
  if (word == "1") return true;
  return std::nullopt;
}

// Every word read by `read`; nothing as soon as one does not read. The list grows as words read, so its
// size never comes from the file.
template <class Read>
auto each(Words words, Read&& read)
    -> std::optional<std::vector<typename std::remove_cvref_t<decltype(read(std::string_view()))>::value_type>> {
  using T = typename std::remove_cvref_t<decltype(read(std::string_view()))>::value_type;
  // The element type is whatever the reader's optional holds. An empty run of words gives an empty
  // list, not a failure, so kinds that need at least one item must get that from their word count.
  std::vector<T> out;
  for (const auto word : words) {
    auto value = read(word);
    if (!value) return std::nullopt;
    out.push_back(std::move(*value));
  }
  return out;
}

// These three fix the reader for each(), so the kind readers below can read the tail of their
// words in one call.
std::optional<K::Faces> faces(Words words) { return each(words, face_ref); }
std::optional<K::Edges> edges(Words words) { return each(words, edge_ref); }
std::optional<K::Regions> regions(Words words) { return each(words, region::parse_key); }

std::optional<feature::Section> section_of(std::string_view word) {
  // Turns the pair from section() into the named type, so that it can serve as a reader for
  // each().
  auto read = section(word);
  if (!read) return std::nullopt;
  return feature::Section{read->first, std::move(read->second)};
}

// The words between lone "|" words; one group for a list without one.
std::vector<Words> groups(Words words) {
  // N bars give N + 1 groups, and two bars side by side give an empty group between them. At least
  // one group comes back even for no words, so callers compare the group count with the one they
  // need. The groups are views into the caller's words.
  std::vector<Words> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] != "|") continue;
    out.push_back(words.subspan(start, i - start));
    start = i + 1;
  }
  out.push_back(words.subspan(start));
  return out;
}

// A placement written as one word, its words joined by "|".
std::optional<feature::Placement> placement_word(std::string_view word) { return placement(split::pieces(word, '|')); }

// A line in the sketch plane from four numbers: origin x and y, then direction x and y.
std::optional<feature::Axis> sketch_axis(Words words) {
  // The caller must pass four words, as there is no size test here; the callers take them with
  // subspan inside a word count the table has already checked.
  const auto ox = finite(words[0]);
  const auto oy = finite(words[1]);
  const auto dx = finite(words[2]);
  const auto dy = finite(words[3]);
  if (!ox || !oy || !dx || !dy) return std::nullopt;
  return feature::Axis{{*ox, *oy}, {*dx, *dy}};
}

// A derived part's source hash: 1 to 16 hexadecimal digits, either case, after an optional "+".
std::optional<std::uint64_t> source_hash(std::string_view word) {
  // At most one plus sign is dropped; whatever follows is judged by hex::digits.
  if (word.starts_with('+')) word.remove_prefix(1);
  return hex::digits(word);
}

// The ends word of an extrude: "0", "1", "r" or "1r" (symmetric, reverse), then an optional "/" and the
// taper angle, trailing "o" letters making it outward.
struct Ends {
  // Belongs to the "1" at the front of the word.
  bool symmetric = false;
  // Belongs to the "r" at the end of the word's head, before any slash.
  bool reverse = false;
  // Stays empty when the word has no slash, which is different from a taper of zero.
  std::optional<feature::Taper> taper;
};
// "1r/5o" gives symmetric, reverse and a taper of 5 outward; "r" gives reverse alone with no
// taper.
std::optional<Ends> ends(std::string_view word) {
  const auto slash = word.find('/');
  const auto head = word.substr(0, slash);
  if (head != "0" && head != "1" && head != "r" && head != "1r") return std::nullopt;
  // Looking at the first and last letter is enough because the test above has narrowed the head to
  // four spellings; without it "10r" would pass as "1r".
  Ends out{head.starts_with('1'), head.ends_with('r'), std::nullopt};
  if (slash == std::string_view::npos) return out;
  std::string_view angle = word.substr(slash + 1);
  // The length before the letters are stripped is kept, so that a shorter angle afterwards shows
  // that at least one "o" was there. For "5o" it is 2 against 1.
  const std::size_t written = angle.size();
  while (angle.ends_with('o')) angle.remove_suffix(1);
  // A word such as "0/o" leaves an empty angle, which finite() refuses.
  const auto a = finite(angle);
  if (!a) return std::nullopt;
  out.taper = feature::Taper{*a, angle.size() < written};
  return out;
}

// "up…" and "…flip" of a bend or jog.
std::pair<bool, bool> bend_flags(std::string_view word) { return {word.starts_with("up"), word.ends_with("flip")}; }

// a + b + c, or nothing when the sum passes 64 bits.
std::optional<std::uint64_t> sum3(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();
  // The order matters: the first test shows that a + b fits, and only then does the second one
  // compute it. With a = MAX and b = 1, MAX - a is 0, so the sum is refused before anything wraps.
  if (b > MAX - a || c > MAX - (a + b)) return std::nullopt;
  return a + b + c;
}

// The words come from the tail of a move_body line, whose length the table does not bound closely,
// so this function checks sizes itself before indexing.
std::optional<feature::Motion> motion(Words w) {
  if (w.empty()) return std::nullopt;
  if (w[0] == "translate") {
    // The word itself, three numbers of direction and one distance make five.
    if (w.size() != 5) return std::nullopt;
    const auto direction = vec3(w.subspan(1, 3));
    const auto distance = finite(w[4]);
    if (!direction || !distance) return std::nullopt;
    return feature::Motion::Translate{*direction, *distance};
  }
  if (w[0] == "rotate") {
    // The word, the angle and at least one word of axis; the axis reader takes all that is left.
    if (w.size() < 3) return std::nullopt;
    const auto angle = finite(w[1]);
    auto axis = axis_ref(w.subspan(2));
    if (!angle || !axis) return std::nullopt;
    return feature::Motion::Rotate{std::move(*axis), *angle};
  }
  if (w[0] == "mirror") {
    auto plane = placement(w.subspan(1));
    if (!plane) return std::nullopt;
    return feature::Motion::Mirror{std::move(*plane)};
  }
  return std::nullopt;
}

// A face with its own thickness: a number, "=" and the face.
std::optional<std::pair<feature::FaceRef, double>> thick_face(std::string_view word) {
  // "2.5=3:1" gives face 3:1 with thickness 2.5. The number comes first in the text but second in
  // the pair.
  const auto eq = word.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  const auto thickness = finite(word.substr(0, eq));
  const auto face = face_ref(word.substr(eq + 1));
  if (!thickness || !face) return std::nullopt;
  return std::pair{*face, *thickness};
}

// The counts word of a print split: the pin count alone, or pins/cuts/pitch/joint and parts to ignore.
struct SplitCounts {
  // The defaults are what the short form means: one cut, zero pitch and a pin joint.
  std::uint64_t pins = 0;
  std::uint64_t cuts = 1;
  double pitch = 0.0;
  feature::Joint joint = feature::Joint::Pins;
};
std::optional<SplitCounts> split_counts(std::string_view word) {
  const auto parts = split::pieces(word, '/');
  SplitCounts out;
  const auto pins = whole(parts[0]);
  if (!pins) return std::nullopt;
  out.pins = *pins;
  // A lone pin count is complete and keeps the defaults. Two or three pieces are neither form and
  // are refused on the next line, which also makes the indices up to 3 valid.
  if (parts.size() == 1) return out;
  if (parts.size() < 4) return std::nullopt;
  const auto cuts = whole(parts[1]);
  const auto pitch = finite(parts[2]);
  const auto joint = feature::parse<feature::Joint>(parts[3]);
  if (!cuts || !pitch || !joint) return std::nullopt;
  out.cuts = *cuts;
  out.pitch = *pitch;
  out.joint = *joint;
  return out;
}

// Word order: sketch, mode, forward extent, backward extent, ends word, then any number of region
// keys. The thin wall is left unset; the thin_extrude row adds it to this result.
Got extrude_ends(Words w) {
  const auto sketch = whole(w[0]);
  const auto mode = feature::parse<feature::Mode>(w[1]);
  auto forward = extent(w[2]);
  // Two layers again: the outer one is empty when the word does not read, the inner one when no
  // second extent is given. Only the first is a failure, and the inner value is what gets stored.
  auto backward = optional(w[3], extent);
  const auto how = ends(w[4]);
  auto keys = regions(w.subspan(5));
  if (!sketch || !mode || !forward || !backward || !how || !keys) return std::nullopt;
  K::ExtrudeEnds e;
  e.sketch = *sketch;
  e.regions = std::move(*keys);
  e.mode = *mode;
  e.forward = std::move(*forward);
  e.backward = std::move(*backward);
  e.symmetric = how->symmetric;
  e.reverse = how->reverse;
  e.taper = how->taper;
  return e;
}

// Three counts and the faces they split in order.
Got full_round(Words w) {
  const auto a = whole(w[0]);
  const auto b = whole(w[1]);
  const auto c = whole(w[2]);
  auto all = faces(w.subspan(3));
  if (!a || !b || !c || !all) return std::nullopt;
  // The sum is checked for overflow before it is compared, since a wrapped total could match the
  // list's size by accident. A match then proves that each count is no larger than the list, so
  // the casts and iterator steps below stay in range.
  const auto total = sum3(*a, *b, *c);
  if (!total || *total != all->size()) return std::nullopt;
  // Counts 2, 1 and 3 with six faces give faces 0 to 1, face 2, and faces 3 to 5.
  const auto first = all->begin();
  const auto second = first + static_cast<std::ptrdiff_t>(*a);
  const auto third = second + static_cast<std::ptrdiff_t>(*b);
  return K::FullRound{K::Faces(first, second), K::Faces(second, third), K::Faces(third, all->end())};
}

// Four fixed words come first, then as many pin positions as the counts word says, then the plane
// from all that remains.
Got print_split(Words w) {
  const auto diameter = finite(w[0]);
  const auto length = finite(w[1]);
  const auto clearance = finite(w[2]);
  const auto counts = split_counts(w[3]);
  if (!diameter || !length || !clearance || !counts) return std::nullopt;
  const Words left = w.subspan(4);
  // The pin count comes from the text, so it is held against the words present before it is
  // narrowed to size_t and used to cut the span.
  if (counts->pins > left.size()) return std::nullopt;
  const auto n = static_cast<std::size_t>(counts->pins);
  auto pins = each(left.first(n), csv<2>);
  auto plane = placement(left.subspan(n));
  if (!pins || !plane) return std::nullopt;
  std::vector<feature::Vec2> at;
  // Turns the plain number pairs into the sketch vectors that the feature holds.
  for (const auto& p : *pins) at.push_back({p[0], p[1]});
  return K::PrintSplit{.plane = std::move(*plane),
                       .pins = std::move(at),
                       .pin_diameter = *diameter,
                       .pin_length = *length,
                       .clearance = *clearance,
                       .cuts = counts->cuts,
                       .pitch = counts->pitch,
                       .joint = counts->joint};
}

Got move_body(Words w) {
  const auto n = whole(w[1]);
  // The table asks for at least three words, so w.size() - 2 cannot wrap below zero. A count equal
  // to what is left passes here and leaves motion() no words, which it refuses.
  if (!n || *n > w.size() - 2) return std::nullopt;
  const Words left = w.subspan(2);
  const auto count = static_cast<std::size_t>(*n);
  // With "copy 2 1:1 2:1 translate 0 0 1 5" the first two words after the count are the bodies,
  // and the other five go to motion().
  auto bodies = faces(left.first(count));
  auto how = motion(left.subspan(count));
  if (!bodies || !how) return std::nullopt;
  return K::MoveBody{std::move(*bodies), std::move(*how), w[0] == "copy"};
}

Got derived(Words w) {
  const auto hash = source_hash(w[1]);
  // The body count in w[0] is checked but not kept, because the feature has no place for it;
  // v1_feature reads the same word again and relies on this check.
  if (!whole(w[0]) || !hash) return std::nullopt;
  K::Derived d;
  d.source_hash = *hash;
  // "-" means that there is no source id, and the field keeps its default.
  if (w[2] != "-") d.source_id = std::string(w[2]);
  const Words mirror = w.subspan(3);
  // A lone "-" means no mirror. Anything else must read as a placement, and of the placements only
  // the plain plane kind will do.
  if (mirror.size() != 1 || mirror[0] != "-") {
    const auto read = placement(mirror);
    // The pointer looks into `read`, so the plane is taken out before this block ends.
    const auto* plane = read ? std::get_if<feature::Placement::Plane>(&read->kind) : nullptr;
    if (plane == nullptr) return std::nullopt;
    d.mirror = plane->plane;
  }
  return d;
}

Got imported(Words w) {
  // As with derived, the body count is only checked here and is read for use in v1_feature.
  if (!whole(w[0])) return std::nullopt;
  // The words as a name; the line reader takes the name with its own spaces from the raw line.
  std::string name;
  // The space goes in front of each word except the first, so runs of spaces in the original name
  // collapse to one. That is why v1_feature later overwrites this name.
  for (const auto word : w.subspan(1)) name.append(name.empty() ? "" : " ").append(word);
  return K::Import{.bodies = {}, .source = std::move(name), .named = false};
}

Got coordinate_system(Words w) {
  // Two lone bars part the origin, the z axis and the x axis, in that order; more or fewer bars
  // are refused.
  const auto g = groups(w);
  if (g.size() != 3) return std::nullopt;
  // The outer optional says whether the words could be read, the inner one whether an axis was
  // given. "-" returns an engaged outer with an empty inner, so leaving an axis out is not taken
  // for an error.
  const auto axis = [](Words words) -> std::optional<std::optional<feature::AxisRef>> {
    if (words.size() == 1 && words[0] == "-") return std::optional<feature::AxisRef>();
    auto read = axis_ref(words);
    if (!read) return std::nullopt;
    return std::optional<feature::AxisRef>(std::move(*read));
  };
  auto origin = connector(g[0]);
  auto z = axis(g[1]);
  auto x = axis(g[2]);
  if (!origin || !z || !x) return std::nullopt;
  return K::CoordinateSystem{std::move(*origin), std::move(*z), std::move(*x)};
}

Got grid_pattern(Words w) {
  auto seeds = ids(w[0]);
  // Reads one direction of the grid from five words: three for the direction, then spacing, then
  // count. It indexes without a test because both callers pass exactly five.
  const auto run = [](Words r) -> std::optional<feature::PatternRun> {
    const auto direction = vec3(r.first(3));
    const auto spacing = finite(r[3]);
    const auto count = whole(r[4]);
    if (!direction || !spacing || !count) return std::nullopt;
    return feature::PatternRun{*direction, *spacing, *count};
  };
  // One seeds word and two runs of five make the eleven words that the table demands. The skip
  // list is left empty for kind() to fill.
  const auto first = run(w.subspan(1, 5));
  const auto second = run(w.subspan(6, 5));
  if (!seeds || !first || !second) return std::nullopt;
  return K::GridPattern{std::move(*seeds), *first, *second, {}};
}

// One kind word: its word count (after a pattern's "skip" pair) and the reader of its words.
struct KindWord {
  // The lookup key: the kind as spelled in the feature line.
  std::string_view word;
  // Both limits are inclusive. A reader may index words below `least` without testing, so lowering
  // this number means checking the reader as well.
  std::size_t least = 0;
  std::size_t most = ANY;
  // True means that kind() splits off "skip" and its list before counting, and then stores the
  // list through skip_mut. That result is dereferenced unchecked, so set this only for kinds that
  // skip_mut knows.
  bool skips = false;
  // A plain function pointer, so a row may name a function or hold a lambda without captures.
  Got (*read)(Words) = nullptr;
};

// Readers convert all their words first and then test them together, so one bad word fails the
// line without saying which. Row order does not matter as long as the words stay unique.
const KindWord KIND_WORDS[] = {
    {"sketch", 0, ANY, false,
     [](Words w) -> Got {
       // With no lower limit on words, placement() alone decides whether an empty or odd list is
       // acceptable.
       auto plane = placement(w);
       if (!plane) return std::nullopt;
       K::Sketch s;
       s.placement = std::move(*plane);
       return K(std::move(s));
     }},
    {"sketch3d", 1, 1, false,
     [](Words w) -> Got {
       // The single word must be "-", and the result is an empty 3D sketch; this reader takes no
       // geometry from the line.
       if (w[0] != "-") return std::nullopt;
       return K::sketch3d(ombric_sketch::sketch3d::model::Sketch3{});
     }},
    {"derived", 4, ANY, false, derived},
    {"import", 1, ANY, false, imported},
    {"extrude", 3, ANY, false,
     [](Words w) -> Got {
       const auto sketch = whole(w[0]);
       const auto mode = feature::parse<feature::Mode>(w[1]);
       const auto distance = finite(w[2]);
       // Region keys fill the rest of the line. With exactly three words the rest is empty and the
       // region list is empty too.
       auto keys = regions(w.subspan(3));
       if (!sketch || !mode || !distance || !keys) return std::nullopt;
       return K::Extrude{*sketch, std::move(*keys), *distance, *mode};
     }},
    {"extrude_ends", 5, ANY, false, extrude_ends},
    {"thin_extrude", 2, ANY, false,
     [](Words w) -> Got {
       const auto thickness = finite(w[0]);
       const auto side = feature::parse<feature::ThinSide>(w[1]);
       if (!thickness || !side) return std::nullopt;
       // Going through kind() rather than calling the reader directly applies the five-word
       // minimum of extrude_ends to the nested words, so this row need ask for only two.
       auto read = kind("extrude_ends", w.subspan(2));
       if (!read) return std::nullopt;
       // The result can be used without a null test, since the extrude_ends reader returns no
       // other kind.
       read->as<K::ExtrudeEnds>()->thin = feature::ThinWall{*thickness, *side};
       return read;
     }},
    {"twist_extrude", 5, 5, false,
     [](Words w) -> Got {
       const auto sketch = whole(w[0]);
       const auto mode = feature::parse<feature::Mode>(w[1]);
       const auto distance = finite(w[2]);
       const auto twist = finite(w[3]);
       // One key rather than a list, which is why the word count is fixed at five.
       auto key = region::parse_key(w[4]);
       if (!sketch || !mode || !distance || !twist || !key) return std::nullopt;
       return K::TwistExtrude{*sketch, std::move(*key), *distance, *twist, *mode};
     }},
    {"extrude_to", 3, ANY, false,
     [](Words w) -> Got {
       const auto sketch = whole(w[0]);
       const auto mode = feature::parse<feature::Mode>(w[1]);
       // A face takes the place of the distance that "extrude" has in this position.
       const auto target = face_ref(w[2]);
       auto keys = regions(w.subspan(3));
       if (!sketch || !mode || !target || !keys) return std::nullopt;
       return K::ExtrudeUpTo{*sketch, std::move(*keys), *target, *mode};
     }},
    {"revolve", 8, 8, false,
     [](Words w) -> Got {
       const auto sketch = whole(w[0]);
       const auto mode = feature::parse<feature::Mode>(w[1]);
       const auto angle = finite(w[2]);
       // Words 3 to 6 are the axis origin and direction, which leaves word 7 for the region key.
       const auto axis = sketch_axis(w.subspan(3, 4));
       auto key = region::parse_key(w[7]);
       if (!sketch || !mode || !angle || !axis || !key) return std::nullopt;
       return K::Revolve{*sketch, std::move(*key), *axis, *angle, *mode};
     }},
    {"revolve_ends", 11, 11, false,
     [](Words w) -> Got {
       const auto sketch = whole(w[0]);
       const auto mode = feature::parse<feature::Mode>(w[1]);
       const auto angle = finite(w[2]);
       // The second angle and the thin wall may each be absent. The outer layer is tested below
       // for a failed read, and the inner one is stored as it is.
       const auto angle2 = optional(w[3], finite);
       const auto thin = optional(w[5], thin_wall);
       const auto axis = sketch_axis(w.subspan(6, 4));
       auto key = region::parse_key(w[10]);
       if (!sketch || !mode || !angle || !angle2 || !thin || !axis || !key) return std::nullopt;
       return K::RevolveEnds{.sketch = *sketch,
                             .region = std::move(*key),
                             .axis = *axis,
                             .angle = *angle,
                             .angle2 = *angle2,
                             .symmetric = w[4] == "mid",
                             .thin = *thin,
                             .mode = *mode};
     }},
    {"surface", 1, ANY, false,
     [](Words w) -> Got {
       const auto sketch = whole(w[0]);
       // Word 0 is the sketch, and all later words are region keys, possibly none.
       auto keys = regions(w.subspan(1));
       if (!sketch || !keys) return std::nullopt;
       return K::PlanarSurface{*sketch, std::move(*keys)};
     }},
    {"surface_extrude", 2, 2, false,
     [](Words w) -> Got {
       // Takes the sketch as a whole; no region key is read for this kind.
       const auto sketch = whole(w[0]);
       const auto distance = finite(w[1]);
       if (!sketch || !distance) return std::nullopt;
       return K::SurfaceExtrude{*sketch, *distance};
     }},
    {"surface_revolve", 6, 6, false,
     [](Words w) -> Got {
       const auto sketch = whole(w[0]);
       const auto angle = finite(w[1]);
       // The exact count of six guarantees the four axis words after sketch and angle.
       const auto axis = sketch_axis(w.subspan(2, 4));
       if (!sketch || !angle || !axis) return std::nullopt;
       return K::SurfaceRevolve{*sketch, *axis, *angle};
     }},
    {"surface_loft", 1, 1, false,
     [](Words w) -> Got {
       // The sections are ids in one comma-separated word, so "-" reads as an empty list.
       auto sections = ids(w[0]);
       if (!sections) return std::nullopt;
       return K::SurfaceLoft{std::move(*sections)};
     }},
    {"surface_sweep", 2, 2, false,
     [](Words w) -> Got {
       // Both words are plain ids: the profile first, then the path.
       const auto profile = whole(w[0]);
       const auto path = whole(w[1]);
       if (!profile || !path) return std::nullopt;
       return K::SurfaceSweep{*profile, *path};
     }},
    {"sweep", 3, 3, false,
     [](Words w) -> Got {
       const auto mode = feature::parse<feature::Mode>(w[0]);
       // The profile is one word, sketch id "/" region key, while the path is a bare id.
       auto profile = section_of(w[1]);
       const auto path = whole(w[2]);
       if (!mode || !profile || !path) return std::nullopt;
       return K::Sweep{std::move(*profile), *path, *mode};
     }},
    {"axis_sweep", 4, ANY, false,
     [](Words w) -> Got {
       const auto mode = feature::parse<feature::Mode>(w[0]);
       auto profile = section_of(w[1]);
       const auto path = whole(w[2]);
       const Words rest = w.subspan(3);
       std::optional<feature::AxisRef> axis;
       // A lone "-" leaves the axis empty on purpose.
       if (rest.size() != 1 || rest[0] != "-") {
         axis = axis_ref(rest);
         // This failure has to return at once: later on, an empty axis would look the same as one
         // left out with "-".
         if (!axis) return std::nullopt;
       }
       if (!mode || !profile || !path) return std::nullopt;
       return K::AxisSweep{std::move(*profile), *path, std::move(axis), *mode};
     }},
    {"loft", 1, ANY, false,
     [](Words w) -> Got {
       const auto mode = feature::parse<feature::Mode>(w[0]);
       // The sections take the rest of the line, one word each, in the order written.
       auto sections = each(w.subspan(1), section_of);
       if (!mode || !sections) return std::nullopt;
       return K::Loft{std::move(*sections), *mode};
     }},
    {"loft_guided", 5, ANY, false,
     [](Words w) -> Got {
       const auto mode = feature::parse<feature::Mode>(w[0]);
       auto start = loft_end(w[1]);
       auto end = loft_end(w[2]);
       // The centreline is a single optional id, and the guides are a list that may be "-". Both
       // come before the sections because the sections have no fixed number.
       const auto centreline = optional(w[3], whole);
       auto guides = ids(w[4]);
       auto sections = each(w.subspan(5), section_of);
       if (!mode || !start || !end || !centreline || !guides || !sections) return std::nullopt;
       return K::LoftGuided{std::move(*sections), *mode,          std::move(*guides), *centreline,
                            std::move(*start),    std::move(*end)};
     }},
    {"combine", 2, ANY, false,
     [](Words w) -> Got {
       const auto mode = feature::parse<feature::Mode>(w[0]);
       // The target body's face stands before the tools, so the open-ended tool list can run to
       // the end of the line.
       const auto target = face_ref(w[1]);
       auto tools = faces(w.subspan(2));
       if (!mode || !target || !tools) return std::nullopt;
       return K::Combine{*target, std::move(*tools), *mode};
     }},
    {"indent", 3, 3, false,
     [](Words w) -> Got {
       // Target first, tool second; both are face references of the same form, so swapping them
       // would still read.
       const auto target = face_ref(w[0]);
       const auto tool = face_ref(w[1]);
       const auto clearance = finite(w[2]);
       if (!target || !tool || !clearance) return std::nullopt;
       return K::Indent{*target, *tool, *clearance};
     }},
    {"chamfer", 3, ANY, false,
     [](Words w) -> Got {
       const auto distance = finite(w[0]);
       // The word has the form name ":" number, such as "angle:45", which gives how = "angle" and
       // value = 45.
       const auto colon = w[1].find(':');
       const auto how = w[1].substr(0, colon);
       // The test for npos is needed because npos + 1 wraps to 0, and finite() would then be given
       // the whole word instead of failing for the missing colon.
       const auto value = colon == std::string_view::npos ? std::nullopt : finite(w[1].substr(colon + 1));
       auto list = edges(w.subspan(3));
       if (!distance || !value || !list || (how != "distance" && how != "angle")) return std::nullopt;
       // By now `how` is one of two names, so whatever is not "distance" is "angle".
       const feature::ChamferOther other = how == "distance"
                                               ? feature::ChamferOther(feature::ChamferOther::Distance{*value})
                                               : feature::ChamferOther(feature::ChamferOther::Angle{*value});
       return K::Chamfer{std::move(*list), *distance, other, w[2] == "flip"};
     }},
    {"vertex_chamfer", 2, 3, false,
     [](Words w) -> Got {
       // The corner is written as three faces, such as 1:2/1:3/1:4.
       const auto vertex = faces_ref(w[0]);
       const auto distance = finite(w[1]);
       std::optional<std::pair<double, double>> others;
       // The third word is optional, but once present it must read as two numbers; `others` stays
       // empty only when the word is absent.
       if (w.size() == 3) {
         const auto pair = csv<2>(w[2]);
         if (!pair) return std::nullopt;
         others = std::pair{(*pair)[0], (*pair)[1]};
       }
       if (!vertex || !distance) return std::nullopt;
       return K::VertexChamfer{*vertex, *distance, others};
     }},
    {"blend", 2, ANY, false,
     [](Words w) -> Got {
       // The size is a single number whatever the blend kind, and edges fill the rest of the line.
       const auto how = feature::parse<feature::BlendKind>(w[0]);
       const auto size = finite(w[1]);
       auto list = edges(w.subspan(2));
       if (!how || !size || !list) return std::nullopt;
       return K::Blend{*how, std::move(*list), *size};
     }},
    {"variable_fillet", 4, 4, false,
     [](Words w) -> Got {
       const auto start = finite(w[0]);
       const auto end = finite(w[1]);
       // The edge is named by two faces and `from` by three, so exchanging these two words makes
       // the line fail.
       const auto edge = edge_ref(w[2]);
       const auto from = faces_ref(w[3]);
       if (!start || !end || !edge || !from) return std::nullopt;
       return K::VariableFillet{*edge, *from, *start, *end};
     }},
    {"face_fillet", 2, ANY, false,
     [](Words w) -> Got {
       const auto radius = finite(w[0]);
       const auto n = whole(w[1]);
       auto all = faces(w.subspan(2));
       // The count must not pass the number of faces, or the cut below would lie beyond the end.
       // With n = 1 and three faces, the first list gets one and the second gets two; n = 3 leaves
       // the second empty.
       if (!radius || !n || !all || *n > all->size()) return std::nullopt;
       const auto cut = all->begin() + static_cast<std::ptrdiff_t>(*n);
       return K::FaceFillet{K::Faces(all->begin(), cut), K::Faces(cut, all->end()), *radius};
     }},
    {"full_round", 3, ANY, false, full_round},
    {"shell", 1, ANY, false,
     [](Words w) -> Got {
       const auto thickness = finite(w[0]);
       // A thickness alone is a complete line and gives an empty list of open faces.
       auto open = faces(w.subspan(1));
       if (!thickness || !open) return std::nullopt;
       return K::Shell{std::move(*open), *thickness};
     }},
    {"shell_multi", 2, ANY, false,
     [](Words w) -> Got {
       const auto thickness = finite(w[0]);
       // Exactly one lone bar must follow the first two words: open faces before it, faces with
       // their own thickness after it. In "2 outward 1:2 | 3=1:4" face 1:2 is open and face 1:4
       // has thickness 3. Either side may be empty, but the bar may not be left out.
       const auto g = groups(w.subspan(2));
       if (!thickness || g.size() != 2) return std::nullopt;
       auto open = faces(g[0]);
       auto own = each(g[1], thick_face);
       if (!open || !own) return std::nullopt;
       return K::ShellMulti{std::move(*open), *thickness, std::move(*own), w[1] == "outward"};
     }},
    {"offset", 1, ANY, false,
     [](Words w) -> Got {
       const auto distance = finite(w[0]);
       // The distance comes first so that the faces can run to the end of the line.
       auto list = faces(w.subspan(1));
       if (!distance || !list) return std::nullopt;
       return K::Offset{std::move(*list), *distance};
     }},
    {"draft", 2, ANY, false,
     [](Words w) -> Got {
       const auto angle = finite(w[0]);
       // The face list has no count and no bar. It ends at the first word without a colon, and the
       // neutral plane starts there. Starting at 1 steps over the angle, so run - 1 is the number
       // of faces.
       std::size_t run = 1;
       while (run < w.size() && w[run].find(':') != std::string_view::npos) ++run;
       auto list = faces(w.subspan(1, run - 1));
       auto neutral = placement(w.subspan(run));
       if (!angle || !list || !neutral) return std::nullopt;
       return K::Draft{std::move(*list), std::move(*neutral), *angle};
     }},
    {"parting_draft", 3, ANY, false,
     [](Words w) -> Got {
       const auto angle = finite(w[0]);
       const auto other = flag(w[1]);
       // The pull plane is packed into one word joined by bars, so the edges after it need no
       // separator.
       auto pull = placement_word(w[2]);
       auto list = edges(w.subspan(3));
       if (!angle || !other || !pull || !list) return std::nullopt;
       return K::PartingDraft{std::move(*list), std::move(*pull), *angle, *other};
     }},
    {"move_face", 4, 4, false,
     [](Words w) -> Got {
       const auto face = face_ref(w[0]);
       // The exact count of four leaves three words for the vector.
       const auto by = vec3(w.subspan(1));
       if (!face || !by) return std::nullopt;
       return K::MoveFace{*face, *by};
     }},
    {"replace_face", 1, ANY, false,
     [](Words w) -> Got {
       // The replacing face is written first but stored second, after the list of faces it
       // replaces.
       const auto with = face_ref(w[0]);
       auto list = faces(w.subspan(1));
       if (!with || !list) return std::nullopt;
       return K::ReplaceFace{std::move(*list), *with};
     }},
    {"delete_face", 1, ANY, false,
     [](Words w) -> Got {
       // How the gap is closed comes before the faces.
       const auto close = feature::parse<feature::GapClose>(w[0]);
       auto list = faces(w.subspan(1));
       if (!close || !list) return std::nullopt;
       return K::DeleteFace{std::move(*list), *close};
     }},
    {"thicken", 2, 2, false,
     [](Words w) -> Got {
       const auto thickness = finite(w[0]);
       // A single face stands for the sheet, so there is no list to read.
       const auto sheet = face_ref(w[1]);
       if (!thickness || !sheet) return std::nullopt;
       return K::ThickenSheet{*sheet, *thickness};
     }},
    {"sew", 0, ANY, false,
     [](Words w) -> Got {
       // All words are faces, and no words at all reads as an empty list.
       auto list = faces(w);
       if (!list) return std::nullopt;
       return K::Sew{std::move(*list)};
     }},
    {"delete_body", 1, ANY, false,
     [](Words w) -> Got {
       auto list = faces(w.subspan(1));
       // Both spellings are checked here, so the comparison with "keep" on the next line can take
       // everything else to mean "delete".
       if ((w[0] != "keep" && w[0] != "delete") || !list) return std::nullopt;
       return K::DeleteBody{std::move(*list), w[0] == "keep"};
     }},
    {"move_body", 3, ANY, false, move_body},
    {"scale", 2, ANY, false,
     [](Words w) -> Got {
       const auto factor = finite(w[0]);
       // The centre is a named choice read by the enum parser, not a point with coordinates.
       const auto about = feature::parse<feature::ScaleCentre>(w[1]);
       auto list = faces(w.subspan(2));
       if (!factor || !about || !list) return std::nullopt;
       return K::Scale{std::move(*list), *factor, *about};
     }},
    {"dome", 3, 4, false,
     [](Words w) -> Got {
       const auto face = face_ref(w[0]);
       const auto height = finite(w[1]);
       const auto reverse = flag(w[2]);
       // A fourth word can only be "ellipse", so its mere presence sets the flag below.
       if (!face || !height || !reverse || (w.size() == 4 && w[3] != "ellipse")) return std::nullopt;
       return K::Dome{*face, *height, *reverse, w.size() == 4};
     }},
    {"rib", 3, 4, false,
     [](Words w) -> Got {
       const auto sketch = whole(w[0]);
       const auto thickness = finite(w[1]);
       const auto flip = flag(w[2]);
       // A missing draft becomes 0.0 inside an optional, so the one test below covers both line
       // lengths while a draft that is present but unreadable still fails.
       const auto draft = w.size() == 4 ? finite(w[3]) : std::optional(0.0);
       if (!sketch || !thickness || !flip || !draft) return std::nullopt;
       return K::Rib{*sketch, *thickness, *flip, *draft};
     }},
    {"wrap", 4, ANY, false,
     [](Words w) -> Got {
       const auto mode = feature::parse<feature::WrapKind>(w[0]);
       const auto depth = finite(w[1]);
       const auto sketch = whole(w[2]);
       // The face is the last fixed word; region keys, if any, follow it.
       const auto face = face_ref(w[3]);
       auto keys = regions(w.subspan(4));
       if (!mode || !depth || !sketch || !face || !keys) return std::nullopt;
       return K::Wrap{*sketch, std::move(*keys), *face, *depth, *mode};
     }},
    {"teardrop", 4, ANY, false,
     [](Words w) -> Got {
       const auto angle = finite(w[0]);
       // Words 1 to 3 are the up direction, which is why the faces start at word 4.
       const auto up = vec3(w.subspan(1, 3));
       auto list = faces(w.subspan(4));
       if (!angle || !up || !list) return std::nullopt;
       return K::Teardrop{std::move(*list), *up, *angle};
     }},
    {"hole", 8, ANY, false, hole},
    {"sketch_hole", 8, 9, false,
     [](Words w) -> Got {
       const auto sketch = whole(w[0]);
       const auto row = optional(w[1], hole_row);
       // Sketch, row and six words of hole spec make the fixed eight; the slot is a ninth that may
       // be absent.
       const auto spec = hole_spec(w.subspan(2, 6));
       if (!sketch || !row || !spec) return std::nullopt;
       std::optional<feature::HoleSlot> s;
       if (w.size() == 9) {
         const auto slot = optional(w[8], csv<2>);
         if (!slot) return std::nullopt;
         // Here `slot` says that the word read and `*slot` that a slot was given. A ninth word
         // that gives none ends up the same as no ninth word.
         if (*slot) s = feature::HoleSlot{(**slot)[0], (**slot)[1]};
       }
       return K::SketchHole{.sketch = *sketch, .spec = *spec, .row = *row, .slot = s, .up_to = {}, .reverse = false};
     }},
    {"thread", 5, 5, false,
     [](Words w) -> Got {
       const auto edge = edge_ref(w[0]);
       // Pitch and length may be left out, and the empty value is stored as it is; no default is
       // chosen while reading.
       const auto pitch = optional(w[1], finite);
       const auto length = optional(w[2], finite);
       const auto chamfer = flag(w[4]);
       // The hand must be one of two words, so comparing with "left" alone is enough on the next
       // line.
       if (!edge || !pitch || !length || !chamfer || (w[3] != "left" && w[3] != "right")) return std::nullopt;
       return K::ModelledThread{*edge, *pitch, *length, w[3] == "left", *chamfer};
     }},
    {"cosmetic_thread", 3, 3, false,
     [](Words w) -> Got {
       const auto edge = edge_ref(w[0]);
       // The same optional pitch and length as for a modelled thread, without hand or chamfer.
       const auto pitch = optional(w[1], finite);
       const auto length = optional(w[2], finite);
       if (!edge || !pitch || !length) return std::nullopt;
       return K::CosmeticThread{*edge, *pitch, *length};
     }},
    {"helix", 5, ANY, false,
     [](Words w) -> Got {
       const auto radius = finite(w[0]);
       const auto pitch = finite(w[1]);
       const auto turns = finite(w[2]);
       // The axis may take several words, so it comes last, after the hand in w[3].
       auto axis = axis_ref(w.subspan(4));
       if (!radius || !pitch || !turns || !axis || (w[3] != "left" && w[3] != "right")) return std::nullopt;
       return K::Helix{std::move(*axis), *radius, *pitch, *turns, w[3] == "left"};
     }},
    {"base_flange", 6, 6, false,
     [](Words w) -> Got {
       const auto sketch = whole(w[0]);
       const auto thickness = finite(w[1]);
       const auto radius = finite(w[2]);
       const auto k = finite(w[3]);
       // The region key is the last word, after the direction word; any direction word other than
       // "reverse" reads as not reversed.
       auto key = region::parse_key(w[5]);
       if (!sketch || !thickness || !radius || !k || !key) return std::nullopt;
       return K::BaseFlange{*sketch, std::move(*key), *thickness, *radius, *k, w[4] == "reverse"};
     }},
    {"edge_flange", 4, 6, false,
     [](Words w) -> Got {
       // The line has a form of four words and one of six. The table can state only a range, so
       // the five in between is refused here.
       if (w.size() == 5) return std::nullopt;
       const auto angle = finite(w[0]);
       const auto length = finite(w[1]);
       const auto inset = finite(w[2]);
       // The short form carries no measure and means tangent, with no relief.
       const auto measure = w.size() == 6 ? feature::parse<feature::FlangeMeasure>(w[3])
                                          : std::optional(feature::FlangeMeasure::Tangent);
       // The edge is the last word in both forms, so taking it from the back avoids an index that
       // depends on the length.
       const auto edge = edge_ref(w.back());
       if (!angle || !length || !inset || !measure || !edge) return std::nullopt;
       return K::EdgeFlange{*edge, *angle, *length, *inset, *measure, w.size() == 6 && w[4] == "relief"};
     }},
    {"hem", 3, 3, false,
     [](Words w) -> Got {
       // The edge comes first here, unlike in edge_flange, where it is last.
       const auto edge = edge_ref(w[0]);
       const auto length = finite(w[1]);
       const auto gap = finite(w[2]);
       if (!edge || !length || !gap) return std::nullopt;
       return K::Hem{*edge, *length, *gap};
     }},
    {"jog", 4, 4, false,
     [](Words w) -> Got {
       const auto sketch = whole(w[0]);
       const auto offset = finite(w[1]);
       const auto angle = finite(w[2]);
       if (!sketch || !offset || !angle) return std::nullopt;
       // bend_flags cannot fail: "upflip" gives both flags, "up" the first alone, and a word
       // matching neither gives two falses.
       const auto [up, flip] = bend_flags(w[3]);
       return K::Jog{*sketch, *offset, *angle, up, flip};
     }},
    {"sketched_bend", 3, 3, false,
     [](Words w) -> Got {
       const auto sketch = whole(w[0]);
       const auto angle = finite(w[1]);
       if (!sketch || !angle) return std::nullopt;
       // Read in the same way as the last word of a jog.
       const auto [up, flip] = bend_flags(w[2]);
       return K::SketchedBend{*sketch, *angle, up, flip};
     }},
    {"print_split", 4, ANY, false, print_split},
    {"point", 0, ANY, false,
     [](Words w) -> Got {
       // The whole line after the kind belongs to the connector reader, which also judges an empty
       // one.
       auto at = connector(w);
       if (!at) return std::nullopt;
       return K::Point{std::move(*at)};
     }},
    {"axis", 0, ANY, false,
     [](Words w) -> Got {
       // All words go to the axis reader, the same one that helix and rotate use for their tails.
       auto through = axis_ref(w);
       if (!through) return std::nullopt;
       return K::Axis{std::move(*through)};
     }},
    {"datum", 1, ANY, false,
     [](Words w) -> Got {
       // The offset stands before the base plane because a placement has no fixed number of words.
       const auto offset = finite(w[0]);
       auto base = placement(w.subspan(1));
       if (!offset || !base) return std::nullopt;
       return K::Datum{std::move(*base), *offset};
     }},
    {"split", 1, ANY, false,
     [](Words w) -> Got {
       // The side to keep comes first, for the same reason as the offset of a datum.
       const auto keep = feature::parse<feature::Keep>(w[0]);
       auto plane = placement(w.subspan(1));
       if (!keep || !plane) return std::nullopt;
       return K::Split{std::move(*plane), *keep};
     }},
    {"plane_through", 3, 3, false,
     [](Words w) -> Got {
       // Three points, each named by three faces, so the line holds nine face references in three
       // words.
       const auto a = faces_ref(w[0]);
       const auto b = faces_ref(w[1]);
       const auto c = faces_ref(w[2]);
       if (!a || !b || !c) return std::nullopt;
       return K::PlaneThrough{{*a, *b, *c}};
     }},
    {"plane_mid", 0, ANY, false,
     [](Words w) -> Got {
       const auto g = groups(w);
       // Two groups mean exactly one lone bar between the planes; a line with none, or with two,
       // is refused.
       if (g.size() != 2) return std::nullopt;
       auto first = placement(g[0]);
       auto second = placement(g[1]);
       if (!first || !second) return std::nullopt;
       return K::PlaneMid{std::move(*first), std::move(*second)};
     }},
    {"plane_angled", 1, ANY, false,
     [](Words w) -> Got {
       const auto angle = finite(w[0]);
       // The angle is taken off before grouping, so the first group holds the base plane's words
       // alone and the second the axis.
       const auto g = groups(w.subspan(1));
       if (!angle || g.size() != 2) return std::nullopt;
       auto base = placement(g[0]);
       auto axis = axis_ref(g[1]);
       if (!base || !axis) return std::nullopt;
       return K::PlaneAngled{std::move(*base), std::move(*axis), *angle};
     }},
    {"plane_tangent", 3, 3, false,
     [](Words w) -> Got {
       const auto face = face_ref(w[0]);
       const auto flip = flag(w[1]);
       // A plane joined into one word keeps the count fixed at three.
       auto parallel = placement_word(w[2]);
       if (!face || !flip || !parallel) return std::nullopt;
       return K::PlaneTangent{*face, std::move(*parallel), *flip};
     }},
    {"path_plane", 2, 2, false,
     [](Words w) -> Got {
       const auto path = whole(w[0]);
       // Only the two ends of the path can be named; the flag stored below is true for "end".
       if (!path || (w[1] != "start" && w[1] != "end")) return std::nullopt;
       return K::PathPlane{*path, w[1] == "end"};
     }},
    {"coordinate_system", 0, ANY, false, coordinate_system},
    {"pattern", 2, ANY, true,
     [](Words w) -> Got {
       auto seeds = ids(w[0]);
       // kind() has already removed a trailing "skip" pair, so pattern() sees nothing but its own
       // words.
       auto how = pattern(w.subspan(1));
       if (!seeds || !how) return std::nullopt;
       return K::Pattern{std::move(*seeds), std::move(*how), {}};
     }},
    {"point_pattern", 2, 2, true,
     [](Words w) -> Got {
       auto seeds = ids(w[0]);
       // The fixed count of two is tested after the skip pair is gone, so "4 7 skip 1" passes with
       // the words 4 and 7.
       const auto sketch = whole(w[1]);
       if (!seeds || !sketch) return std::nullopt;
       return K::PointPattern{std::move(*seeds), *sketch, {}};
     }},
    {"table_pattern", 3, 3, true,
     [](Words w) -> Got {
       auto seeds = ids(w[0]);
       auto plane = placement_word(w[1]);
       // The points word may say that there are none, which becomes an empty list below; a word
       // that does not read still fails.
       auto at = optional(w[2], points);
       if (!seeds || !plane || !at) return std::nullopt;
       return K::TablePattern{std::move(*seeds), std::move(*plane), at->value_or(std::vector<feature::Vec2>()), {}};
     }},
    {"curve_pattern", 3, 3, true,
     [](Words w) -> Got {
       auto seeds = ids(w[0]);
       const auto path = whole(w[1]);
       // The count is any whole number here; v1_feature later refuses counts that are too large to
       // keep exactly.
       const auto count = whole(w[2]);
       if (!seeds || !path || !count) return std::nullopt;
       return K::CurvePattern{std::move(*seeds), *path, *count, {}};
     }},
    {"grid_pattern", 11, 11, true, grid_pattern},
    {"fill_pattern", 7, 7, true,
     [](Words w) -> Got {
       auto seeds = ids(w[0]);
       const auto sketch = whole(w[1]);
       const auto spacing = finite(w[2]);
       const auto angle = finite(w[3]);
       const auto layout = feature::parse<feature::FillLayout>(w[4]);
       const auto margin = finite(w[5]);
       // One region key closes the line, so the pattern fills a single region of the sketch.
       auto key = region::parse_key(w[6]);
       if (!seeds || !sketch || !spacing || !angle || !layout || !margin || !key) return std::nullopt;
       return K::FillPattern{.seeds = std::move(*seeds),
                             .sketch = *sketch,
                             .region = std::move(*key),
                             .spacing = *spacing,
                             .angle = *angle,
                             .layout = *layout,
                             .margin = *margin,
                             .skip = {}};
     }},
    {"variable_pattern", 1, ANY, true,
     [](Words w) -> Got {
       auto seeds = ids(w[0]);
       // Each word after the seeds is one row, kept in written order; seeds alone give no rows.
       auto rows = each(w.subspan(1), override_row);
       if (!seeds || !rows) return std::nullopt;
       return K::VariablePattern{std::move(*seeds), std::move(*rows), {}};
     }},
};

}  // namespace v1_read

// Finds the row for the word, takes off the skip pair if the row has one, checks the word count
// and then runs the reader. The thin_extrude reader calls back into this function for its nested
// words. An unknown word, a wrong count and an unreadable word all give the same empty result.
std::optional<feature::FeatureKind> kind(std::string_view word, std::span<const std::string_view> words) {
  using namespace v1_read;
  const KindWord* row = nullptr;
  for (const auto& r : KIND_WORDS)
    if (r.word == word) row = &r;
  if (row == nullptr) return std::nullopt;
  std::vector<std::uint64_t> skip;
  // Declared outside the block below because `words` is pointed at it there and must still be
  // valid when the reader runs.
  std::vector<std::string_view> kept;
  if (row->skips) {
    // For rows without `skips` this step is passed over, so a word "skip" would reach the reader
    // like any other.
    auto cut = split_skip(words);
    if (!cut) return std::nullopt;
    kept = std::move(cut->first);
    skip = std::move(cut->second);
    words = kept;
  }
  // This test is what lets the readers index their first words unchecked, so it has to come before
  // the call and after the skip pair is removed.
  if (words.size() < row->least || words.size() > row->most) return std::nullopt;
  auto read = row->read(words);
  // The pattern readers leave their skip list empty; it is filled here in one place, also when no
  // skip was written.
  if (read && row->skips) *skip_mut(*read) = std::move(skip);
  return read;
}

std::optional<KeyedFeature> v1_feature(std::uint64_t id, std::string_view word, std::span<const std::string_view> words,
                                       std::string_view raw) {
  // The first word is the suppressed flag, which all kinds share; the words after it belong to the
  // kind. `raw` must be the same line uncut, since an import takes its name from it.
  if (words.empty()) return std::nullopt;
  const auto suppressed = v1_read::flag(words[0]);
  if (!suppressed) return std::nullopt;
  auto read = kind(word, words.subspan(1));
  if (!read) return std::nullopt;
  KeyedFeature out;
  out.feature.id = id;
  out.feature.suppressed = *suppressed;
  out.feature.kind = read->canonical();
  // A count the current form cannot hold to the digit does not convert.
  for (const auto& field : out.feature.kind.fields())
    if (field.unit == feature::Unit::Count && !(field.value < feature::EXACT_COUNT_LIMIT)) return std::nullopt;
  // A mid-plane extrude has no second end in the current form (choosing mid-plane clears it, and the build
  // never uses it); kept, it would make a saved design that does not read back.
  if (auto* e = out.feature.kind.as<feature::FeatureKind::ExtrudeEnds>(); e != nullptr && e->symmetric)
    e->backward.reset();
  auto* import = out.feature.kind.as<feature::FeatureKind::Import>();
  if (import != nullptr) {
    // The source path is the raw rest of the line: the words before it must be parted as the writer parts them.
    const std::string_view lead[] = {"F", split::spaced(raw).at(1), word, words[0], words[1]};
    // The five leading words are "F", the id, the kind, the flag and the body count; the id is
    // taken from the line itself, so its spelling always matches. For "F 3 import 0 1 my
    // part.step" the rest after five words is "my part.step", with any doubled spaces kept.
    if (!split::spaced_before_rest(raw, lead, 5)) return std::nullopt;
    import->source = std::string(split::rest_after(raw, 5).value_or(std::string_view()));
  }
  // For these two kinds the first word after the flag is the body count. It is not part of the
  // feature, so it is handed back beside it; other kinds leave `bodies` at its default.
  if (import != nullptr || out.feature.kind.as<feature::FeatureKind::Derived>() != nullptr) {
    // The kind reader has checked the count reads.
    out.bodies = *parse<std::uint64_t>(words[1]);
  }
  return out;
}

}  // namespace ombric_part::storage
