/*
 * Escapes Shift_JIS text for HTML, for script strings, and for script strings that hold HTML or
 * further script. The public functions differ in the small lambda they hand to Map_Bytes, which
 * walks the text, copies double-byte characters whole and passes on the single bytes. Text without
 * special bytes is returned as a plain copy.
 */
#include "index/html_escape.h"

#include <cstdio>

#include "platform/codepage.h"

namespace {

// Bytes none of the escapes below change: most texts are all of them.
bool Plain(std::string_view text) {
  // Has to list each byte that some lambda below changes; one missing here would go out unescaped
  // in text that is otherwise plain.
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F || c == '"' || c == '\'' || c == '&' || c == '<' || c == '>' || c == '\\') return false;
  return true;
}

// Calls on(byte) for every single byte and appends double-byte characters
// unchanged.
template <typename On>
std::string Map_Bytes(std::string_view text, On on) {
  if (Plain(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Without this, a second byte of 0x5C would be escaped as a backslash and break the character.
    // A lead byte at the very end has no partner and goes to on().
    if (Is_Lead_Byte(c) && i + 1 < text.size()) {
      out.push_back(text[i]);
      out.push_back(text[++i]);
      continue;
    }
    on(out, c);
  }
  return out;
}

void Hex(std::string& out, unsigned char c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\x%02X", c);
  out += buf;
}

}  // namespace

std::string Html_Angles(std::string_view text) {
  return Map_Bytes(text, [](std::string& o, unsigned char c) {
    if (c == '<') o += "&lt;";
    else if (c == '>') o += "&gt;";
    else o.push_back(static_cast<char>(c));
  });
}

// The single quote stays as it is, so the attribute value has to stand in double quotes.
std::string Html_Attr(std::string_view text) {
  return Map_Bytes(text, [](std::string& o, unsigned char c) {
    if (c == '<') o += "&lt;";
    else if (c == '>') o += "&gt;";
    else if (c == '&') o += "&amp;";
    else if (c == '"') o += "&quot;";
    else o.push_back(static_cast<char>(c));
  });
}

std::string Js_Str(std::string_view text) {
  return Map_Bytes(text, [](std::string& o, unsigned char c) {
    if (c == '\'') o += "\\'";
    else if (c == '"') o += "\\\"";
    else if (c == '\\') o += "\\\\";
    else if (c == '<' || c < 0x20 || c == 0x7F) Hex(o, c);
    else o.push_back(static_cast<char>(c));
  });
}

// Escapes for a string literal nested in another: one backslash becomes four, which the outer
// literal reads as two and the inner as one. Control bytes turn into blanks.
std::string Js_Str2(std::string_view text) {
  std::string out = Map_Bytes(text, [](std::string& o, unsigned char c) {
    if (c == '\\') o += "\\\\\\\\";
    else if (c == '"') o += "\\\\\\\"";
    else if (c < 0x20 || c == 0x7F) o.push_back(' ');
    else o.push_back(static_cast<char>(c));
  });
  // "</" would end the script element of the page that writes the label.
  if (out.find("</") == std::string::npos) return out;
  std::string safe;
  safe.reserve(out.size());
  for (size_t i = 0; i < out.size(); ++i) {
    safe.push_back(out[i]);
    // "</" becomes "<", two backslashes and "/"; the outer literal leaves "<\/", and the inner one
    // gives "</" again.
    if (out[i] == '<' && i + 1 < out.size() && out[i + 1] == '/') safe += "\\\\";
  }
  return safe;
}

std::string Js_Html_Str1(std::string_view text) {
  // HTML goes first: its entities contain no byte the script pass changes, and double quotes and
  // "<" are already gone by then.
  return Map_Bytes(Html_Attr(text), [](std::string& o, unsigned char c) {
    if (c == '\'') o += "\\'";
    else if (c == '\\') o += "\\\\";
    else if (c < 0x20 || c == 0x7F) Hex(o, c);
    else o.push_back(static_cast<char>(c));
  });
}
