/*
 * Builds the HTML pages sent when a file is not in the archive or no manual is installed.
 * Missing_Page works backwards from the saved path: Original_Address joins the parts, with Host_Of
 * restoring a port and Without_Old_Stamp removing a version stamp. Page_Head and kPageEnd frame
 * both pages. The text is Shift_JIS throughout, so Japanese literals go through Sjis, and names
 * and paths go through Html_Attr before they enter the markup.
 */
#include "server/missing_page.h"

#include "index/html_escape.h"
#include "platform/codepage.h"
#include "server/request_path.h"

namespace {

// A folder "name-1234" was "name:1234": the copy turned the port's colon
// into "-".
std::string Host_Of(const std::string& folder) {
  size_t dash = folder.rfind('-');
  // A port has one to five digits, and a dash at either end of the folder name separates nothing.
  // So host-8080 becomes host:8080, while host-123456 stays.
  if (dash == std::string::npos || dash == 0 || dash + 1 >= folder.size() || folder.size() - dash - 1 > 5) {
    return folder;
  }
  for (size_t i = dash + 1; i < folder.size(); ++i) {
    if (folder[i] < '0' || folder[i] > '9') return folder;
  }
  return folder.substr(0, dash) + ":" + folder.substr(dash + 1);
}

// An older version kept as name-OLDyymmddHHMMSS.ext came from name.ext.
std::string Without_Old_Stamp(const std::string& name) {
  size_t dot = name.rfind('.');
  size_t end = dot == std::string::npos ? name.size() : dot;
  // The stamp takes 16 characters before the extension: 4 for -OLD and 12 digits. In
  // index-OLD030305140709.html the dot is at 21, so the stamp starts at 5 and index.html remains.
  // The comparison is case-sensitive, so a name with -old is left alone.
  if (end < 16 || name.compare(end - 16, 4, "-OLD") != 0) return name;
  for (size_t i = end - 12; i < end; ++i) {
    if (name[i] < '0' || name[i] > '9') return name;
  }
  return name.substr(0, end - 16) + name.substr(end);
}

// The title and token go in unescaped, so a caller must pass text that needs no escaping.
std::string Page_Head(const std::string& token, const char* title) {
  std::string h =
      "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n"
      "<HTML lang=\"ja\">\r\n"
      "<HEAD>\r\n"
      "<META http-equiv=\"Content-Type\"        content=\"text/html; charset=Shift_JIS\">\r\n"
      "<META http-equiv=\"Content-Style-Type\"  content=\"text/css\">\r\n"
      "<LINK REL=\"stylesheet\" HREF=\"/" + token + "/log_index_sty.css\" TYPE=\"text/css\">\r\n"
      "<TITLE>";
  h += title;
  h += "</TITLE>\r\n</HEAD>\r\n<BODY>\r\n";
  return h;
}

const char kPageEnd[] = "</BODY>\r\n</HTML>\r\n";

}  // namespace

std::string Original_Address(const std::vector<std::string>& parts) {
  if (parts.empty()) return "";
  std::string a = "http://" + Host_Of(parts[0]) + "/";
  for (size_t i = 1; i < parts.size(); ++i) {
    std::string part = i + 1 == parts.size() ? Without_Old_Stamp(parts[i]) : parts[i];
    if (i + 1 == parts.size() && part == "index.html") break;
    a += part;
    if (i + 1 < parts.size()) a.push_back('/');
  }
  return a;
}

std::string Missing_Page(const std::vector<std::string>& parts, const std::string& token) {
  std::string p = Page_Head(token, "not in the archive");
  p += "<DIV CLASS=\"W1\">not in the archive</DIV>\r\n<DIV CLASS=\"W2\">\r\n";
  // A single part would be read as a host name by Original_Address, so this branch returns without
  // offering a link.
  if (parts.size() == 1) {
    // Saved files live in host folders; at the top are the index's own.
    if (parts[0].compare(0, 10, "log_index_") == 0) {
      p += Sjis("このログディレクトリにはまだ索引がありません。Corvane を実行すると作られます。");
      p += "<BR>\r\nThe index of this log directory has not been built yet: a run of Corvane builds it.<BR><BR>\r\n";
    }
    p += Sjis("ファイル");
    p += " (file): <B>";
    p += Html_Attr(parts[0]);
    p += "</B>\r\n</DIV>\r\n";
    p += kPageEnd;
    return p;
  }
  std::string address = Original_Address(parts);
  p += Sjis("このファイルはまだ保存されていません。ページを見た後の実行で保存されます。");
  p += "<BR><BR>\r\n";
  p += Sjis("保存先");
  p += " (saved path): <B>";
  // The parts are already the CP932 bytes of the saved name and go in without conversion, unlike
  // the UTF-8 paths in No_Manual_Page.
  p += Html_Attr(Saved_Path(parts));
  p += "</B><BR>\r\n";
  p += Sjis("元のアドレス");
  p += " (original address, a best guess): <A HREF=\"";
  // The address is built from the request, so it is escaped both inside the attribute and as the
  // visible text.
  p += Html_Attr(address);
  p += "\" TARGET=\"_top\">";
  p += Html_Attr(address);
  p += "</A><BR>\r\n<SPAN CLASS=\"OLD\">";
  p += Sjis("推定です。保存の時に ? : ; | &amp; = % , と // は「-」に置き換えられています。");
  p += "<BR>\r\nA \"-\" may have stood for one of ? : ; | &amp; = % , or for //.</SPAN>\r\n</DIV>\r\n";
  p += kPageEnd;
  return p;
}

std::string No_Manual_Page(const std::vector<std::string>& looked_at, const std::string& token) {
  std::string p = Page_Head(token, "CVN_manual");
  p += "<DIV CLASS=\"W1\">";
  p += Sjis("取扱説明書がありません");
  p += " (no manual installed)</DIV>\r\n<DIV CLASS=\"W2\">\r\n";
  p += Sjis("取扱説明書 CVN_取扱説明書.html は次の場所に置かれます");
  p += " (the manual is expected at):<BR>\r\n";
  for (const auto& where : looked_at) {
    p += "<B>";
    // Converted before escaping, since the page declares Shift_JIS and the paths arrive as UTF-8.
    p += Html_Attr(Utf8_To_Cp932(where));
    p += "</B><BR>\r\n";
  }
  p += "</DIV>\r\n";
  p += kPageEnd;
  return p;
}
