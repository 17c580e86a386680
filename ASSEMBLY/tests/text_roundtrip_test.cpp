// Written, read and written again: random assemblies made by the edit operations, and random states with
// awkward texts that pass the structural check, read back equal and write the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

#include <fmt/format.h>

#include "ombric_assembly/assembly.hpp"
#include "ombric_sketch/model.hpp"

namespace ombric_assembly {
namespace {

using assembly::Assembly;
using assembly::State;
using model::MateKind;
using model::Source;
using model::Target;
using ombric_part::interface::Connector;

// Builds assemblies from seeded random numbers, writes them as text, reads the text and compares
// the result with the start. RoundRng supplies the numbers, from which random_end, random_mate and
// random_source make the pieces of a model. One test goes through the assembly's edit methods and
// ignores refusals; the others fill State by hand and use the check to sort out which random
// states to compare. Counters make a test fail when too few rounds reached the records or
// comparisons it is meant for.
struct RoundRng {
  std::mt19937_64 engine;
  // Both bounds are included, so upto(4) has five outcomes and indexing an array takes its size
  // minus one. Callers rule out an empty container first, because size() - 1 would wrap to the
  // largest unsigned value.
  std::uint64_t upto(std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n)(engine); }
  bool coin() { return upto(1) == 1; }
  // Five kinds of number, equally likely. Negative zero is among them because == treats it as 0.0,
  // so an ordinary comparison can't see a lost sign. The last kind scales a value between -1 and 1
  // by a power of two from 2^-60 to 2^60, which gives tiny and huge numbers with long fractions.
  double real() {
    switch (upto(4)) {
      case 0: return 0.0;
      case 1: return -0.0;
      case 2: return static_cast<double>(upto(200)) - 100.0;
      case 3: return std::uniform_real_distribution<double>(-1e3, 1e3)(engine);
      default: return std::ldexp(std::uniform_real_distribution<double>(-1, 1)(engine), static_cast<int>(upto(120)) - 60);
    }
  }
  // The braces matter: a braced list is evaluated from left to right, so the draws go to x, y and
  // z in a fixed order.
  model::Vec3 vec() { return {real(), real(), real()}; }
  // One line of text built from pieces the format treats specially.
  std::string text(bool may_be_empty) {
    static constexpr std::string_view pieces[] = {"a", "Bracket", " ", "  ", "\t", "\u00e9", "\u00a0", "\u3000",
                                                  ":", "/", ",", "-", "*", "?", "..", "~", "#12", "\u2028", "\n", "\r"};
    std::string out;
    // Zero to four pieces, or one to five when the text may not be empty. A text that isn't empty
    // can still be white space alone, or hold a line break.
    const auto n = upto(4) + (may_be_empty ? 0 : 1);
    for (std::uint64_t i = 0; i < n; ++i) out += pieces[upto(std::size(pieces) - 1)];
    return out;
  }
  model::Frame frame() {
    model::Frame f;
    f.o = vec();
    f.z = vec();
    f.x = vec();
    // y is computed, not drawn, so it is perpendicular to z and x: z = (0, 0, 1) and x = (1, 0, 0)
    // give y = (0, 1, 0). z and x are arbitrary, neither of unit length nor at right angles, and
    // may be zero.
    f.y = f.z.cross(f.x);
    return f;
  }
};

// The text reads back to the same assembly, and that assembly writes the same text.
void expect_round_trip(const Assembly& a, std::string_view context) {
  const auto text = a.to_text();
  const auto back = Assembly::from_text(text);
  // A failed ASSERT_TRUE leaves only this function, so the loops that call it look at HasFailure()
  // themselves when they want to stop. It has to stand before the first use of back->state, since
  // there is no assembly to look at when reading failed.
  ASSERT_TRUE(back) << back.error() << "\n" << context << "\n" << text;
  EXPECT_EQ(back->state, a.state) << context << "\n" << text;
  // The comparison above has already failed the test when this block runs. It goes through the
  // fields one by one to show which of them differ, with the index where the value itself isn't
  // printed.
  if (back->state != a.state) {
    const auto& x = back->state;
    const auto& y = a.state;
    EXPECT_EQ(x.instances.size(), y.instances.size());
    // The shorter list sets the limit, so a missing or extra instance is reported by the size
    // comparison and doesn't lead to reading past the end.
    for (std::size_t k = 0; k < std::min(x.instances.size(), y.instances.size()); ++k) {
      const auto& p = x.instances[k];
      const auto& q = y.instances[k];
      EXPECT_TRUE(p.source == q.source) << k;
      EXPECT_TRUE(p.placement == q.placement) << k;
      EXPECT_TRUE(p.flex == q.flex) << k;
      EXPECT_EQ(p.name, q.name);
    }
    for (std::size_t k = 0; k < std::min(x.mates.size(), y.mates.size()); ++k) {
      EXPECT_TRUE(x.mates[k].a == y.mates[k].a) << k;
      EXPECT_TRUE(x.mates[k].b == y.mates[k].b) << k;
      EXPECT_TRUE(x.mates[k].extra_ends == y.mates[k].extra_ends) << k;
      EXPECT_EQ(x.mates[k].value, y.mates[k].value);
      EXPECT_EQ(x.mates[k].range, y.mates[k].range);
    }
    EXPECT_EQ(x.mate_exprs, y.mate_exprs);
    EXPECT_EQ(x.named_designs, y.named_designs);
    EXPECT_EQ(x.item_numbers, y.item_numbers);
  }
  EXPECT_EQ(back->next, a.next);
  // Last-known paths are written for the instances the assembly has, when they are one line.
  auto last_paths = a.last_paths;
  std::erase_if(last_paths, [&](const auto& entry) {
    return std::ranges::find(a.state.instances, entry.first, &model::Instance::id) == a.state.instances.end() ||
           entry.second.find_first_of("\r\n") != std::string::npos;
  });
  EXPECT_EQ(back->last_paths, last_paths);
  EXPECT_EQ(back->old_names, a.old_names);
  // Results are written for the checks the assembly keeps.
  auto results = a.check_results;
  std::erase_if(results, [&](const auto& entry) {
    return std::ranges::find(a.state.kept_checks, entry.first, &kept::KeptCheck::id) == a.state.kept_checks.end();
  });
  // A worst pair the text can't carry is written as none.
  for (auto& [id, result] : results) {
    const auto& w = result.worst;
    // NaN is unequal to itself, so an expected result that kept one could never match. A worst
    // pair of {NaN, {}, {2}} is therefore expected back as no worst pair, while the other fields
    // of the result still have to survive.
    if (w && (!std::isfinite(w->value) || w->a.empty() || w->b.empty())) result.worst.reset();
  }
  EXPECT_EQ(back->check_results, results) << context << "\n" << text;
  // The second writing catches what the comparison of states may let pass, such as the sign of a
  // zero or a different order or spelling of records.
  EXPECT_EQ(back->to_text(), text) << context;
}

// Makes one end of a mate on the given instance, whether or not that instance exists. The four
// outcomes are a named target, a face, an edge with default contents and a lost target, whose text
// may be empty or hold line breaks.
model::ConnRef random_end(RoundRng& rng, std::uint64_t instance) {
  model::ConnRef end{{instance}, Target::Named{"top"}};
  switch (rng.upto(3)) {
    case 0: end.target = Target::Named{rng.coin() ? "c1" : "bottom"}; break;
    case 1: end.target = Target::Adhoc{Connector::Face{{rng.upto(30), rng.upto(9), std::nullopt}}}; break;
    case 2: end.target = Target::Adhoc{Connector::Edge{}}; break;
    default: end.target = Target::Lost{rng.text(true)}; break;
  }
  return end;
}

// Fills a mate by the table row of its kind, so that the ends, value and range mostly suit it. The
// id keeps its default; the test that puts these mates straight into a state sets it afterwards.
model::Mate random_mate(RoundRng& rng, std::uint64_t first, std::uint64_t second) {
  model::Mate m;
  m.kind = static_cast<MateKind>(rng.upto(model::MATE_KIND_COUNT - 1));
  const auto& row = model::info(m.kind);
  m.a = random_end(rng, first);
  m.b = random_end(rng, second);
  // The first two slots are a and b, so a kind with three slots gets one extra end and a kind with
  // two gets none. Extra ends reuse one of the two given instances.
  for (std::size_t k = 2; k < row.slots.size(); ++k) m.extra_ends.push_back(random_end(rng, rng.coin() ? first : second));
  if (row.value_use == model::ValueUse::Required || (row.value_use == model::ValueUse::Optional && rng.coin()))
    m.value = rng.real();
  // The lower bound is 0, -0.5, -1 or -1.5 and the upper one lies 1.5 above it, so zero is always
  // within the range: a draw of 3 gives -1.5 to 0. The bounds are multiples of a half, which a
  // double holds exactly.
  const double low = -static_cast<double>(rng.upto(3)) * 0.5;
  if (row.limit || ((row.joint_limits || m.kind == MateKind::Revolute) && rng.coin())) m.range = std::pair(low, low + 1.5);
  m.flip = rng.coin();
  m.suppressed = rng.coin();
  m.driven = rng.coin();
  // One in six of the clockings drawn here is NaN, to see that such a number is either refused or
  // doesn't upset the reading.
  if (m.kind == MateKind::Fastened && rng.coin()) m.clocking = rng.upto(5) == 0 ? std::nan("") : rng.real();
  if (rng.coin()) m.name = rng.text(true);
  return m;
}

Source random_source(RoundRng& rng) {
  switch (rng.upto(3)) {
    case 0: return Source::part("brk", "parts/Bracket.part");
    case 1: return Source::Part{"plt", "my parts/Plate " + rng.text(false) + ".part", "Light"};
    case 2: return Source::Sub{"sub", "Sub.asm", rng.coin()};
    default: return Source::DesignPart{"dsg", "Multi.part", {rng.upto(5) + 1, static_cast<std::uint32_t>(rng.upto(3))}, std::nullopt};
  }
}

// Random edits, many refused; after each round the assembly round-trips.
TEST(TextRoundTrip, AssembliesMadeByEdits) {
  // The fixed seed repeats the same rounds with the same toolchain. The standard fixes the
  // engine's sequence but not the results of its distributions, so another standard library may
  // give other rounds. Adding or removing a draw changes all that follow it, and can move the
  // counts checked at the end.
  RoundRng rng{std::mt19937_64(125)};
  // How many of the records the rounds wrote, so that the test is known to reach them.
  std::map<std::string, int> written;
  for (int round = 0; round < 60; ++round) {
    auto a = Assembly::new_();
    // Rounds 3, 10, 17 and so on up to 59 set the flag, nine of the sixty, so both of its values
    // go through the text.
    a.old_names = round % 7 == 3;
    for (int k = 0; k < 30; ++k) {
      // The range runs from 0 to one past a.next, so these ids can also name nothing, a mate where
      // an instance is wanted, or the same thing twice. That is what makes many edits fail.
      const auto some = rng.upto(a.next + 1);
      const auto other = rng.upto(a.next + 1);
      switch (rng.upto(13)) {
        case 0:
        case 1: (void)a.insert(rng.coin() ? "" : rng.text(false), random_source(rng), rng.frame()); break;
        case 2:
        case 3: {
          // Mostly between instances that are there.
          const auto& is = a.state.instances;
          const auto placed = [&](std::uint64_t fallback) {
            // Falls back to the arbitrary id one time in five, and whenever there are no
            // instances. The test for empty has to come first, as the index is drawn up to
            // is.size() - 1.
            return is.empty() || rng.upto(4) == 0 ? fallback : is[rng.upto(is.size() - 1)].id;
          };
          (void)a.add_mate(random_mate(rng, placed(some), placed(other)));
          break;
        }
        case 4: (void)a.set_fixed(some, rng.coin()); break;
        case 5: (void)a.set_suppressed(some, rng.coin()); break;
        case 6: (void)a.set_hidden({some}, rng.coin()); break;
        case 7: (void)a.set_name(rng.text(true)); break;
        case 8: {
          const std::uint64_t ids[] = {some, other};
          (void)a.duplicate(ids, rng.vec());
          break;
        }
        case 9: (void)(rng.coin() ? a.remove(some) : a.remove_mate(some)); break;
        case 10: {
          const std::uint64_t ids[] = {some};
          (void)a.replace_component(ids, random_source(rng));
          break;
        }
        case 11: {
          const std::uint64_t seeds[] = {some};
          // Count and spacing may both be zero here, and the spacing may be negative; refusals are
          // ignored like those of the other edits.
          if (rng.coin())
            (void)a.add_pattern(seeds, model::PatternKind::Linear{{0, 1, 0}, rng.real(), rng.upto(5)});
          else
            (void)a.add_pattern(seeds, model::PatternKind::Circular{rng.vec(), {0, 0, 1}, rng.real(), rng.upto(5)});
          break;
        }
        case 12: {
          const std::uint64_t moved[] = {some, other};
          (void)a.add_explode_step(moved, rng.vec(), rng.real());
          break;
        }
        default: {
          (void)a.transact_as([&](State& s) -> std::expected<void, std::string> {
            if (s.instances.empty()) return {};
            auto& i = s.instances[rng.upto(s.instances.size() - 1)];
            i.color = model::Color{static_cast<std::uint8_t>(rng.upto(255)), 0, 255};
            i.keep_accents = rng.coin();
            i.follow_source = rng.coin();
            // The two paths can't coincide: the first is a single id from 1 to 5, the second has
            // two ids and starts with 9.
            if (i.source.is_sub() && std::get<Source::Sub>(i.source.kind).flexible)
              i.flex = {{model::Path{rng.upto(4) + 1}, rng.frame()}, {model::Path{9, rng.upto(4)}, rng.frame()}};
            s.item_numbers[fmt::format("key{}", rng.upto(5))] = static_cast<std::uint32_t>(rng.upto(1000) + 1);
            if (rng.coin()) s.envelopes.insert(i.id);
            for (const auto& m : s.mates)
              if (model::info(m.kind).value_use != model::ValueUse::None && rng.coin())
                s.mate_exprs[m.id] = rng.coin() ? "Bracket.Width * 2" : "2 mm + 0.5 mm";
            return {};
          });
          // The text may contain a line break, in which case expect_round_trip takes the entry out
          // of what it expects to read.
          if (!a.state.instances.empty()) a.last_paths[a.state.instances.back().id] = "/found/" + rng.text(false);
          break;
        }
      }
    }
    expect_round_trip(a, fmt::format("round {}", round));
    const auto text = a.to_text();
    // The line break before the tag and the space after it keep P from matching a record such as
    // PAR, and a tag from matching in the middle of a line. A round adds at most one per tag, so
    // the counts are rounds, not records.
    for (const std::string_view tag : {"C", "M", "J", "LOST", "LIM", "DRIVEN", "CLK", "BIND", "FX", "HIDE", "N", "GROUP", "P", "X"})
      if (text.find(fmt::format("\n{} ", tag)) != std::string::npos) ++written[std::string(tag)];
  }
  // CLK and GROUP are counted above but have no minimum here. A tag that never appeared is created
  // with a count of 0 by the lookup and so fails.
  for (const std::string_view tag : {"C", "M", "J", "LOST", "LIM", "DRIVEN", "BIND", "FX", "HIDE", "N", "P", "X"})
    EXPECT_GE(written[std::string(tag)], 3) << tag;
}

// States built directly, with awkward texts in every text field, that pass the canonical form and the check:
// everything the check lets through is written in a form that reads back.
TEST(TextRoundTrip, CheckedStatesWithAwkwardTexts) {
  RoundRng rng{std::mt19937_64(1251)};
  int kept = 0;
  for (int round = 0; round < 3000; ++round) {
    Assembly a;
    State& s = a.state;
    s.id = fmt::format("{:016x}", rng.engine());
    if (rng.coin()) s.name = rng.text(true);
    const auto instances = rng.upto(4);
    for (std::uint64_t k = 1; k <= instances; ++k) {
      model::Instance i;
      // Ids are 3, 6, 9 and 12, so they differ from positions in the list. The mates and the
      // hidden path below have to use multiples of three to name an instance.
      i.id = k * 3;
      i.name = rng.coin() ? rng.text(true) : "";
      i.source = random_source(rng);
      i.placement = rng.frame();
      i.fixed = rng.coin();
      i.ordinal = static_cast<std::uint32_t>(k);
      if (rng.coin()) i.color = model::Color{static_cast<std::uint8_t>(rng.upto(255)), 7, 0};
      if (i.source.is_sub() && std::get<Source::Sub>(i.source.kind).flexible && rng.coin())
        i.flex = {{model::Path{2, rng.upto(3)}, rng.frame()}};
      if (rng.coin()) a.last_paths[i.id] = rng.text(false);
      s.instances.push_back(std::move(i));
    }
    // The limit is drawn again before each pass, so small counts are more likely: the passes go
    // ahead with chances 3/4, 1/2 and 1/4, and a fourth never does. Three mates come about in 3 of
    // 32 rounds that have enough instances.
    for (std::uint64_t k = 0; k < rng.upto(3) && instances >= 2; ++k) {
      auto m = random_mate(rng, 3 * (rng.upto(instances - 1) + 1), 3 * (rng.upto(instances - 1) + 1));
      m.id = 100 + k;
      if (rng.coin() && model::info(m.kind).value_use != model::ValueUse::None) s.mate_exprs[m.id] = rng.text(false);
      s.mates.push_back(std::move(m));
    }
    if (instances >= 1 && rng.coin()) s.hidden.insert({3, rng.upto(2)});
    if (rng.coin()) s.item_numbers[rng.coin() ? "k:1/2" : "\u00e9"] = 4;
    // Has to lie above all ids given by hand, which end at 102.
    a.next = 200;
    assembly::canonical(s);
    s.follow_design_files(nullptr);
    // The state must be settled before it is compared, because it is held against one that was
    // read from text. The calls before this bring it to canonical form and fill in the design
    // names; a state refused here is no failure, only a round that doesn't count.
    if (!s.hold_bound_values({}) || !assembly::check(s)) continue;
    ++kept;
    expect_round_trip(a, fmt::format("round {}", round));
    // Stops at the first bad round, so that one fault isn't reported for thousands of states.
    if (HasFailure()) return;
  }
  // Without a minimum the test would pass even if the check refused every state.
  EXPECT_GT(kept, 300);
}

// The items of the later records, with awkward texts and numbers, added to checked states: whatever the
// check lets through reads back.
TEST(TextRoundTrip, CheckedStatesWithEveryItem) {
  RoundRng rng{std::mt19937_64(1261)};
  std::map<std::string, int> written;
  std::map<std::string, int> refused;
  int kept = 0;
  // Mostly what the check takes, now and then what it must refuse or the text must carry.
  const auto rare = [&rng] { return rng.upto(7) == 0; };
  const auto word = [&rng, &rare]() -> std::string {
    static constexpr std::string_view good[] = {"Light", "Gap", "x_2", "Heavy"};
    static constexpr std::string_view bad[] = {"2x", "a b", "-", "", "a\nb", "\u00e9t\u00e9"};
    return std::string(rare() ? bad[rng.upto(std::size(bad) - 1)] : good[rng.upto(std::size(good) - 1)]);
  };
  // At least 0.5 in seven of eight draws; otherwise any number, zero and negative ones included.
  const auto positive = [&rng, &rare] { return rare() ? rng.real() : std::abs(rng.real()) + 0.5; };
  for (int round = 0; round < 3000; ++round) {
    Assembly a;
    State& s = a.state;
    s.id = fmt::format("{:016x}", rng.engine());
    const std::uint64_t instances = rng.upto(3) + 1;
    for (std::uint64_t k = 1; k <= instances; ++k) {
      model::Instance i;
      i.id = k;
      // Instances 1 and 3 share the file parts/P1.part under different part ids, while instance 2
      // uses parts/P0.part.
      i.source = Source::Part{fmt::format("p{}", k), fmt::format("parts/P{}.part", k % 2), std::nullopt};
      i.placement = rng.frame();
      i.ordinal = static_cast<std::uint32_t>(k);
      s.instances.push_back(std::move(i));
    }
    // Normally an id from 1 to the number of instances. The rare extra 5 gives 6 to 8, which no
    // instance has, as there are at most three.
    const auto some = [&] { return rng.upto(instances - 1) + 1 + (rare() ? 5 : 0); };
    if (instances >= 2 && !rare()) {
      s.mates.push_back(model::Mate{});
      auto& m = s.mates.back();
      // The value and range overrides and the motion track below refer to mate 20. With a single
      // instance, or in the rare case, it is absent and they point at nothing.
      m.id = 20;
      m.kind = MateKind::Distance;
      m.value = 3;
      m.a = model::ConnRef::adhoc({1}, Target::Named{"top"});
      m.b = model::ConnRef::adhoc({instances}, Target::Named{"bottom"});
    }
    for (int k = 0; k < 2; ++k)
      if (rng.coin()) s.params[word()] = rare() ? rng.text(false) : "5 mm";
    if (!s.params.empty() && rng.coin()) s.key_params.insert(s.params.begin()->first);
    for (std::uint64_t k = 0; k < rng.upto(2); ++k) {
      // Two passes may draw the same word; the second then adds to the overrides already there, so
      // one configuration can hold two for the same target.
      auto& overrides = s.configurations[word()];
      if (rng.coin()) overrides.emplace_back(model::Override::Suppress{some(), rng.coin()});
      if (rng.coin())
        overrides.emplace_back(model::Override::PartConfig{some(), rng.coin() ? std::nullopt
                                                                              : std::optional<std::string>(word())});
      if (rng.coin()) overrides.emplace_back(model::Override::Value{20, rng.real()});
      if (rng.coin()) overrides.emplace_back(model::Override::Range{20, {rng.real(), rng.real()}});
    }
    if (!s.configurations.empty() && !s.params.empty() && rng.coin()) {
      // The conditional yields a string of its own, either the new word or a copy of the first
      // name, and the const reference keeps it alive to the end of the block.
      const auto& config = rare() ? word() : s.configurations.begin()->first;
      s.config_params[config][rare() ? word() : s.params.begin()->first] = rare() ? rng.text(false) : "2 mm";
    }
    if (!s.configurations.empty() && rng.coin()) s.active_configuration = s.configurations.begin()->first;
    if (rng.coin()) {
      auto& d = s.display_states[word()];
      if (rng.coin()) d.hidden.insert({some(), rng.upto(2)});
      if (rare()) d.hidden.insert(model::Path{});
      if (rng.coin()) d.colors[some()] = {static_cast<std::uint8_t>(rng.upto(255)), 0, 9};
      if (rng.coin()) s.active_display_state = s.display_states.begin()->first;
    }
    if (rng.coin())
      s.explode_steps.push_back({rng.text(true), {some()}, 30, rare() ? rng.vec() : model::Vec3{0, 1, 0},
                                 rng.real()});
    if (rng.coin()) {
      model::MotionStudy m{rng.text(true), {}, 31, positive()};
      // The track ends exactly at the length of the study, so the study has to be built before its
      // track.
      if (rng.coin()) m.tracks.push_back({{{0, rng.real()}, {m.length, rng.real()}}, 20});
      s.motion_studies.push_back(std::move(m));
    }
    if (rng.coin()) {
      const ombric_part::feature::EdgeRef edge{{{{2, rng.upto(3), std::nullopt}, {2, 9, std::nullopt}}},
                                               rng.coin() ? std::optional(rng.vec()) : std::nullopt};
      // All six kinds are built although one is used, so the numbers drawn don't depend on the
      // choice made below.
      const model::PatternKind kinds[] = {
          model::PatternKind::Linear{{1, 0, 0}, positive(), rng.upto(4) + 1},
          model::PatternKind::Circular{rng.vec(), {0, 0, 1}, positive(), rng.upto(4) + 1},
          model::PatternKind::Mirror{rng.vec(), {0, 1, rng.real()}},
          model::PatternKind::Feature{some(), rng.upto(9)},
          model::PatternKind::Sketch{some(), rng.upto(9)},
          model::PatternKind::Curve{some(), edge, rng.upto(4) + 1, positive(), rng.coin()},
      };
      std::vector<std::uint64_t> skip;
      // Normally 1 and a number from 2 to 6. The rare form draws the second from 1 to 5, so it can
      // repeat the 1.
      if (rng.coin()) skip = {1, rng.upto(4) + (rare() ? 1 : 2)};
      s.patterns.push_back({32, rng.text(true), {some()}, kinds[rng.upto(5)], skip});
    }
    if (rng.coin()) {
      auto sketch = std::make_shared<ombric_sketch::model::Sketch>();
      for (std::uint64_t k = 0; k < rng.upto(3); ++k) sketch->add_line(rng.real(), 0, 5, rng.real());
      model::AsmCut c;
      c.id = 33;
      c.name = rng.text(true);
      // One cut in five has no sketch, and a sketch that is there may have no lines.
      if (rng.upto(4) > 0) c.sketch = sketch;
      c.plane.o = rng.vec();
      c.plane.z = {0, 0, 1};
      c.plane.x = {1, 0, 0};
      c.plane.y = {0, 1, 0};
      c.distance = positive();
      c.targets = {some()};
      c.suppressed = rng.coin();
      if (rng.coin()) c.series = rng.upto(99);
      s.cuts.push_back(std::move(c));
    }
    if (rng.coin()) {
      kept::KeptCheck k{rare() ? rng.text(false) : "Clash", {}, std::nullopt, positive(), 34, rng.coin()};
      if (rng.coin()) k.scope = std::vector<std::uint64_t>{some()};
      if (rng.coin()) k.ignored_pairs.push_back({{some()}, {some(), 2}});
      s.kept_checks.push_back(std::move(k));
      // Nested in the kept check, and stored under the same id 34, because results are written
      // only for checks the assembly keeps.
      if (rng.coin()) {
        // Raw engine output covers the full 64 bits, so numbers too large for a double to hold
        // exactly have to come back digit for digit.
        kept::CheckResult r{rng.engine(), {rng.upto(9), 0, rng.engine(), 1}, std::nullopt};
        if (rng.coin()) r.worst = kept::WorstPair{rng.real(), {some()}, {some(), 1}};
        if (rare()) r.worst = kept::WorstPair{std::nan(""), {}, {some()}};
        a.check_results[34] = std::move(r);
      }
    }
    a.next = 40;
    assembly::canonical(s);
    s.follow_design_files(nullptr);
    // Each step runs only if those before it succeeded, so fit keeps the first refusal. Besides
    // the checks, every configuration has to resolve through configured() before the state counts
    // as accepted.
    std::expected<void, std::string> fit = s.hold_bound_values({});
    if (fit) fit = assembly::check(s);
    if (fit) fit = params::check_structure(s);
    for (const auto& [name, overrides] : s.configurations)
      if (fit) {
        if (auto c = s.configured(name, {}); !c) fit = std::unexpected(c.error());
      }
    if (!fit) {
      // Grouped by the first 30 characters, so refusals that differ only in a later name or number
      // share one count.
      ++refused[fit.error().substr(0, 30)];
      continue;
    }
    ++kept;
    expect_round_trip(a, fmt::format("round {}", round));
    if (HasFailure()) return;
    const auto text = a.to_text();
    for (const std::string_view tag :
         {"PAR", "PARK", "CFG", "CFGP", "ACT", "DS", "DSA", "X", "MS", "MT", "P", "SKIP", "CUT", "HS", "CHK", "CHKI", "CHKR"})
      if (text.find(fmt::format("\n{} ", tag)) != std::string::npos) ++written[std::string(tag)];
  }
  // The text after << is evaluated only on failure, and then lists how often each reason for
  // refusal came up.
  EXPECT_GT(kept, 300) << [&] {
    std::string why;
    for (const auto& [sentence, count] : refused) why += fmt::format("{} {}\n", count, sentence);
    return why;
  }();
  for (const std::string_view tag :
       {"PAR", "PARK", "CFG", "CFGP", "ACT", "DS", "DSA", "X", "MS", "MT", "P", "SKIP", "CUT", "HS", "CHK", "CHKI", "CHKR"})
    EXPECT_GE(written[std::string(tag)], 3) << tag;
}

// The assembly's id and the design names are single words of their records: the check refuses the rest
// with a sentence naming the field, and whatever it takes reads back.
TEST(TextRoundTrip, IdsAndDesignNamesTheCheckTakesReadBack) {
  const auto written_and_read = [](const Assembly& a) {
    Assembly derived = a;
    // Reading fills in the design names from the bindings and sources, so the expected state needs
    // the same step. It is done on a copy, and the text is written from the assembly as given.
    derived.state.follow_design_files(nullptr);
    const auto back = Assembly::from_text(a.to_text());
    ASSERT_TRUE(back) << back.error() << "\n" << a.to_text();
    EXPECT_EQ(back->state, derived.state) << a.to_text();
  };
  struct IdCase {
    std::string id;
    bool taken;
  };
  // An empty id is the one of an empty state: its record reads back.
  const IdCase ids[] = {{"00ff00ff00ff00ff", true}, {"a-b:c/\u00e9", true}, {"", true},      {"a b", false},
                        {"a\tb", false},            {"a\r", false},        {"\nab", false}, {"a\u00a0b", false},
                        {"a\u2028b", false},        {"\u3000", false}};
  for (const auto& c : ids) {
    Assembly a;
    a.state.id = c.id;
    const auto ok = assembly::check(a.state);
    EXPECT_EQ(ok.has_value(), c.taken) << c.id;
    if (ok) {
      written_and_read(a);
    } else {
      EXPECT_EQ(ok.error(), "the assembly's id is one word without white space");
    }
  }

  // A binding keeps its design name through reading.
  Assembly a;
  a.state.id = "a1";
  a.next = 10;
  for (const std::uint64_t id : {1, 2}) {
    model::Instance i;
    i.id = id;
    i.ordinal = 1;
    i.source = Source::Part{fmt::format("p{}", id), fmt::format("parts/P{}.part", id), std::nullopt};
    a.state.instances.push_back(std::move(i));
  }
  model::Mate m;
  m.id = 5;
  m.kind = MateKind::Distance;
  m.value = 3;
  m.a = model::ConnRef::adhoc({1}, Target::Named{"top"});
  m.b = model::ConnRef::adhoc({2}, Target::Named{"bottom"});
  a.state.mates.push_back(m);
  a.state.mate_exprs[5] = "P1.Width";
  a.state.follow_design_files(nullptr);
  // The expression P1.Width names the design P1, and instance 1 has its source in parts/P1.part,
  // which gives this one entry.
  ASSERT_EQ(a.state.named_designs, (assembly::Texts{{"P1", "parts/P1.part"}}));
  written_and_read(a);

  RoundRng rng{std::mt19937_64(1907)};
  int taken = 0;
  int refused = 0;
  for (int round = 0; round < 400; ++round) {
    Assembly b = a;
    b.state.id = rng.coin() ? std::string("a1") : rng.text(true);
    const std::string name = rng.coin() ? std::string("P1") : rng.text(true);
    const std::string file = rng.upto(3) == 0 ? rng.text(true) : std::string("parts/P1.part");
    // Set directly, without follow_design_files, so the check meets the random name and file as
    // they are.
    b.state.named_designs = {{name, file}};
    const auto ok = assembly::check(b.state);
    if (ok) {
      ++taken;
      written_and_read(b);
      if (HasFailure()) return;
      continue;
    }
    ++refused;
    const bool id_word = b.state.id.empty() || assembly::valid_token(b.state.id);
    // Mirrors the order in which the check reports: the id first, then the design name, then its
    // file. An id of `a b` together with a bad name gives the sentence about the id alone, and a
    // refusal with both words in order must come from the path.
    const std::string expected = !id_word                        ? "the assembly's id is one word without white space"
                                 : !assembly::valid_token(name) ? fmt::format("design name `{}` is one word without white space", name)
                                                                : fmt::format("design name `{}`: invalid path", name);
    EXPECT_EQ(ok.error(), expected) << round;
  }
  // Id, name and file all keep their plain values in 3 of 16 rounds, about 75 of the 400, which
  // leaves room above this minimum.
  EXPECT_GT(taken, 50);
  EXPECT_GT(refused, 50);
}

}  // namespace
}  // namespace ombric_assembly
