// The structural text of the library's records, as messages and tests quote them: a record is its type's
// name and its fields in braces ("Value { mate: 4, value: 2.5 }"), a one-field case its name and the value
// in parentheses ("Error(\"...\")"), texts in double quotes with escapes, an absent option "None".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ombric_assembly::debug {

std::string u64(std::uint64_t v);
// Always with a fraction or an exponent: "2.5", "1.0", "NaN".
std::string f64(double v);
std::string flag(bool v);
std::string text(std::string_view v);
// "(1.0, 2.0)"
std::string pair(std::pair<double, double> v);
// "None", or "Some(" and the value's text and ")".
template <class T, class F>
std::string option(const std::optional<T>& v, F&& write) {
  return v ? "Some(" + write(*v) + ")" : std::string("None");
}
// "Name(value)"
std::string tuple(std::string_view name, std::string_view value);

// "Name { a: 1, b: 2 }", "Name" without fields.
class Record {
 public:
  explicit Record(std::string_view name);
  // The field's value as structural text.
  Record& field(std::string_view name, std::string_view value);
  std::string finish() const;

 private:
  std::string out_;
  bool any_ = false;
};

}  // namespace ombric_assembly::debug
