// Status codes and the exception kinds that carry them through the library.
// Every layer raises these, so they sit at the bottom of the include order.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace kx {

// Named after their messages; the message of code N is string-table text N.
constexpr int16_t StatusOk = 1;
constexpr int16_t StatusParenthesisExpected = 2;
constexpr int16_t StatusSyntaxError = 3;
constexpr int16_t StatusAssignmentSyntaxError = 4;
constexpr int16_t StatusUnknownIdentifier = 5;
constexpr int16_t StatusStringTooLong = 6;
constexpr int16_t StatusInvalidToken = 7;
constexpr int16_t StatusInvalidCharacter = 8;
constexpr int16_t StatusParameterExpected = 9;
constexpr int16_t StatusTypeMismatch = 10;
constexpr int16_t StatusInvalidNumber = 11;
constexpr int16_t StatusMissingVariable = 12;
constexpr int16_t StatusInvalidFunction = 13;
constexpr int16_t StatusDivisionByZero = 14;
constexpr int16_t StatusStackOverflow = 15;
constexpr int16_t StatusUnexpectedEnd = 16;
constexpr int16_t StatusInvalidDate = 17;
constexpr int16_t StatusIdentifierExpected = 18;
constexpr int16_t StatusOutOfRange = 19;
constexpr int16_t StatusDomainError = 20;
constexpr int16_t StatusFloatError = 21;
constexpr int16_t StatusFloatOverflow = 22;
constexpr int16_t StatusFloatUnderflow = 23;
constexpr int16_t StatusIntegerOverflow = 24;
constexpr int16_t StatusUndefinedFloat = 25;
constexpr int16_t StatusVariableExpected = 26;
constexpr int16_t StatusMissingOperator = 27;
constexpr int16_t StatusMissingOperand = 28;
constexpr int16_t StatusConstantExpected = 29;
constexpr int16_t StatusDuplicateIdentifier = 30;
constexpr int16_t StatusBadSyntax = 31;
constexpr int16_t StatusConversionError = 32;
constexpr int16_t StatusInvalidType = 33;
constexpr int16_t StatusInvalidHandle = 50;
constexpr int16_t StatusInvalidCallback = 51;
constexpr int16_t StatusFormulaTooComplex = 54;

// The library's own failure: carries the status a host will see. The message is the
// code's text cut to 90 characters; it never reaches a host.
class EKXException : public std::exception {
 public:
  explicit EKXException(int16_t Code);
  const char* what() const noexcept override { return Message.c_str(); }
  int16_t Code;
 private:
  std::string Message;
};

class EExpressionError : public EKXException {
 public:
  using EKXException::EKXException;
};

class EKXParserError : public EKXException {
 public:
  EKXParserError(int16_t CodeValue, int16_t PositionValue)
      : EKXException(CodeValue), Position(PositionValue) {}
  int16_t Position;
};

class EKXFunctionError : public EKXException {
 public:
  using EKXException::EKXException;
};

// Failures of the arithmetic and conversion routines, each mapped to its code at the
// boundary. They are not EKXException: the mapping table decides their codes.
class EConvertError : public std::exception {
 public:
  const char* what() const noexcept override { return "conversion failure"; }
};

class EMathError : public std::exception {  // any other floating-point failure: 21
 public:
  const char* what() const noexcept override { return "floating-point failure"; }
};
class EInvalidOp : public EMathError {};   // 25
class EZeroDivide : public EMathError {};  // 14
class EOverflow : public EMathError {};    // 22
class EUnderflow : public EMathError {};   // 23
class EDomainError : public EMathError {}; // 20: argument outside a function's domain

class EIntError : public std::exception {
 public:
  const char* what() const noexcept override { return "integer failure"; }
};
class EDivByZero : public EIntError {};    // 14
class ERangeError : public EIntError {};   // 19
class EIntOverflow : public EIntError {};  // 24

}  // namespace kx
