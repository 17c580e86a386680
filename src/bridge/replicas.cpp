// The program's binding of the bridge to the designs' replicas: a shared design document's replica, sharing,
// greeting and feeding it through the application state, and design documents joined from a snapshot.
#include "tarnel_fe/bridge/replicas.hpp"

#include "tarnel_fe/bridge/mac.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"

namespace tarnel_fe::bridge {

Replicas Replicas::program() {
  Replicas r;
  r.replica = [](state::AppState& s, DocId id) -> ombric_sync::replica::Replica* {
    engine::design::DesignDoc* engine = state::design::design_of(s, id);
    return engine != nullptr && engine->shared ? &engine->shared->replica : nullptr;
  };
  r.share = [](state::AppState& s, DocId id, std::uint64_t replica, std::uint16_t lane,
               const std::string& author) -> std::expected<void, std::string> {
    if (auto why = s.share(id, replica, lane, author)) return std::unexpected(std::move(*why));
    return {};
  };
  r.hello = [](state::AppState& s, DocId id) { s.sync_hello(id); };
  r.receive = [](state::AppState& s, DocId id, std::span<const std::uint8_t> bytes) {
    return s.sync_receive(id, bytes);
  };
  r.joined = [](const Join& j) -> std::expected<std::shared_ptr<engine::design::DesignDoc>, std::string> {
    auto made = engine::design::DesignDoc::joined(j.replica_id, j.lane, j.name, j.design, j.base, j.snapshot);
    if (!made) return std::unexpected(std::move(made.error()));
    return std::make_shared<engine::design::DesignDoc>(std::move(*made));
  };
  r.random = mac::random;
  return r;
}

}  // namespace tarnel_fe::bridge
