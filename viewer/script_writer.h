// Turns a page written line by line from a script into the script's lines.
#pragma once

#include <string>
#include <string_view>

// Each line of tmpl (UTF-8, "\n"-separated) becomes
//   indent + doc + ".writeln("...") ;"
// with the line as a double-quoted script string: backslash and double
// quote escaped, "</" written as "<\/" so that the page's own SCRIPT element
// does not end there. "@{expr}@" inside a line splices a script expression (in parentheses)
// into the string. A line that begins with "%" is copied as script code of
// the writing function itself (without the "%"), for its conditions.
std::string Writeln_Lines(std::string_view doc, std::string_view tmpl, std::string_view indent);
