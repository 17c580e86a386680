// XML entities of 3MF texts.
#include <string>

#include "base/utf8.hpp"
#include "cadkernel/io/threemf.hpp"

namespace cadkernel::io::threemf {
namespace {

// Converts text to and from the entity form that 3MF XML needs. Escaping first repairs invalid
// UTF-8, then replaces markup characters with entities and forbidden characters with U+FFFD.
// Unescaping reverses the five named entities only, so a replaced character stays replaced.
constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

// Noncharacters XML 1.0 forbids besides the controls: U+FFFE and U+FFFF.
bool forbidden_at(std::string_view s, std::size_t i) {
  // The length test runs first, so the two later bytes are read only when present; i must not
  // exceed s.size(), or the subtraction wraps.
  return s.size() - i >= 3 && static_cast<unsigned char>(s[i]) == 0xEF &&
         static_cast<unsigned char>(s[i + 1]) == 0xBF &&
         (static_cast<unsigned char>(s[i + 2]) == 0xBE || static_cast<unsigned char>(s[i + 2]) == 0xBF);
}

}  // namespace

std::string escape(std::string_view text) {
  // Declared outside the branch because text may view it until the function returns.
  std::string valid;
  if (base::utf8_error(text)) {
    valid = base::utf8_lossy(text);
    text = valid;
  }
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      case '\t':
      case '\n':
      case '\r': out += c; break;
      default:
        // Without the cast, a signed char would make UTF-8 bytes from 0x80 up negative and so
        // count as controls.
        if (static_cast<unsigned char>(c) < 0x20) {
          out += REPLACEMENT;
        } else if (forbidden_at(text, i)) {
          out += REPLACEMENT;
          // With the loop's own ++i this passes all three bytes of the character.
          i += 2;
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string unescape(std::string_view text) {
  if (text.find('&') == std::string_view::npos) return std::string(text);
  // The first four at once: none of their replacements contains "&", so the order among them is free.
  // "&amp;" goes last, so "&amp;lt;" becomes "&lt;" and not "<".
  static constexpr std::pair<std::string_view, char> NAMED[] = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string first;
  first.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == '&') {
      for (const auto& [entity, c] : NAMED) {
        if (text.substr(i).starts_with(entity)) {
          first += c;
          i += entity.size();
          replaced = true;
          break;
        }
      }
    }
    // An "&" that starts none of the four is copied as it stands.
    if (!replaced) first += text[i++];
  }
  std::string out;
  out.reserve(first.size());
  for (std::size_t i = 0; i < first.size();) {
    if (std::string_view(first).substr(i).starts_with("&amp;")) {
      out += '&';
      // Resuming after the entity decodes one level only: "&amp;amp;" gives "&amp;".
      i += 5;
    } else {
      out += first[i++];
    }
  }
  return out;
}

}  // namespace cadkernel::io::threemf
