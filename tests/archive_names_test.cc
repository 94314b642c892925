// The archive's naming rules seen from both sides: the place the copy side
// saves an address at, and the place a rewritten link to that address leads
// to from the page it stands in, must be the same file.
#include "base/archive_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/run_state.h"
#include "rewrite/html_token.h"

namespace {

// The address without its scheme, as the cache index holds it after the
// copy loop has found the scheme.
std::string_view After_Scheme(std::string_view address) {
  size_t at = address.find("://");
  return at == std::string_view::npos ? address : address.substr(at + 3);
}

std::string Saved(std::string_view address) {
  std::string dir, name;
  Archive_Saved_Path(After_Scheme(address), &dir, &name);
  return dir + "\\" + name;
}

// Where a relative link leads from the folder `from` (backslash-separated,
// below the log directory): "." and empty steps stay, ".." goes up.
std::string Resolve(const std::string& from, std::string_view link) {
  std::vector<std::string> parts;
  size_t s = 0;
  for (size_t i = 0; i <= from.size(); ++i)
    if (i == from.size() || from[i] == '\\') {
      parts.emplace_back(from, s, i - s);
      s = i + 1;
    }
  s = 0;
  for (size_t i = 0; i <= link.size(); ++i) {
    if (i < link.size() && link[i] != '/') continue;
    std::string_view step = link.substr(s, i - s);
    s = i + 1;
    if (step == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (step != "." && !(step.empty() && i < link.size())) {
      parts.emplace_back(step);
    }
  }
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : "\\") + p;
  return out;
}

// The link a page's <A HREF="..."> becomes.
std::string Rewritten_Link(std::string_view page_dir, std::string_view link) {
  Html_Scan scan;
  Html_Scan_Init(&scan, page_dir, "2003-02-04 01:13:55 1");
  std::string token = "<A HREF=\"" + std::string(link) + "\">";
  Html_Reference(&scan, &token);
  size_t open = token.find('"'), close = token.rfind('"');
  return token.substr(open + 1, close - open - 1);
}

TEST(ArchiveNamesTest, EveryRewrittenLinkLeadsToTheSavedFileOfItsAddress) {
  Run_State_Reset();
  const char* kPage = "http://www.example.test/a/b/page.html";
  struct Case {
    const char* page;     // the page the link stands in; nullptr: kPage
    const char* link;     // as written in the page
    const char* address;  // the address it means
  } cases[] = {
      {nullptr, "http://www.example.test/a/b/c.html", "http://www.example.test/a/b/c.html"},
      {nullptr, "http://www.example.test/a/x.html", "http://www.example.test/a/x.html"},
      {nullptr, "http://www.example.test/z/y/x.gif", "http://www.example.test/z/y/x.gif"},
      {nullptr, "http://www.example.test/", "http://www.example.test/"},
      {nullptr, "http://www.example.test", "http://www.example.test"},
      {nullptr, "http://www.example.test/a/b/", "http://www.example.test/a/b/"},
      {nullptr, "http://www.example.test/a/", "http://www.example.test/a/"},
      {nullptr, "http://other.test/p/q.gif", "http://other.test/p/q.gif"},
      {nullptr, "http://other.test", "http://other.test"},
      {nullptr, "HTTP://other.test/Index.Htm", "http://other.test/Index.Htm"},
      {nullptr, "http://www.example.test/INDEX.HTML", "http://www.example.test/INDEX.HTML"},
      {nullptr, "http://www.example.test/a/b/index.htm", "http://www.example.test/a/b/index.htm"},
      {nullptr, "http://shop.test:8080/cat/", "http://shop.test:8080/cat/"},
      {nullptr, "http://www.example.test:8080/a/b/c.html", "http://www.example.test:8080/a/b/c.html"},
      {nullptr, "https://secure.test/s/t.html", "https://secure.test/s/t.html"},
      {nullptr, "ftp://ftp.test/pub/f.zip", "ftp://ftp.test/pub/f.zip"},
      {nullptr, "http://www.example.test/a/find.cgi?q=a&page=2;x|y,z", "http://www.example.test/a/find.cgi?q=a&page=2;x|y,z"},
      {nullptr, "http://www.example.test/a/b/p.php?id=1&amp;s=2&#38;t=3", "http://www.example.test/a/b/p.php?id=1&s=2&t=3"},
      {nullptr, "http://www.example.test/go?u=http://far.test/z/w.html", "http://www.example.test/go?u=http://far.test/z/w.html"},
      {nullptr, "http://www.example.test/a/b/%E3%81%82.html", "http://www.example.test/a/b/%E3%81%82.html"},
      {nullptr, "http://www.example.test/~user/home.html", "http://www.example.test/~user/home.html"},
      // Host-relative and relative links.
      {nullptr, "/top.html", "http://www.example.test/top.html"},
      {nullptr, "/a/img.cgi?id=7", "http://www.example.test/a/img.cgi?id=7"},
      {nullptr, "/", "http://www.example.test/"},
      {nullptr, "c.html", "http://www.example.test/a/b/c.html"},
      {nullptr, "sub/d.cgi?x=1&amp;y=2", "http://www.example.test/a/b/sub/d.cgi?x=1&y=2"},
      {nullptr, "../up.html", "http://www.example.test/a/up.html"},
      {nullptr, "sub/", "http://www.example.test/a/b/sub/"},
      // Shift_JIS: 0x5C as a trail byte is no separator; a slash after a
      // byte of 0x80 or above is not shared, the link climbs further.
      {nullptr, "http://www.example.test/jp/\x95\x5C/x.html", "http://www.example.test/jp/\x95\x5C/x.html"},
      {"http://www.example.test/\x82\xA0/p.html", "http://www.example.test/\x82\xA0/q.html",
       "http://www.example.test/\x82\xA0/q.html"},
      {"http://www.example.test/\x82\xA0/p.html", "http://www.example.test/\x82\xA0/", "http://www.example.test/\x82\xA0/"},
      // Pages at the top of their host and in a host with a port.
      {"http://www.example.test/p.html", "http://www.example.test/a/b/c.html", "http://www.example.test/a/b/c.html"},
      {"http://www.example.test/", "http://www.example.test/p.html", "http://www.example.test/p.html"},
      {"http://www.example.test", "/a/", "http://www.example.test/a/"},
      {"http://shop.test:8080/cat/list.cgi?p=2", "http://shop.test:8080/cat/item.cgi?id=3",
       "http://shop.test:8080/cat/item.cgi?id=3"},
  };
  for (const Case& c : cases) {
    std::string page = Saved(c.page ? c.page : kPage);
    std::string page_dir = page.substr(0, page.rfind('\\'));
    std::string link = Rewritten_Link(page_dir, c.link);
    EXPECT_EQ(Resolve(page_dir, link), Saved(c.address))
        << "page " << (c.page ? c.page : kPage) << ", link " << c.link << " -> " << link;
  }
}

TEST(ArchiveNamesTest, SavedPathsOfTheNamingRules) {
  struct Case {
    const char* address;  // without its scheme
    const char* dir;
    const char* name;
  } cases[] = {
      {"host/a/b.html", "host\\a", "b.html"},
      {"host", "host", "index.html"},
      {"host/", "host", "index.html"},
      {"host/a/INDEX.HTM", "host\\a", "index.html"},
      {"host/a/Index.Html", "host\\a", "Index.Html"},  // only INDEX.HTML of the .html forms
      {"host/a/INDEX.HTML", "host\\a", "index.html"},
      {"host:8080/c.cgi?a=1&amp;b=2", "host-8080", "c.cgi-a-1-amp-b-2"},  // the index holds no entities
      {"host/go?u=http://x/y", "host", "go-u-http---x-y"},
      {"host/\x95\x5C/x", "host\\\x95\x5C", "x"},
  };
  for (const Case& c : cases) {
    std::string dir, name;
    Archive_Saved_Path(c.address, &dir, &name);
    EXPECT_EQ(dir, c.dir) << c.address;
    EXPECT_EQ(name, c.name) << c.address;
  }
}

// The vector forms of the mapping against its byte form, at every width:
// addresses of pieces that decide a chunk's way (doubled slashes, entities
// in both cases and cut short, lead bytes with trail bytes that look like
// mapped characters, bytes of 0x80 and above that lead nothing), of every
// length around the chunk sizes, so that each meets a chunk's end.
TEST(ArchiveNamesTest, MappingAtEveryWidthAgreesWithTheByteForm) {
  static const std::string pieces[] = {"a", "host.test", "/", "//", "///", "?", ":", ";", "|", "=", "%", ",", "&",
                                       "&amp;", "&AmP;", "&amp", "&#38;", "&#38", "\x81/", "\x81&", "\x95\x5C",
                                       "\xE0", "\xFD/", "\x80", "%E3%81", "-", "\\", "index.htm"};
  struct Mapped {
    std::string bytes;
    Map_Slashes slashes;
    std::string dir, name;
  };
  auto map = [](const std::string& address, Address_Text form, size_t width) {
    Archive_Limit_Map_Width(width);
    Mapped m;
    std::vector<char> out(address.size() + kMapSlack);
    char* end = Archive_Map_Into(address, form, out.data(), &m.slashes);
    m.bytes.assign(out.data(), end);
    Archive_Saved_Path(address, &m.dir, &m.name);
    return m;
  };
  uint32_t seed = 11;
  for (int round = 0; round < 20000; ++round) {
    std::string address;
    size_t target = 1 + round % 80;
    while (address.size() < target) {
      seed = seed * 1103515245u + 12345u;
      address += pieces[(seed >> 16) % std::size(pieces)];
    }
    address.resize(target);
    for (Address_Text form : {Address_Text::kRaw, Address_Text::kPage}) {
      Mapped bytes = map(address, form, 1);
      for (size_t width : {16, 32}) {
        Mapped fast = map(address, form, width);
        ASSERT_EQ(fast.bytes, bytes.bytes) << "width " << width << " address " << address;
        ASSERT_EQ(fast.slashes.last, bytes.slashes.last) << "width " << width << " address " << address;
        ASSERT_EQ(fast.slashes.any, bytes.slashes.any) << "width " << width << " address " << address;
        ASSERT_EQ(fast.dir, bytes.dir) << "width " << width << " address " << address;
        ASSERT_EQ(fast.name, bytes.name) << "width " << width << " address " << address;
      }
    }
  }
  Archive_Limit_Map_Width(32);
}

}  // namespace
