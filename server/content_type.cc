/*
 * Picks the Content-Type of a served file from its name or, failing that, from its first bytes.
 * Content_Type_For asks By_Extension first and falls back to Sniff, so a known extension wins over
 * whatever the file holds. Content_Type_Needs_Head makes the same lookup, which lets a caller skip
 * reading the file when the name decides. The charset comes last and depends on both the type
 * found and the generated flag.
 */
#include "server/content_type.h"

#include <cstring>

#include "platform/ascii.h"

namespace {

struct Ext_Type {
  const char* ext;
  const char* type;
};

// Lower-case extensions; text types get a charset only for generated files.
const Ext_Type kTypes[] = {
    {"html", "text/html"},        {"htm", "text/html"},
    {"shtml", "text/html"},       {"css", "text/css"},
    {"js", "text/javascript"},    {"txt", "text/plain"},
    {"lst", "text/plain"},        {"xml", "text/xml"},
    {"json", "application/json"}, {"xhtml", "application/xhtml+xml"},
    {"gif", "image/gif"},         {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},       {"jpe", "image/jpeg"},
    {"png", "image/png"},         {"bmp", "image/bmp"},
    {"ico", "image/x-icon"},      {"svg", "image/svg+xml"},
    {"webp", "image/webp"},       {"tif", "image/tiff"},
    {"tiff", "image/tiff"},       {"mp4", "video/mp4"},
    {"m4v", "video/mp4"},         {"webm", "video/webm"},
    {"ogv", "video/ogg"},         {"mp3", "audio/mpeg"},
    {"wav", "audio/wav"},         {"ogg", "audio/ogg"},
    {"oga", "audio/ogg"},         {"m4a", "audio/mp4"},
    {"mid", "audio/midi"},        {"midi", "audio/midi"},
    {"wma", "audio/x-ms-wma"},    {"avi", "video/x-msvideo"},
    {"wmv", "video/x-ms-wmv"},    {"asf", "video/x-ms-asf"},
    {"mov", "video/quicktime"},   {"mpg", "video/mpeg"},
    {"mpeg", "video/mpeg"},       {"flv", "video/x-flv"},
    {"swf", "application/x-shockwave-flash"},
    {"pdf", "application/pdf"},   {"zip", "application/zip"},
    {"lzh", "application/x-lzh"}, {"gz", "application/gzip"},
    {"woff", "font/woff"},        {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},          {"exe", "application/octet-stream"},
};

// The extension is what follows the last dot, up to a "-": a saved name
// keeps its query as "-" runs (app.js?v=3 is saved as app.js-v-3), and a
// script or stylesheet must keep its type to be used at all (nosniff).
const char* By_Extension(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return nullptr;
  std::string_view e = name.substr(dot + 1);
  e = e.substr(0, e.find('-'));
  // Five is the length of the longest extensions in the table, such as shtml and woff2. A name
  // ending in a dot leaves an empty extension, and its bytes decide.
  if (e.empty() || e.size() > 5) return nullptr;
  for (const auto& t : kTypes) {
    if (Str_Equal_Ci(e, t.ext)) return t.type;
  }
  return nullptr;
}

// Each signature test checks n before it looks at p, so an empty head matches nothing and ends as
// text/plain.
const char* Sniff(const unsigned char* p, size_t n) {
  if (n >= 6 && (std::memcmp(p, "GIF87a", 6) == 0 || std::memcmp(p, "GIF89a", 6) == 0)) return "image/gif";
  if (n >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) return "image/jpeg";
  if (n >= 8 && std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) == 0) return "image/png";
  size_t i = 0;
  // A UTF-8 byte order mark and then white space may stand before the first tag; i is where the
  // markup would begin.
  if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) i = 3;
  while (i < n && (p[i] == ' ' || p[i] == '\t' || p[i] == '\r' || p[i] == '\n')) ++i;
  // These match as prefixes: the entry for p also covers pre, while the blank after a keeps out
  // longer tag names such as abbr.
  static const char* const kHtmlStarts[] = {
      "<!doctype html", "<html", "<head", "<body", "<script", "<title", "<meta", "<!--",
      "<table", "<frameset", "<div", "<p", "<a ", "<br", "<h1", "<h2", "<center", "<font", "<link", "<style"};
  for (const char* w : kHtmlStarts) {
    if (Str_Starts_Ci(std::string_view(reinterpret_cast<const char*>(p) + i, n - i), w)) return "text/html";
  }
  // A control byte means binary, except tab, LF, CR, form feed and ESC, which ISO-2022-JP text
  // uses to switch character sets. Bytes from 0x80 up pass, so Shift_JIS and UTF-8 text stay
  // text/plain.
  for (size_t k = 0; k < n; ++k) {
    unsigned char c = p[k];
    if (c == 0 || (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != 0x0C && c != 0x1B)) {
      return "application/octet-stream";
    }
  }
  return "text/plain";
}

}  // namespace

bool Content_Type_Needs_Head(std::string_view name) { return By_Extension(name) == nullptr; }

std::string Content_Type_For(std::string_view name, bool generated, const unsigned char* head, size_t head_len) {
  const char* type = By_Extension(name);
  if (!type) type = Sniff(head, head_len);
  std::string t = type;
  // The test is on the text/ prefix, so image/gif and application/json stay bare even for
  // generated files.
  if (generated && (t.compare(0, 5, "text/") == 0)) t += "; charset=Shift_JIS";
  return t;
}
