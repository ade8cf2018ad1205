// Work-arounds for compiler faults, each for the compilers that have it.
#pragma once

// KOBAL_GCC12_NO_RESTRICT(statement): the statement without -Wrestrict under GCC 12. At -O3,
// GCC 12 reports overlapping copies inside std::string where a short literal is assigned to
// a string or joined in front of one, though none can overlap (GCC bug 105329; 105651 is the
// same fault). It expands to more than one statement: give it braces under an if.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#define KOBAL_GCC12_NO_RESTRICT(...)                                           \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wrestrict\"") \
  __VA_ARGS__ _Pragma("GCC diagnostic pop")
#else
#define KOBAL_GCC12_NO_RESTRICT(...) __VA_ARGS__
#endif
