// The expression language fed arbitrary bytes.
#include "driver.hpp"

#include <cmath>
#include <string>
#include <string_view>

#include "ombric_expr/eval.hpp"

namespace fuzz {

namespace {

using namespace ombric_expr;

// Evaluates a text, then evaluates the canonical form of the result under the same scope, expected
// kind and options, and compares the two. expr_entry does this for two decimal separators, five
// units and five kinds, 50 combinations, and returns the first problem as a sentence started by
// describe(). A refused text passes as long as its error span lies inside it. The scope is built
// on first use and then shared read-only; its length of 1e308 lets short formulas such as big * 10
// reach overflow.
const eval::MapScope& scope() {
  static const eval::MapScope s = [] {
    eval::MapScope m;
    m.values["a"] = {2, quantity::LENGTH};
    m.values["n"] = {3, quantity::PLAIN};
    m.values["t"] = {30, quantity::ANGLE};
    m.values["big"] = {1e308, quantity::LENGTH};
    return m;
  }();
  return s;
}

std::string describe(std::string_view text, int kind, const quantity::Options& o) {
  return "«" + std::string(text) + "» as kind " + std::to_string(kind) + " with unit " +
         std::to_string(o.length_unit) + (o.decimal_comma ? " and a decimal comma" : "");
}

}  // namespace

std::string expr_entry(std::span<const std::uint8_t> data) {
  // The view aliases the caller's bytes, which need not be zero-terminated or valid UTF-8. Error
  // spans are checked against its size in bytes.
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  for (int comma = 0; comma < 2; ++comma) {
    for (std::uint8_t unit = 0; unit < 5; ++unit) {
      const quantity::Options options{comma == 1, unit};
      for (int k = 0; k < 5; ++k) {
        const auto expect = static_cast<quantity::Expect>(k);
        const auto r = eval::evaluate(text, scope(), expect, options);
        if (!r) {
          if (r.error().start > r.error().end || r.error().end > text.size())
            return describe(text, k, options) + ": error span outside the entry";
          continue;
        }
        if (!std::isfinite(r->value.value)) return describe(text, k, options) + ": value not finite";
        const std::string canonical = r->canonical();
        const auto back = eval::evaluate(canonical, scope(), expect, options);
        if (!back) {
          // Written-out units may take an entry past the length or nesting limit.
          if (back.error().kind.is<error::kind::TooLong>() ||
              back.error().kind.is<error::kind::TooDeep>())
            continue;
          return describe(text, k, options) + ": canonical «" + canonical + "» refused: " + back.error().display();
        }
        // Compared without tolerance: the canonical text must carry enough digits to restore the
        // same double.
        if (back->value.value != r->value.value || back->value.dim != r->value.dim)
          return describe(text, k, options) + ": canonical «" + canonical + "» reads back differently";
        // An assumption left here means the canonical text did not write out a unit that had to be
        // supplied.
        if ((expect == quantity::Expect::Length || expect == quantity::Expect::Angle) && !back->assumptions.empty())
          return describe(text, k, options) + ": canonical «" + canonical + "» still needs a unit";
      }
    }
  }
  return {};
}

}  // namespace fuzz
