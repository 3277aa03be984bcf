/*
 * Turns a class name into the bytes it covers and adds them to a ByteSet. AddClass looks the name
 * up with ClassNamed, then puts each of the 256 byte values to InClass and Adds those that pass.
 * The tests compare ASCII ranges instead of calling the C library, so the locale has no say, and
 * bytes from 0x80 up belong to no class.
 */
#include "rules/byte_set.h"

namespace lorvex::rules {
namespace {

enum class Class {
  None,
  Alnum,
  Alpha,
  Blank,
  Cntrl,
  Digit,
  Graph,
  Lower,
  Print,
  Punct,
  Space,
  Upper,
  Xdigit
};

// Names compare exactly, so "Alpha" gives None.
Class ClassNamed(std::string_view name) noexcept {
  constexpr struct {
    std::string_view name;
    Class value;
  } kClasses[] = {{"alnum", Class::Alnum}, {"alpha", Class::Alpha}, {"blank", Class::Blank},
                  {"cntrl", Class::Cntrl}, {"digit", Class::Digit}, {"graph", Class::Graph},
                  {"lower", Class::Lower}, {"print", Class::Print}, {"punct", Class::Punct},
                  {"space", Class::Space}, {"upper", Class::Upper}, {"xdigit", Class::Xdigit}};
  for (const auto& entry : kClasses) {
    if (entry.name == name) return entry.value;
  }
  return Class::None;
}

bool InClass(Class cls, unsigned char c) noexcept {
  const bool upper = c >= 'A' && c <= 'Z';
  const bool lower = c >= 'a' && c <= 'z';
  const bool digit = c >= '0' && c <= '9';
  const bool print = c >= 0x20 && c < 0x7f;
  switch (cls) {
    case Class::Alnum:
      return upper || lower || digit;
    case Class::Alpha:
      return upper || lower;
    case Class::Blank:
      return c == ' ' || c == '\t';
    case Class::Cntrl:
      // 0x7f lies just past the range of Print, so it has to be named here.
      return c < 0x20 || c == 0x7f;
    case Class::Digit:
      return digit;
    case Class::Graph:
      return print && c != ' ';
    case Class::Lower:
      return lower;
    case Class::Print:
      return print;
    case Class::Punct:
      return print && c != ' ' && !upper && !lower && !digit;
    case Class::Space:
      // '\t' to '\r' is 9 to 13, which takes in line feed, vertical tab and form feed.
      return c == ' ' || (c >= '\t' && c <= '\r');
    case Class::Upper:
      return upper;
    case Class::Xdigit:
      return digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    case Class::None:
      break;
  }
  return false;
}

}  // namespace

bool ByteSet::AddClass(std::string_view name) noexcept {
  const Class cls = ClassNamed(name);
  if (cls == Class::None) return false;
  // The counter is wider than a byte: an unsigned char would wrap from 255 to 0 and never reach
  // 256.
  for (unsigned v = 0; v < 256; ++v) {
    if (InClass(cls, static_cast<unsigned char>(v))) Add(static_cast<unsigned char>(v));
  }
  return true;
}

}  // namespace lorvex::rules
