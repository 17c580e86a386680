// Questions about assembly files: whether one reads, which designs it places, and the real paths of the
// designs an open assembly places. Every read goes through the file-system backend in force.
#include <string>
#include <unordered_set>

#include "base/utf8.hpp"
#include "cadkernel/vfs.hpp"
#include "ombric_assembly/assembly.hpp"
#include "ombric_core/assembly_doc.hpp"
#include "tarnel_fe/engine/asm.hpp"
#include "tarnel_fe/engine/files.hpp"

namespace tarnel_fe::engine::asm_ {

std::optional<std::string> readable(const std::string& path) {
  const std::string name = files::name_of(path);
  const auto text = cadkernel::vfs::read_to_string(path);
  if (!text) return text.error().message;
  const auto read = ombric_assembly::assembly::Assembly::from_text(*text);
  if (read) return std::nullopt;
  // The reason names the file, not its folder.
  std::string reason = read.error();
  const std::string full = base::utf8_lossy(path);
  if (full.empty()) return reason;
  for (auto at = reason.find(full); at != std::string::npos; at = reason.find(full, at + name.size()))
    reason.replace(at, full.size(), name);
  return reason;
}

std::vector<std::string> placed_in(const std::string& path) {
  const auto text = cadkernel::vfs::read_to_string(path);
  if (!text) return {};
  const auto read = ombric_assembly::assembly::Assembly::from_text(*text);
  if (!read) return {};
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (const auto& instance : read->state.instances)
    if (seen.insert(instance.source.path()).second) out.push_back(instance.source.path());
  return out;
}

std::vector<std::pair<std::string, std::string>> placed_of(const ombric_core::assembly_doc::AssemblyDocument& doc) {
  std::vector<std::pair<std::string, std::string>> out;
  for (auto& file : doc.placed_files()) out.emplace_back(files::real_path(file), std::move(file));
  return out;
}

}  // namespace tarnel_fe::engine::asm_
