// ASCII case folding, the one set every layer compares with. Only A-Z and
// a-z meet; every other byte, CP932 lead and trail bytes included, stays
// itself. It folds down, to a-z, everywhere: equality does not care which
// way, but an order does (the list sort puts "\" and "_" after the letters),
// and one direction keeps an equality and an order built on it in step.
// It lives at the bottom because the platform layer matches file names and
// registry keys with it too.
#pragma once

#include <string_view>

constexpr char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
constexpr unsigned char Fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

constexpr bool Ascii_Eq(char a, char b) { return Fold(a) == Fold(b); }

constexpr bool Str_Starts_Ci(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (!Ascii_Eq(s[i], prefix[i])) return false;
  return true;
}

constexpr bool Str_Ends_Ci(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && Str_Starts_Ci(s.substr(s.size() - suffix.size()), suffix);
}

constexpr bool Str_Equal_Ci(std::string_view a, std::string_view b) {
  return a.size() == b.size() && Str_Starts_Ci(a, b);
}

// The value of a hexadecimal digit (either case), or -1.
constexpr int Hex_Digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
