/*
 * Finds the title of a listed page or text file and makes the label shown for it. For a page,
 * Get_Title asks the title cache, then the image link scan, and reads the start of the file last;
 * a title obtained without the cache is added to it for later builds. Make_Label then shortens the
 * title, converts it to Shift_JIS on request, or falls back to the path. Since cache lookups walk
 * forward, calls within one section must come in key order.
 */
#include "index/line_reader.h"
#include "index/titles.h"

#include <cstring>

#include "base/file_helpers.h"
#include "base/text.h"
#include "index/html_escape.h"
#include "index/image_links.h"
#include "index/title_cache.h"
#include "platform/codepage.h"
#include "platform/fs.h"

namespace {

// ---- page titles ------------------------------------------------------------

// Until none is left: a replacement can form a new occurrence.
void Replace_All_Ci(std::string* s, std::string_view what, std::string_view with) {
  // Each pass searches from the start again, so the loop ends only if the replacement does not
  // itself contain the searched text.
  for (;;) {
    long at = Str_Find(*s, what);
    if (at == kNotFound) return;
    std::string out = s->substr(0, static_cast<size_t>(at));
    out.append(with);
    out.append(*s, static_cast<size_t>(at) + what.size());
    *s = std::move(out);
  }
}

// Steps shared by every title read from a page: line ends and <BR> as
// blanks, remaining angle brackets shown as text.
std::string Clean_Title(std::string t) {
  for (char& c : t)
    if (c == '\n' || c == '\r') c = ' ';
  // Must come before Html_Angles, which would turn the brackets of the tag into text and hide it
  // from this search.
  Replace_All_Ci(&t, "<BR>", " ");
  return Html_Angles(t);
}

// Looks at the first "charset" of the tag only. In content="text/html; charset=utf-8" the value
// read is utf-8, ended by the quote; blanks around the equals sign and an opening quote are
// skipped.
bool Charset_Is_Utf8(std::string_view tag) {
  long at = Str_Find(tag, "charset");
  if (at == kNotFound) return false;
  size_t i = static_cast<size_t>(at) + 7;
  while (i < tag.size() && tag[i] == ' ') ++i;
  if (i >= tag.size() || tag[i] != '=') return false;
  ++i;
  while (i < tag.size() && (tag[i] == ' ' || tag[i] == '"' || tag[i] == '\'')) ++i;
  size_t end = i;
  while (end < tag.size() && (isalnum(static_cast<unsigned char>(tag[end])) || tag[end] == '-' || tag[end] == '_'))
    ++end;
  std::string_view value = tag.substr(i, end - i);
  return Str_Equal_Ci(value, "utf-8") || Str_Equal_Ci(value, "utf8");
}

// ---- text-file titles -------------------------------------------------------

bool Starts(std::string_view s, std::string_view p) { return s.size() >= p.size() && s.compare(0, p.size(), p) == 0; }
bool Ends(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

// The line without its decoration, or empty when it is not a usable line.
std::string Usable_Line(std::string line) {
  // Each of these marks takes two bytes in Shift_JIS, hence the steps of two below.
  const std::string& wide_blank = Sjis("　");
  const std::string& bar1 = Sjis("│");
  const std::string& bar2 = Sjis("┃");
  size_t i = 0;
  for (;;) {
    std::string_view rest = std::string_view(line).substr(i);
    if (!rest.empty() && (rest[0] == ' ' || rest[0] == '/' || rest[0] == '*')) ++i;
    else if (Starts(rest, wide_blank) || Starts(rest, bar1) || Starts(rest, bar2)) i += 2;
    else break;
  }
  line.erase(0, i);
  for (;;) {
    if (!line.empty() && (line.back() == ' ' || line.back() == '/' || line.back() == '*')) line.pop_back();
    else if (line.size() >= 2 && (Ends(line, wide_blank) || Ends(line, bar1) || Ends(line, bar2)))
      line.resize(line.size() - 2);
    else break;
  }
  if (line.empty()) return line;
  // Bytes 0 to 7 equal bytes 2 to 9 when the first ten bytes repeat with period two: a ruler such
  // as "==========" or five equal double-byte characters. Nine equal signs are too short to be
  // dropped here.
  if (line.size() >= 10 && line.compare(0, 8, line, 2, 8) == 0) return std::string();
  // A short line starting like a year counts as a bare date: "2003/05/01" has 10 bytes and is
  // dropped, "2003/05/01 News" is kept.
  if ((Starts(line, "198") || Starts(line, "199") || Starts(line, "200")) && line.size() <= 10) return std::string();
  // The same test for double-byte digits, where ten characters take 20 bytes.
  if ((Starts(line, Sjis("１９８")) || Starts(line, Sjis("１９９")) || Starts(line, Sjis("２００"))) &&
      line.size() <= 20)
    return std::string();
  if (Starts(line, Sjis("┌─")) || Starts(line, Sjis("┏━"))) return std::string();
  return line;
}

// The first usable line becomes the title. If there is none, the title is empty, found stays 1 and
// nothing is cached.
std::string Text_Title(const Entry_Names& e, int* found) {
  Fs_File* f = Log_Open(e.saved_path, "rt");
  if (!f) {
    *found = 0;
    return std::string();
  }
  *found = 1;
  std::string line, title;
  Line_Reader lines(f);
  // A longer line arrives in pieces, and each piece is tried as a line of its own.
  while (lines.Next(&line, 1023)) {
    if (!line.empty() && line.back() == '\n') line.pop_back();
    std::string usable = Usable_Line(line);
    if (usable.empty()) continue;
    // The bracketed time pattern with its blank is 19 bytes long, the length Make_Label removes;
    // change both together. The substr needs a path of at least 3 bytes, which the check in
    // Get_Title ensures.
    title = "[YYYY-mm-dd HH:MM] [<B>" + Html_Angles(e.slash_path.substr(e.slash_path.size() - 3)) + "</B>] " +
            Html_Angles(usable);
    Cache_Add(e.key, title);
    break;
  }
  Fs_Close(f);
  return title;
}

std::string Html_Title(const Entry_Names& e, int* found) {
  Fs_File* f = Log_Open(e.saved_path, "rb");
  if (!f) {
    *found = 0;
    return std::string();
  }
  *found = 1;
  char buf[kTitleReadMax];
  size_t n = Fs_Read(f, buf, sizeof buf);
  Fs_Close(f);
  return Html_Title_Of(std::string_view(buf, n), e.page_path);
}

// ---- labels -----------------------------------------------------------------

// The extension of the saved path (from its last "." after the last
// backslash), or empty.
std::string_view Extension(std::string_view saved_path) {
  // The second byte of a Shift_JIS character can equal a backslash, so a plain byte search could
  // split the path at the wrong place. A dot before the last backslash belongs to a directory.
  long dot = Mb_Find_Last(saved_path, '.');
  long bs = Mb_Find_Last(saved_path, '\\');
  if (dot == kNotFound || (bs != kNotFound && dot < bs)) return std::string_view();
  return saved_path.substr(static_cast<size_t>(dot));
}

// The length counts the dot, so extensions of one to five characters are named. With ".html",
// "host/a.html" gives "(NoTitle) host/a"; with ".gif", "host/b.gif" gives the bold tag gif and
// "host/b".
std::string Path_Label(const Entry_Names& e) {
  std::string_view ext = Extension(e.saved_path);
  size_t elen = ext.size();
  std::string_view page = e.page_path;
  std::string label;
  if (elen >= 2 && elen <= 6) {
    size_t n = page.size() >= elen ? page.size() - elen : 0;
    if (n > kLabelMax) n = kLabelMax;
    // Cut before Html_Angles runs, so nothing that it inserts can be split.
    n = Safe_Cut(page, n);
    if (Str_Equal_Ci(ext, ".htm") || Str_Equal_Ci(ext, ".html")) {
      label = "(NoTitle) " + Html_Angles(page.substr(0, n));
    } else {
      label = "[<B>" + Html_Angles(ext.substr(1)) + "</B>] " + Html_Angles(page.substr(0, n));
    }
  } else {
    // The literal is in two parts because two question marks followed by "<" form a trigraph,
    // which some language modes replace with a brace.
    label = "[<B>??" "?</B>] " + Html_Angles(page.substr(0, Safe_Cut(page, kLabelMax)));
  }
  if (page.size() > kLabelMax) label += "...";
  return label;
}

}  // namespace

// True for a UTF-8 byte order mark or for any meta tag naming the set. A tag without its ">" is
// taken to run to the end of the data.
bool Declares_Utf8(std::string_view data) {
  if (data.size() >= 3 && std::memcmp(data.data(), "\xEF\xBB\xBF", 3) == 0) return true;
  size_t from = 0;
  while (from < data.size()) {
    long at = Str_Find(data.substr(from), "<meta");
    if (at == kNotFound) return false;
    size_t start = from + static_cast<size_t>(at);
    size_t end = data.find('>', start);
    if (end == std::string_view::npos) end = data.size();
    if (Charset_Is_Utf8(data.substr(start, end - start))) return true;
    from = end;
  }
  return false;
}

// Applies the size limit itself, so that data from any caller yields the same title. The closing
// tag must lie within that limit, and an opening tag with attributes does not match; both cases
// give an empty title.
std::string Html_Title_Of(std::string_view data, std::string_view page_path) {
  if (data.size() > kTitleReadMax - 1) data = data.substr(0, kTitleReadMax - 1);
  size_t nul = data.find('\0');
  if (nul != std::string_view::npos) data = data.substr(0, nul);
  if (data.empty()) return std::string();
  std::string title;
  if (Starts(data, "<!-- ") && Str_Find(data, "NO TITLE !! -->") != kNotFound) {
    title = "(NoTitle) ";
    title.append(page_path);
    return Clean_Title(title);
  }
  long close = Str_Find(data, "</TITLE>");
  if (close == kNotFound) return std::string();
  std::string_view head = data.substr(0, static_cast<size_t>(close));
  long open = Str_Find(head, "<TITLE>");
  if (open == kNotFound) return std::string();
  std::string_view raw = head.substr(static_cast<size_t>(open) + 7);
  // The whole data is searched, not just the part before the title, since the meta tag may follow
  // it.
  if (Declares_Utf8(data)) title = Utf8_To_Cp932_Refs(raw, true);
  else title.assign(raw);
  return Clean_Title(title);
}

std::string Get_Title(const Entry_Names& e, Section section, int* found) {
  *found = 1;
  if (e.slash_path.size() >= 4 && Str_Ends_Ci(e.slash_path, ".txt")) return Text_Title(e, found);
  // A hit also marks a loaded entry as used, which is what makes an ordinary Cache_Save keep it.
  if ((section == Section::Old || section == Section::All) && Cache_Find(e.key, section)) {
    // A cache written elsewhere may hold markup the page reader never keeps.
    return Html_Angles(Cache_Title());
  }
  std::string title;
  // A page the image link scan of this build read: its title came from
  // the same bytes.
  if (!Image_Link_Title(e.key, &title)) title = Html_Title(e, found);
  // An empty title is cached too, so a page without one need not be read again; a file that could
  // not be opened is not cached.
  if (*found) Cache_Add(e.key, title);
  return title;
}

size_t Safe_Cut(std::string_view text, size_t limit, bool dbcs) {
  if (limit >= text.size()) return text.size();
  size_t cut = limit;
  // A double-byte character across the cut.
  for (size_t i = 0; dbcs && i < limit; ++i) {
    // The scan has to start at the beginning, because a second byte can look like a lead byte.
    // With a limit of 3 and a lead byte at index 2, the cut moves to 2.
    if (Is_Lead_Byte(static_cast<unsigned char>(text[i]))) {
      if (i + 1 == limit) {
        cut = i;
        break;
      }
      ++i;
    }
  }
  // A reference "&name;" or "&#123;" across the cut.
  size_t amp = text.rfind('&', cut == 0 ? 0 : cut - 1);
  if (amp != std::string_view::npos && amp < cut && cut - amp <= 10) {
    size_t j = amp + 1;
    while (j < text.size() && j - amp <= 10 && (isalnum(static_cast<unsigned char>(text[j])) || text[j] == '#')) ++j;
    // For "ab&lt;c" and a limit of 4, the semicolon at 5 lies past the cut, so the cut moves back
    // to 2. With a limit of 6 the reference is complete and stays.
    if (j < text.size() && text[j] == ';' && j >= cut) cut = amp;
  }
  return cut;
}

std::string Make_Label(std::string_view title, const Entry_Names& e, bool japanese, int* titled) {
  if (title.empty()) {
    *titled = 0;
    return Path_Label(e);
  }
  *titled = 1;
  std::string label(title);
  // Removes the time pattern that Text_Title puts in front.
  if (label.size() >= 19 && label[0] == '[') label.erase(0, 19);
  size_t lead = 0;
  while (lead < label.size() && label[lead] == ' ') ++lead;
  label.erase(0, lead);
  if (label.size() > kLabelMax) {
    // The conversion keeps a character's second byte itself.
    size_t cut = Safe_Cut(label, kLabelMax, !japanese);
    // Gets the uncut text with a limit, so a character starting just before the limit can still
    // take its second byte from beyond it.
    if (japanese) SJIS_Convert(&label, cut);
    else label.resize(cut);
    label += "...";
  } else if (japanese) {
    SJIS_Convert(&label, kLabelMax);
  }
  // Reached when the title held nothing but blanks or the time pattern, for example; titled stays
  // 1 here.
  if (label.empty()) {
    std::string alt = "(NoTitle) " + Html_Angles(e.page_path);
    long dot = Mb_Find_Last(alt, '.');
    if (dot != kNotFound) {
      std::string_view tail = std::string_view(alt).substr(static_cast<size_t>(dot));
      if (Str_Equal_Ci(tail, ".htm") || Str_Equal_Ci(tail, ".html")) alt.resize(static_cast<size_t>(dot));
    }
    alt.resize(Safe_Cut(alt, kLabelMax));
    label = alt;
  }
  return label;
}

// ---- character sets ---------------------------------------------------------

namespace {

// Collects double-byte characters until their set is known. Bytes enter pending in pairs, so its
// length is even, and Flush writes the pairs as Shift_JIS. In modes 0 and 1 they go out unchanged.
struct Converter {
  int mode = 0;  // 0 undecided, 1 Shift_JIS, 2 EUC-JP, 3 JIS two-byte
  std::string pending;
  std::string out;

  void Flush() {
    for (size_t k = 0; k + 1 < pending.size(); k += 2) {
      unsigned b = static_cast<unsigned char>(pending[k]);
      unsigned a = static_cast<unsigned char>(pending[k + 1]);
      if (mode == 2) {
        b = (b - 0x80) & 0xFF;
        a = (a - 0x80) & 0xFF;
      }
      if (mode == 2 || mode == 3) {
        // Two JIS rows share one Shift_JIS lead byte, the odd row taking the lower second bytes
        // and skipping 0x7F. EUC A4 A2 becomes 24 22, an even row, and gives 82 A0; A5 A2 becomes
        // 25 22 and gives 83 41.
        if (b & 1) {
          a += 0x1F;
          if (a >= 0x7F) ++a;
        } else {
          a += 0x7E;
        }
        // Lead bytes jump from 0x9F to 0xE0: row byte 0x5E gives 0x9F, 0x5F gives 0xE0.
        b = ((b - 1) >> 1) + (b <= 0x5E ? 0x71 : 0xB1);
      }
      out.push_back(static_cast<char>(b & 0xFF));
      out.push_back(static_cast<char>(a & 0xFF));
    }
    pending.clear();
  }
};

}  // namespace

// Guesses the set from the bytes as it goes. The limit applies to where a character starts, so its
// second byte may lie beyond it.
void SJIS_Convert(std::string* text, size_t limit) {
  const std::string& in = *text;
  size_t end = in.find('\0');
  if (end == std::string::npos) end = in.size();
  Converter cv;
  size_t i = 0;
  // The byte after position i, or -1 at the terminator.
  auto next = [&](size_t at) -> int { return at < end ? static_cast<unsigned char>(in[at]) : -1; };
  while (i < limit && i < end) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    if (cv.mode != 3) {
      if (c < 0x20) {
        cv.Flush();
        // An escape sequence is taken as three bytes and dropped; one that is cut off ends the
        // conversion.
        if (c == 0x1B) {
          int b1 = next(i + 1);
          if (b1 < 0) break;
          if (b1 == '$') cv.mode = 3;
          if (next(i + 2) < 0) break;
          i += 3;
          continue;
        }
        if (c != '\r') cv.out.push_back(static_cast<char>(c));
        ++i;
      } else if (c <= 0x80) {
        // Pairs still undecided at a single-byte character go out unchanged.
        cv.Flush();
        cv.out.push_back(static_cast<char>(c));
        ++i;
      } else {
        int b1 = next(i + 1);
        if (b1 < 0) break;  // a lead byte before the terminator is dropped
        cv.pending.push_back(static_cast<char>(c));
        cv.pending.push_back(static_cast<char>(b1));
        // Lead bytes up to 0x9F settle on Shift_JIS, those up to 0xDF on EUC-JP. From 0xE0 up both
        // are possible, so the pair waits: E0 A1 followed by A4 A2 is converted as EUC-JP together
        // with it.
        if (c <= 0x9F) {
          cv.mode = 1;
          cv.Flush();
        } else if (c <= 0xDF) {
          cv.mode = 2;
          cv.Flush();
        }
        i += 2;
      }
    } else {
      if (c >= 0x21 && c <= 0x7E) {
        int b1 = next(i + 1);
        if (b1 < 0) break;
        cv.pending.push_back(static_cast<char>(c));
        cv.pending.push_back(static_cast<char>(b1));
        cv.Flush();
        i += 2;
      } else if (c == 0x1B) {
        int b1 = next(i + 1);
        if (b1 < 0) break;
        // Any other escape sequence ends the two-byte mode, and the set is undecided again.
        if (b1 != '$') cv.mode = 0;
        if (next(i + 2) < 0) break;
        i += 3;
      } else {
        if (c != '\r') cv.out.push_back(static_cast<char>(c));
        ++i;
      }
    }
  }
  // Writes the pairs still waiting, also after a break above.
  cv.Flush();
  *text = cv.out;
}
