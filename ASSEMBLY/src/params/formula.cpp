// Formulas over Design.Parameter references: finding them, giving them temporary plain names for the part
// library's evaluator, and putting them back into its sentences.
#include <algorithm>
#include <string>

#include "base/ascii.hpp"
#include "base/white_space.hpp"
#include "ombric_assembly/params.hpp"
#include "scan.hpp"

namespace ombric_assembly::params {

namespace {

// Words of the text that look like temporary names.
std::vector<std::string_view> temp_like_words_of(std::string_view text) {
  // The views point into the given text, so the result must not outlive it. Whole words are
  // compared: "aq_0" is one word and isn't listed.
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!base::is_word_char(text[i])) {
      ++i;
      continue;
    }
    const auto j = scan::word_end(text, i);
    const auto word = text.substr(i, j - i);
    if (word.starts_with("q_")) out.push_back(word);
    i = j;
  }
  return out;
}

}  // namespace

// Offsets are bytes with the end exclusive: "2*Plate.Width" gives one entry with start 2, end 13
// and the text "Plate.Width". Repeated references are listed each time, in text order, which
// with_designs relies on when it copies the text between them.
std::vector<QualifiedRef> qualified_refs(std::string_view text) {
  std::vector<QualifiedRef> out;
  std::size_t i = 0;
  while (i < text.size()) {
    // The look back at the previous byte stops a match in the middle of something longer. In
    // "A.B.C" the scan takes "A.B", steps over the second dot, and then refuses "C" because a dot
    // stands before it.
    if (!scan::starts_word(text[i]) || (i > 0 && scan::blocks_ref(text[i - 1]))) {
      ++i;
      continue;
    }
    const auto j = scan::word_end(text, i + 1);
    if (j + 1 < text.size() && text[j] == '.' && scan::starts_word(text[j + 1])) {
      const auto k = scan::word_end(text, j + 2);
      out.push_back({i, k, std::string(text.substr(i, k - i))});
      i = k;
    } else {
      i = j;
    }
  }
  return out;
}

// Rewrites "Plate.Width + 2*Plate.Width" to "q_0 + 2*q_0", adds q_0 with the design's value to the
// copied scope and records one pair, so that named can undo it. The error is the bare text of the
// first reference without a value; the caller builds the sentence around it.
std::expected<Rewritten, std::string> with_designs(std::string_view text, const Quantities& scope,
                                                   const Quantities& designs) {
  const auto refs = qualified_refs(text);
  if (refs.empty()) return Rewritten{std::string(text), scope, {}};
  if (designs.empty()) return std::unexpected(refs.front().text);
  Rewritten out{{}, scope, {}};
  // A temporary name equal to a word of the formula would stand for two things.
  const auto words = temp_like_words_of(text);
  std::size_t copied = 0;
  for (const auto& ref : refs) {
    const auto value = designs.find(ref.text);
    if (value == designs.end()) return std::unexpected(ref.text);
    const auto earlier = std::ranges::find_if(out.pairs, [&ref](const auto& p) { return p.first == ref.text; });
    // Points into out.pairs, where a later emplace_back may move the strings, so it is set afresh
    // for each reference and used before the next one is added.
    const std::string* temp = nullptr;
    if (earlier != out.pairs.end()) {
      temp = &earlier->second;
    } else {
      std::string candidate;
      // Counting starts at the number of pairs, as lower numbers are usually spent. If the formula
      // itself contains q_0, the first reference gets q_1; the second starts at 1, finds q_1 in
      // the scope and gets q_2.
      for (std::size_t n = out.pairs.size();; ++n) {
        candidate = "q_" + std::to_string(n);
        if (!out.scope.contains(candidate) && std::ranges::find(words, candidate) == words.end()) break;
      }
      // The scope takes a copy of the name, so this must come before the next line moves it away.
      out.scope.emplace(candidate, value->second);
      out.pairs.emplace_back(ref.text, std::move(candidate));
      temp = &out.pairs.back().second;
    }
    out.text.append(text.substr(copied, ref.start - copied));
    out.text += *temp;
    copied = ref.end;
  }
  out.text.append(text.substr(copied));
  return out;
}

// Matches whole words, so with a pair for q_1 a word q_10 is left as it is. Bytes outside words
// are copied unchanged.
std::string named(std::string_view text, const RefNames& pairs) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (!base::is_word_char(text[i])) {
      out += text[i++];
      continue;
    }
    const auto j = scan::word_end(text, i);
    const auto word = text.substr(i, j - i);
    const auto pair = std::ranges::find_if(pairs, [word](const auto& p) { return p.second == word; });
    out += pair != pairs.end() ? std::string_view(pair->first) : word;
    i = j;
  }
  return out;
}

// An unknown design reference ends as Unresolved, an evaluator error as Failed with the references
// put back into its sentence, and a result of the wrong dimension as WrongDimension.
Worked worked_out(std::string_view text, const Quantities& scope, const Quantities& designs, std::uint8_t kind) {
  auto rewritten = with_designs(text, scope, designs);
  if (!rewritten) return Worked{Worked::Unresolved{}};
  const auto q = ombric_part::params::eval_quantity_with(rewritten->text, rewritten->scope);
  if (!q) return Worked{Worked::Failed{named(q.error(), rewritten->pairs)}};
  // A dimension of (0, 0) is a plain number.
  const Dim dim = q->dim.value_or(Dim{});
  const bool plain = dim == Dim{};
  // Kind 0 needs a length, kind 1 an angle, and other kinds a plain number. A plain number is
  // therefore refused for kinds 0 and 1; read_typed, by contrast, gives it a unit.
  const bool fits = kind == 0 ? dim == Dim{1, 0} : kind == 1 ? dim == Dim{0, 1} : plain;
  if (fits) return Worked{Worked::Value{q->value}};
  if (plain) return Worked{Worked::WrongDimension{}};
  return Worked{Worked::WrongDimension{dim}};
}

// Lists at most three names and drops the rest without a sign: four names A, B, C, D give "A, B,
// C".
std::string a_few(std::span<const std::string> names) {
  std::string out;
  for (std::size_t i = 0; i < names.size() && i < 3; ++i) {
    if (i > 0) out += ", ";
    out += names[i];
  }
  return out;
}

// Returns the trimmed text, which callers should keep in place of what was typed. It doesn't
// parse: a malformed formula on one line passes and fails later in the evaluator.
std::expected<std::string, std::string> check_expr(std::string_view text) {
  const auto trimmed = base::trim(text);
  if (trimmed.empty() || trimmed.find_first_of("\n\r") != std::string_view::npos)
    return std::unexpected(std::string("type a number or a formula on one line"));
  return std::string(trimmed);
}

// Walks the text by the same rules as qualified_refs but stops where that one finds no parameter.
// "Plate.2" counts as well, since a digit can't start a parameter name. The view returned points
// into the text and leaves out the dot.
std::optional<std::string_view> scan::dangling_design(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (!starts_word(text[i]) || (i > 0 && blocks_ref(text[i - 1]))) {
      ++i;
      continue;
    }
    const auto j = word_end(text, i + 1);
    if (j < text.size() && text[j] == '.') {
      if (j + 1 == text.size() || !starts_word(text[j + 1])) return text.substr(i, j - i);
      i = word_end(text, j + 2);
    } else {
      i = j;
    }
  }
  return std::nullopt;
}

}  // namespace ombric_assembly::params
