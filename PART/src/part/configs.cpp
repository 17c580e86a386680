// Configurations: named sets of parameter values and suppressed features laid over the part, their former
// names, and the design table that writes and reads them all as comma-separated text.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/decimal.hpp"
#include "ombric_part/design_table.hpp"
#include "ombric_part/part.hpp"
#include "part/text.hpp"

namespace ombric_part::part {

namespace {

using Refusal = std::optional<std::string>;

std::string no_configuration(std::string_view name) { return "there is no configuration called " + std::string(name); }

// Edits the state it is given and returns a message on refusal, nothing on success. The checks all
// come before the first write, so a refused call leaves the state as it was.
Refusal set_config_in(State& state, std::string_view name,
                      std::span<const std::pair<std::string, std::string>> values) {
  const bool named =
      params::is_name(name) && std::ranges::all_of(values, [](const auto& v) { return params::is_name(v.first); });
  if (!named)
    return fmt::format("configuration {} and its parameters need one-word names (letters, digits and _)", name);
  for (const auto& [param, text] : values) {
    if (auto refusal = multi_line(text)) return fmt::format("configuration {}: {}", name, *refusal);
  }
  params::Params texts;
  // Texts are stored trimmed. If a parameter is given twice, the later text wins.
  for (const auto& [param, text] : values) texts.insert_or_assign(param, std::string(trim(text)));
  // Evaluated as the active configuration would be.
  params::Params laid = *state.params;
  // The given texts go over a copy of the part's parameters, so they may refer to parameters that
  // this configuration does not override.
  for (const auto& [param, text] : texts) laid.insert_or_assign(param, text);
  const auto evaluated = params::evaluate(laid, feature::mm_per_unit(state.meta.units));
  // Only the parameters given here are reported on; a failure in another parameter does not refuse
  // the configuration. The unchecked find relies on evaluate returning an entry for each name laid
  // in above.
  for (const auto& [param, text] : values) {
    if (const auto& v = evaluated.find(param)->second; !v) return fmt::format("configuration {}: {}", name, v.error());
  }
  // Replaces the whole set rather than merging: if the configuration held a and b and only a is
  // given now, b goes back to the part's own value.
  state.configs.insert_or_assign(std::string(name), std::move(texts));
  // The name now belongs to a live configuration, so a record of it as a former name is dropped.
  state.config_was.erase(std::string(name));
  return std::nullopt;
}

// A configuration's name appears in four places: its values, the former names pointing at it, its
// suppressed set and the active choice. They are cleared together so that nothing refers to a name
// that is gone.
Refusal remove_config_in(State& state, std::string_view name) {
  // An owned copy, so the later steps still have the name if the view points at the map key being
  // erased.
  const std::string key(name);
  if (!state.configs.contains(key)) return no_configuration(name);
  state.configs.erase(key);
  std::erase_if(state.config_was, [&](const auto& entry) { return entry.second == key; });
  state.config_suppressed.erase(key);
  if (state.active_config == key) state.active_config.reset();
  return std::nullopt;
}

// The feature and the configuration must both exist, even when the call would change nothing.
Refusal set_config_suppressed_in(State& state, std::string_view name, std::uint64_t id, bool suppressed) {
  if (!state.find(id)) return "no feature #" + std::to_string(id);
  const std::string key(name);
  if (!state.configs.contains(key)) return no_configuration(name);
  const auto set = state.config_suppressed.find(key);
  const bool holds = set != state.config_suppressed.end() && set->second.contains(id);
  // Returns before edit() is called when the set already says what is asked, so an unchanged state
  // is not opened for writing.
  if (holds == suppressed) return std::nullopt;
  auto& sets = state.config_suppressed.edit();
  if (suppressed)
    sets[key].insert(id);
  else
    sets[key].erase(id);
  // Empty sets are dropped, so un-suppressing the last feature leaves the same state as never
  // having suppressed one.
  std::erase_if(sets, [](const auto& entry) { return entry.second.empty(); });
  return std::nullopt;
}

using Row = std::vector<std::string>;

// Rows of cells; quoted cells may hold commas, line breaks and doubled quotes.
std::expected<std::vector<Row>, std::string> table_rows(std::string_view text) {
  // One pass over the characters, with a flag for being inside quotes. A cell ends at a comma or
  // line break outside quotes, and the line count serves the error message.
  std::vector<Row> rows;
  Row row;
  std::string cell;
  bool quoted = false;
  std::size_t line = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"') {
        // A doubled quote stands for one quote and its second half is skipped; a single one closes
        // the cell. The input "5"" pipe" in its outer quotes reads as 5" pipe.
        if (i + 1 < text.size() && text[i + 1] == '"') {
          cell += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        // Breaks inside a quoted cell belong to the cell but still count as lines.
        if (c == '\n') ++line;
        cell += c;
      }
    } else if (c == '\n') {
      // The pending cell is pushed even when empty, so a blank line becomes a row with one empty
      // cell. Finished rows therefore have at least one cell, which set_design_table needs when it
      // reads the first.
      row.push_back(std::move(cell));
      cell.clear();
      rows.push_back(std::move(row));
      row.clear();
      ++line;
    } else if (c == ',') {
      row.push_back(std::move(cell));
      cell.clear();
    } else if (c == '"' && cell.empty()) {
      // A quote opens quoting only at the start of a cell; in the middle of unquoted text, as in
      // 5", it is kept as an ordinary character.
      quoted = true;
    } else if (c != '\r') {
      // Carriage returns outside quotes are dropped, so files with CRLF line ends read the same as
      // those with LF.
      cell += c;
    }
  }
  if (quoted) return std::unexpected(fmt::format("line {}: a quoted cell is never closed; add the closing \"", line));
  // Picks up a last row with no line break after it. Testing the row as well as the cell keeps the
  // trailing empty cell of "a,", while text that ends in a line break adds no extra row.
  if (!cell.empty() || !row.empty()) {
    row.push_back(std::move(cell));
    rows.push_back(std::move(row));
  }
  return rows;
}

// A parameter column (its name) or a suppress column (the feature id).
using Column = std::variant<std::string, std::uint64_t>;

std::expected<std::uint64_t, std::string> suppress_target(const State& state, std::string_view label) {
  const auto none = [&] { return std::unexpected("there is no feature called " + std::string(label)); };
  if (!label.empty() && label[0] == '#') {
    // "#<id>" reads as the id part of a feature reference.
    const auto ref = params::feature_ref(std::string(label) + ".x");
    // The label #12 is parsed as #12.x and gives the id 12, which must belong to an existing
    // feature.
    if (!ref || !state.find(ref->first)) return none();
    return ref->first;
  }
  std::optional<std::uint64_t> found;
  // The scan goes on after a match, because a second feature with the same name makes the label
  // ambiguous and has to be refused.
  for (const auto& f : state.features) {
    if (f.name != label) continue;
    if (found)
      return std::unexpected(fmt::format("several features are called {}; write its number instead, as #<id>", label));
    found = f.id;
  }
  if (!found) return none();
  return *found;
}

std::expected<std::vector<Column>, std::string> table_columns(const State& state, const Row& header) {
  std::vector<Column> columns;
  // Starts at 1 to skip the configuration name, so entry k of the result describes cell k + 1 of a
  // row.
  for (std::size_t k = 1; k < header.size(); ++k) {
    const std::string_view cell = trim(header[k]);
    if (constexpr std::string_view SUPPRESS = "suppress:"; cell.starts_with(SUPPRESS)) {
      auto id = suppress_target(state, cell.substr(SUPPRESS.size()));
      if (!id) return std::unexpected(fmt::format("column {}: {}", cell, id.error()));
      columns.emplace_back(*id);
    } else if (!state.params.contains(cell)) {
      return std::unexpected(
          fmt::format("column {}: there is no parameter called {}; add it to the parameters first", cell, cell));
    } else {
      columns.emplace_back(std::string(cell));
    }
  }
  return columns;
}

}  // namespace

// Works on a copy and commits only on success, so a refusal leaves the part unchanged. The other
// editing methods here follow the same pattern.
Done Part::set_config(std::string_view name, std::span<const std::pair<std::string, std::string>> values) {
  State next = state;
  if (auto refusal = set_config_in(next, name, values)) return std::unexpected(std::move(*refusal));
  commit(std::move(next));
  return {};
}

Done Part::remove_config(std::string_view name) {
  State next = state;
  if (auto refusal = remove_config_in(next, name)) return std::unexpected(std::move(*refusal));
  commit(std::move(next));
  return {};
}

Done Part::rename_config(std::string_view old_name, std::string_view new_name) {
  const std::string old_key(old_name);
  const std::string new_key(trim(new_name));
  if (!state.configs.contains(old_key)) return std::unexpected(no_configuration(old_name));
  // Renaming to the same name, after trimming, succeeds without a commit.
  if (new_key == old_key) return {};
  if (!params::is_name(new_key)) {
    if (new_key.empty())
      return std::unexpected(std::string("a configuration needs a name; type one word of letters, digits and _"));
    return std::unexpected(new_key + " can't name a configuration; use one word of letters, digits and _");
  }
  if (state.configs.contains(new_key))
    return std::unexpected(new_key + " is taken by another configuration; pick another name");
  State next = state;
  auto& configs = next.configs.edit();
  // Taking the node out allows its key to be changed without copying the values, which a map does
  // not permit in place. The entry must exist, since an empty node has no key; the check at the
  // top of the method ensures it.
  auto values = configs.extract(old_key);
  values.key() = new_key;
  configs.insert(std::move(values));
  // A configuration that suppresses nothing may have no entry here, so its presence is tested
  // before the node is taken.
  if (next.config_suppressed.contains(old_key)) {
    auto set = next.config_suppressed.edit().extract(old_key);
    set.key() = new_key;
    next.config_suppressed.edit().insert(std::move(set));
  }
  if (next.active_config == old_key) next.active_config = new_key;
  // Former names are pointed at the newest name, which keeps lookups to one step. After A becomes
  // B and B becomes C, the map holds A to C and B to C.
  for (auto& [former, current] : next.config_was) {
    if (current == old_key) current = new_key;
  }
  next.config_was.insert_or_assign(old_key, new_key);
  // Comes after the insert and the loop so that renaming back works: with A to B recorded,
  // renaming B to A first makes that entry A to A, then adds B to A, and this erase removes A,
  // which is live again.
  next.config_was.erase(new_key);
  commit(std::move(next));
  return {};
}

// Passing no name turns configurations off, leaving none active.
Done Part::activate_config(std::optional<std::string_view> name) {
  State next = state;
  if (name) {
    if (!state.configs.contains(std::string(*name))) return std::unexpected(no_configuration(*name));
    next.active_config = std::string(*name);
  } else {
    next.active_config.reset();
  }
  commit(std::move(next));
  return {};
}

std::optional<std::string_view> Part::config_named(std::string_view name) const {
  // One step only: former names read from a file may form a cycle.
  const std::string key(name);
  // A live name wins over a former one. The view returned points at the map's own key, not at the
  // argument, so it must not be kept across a change to the configurations.
  if (const auto it = state.configs.find(key); it != state.configs.end()) return it->first;
  const auto was = state.config_was.find(key);
  if (was == state.config_was.end()) return std::nullopt;
  // The recorded target must itself be live; otherwise the name counts as unknown.
  if (const auto it = state.configs.find(was->second); it != state.configs.end()) return it->first;
  return std::nullopt;
}

// Returns a copy. An unknown name gives an empty set, just like a configuration that suppresses
// nothing.
std::set<std::uint64_t> Part::config_suppressed(std::string_view name) const {
  const auto it = state.config_suppressed.find(std::string(name));
  return it == state.config_suppressed.end() ? std::set<std::uint64_t>{} : it->second;
}

Done Part::set_config_suppressed(std::string_view name, std::uint64_t id, bool suppressed) {
  State next = state;
  if (auto refusal = set_config_suppressed_in(next, name, id, suppressed)) return std::unexpected(std::move(*refusal));
  commit(std::move(next));
  return {};
}

std::string Part::design_table() const {
  // A set merges the part's parameters with those the configurations override, giving one column
  // per name in sorted order.
  std::set<std::string> param_columns;
  for (const auto& [name, text] : state.params) param_columns.insert(name);
  std::set<std::uint64_t> suppressed;
  for (const auto& [config, values] : state.configs) {
    for (const auto& [name, text] : values) param_columns.insert(name);
    if (const auto set = state.config_suppressed.find(config); set != state.config_suppressed.end())
      suppressed.insert(set->second.begin(), set->second.end());
  }
  std::vector<std::pair<std::uint64_t, std::string>> suppress_columns;  // (feature id, label)
  if (!suppressed.empty()) {
    // Counts how often each feature name occurs, to decide which names can serve as labels. The
    // keys are views into the feature names, which stay unchanged during this call.
    std::map<std::string_view, std::size_t> named;
    for (const auto& f : state.features) named[f.name] += 1;
    for (const auto& f : state.features) {
      if (!suppressed.contains(f.id)) continue;
      // The label has to lead back to one feature when suppress_target reads it. Two features
      // named Hole with ids 4 and 7 are written as #4 and #7; a name used once is written as it
      // is.
      const bool unique = !f.name.empty() && named[f.name] == 1;
      suppress_columns.emplace_back(f.id, unique ? f.name : "#" + std::to_string(f.id));
    }
  }
  std::string out = "Configuration";
  for (const auto& name : param_columns) {
    out += ',';
    out += design_table::field(name);
  }
  for (const auto& [id, label] : suppress_columns) {
    out += ',';
    out += design_table::field("suppress:" + label);
  }
  out += '\n';
  for (const auto& [config, values] : state.configs) {
    out += design_table::field(config);
    for (const auto& name : param_columns) {
      out += ',';
      // An empty cell means the configuration does not override that parameter, and
      // set_design_table reads it that way.
      if (const auto it = values.find(name); it != values.end()) out += design_table::field(it->second);
    }
    const auto set = state.config_suppressed.find(config);
    for (const auto& [id, label] : suppress_columns) {
      out += ',';
      if (set != state.config_suppressed.end() && set->second.contains(id)) out += 'S';
    }
    out += '\n';
  }
  return out;
}

// Replaces the configurations with those in the table. The columns are resolved once against the
// current part, then each row goes through the same helpers as the single edits and so meets the
// same checks.
Done Part::set_design_table(std::string_view text) {
  auto rows = table_rows(text);
  if (!rows) return std::unexpected(std::move(rows.error()));
  // Rows with nothing but blank cells are dropped first, so blank lines above the header or
  // between configurations do no harm.
  std::erase_if(*rows, [](const Row& row) {
    return std::ranges::all_of(row, [](const std::string& c) { return trim(c).empty(); });
  });
  if (rows->empty()) return std::unexpected(std::string("the design table is empty; it needs a header row"));
  const Row& header = rows->front();
  if (trim(header.front()) != "Configuration")
    return std::unexpected(fmt::format("the first column must be headed {}", "Configuration"));
  const auto columns = table_columns(state, header);
  if (!columns) return std::unexpected(columns.error());

  std::set<std::string, std::less<>> lengths;
  // Collects the parameters that currently evaluate to a plain length; those that fail to evaluate
  // are passed over. The set decides below which bare numbers receive a unit.
  for (const auto& [name, q] : params::evaluate_quantities(*state.params, feature::mm_per_unit(state.meta.units))) {
    if (q && q->dim == params::Dim{1, 0}) lengths.insert(name);
  }
  const std::string_view unit_word = feature::name(state.meta.units);

  // Built on one copy and committed once: one undo step, and nothing changes on a refusal.
  State next = state;
  std::vector<std::string> existing;
  for (const auto& [config, values] : state.configs) existing.push_back(config);
  // A configuration without a row in the table is gone afterwards. The result can be ignored
  // because each name was just taken from the state that next copies.
  for (const auto& config : existing) (void)remove_config_in(next, config);
  std::set<std::string, std::less<>> seen;
  std::vector<std::pair<std::string, std::string>> values;
  for (std::size_t r = 1; r < rows->size(); ++r) {
    const Row& row = (*rows)[r];
    const std::size_t line = r + 1;
    const std::string name(trim(row.front()));
    // Names are compared after trimming. Without this check a second row would silently replace
    // the first, as set_config_in overwrites.
    if (!seen.insert(name).second)
      return std::unexpected(fmt::format("line {}: configuration {} appears twice", line, name));
    if (row.size() > header.size())
      return std::unexpected(fmt::format("line {}: {} cells but only {} columns", line, row.size(), header.size()));
    // Skips the name cell and reads a short row as if padded with empty cells: in a row of three
    // cells, k = 1 gives the third cell and k = 2 gives an empty text.
    const auto cell = [&](std::size_t k) { return k + 1 < row.size() ? trim(row[k + 1]) : std::string_view(); };
    values.clear();
    for (std::size_t k = 0; k < columns->size(); ++k) {
      const auto* param = std::get_if<std::string>(&(*columns)[k]);
      const auto given = cell(k);
      if (param == nullptr || given.empty()) continue;
      // A bare number in a length column is given the part's unit: with mm as the unit word, 5
      // becomes "5 mm". Expressions, numbers that already carry a unit, and parameters that are
      // not lengths are kept as written.
      if (lengths.contains(*param) && base::is_plain_decimal(given))
        values.emplace_back(*param, fmt::format("{} {}", given, unit_word));
      else
        values.emplace_back(*param, std::string(given));
    }
    // Has to come before the suppress columns, because set_config_suppressed_in refuses a
    // configuration that does not exist yet.
    if (auto refusal = set_config_in(next, name, values))
      return std::unexpected(fmt::format("line {}: {}", line, *refusal));
    for (std::size_t k = 0; k < columns->size(); ++k) {
      const auto* id = std::get_if<std::uint64_t>(&(*columns)[k]);
      if (id == nullptr) continue;
      const auto mark = cell(k);
      if (!mark.empty() && mark != "S" && mark != "s")
        return std::unexpected(
            fmt::format("line {}: \u2018{}\u2019 in a suppress column; write S or leave it empty", line, mark));
      if (auto refusal = set_config_suppressed_in(next, name, *id, !mark.empty()))
        return std::unexpected(fmt::format("line {}: {}", line, *refusal));
    }
  }
  // Removing the old configurations also dropped their former names. Those whose current name is
  // in the new table are restored from the untouched state, so older references still resolve.
  for (const auto& [former, current] : state.config_was) {
    if (next.configs.contains(current)) next.config_was.insert_or_assign(former, current);
  }
  commit(std::move(next));
  return {};
}

}  // namespace ombric_part::part

namespace ombric_part::design_table {

// The counterpart of table_rows: a cell written here is read back with the same text. The cell 5"
// pipe has its quote doubled and is wrapped, giving "5"" pipe".
std::string field(std::string_view cell) {
  // A carriage return forces quoting as well, because table_rows drops it outside quotes and keeps
  // it inside.
  if (cell.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(cell);
  std::string out = "\"";
  for (const char c : cell) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace ombric_part::design_table
