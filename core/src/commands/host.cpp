// Names typed by the user compared the way people read them, through ICU's character properties and
// case mapping.
#include "ombric_core/commands/host.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <string>

#include "base/utf8.hpp"

namespace ombric_core::commands::host {

bool letter_or_digit(char32_t c) {
  if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

namespace {

// The letters and digits in order, fully lower-cased in the root locale, as UTF-16.
std::u16string reduced(std::string_view text) {
  std::u16string kept;
  kept.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto decoded = base::utf8_decode(text, at);
    if (!decoded) {
      ++at;
      continue;
    }
    at += decoded->length;
    if (!letter_or_digit(decoded->cp)) continue;
    UChar units[2];
    int32_t n = 0;
    U16_APPEND_UNSAFE(units, n, static_cast<UChar32>(decoded->cp));
    kept.append(units, units + n);
  }
  if (kept.empty()) return kept;
  // Full lower-casing may lengthen the text ("İ" becomes two characters): ask once, retry with the size.
  std::u16string lower(kept.size(), u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), kept.data(),
                                static_cast<int32_t>(kept.size()), "", &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    lower.assign(static_cast<std::size_t>(length), u'\0');
    status = U_ZERO_ERROR;
    length = u_strToLower(lower.data(), length, kept.data(), static_cast<int32_t>(kept.size()), "", &status);
  }
  if (U_FAILURE(status)) return kept;  // ICU fails only on bad arguments or memory
  lower.resize(static_cast<std::size_t>(length));
  return lower;
}

}  // namespace

bool same_name(std::string_view a, std::string_view b) { return reduced(a) == reduced(b); }

}  // namespace ombric_core::commands::host
