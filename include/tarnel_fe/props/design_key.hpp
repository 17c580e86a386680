// What the design panel depends on: while it is unchanged the card hands out the panel it kept.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ombric_core/selection/item.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/state/doc_id.hpp"

namespace tarnel_fe::props::design {

struct Key {
  ombric_core::selection::item::Item item;
  std::string tab;
  // Compared row by row.
  std::shared_ptr<const state::repair::Repairing> repair;
  state::document::DocId doc;
  // The part's revision, the display mesh's generation and the health record's.
  std::uint64_t revision = 0;
  std::uint64_t mesh = 0;
  std::uint64_t health = 0;
  // The last result's bodies, compared by identity and kept alive by the key.
  const void* bodies = nullptr;
  std::shared_ptr<const void> keep;
  bool just_finished = false;

  friend bool operator==(const Key& a, const Key& b);
};

}  // namespace tarnel_fe::props::design
