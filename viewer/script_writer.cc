/*
 * Walks a template once, line by line, escaping plain text and copying spliced expressions and "%"
 * lines unescaped into one output string.
 */
#include "viewer/script_writer.h"

namespace {

void Append_Escaped(std::string* out, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' || c == '"') {
      out->push_back('\\');
      out->push_back(c);
    } else if (c == '<' && i + 1 < text.size() && text[i + 1] == '/') {
      *out += "<\\/";
      ++i;
    } else {
      out->push_back(c);
    }
  }
}

}  // namespace

std::string Writeln_Lines(std::string_view doc, std::string_view tmpl, std::string_view indent) {
  std::string out;
  size_t pos = 0;
  while (pos < tmpl.size()) {
    size_t end = tmpl.find('\n', pos);
    if (end == std::string_view::npos) end = tmpl.size();
    std::string_view line = tmpl.substr(pos, end - pos);
    // Without a final line break this passes the end and stops the loop; with one, no extra empty
    // line is written.
    pos = end + 1;
    out += indent;
    if (!line.empty() && line[0] == '%') {
      out += line.substr(1);
      out += '\n';
      continue;
    }
    out += doc;
    out += ".writeln(\"";
    size_t i = 0;
    while (i < line.size()) {
      size_t open = line.find("@{", i);
      size_t close = open == std::string_view::npos ? open : line.find("}@", open + 2);
      // An "@{" that is not closed on its own line is written as plain text.
      if (close == std::string_view::npos) {
        Append_Escaped(&out, line.substr(i));
        break;
      }
      Append_Escaped(&out, line.substr(i, open - i));
      // With doc D, the line a@{X}@b becomes D.writeln("a" + (X) + "b") ;
      out += "\" + (";
      out += line.substr(open + 2, close - open - 2);
      out += ") + \"";
      i = close + 2;
    }
    out += "\") ;\n";
  }
  return out;
}
