// Escapes for text from saved paths, lists and titles that reaches the
// generated pages and script data files. Each keeps ordinary paths, hosts
// and dates byte for byte; only bytes that could end the attribute, string
// or element they stand in are written in another form. All are double-byte
// aware: the second byte of a Shift_JIS character is never escaped.
#pragma once

#include <string>
#include <string_view>

// Element text that is shown as it is: "<" and ">" as "&lt;", "&gt;" ("&"
// stays, so entity references in titles keep working).
std::string Html_Angles(std::string_view text);
// A double-quoted attribute value, or element text that must not hold any
// markup: "&", double quote, "<", ">" as entity references.
std::string Html_Attr(std::string_view text);
// The value of a double-quoted string in a script data file: "'" as "\'",
// the double quote and the backslash with a backslash, "<" and control bytes
// as "\xNN".
std::string Js_Str(std::string_view text);
// A label that goes through two levels of script parsing (the data file,
// then the slide-show page that writes it out): the backslash as four, the
// double quote as three backslashes and the quote, "</" as "<\\/", control
// bytes as blanks.
std::string Js_Str2(std::string_view text);
// A host name inside document.write('...') of the www page: Html_Attr, then
// the backslash and "'" with a backslash, control bytes as "\xNN".
std::string Js_Html_Str1(std::string_view text);
