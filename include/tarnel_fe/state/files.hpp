// The window's file state as the shell reads it: the two folders, the home folder, the recent list and the
// kept record, one record per open document (its file and whether it holds unsaved changes), the recovery
// entries in use, and the file actions that notices carry.
#pragma once

#include <cstdint>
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

// Asks for a design file to open, or a file to import.
struct Open {
  friend bool operator==(const Open&, const Open&) = default;
};
struct Import {
  friend bool operator==(const Import&, const Import&) = default;
};

// One answer of a file sheet; the other codes are the sheets' own.
enum class Choice : std::uint8_t { Cancel = 0 };

// The answer of the file sheet on screen.
struct Sheet {
  Choice choice = Choice::Cancel;
  friend bool operator==(const Sheet&, const Sheet&) = default;
};

// A file action carried by the `File` action.
using FileAction = std::variant<Reveal, SaveAs, SaveCopy, Open, Import, Sheet>;

// The modal file sheet on screen, as key routing reads it.
struct SheetUp {
  std::string title;
  bool text_field = false;
  // Its buttons' answers; the last is the default.
  std::vector<Choice> buttons;
  // The answer of ⌘⌫, when it has one.
  std::optional<Choice> alternative;
};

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
  // The file sheet on screen; none when no sheet is up.
  std::optional<SheetUp> sheet;

  // The record of a document, or none.
  const Saved* record(document::DocId id) const;
  // True when the document's record shows unsaved changes.
  bool edited(document::DocId id) const;
};

// The label of the button that shows where a file lives.
std::string_view reveal_label();

}  // namespace tarnel_fe::state::files
