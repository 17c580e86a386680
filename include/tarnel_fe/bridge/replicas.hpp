// What the relay bridge asks of the designs' sync binding: a shared design's replica (its snapshot, design id,
// version and queued frames), sharing a design, greeting its peers, feeding it a frame, and making a design
// document from another computer's snapshot. Empty members stand for a build without that binding.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ombric_sync/replica.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/state/doc_id.hpp"

namespace tarnel_fe::bridge {

using state::document::DocId;

// A design joined from a snapshot frame.
struct Join {
  std::uint64_t replica_id = 0;
  std::uint16_t lane = 0;
  std::string name;
  std::string design;
  std::uint64_t base = 0;
  std::span<const std::uint8_t> snapshot;
};

struct Replicas {
  // The replica of an open design document that is shared; null otherwise.
  std::function<ombric_sync::replica::Replica*(state::AppState&, DocId)> replica;
  // Shares the design with a new replica of that id, numbering lane and author.
  std::function<std::expected<void, std::string>(state::AppState&, DocId, std::uint64_t, std::uint16_t,
                                                 const std::string&)>
      share;
  // Greets the shared design's peers again; nothing for a closed document or one that is no design.
  std::function<void(state::AppState&, DocId)> hello;
  // Feeds one sync frame to the design; the message to show, if any.
  std::function<std::optional<std::string>(state::AppState&, DocId, std::span<const std::uint8_t>)> receive;
  // A design document made from a snapshot; the message why not.
  std::function<std::expected<std::shared_ptr<engine::design::DesignDoc>, std::string>(const Join&)> joined;
  // n random bytes for replica ids, and whether all were read (the system's source when empty).
  std::function<std::pair<std::vector<std::uint8_t>, bool>(std::size_t)> random;

  // The program's binding.
  static Replicas program();
};

// Why sharing or joining fails when a binding leaves that member out.
inline constexpr std::string_view kNoBinding = "design sync isn't set up in this window";

}  // namespace tarnel_fe::bridge
