// Splits one typed entry into tokens: numbers, names, unit marks, operators, parentheses and comparisons.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "ombric_expr/error.hpp"
#include "ombric_expr/quantity.hpp"

namespace ombric_expr::lex {

// Declared order is part of the contract; never reorder.
enum class TokenKind : std::uint8_t { Number, Name, Unit, Op, LParen, RParen, Comma, Cmp, Equals, Hash };

enum class Op : std::uint8_t { Add = 0, Subtract = 1, Multiply = 2, Divide = 3, Power = 4 };

// "==", "!=", "<", "<=", ">", ">=".
enum class Cmp : std::uint8_t { Equal = 0, NotEqual = 1, Less = 2, LessEqual = 3, Greater = 4, GreaterEqual = 5 };

// One lexeme; a Name's text is its span. Payload fields not of the token's kind are zero.
struct Token {
  TokenKind kind;
  double number = 0;                             // Number
  quantity::UnitKind unit = quantity::UnitKind::Length;  // Unit
  double factor = 0;                             // Unit
  Op op = Op::Add;                               // Op
  Cmp cmp = Cmp::Equal;                          // Cmp
  std::size_t start = 0;                         // byte span, end exclusive
  std::size_t end = 0;
};

// Fails with Syntax::BadChar on a character that can't go in a formula or a number that can't be read.
std::expected<std::vector<Token>, error::ExprError> lex(std::string_view text, const quantity::Options& options);

}  // namespace ombric_expr::lex
