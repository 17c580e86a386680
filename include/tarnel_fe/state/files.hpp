// The window's file state as the shell reads it: the two folders, the home folder, the recent list and the
// kept record, one record per open document (its file and whether it holds unsaved changes), the recovery
// entries in use, and the file actions that notices carry.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tarnel_fe/engine/files.hpp"
#include "tarnel_fe/state/doc_id.hpp"

namespace tarnel_fe::state::files {

using engine::files::Path;

// Shows a folder or file where it lives.
struct Reveal {
  Path path;
  friend bool operator==(const Reveal&, const Reveal&) = default;
};

// Saves the front document under a new name, or a copy of it.
struct SaveAs {
  friend bool operator==(const SaveAs&, const SaveAs&) = default;
};
struct SaveCopy {
  friend bool operator==(const SaveCopy&, const SaveCopy&) = default;
};

// A file action carried by the `File` action.
using FileAction = std::variant<Reveal, SaveAs, SaveCopy>;

// One open document's file record.
struct Saved {
  // The file the document is saved in; none while it has no file.
  std::optional<Path> path;
  // Its crash-recovery entry.
  std::optional<std::string> recovery;
  // Changes not saved.
  bool edited = false;
};

struct Files {
  std::vector<Path> recent;
  std::optional<Path> app_dir;
  std::optional<Path> documents_dir;
  std::optional<Path> home_dir;
  engine::files::Kept kept;
  std::map<document::DocId, Saved> saved;
  // Recovery entries that open documents already stand for.
  std::set<std::string> recovery_in_use;
  bool quitting = false;

  // The record of a document, or none.
  const Saved* record(document::DocId id) const;
  // True when the document's record shows unsaved changes.
  bool edited(document::DocId id) const;
};

// The label of the button that shows where a file lives.
std::string_view reveal_label();

}  // namespace tarnel_fe::state::files
