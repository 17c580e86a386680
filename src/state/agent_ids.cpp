// The agent's words and ids: a call's words split into options and positional words, the r ids minted for
// picks and the revisions kept per design, the items id words name, paths and titles made safe for a
// terminal, the number texts of readouts, the command table with its aliases and the near miss.
#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "base/decimal.hpp"
#include "base/fixed.hpp"
#include "base/utf8.hpp"
#include "tarnel_fe/state/agent.hpp"
#include "tarnel_fe/state/agent_asm.hpp"
#include "tarnel_fe/state/agent_help.hpp"
#include "tarnel_fe/state/agent_more.hpp"
#include "tarnel_fe/state/agent_read.hpp"

namespace tarnel_fe::state {

namespace agent {

namespace {

constexpr std::array<std::string_view, 27> kValueOptions = {
    "--find",  "--as",  "-d",      "--of",     "--design", "-l",     "--label", "--if-rev", "-f",
    "-o",      "--since", "--depth", "-n",     "--back",   "--rev",  "--timeout", "--only", "--health",
    "--view",  "--hl",  "--size",  "--sketch", "--mode",   "--part", "--copy",  "--from",   "--offset"};

bool ascii_equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = (a[i] >= 'A' && a[i] <= 'Z') ? char(a[i] - 'A' + 'a') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

bool digits(std::string_view s, std::size_t& at) {
  const std::size_t from = at;
  while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
  return at > from;
}

// An optional sign, then decimal digits with an optional point and exponent, or inf, infinity or nan.
bool is_number(std::string_view s) {
  std::size_t at = 0;
  if (at < s.size() && (s[at] == '+' || s[at] == '-')) ++at;
  const std::string_view rest = s.substr(at);
  if (ascii_equal_nocase(rest, "inf") || ascii_equal_nocase(rest, "infinity") || ascii_equal_nocase(rest, "nan"))
    return true;
  const bool whole = digits(s, at);
  bool fraction = false;
  if (at < s.size() && s[at] == '.') {
    ++at;
    fraction = digits(s, at);
  }
  if (!whole && !fraction) return false;
  if (at < s.size() && (s[at] == 'e' || s[at] == 'E')) {
    ++at;
    if (at < s.size() && (s[at] == '+' || s[at] == '-')) ++at;
    if (!digits(s, at)) return false;
  }
  return at == s.size();
}

bool is_flag(std::string_view word) {
  return word.size() > 1 && word.front() == '-' && word.find(' ') == std::string_view::npos && !is_number(word);
}

constexpr std::string_view kNoSuchR =
    " on this design: r ids come from find (find --of f12: what f12 made), at, and status (the user's picks) on "
    "this design";

// The characters of a word: code points, a byte of a broken sequence counting as one.
std::vector<char32_t> characters(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    if (const auto c = base::utf8_decode(text, at)) {
      out.push_back(c->cp);
      at += c->length;
    } else {
      out.push_back(0xDC00u + static_cast<unsigned char>(text[at]));
      ++at;
    }
  }
  return out;
}

// Drops "." and empty components: "./a.part" and "a.part" name the same place.
std::vector<std::string> components(const std::filesystem::path& path) {
  std::vector<std::string> out;
  for (const auto& part : path) {
    const std::string text = part.string();
    if (text.empty() || text == ".") continue;
    out.push_back(text);
  }
  return out;
}

std::optional<std::filesystem::path> real(const std::filesystem::path& path) {
  std::error_code ec;
  auto out = std::filesystem::canonical(path, ec);
  if (ec) return std::nullopt;
  return out;
}

}  // namespace

std::span<const std::string_view> value_options() { return kValueOptions; }

Args Args::of(std::span<const std::string> words) {
  Args out;
  if (words.empty()) return out;
  out.command = words.front();
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string_view word = words[i];
    const bool takes = std::find(kValueOptions.begin(), kValueOptions.end(), word) != kValueOptions.end();
    if (takes && i + 1 < words.size()) {
      out.options.emplace_back(word, words[i + 1]);
      ++i;
    } else if (is_flag(word)) {
      out.options.emplace_back(word, std::string_view{});
    } else {
      out.positional.push_back(word);
    }
  }
  return out;
}

std::optional<std::string_view> Args::flag(std::span<const Option> options, std::string_view a, std::string_view b) {
  for (const auto& [name, value] : options) {
    if (name == a || (!b.empty() && name == b)) return value;
  }
  return std::nullopt;
}

std::string Bridge::mint(document::DocId design, const Item& item) {
  std::vector<Item>& list = minted[design];
  const auto at = std::find(list.begin(), list.end(), item);
  std::size_t number = static_cast<std::size_t>(at - list.begin()) + 1;
  if (at == list.end()) {
    list.push_back(item);
    number = list.size();
  }
  return "r" + std::to_string(number);
}

void Bridge::keep(document::DocId design, const ombric_part::part::Part& part) {
  std::vector<Kept>& list = revisions[design];
  if (!list.empty() && list.back().revision == part.revision) return;
  list.push_back(Kept{part.revision, part.detached()});
  if (list.size() > KEPT_MOST) list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(KEPT_MOST));
}

const ombric_part::part::Part* Bridge::kept(document::DocId design, std::string_view word) const {
  while (word.starts_with('@')) word.remove_prefix(1);
  const auto revision = base::parse_whole<std::uint64_t>(word);
  const auto list = revisions.find(design);
  if (!revision || list == revisions.end()) return nullptr;
  for (const Kept& k : list->second) {
    if (k.revision == *revision) return &k.part;
  }
  return nullptr;
}

std::expected<Item, std::string> look_up(const ombric_part::part::Part& part, std::span<const Item> minted,
                                         std::span<const LineResult> results, std::string_view word) {
  using ombric_core::selection::Pick;
  const std::string words(word);
  if (word.starts_with('r')) {
    if (const auto n = base::parse_whole<std::uint64_t>(word.substr(1))) {
      if (*n == 0 || *n > minted.size()) return std::unexpected("no " + words + std::string(kNoSuchR));
      const Item& item = minted[*n - 1];
      const std::string changed = words + " is no longer on this design: what it named changed shape";
      if (const auto* pick = std::get_if<Item::Pick>(&item.value)) {
        const bool found = std::visit(
            [&](const auto& p) {
              using P = std::decay_t<decltype(p)>;
              if constexpr (std::is_same_v<P, Pick::Face>) {
                return part.resolve(p.face).has_value();
              } else if constexpr (std::is_same_v<P, Pick::Edge>) {
                return part.resolve_edge(p.edge).has_value();
              } else {
                return part.resolve_vertex(p.vertex).has_value();
              }
            },
            pick->pick.value);
        if (!found) return std::unexpected(changed);
      }
      return item;
    }
  } else if (word.starts_with('$')) {
    if (const auto n = base::parse_whole<std::uint64_t>(word.substr(1))) {
      if (*n == 0 || *n > results.size() || !results[*n - 1].feature) {
        return std::unexpected(words + ": line " + std::to_string(*n) + " made no feature before this one");
      }
      const std::uint64_t id = *results[*n - 1].feature;
      const auto at = part.state.find(id);
      if (!at) return std::unexpected(words + " is gone");
      if (std::holds_alternative<ombric_part::feature::FeatureKind::Sketch>(part.state.features[*at].kind.value))
        return Item{Item::Sketch{id}};
      return Item{Item::Feature{id}};
    }
  }
  return std::unexpected(words + " is not a reference: use f12, r7, b4.0, Top, X or $1");
}

std::string safe(std::string_view text) {
  const std::string whole = base::utf8_lossy(text);
  std::string out;
  out.reserve(whole.size());
  for (std::size_t at = 0; at < whole.size();) {
    const auto c = base::utf8_decode(whole, at);
    const std::size_t length = c ? c->length : 1;
    const char32_t cp = c ? c->cp : 0xFFFD;
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F)) {
      base::utf8_append(out, 0xFFFD);
    } else {
      out.append(whole, at, length);
    }
    at += length;
  }
  return out;
}

std::string shown_path(std::string_view path, std::string_view folder) {
  namespace fs = std::filesystem;
  const fs::path given{std::string(path)};
  const fs::path resolved = real(given).value_or(given);
  const fs::path base = real(fs::path{std::string(folder)}).value_or(fs::path{std::string(folder)});
  const std::vector<std::string> inner = components(resolved);
  const std::vector<std::string> outer = components(base);
  const bool rooted = resolved.is_absolute() == base.is_absolute();
  if (rooted && !folder.empty() && outer.size() < inner.size() && std::equal(outer.begin(), outer.end(), inner.begin())) {
    fs::path rest;
    for (std::size_t i = outer.size(); i < inner.size(); ++i) rest /= inner[i];
    return safe(rest.string());
  }
  return safe(resolved.string());
}

bool same_file(std::string_view first, std::string_view second) {
  const std::filesystem::path a{std::string(first)};
  const std::filesystem::path b{std::string(second)};
  if (a.is_absolute() == b.is_absolute() && components(a) == components(b)) return true;
  const auto ra = real(a);
  const auto rb = real(b);
  return ra && rb && *ra == *rb;
}

std::string fixed_trimmed(double value, unsigned decimals) {
  std::string out = base::fixed(value, decimals);
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  return out;
}

bool same_token(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

namespace {

constexpr std::array<Command, 28> kCommands = {{
    {"new", "make a new design or assembly at a path, and use it"},
    {"open", "open a design or assembly file, or a placed part's design"},
    {"close", "close a design's tab (never with changes not saved)"},
    {"measure", "distance, angle, radius, length, area between ids"},
    {"section", "cut the design by a plane: its area, and a picture"},
    {"export", "write the design to a file, when the user asked"},
    {"import", "bring a STEP or 3MF file's solids into the design"},
    {"ls", "the open designs"},
    {"use", "pin the design this terminal works on"},
    {"status", "the design, its @rev, what the user is doing and picked"},
    {"tree", "the features, or what changed since a step"},
    {"show", "everything about some ids"},
    {"params", "the parameters"},
    {"find", "ids whose labels hold words, or a feature's faces"},
    {"do", "change the design: lines as one undo step"},
    {"set", "set parameters as one step"},
    {"log", "the design's recent steps, who made each"},
    {"undo", "take back your own last step"},
    {"diff", "what changed, without saving"},
    {"save", "save the design, when the user asked"},
    {"wait", "wait for the user or a rebuild"},
    {"cmds", "the verbs do runs"},
    {"shot", "a picture of the design (PNG)"},
    {"at", "which id a pixel of a shot shows"},
    {"markup", "what the user last sent from the app (Cmd-L)"},
    {"check", "what is wrong, and what is new"},
    {"mode", "this terminal's defaults"},
    {"view", "what the user sees: origin planes, style, orientation, section"},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kAliases = {{
    {"camera", "view"},       {"parts", "show parts"}, {"bodies", "show parts"}, {"list", "ls"},
    {"windows", "ls"},        {"info", "show"},        {"get", "show"},          {"describe", "show"},
    {"features", "tree"},     {"search", "find"},      {"param", "params"},      {"parameters", "params"},
    {"run", "do"},            {"apply", "do"},         {"screenshot", "shot"},   {"render", "shot"},
    {"history", "log"},
}};

}  // namespace

std::span<const Command> commands() { return kCommands; }
std::span<const std::pair<std::string_view, std::string_view>> aliases() { return kAliases; }

std::optional<std::string_view> near_miss(std::string_view word) {
  std::optional<std::string_view> best;
  std::size_t best_distance = 3;
  for (const Command& c : kCommands) {
    const std::size_t d = agent_help::distance(word, c.name);
    const bool qualifies = d == 1 || (d == 2 && word.size() >= 5 && !c.name.empty() && c.name.front() == word.front());
    if (qualifies && d < best_distance) {
      best = c.name;
      best_distance = d;
    }
  }
  return best;
}

}  // namespace agent

namespace agent_help {

std::size_t distance(std::string_view a, std::string_view b) {
  const std::vector<char32_t> x = agent::characters(a);
  const std::vector<char32_t> y = agent::characters(b);
  std::vector<std::size_t> row(y.size() + 1);
  for (std::size_t j = 0; j <= y.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= x.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= y.size(); ++j) {
      const std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[y.size()];
}

}  // namespace agent_help

namespace agent_asm {

std::string num(double value) {
  std::string out = agent::fixed_trimmed(value, 3);
  if (out == "-0") out = "0";
  return out;
}

}  // namespace agent_asm

namespace agent_more {

std::string num(double value) { return agent::fixed_trimmed(value, 2); }

}  // namespace agent_more

}  // namespace tarnel_fe::state
