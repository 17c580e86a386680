// Recursive-descent parser of the exchange-file records the export writes, one record per line.
#include "io/step_file.hpp"

#include <cctype>
#include <stdexcept>

namespace step_test {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// 1 for an integer ([+-]digits), 2 for a real ([+-]digits.[digits][E[+-]digits]), else 0.
int number_kind(std::string_view t) {
  // For example, "-12" gives 1, "0.E0" and "5." give 2, and "1E5" gives 0 because a real needs its
  // point.
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  const std::size_t start = i;
  while (i < t.size() && is_digit(t[i])) ++i;
  // A digit must come before the point, so ".5" is refused.
  if (i == start) return 0;
  if (i == t.size()) return 1;
  if (t[i++] != '.') return 0;
  while (i < t.size() && is_digit(t[i])) ++i;
  if (i == t.size()) return 2;
  if (t[i++] != 'E') return 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  const std::size_t exp = i;
  while (i < t.size() && is_digit(t[i])) ++i;
  // The whole text must be used up and the exponent must have a digit: "1.E" gives 0.
  return i == t.size() && i > exp ? 2 : 0;
}

// Reads one record from front to back and throws on the first mismatch; `parse` turns the
// exception into an error text. It holds a view, so the line must outlive it.
class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  Record record() {
    Record r;
    expect('#');
    r.id = digits();
    expect('=');
    // The kept text leaves out the id and the closing semicolon, so tests can compare it without
    // knowing the record's number.
    const std::size_t start = at_;
    if (peek() == '(') {
      r.complex = true;
      ++at_;
      skip_spaces();
      // On a line cut short, `peek` gives a null character, `part` then finds no name and throws,
      // so the loop ends.
      while (peek() != ')') {
        r.parts.push_back(part());
        skip_spaces();
      }
      ++at_;
    } else {
      r.parts.push_back(part());
    }
    r.text = std::string(s_.substr(start, at_ - start));
    expect(';');
    if (at_ != s_.size()) fail("text after the record");
    return r;
  }

 private:
  [[noreturn]] void fail(const std::string& why) {
    throw std::runtime_error(why + " at " + std::to_string(at_) + " in " + std::string(s_));
  }
  // Gives a null character past the end, which matches nothing the grammar expects, so callers
  // need no bounds check of their own.
  char peek() const { return at_ < s_.size() ? s_[at_] : '\0'; }
  void expect(char c) {
    if (peek() != c) fail(std::string("expected ") + c);
    ++at_;
  }
  void skip_spaces() {
    while (peek() == ' ') ++at_;
  }
  std::size_t digits() {
    const std::size_t start = at_;
    while (std::isdigit(static_cast<unsigned char>(peek()))) ++at_;
    if (start == at_) fail("expected digits");
    // An id too large for the type makes `stoull` throw, which `parse` catches like any other
    // failure.
    return std::stoull(std::string(s_.substr(start, at_ - start)));
  }
  std::string name() {
    const std::size_t start = at_;
    while (std::isupper(static_cast<unsigned char>(peek())) || std::isdigit(static_cast<unsigned char>(peek())) ||
           peek() == '_')
      ++at_;
    if (start == at_) fail("expected a name");
    return std::string(s_.substr(start, at_ - start));
  }
  Part part() {
    Part p;
    p.name = name();
    p.params = list();
    return p;
  }
  std::vector<Value> list() {
    expect('(');
    std::vector<Value> out;
    // The empty list is handled first because `value` would reject the bracket. After a comma a
    // value must follow, so "(1,)" fails.
    if (peek() == ')') {
      ++at_;
      return out;
    }
    for (;;) {
      out.push_back(value());
      if (peek() == ',') {
        ++at_;
        continue;
      }
      expect(')');
      return out;
    }
  }
  // The first character decides the kind. Anything not recognised falls through to a typed value,
  // where `name` throws if no name starts there.
  Value value() {
    Value v;
    const char c = peek();
    if (c == '#') {
      ++at_;
      v.kind = Value::Kind::Ref;
      v.ref = digits();
    } else if (c == '\'') {
      ++at_;
      v.kind = Value::Kind::String;
      for (;;) {
        if (at_ >= s_.size()) fail("unterminated string");
        if (s_[at_] == '\'') {
          // Two quotes stand for one, so 'it''s' gives it's. Backslash escapes stay as written.
          if (at_ + 1 < s_.size() && s_[at_ + 1] == '\'') {
            v.text += '\'';
            at_ += 2;
            continue;
          }
          ++at_;
          break;
        }
        v.text += s_[at_++];
      }
    } else if (c == '.') {
      ++at_;
      v.kind = Value::Kind::Enum;
      v.text = name();
      expect('.');
    } else if (c == '$') {
      ++at_;
      v.kind = Value::Kind::Unset;
    } else if (c == '*') {
      ++at_;
      v.kind = Value::Kind::Derived;
    } else if (c == '(') {
      v.kind = Value::Kind::List;
      v.items = list();
    } else if (c == '-' || c == '+' || std::isdigit(static_cast<unsigned char>(c))) {
      // Takes every character that could belong to a number and lets `number_kind` judge the
      // whole, so "1.5X" is reported as one bad number.
      const std::size_t start = at_;
      ++at_;
      while (std::isalnum(static_cast<unsigned char>(peek())) || peek() == '.' || peek() == '-' || peek() == '+') ++at_;
      v.text = std::string(s_.substr(start, at_ - start));
      switch (number_kind(v.text)) {
        case 1: v.kind = Value::Kind::Integer; break;
        case 2: v.kind = Value::Kind::Real; break;
        default: fail("bad number " + v.text);
      }
    } else {
      v.kind = Value::Kind::Typed;
      v.text = name();
      v.items = list();
    }
    return v;
  }

  std::string_view s_;
  std::size_t at_ = 0;
};

// Goes down through lists and typed values, keeping references in written order and repeating
// duplicates.
void collect(const Value& v, std::vector<std::size_t>& out) {
  if (v.kind == Value::Kind::Ref) out.push_back(v.ref);
  for (const Value& i : v.items) collect(i, out);
}

}  // namespace

std::vector<std::size_t> Record::refs() const {
  std::vector<std::size_t> out;
  for (const Part& p : parts)
    for (const Value& v : p.params) collect(v, out);
  return out;
}

const Record& File::at(std::size_t id) const {
  // Relies on dense ids: #10 must be at index 9. The last test catches a gap or a wrong id instead
  // of returning another record.
  if (id == 0 || id > records.size() || records[id - 1].id != id)
    throw std::out_of_range("no record #" + std::to_string(id));
  return records[id - 1];
}

// The pointers lead into this file's records, so they hold only while the file lives and its
// records stay unchanged.
std::vector<const Record*> File::all(std::string_view name) const {
  std::vector<const Record*> out;
  for (const Record& r : records)
    if (r.name() == name) out.push_back(&r);
  return out;
}

// Reports the first problem in `error` instead of throwing, and returns what was read up to then.
File parse(std::string_view text) {
  File f;
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    if (nl == std::string_view::npos) {
      f.error = "file does not end with a line feed";
      return f;
    }
    lines.push_back(text.substr(0, nl));
    text.remove_prefix(nl + 1);
  }
  std::size_t i = 0;
  while (i < lines.size() && lines[i] != "DATA;") f.header.emplace_back(lines[i++]);
  if (i == lines.size()) {
    f.error = "no DATA section";
    return f;
  }
  for (++i; i < lines.size() && lines[i] != "ENDSEC;"; ++i) {
    try {
      f.records.push_back(Parser(lines[i]).record());
    } catch (const std::exception& e) {
      f.error = e.what();
      return f;
    }
  }
  // Exactly one line may follow ENDSEC. If ENDSEC is missing, i equals the line count, the first
  // test is true and lines[i + 1] is never read.
  if (i + 2 != lines.size() || lines[i + 1] != "END-ISO-10303-21;") f.error = "bad end of file";
  return f;
}

}  // namespace step_test
