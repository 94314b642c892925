// End to end over the bundled Wine sample: every reference in a saved page
// leads where the original reference's target is stored in the log
// directory (or would be, had it been cached), and targets that were cached
// exist there.
//
// The expected places come from an independent reading of the original
// pages: each reference is resolved as a browser would (page address, BASE)
// and mapped with the archive's naming rules; the rewritten reference is
// resolved against the saved page's own folder. Both must name the same
// file.
// GCC 12 reports a false "maybe uninitialized" inside <regex> with the
// sanitizers on.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_fixture.h"
#include "tests/support/test_util.h"

namespace {



std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Removes "." and ".." segments of a '/'-separated path (no leading '/').
std::string Normalise(const std::string& path) {
  std::vector<std::string> out;
  std::stringstream ss(path);
  std::string seg;
  std::vector<std::string> parts;
  while (std::getline(ss, seg, '/')) parts.push_back(seg);
  if (!path.empty() && path.back() == '/') parts.push_back("");
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    bool last = i + 1 == parts.size();
    if (p == ".") {
      if (last) out.push_back("");
    } else if (p == "..") {
      if (!out.empty()) out.pop_back();
      if (last) out.push_back("");
    } else {
      out.push_back(p);
    }
  }
  std::string r;
  for (size_t i = 0; i < out.size(); ++i) r += (i ? "/" : "") + out[i];
  return r;
}

// A browser's resolution of ref against an absolute http address.
std::string Resolve_Url(const std::string& base, std::string ref) {
  size_t hash = ref.find('#');
  if (hash != std::string::npos) ref.resize(hash);
  std::string lref = Lower(ref);
  if (lref.rfind("http://", 0) == 0 || lref.rfind("https://", 0) == 0 || lref.rfind("ftp://", 0) == 0) return ref;
  size_t scheme_end = base.find("://") + 3;
  size_t host_end = base.find('/', scheme_end);
  std::string origin = base.substr(0, host_end);
  std::string base_path = host_end == std::string::npos ? "" : base.substr(host_end + 1);
  size_t q = base_path.find('?');
  if (q != std::string::npos) base_path.resize(q);
  if (ref.rfind("//", 0) == 0) return base.substr(0, scheme_end - 2) + ref;
  std::string path;
  if (!ref.empty() && ref[0] == '/') {
    path = ref.substr(1);
  } else {
    size_t slash = base_path.rfind('/');
    path = (slash == std::string::npos ? "" : base_path.substr(0, slash + 1)) + ref;
  }
  return origin + "/" + Normalise(path);
}

// Where the archive stores an address: host/dir/name.
std::string Local_Path(const std::string& url) {
  std::string t = url.substr(url.find("://") + 3);
  bool doubled = false;
  for (size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (std::string("?:;|&=%,").find(c) != std::string::npos) t[i] = '-';
    if (c == '/') {
      if (!doubled && i + 1 < t.size() && t[i + 1] == '/') doubled = true;
      if (doubled) t[i] = '-';
    }
  }
  size_t slash = t.rfind('/');
  std::string dir = slash == std::string::npos ? t : t.substr(0, slash);
  std::string name = slash == std::string::npos ? "" : t.substr(slash + 1);
  if (name.empty() || Lower(name) == "index.htm" || name == "INDEX.HTML") name = "index.html";
  return dir + "/" + name;
}

std::string Entity_Decode(std::string s) {
  for (const char* e : {"&amp;", "&#38;"}) {
    size_t at;
    while ((at = s.find(e)) != std::string::npos) s.replace(at, std::string(e).size(), "&");
  }
  return s;
}

// References of a page, in order. A BASE tag's own address is left out.
std::vector<std::string> References(std::string html) {
  static const std::regex base_tag("<base(\\s+)href", std::regex::icase);
  html = std::regex_replace(html, base_tag, "<BASExHREF");
  static const std::regex attr("(^|[^A-Za-z])(href|src|background) *= *(\"([^\"]*)\"|'([^']*)'|([^ >]+))",
                               std::regex::icase);
  std::vector<std::string> refs;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), attr); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    std::string v = m[4].matched ? m[4].str() : m[5].matched ? m[5].str() : m[6].str();
    std::string lv = Lower(v);
    if (v.empty() || v[0] == '#' || lv.rfind("mailto:", 0) == 0 || lv.rfind("javascript:", 0) == 0) continue;
    refs.push_back(v);
  }
  return refs;
}

std::string Base_Of(const std::string& html, const std::string& page_url) {
  static const std::regex base_tag("<base\\s+href\\s*=\\s*\"([^\"]*)\"", std::regex::icase);
  std::smatch m;
  if (std::regex_search(html, m, base_tag)) {
    std::string b = m[1].str();
    if (b.empty() || b.back() != '/') b += '/';
    return b;
  }
  return page_url;
}

struct Page {
  std::string url, cache_file;
};

// The HTML pages of a cache with a 200 answer, from the program's own
// listing of its index.
std::vector<Page> Html_Pages(const std::string& cache, const std::string& work) {
  EXPECT_EQ(Run_Cli("listing " + Q(cache + "/index.dat") + " > " + Q(work + "/listing.txt")), 0);
  EXPECT_EQ(Run_Cli("listing --folders " + Q(cache + "/index.dat") + " > " + Q(work + "/folders.txt")), 0);
  std::map<int, std::string> folders;
  std::stringstream fs(Read_File(work + "/folders.txt"));
  int n;
  std::string name;
  while (fs >> n >> name) folders[n] = name;
  std::vector<std::string> lines;
  std::stringstream ls(Read_File(work + "/listing.txt"));
  std::string line;
  while (std::getline(ls, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(' ') != std::string::npos) lines.push_back(line);
  }
  std::vector<Page> pages;
  for (size_t i = 0; i + 3 < lines.size(); ++i) {
    if (lines[i].rfind("dir# = ", 0) != 0) continue;
    int folder = std::stoi(lines[i].substr(7));
    size_t k = i + 1;
    while (k < lines.size() && lines[k].find("http://") == std::string::npos) ++k;
    if (k + 2 >= lines.size()) break;
    std::string url = lines[k].substr(lines[k].find("http://"));
    url.erase(url.find_last_not_of(' ') + 1);
    std::string file = lines[k + 1].substr(lines[k + 1].find_first_not_of(' '));
    file = file.substr(0, file.find(' '));
    const std::string& header = lines[k + 2];
    if (header.find("200 OK") == std::string::npos || Lower(header).find("text/html") == std::string::npos) continue;
    pages.push_back({url, cache + "/" + folders[folder] + "/" + file});
  }
  return pages;
}

// Renames the naming rules make on the saved side alone; none occur in the
// sample, and a reference that meets one is reported here by name.
const std::map<std::string, std::string> kSavedSideRenames = {};

TEST(RewrittenLinksTest, EveryReferenceOfTheSampleLeadsToItsLocalCopy) {
  Temp_Dir work{"linksミ"};
  std::string log = work.Sub("log"), tmp = work.Sub("tmp"), cache = work.Sub("cache");
  Make_Dirs(log);
  Make_Dirs(tmp);
  ASSERT_EQ(Stage_Sample("state2", cache), 0);
  ASSERT_EQ(Run_Cli(Cli_Harvest{work.Sub("CVN.ini"), log, tmp, cache, "/dev/null"}), 0);

  std::vector<Page> pages = Html_Pages(cache, work.path());
  ASSERT_GE(pages.size(), 10u);
  int checked = 0, cached_targets = 0;
  for (const Page& page : pages) {
    std::string saved = Local_Path(page.url);
    std::string original = Read_File(page.cache_file);
    std::string rewritten = Read_File(log + "/" + saved);
    ASSERT_FALSE(rewritten.empty()) << saved;
    std::vector<std::string> before = References(original), after = References(rewritten);
    ASSERT_EQ(before.size(), after.size()) << saved;
    std::string base = Base_Of(original, page.url);
    std::string folder = saved.substr(0, saved.rfind('/') + 1);
    for (size_t i = 0; i < before.size(); ++i) {
      std::string target_url = Resolve_Url(base, Entity_Decode(before[i]));
      std::string expected = Local_Path(target_url);
      auto rename = kSavedSideRenames.find(expected);
      if (rename != kSavedSideRenames.end()) expected = rename->second;
      std::string ref = after[i];
      size_t hash = ref.find('#');
      if (hash != std::string::npos) ref.resize(hash);
      std::string lref = Lower(ref);
      ASSERT_EQ(lref.find("://"), std::string::npos) << saved << ": " << before[i] << " -> " << after[i];
      std::string got = Normalise(folder + ref);
      EXPECT_EQ(got, expected) << saved << ": " << before[i] << " -> " << after[i];
      ++checked;
      if (Exists(log + "/" + expected)) ++cached_targets;
    }
  }
  // Most references of the sample lead to cached files.
  EXPECT_GE(checked, 40);
  EXPECT_GE(cached_targets * 2, checked);
}

}  // namespace
