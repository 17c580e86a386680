// The engine record, its constructors, the worker's job body and the edited test.
#include "tarnel_fe/engine/asm/engine.hpp"

#include <fmt/format.h>

#include "base/hash.hpp"
#include "base/utf8.hpp"
#include "ombric_assembly/files.hpp"
#include "ombric_assembly/solver.hpp"
#include "tarnel_fe/engine/asm/hold.hpp"

namespace tarnel_fe::engine::asm_ {

namespace ad = ombric_core::assembly_doc;
namespace wk = ombric_core::worker;

// Opens or builds assembly documents and tells whether one differs from its saved text.
// AsmDoc::start submits a Work to the worker, where run picks the open_work overload for its kind
// and land bundles the document with its key, scene and facts; new_ lands an empty document
// directly, without a job. text_key_of hashes the text without its first NEXT line, so a change to
// that line alone is no edit. edited compares this key with saved_key and remembers the answer per
// edits count, so code that changes the assembly must raise edits.
std::uint64_t text_key_of(std::string_view text) {
  base::Hasher h;
  std::size_t at = text.starts_with("NEXT ") ? 0 : text.find("\nNEXT ");
  if (at == std::string_view::npos) {
    h.bytes(text.data(), text.size());
    return h.finish();
  }
  // Steps past the newline that find matched, to the start of the line itself. For "A\nNEXT 5\nB"
  // at goes from 1 to 2 and rest is 9, so "A\n" and "B" are hashed.
  if (at > 0) at += 1;
  const std::size_t end = text.find('\n', at);
  const std::size_t rest = end == std::string_view::npos ? text.size() : end + 1;
  h.bytes(text.data(), at);
  h.bytes(text.data() + rest, text.size() - rest);
  return h.finish();
}

std::uint64_t text_key(const ombric_assembly::assembly::Assembly& assembly) { return text_key_of(assembly.to_text()); }

// Gives the last path component without its final extension: "/a/b.c.d/" becomes "b.c". A path of
// slashes alone, "." or ".." gives an empty title.
std::string title_of(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return "";
  const auto dot = name.rfind('.');
  // A dot in first place is part of the name, so ".x" stays whole.
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return base::utf8_lossy(name);
}

namespace {

// Both sides are normalized, so two spellings of one path can meet. The first match is returned as
// a copy, which leaves held untouched.
std::optional<ombric_part::part::Part> held_at(const std::vector<std::pair<std::string, ombric_part::part::Part>>& held,
                                               std::string_view path) {
  const auto wanted = ad::normalize(path);
  for (const auto& [at, part] : held) {
    if (ad::normalize(at) == wanted) return part;
  }
  return std::nullopt;
}

Landed land(std::unique_ptr<ad::AssemblyDocument> doc, std::vector<ad::Reference> refs, bool settle) {
  Landed out;
  // Taken before settle, so the key stands for the text as it was opened, and a change settle
  // makes to that text shows against it. Scene and facts come after settle to show the settled
  // state, and doc is moved last because the lines above still read it.
  out.key = text_key(doc->assembly);
  if (settle) out.moved = doc->settle();
  out.scene = std::make_shared<const ad::AssemblyScene>(doc->scene());
  out.facts = facts_of(*doc);
  out.refs = std::move(refs);
  out.doc = std::move(doc);
  return out;
}

struct Opened {
  std::unique_ptr<ad::AssemblyDocument> doc;
  std::vector<ad::Reference> refs;
};

std::expected<Opened, std::string> open_work(Work::Open& job) {
  const auto& held = job.held;
  // The lambda borrows held, which is fine because job outlives this call.
  auto opened = ad::AssemblyDocument::open_located(job.path, [&held](std::string_view path) { return held_at(held, path); });
  if (!opened) return std::unexpected(opened.error());
  return Opened{std::make_unique<ad::AssemblyDocument>(std::move(opened->first)), std::move(opened->second)};
}

std::expected<Opened, std::string> open_work(Work::Recovered& job) {
  auto doc = ad::AssemblyDocument::recovered(std::move(job.recovery));
  if (!doc) return std::unexpected(doc.error());
  return Opened{std::make_unique<ad::AssemblyDocument>(std::move(*doc)), {}};
}

std::expected<Opened, std::string> open_work(Work::Pack& job) {
  auto entries = std::move(job.entries);
  auto opened = ad::AssemblyDocument::from_pack(entries, std::move(job.folder));
  // Lets go of the pack's entries before the document is refreshed.
  entries = {};
  if (!opened) return std::unexpected(opened.error());
  auto doc = std::make_unique<ad::AssemblyDocument>(std::move(opened->first));
  doc->refresh();
  return Opened{std::move(doc), {}};
}

std::expected<Opened, std::string> open_work(Work::Sample& job) {
  if (job.build == nullptr) return std::unexpected(std::string("the sample has no builder"));
  auto built = job.build();
  if (!built) return std::unexpected(built.error());
  auto doc = std::make_unique<ad::AssemblyDocument>(ad::AssemblyDocument::new_(job.folder));
  // The designs go in ahead of the solve, which reads doc->library.
  for (auto& [name, part] : built->designs) doc->hold_design(ombric_assembly::files::joined(job.folder, name), std::move(part));
  doc->assembly = std::move(built->assembly);
  const auto solution = ombric_assembly::solver::solve(doc->assembly, doc->library);
  (void)doc->assembly.apply(solution);  // names only instances the assembly has
  // Going through text and back leaves the assembly with what its text can carry, as if it had
  // been read from a file.
  auto again = ombric_assembly::assembly::Assembly::from_text(doc->assembly.to_text());
  if (!again) return std::unexpected(again.error());
  doc->assembly = std::move(*again);
  doc->refresh();
  return Opened{std::move(doc), {}};
}

}  // namespace

// The stop flag is not looked at, so a job that has begun runs to its end. The outcome is a Done
// holding either the error text or the landed document, under the job's number.
std::optional<Done> run(std::uint64_t job, Work work, std::atomic<bool>& /*stop*/) {
  hold::wait();
  auto opened = std::visit([](auto& kind) { return open_work(kind); }, work.kind);
  work.kind.emplace<Work::Open>();  // lets go of the job's designs and bytes
  if (!opened) return Done{job, std::move(opened.error())};
  return Done{job, land(std::move(opened->doc), std::move(opened->refs), true)};
}

AsmDoc AsmDoc::idle(std::string title, AsmWorker worker) {
  AsmDoc engine;
  engine.worker = std::move(worker);
  engine.title = std::move(title);
  return engine;
}

namespace {

AsmWorker assembly_worker() {
  return AsmWorker::new_(
      "assembly", [](std::uint64_t id, Work work, std::atomic<bool>& stop) { return run(id, std::move(work), stop); },
      wk::app_wake);
}

}  // namespace

AsmDoc AsmDoc::start(std::string title, Work work) {
  auto engine = idle(std::move(title), assembly_worker());
  // Raised before the submit, so the engine and the worker's answer carry the same number.
  engine.job += 1;
  engine.state = "Opening";
  engine.worker.submit(engine.job, std::move(work));
  return engine;
}

AsmDoc AsmDoc::open(const std::string& path, std::vector<std::pair<std::string, ombric_part::part::Part>> held) {
  return start(title_of(path), Work{Work::Open{path, std::move(held)}});
}

AsmDoc AsmDoc::new_(std::string folder, std::string title) {
  auto doc = std::make_unique<ad::AssemblyDocument>(ad::AssemblyDocument::new_(std::move(folder)));
  auto engine = idle(std::move(title), assembly_worker());
  // Nothing to settle in a new document, and the landing happens on the caller's thread.
  engine.adopt(land(std::move(doc), {}, false));
  return engine;
}

// While a change is staged this is the assembly from before it. Otherwise doc must be set, as it
// is dereferenced without a test; edited checks that first.
const ombric_assembly::assembly::Assembly& AsmDoc::committed() const {
  return staged ? staged->before : doc->assembly;
}

bool AsmDoc::edited() {
  // Before a document has landed, the answer comes from what was noted for the landing, and it is
  // true only if both fields say so.
  if (!doc) return saved_on_land.has_value() && edited_on_land;
  if (edited_memo && edited_memo->first == edits) return edited_memo->second;
  // Compares the committed assembly, so a staged change doesn't count as an edit yet.
  const bool differs = text_key(committed()) != saved_key;
  edited_memo = std::pair{edits, differs};
  return differs;
}

std::string AsmDoc::still_opening() const { return fmt::format("{} is still opening \xC2\xB7 try again in a moment", title); }

}  // namespace tarnel_fe::engine::asm_
