// Mate names, alignment words and conflict sentences.
#include "ombric_assembly/resolve.hpp"
#include "ombric_assembly/sentences.hpp"

#include <algorithm>
#include <variant>

#include <fmt/format.h>

#include "base/casemap.hpp"

namespace ombric_assembly::sentences {

namespace {

using K = model::MateKind;
using readings::RoundFeature;

// Words mates for people: a name for an unnamed mate, a phrase for how its two ends line up, and a
// sentence for a conflict. Names and phrases read the ends through readings::picked, whose round
// feature round_word turns into a noun; outer_word then splits those nouns into outer and inner to
// choose a preposition. Conflict sentences quote mates through mate_name, so a mate reads the same
// in both.
bool outer_word(std::string_view word) { return word == "shaft" || word == "boss"; }

// What alignment_words reads of one end.
struct SentenceEnd {
  std::optional<std::string_view> word;
  double side = 0.0;
  bool plane = false;
  cadkernel::math::Vec3 z;

  bool sided() const { return word && side != 0.0; }
  // Which way the end faces, as a sign: a sided round end gives -side, a flat face 1, and a bare
  // axis 0, so a side of 1 becomes -1.
  double stance() const { return sided() ? -side : (plane ? 1.0 : 0.0); }
};

std::optional<SentenceEnd> sentence_end(const resolve::Library& library, const resolve::Resolved& resolved,
                                        const model::ConnRef& end) {
  const auto p = readings::picked(library, resolved, end);
  if (!p) return std::nullopt;
  return SentenceEnd{round_word(p->feature), p->side, std::holds_alternative<resolve::Shape::Flat>(p->shape.kind),
                     p->frame.z};
}

// The pointer leads into the assembly's own list and lasts only until that list changes; an
// unknown id gives null.
const model::Mate* find_mate(const assembly::Assembly& assembly, std::uint64_t id) {
  const auto at = std::ranges::find(assembly.state.mates, id, &model::Mate::id);
  return at == assembly.state.mates.end() ? nullptr : &*at;
}

}  // namespace

std::optional<std::string_view> round_word(RoundFeature feature) {
  switch (feature) {
    case RoundFeature::LongOuter:
      return "shaft";
    case RoundFeature::ShortOuter:
      return "boss";
    case RoundFeature::DeepInner:
      return "bore";
    case RoundFeature::ShallowInner:
      return "hole";
    case RoundFeature::None:
      break;
  }
  return std::nullopt;
}

// A name the mate already has wins. Otherwise b is named first and the noun comes from a's feature
// alone: a revolute mate with a DeepInner at a reads "Pin in Plate bore".
std::string mate_name(const resolve::Library& library, const resolve::Resolved& resolved, const model::Mate& mate) {
  if (!mate.name.empty()) return mate.name;
  const auto a = resolved.occurrence_display(mate.a.path);
  const auto b = resolved.occurrence_display(mate.b.path);
  switch (mate.kind) {
    case K::Fastened:
      return fmt::format("{} in {}", b, a);
    case K::Revolute:
    case K::Cylindrical:
    case K::Slider: {
      std::optional<std::string_view> word;
      if (const auto p = readings::picked(library, resolved, mate.a)) word = round_word(p->feature);
      const std::string_view preposition =
          mate.kind == K::Slider ? "along" : (!word ? "on" : (outer_word(*word) ? "on" : "in"));
      if (!word) return fmt::format("{} {} {}", b, preposition, a);
      return fmt::format("{} {} {} {}", b, preposition, a, *word);
    }
    case K::Planar:
      return fmt::format("{} flat on {}", b, a);
    case K::Ball:
      return fmt::format("{} on {}", b, a);
    default:
      return fmt::format("{} to {}", b, a);
  }
}

std::optional<std::string> alignment_words(const resolve::Library& library, const resolve::Resolved& resolved,
                                           const model::Mate& mate) {
  const auto k = mate.kind;
  if (k != K::Fastened && k != K::Revolute && k != K::Slider && k != K::Cylindrical && k != K::Planar)
    return std::nullopt;
  const auto b = sentence_end(library, resolved, mate.b);
  if (!b) return std::nullopt;
  const auto a = sentence_end(library, resolved, mate.a);
  if (!a) return std::nullopt;

  const bool mixed = k == K::Planar || !a->word || !b->word;
  bool test = false;
  // A stance of 0 has no sign to compare, so the z directions decide. Two flat faces both have
  // stance 1, which makes test false, so without flip they read "Face to face".
  if (b->stance() == 0.0 || a->stance() == 0.0)
    test = b->z.dot(a->z) > 0;
  else if (mixed)
    test = b->stance() != a->stance();
  else
    test = b->stance() == a->stance();
  const bool reversed = test != mate.flip;

  // Only asked for when both ends have a round word.
  const auto phrase = [&](std::string_view preposition) {
    return base::upper_first(fmt::format("{} {} {}", b->word.value_or(""), preposition, a->word.value_or("")));
  };
  const bool b_outer = b->word && outer_word(*b->word);
  const bool a_outer = a->word && outer_word(*a->word);
  // Outer b with inner a gives "Shaft in bore", the opposite pair "Bore over shaft"; two outer or
  // two inner ends are "in line with" one another.
  const std::string_view preposition = b_outer == a_outer ? "in line with" : (b_outer ? "in" : "over");
  const auto directions = [&] { return std::string(mate.flip ? "Same direction" : "Opposite directions"); };
  const auto maybe_reversed = [&] { return phrase(preposition) + (reversed ? ", reversed" : ""); };

  const bool a_bare_axis = !a->sided() && !a->plane;
  // A bare axis at b has no side to face with, so the wording falls back to directions, or to the
  // round phrase when both ends have a word.
  if (!b->plane && !b->sided()) return mixed ? directions() : maybe_reversed();
  if (mixed) {
    if (a_bare_axis) return directions();
    return std::string(reversed ? "Facing the same way" : "Face to face");
  }
  if (a_bare_axis) return maybe_reversed();
  if (!reversed) return phrase(preposition);
  // Slider and cylindrical mates leave travel along the axis, so "beyond", which states a
  // position, is kept for the kinds that fix it.
  if (k == K::Fastened || k == K::Revolute) return phrase("beyond");
  return phrase(preposition) + ", reversed";
}

std::optional<MateConflict> conflict(const assembly::Assembly& assembly, const resolve::Library& library,
                                     const resolve::Resolved& resolved, std::span<const std::uint64_t> ids) {
  // The final return reads ids[0] and begin() + 1, so an empty span has to leave here.
  if (ids.empty()) return std::nullopt;
  const auto quoted = [&](std::uint64_t id) -> std::optional<std::string> {
    const auto* mate = find_mate(assembly, id);
    if (mate == nullptr) return std::nullopt;
    return fmt::format("\"{} ({})\"", mate_name(library, resolved, *mate),
                       base::lower(model::info(mate->kind).title));
  };
  std::string text;
  const std::size_t n = ids.size();
  if (n == 1) {
    text = "Can't hold with the other mates";
  } else if (n <= 3) {
    const auto second = quoted(ids[1]);
    if (!second) return std::nullopt;
    text = "Conflicts with " + *second;
    if (n == 3) {
      const auto third = quoted(ids[2]);
      if (!third) return std::nullopt;
      text += " and " + *third;
    }
  } else {
    // From four ids up the others are counted, not quoted: five ids read "Conflicts with 4 mates
    // on" the anchor of the first mate's b end, or on id 0 if that path is empty.
    const auto* first = find_mate(assembly, ids[0]);
    if (first == nullptr) return std::nullopt;
    const std::uint64_t top = first->b.path.empty() ? 0 : assembly.state.anchor(first->b.path);
    const std::uint64_t one[] = {top};
    text = fmt::format("Conflicts with {} mates on {}", n - 1, resolved.occurrence_display(one));
  }
  return MateConflict{std::move(text), std::vector<std::uint64_t>(ids.begin() + 1, ids.end()), ids[0]};
}

// Parallel counts in either sense, and is enough for a slide. A turn must also run through the
// end's origin: for an upright end at (0, 0, 0), an upright axis at (0, 0, 50) passes and one at
// (1, 0, 50) does not.
bool along_axis(const std::optional<cadkernel::math::Frame>& end, const solver::Axis& motion) {
  if (!end) return false;
  if (end->z.cross(motion.dir).length() >= 1e-6) return false;
  if (!motion.turn) return true;
  return end->z.cross(motion.at - end->o).length() < 0.001;
}

}  // namespace ombric_assembly::sentences
