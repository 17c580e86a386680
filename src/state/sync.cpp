// The window's side of design sync: sharing a design, taking frames in, greeting peers and landing peer changes
// once per frame.
#include "tarnel_fe/state/sync.hpp"

#include <algorithm>

#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"

namespace tarnel_fe::state {

namespace {

constexpr std::string_view NOT_ON_KERNEL_YET = "This document isn't on the kernel yet";

}  // namespace

// An empty result means the design is shared; otherwise the result is the sentence that says why
// not.
std::optional<std::string> AppState::share(DocId id, std::uint64_t replica, std::uint16_t lane,
                                           std::string_view author) {
  engine::design::DesignDoc* engine = design::design_of(*this, id);
  if (engine == nullptr) return std::string(NOT_ON_KERNEL_YET);
  // There are three outcomes: an error, true when the earlier undo history still holds, and false
  // when it doesn't, which still counts as shared.
  const auto kept = engine->share(replica, lane, author);
  if (!kept) return kept.error();
  if (!*kept) {
    // The window's steps before sharing would step the design's own history, which the replica doesn't hold.
    std::erase_if(undo_stack, [&](const history::Step& s) { return s.doc == id; });
    std::erase_if(redo_stack, [&](const history::Step& s) { return s.doc == id; });
    toast("Undo before sharing isn't available for this design");
  }
  return std::nullopt;
}

std::optional<std::string> AppState::sync_receive(DocId id, std::span<const std::uint8_t> bytes) {
  engine::design::DesignDoc* engine = design::design_of(*this, id);
  if (engine == nullptr) return std::string(NOT_ON_KERNEL_YET);
  return engine->sync_receive(bytes);
}

// Does nothing for a design that isn't on the kernel or isn't shared.
void AppState::sync_hello(DocId id) {
  engine::design::DesignDoc* engine = design::design_of(*this, id);
  if (engine != nullptr && engine->shared) engine->shared->replica.hello();
}

namespace sync {

// Sentences are gathered while the designs are walked and shown after the loop, so no toast is
// raised halfway through and the selection is pruned once, however many designs changed.
void land_remote(AppState& state) {
  std::vector<std::string> said;
  bool landed = false;
  for (auto& [id, engine] : state.designs) {
    if (!engine || !engine->shared || engine->shared->stuck) continue;
    // An empty result means this design has nothing to report; a filled one holds either an error
    // or what landed.
    auto got = engine->land_remote();
    if (!got) continue;
    // A failure in one design is reported and the loop goes on to the next.
    if (!*got) {
      said.push_back("Another side's change couldn't go in: " + got->error());
      continue;
    }
    landed = true;
    const auto& changes = (*got)->changes;
    // A single change is told in full with its author, while three become the authors and "3
    // changes". With none, just the landing's own sentences are shown.
    if (changes.size() == 1) {
      said.push_back(changes.front().who + ": " + changes.front().what);
    } else if (!changes.empty()) {
      said.push_back(engine::sync::authors_of(changes) + ": " + std::to_string(changes.size()) + " changes");
    }
    for (std::string& s : (*got)->sentences) said.push_back(std::move(s));
  }
  if (landed) design::prune_selection(state);
  for (std::string& s : said) state.toast(std::move(s));
}

}  // namespace sync

}  // namespace tarnel_fe::state
