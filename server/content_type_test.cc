/*
 * Checks the choice of a Content-Type with one table of names, flags and first bytes. Rows with a
 * known extension pass an empty head, which shows that the name alone decides; the later rows have
 * no known extension and depend on their bytes.
 */
#include "server/content_type.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ContentType, ByExtensionElseByTheFirstBytes) {
  // Construction from the literal stops at the NUL, leaving seven bytes, one more than the GIF
  // signature needs.
  const std::string gif = "GIF89a\x01\x00";
  const std::string jpeg = "\xFF\xD8\xFF\xE0....";
  const std::string png = "\x89PNG\r\n\x1a\n....";
  struct {
    const char* name;
    bool generated;
    // A std::string rather than a char pointer, so that the blob row can begin with a NUL byte and
    // still carry its length of 3.
    std::string head;
    const char* type;
  } cases[] = {
      {"log_index__new001.html", true, "", "text/html; charset=Shift_JIS"},
      {"log_index__new001.js", true, "", "text/javascript; charset=Shift_JIS"},
      {"log_index_sty.css", true, "", "text/css; charset=Shift_JIS"},
      {"log_index_back.gif", true, "", "image/gif"},
      {"index.html", false, "", "text/html"},
      {"PAGE.HTM", false, "", "text/html"},
      {"photo.JPG", false, "", "image/jpeg"},
      {"clip.webm", false, "", "video/webm"},
      {"song.mp3", false, "", "audio/mpeg"},
      // a query kept as "-" runs keeps the type of its extension
      {"app.js-v-3", false, "", "text/javascript"},
      {"style.css-20240101", false, "", "text/css"},
      {"page.html-", false, "", "text/html"},
      // no extension, or one we do not know: the bytes decide
      {"find-q-a-b-c", false, "\r\n  <!DOCTYPE html><html>", "text/html"},
      {"view.php-id-3", false, "<HTML><HEAD>", "text/html"},
      {"view.asp", false, "\xEF\xBB\xBF<script>", "text/html"},
      {"img.php-id-3", false, gif, "image/gif"},
      {"thumb.cgi", false, jpeg, "image/jpeg"},
      {"x-cut240101120000", false, png, "image/png"},
      {"README", false, "plain words\r\n", "text/plain"},
      {"blob", false, std::string("\x00\x01\x02", 3), "application/octet-stream"},
      {"empty", false, "", "text/plain"},
  };
  // The name is added to the message because a failure in a loop would not otherwise tell which
  // row it was.
  for (const auto& c : cases) {
    EXPECT_EQ(Content_Type_For(c.name, c.generated, reinterpret_cast<const unsigned char*>(c.head.data()),
                               c.head.size()),
              c.type)
        << c.name;
  }
  EXPECT_FALSE(Content_Type_Needs_Head("a.html"));
  EXPECT_TRUE(Content_Type_Needs_Head("find-q-a"));
}

}  // namespace
