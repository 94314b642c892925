/*
 * Parses the lines of the classification file, then decides from the stored rules which listings
 * take a saved file. Con_Line dispatches on a line's first byte: settings go into g_index, the
 * rest becomes a rule in a table private to this code. Rules keep file order and List_Match lets a
 * later match override an earlier one, so the lines have to be read before entries are asked
 * about. Rule and listing are tied by the letter before ".html" in the listing's base name.
 * Rules_Reset empties the rules but leaves g_index alone.
 */
#include "index/classify.h"

#include <string>

#include "base/file_helpers.h"
#include "base/text.h"
#include "base/log_console.h"
#include "index/index_tables.h"
#include "platform/codepage.h"

namespace {

struct Rule {
  std::string letters;
  std::string pattern;
};

Rule g_rules[kRuleMax];
int g_rule_count = 0;

bool Ends_Set(unsigned char c) { return c <= 0x20 || c >= 0x80; }

void Skip_Blanks(std::string_view s, size_t* i) {
  while (*i < s.size() && s[*i] == ' ') ++*i;
}

std::string Cut(std::string_view s) { return std::string(s.substr(0, kConTextMax)); }

// Case-sensitive, double-byte aware: does needle occur in text?
bool Mb_Contains(std::string_view text, std::string_view needle) {
  // A pattern that is just "*" arrives here as an empty needle and so matches any path.
  if (needle.empty()) return true;
  for (size_t i = 0; i + needle.size() <= text.size(); ++i) {
    if (text.compare(i, needle.size(), needle) == 0) return true;
    // Steps over the second byte too, so a match can only start at a character boundary; in
    // Shift_JIS that byte may equal an ASCII one such as "\".
    if (Is_Lead_Byte(static_cast<unsigned char>(text[i]))) ++i;
  }
  return false;
}

bool Pattern_Match(const Rule& r, std::string_view slash_path) {
  const std::string& p = r.pattern;
  if (!p.empty() && p[0] == '*') return Mb_Contains(slash_path, std::string_view(p).substr(1));
  // An empty pattern compares equal here, so a rule line with letters and no pattern matches any
  // path.
  return slash_path.compare(0, p.size(), p) == 0 && slash_path.size() >= p.size();
}

bool Has(const Rule& r, char c) { return r.letters.find(c) != std::string::npos; }

// Any matching rule whose letter set holds c.
bool Any_Match(std::string_view slash_path, char c) {
  for (int i = 0; i < g_rule_count; ++i)
    if (Has(g_rules[i], c) && Pattern_Match(g_rules[i], slash_path)) return true;
  return false;
}

char Listing_Letter(int listing) {
  const std::string& b = g_index.listings[listing].base_name;
  // Keeps the unsigned subtraction below from wrapping; List_Match takes 0 as "no letter".
  if (b.size() < 6) return 0;
  return b[b.size() - 6];
}

void Add_Letter_Listings(std::string_view letters) {
  for (char c : letters) {
    // Other characters create no listing but stay in the rule's set, where "0", "1", "!", "+" and
    // "-" have their own meaning.
    if (c < 'A' || c > 'Z') continue;
    std::string name = std::string("log_index____") + c + ".html";
    bool known = false;
    for (int j = 4; j < g_index.listing_count; ++j)
      if (g_index.listings[j].base_name == name) known = true;
    // At the cap the letter goes without a listing, though Rule_Line may still store its rule.
    if (known || g_index.listing_count >= kListingCap) continue;
    g_index.listings[g_index.listing_count].base_name = name;
    g_index.listings[g_index.listing_count].page_count = 1;
    ++g_index.listing_count;
  }
}

// Takes the text from i, just after the "$": "A 100, 32" sets capacity 100 and thumbnail size 32
// for category 0. A part left out keeps its earlier value, so ", 0" changes the thumbnail size
// alone.
void Category_Line(std::string_view s, size_t i) {
  Skip_Blanks(s, &i);
  if (i >= s.size()) return;
  char c = s[i];
  int cat;
  if (c >= 'A' && c <= 'Z') cat = c - 'A';
  else if (c == '0') cat = 26;
  else if (c == '1') cat = 27;
  else if (c == '2') cat = 28;
  else return;
  ++i;
  Skip_Blanks(s, &i);
  if (i < s.size() && s[i] != ',') {
    g_index.page_capacity[cat] = Num_Parse(s.substr(i));
    while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ' ')) ++i;
  }
  if (i < s.size() && s[i] == ',') {
    ++i;
    Skip_Blanks(s, &i);
    g_index.thumb_size[cat] = Num_Parse(s.substr(i));
  }
  // A negative value (a hex text past 31 bits) would act as a huge size.
  if (g_index.page_capacity[cat] < 0) g_index.page_capacity[cat] = 0;
  if (g_index.thumb_size[cat] < 0) g_index.thumb_size[cat] = 0;
}

void Rule_Line(std::string_view s) {
  size_t end = 0;
  while (end < s.size() && !Ends_Set(static_cast<unsigned char>(s[end]))) ++end;
  std::string_view letters = s.substr(0, end);
  // Comes before the table check, so a letter gets its listing even when its rule no longer fits.
  Add_Letter_Listings(letters);
  if (g_rule_count >= kRuleMax) {
    Log_Line("... Error log_index_con.txt size !!");
    return;
  }
  size_t i = end < s.size() ? end + 1 : end;
  Skip_Blanks(s, &i);
  Rule& r = g_rules[g_rule_count++];
  r.letters = Cut(letters);
  r.pattern = Cut(s.substr(i));
}

}  // namespace

void Rules_Reset() {
  for (int i = 0; i < g_rule_count; ++i) g_rules[i] = Rule();
  g_rule_count = 0;
}

int Rule_Count() { return g_rule_count; }

void Con_Line(std::string_view line) {
  std::string_view s = line;
  // "#" is 0x23, below the range of Shift_JIS second bytes, so this byte search can't cut a
  // double-byte character in half.
  size_t hash = s.find('#');
  if (hash != std::string_view::npos) s = s.substr(0, hash);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  size_t i = 0;
  Skip_Blanks(s, &i);
  s = s.substr(i);
  if (s.empty()) return;
  unsigned char first = static_cast<unsigned char>(s[0]);
  if (first < 0x20 || first >= 0x80) return;
  if (first == '=') {
    size_t k = 1;
    Skip_Blanks(s, &k);
    if (k >= s.size() || s[k] < 'A' || s[k] > 'Z') return;
    int letter = s[k] - 'A';
    ++k;
    Skip_Blanks(s, &k);
    // With nothing after the letter, k equals s.size() and the name is set to empty.
    g_index.category_names[letter] = Cut(s.substr(k));
    return;
  }
  if (first == '$') {
    Category_Line(s, 1);
    return;
  }
  if (first == '%') {
    int w = Num_Parse(s.substr(1));
    g_index.selector_width = w < 0 ? 0 : w;
    return;
  }
  Rule_Line(s);
}

int List_Category(int listing) {
  char c = Listing_Letter(listing);
  if (c == 'l') return 26;
  if (c == 'w') return 27;
  if (c == 'd') return 28;
  if (c >= 'A' && c <= 'Z') return c - 'A';
  return 26;
}

// The new and old sections feed just their own fixed listing, unless a "1" rule keeps the path
// out. In the all-files section the rules for the listing's letter decide, and no match means 0.
int List_Match(std::string_view slash_path, int listing, bool is_picture, Section section) {
  if (section == Section::New) return listing == kListingNew && !Any_Match(slash_path, '1') ? 1 : 0;
  if (section == Section::Old) return listing == kListingOld && !Any_Match(slash_path, '1') ? 1 : 0;
  if (section != Section::All) return 0;
  if (listing == kListingWww) return 0;
  if (listing == kListingAll) return Any_Match(slash_path, '0') ? 0 : 1;
  char letter = Listing_Letter(listing);
  if (letter == 0) return 0;
  int result = 0;
  for (int i = 0; i < g_rule_count; ++i) {
    const Rule& r = g_rules[i];
    size_t at = r.letters.find(letter);
    if (at == std::string::npos || !Pattern_Match(r, slash_path)) continue;
    // The mark right after the letter counts: in "AB+" the A is followed by "B" and takes pages
    // only, while B takes pictures too. No break follows, so the last matching rule wins.
    char next = at + 1 < r.letters.size() ? r.letters[at + 1] : 0;
    if (next == '+') result = 1;
    else if (next == '-') result = 0;
    else result = is_picture ? 0 : 1;
  }
  return result;
}

int Mark_Rule(std::string_view slash_path) {
  for (int i = 0; i < g_rule_count; ++i) {
    const Rule& r = g_rules[i];
    if (!Has(r, '!')) continue;
    // Compares the pattern literally instead of through Pattern_Match, so a leading "*" has to be
    // in the path itself.
    if (slash_path.size() >= r.pattern.size() && slash_path.compare(0, r.pattern.size(), r.pattern) == 0)
      return 1;
  }
  return 0;
}
