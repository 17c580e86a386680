// Opening an assembly document: from its file with every placed design located, from a pack held in memory,
// and from a crash-recovery record.
#include <algorithm>

#include "base/utf8.hpp"
#include "cadkernel/vfs.hpp"
#include "ombric_assembly/files.hpp"
#include "ombric_core/assembly_doc.hpp"
#include "ombric_core/messages.hpp"
#include "ombric_part/storage.hpp"

namespace ombric_core::assembly_doc {
namespace {

namespace files = ombric_assembly::files;
using ombric_assembly::assembly::Assembly;

// Two paths are the same when PathOrder puts neither before the other.
bool open_same_path(std::string_view a, std::string_view b) {
  const PathOrder less;
  return !less(a, b) && !less(b, a);
}

// The last component when it is a name (not the root, "." or "..").
std::optional<std::string_view> open_last_name(std::string_view path) {
  while (path.ends_with('/')) path.remove_suffix(1);
  // An empty path and one made of slashes alone both end here.
  if (path.empty()) return std::nullopt;
  const auto slash = path.rfind('/');
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name == "." || name == "..") return std::nullopt;
  return name;
}

// A dot after the name's first character, and exactly `ext` after the last one.
bool open_has_extension(std::string_view name, std::string_view ext) {
  const auto dot = name.rfind('.');
  // The comparison is exact, case included: "x.asm" has the extension "asm", while "x.ASM" and
  // ".asm" do not.
  return dot != std::string_view::npos && dot > 0 && name.substr(dot + 1) == ext;
}

// Bytes that are not valid UTF-8 are replaced instead of refused, so broken text is left for the
// parser to report.
std::string open_text_of(const std::vector<std::uint8_t>& bytes) {
  return base::utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// One place a design is looked for.
struct OpenCandidate {
  std::string path;
  // True when the path is asked of the caller's lookup, false when it is looked for as a file.
  bool memory = false;
  // Rank of the place: 0 and 1 for the linked path, 2 and 3 for the last known path, 4 for the
  // bare name in the document's folder. It ends up in found_by, where 2 or more makes open_located
  // rewrite the link.
  std::uint8_t number = 0;
};

// The search for the design one instance places: the reference, and the document when the lookup had it.
struct OpenSearch {
  Reference reference;
  // Set only together with reference.found, which open_located relies on when it reads that path.
  std::optional<ombric_part::part::Part> from_memory;
};

// A path may be tried twice, in memory and as a file. Checking both lists keeps it to a single
// note, and the first one stands.
bool open_noted(const Reference& reference, const std::string& path) {
  return std::ranges::find(reference.other_designs, path) != reference.other_designs.end() ||
         std::ranges::any_of(reference.problems, [&](const auto& problem) { return problem.first == path; });
}

void open_note_other(Reference& reference, const std::string& path) {
  if (!open_noted(reference, path)) reference.other_designs.push_back(path);
}

void open_note_problem(Reference& reference, const std::string& path, std::string why) {
  if (!open_noted(reference, path)) reference.problems.emplace_back(path, std::move(why));
}

// Why the text does not read as a design (an assembly when `sub`); empty when it does. A part design's
// reference pictures after its part text are no reason.
std::string open_unreadable(std::string text, bool sub) {
  if (sub) {
    auto read = Assembly::from_text(text);
    return read ? std::string() : std::move(read.error());
  }
  auto read = ombric_part::part::Part::from_text(ombric_part::storage::without_pictures(std::move(text)));
  return read ? std::string() : std::move(read.error());
}

// Tries the places in order of their number and stops at the first whose document id matches the
// instance's. The id decides, not the path: another design at the expected path is noted and the
// search goes on. A part from memory is returned to the caller, not held here.
OpenSearch open_search(AssemblyDocument& doc, const ombric_assembly::model::Instance& instance,
                       const std::optional<std::string>& last, const DesignLookup& lookup) {
  OpenSearch out;
  auto& reference = out.reference;
  reference.ids = {instance.id};
  reference.path_text = instance.source.path();
  reference.document_id = instance.source.id();
  reference.last_path = last;
  const bool sub = instance.source.is_sub();
  const auto& id = reference.document_id;

  const auto resolved = normalize(files::joined(doc.folder, reference.path_text));
  std::vector<OpenCandidate> candidates;
  const auto add = [&](std::string path, bool memory, std::uint8_t number) {
    // The same path may stand once in memory and once as a file. A repeat keeps the earlier, lower
    // number, so a last known path equal to the linked one does not count as a move.
    const bool repeated = std::ranges::any_of(candidates, [&](const OpenCandidate& earlier) {
      return earlier.memory == memory && open_same_path(earlier.path, path);
    });
    if (!repeated) candidates.push_back({std::move(path), memory, number});
  };
  // The lookup returns parts, so a sub-assembly is searched for only among files.
  if (!sub) add(resolved, true, 0);
  add(resolved, false, 1);
  std::optional<std::string> last_norm;
  if (last) {
    last_norm = normalize(*last);
    if (!sub) add(*last_norm, true, 2);
    add(*last_norm, false, 3);
  }
  if (const auto name = open_last_name(reference.path_text))
    add(normalize(files::joined(doc.folder, *name)), false, 4);

  for (const auto& candidate : candidates) {
    if (candidate.memory) {
      if (!lookup) continue;
      auto part = lookup(candidate.path);
      if (!part) continue;
      if (part->state.meta.id == id) {
        // The part is kept from this lookup, so that the design used is the very one whose id was
        // checked.
        out.from_memory = std::move(*part);
      } else {
        open_note_other(reference, candidate.path);
        // Goes on to the next place, which may be the file at this same path.
        continue;
      }
    } else {
      // A missing file is no problem to report, only a place without the design.
      if (!exists(candidate.path)) continue;
      // A refusal does not tell a different design from a broken file, so the text is read again
      // below to find out which it is.
      if (!doc.library.holds(doc.library.full("", candidate.path), id)) {
        auto text = cadkernel::vfs::read_to_string(candidate.path);
        if (!text) {
          open_note_problem(reference, candidate.path, messages::io_why(text.error()));
          continue;
        }
        auto why = open_unreadable(std::move(*text), sub);
        // Text that reads well can only have been refused for holding some other design.
        if (why.empty())
          open_note_other(reference, candidate.path);
        else
          open_note_problem(reference, candidate.path, std::move(why));
        continue;
      }
    }
    // Reached only by a match; the places after it are not tried.
    reference.found_by = candidate.number;
    reference.found = candidate.path;
    break;
  }

  // The linked folder comes first, followed by the last known one when it differs.
  reference.folders.push_back(files::parent(resolved));
  if (last_norm) {
    auto folder = files::parent(*last_norm);
    if (!open_same_path(folder, reference.folders.front())) reference.folders.push_back(std::move(folder));
  }
  if (!reference.found) {
    // Only a single file with this id makes a suggestion; two or more would be a guess. It is
    // merely reported, and `found` stays empty.
    const auto matching = doc.library.files_of(id);
    if (matching.size() == 1) reference.suggestion = normalize(files::joined(doc.folder, matching.front()));
  }
  return out;
}

bool open_same_last(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  // Two absent paths are alike, an absent and a present one are not.
  if (!a || !b) return !a && !b;
  return open_same_path(*a, *b);
}

}  // namespace

// Reads the assembly, searches once for each distinct design, holds those found in memory, relinks
// those that moved, then refreshes. A design that is not found does not fail the opening; its
// reference comes back without a found path. Errors are kept for the assembly's own file and for
// relinking.
std::expected<std::pair<AssemblyDocument, std::vector<Reference>>, std::string> AssemblyDocument::open_located(
    std::string_view given, const DesignLookup& lookup) {
  const auto path = canonical(given);
  const auto shown = base::utf8_lossy(path);
  auto text = cadkernel::vfs::read_to_string(path);
  if (!text) return std::unexpected(shown + ": " + text.error().message);
  auto read = Assembly::from_text(*text);
  if (!read) return std::unexpected(shown + ": " + read.error());
  // The text just read becomes saved_text, and is moved only after parsing is done with it.
  auto doc = holding(std::move(*read), files::parent(path), path, std::move(*text));

  std::vector<Reference> references;
  std::vector<std::pair<std::string, ombric_part::part::Part>> in_memory;
  for (const auto& instance : doc.assembly.state.instances) {
    const auto last = doc.assembly.last_path(instance.id);
    // Instances that agree in path, id and last known path share one reference, so ten copies of a
    // screw cost one search and give one entry with ten ids.
    const auto alike = std::ranges::find_if(references, [&](const Reference& reference) {
      return reference.path_text == instance.source.path() && reference.document_id == instance.source.id() &&
             open_same_last(reference.last_path, last);
    });
    if (alike != references.end()) {
      alike->ids.push_back(instance.id);
      continue;
    }
    auto search = open_search(doc, instance, last, lookup);
    // Must come before the push_back below, which moves the reference and its found path away.
    if (search.from_memory) in_memory.emplace_back(*search.reference.found, std::move(*search.from_memory));
    references.push_back(std::move(search.reference));
  }

  // Held only after the loop, so that no search sees a library already changed by an earlier
  // instance's in-memory design.
  for (auto& [at, part] : in_memory) doc.hold_design(at, std::move(part));

  std::vector<std::pair<std::uint64_t, std::string>> moved;
  for (const auto& reference : references) {
    // Numbers 0 and 1 are the linked path itself, whose link is already right.
    if (!reference.found || reference.found_by < 2) continue;
    const auto link = relative(doc.folder, *reference.found);
    // One reference may stand for several instances, and each of them gets the new link.
    for (const auto id : reference.ids) moved.emplace_back(id, link);
  }
  if (!moved.empty()) {
    if (auto done = set_paths(doc.assembly, moved); !done) return std::unexpected(done.error());
    // Read back, so that the relinked assembly starts without undo or redo steps.
    auto again = Assembly::from_text(doc.assembly.to_text());
    if (!again) return std::unexpected(again.error());
    doc.assembly = std::move(*again);
  }

  // Comes last, so that it works with the held designs and the new links.
  doc.refresh();
  return std::pair{std::move(doc), std::move(references)};
}

namespace {

// The index of the pack's main assembly.
std::optional<std::size_t> open_main_of(std::span<const PackEntry> entries) {
  std::vector<std::size_t> candidates;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (const auto name = open_last_name(entries[i].first); name && open_has_extension(*name, "asm"))
      candidates.push_back(i);
  if (candidates.empty()) return std::nullopt;
  for (const auto i : candidates) {
    auto stem = *open_last_name(entries[i].first);
    // Drops ".asm", which the extension check above has made certain is there.
    stem.remove_suffix(4);
    const auto folder = files::parent(entries[i].first);
    // The first assembly named after its own folder wins, such as "gear/gear.asm".
    if (const auto folder_name = open_last_name(folder); folder_name && *folder_name == stem) return i;
  }
  // Without such a match the last assembly is taken: "a.asm" followed by "b.asm" gives "b.asm".
  return candidates.back();
}

}  // namespace

// Gives the entry's path as it stands in the pack, folders included, chosen by the same rule
// from_pack uses.
std::optional<std::string> pack_main(std::span<const PackEntry> entries) {
  const auto main = open_main_of(entries);
  if (!main) return std::nullopt;
  return entries[*main].first;
}

// Opens the pack without writing it out: the document has neither a file nor a saved text. One
// design or sub-assembly that cannot be read fails the whole pack, with its name in the error.
// Unlike the other ways of opening, this one does not call refresh().
std::expected<std::pair<AssemblyDocument, std::string>, std::string> AssemblyDocument::from_pack(
    std::span<const PackEntry> entries, std::string folder) {
  const auto main = open_main_of(entries);
  if (!main) return std::unexpected("it holds no assembly");
  const auto main_name = std::string(open_last_name(entries[*main].first).value_or(""));
  auto read = Assembly::from_text(open_text_of(entries[*main].second));
  if (!read) return std::unexpected(read.error());
  auto doc = holding(std::move(*read), std::move(folder), std::nullopt, std::nullopt);

  for (const auto& [path, bytes] : entries) {
    // Only the last component counts: entries are held in the folder under their bare names, never
    // anywhere a ".." in the archive would lead.
    const auto name = open_last_name(path).value_or("");
    if (open_has_extension(name, "part")) {
      auto design = picture::read_text(open_text_of(bytes));
      if (!design) return std::unexpected(base::utf8_lossy(name) + ": " + design.error());
      // Uses the document's folder, since the parameter was moved into it above.
      doc.hold_design_with(files::joined(doc.folder, name), std::move(design->part), std::move(design->pictures));
    } else if (open_has_extension(name, "asm") && name != main_name) {
      auto sub = Assembly::from_text(open_text_of(bytes));
      if (!sub) return std::unexpected(base::utf8_lossy(name) + ": " + sub.error());
      // The bare name serves as the library name, as the entry is held directly in the document's
      // folder.
      doc.library.insert_assembly(name, std::move(*sub));
    }
  }
  return std::pair{std::move(doc), base::utf8_lossy(main_name)};
}

// Takes the text from the given assembly but the folder, file and designs from this document. Only
// held designs are copied, as the others can be read from their files again.
Recovery AssemblyDocument::recovery_of(const ombric_assembly::assembly::Assembly& from) const {
  Recovery out{.folder = folder, .text = from.to_text(), .designs = {}, .file = file};
  for (const auto& [path, pictures] : held) {
    auto design = held_design(path);
    // A path whose part the library no longer gives is left out of the record.
    if (!design) continue;
    out.designs.push_back({path, std::move(design->first), std::move(design->second)});
  }
  return out;
}

// Rebuilds the document from what recovery_of wrote. The file is kept but there is no saved text,
// so nothing claims that the recovered state matches the file.
std::expected<AssemblyDocument, std::string> AssemblyDocument::recovered(Recovery recovery) {
  auto read = Assembly::from_text(recovery.text);
  if (!read) return std::unexpected(read.error());
  auto doc = holding(std::move(*read), std::move(recovery.folder), std::move(recovery.file), std::nullopt);
  for (auto& design : recovery.designs)
    doc.hold_design_with(design.path, std::move(design.part), std::move(design.pictures));
  // Follows the holding of the designs, so that the refresh works with the recovered parts.
  doc.refresh();
  return doc;
}

}  // namespace ombric_core::assembly_doc
