// The bridge's JSON: a value that keeps object members in order (keys may repeat), its compact writer and a
// strict reader bounded to 1 MiB of text and 32 levels of nesting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ombric_bridge::json {

__extension__ typedef __int128 Int;

inline constexpr std::size_t MAX_TEXT = 1u << 20;
inline constexpr int MAX_LEVEL = 32;

struct Member;

struct Json {
  struct Null {
    friend bool operator==(const Null&, const Null&) = default;
  };
  using Bool = bool;
  using Int = json::Int;
  using Float = double;
  using Str = std::string;
  using Array = std::vector<Json>;
  using Object = std::vector<Member>;
  std::variant<Null, Bool, Int, Float, Str, Array, Object> v;

  static std::expected<Json, std::string> parse(std::string_view text);
  // Appends the compact form: no white space, floats in the shortest plain decimal, non-finite as null.
  void write_into(std::string& out) const;
  std::string write() const;

  // The first member with the key when this is an object; null otherwise.
  const Json* get(std::string_view key) const;
  // The first member with the key when it is an integer from 0 to 2^64 - 1; 0 otherwise.
  std::uint64_t num(std::string_view key) const;
  // The first member with the key when it is a text; empty otherwise.
  std::string text(std::string_view key) const;

  const std::string* as_str() const { return std::get_if<std::string>(&v); }
  const Array* as_array() const { return std::get_if<Array>(&v); }
  const Object* as_object() const { return std::get_if<Object>(&v); }
  const Int* as_int() const { return std::get_if<Int>(&v); }

  friend bool operator==(const Json&, const Json&);
};

struct Member {
  std::string key;
  Json value;
  friend bool operator==(const Member&, const Member&) = default;
};

inline bool operator==(const Json& a, const Json& b) { return a.v == b.v; }

// Appends the text as a JSON string literal.
void quote(std::string_view text, std::string& out);

// An integer value as u64 / u32 when it lies in range.
bool fits_u64(const Json& v, std::uint64_t& out);
bool fits_u32(const Json& v, std::uint32_t& out);

// The reader's steps: a position into the text that only moves forward.
struct Reader {
  std::string_view text;
  std::size_t pos = 0;

  std::expected<Json, std::string> value(int level);
  std::expected<std::string, std::string> string();
  std::expected<char32_t, std::string> hex4();

 private:
  void skip_ws();
  std::string fail(std::string_view message) const;
  std::expected<Json, std::string> number();
  std::expected<Json, std::string> array(int level);
  std::expected<Json, std::string> object(int level);
};

}  // namespace ombric_bridge::json
