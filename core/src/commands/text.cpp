// Reading a command line: the id up to the first space, then name=value arguments whose values are
// quoted with backslash escapes or run up to the next word holding "=".
#include "ombric_core/commands/text.hpp"

#include "base/white_space.hpp"

namespace ombric_core::commands::text {
namespace {

using Refusal = std::unexpected<std::string>;

Refusal quoted(std::string_view text, std::string_view then) {
  return Refusal("`" + std::string(text) + "` " + std::string(then));
}

struct Value {
  std::string text;
  std::string_view rest;
};

// After the opening quote: a backslash takes the next character as it is; a bare quote ends the value.
std::expected<Value, std::string> read_quoted(std::string_view after_quote) {
  Value value;
  for (std::size_t at = 0; at < after_quote.size(); ++at) {
    const char c = after_quote[at];
    if (c == '\\') {
      if (at + 1 == after_quote.size()) return Refusal("a `\\` ends the line");
      value.text += after_quote[++at];  // a multi-byte character's other bytes follow as plain bytes
    } else if (c == '"') {
      value.rest = after_quote.substr(at + 1);
      return value;
    } else {
      value.text += c;
    }
  }
  return Refusal("`\"" + std::string(after_quote) + "` is not closed");
}

// Words split at single spaces: the value stops before the first word after its first that holds "=".
Value read_plain(std::string_view text) {
  std::size_t end = text.size();
  for (auto space = text.find(' '); space != std::string_view::npos; space = text.find(' ', space + 1)) {
    const auto word_end = text.find(' ', space + 1);
    const auto word = text.substr(space + 1, word_end == std::string_view::npos ? text.npos : word_end - space - 1);
    if (word.find('=') != std::string_view::npos) {
      end = space;
      break;
    }
  }
  return {std::string(base::trim_end(text.substr(0, end))), text.substr(end)};
}

}  // namespace

std::expected<invoke::Invocation, std::string> parse(std::string_view line) {
  line = base::trim(line);
  const auto space = line.find(' ');
  const auto id = line.substr(0, space);
  if (id.empty() || id.find('=') != std::string_view::npos) return quoted(line, "does not start with a command id");

  invoke::Invocation invocation;
  invocation.id = std::string(id);
  std::string_view rest = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
  while (true) {
    rest = base::trim_start(rest);
    if (rest.empty()) return invocation;
    const auto equals = rest.find('=');
    if (equals == std::string_view::npos) return quoted(rest, "is not name=value");
    const auto name = rest.substr(0, equals);
    if (name.empty() || name.find(' ') != std::string_view::npos) return quoted(name, "is not an argument name");
    const auto value_text = rest.substr(equals + 1);
    Value value;
    if (value_text.starts_with('"')) {
      auto read = read_quoted(value_text.substr(1));
      if (!read) return std::unexpected(std::move(read.error()));
      value = std::move(*read);
    } else {
      value = read_plain(value_text);
    }
    invocation.args.emplace_back(std::string(name), std::move(value.text));
    rest = value.rest;
  }
}

}  // namespace ombric_core::commands::text
