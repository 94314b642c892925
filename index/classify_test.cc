/*
 * Feeds configuration lines to Con_Line and checks what they leave in g_index and how List_Match,
 * List_Category and Mark_Rule answer afterwards. The tables and the log are globals shared by the
 * tests, so the fixture resets them before each one. Listings made for letters are looked up by
 * base name, since their index depends on the order in which letters first occur.
 */
#include "index/classify.h"

#include <gtest/gtest.h>

#include <string>

#include "base/log_console.h"
#include "index/index_tables.h"
#include "platform/codepage.h"

namespace {

class ClassifyTest : public ::testing::Test {
 protected:
  // Both resets are needed: the listings live in g_index and the rules in a separate table, and
  // neither count may carry over from the test before.
  void SetUp() override {
    Index_Tables_Reset();
    Rules_Reset();
    Log_Reset();
  }
  // Starts at 4, past the fixed listings, and gives -1 when the letter has no listing.
  static int Listing_Of(char letter) {
    std::string name = std::string("log_index____") + letter + ".html";
    for (int j = 4; j < g_index.listing_count; ++j)
      if (g_index.listings[j].base_name == name) return j;
    return -1;
  }
};

TEST_F(ClassifyTest, RulesSelectEntriesOfTheAllFilesSection) {
  Con_Line("AB+ host1/");
  Con_Line("C+ *.jpg");
  // Has to follow the "C+" line: "host9/x-thumb.jpg" matches both, first giving 1 and then 0. In
  // the opposite order the result would be 1.
  Con_Line("C- *thumb");
  Con_Line("0 host2/private/");
  Con_Line("1 host3/");
  int a = Listing_Of('A'), b = Listing_Of('B'), c = Listing_Of('C');
  // ASSERT stops the test here if an index is wrong, because the table below would then pass bad
  // listing numbers to List_Match.
  ASSERT_EQ(a, 4);
  ASSERT_EQ(b, 5);
  ASSERT_EQ(c, 6);
  struct Case {
    const char* path;
    bool picture;
    Section section;
    int listing;
    int want;
  } cases[] = {
      {"host1/page.html", false, Section::All, a, 1},
      {"host1/pic.gif", true, Section::All, a, 0},  // no "+": pages only
      {"host1/pic.gif", true, Section::All, b, 1},
      {"host1/page.html", false, Section::All, b, 1},
      {"host9/page.html", false, Section::All, a, 0},
      {"host9/x.jpg", true, Section::All, c, 1},
      {"host9/x-thumb.jpg", true, Section::All, c, 0},  // the later rule wins
      {"host1/page.html", false, Section::New, a, 0},   // letters take the all-files section only
      {"host1/page.html", false, Section::New, kListingNew, 1},
      {"host3/page.html", false, Section::New, kListingNew, 0},  // "1": out of new and old
      {"host3/page.html", false, Section::Old, kListingOld, 0},
      {"host3/page.html", false, Section::All, kListingAll, 1},
      {"host2/private/a.html", false, Section::All, kListingAll, 0},  // "0": out of all
      {"host2/a.html", false, Section::All, kListingAll, 1},
      {"host2/a.html", false, Section::All, kListingWww, 0},
      {"host2/a.html", false, Section::Old, kListingAll, 0},
      {"host2/a.html", false, Section::All, kListingNew, 0},  // new takes the all-files section by rule only
  };
  // The path, listing and section are printed on failure, as the rows share one EXPECT line.
  for (const Case& k : cases)
    EXPECT_EQ(List_Match(k.path, k.listing, k.picture, k.section), k.want)
        << k.path << " listing " << k.listing << " section " << static_cast<int>(k.section);
}

TEST_F(ClassifyTest, FixedListingLettersTakeRulesToo) {
  Con_Line("w+ news/");  // the new listing's letter
  // No "+" after the "d", so the old listing takes the page below but not the picture.
  Con_Line("d news/old/");
  EXPECT_EQ(List_Match("news/pic.png", kListingNew, true, Section::All), 1);
  EXPECT_EQ(List_Match("news/old/a.html", kListingOld, false, Section::All), 1);
  EXPECT_EQ(List_Match("news/old/a.png", kListingOld, true, Section::All), 0);
  // Lower-case letters match the fixed listings' names and add none of their own.
  EXPECT_EQ(g_index.listing_count, 4);
}

TEST_F(ClassifyTest, LettersGetListingsInTheOrderTheyFirstOccur) {
  Con_Line("CA pattern");
  // A is already known from the line before, so just Z is added, at index 6.
  Con_Line("AZ other");
  EXPECT_EQ(Listing_Of('C'), 4);
  EXPECT_EQ(Listing_Of('A'), 5);
  EXPECT_EQ(Listing_Of('Z'), 6);
  EXPECT_EQ(List_Category(4), 'C' - 'A');
  EXPECT_EQ(List_Category(kListingAll), 26);
  EXPECT_EQ(List_Category(kListingNew), 27);
  EXPECT_EQ(List_Category(kListingOld), 28);
}

TEST_F(ClassifyTest, SettingLines) {
  Con_Line("$ A 100, 32");
  Con_Line("$ 1 50");
  // The comma comes first, so the capacity of B stays at the 200 expected below while the
  // thumbnail size becomes 0.
  Con_Line("$ B , 0");
  Con_Line("$ 2 20   # a comment");
  Con_Line("$ x 5");  // not a category: ignored
  Con_Line("= A " + Sjis("ニュース") + "   ");
  Con_Line("= a x");
  Con_Line("%120");
  EXPECT_EQ(g_index.page_capacity[0], 100);
  EXPECT_EQ(g_index.thumb_size[0], 32);
  EXPECT_EQ(g_index.page_capacity[27], 50);
  // "$ 1 50" has no comma part, so the size set by the table reset remains.
  EXPECT_EQ(g_index.thumb_size[27], 64);
  EXPECT_EQ(g_index.page_capacity[1], 200);
  EXPECT_EQ(g_index.thumb_size[1], 0);
  EXPECT_EQ(g_index.page_capacity[28], 20);
  EXPECT_EQ(g_index.category_names[0], Sjis("ニュース"));
  EXPECT_EQ(g_index.selector_width, 120);
  EXPECT_EQ(Rule_Count(), 0);
  // g_index outlives the test, so the 120 set above is replaced before another test runs.
  g_index.selector_width = 90;
}

TEST_F(ClassifyTest, IgnoredLinesAndLimits) {
  // A first byte of 0x80 or more makes Con_Line return before it looks at the "A", so neither rule
  // nor listing appears.
  Con_Line(Sjis("日本") + "A host/");  // a Shift_JIS first byte
  Con_Line("   # only a comment");
  // Con_Line has no case for "&", so this is stored as a rule with letter set "&" and pattern
  // "300".
  Con_Line("& 300");  // the history limit line still takes a rule slot
  EXPECT_EQ(Rule_Count(), 1);
  EXPECT_EQ(g_index.listing_count, 4);
  // Starts at 1 because the "&" line holds the first slot: 499 more rules fill the table to 500.
  for (int i = 1; i < kRuleMax; ++i) Con_Line("B x" + std::to_string(i));
  EXPECT_EQ(Rule_Count(), kRuleMax);
  Con_Line("Q overflow");
  EXPECT_EQ(Rule_Count(), kRuleMax);
  EXPECT_EQ(std::string(g_log.ring[g_log.write_pos - 1]), "... Error log_index_con.txt size !!");
  EXPECT_GT(Listing_Of('Q'), 0);  // the listing made before the check stays
  // A line of any length: letter sets and patterns are cut to 255 bytes.
  Rules_Reset();
  // The repeated letter makes a single listing, and the set is cut to 255 times "A". No "+"
  // follows, so the checks below ask for a page.
  Con_Line(std::string(5000, 'A') + " " + std::string(5000, 'p'));
  EXPECT_EQ(List_Match(std::string(255, 'p'), Listing_Of('A'), false, Section::All), 1);
  // One byte shorter than the stored pattern, so the prefix can't match.
  EXPECT_EQ(List_Match(std::string(254, 'p'), Listing_Of('A'), false, Section::All), 0);
}

TEST_F(ClassifyTest, MarkRuleComparesPatternsLiterally) {
  Con_Line("! host/news/");
  // "!" counts anywhere in the letter set, not just in front.
  Con_Line("A! *star");
  EXPECT_EQ(Mark_Rule("host/news/a.html"), 1);
  EXPECT_EQ(Mark_Rule("host/other/a.html"), 0);
  EXPECT_EQ(Mark_Rule("host/star.html"), 0);  // "*" is no wildcard here
  EXPECT_EQ(Mark_Rule("*star/a.html"), 1);
}

TEST_F(ClassifyTest, StarPatternsSearchDoubleByteAware) {
  // "ソ" is 0x83 0x5C: its second byte is no "\" of a pattern.
  Con_Line("A *\\x");
  // The bytes 0x5C and "x" do stand side by side here, but the search steps over 0x5C as the
  // second half of a character.
  EXPECT_EQ(List_Match("host/" + Sjis("ソ") + "x.html", Listing_Of('A'), false, Section::All), 0);
  EXPECT_EQ(List_Match("host/\\x.html", Listing_Of('A'), false, Section::All), 1);
}

}  // namespace
