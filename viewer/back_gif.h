// The viewer's background tile.
#pragma once

#include <string>
#include <string_view>

extern const char kBackGifHex[];

// Bytes of hexadecimal text: two digits per byte, high digit first, either
// letter case; blanks between pairs are skipped. A trailing odd digit or any
// other character ends the decoding.
std::string Hex_Decode(std::string_view hex);
