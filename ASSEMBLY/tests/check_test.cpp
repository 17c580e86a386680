// The structural check: one broken rule per fixture with its sentence, the cases that must pass, rule
// order, and the tokens the saved text writes as single words.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "assembly_fixture.hpp"
#include "ombric_assembly/assembly.hpp"
#include "ombric_assembly/kept.hpp"

namespace ombric_assembly {
namespace {

using assembly::State;
using model::ConnRef;
using model::MateKind;
using model::Source;
using model::Target;

// Every ordered comparison with NaN is false, so a rule written as "refuse when x <= 0" would let
// it through. The cases below use it to hold the rules to the other form.
constexpr double CHECK_NAN = std::numeric_limits<double>::quiet_NaN();
constexpr double CHECK_INF = std::numeric_limits<double>::infinity();

// The number is passed in because it must be unique among the instances of one source: instances 1
// and 2 below are numbers 1 and 2 of brk.
model::Instance check_instance(std::uint64_t id, Source source, std::uint32_t ordinal) {
  model::Instance i;
  i.id = id;
  i.source = std::move(source);
  i.ordinal = ordinal;
  return i;
}

// One body of a design. The file is fixed, so bodies made here belong to one design as long as a
// case doesn't change the path.
Source design_body(std::string_view id, std::uint64_t feature, std::uint32_t index) {
  return Source::DesignPart{std::string(id), "parts/Chassis.part", {feature, index}, std::nullopt};
}

// Instances 1 to 4 (4 places a sub-assembly), mate 5 between 1 and 2, a linear pattern 6 of 2.
State sound_state() {
  // The cases edit this state, so it must pass the check as it stands; any fault here would be
  // reported in place of the one a case adds. Ids 1 to 6 are taken.
  State s;
  s.id = "00000000000000ab";
  s.instances = {check_instance(1, Source::part("brk", "parts/Bracket.part"), 1),
                 check_instance(2, Source::part("brk", "parts/Bracket.part"), 2),
                 check_instance(3, Source::part("plt", "parts/Plate.part"), 1),
                 check_instance(4, Source::Sub{"arm", "arm.assembly", true}, 1)};
  // The mate carries a value, since Distance needs one. A case that turns it into a kind without a
  // value has to reset it.
  s.mates = {fixture::mate_between(5, MateKind::Distance, {1}, {2})};
  s.mates[0].value = 4.0;
  s.patterns = {model::ComponentPattern{6, "", {2}, model::PatternKind::Linear{{1.0, 0.0, 0.0}, 20.0, 3}, {}}};
  return s;
}

// edit is applied to a new sound_state(), and check must then answer with exactly this sentence.
// what names the case when it fails.
struct CheckFault {
  const char* what;
  std::function<void(State&)> edit;
  const char* sentence;
};

// The members aren't looked at here, so a case can pass missing or repeated ones. The id must be
// unused, or the duplicate id rule would answer first.
void add_group(State& s, std::uint64_t id, std::vector<std::uint64_t> members) {
  model::Group g;
  g.id = id;
  g.members = std::move(members);
  s.groups.push_back(g);
}

// Two bodies of one design at the same default placement, as a group needs them. Both can be
// number 1, since different bodies count as different sources. They become instances[4] and
// instances[5], and later cases rely on those positions.
void add_bodies(State& s) {
  s.instances.push_back(check_instance(10, design_body("chs", 3, 0), 1));
  s.instances.push_back(check_instance(11, design_body("chs", 3, 1), 1));
}

// Scope, gap and ignored pairs keep their defaults, so a case sets just the one it is about.
kept::KeptCheck kept_check(std::uint64_t id, std::string name) {
  kept::KeptCheck k;
  k.id = id;
  k.name = std::move(name);
  return k;
}

// The length is 2, so key times have to lie between 0 and 2. The mate id is taken as given and may
// name no mate.
model::MotionStudy study(std::uint64_t id, std::uint64_t mate, std::vector<std::pair<double, double>> keys) {
  model::MotionStudy m;
  m.id = id;
  m.length = 2.0;
  m.tracks = {model::Track{std::move(keys), mate}};
  return m;
}

// Starts with an existing target and a depth of 5 on the default plane; the cases then spoil one
// of the three.
model::AsmCut cut(std::uint64_t id) {
  model::AsmCut c;
  c.id = id;
  c.targets = {1};
  c.distance = 5.0;
  return c;
}

// The direction is a parameter because its length matters: the cases refuse {0, 0, 2} as well as
// NaN.
model::ExplodeStep explode(std::uint64_t id, model::Vec3 direction) {
  model::ExplodeStep e;
  e.id = id;
  e.instances = {1};
  e.direction = direction;
  e.distance = 10.0;
  return e;
}

// Each case edits its own copy of the sound state, so none affects another. Ids added here start
// at 7, apart from the case that repeats 3 and 2 on purpose. Positions such as instances[3] are
// one less than the ids of the first four instances.
const CheckFault CHECK_FAULTS[] = {
    {"instance and kept check share an id, before any later rule",
     [](State& s) {
       // The check has no name, and the instance has an empty path and number 0. Each would be
       // refused by a later rule, so this also shows that ids are looked at first.
       s.kept_checks.push_back(kept_check(7, ""));
       s.instances.push_back(check_instance(7, Source::part("x", ""), 0));
     },
     "duplicate id 7"},
    {"smallest repeated id",
     [](State& s) {
       // 3 is the first repeat in the list, yet 2 has to be reported, so the answer doesn't depend
       // on the order of the records.
       s.mates.push_back(fixture::mate_between(3, MateKind::Coincident, {1}, {2}));
       s.mates.push_back(fixture::mate_between(2, MateKind::Coincident, {1}, {3}));
     },
     "duplicate id 2"},
    {"configuration of a source",
     [](State& s) { std::get<Source::Part>(s.instances[0].source.kind).config = "Light weight"; },
     "instance 1: configuration `Light weight` needs an identifier name"},
    {"path with a line feed", [](State& s) { std::get<Source::Part>(s.instances[1].source.kind).path = "a\nb"; },
     "instance 2: invalid path"},
    {"empty path", [](State& s) { std::get<Source::Part>(s.instances[1].source.kind).path.clear(); },
     "instance 2: invalid path"},
    {"source id with a no-break space",
     [](State& s) { std::get<Source::Part>(s.instances[0].source.kind).id = "br\u00a0k"; },
     "instance 1: invalid source id"},
    {"two numbers 1 of one source, reported under the first",
     [](State& s) { s.instances[1].ordinal = 1; }, "instance 1: its number 1 is not unique for its source"},
    {"ordinal 0", [](State& s) { s.instances[2].ordinal = 0; },
     "instance 3: its number 0 is not unique for its source"},
    {"a part and a sub-assembly of one id share numbers",
     [](State& s) { std::get<Source::Sub>(s.instances[3].source.kind).id = "plt"; },
     "instance 3: its number 1 is not unique for its source"},
    {"flexible positions without a flexible sub-assembly",
     [](State& s) { s.instances[0].flex = {{{9}, model::Frame{}}}; },
     "instance 1: flexible positions need a flexible sub-assembly, sorted by path"},
    {"flexible positions out of order",
     [](State& s) { s.instances[3].flex = {{{9, 2}, model::Frame{}}, {{9}, model::Frame{}}}; },
     "instance 4: flexible positions need a flexible sub-assembly, sorted by path"},
    {"flexible positions repeated",
     [](State& s) { s.instances[3].flex = {{{9}, model::Frame{}}, {{9}, model::Frame{}}}; },
     "instance 4: flexible positions need a flexible sub-assembly, sorted by path"},
    {"NaN placement", [](State& s) { s.instances[2].placement.o.x = CHECK_NAN; },
     "instance 3: its placement must be finite"},
    {"infinite axis", [](State& s) { s.instances[2].placement.z.z = CHECK_INF; },
     "instance 3: its placement must be finite"},
    {"non-finite flexible frame",
     [](State& s) {
       model::Frame f;
       f.x.y = CHECK_NAN;
       // Instance 4 is a flexible sub-assembly and a single position is in order, so the NaN is
       // all that is left to refuse. Flexible frames share the placement's sentence.
       s.instances[3].flex = {{{9}, f}};
     },
     "instance 4: its placement must be finite"},
    {"group member missing", [](State& s) { add_group(s, 9, {1, 42}); }, "group 9: no instance 42"},
    {"group without members", [](State& s) { add_group(s, 9, {}); }, "group 9: no members"},
    {"group of one body",
     [](State& s) {
       add_bodies(s);
       // Body 10 would do as a member, so the refusal is about the number of members.
       add_group(s, 9, {10});
     },
     "group 9: a group holds two or more parts of one design"},
    {"group of whole parts", [](State& s) { add_group(s, 9, {1, 2}); },
     "group 9: a group holds two or more parts of one design"},
    {"group across designs",
     [](State& s) {
       add_bodies(s);
       // Position 5 is instance 11. The source id stays chs, so it is the path that makes this
       // another design.
       std::get<Source::DesignPart>(s.instances[5].source.kind).path = "parts/Other.part";
       add_group(s, 9, {10, 11});
     },
     "group 9: a group holds two or more parts of one design"},
    {"member twice in one group",
     [](State& s) {
       add_bodies(s);
       // Two different bodies are present, so the group is large enough and the repeated 10 is the
       // one fault.
       add_group(s, 9, {10, 11, 10});
     },
     "group 9: a part is in one group, once"},
    {"member in two groups, reported under the first",
     [](State& s) {
       add_bodies(s);
       // Gives group 13 two bodies of one design, so both groups would do if they didn't share 11.
       s.instances.push_back(check_instance(12, design_body("chs", 3, 2), 1));
       add_group(s, 9, {10, 11});
       add_group(s, 13, {12, 11});
     },
     "group 9: a part is in one group, once"},
    {"group members apart",
     [](State& s) {
       add_bodies(s);
       // Moves instance 11 by 1 along z while 10 stays where it was.
       s.instances[5].placement.o.z = 1.0;
       add_group(s, 9, {10, 11});
     },
     "group 9: its parts sit as designed, at one placement"},
    {"item number 0", [](State& s) { s.item_numbers = {{"brk", 0}}; },
     "BOM item numbers must be positive and different"},
    {"item numbers equal", [](State& s) { s.item_numbers = {{"brk", 2}, {"plt", 2}}; },
     "BOM item numbers must be positive and different"},
    {"item key with a space", [](State& s) { s.item_numbers = {{"b rk", 1}}; },
     "BOM item numbers must be positive and different"},
    {"study of no length",
     [](State& s) {
       s.motion_studies = {study(9, 5, {{0.0, 1.0}})};
       // The track and its key at time 0 stay in order, so the length alone is refused.
       s.motion_studies[0].length = 0.0;
     },
     "motion study 9: its length must be positive"},
    {"study of NaN length",
     [](State& s) {
       s.motion_studies = {study(9, 5, {{0.0, 1.0}})};
       // NaN is neither above 0 nor at or below it, so the rule has to ask for a length greater
       // than 0.
       s.motion_studies[0].length = CHECK_NAN;
     },
     "motion study 9: its length must be positive"},
    {"track of a missing mate", [](State& s) { s.motion_studies = {study(9, 42, {{0.0, 1.0}})}; },
     "motion study 9: no mate 42"},
    {"track of a mate without a value",
     [](State& s) {
       // Mate 8 exists, so the rule about missing mates is passed, and its lack of a value is what
       // stops the track.
       s.mates.push_back(fixture::mate_between(8, MateKind::Coincident, {1}, {3}));
       s.motion_studies = {study(9, 8, {{0.0, 1.0}})};
     },
     "motion study 9: mate 8 has no value to drive"},
    {"track without keys", [](State& s) { s.motion_studies = {study(9, 5, {})}; },
     "motion study 9: mate 5's keys need increasing times within the study"},
    {"key after the study's end", [](State& s) { s.motion_studies = {study(9, 5, {{0.0, 1.0}, {2.5, 2.0}})}; },
     "motion study 9: mate 5's keys need increasing times within the study"},
    {"keys at one time", [](State& s) { s.motion_studies = {study(9, 5, {{1.0, 1.0}, {1.0, 2.0}})}; },
     "motion study 9: mate 5's keys need increasing times within the study"},
    {"key before the start", [](State& s) { s.motion_studies = {study(9, 5, {{-0.5, 1.0}})}; },
     "motion study 9: mate 5's keys need increasing times within the study"},
    {"key of NaN value", [](State& s) { s.motion_studies = {study(9, 5, {{0.5, CHECK_NAN}})}; },
     "motion study 9: mate 5's keys need increasing times within the study"},
    {"two tracks of one mate",
     [](State& s) {
       s.motion_studies = {study(9, 5, {{0.0, 1.0}})};
       // The copy has sound keys and the same mate id. Tracks go by mate id without repeats, so
       // two equal neighbours are refused.
       s.motion_studies[0].tracks.push_back(s.motion_studies[0].tracks[0]);
     },
     "motion study 9: one track per mate, by mate id"},
    {"width with two ends", [](State& s) { s.mates[0].kind = MateKind::Width; },
     "mate 5: width joins 4 connectors"},
    {"distance with three ends",
     [](State& s) { s.mates[0].extra_ends = {ConnRef::adhoc({3}, Target::Named{"x"})}; },
     "mate 5: distance joins 2 connectors"},
    {"empty end path", [](State& s) { s.mates[0].b.path.clear(); }, "mate 5: empty instance path"},
    {"pattern copy 0", [](State& s) { s.mates[0].b.path = {6, 0, 2}; },
     "mate 5: a pattern copy is [pattern, k \u2265 1, seed, \u2026]"},
    {"pattern copy too short", [](State& s) { s.mates[0].b.path = {6, 3}; },
     "mate 5: a pattern copy is [pattern, k \u2265 1, seed, \u2026]"},
    {"pattern copy of another seed", [](State& s) { s.mates[0].b.path = {6, 1, 3}; },
     "mate 5: a pattern copy is [pattern, k \u2265 1, seed, \u2026]"},
    {"end on a missing instance", [](State& s) { s.mates[0].b.path = {42}; }, "mate 5: no instance 42"},
    {"end inside a part", [](State& s) { s.mates[0].b.path = {3, 8}; },
     "mate 5: instance 3 is a part, not a sub-assembly"},
    {"connector name", [](State& s) { s.mates[0].b.target = Target::Named{"top face"}; },
     "mate 5: connector `top face` needs an identifier name"},
    {"both ends on one instance", [](State& s) { s.mates[0].b.path = {1}; },
     "mate 5: every end moves with instance 1"},
    {"a part and its pattern copy move together", [](State& s) { s.mates[0].a.path = {6, 2, 2}; },
     "mate 5: every end moves with instance 2"},
    {"limit distance without limits", [](State& s) {
       s.mates[0].kind = MateKind::LimitDistance;
       // No range was ever set on this mate, so a missing range gets the same sentence as a
       // reversed one.
       s.mates[0].value.reset();
     },
     "mate 5: a limit needs a finite range with min \u2264 max"},
    {"limit angle reversed",
     [](State& s) {
       s.mates[0].kind = MateKind::LimitAngle;
       s.mates[0].value.reset();
       // Both ends are finite, so it is their order, 1.0 before 0.5, that is refused.
       s.mates[0].range = {{1.0, 0.5}};
     },
     "mate 5: a limit needs a finite range with min \u2264 max"},
    {"revolute past -180 degrees",
     [](State& s) {
       s.mates[0].kind = MateKind::Revolute;
       // Pi is about 3.1416, so -3.2 lies just outside. Exactly -pi is allowed, as CHECK_PASSES
       // shows.
       s.mates[0].range = {{-3.2, 0.0}};
     },
     "mate 5: a revolute mate's limits need min \u2264 max, within \u00b1180\u00b0"},
    {"slider with infinite limits",
     [](State& s) {
       s.mates[0].kind = MateKind::Slider;
       s.mates[0].value.reset();
       s.mates[0].range = {{0.0, CHECK_INF}};
     },
     "mate 5: a slider mate's limits need a finite min \u2264 max"},
    {"fastened with limits",
     [](State& s) {
       s.mates[0].kind = MateKind::Fastened;
       // The range is sound in itself and the kind is what refuses it. Fastened gets another
       // sentence than Coincident does in the next case.
       s.mates[0].range = {{0.0, 1.0}};
     },
     "mate 5: a fastened mate takes no limits (only Revolute, Slider and Cylindrical do)"},
    {"coincident with limits",
     [](State& s) {
       s.mates[0].kind = MateKind::Coincident;
       // The 4 left over from the sound state would be a second fault, since Coincident takes no
       // value.
       s.mates[0].value.reset();
       s.mates[0].range = {{0.0, 1.0}};
     },
     "mate 5: only limits take a range"},
    {"coincident with a value", [](State& s) { s.mates[0].kind = MateKind::Coincident; },
     "mate 5: coincident takes no value"},
    {"distance without a value", [](State& s) { s.mates[0].value.reset(); }, "mate 5: distance needs a value"},
    {"infinite tangent distance",
     [](State& s) {
       s.mates[0].kind = MateKind::Tangent;
       // Tangent may go without a value, as CHECK_PASSES shows, but one that is given has to be
       // finite.
       s.mates[0].value = CHECK_INF;
     },
     "mate 5: value must be finite"},
    {"hidden empty path", [](State& s) { s.hidden = {{}}; }, "hidden occurrence [] is not in the assembly"},
    {"hidden missing instance", [](State& s) { s.hidden = {{42, 1, 7}}; },
     "hidden occurrence [42, 1, 7] is not in the assembly"},
    {"cut without targets",
     [](State& s) {
       s.cuts = {cut(9)};
       // An empty target list and a target that doesn't exist share one sentence, so the next case
       // expects the same words.
       s.cuts[0].targets.clear();
     },
     "cut 9: needs existing target instances"},
    {"cut of a missing instance",
     [](State& s) {
       s.cuts = {cut(9)};
       // Instance 1 exists; one missing id is enough to refuse the whole cut.
       s.cuts[0].targets = {1, 42};
     },
     "cut 9: needs existing target instances"},
    {"cut of no depth",
     [](State& s) {
       s.cuts = {cut(9)};
       // The rule asks for a distance that isn't zero, not for a positive one.
       s.cuts[0].distance = 0.0;
     },
     "cut 9: needs a non-zero finite distance and an orthonormal plane"},
    {"cut on a skewed plane",
     [](State& s) {
       s.cuts = {cut(9)};
       // With this lean the axis is still about 1.00005 long, so the tolerance has to be tight
       // enough to notice 0.01 in a component.
       s.cuts[0].plane.x = {1.0, 0.0, 0.01};
     },
     "cut 9: needs a non-zero finite distance and an orthonormal plane"},
    {"cut plane of NaN axis",
     [](State& s) {
       s.cuts = {cut(9)};
       // A NaN in one component makes the axis length NaN too, so a test for "deviates by more
       // than" would be false and miss it.
       s.cuts[0].plane.z.x = CHECK_NAN;
     },
     "cut 9: needs a non-zero finite distance and an orthonormal plane"},
    {"pattern without seeds", [](State& s) { s.patterns[0].seeds.clear(); }, "pattern 6: has no seeds"},
    {"pattern of a missing seed", [](State& s) { s.patterns[0].seeds = {2, 42}; }, "pattern 6: no instance 42"},
    {"linear pattern of one", [](State& s) { s.patterns[0].kind = model::PatternKind::Linear{{1, 0, 0}, 20.0, 1}; },
     "pattern 6: invalid parameters"},
    {"linear pattern without direction",
     [](State& s) { s.patterns[0].kind = model::PatternKind::Linear{{0, 0, 0}, 20.0, 3}; },
     "pattern 6: invalid parameters"},
    {"circular pattern of no angle",
     [](State& s) { s.patterns[0].kind = model::PatternKind::Circular{{}, {0, 0, 1}, 0.0, 4}; },
     "pattern 6: invalid parameters"},
    {"mirror of NaN origin",
     [](State& s) { s.patterns[0].kind = model::PatternKind::Mirror{{CHECK_NAN, 0, 0}, {0, 0, 1}}; },
     "pattern 6: invalid parameters"},
    {"feature pattern following its seed",
     [](State& s) { s.patterns[0].kind = model::PatternKind::Feature{2, 17}; }, "pattern 6: invalid parameters"},
    {"sketch pattern following a sub-assembly",
     [](State& s) { s.patterns[0].kind = model::PatternKind::Sketch{4, 17}; }, "pattern 6: invalid parameters"},
    {"curve pattern of no spacing",
     [](State& s) { s.patterns[0].kind = model::PatternKind::Curve{3, {}, 3, 0.0, false}; },
     "pattern 6: invalid parameters"},
    {"skipped copy 0", [](State& s) { s.patterns[0].skip = {0, 2}; },
     "pattern 6: skipped copies are numbered from 1, sorted, once each"},
    {"skipped copies repeated", [](State& s) { s.patterns[0].skip = {2, 2}; },
     "pattern 6: skipped copies are numbered from 1, sorted, once each"},
    {"explode step moving nothing",
     [](State& s) {
       s.explode_steps = {explode(9, {0, 0, 1})};
       // Direction and distance stay sound, so the empty list is the one fault.
       s.explode_steps[0].instances.clear();
     },
     "explode step 9: moves nothing"},
    {"explode step of a missing instance",
     [](State& s) {
       s.explode_steps = {explode(9, {0, 0, 1})};
       s.explode_steps[0].instances = {42};
     },
     "explode step 9: no instance 42"},
    {"explode step of a long direction", [](State& s) { s.explode_steps = {explode(9, {0, 0, 2})}; },
     "explode step 9: needs a direction and a finite distance"},
    {"explode step of NaN direction", [](State& s) { s.explode_steps = {explode(9, {CHECK_NAN, 0, 0})}; },
     "explode step 9: needs a direction and a finite distance"},
    {"explode step of infinite distance",
     [](State& s) {
       s.explode_steps = {explode(9, {0, 0, 1})};
       // The direction is of unit length here, so the shared sentence comes from the distance.
       s.explode_steps[0].distance = CHECK_INF;
     },
     "explode step 9: needs a direction and a finite distance"},
    {"kept check without a name", [](State& s) { s.kept_checks = {kept_check(7, "")}; },
     "check 7: a check needs a name on one line"},
    {"kept check name of two lines", [](State& s) { s.kept_checks = {kept_check(7, "a\rb")}; },
     "check 7: a check needs a name on one line"},
    {"kept check of negative gap",
     [](State& s) {
       s.kept_checks = {kept_check(7, "Clearance")};
       // -0.1 is refused while -0.0 passes, as CHECK_PASSES shows, because -0.0 equals 0.
       s.kept_checks[0].gap = -0.1;
     },
     "check 7: its gap must be a length of 0 or more"},
    {"kept check of empty scope",
     [](State& s) {
       s.kept_checks = {kept_check(7, "Clearance")};
       // emplace() sets the scope to an empty one, which differs from leaving it unset: the other
       // cases leave it unset and aren't refused for it.
       s.kept_checks[0].scope.emplace();
     },
     "check 7: it checks parts the assembly has"},
    {"kept check of a missing part",
     [](State& s) {
       s.kept_checks = {kept_check(7, "Clearance")};
       // Instance 1 exists; the one missing part is enough.
       s.kept_checks[0].scope = {{1, 42}};
     },
     "check 7: it checks parts the assembly has"},
    {"ignored pair with an empty path",
     [](State& s) {
       s.kept_checks = {kept_check(7, "Clearance")};
       // The first path is sound, so one empty side is enough to refuse the pair.
       s.kept_checks[0].ignored_pairs = {{{1}, {}}};
     },
     "check 7: an ignored pair names two parts"},
    {"kept check names differing in case",
     [](State& s) { s.kept_checks = {kept_check(7, "Clearance"), kept_check(8, "clearance")}; },
     "check 7: Clearance is taken by another check"},
    {"assembly name of two lines", [](State& s) { s.name = "Robot\nINST 99"; },
     "the assembly's name is text on one line"},
    {"instance name of two lines", [](State& s) { s.instances[2].name = "Plate\nMATE 1"; },
     "instance 3: a name is text on one line"},
    {"mate name of two lines", [](State& s) { s.mates[0].name = "gap\r"; }, "mate 5: a name is text on one line"},
    {"pattern name of two lines", [](State& s) { s.patterns[0].name = "row\n"; },
     "pattern 6: a name is text on one line"},
    {"explode step name of two lines",
     [](State& s) {
       s.explode_steps = {explode(9, {0, 0, 1})};
       // The direction and the distance are sound, so the name is what is refused. A line feed in
       // it would start a new line in text that is read line by line.
       s.explode_steps[0].name = "up\nup";
     },
     "explode step 9: a name is text on one line"},
    {"configuration name with a space", [](State& s) { s.configurations["Light weight"] = {}; },
     "configuration `Light weight` needs an identifier name"},
    {"display state name with a line feed", [](State& s) { s.display_states["Shown\nCFG"] = {}; },
     "display state `Shown\nCFG` needs an identifier name"},
    {"display state hiding an empty path", [](State& s) { s.display_states["Front"].hidden.insert(model::Path{}); },
     "display state `Front` hides an empty occurrence path"},
    {"parameters last", [](State& s) { s.params = {{"2x", "1"}}; },
     "2x can't name a parameter: start with a letter, then letters, digits or _"},
};

// Each entry of CHECK_FAULTS becomes a test of its own, so a failing rule doesn't hide the results
// of the others.
class CheckFaults : public ::testing::TestWithParam<CheckFault> {};

TEST_P(CheckFaults, GiveTheirSentence) {
  auto s = sound_state();
  // Shows that the unedited state passes; otherwise a fault in sound_state() would look like a
  // fault in the rule of each case.
  ASSERT_TRUE(assembly::check(s)) << assembly::check(s).error();
  GetParam().edit(s);
  const auto result = assembly::check(s);
  // Has to stop the test when the state passes, since error() may be read only from a failed
  // result.
  ASSERT_FALSE(result) << GetParam().what;
  // The whole sentence is compared, ids and quoting included, so new wording in the check has to
  // be repeated in the table.
  EXPECT_EQ(result.error(), GetParam().sentence) << GetParam().what;
}

// The tests are numbered by their position in the table, which says little in a report; that is
// why the body adds the what text to its messages.
INSTANTIATE_TEST_SUITE_P(Rules, CheckFaults, ::testing::ValuesIn(CHECK_FAULTS));

// The counterpart of CheckFault: an edit that comes close to breaking a rule but has to pass, so
// it needs no sentence.
struct CheckPass {
  const char* what;
  std::function<void(State&)> edit;
};

// Several of these sit right beside a refused case: a limit met exactly, -0 in place of 0, or ids
// that are alike but belong to different kinds of source. They keep a rule from being made too
// strict.
const CheckPass CHECK_PASSES[] = {
    {"a part and a design part of one id never share numbers",
     [](State& s) { s.instances.push_back(check_instance(10, design_body("plt", 3, 0), 1)); }},
    {"bodies of one design apart only by -0 and 0",
     [](State& s) {
       add_bodies(s);
       // Position 5 is instance 11. -0.0 == 0.0 holds for doubles, while comparing bits or printed
       // text would set the two placements apart and refuse the group.
       s.instances[5].placement.o.x = -0.0;
       add_group(s, 9, {10, 11});
     }},
    {"slider held at 5 to 5",
     [](State& s) {
       s.mates[0].kind = MateKind::Slider;
       s.mates[0].value.reset();
       s.mates[0].range = {{5.0, 5.0}};
     }},
    {"revolute at exactly +-180 degrees",
     [](State& s) {
       s.mates[0].kind = MateKind::Revolute;
       // Both limits are included. A bound rounded down, such as 3.14159, would refuse this range.
       s.mates[0].range = {{-cadkernel::math::PI, cadkernel::math::PI}};
     }},
    {"tangent without a value",
     [](State& s) {
       s.mates[0].kind = MateKind::Tangent;
       // Distance is refused without a value, Tangent isn't.
       s.mates[0].value.reset();
     }},
    {"end through a pattern copy and into a sub-assembly",
     [](State& s) {
       // {6, 2, 2} is copy 2 of seed 2 in pattern 6. The steps 77 and 78 lie inside sub-assembly
       // 4, and this state holds nothing to look them up in. The ends move with instances 2 and 4,
       // so they count as different.
       s.mates[0].a.path = {6, 2, 2};
       s.mates[0].b.path = {4, 77, 78};
     }},
    {"keys at -0 and at the study's end", [](State& s) { s.motion_studies = {study(9, 5, {{-0.0, 1.0}, {2.0, 3.0}})}; }},
    {"Clearance beside Clearance 2",
     [](State& s) { s.kept_checks = {kept_check(7, "Clearance"), kept_check(8, "Clearance 2")}; }},
    {"non-ASCII names differing in case are not folded",
     [](State& s) { s.kept_checks = {kept_check(7, "\u00c9cart"), kept_check(8, "\u00e9cart")}; }},
    {"kept check of -0 gap",
     [](State& s) {
       s.kept_checks = {kept_check(7, "Clearance")};
       // -0.0 < 0 is false, so the gap counts as 0.
       s.kept_checks[0].gap = -0.0;
     }},
    {"hidden pattern copy", [](State& s) { s.hidden = {{6, 1, 2}}; }},
    {"names in other scripts on one line",
     [](State& s) {
       s.name = "Robot \u00e0 roues";
       s.instances[0].name = "\u652f\u67b6";
       // Unlike the free names above, which may hold spaces and other scripts, configurations and
       // display states need identifiers; the digit and the _ in Shown_2 are allowed.
       s.configurations["Light"] = {};
       s.display_states["Shown_2"] = {};
     }},
};

class CheckPasses : public ::testing::TestWithParam<CheckPass> {};

// Checks the edited state alone, since the faults suite already shows that the unedited one
// passes.
TEST_P(CheckPasses, Pass) {
  auto s = sound_state();
  GetParam().edit(s);
  const auto result = assembly::check(s);
  // error() is read only when the check failed; on a passing result it must not be called.
  EXPECT_TRUE(result) << GetParam().what << ": " << (result ? "" : result.error());
}

INSTANTIATE_TEST_SUITE_P(Rules, CheckPasses, ::testing::ValuesIn(CHECK_PASSES));

// With no records and no id there is nothing a rule could refuse.
TEST(Check, EmptyStatePasses) { EXPECT_TRUE(assembly::check(State{})); }

// Two faults at once: the earlier rule wins.
TEST(Check, FirstRuleWins) {
  auto s = sound_state();
  s.mates[0].value.reset();
  s.instances[0].ordinal = 0;
  // Instance rules come before mate rules, though the mate was spoiled first.
  EXPECT_EQ(assembly::check(s).error(), "instance 1: its number 0 is not unique for its source");
  s.instances[0].ordinal = 1;
  // With the number repaired, the mate's missing value is still there, and it is reported ahead of
  // the hidden occurrence 42.
  s.hidden = {{42}};
  EXPECT_EQ(assembly::check(s).error(), "mate 5: distance needs a value");
}

// check_structure looks at the kept checks alone: the missing value of mate 5, which
// assembly::check refuses, has no effect here. A NaN gap gets the same sentence as a negative one.
TEST(Check, KeptRulesAloneSkipTheOthers) {
  auto s = sound_state();
  s.mates[0].value.reset();
  EXPECT_TRUE(kept::check_structure(s));
  s.kept_checks = {kept_check(7, "Clearance")};
  s.kept_checks[0].gap = CHECK_NAN;
  EXPECT_EQ(kept::check_structure(s).error(), "check 7: its gap must be a length of 0 or more");
}

// Every White_Space character, as its UTF-8 bytes, breaks a token; other characters do not.
TEST(ValidToken, WhiteSpaceAgainstTheUnicodeList) {
  // Written out by hand, so the test doesn't lean on the lookup it is testing. The loop below adds
  // the 11 characters from 0x2000 to 0x200a, which makes 25.
  std::vector<char32_t> white = {0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x20, 0x85, 0xa0, 0x1680, 0x2028, 0x2029,
                                 0x202f, 0x205f, 0x3000};
  for (char32_t c = 0x2000; c <= 0x200a; ++c) white.push_back(c);
  // Runs past 0x3000, the last white-space character, so the whole set is covered along with its
  // neighbours.
  for (char32_t c = 0; c < 0x3100; ++c) {
    if (c == 0 || (c >= 0xd800 && c <= 0xdfff)) continue;
    // The character stands between two letters, so looking at the ends of the token wouldn't find
    // it.
    std::string token = "a";
    base::utf8_append(token, c);
    token += 'b';
    const bool expected = std::ranges::find(white, c) == white.end();
    EXPECT_EQ(assembly::valid_token(token), expected) << static_cast<std::uint32_t>(c);
  }
  // An empty token would be lost when the line is split, since fields are cut at runs of white
  // space.
  EXPECT_FALSE(assembly::valid_token(""));
  EXPECT_TRUE(assembly::valid_token("\u200b"));  // zero width space is not White_Space
}

TEST(Anchor, PatternCopiesMoveWithTheirSeed) {
  const auto s = sound_state();
  EXPECT_EQ(s.anchor(ConnRef::adhoc({6, 3, 2, 9}, Target::Named{"x"})), 2u);
  // Too short to name a seed, so the first step is the answer.
  EXPECT_EQ(s.anchor(ConnRef::adhoc({6, 3}, Target::Named{"x"})), 6u);
  // 4 is no pattern, so the first step carries everything below it.
  EXPECT_EQ(s.anchor(ConnRef::adhoc({4, 8, 9}, Target::Named{"x"})), 4u);
  // An empty path has nothing to move with and gives 0.
  EXPECT_EQ(s.anchor(ConnRef::adhoc({}, Target::Named{"x"})), 0u);
}

}  // namespace
}  // namespace ombric_assembly
