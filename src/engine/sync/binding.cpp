// The design document's sync binding: starting to share (with the history when it replays), joining a shared
// design, recording local edits, renumbering into the lane, taking frames in, installing materialized designs,
// landing peer changes and shared undo.
#include <algorithm>
#include <set>

#include "ombric_core/document.hpp"
#include "tarnel_fe/engine/design.hpp"

namespace tarnel_fe::engine::design {

namespace rp = ombric_sync::replica;
using ombric_part::part::Part;

// Ties a design to a replica that exchanges edits with other sides as text. share and joined fill
// shared; afterwards synced commits what differs from last_text, and sync_receive only queues what
// peers sent. The queue reaches the design when land_remote or shared_step runs: the replica
// materializes the merged text, and install parses it and swaps the part. last_text must follow
// each successful install, because synced takes any difference from it as a local edit.
std::expected<std::optional<std::size_t>, std::string> DesignDoc::share(std::uint64_t id, std::uint16_t lane,
                                                                        std::string_view name) {
  return share_with(id, lane, name, sync::steps_of(doc.part));
}

// Answers with the number of replayed steps that changed something, or with an empty optional when
// sharing began from the current text alone. An error comes back only when that second, plain
// replica cannot be made either.
std::expected<std::optional<std::size_t>, std::string> DesignDoc::share_with(std::uint64_t id, std::uint16_t lane,
                                                                             std::string_view name,
                                                                             sync::History history) {
  std::string current = sync::text_of(doc.part);
  // The history replayed as steps, kept only when it reproduces the design.
  auto replayed = [&]() -> std::optional<std::pair<sync::Shared, std::size_t>> {
    auto replica = rp::Replica::new_(id, lane, false, history.base);
    if (!replica) return std::nullopt;
    sync::Shared made = sync::Shared::new_(std::move(*replica), name, current);
    std::size_t count = 0;
    for (const sync::HistoryStep& step : history.steps) {
      const auto committed = made.replica.commit(sync::author_label(step.author, name), step.label, step.text);
      if (!committed) return std::nullopt;
      // A commit that succeeds without a change is not counted: three steps, one of them without
      // effect, give 2.
      if (*committed) ++count;
    }
    const auto back = made.replica.materialize(sync::reads);
    // Shapes are compared instead of texts, so differences in the lines that shape leaves out do
    // not reject the history.
    if (!back || sync::shape(back->text) != sync::shape(current)) return std::nullopt;
    // The replay's own output is dropped, so the replica starts with an empty outbox.
    made.replica.outbox.clear();
    return std::pair{std::move(made), count};
  };
  if (auto kept = replayed()) {
    shared = std::move(kept->first);
    relane();
    return kept->second;
  }
  // Nothing of the failed replay is reused: this replica starts from the design as it stands.
  auto replica = rp::Replica::new_(id, lane, false, current);
  if (!replica) return std::unexpected(std::move(replica.error()));
  shared = sync::Shared::new_(std::move(*replica), name, std::move(current));
  relane();
  return std::optional<std::size_t>();
}

std::expected<DesignDoc, std::string> DesignDoc::joined(std::uint64_t id, std::uint16_t lane, std::string_view name,
                                                        std::string design, std::uint64_t version,
                                                        std::span<const std::uint8_t> snapshot,
                                                        ombric_core::rebuild::Services services,
                                                        ombric_core::worker::Starter starter) {
  auto replica = rp::Replica::from_snapshot(id, lane, false, std::move(design), version, snapshot);
  if (!replica) return std::unexpected(std::move(replica.error()));
  auto made = replica->materialize(sync::reads);
  if (!made) return std::unexpected(std::move(made.error()));
  auto part = Part::from_text(made->text);
  if (!part) return std::unexpected(std::move(part.error()));
  std::string text = sync::text_of(*part);
  // The replica is told the text written back from the parsed part, not the merged text it
  // produced. synced later compares against text_of, and a mere difference in formatting would
  // otherwise look like an edit.
  if (auto error = replica->installed(made->names, text)) return std::unexpected(std::move(*error));
  DesignDoc out = unstarted(std::move(*part), services, std::move(starter));
  out.rebuild();
  out.shared = sync::Shared::new_(std::move(*replica), name, std::move(text));
  return out;
}

void DesignDoc::synced(std::string_view author, std::string_view label) {
  if (!shared) return;
  std::string text = sync::text_of(doc.part);
  // Calls that changed nothing stop here, so callers need not know whether an edit altered the
  // text.
  if (text == shared->last_text) return;
  // A failing commit keeps the edit; the next one that succeeds carries the difference.
  if (shared->replica.commit(sync::author_label(author, shared->name), label, text)) shared->last_text = std::move(text);
  relane();
}

// Does nothing while peer changes wait to land: materializing now would bring them in under an
// empty label, before land_remote can name them and their authors.
void DesignDoc::relane() {
  if (!shared || !shared->applied.empty() || shared->pending) return;
  if (!shared->replica.relane()) return;
  const auto made = shared->replica.materialize(sync::reads);
  if (!made) return;
  (void)install(*made, "", "you");
}

// Takes a frame in without touching the part. The string returned is an error, a mismatch or a
// refusal to show; empty means there is nothing to tell.
std::optional<std::string> DesignDoc::sync_receive(std::span<const std::uint8_t> bytes) {
  if (!shared) return std::nullopt;
  auto got = shared->replica.receive(bytes);
  if (!got) return std::move(got.error());
  // On a mismatch nothing from the frame is queued.
  if (got->mismatch) return "The other side has " + *got->mismatch + " open";
  shared->pending = shared->pending || got->joined;
  // A design that would not install stays stuck until a frame brings something new, since only
  // then can the merged text differ through the peers.
  shared->stuck = shared->stuck && got->applied.empty() && !got->joined;
  for (rp::Applied& a : got->applied) shared->applied.push_back(std::move(a));
  return std::move(got->refused);
}

// Swaps in the part read from the merged text and returns the sentences not told before. Text that
// does not parse leaves the old part in place, but an error from the replica at the end comes
// after the new part is already in.
std::expected<std::vector<std::string>, std::string> DesignDoc::install(const rp::Materialized& made,
                                                                        std::string_view label,
                                                                        std::string_view author) {
  auto read = Part::from_text(made.text);
  if (!read) return std::unexpected(std::move(read.error()));
  Part fresh = std::move(*read);
  (void)fresh.adopt(doc.part.detached());
  // The results taken over count as evaluated, or the design would never read as fully built again.
  fresh.evaluated = doc.part.evaluated;
  std::string text = sync::text_of(fresh);

  // Moved out only now, because adopt and evaluated above still read from doc.part.
  Part previous = std::move(doc.part);
  // An install that leaves the state equal keeps the revision and adds no undo step.
  if (fresh.state == previous.state) {
    fresh.revision = previous.revision;
  } else {
    // The step stores the state from before the install, under the label and authors of the
    // change.
    fresh.undo.push_back(ombric_part::part::Step{previous.state, std::string(label), std::string(author)});
    fresh.revision = previous.revision + 1;
  }
  doc.part = std::move(fresh);
  doc.changed();

  std::vector<std::string> said;
  std::set<std::string, std::less<>> seen;
  for (const rp::Note& note : made.notes) {
    // The previous part goes along because a note may name a feature that the new part no longer
    // has.
    std::string s = sync::sentence(note, doc.part, &previous);
    // Drops a sentence that was reported earlier in this share or occurs twice in this install.
    if ((shared && shared->reported.contains(s)) || !seen.insert(s).second) continue;
    said.push_back(std::move(s));
  }
  if (!shared) {
    changed();
    return said;
  }
  for (const std::string& s : said) shared->reported.insert(s);
  // Only the earlier version's steps are read again: its bodies are not kept.
  previous.results = {};
  previous.memos.reset();
  previous.report = {};
  shared->recent.push_back(std::move(previous));
  // The newest version was just added at the back, so the surplus is cut from the front, oldest
  // first.
  if (shared->recent.size() > sync::RECENT_MOST)
    shared->recent.erase(shared->recent.begin(),
                         shared->recent.begin() + static_cast<std::ptrdiff_t>(shared->recent.size() - sync::RECENT_MOST));
  // The new design is in; it is rebuilt whether or not the replica takes its text.
  changed();
  if (auto error = shared->replica.installed(made.names, text)) return std::unexpected(std::move(*error));
  // Without this the next synced would commit the merged changes again as an edit made here.
  shared->last_text = std::move(text);
  return said;
}

// An empty optional means nothing was waiting. On an error the queue and pending stay as they are,
// so a later call tries the same changes again.
std::optional<std::expected<DesignDoc::Landed, std::string>> DesignDoc::land_remote() {
  if (!shared || (shared->applied.empty() && !shared->pending)) return std::nullopt;
  const auto made = shared->replica.materialize(sync::reads);
  if (!made) {
    shared->stuck = true;
    return std::unexpected(made.error());
  }
  const std::vector<rp::Applied>& applied = shared->applied;
  // One change keeps its own wording; three become "3 changes".
  const std::string label = applied.size() == 1 ? applied.front().what : std::to_string(applied.size()) + " changes";
  const std::string authors = sync::authors_of(applied);
  auto said = install(*made, label, authors);
  if (!said) {
    shared->stuck = true;
    return std::unexpected(std::move(said.error()));
  }
  // The queue is emptied only after the install succeeded. The label and authors were built first,
  // because applied refers to this same list.
  Landed out{std::exchange(shared->applied, {}), std::move(*said)};
  shared->pending = false;
  return out;
}

DesignDoc::SharedStep DesignDoc::shared_step(bool redo_flag) {
  if (!shared) return {};
  // Peer changes go in first, so the undo or redo acts on the merged design. If landing fails, the
  // step is still tried.
  if (auto landed = land_remote(); landed && *landed) {
    for (const rp::Applied& a : (*landed)->changes) shared->messages.push_back(a.who + ": " + a.what);
    for (std::string& s : (*landed)->sentences) shared->messages.push_back(std::move(s));
  }
  if (!shared) return {};
  auto stepped = redo_flag ? shared->replica.redo() : shared->replica.undo();
  // A failed step and an empty history both answer Nothing.
  if (!stepped || !*stepped) return {SharedStep::Kind::Nothing, {}};
  const rp::Undone& step = **stepped;
  if (step.applied) {
    // Undoing "Extrude" is recorded as "Undo Extrude", while redoing it is recorded as "Extrude"
    // again.
    const std::string label = redo_flag ? step.what : "Undo " + step.what;
    // Its sentences are remembered as reported but not shown; a design that would not go in is told.
    auto made = shared->replica.materialize(sync::reads);
    std::optional<std::string> failed;
    if (!made) {
      failed = std::move(made.error());
    } else if (auto installed = install(*made, label, shared->name); !installed) {
      failed = std::move(installed.error());
    }
    if (failed) shared->messages.push_back(label + " couldn't go in: " + *failed);
  }
  // Conflicts are told even when the step applied nothing: these records keep the other side's
  // value.
  for (const std::string& name : step.conflicts)
    shared->messages.push_back("Kept " + sync::named(doc.part, name) + ": another side changed it since");
  return {SharedStep::Kind::Stepped, step.what};
}

}  // namespace tarnel_fe::engine::design
