// Code page services. Every text the system scans or writes is CP932 bytes,
// whatever the process locale; native names on this platform are UTF-8.
#pragma once

#include <string>
#include <string_view>

// A CP932 lead byte starts a two-byte character, whose second byte may look
// like an ASCII backslash, bar or bracket.
constexpr bool Is_Lead_Byte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// UTF-8 -> CP932. Characters CP932 lacks become '?'. Used for Japanese
// literals (once each) and for native paths that enter generated text.
std::string Utf8_To_Cp932(std::string_view utf8);

// UTF-8 -> CP932 for text that lands in HTML: a character CP932 lacks
// becomes a numeric character reference ("&#8364;" style, decimal), and so
// does a half-width katakana when kana_as_refs is set (their single bytes
// read as EUC-JP lead bytes to a later conversion). An invalid byte becomes
// '?'.
std::string Utf8_To_Cp932_Refs(std::string_view utf8, bool kana_as_refs);

// CP932 -> UTF-8 for terminals and windows. Invalid bytes become U+FFFD;
// never fails.
std::string Cp932_To_Utf8(std::string_view cp932);

// A Japanese literal written in UTF-8 in the source, converted once and kept.
// The argument must be a string literal (it is cached by address).
const std::string& Sjis(const char* utf8_literal);
