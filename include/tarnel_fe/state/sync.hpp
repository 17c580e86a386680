// The window's side of design sync: the frames the shared designs' replicas queued for the relay bridge,
// joining a design shared from elsewhere, and landing the peer changes that arrived, once per frame.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ombric_sync/wire.hpp"
#include "tarnel_fe/state/doc_id.hpp"

namespace tarnel_fe::state {
class AppState;
}  // namespace tarnel_fe::state

namespace tarnel_fe::state::sync {

// The frames one shared design queued, in queue order.
struct Outgoing {
  document::DocId doc;
  std::vector<ombric_sync::wire::Bytes> frames;
};

// Takes every frame out of each shared design's replica outbox, designs in id order; designs with nothing to
// send are left out.
std::vector<Outgoing> take_outboxes(AppState& state);

// Opens a design another window shares, from its snapshot, in a new tab with the title; its document id.
std::expected<document::DocId, std::string> join(AppState& state, std::string title, std::uint64_t replica,
                                                 std::uint16_t lane, std::string_view author, std::string design,
                                                 std::uint64_t version, std::span<const std::uint8_t> snapshot);

// Installs the peer changes waiting in every shared design that is not stuck, and says what landed.
void land_remote(AppState& state);

}  // namespace tarnel_fe::state::sync
