#include "index/image_links.h"

#include <gtest/gtest.h>

#include <string>

#include "index/test_archive.h"

namespace {

std::string Find(const std::string& path) {
  std::string row;
  return Image_Link_Find(path, &row) ? row : std::string("(none)");
}

TEST(ImageLinkTest, ReferencesResolveAgainstThePageFolder) {
  Test_Archive ar;
  ar.Put("hostA\\news\\top.html",
         "<IMG SRC=\"../img/a.gif\"> <img src = 'pic.GIF'> <a href=./b.png>x</a>\r\n"
         "<BODY BACKGROUND=\"../../hostB/bg.jpg\"><IMG SRC=\"/abs/c.gif\"><img src=\"d.txt\">\r\n"
         "<SCRIPT>w('<img src=\\\"e.jpeg\">')</SCRIPT>\r\n");
  ar.Put("hostA\\later.html", "<IMG SRC=\"img/a.gif\">\r\n");
  ar.Put("list.txt", "# header\r\n" + List_Line("hostA\\news\\top.html") + List_Line("hostA\\img\\a.gif") +
                         List_Line("hostA\\later.html") + List_Line("hostA\\missing.html") + "short\r\n");
  Image_Link_Build(ar.Log() + "\\list.txt");
  Image_Link_Sort();
  EXPECT_EQ(Image_Link_Page_Count(), 3);  // the picture line is not scanned; the missing page keeps its row
  const std::string top = "hostA\\news\\top.html 2003-05-01 12:00:00";
  const std::string later = "hostA\\later.html 2003-05-01 12:00:00";
  EXPECT_EQ(Find("hostA\\news\\pic.gif"), top);  // any letter case
  EXPECT_EQ(Find("hostA\\news\\b.png"), top);
  EXPECT_EQ(Find("hostB\\bg.jpg"), top);
  EXPECT_EQ(Find("hostA\\news\\e.jpeg"), top);
  EXPECT_EQ(Find("hostA\\img\\a.gif"), later);  // the page listed last wins
  EXPECT_EQ(Find("\\abs\\c.gif"), "(none)");
  EXPECT_EQ(Find("hostA\\abs\\c.gif"), "(none)");
  EXPECT_EQ(Find("hostA\\news\\d.txt"), "(none)");
}

TEST(ImageLinkTest, RepeatsOfOnePageAndTheCaseOfEqualRows) {
  Test_Archive ar;
  std::string page;
  for (int i = 0; i < 10; ++i) page += "<IMG SRC=\"same.gif\">";
  page += "\r\n";
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 9; ++i) page += "<IMG SRC=\"p" + std::to_string(i) + ".gif\">";
  ar.Put("h\\a.html", page);
  ar.Put("h\\b.html", "<IMG SRC=\"SAME.GIF\">");
  ar.Put("h\\c.html", "<IMG SRC=\"same.gif\">");
  ar.Put("list.txt", List_Line("h\\a.html") + List_Line("h\\b.html") + List_Line("h\\c.html"));
  Image_Link_Build(ar.Log() + "\\list.txt");
  // same.gif once from a, once from b, once from c; nine pictures in turn
  // overflow the ring of eight, so each comes twice.
  EXPECT_EQ(Image_Link_Ref_Count(), 3 + 18);
  Image_Link_Sort();
  // Rows differing only in case count as one picture: the last page wins.
  EXPECT_EQ(Find("h\\same.gif"), "h\\c.html 2003-05-01 12:00:00");
  EXPECT_EQ(Find("h\\Same.Gif"), "h\\c.html 2003-05-01 12:00:00");
}

TEST(ImageLinkTest, AFullPageTableIsReported) {
  Test_Archive ar;
  std::string list;
  for (int i = 0; i < kLinkPageMax + 3; ++i) list += List_Line("h\\p" + std::to_string(i) + ".html");
  ar.Put("list.txt", list);
  Image_Link_Build(ar.Log() + "\\list.txt");
  EXPECT_EQ(Image_Link_Page_Count(), kLinkPageMax);
  bool warned = false;
  for (const auto& l : Log_Lines()) warned |= l == "... Warning 20000 Image Link Cache Html Overflow !!";
  EXPECT_TRUE(warned);
}

}  // namespace
