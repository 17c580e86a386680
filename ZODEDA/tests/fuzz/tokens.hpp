// Whitespace-separated numbers read from fuzz input: the text seeds stay readable and mutations still
// reach every extreme (huge counts, NaN, infinities, subnormals). A missing token reads as 0.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

namespace fuzz {

// Longest list one driver builds from a count it reads, so a huge count costs no memory.
inline constexpr std::size_t MAX_LIST = 4096;

class Tokens {
 public:
  explicit Tokens(std::span<const std::uint8_t> bytes)
      : text_(reinterpret_cast<const char*>(bytes.data()), bytes.size()) {}

  bool done() {
    skip();
    return at_ == text_.size();
  }
  std::string word() {
    skip();
    const std::size_t from = at_;
    while (at_ < text_.size() && !space(text_[at_])) ++at_;
    return std::string(text_.substr(from, at_ - from));
  }
  double real() {
    const std::string w = word();
    const double v = std::strtod(w.c_str(), nullptr);
    if (!(std::abs(v) <= largest_)) largest_ = std::abs(v);
    return v;
  }
  // The largest magnitude read by real() so far (NaN once a NaN was read).
  double largest() const { return largest_; }
  // Negative texts wrap as strtoull makes them ("-1" is the largest count).
  std::size_t count() {
    const std::string w = word();
    return static_cast<std::size_t>(std::strtoull(w.c_str(), nullptr, 10));
  }
  // A count for a list this driver will build: at most MAX_LIST.
  std::size_t list() {
    const std::size_t n = count();
    return n < MAX_LIST ? n : MAX_LIST;
  }

 private:
  static bool space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
  void skip() {
    while (at_ < text_.size() && space(text_[at_])) ++at_;
  }
  std::string_view text_;
  std::size_t at_ = 0;
  double largest_ = 0.0;
};

}  // namespace fuzz
