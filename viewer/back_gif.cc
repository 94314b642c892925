/*
 * Turns hexadecimal text into bytes, one pair at a time, keeping what was decoded before the input
 * ended or went wrong.
 */
#include "viewer/back_gif.h"

#include "platform/ascii.h"

std::string Hex_Decode(std::string_view hex) {
  std::string out;
  out.reserve(hex.size() / 2);
  size_t i = 0;
  for (;;) {
    while (i < hex.size() && hex[i] == ' ') ++i;
    if (i + 1 >= hex.size()) break;
    int hi = Hex_Digit(hex[i]), lo = Hex_Digit(hex[i + 1]);
    if (hi < 0 || lo < 0) break;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}
