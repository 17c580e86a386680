// Assembly texts of random edits: parse then write gives the same records, the same bytes a second time,
// and an assembly equal to the original.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "ombric_assembly/assembly.hpp"
#include "ombric_sync/text.hpp"

namespace {

namespace text = ombric_sync::text;
using ombric_assembly::assembly::Assembly;
namespace amodel = ombric_assembly::model;

// One engine feeds every draw of the test, so the seed alone decides which edits a given build
// makes.
struct AsmRng {
  std::mt19937_64 engine;
  // Both ends are included. Callers that index pass size - 1, so they must rule out an empty list
  // first: 0 - 1 would wrap to the largest value.
  std::uint64_t upto(std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n)(engine); }
  bool coin() { return upto(1) == 1; }
  // Quarter steps from -50 to 50 are exact in binary, so rounding in the generator can't blur the
  // equality checks.
  double real() { return static_cast<double>(upto(400)) * 0.25 - 50.0; }
  amodel::Vec3 vec() { return {real(), real(), real()}; }
  std::string name() {
    // These pieces hold characters the text form gives a meaning to: spaces split words, a quote
    // joins them, an equals sign parts key from value and a tilde starts a verbatim record's name.
    static constexpr std::string_view pieces[] = {"a", "Bracket", " ", "  ", "~", "#12", "CFG", "=", "\"", "\u00e9"};
    std::string out;
    for (std::uint64_t i = 0, n = upto(3) + 1; i < n; ++i) out += pieces[upto(std::size(pieces) - 1)];
    return out;
  }
  amodel::Frame frame() {
    amodel::Frame f;
    f.o = vec();
    return f;
  }
};

amodel::Source asm_source(AsmRng& rng) {
  switch (rng.upto(2)) {
    case 0: return amodel::Source::part("brk", "parts/Bracket.part");
    case 1: return amodel::Source::Part{"plt", "my parts/Plate " + rng.name() + ".part", "Light"};
    default: return amodel::Source::Sub{"sub", "Sub.asm", rng.coin()};
  }
}

TEST(TextAssembly, RandomAssembliesRoundTrip) {
  AsmRng rng{std::mt19937_64(266)};
  auto never = [](std::size_t) { return false; };
  for (int round = 0; round < 40; ++round) {
    auto a = Assembly::new_();
    for (int k = 0; k < 25; ++k) {
      const auto& is = a.state.instances;
      // Before the first insert there is no instance to pick, so 1 stands in and the edit names an
      // instance that isn't there.
      const auto some = is.empty() ? 1 : is[rng.upto(is.size() - 1)].id;
      switch (rng.upto(7)) {
        case 0:
        // Results are dropped here and below: an edit may fail, and the round goes on with the
        // state it has.
        case 1: (void)a.insert(rng.coin() ? "" : rng.name(), asm_source(rng), rng.frame()); break;
        case 2: {
          // Drawn apart from the first pick, so both ends of the mate can be the same instance.
          const auto other = is.empty() ? 2 : is[rng.upto(is.size() - 1)].id;
          amodel::Mate m;
          m.kind = amodel::MateKind::Fastened;
          m.a = {{some}, amodel::Target::Named{"top"}};
          m.b = {{other}, amodel::Target::Named{"bottom"}};
          if (rng.coin()) m.name = rng.name();
          (void)a.add_mate(m);
          break;
        }
        case 3: (void)a.set_fixed(some, rng.coin()); break;
        case 4: (void)a.set_suppressed(some, rng.coin()); break;
        case 5: (void)a.set_hidden({some}, rng.coin()); break;
        case 6: (void)a.set_name(rng.name()); break;
        default: {
          const std::uint64_t seeds[] = {some};
          (void)a.add_pattern(seeds, amodel::PatternKind::Linear{{0, 1, 0}, rng.real(), rng.upto(4)});
          break;
        }
      }
    }
    const std::string original = a.to_text();
    const auto doc = text::parse(true, original);
    ASSERT_TRUE(doc) << original;
    auto number = [](const text::Rec&) { return std::uint64_t{1}; };
    const auto w = text::write(true, doc->head, doc->recs, doc->next.value_or(0), number, never);
    const auto again = text::parse(true, w.text);
    ASSERT_TRUE(again);
    // The index is keyed by record name, so records are matched by name and may change position
    // between the two texts.
    const auto before = doc->index(), after = again->index();
    ASSERT_EQ(before.size(), after.size()) << original << "---\n" << w.text;
    for (const auto& [name, pos] : before) {
      const auto it = after.find(name);
      ASSERT_NE(it, after.end()) << name;
      EXPECT_EQ(again->recs[it->second], doc->recs[pos]) << name;
    }
    // Writing may reorder the original's lines, but its own output must come back unchanged,
    // otherwise each sync would alter the text again.
    EXPECT_EQ(text::write(true, again->head, again->recs, again->next.value_or(0), number, never).text, w.text);
    const auto read = Assembly::from_text(w.text);
    ASSERT_TRUE(read) << read.error() << "\n" << original << "---\n" << w.text;
    // Equal records don't prove that the assembly reader accepts the text, so the states are
    // compared too.
    EXPECT_TRUE(read->state == a.state) << original << "---\n" << w.text;
  }
}

}  // namespace
