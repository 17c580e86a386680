// Change volumes of a previewed feature: its tools combined with the bodies before it, or the changed bodies
// compared before and after; the tools themselves when a boolean fails.
#include "ombric_part/change.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "cadkernel/control.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "ombric_part/measure/interference.hpp"
#include "ombric_part/part.hpp"

namespace ombric_part::change {

namespace {

using cadkernel::ops::boolean::BoolOp;
using cadkernel::topo::Solid;

// The solid less each body the visitor hands over, in order; bodies whose box misses the rest are passed by.
template <class Each>
cadkernel::Result<Solid> change_minus_each(const Solid& solid, Each&& each, const cadkernel::control::Control& options) {
  Solid out = solid;
  cadkernel::math::BBox box = out.bbox();
  std::optional<cadkernel::Error> failed;
  each([&](const Solid& other) {
    // The visitor cannot be told to stop, so after an error, or once nothing is left of the solid,
    // the remaining calls return at once.
    if (failed || out.faces.empty() || !measure::boxes_meet(box, other.bbox())) return;
    auto left = cadkernel::ops::boolean::boolean_with(out, other, BoolOp::Subtract, options);
    if (!left) {
      failed = std::move(left.error());
      return;
    }
    out = std::move(*left);
    // The box is taken again after each cut: a smaller remainder misses more of the bodies still
    // to come and saves their booleans.
    box = out.bbox();
  });
  if (failed) return std::unexpected(std::move(*failed));
  return out;
}

}  // namespace

// With no others the result is a copy of the solid; a solid wholly covered by the others comes
// back without faces, not as an error.
cadkernel::Result<Solid> minus(const Solid& solid, std::span<const Solid> others,
                               const cadkernel::control::Control& options) {
  return change_minus_each(
      solid,
      [others](const auto& take) {
        for (const Solid& o : others) take(o);
      },
      options);
}

}  // namespace ombric_part::change

namespace ombric_part::part {

namespace {

using cadkernel::ops::boolean::BoolOp;
using cadkernel::topo::Solid;
using change::ChangeVolumes;
using change::Piece;

bool change_has(const std::vector<feature::BodyKey>& keys, feature::BodyKey key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Steps through the tools or the compared bodies; the first kernel error ends it.
cadkernel::Result<ChangeVolumes> change_exact(const FeatureResult& result, std::span<const Solid> before,
                                              std::span<const feature::BodyKey> before_keys,
                                              const cadkernel::control::Control& options) {
  ChangeVolumes out;
  // With tools the change is replayed step by step on copies of the bodies before it; without them
  // the bodies before and after are compared.
  if (result.tools && !result.tools->empty()) {
    std::vector<Piece> pieces;
    pieces.reserve(before.size() + result.tools->size());
    for (std::size_t k = 0; k < before.size(); ++k) {
      // A body counts as touched if its key is listed as changed or is gone from the result. Cut
      // and Intersect tools skip the untouched ones, while an Add tool is reduced by all the
      // pieces.
      const bool touched = change_has(result.changed_keys, before_keys[k]) || !change_has(result.body_keys, before_keys[k]);
      pieces.push_back({before[k], touched});
    }
    for (const auto& [tool, mode] : *result.tools) {
      switch (mode) {
        case feature::Mode::NewBody:
          // The tool is reported whole and does not join the pieces, so later tools in the list
          // neither lose volume to it nor cut it.
          out.added.push_back(tool);
          break;
        case feature::Mode::Add: {
          auto p = change::change_minus_each(
              tool,
              [&pieces](const auto& take) {
                for (const Piece& piece : pieces) take(piece.body);
              },
              options);
          if (!p) return std::unexpected(std::move(p.error()));
          out.added.push_back(*p);
          // What was added becomes a touched piece for the tools that follow. Two tools of volume
          // 10 that overlap by 4 in empty space thus give 10 and 6, not 20 in all, and a later cut
          // can take from them. The copy into `out.added` must come before this move.
          pieces.push_back({std::move(*p), true});
          break;
        }
        case feature::Mode::Cut:
        case feature::Mode::Intersect: {
          const bool cut = mode == feature::Mode::Cut;
          const auto tool_box = tool.bbox();
          for (Piece& piece : pieces) {
            if (!piece.touched || !measure::boxes_meet(piece.body.bbox(), tool_box)) continue;
            // Cut removes what lies inside the tool and keeps the rest; Intersect does the
            // reverse. Both booleans need the piece as it was, so it is replaced only after the
            // second has succeeded.
            auto taken = cadkernel::ops::boolean::boolean_with(piece.body, tool, cut ? BoolOp::Intersect : BoolOp::Subtract,
                                                               options);
            if (!taken) return std::unexpected(std::move(taken.error()));
            auto kept = cadkernel::ops::boolean::boolean_with(piece.body, tool, cut ? BoolOp::Subtract : BoolOp::Intersect,
                                                              options);
            if (!kept) return std::unexpected(std::move(kept.error()));
            out.removed.push_back(std::move(*taken));
            piece.body = std::move(*kept);
          }
          break;
        }
      }
    }
  } else {
    std::vector<Solid> after_set;
    std::vector<Solid> before_set;
    if (result.bodies) {
      // Bodies and keys are paired by position, so the shorter list sets the limit.
      const std::size_t n = std::min(result.bodies->size(), result.body_keys.size());
      for (std::size_t k = 0; k < n; ++k) {
        const auto key = result.body_keys[k];
        if (change_has(result.changed_keys, key) || change_has(result.new_keys, key)) after_set.push_back((*result.bodies)[k]);
      }
    }
    for (std::size_t k = 0; k < before.size(); ++k) {
      const auto key = before_keys[k];
      // A body that another key stems from is compared as well; otherwise the volume it passed on
      // would show up as newly added.
      const bool origin = std::any_of(result.key_origins.begin(), result.key_origins.end(),
                                      [key](const auto& o) { return o.second == key; });
      if (change_has(result.changed_keys, key) || !change_has(result.body_keys, key) || origin) {
        before_set.push_back(before[k]);
      }
    }
    // Each body is reduced by the whole set of the other side, not by its own counterpart alone,
    // so volume that only moved from one body to another counts as no change. A body that grows
    // from 10 to 12 gives 2 added, and its empty removed part is dropped below.
    for (const Solid& a : after_set) {
      auto p = change::minus(a, before_set, options);
      if (!p) return std::unexpected(std::move(p.error()));
      out.added.push_back(std::move(*p));
    }
    for (const Solid& b : before_set) {
      auto p = change::minus(b, after_set, options);
      if (!p) return std::unexpected(std::move(p.error()));
      out.removed.push_back(std::move(*p));
    }
  }
  const auto empty = [](const Solid& s) { return s.faces.empty(); };
  std::erase_if(out.added, empty);
  std::erase_if(out.removed, empty);
  return out;
}

}  // namespace

cadkernel::Result<ChangeVolumes> Part::change_volumes_with(const FeatureResult& result,
                                                           const cadkernel::control::Control& options) const {
  if (!std::holds_alternative<Status::Ok>(result.status.value)) return ChangeVolumes{};
  // Finds the feature's place in the history: its own index if it is listed, else the rollback
  // position if that is in range, else the end.
  std::size_t i = state.features.size();
  if (const auto at = state.find(result.feature_id)) {
    i = *at;
  } else if (state.rollback && *state.rollback <= state.features.size()) {
    i = static_cast<std::size_t>(*state.rollback);
  }
  std::span<const Solid> before;
  std::span<const feature::BodyKey> before_keys;
  // The result just before that place supplies the starting bodies. For the first feature, or when
  // that result holds no bodies, the spans stay empty. They only view `results`, which must not
  // change while they are in use.
  if (i > 0 && i - 1 < results.size() && results[i - 1].bodies) {
    const auto& r = results[i - 1];
    const std::size_t n = std::min(r.bodies->size(), r.body_keys.size());
    before = std::span<const Solid>(r.bodies->data(), n);
    before_keys = std::span<const feature::BodyKey>(r.body_keys.data(), n);
  }
  auto exact = change_exact(result, before, before_keys, options);
  if (exact) return exact;
  // A cancelled run is reported as such; only other kernel errors lead to the rough answer below.
  if (exact.error().is_cancelled()) return std::unexpected(std::move(exact.error()));
  ChangeVolumes fallback;
  // The whole tools stand in for the exact volumes, and this flag tells the caller so. An
  // Intersect tool is left out, since it marks what is kept, not what goes. Without tools both
  // lists stay empty.
  fallback.exact = false;
  if (result.tools) {
    for (const auto& [tool, mode] : *result.tools) {
      if (mode == feature::Mode::NewBody || mode == feature::Mode::Add) fallback.added.push_back(tool);
      if (mode == feature::Mode::Cut) fallback.removed.push_back(tool);
    }
  }
  return fallback;
}

}  // namespace ombric_part::part
