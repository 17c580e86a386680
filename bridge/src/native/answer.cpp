// Reading an HTTP/1.1 answer: the status of its head and its body, chunked or not, with every sum checked.
#include <limits>

#include "base/casemap.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "ombric_bridge/native.hpp"

namespace ombric_bridge::native {

namespace {

// The words of a text between runs of white space.
std::vector<std::string_view> answer_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0, start = std::string_view::npos;
  while (at < text.size()) {
    const auto c = base::utf8_decode(text, at);
    const std::size_t len = c ? c->length : 1;
    const bool space = c && base::is_white_space(c->cp);
    if (space && start != std::string_view::npos) {
      words.push_back(text.substr(start, at - start));
      start = std::string_view::npos;
    } else if (!space && start == std::string_view::npos) {
      start = at;
    }
    at += len;
  }
  if (start != std::string_view::npos) words.push_back(text.substr(start));
  return words;
}

// An optional "+" then digits of the base; none when empty, not such digits, or beyond the limit.
std::optional<std::uint64_t> answer_number(std::string_view text, unsigned radix, std::uint64_t limit) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : text) {
    unsigned d = 0;
    if (c >= '0' && c <= '9')
      d = static_cast<unsigned>(c - '0');
    else if (radix == 16 && c >= 'a' && c <= 'f')
      d = static_cast<unsigned>(c - 'a' + 10);
    else if (radix == 16 && c >= 'A' && c <= 'F')
      d = static_cast<unsigned>(c - 'A' + 10);
    else
      return std::nullopt;
    if (v > (limit - d) / radix) return std::nullopt;
    v = v * radix + d;
  }
  return v;
}

std::string answer_chunks(std::string_view body) {
  std::string out;
  std::size_t at = 0;
  while (body.size() - at > 1) {
    const auto eol = body.find("\r\n", at);
    if (eol == std::string_view::npos) break;
    std::string_view line = body.substr(at, eol - at);
    if (base::utf8_error(line)) break;
    line = base::trim(line.substr(0, line.find(';')));
    const auto size = answer_number(line, 16, std::numeric_limits<std::uint64_t>::max());
    if (!size || *size == 0) break;
    const std::size_t data = eol + 2;
    if (*size > body.size() - data) {
      break;  // a cut chunk: nothing of it, and nothing can follow
    }
    out.append(body.substr(data, *size));
    at = data + *size;
    if (body.size() - at < 2) break;
    at += 2;
  }
  return out;
}

}  // namespace

std::expected<Answer, std::string> parse_answer(std::span<const std::uint8_t> bytes) {
  const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const auto blank = all.find("\r\n\r\n");
  if (all.size() < 4 || blank == std::string_view::npos) return std::unexpected(std::string("the answer ended early"));
  const std::string head = base::lower(base::utf8_lossy(all.substr(0, blank)));
  const auto words = answer_words(head);
  const auto status = words.size() < 2 ? std::nullopt : answer_number(words[1], 10, 65535);
  if (!status) return std::unexpected(std::string("the answer has no status"));
  const std::string_view body = all.substr(blank + 4);
  Answer a;
  a.status = static_cast<std::uint16_t>(*status);
  if (head.find("transfer-encoding: chunked") != std::string::npos)
    a.body = base::utf8_lossy(answer_chunks(body));
  else
    a.body = base::utf8_lossy(body);
  return a;
}

}  // namespace ombric_bridge::native
