// A hostile archive: saved names, titles, a title cache and lists made of
// the bytes that end attributes, script strings and elements. Its index
// must have the same element tree as the index of the same archive with
// those bytes replaced by harmless letters, and its script data must stay
// well-formed: nothing but what the index writes ever runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "index/make_index.h"
#include "index/test_archive.h"

namespace fs = std::filesystem;

namespace {

// Placeholders of the template below: Q " A ' L < G > M & B backslash.
// The harmless stand-ins sort as the bytes they replace, so that both
// archives list their entries in the same order.
std::string Fill(std::string s, bool hostile) {
  const std::map<char, std::pair<char, char>> bytes = {{'Q', {'"', '!'}}, {'A', {'\'', '('}}, {'L', {'<', ';'}},
                                                       {'G', {'>', '='}}, {'M', {'&', '%'}}, {'B', {'\\', '['}}};
  for (char& c : s)
    if (bytes.count(c)) c = hostile ? bytes.at(c).first : bytes.at(c).second;
  return s;
}

const std::string kT = "2003-05-01 12:00:00";

// The archive: files on disk with the bytes a name may hold (' and &), and
// entries only the title cache knows, with any bytes at all.
void Make_Archive(Test_Archive* ar, bool hostile) {
  auto f = [&](const std::string& s) { return Fill(s, hostile); };
  std::string gif = Read_File(std::string(CVN_SOURCE_DIR) + "/tests/fixtures/pictures/small.gif");
  ar->Put(f("h\\itAsMco.html"), f("<HTML><TITLE>tQiAtLleGMamp;B LL/SCRIPTGLSCRIPTGalert(1)L/SCRIPTG</TITLE>"
                                  "<IMG SRC=QpicAM.gifQ></HTML>"));
  ar->Put(f("h\\notesAM.txt"), f("LbGQAMBL/bG\r\n"));
  ar->Put(f("h\\picAM.gif"), gif);
  ar->Put("log_index_new.lst", "# New List Format ver.3.02\r\n" + f(List_Line("h\\itAsMco.html", kT) +
                                   List_Line("h\\notesAM.txt", kT) + List_Line("h\\picAM.gif", kT)));
  std::string cache = "# Title Cache Format ver.3.00 ( file = 9 ) < con =  >\r\n";
  for (const auto& [key, title] : std::vector<std::pair<std::string, std::string>>{
           {"LiG\\page.html", "host title"},
           {"h\\cQqLuGo.html", "LSCRIPTGalert(1)L/SCRIPTGQBA"},
           {"h\\LL!-- PAGE --G.html", "L!-- PAGE --G"},
           {"h\\pQLG.png", "   20,    10, h\\xQAL/SCRIPTG.html"},
       })
    cache += f(key + " " + kT + "\r\n# " + title + "\r\n");
  ar->Put("log_index_cache.txt", cache);
  ar->Put("log_index_old.lst", "# Old List Format ver.3.02\r\n" + f(List_Line("h\\cQqLuGo.html", kT)));
  ar->Put("log_index_con.txt", "A h/\r\n");
}

// The element tree of a page, flattened: each tag's name and its
// attributes' names, in order; script contents are skipped as a browser
// skips them.
std::vector<std::string> Tags(const std::string& html) {
  std::vector<std::string> out;
  size_t i = 0;
  while ((i = html.find('<', i)) != std::string::npos) {
    size_t j = i + 1;
    if (j < html.size() && html[j] == '/') ++j;
    if (j >= html.size() || !(isalpha(static_cast<unsigned char>(html[j])) || html[j] == '!')) {
      ++i;
      continue;
    }
    std::string tag = html[i + 1] == '/' ? "/" : "";
    while (j < html.size() && (isalnum(static_cast<unsigned char>(html[j])) || html[j] == '!')) tag += toupper(html[j++]);
    // Attributes up to the ">" that is outside quotes.
    while (j < html.size() && html[j] != '>') {
      if (isalpha(static_cast<unsigned char>(html[j]))) {
        std::string attr;
        while (j < html.size() && (isalnum(static_cast<unsigned char>(html[j])) || html[j] == '-')) attr += toupper(html[j++]);
        tag += " " + attr;
        if (j < html.size() && html[j] == '=') {
          ++j;
          if (html[j] == '"' || html[j] == '\'') {
            char q = html[j];
            j = html.find(q, j + 1);
            if (j == std::string::npos) break;
            ++j;
          } else {
            while (j < html.size() && html[j] != ' ' && html[j] != '>') ++j;
          }
        }
      } else {
        ++j;
      }
    }
    out.push_back(tag);
    if (tag == "SCRIPT") {
      std::string lower = html;
      std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
      size_t end = lower.find("</script", j);
      if (end == std::string::npos) break;
      i = end;
      continue;
    }
    i = j;
  }
  return out;
}

// The HTML a page's document.write('...') calls produce.
std::string Written(const std::string& html) {
  std::string out;
  std::regex call(R"(document\.write\('((?:[^'\\]|\\.)*)'\) ;)");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), call); it != std::sregex_iterator(); ++it) {
    std::string s = (*it)[1];
    for (size_t k = 0; k < s.size(); ++k) {
      if (s[k] == '\\' && k + 1 < s.size()) ++k;
      out += s[k];
    }
  }
  return out;
}

// A double-quoted script string body: no bare quote, no line end; with
// unescape, the body after one level of parsing.
bool Js_Body(const std::string& body, std::string* unescaped) {
  unescaped->clear();
  for (size_t k = 0; k < body.size(); ++k) {
    char c = body[k];
    if (c == '"' || c == '\r' || c == '\n') return false;
    if (c == '\\') {
      if (k + 1 >= body.size()) return false;
      char e = body[++k];
      if (e == 'x') {
        *unescaped += static_cast<char>(std::stoi(body.substr(k + 1, 2), nullptr, 16));
        k += 2;
        continue;
      }
      *unescaped += e;
      continue;
    }
    *unescaped += c;
  }
  return true;
}

std::map<std::string, std::string> Generated(const std::string& log) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(log)) {
    std::string n = e.path().filename().string();
    if (n.rfind("log_index_", 0) == 0 && (n.size() > 5 && (n.substr(n.size() - 5) == ".html" || n.substr(n.size() - 3) == ".js")))
      files[n] = Read_File(e.path().string());
  }
  return files;
}

TEST(HostileArchiveTest, PagesKeepTheirElementTreeAndScriptDataStaysData) {
  std::map<std::string, std::string> hostile, benign;
  {
    Test_Archive ar;
    Make_Archive(&ar, true);
    ASSERT_EQ(Make_Index(), 1);
    hostile = Generated(ar.Log());
  }
  {
    Test_Archive ar;
    Make_Archive(&ar, false);
    ASSERT_EQ(Make_Index(), 1);
    benign = Generated(ar.Log());
  }
  std::vector<std::string> names, benign_names;
  for (const auto& [n, b] : hostile) names.push_back(n);
  for (const auto& [n, b] : benign) benign_names.push_back(n);
  ASSERT_EQ(names, benign_names);
  ASSERT_TRUE(hostile.count("log_index__all001.js"));
  // Every hostile entry is listed (they are not dropped to make this easy).
  const std::string& all_js = hostile["log_index__all001.js"];
  EXPECT_NE(all_js.find("E1[1]="), std::string::npos);
  EXPECT_NE(all_js.find("D1[2]="), std::string::npos);

  std::regex text_record(R"re(^(E1|E2|E3|D1|D4|D5)\[\d+\]="(.*)";$)re");
  std::regex number_record(R"(^(E4|D2|D3)\[\d+\]=\d+;$|^PAGE_LEN=\d+;$)");
  for (const auto& [name, bytes] : hostile) {
    if (name.substr(name.size() - 3) == ".js") {
      size_t at = 0;
      while (at < bytes.size()) {
        size_t e = bytes.find("\r\n", at);
        ASSERT_NE(e, std::string::npos) << name;
        std::string line = bytes.substr(at, e - at);
        at = e + 2;
        std::smatch m;
        if (std::regex_match(line, number_record)) continue;
        ASSERT_TRUE(std::regex_match(line, m, text_record)) << name << ": " << line;
        std::string once, twice;
        ASSERT_TRUE(Js_Body(m[2], &once)) << name << ": " << line;
        if (m[1] == "E3") {
          // The label is parsed once more where the slide show writes it.
          // That page's script element must not end inside it.
          EXPECT_EQ(once.find("</"), std::string::npos) << line;
          ASSERT_TRUE(Js_Body(once, &twice)) << line;
          for (const auto& t : Tags(twice)) EXPECT_TRUE(t == "B" || t == "/B") << line;
        }
      }
      continue;
    }
    EXPECT_EQ(Tags(bytes), Tags(benign[name])) << name;
    EXPECT_EQ(Tags(Written(bytes)), Tags(Written(benign[name]))) << name;
  }
  // The labels show the hostile bytes as text.
  EXPECT_NE(hostile["log_index__all001.html"].find("&lt;SCRIPT&gt;alert(1)&lt;/SCRIPT&gt;"), std::string::npos);
}

}  // namespace
