/*
 * Checks line cutting, the two kinds of refresh, the bar and the pump by working on the global
 * g_log directly. Tests start with Log_Reset, because the ring and counters outlive a single test,
 * and they call Refresh by hand where the front end would do so on a timer. Expected values follow
 * from the ring size of 1000 and the piece size of 66.
 */
#include "base/log_console.h"

#include <gtest/gtest.h>

#include <string>

#include "base/run_state.h"

namespace {

std::string Slot(int i) { return g_log.ring[i]; }

TEST(LogConsoleTest, SplitsLongLinesAt66BytesWithBlankLedPieces) {
  struct Case {
    size_t len;
    // For 67 bytes the second piece is a blank and the one byte left over, hence 2. An empty text
    // still takes one slot.
    std::vector<size_t> pieces;
  } cases[] = {{66, {66}}, {67, {66, 2}}, {150, {66, 66, 20}}, {0, {0}}};
  for (const auto& c : cases) {
    Log_Reset();
    std::string text;
    for (size_t i = 0; i < c.len; ++i) text.push_back(static_cast<char>('a' + i % 26));
    Log_Line(text);
    ASSERT_EQ(g_log.write_pos, static_cast<int>(c.pieces.size())) << c.len;
    std::string joined = Slot(0);
    for (size_t k = 0; k < c.pieces.size(); ++k) {
      EXPECT_EQ(Slot(static_cast<int>(k)).size(), c.pieces[k]) << c.len;
      if (k > 0) {
        EXPECT_EQ(Slot(static_cast<int>(k))[0], ' ');
        // Dropping the leading blank of later pieces must give back the original text.
        joined += Slot(static_cast<int>(k)).substr(1);
      }
    }
    EXPECT_EQ(joined, text);
  }
}

TEST(LogConsoleTest, BlankSeparatorOnlyAfterANonBlankLine) {
  Log_Reset();
  // Log_Reset leaves this flag alone, so the test sets its own start value.
  g_log.last_blank = 0;
  Log_Line("x");
  Log_Blank();
  Log_Blank();
  // The second Log_Blank adds nothing: "x" and one blank line.
  EXPECT_EQ(g_log.write_pos, 2);
  Log_Line("y");
  Log_Blank();
  EXPECT_EQ(g_log.write_pos, 4);
}

TEST(LogConsoleTest, TailRefreshShowsAtMost19LinesAndFullRefreshStartsAtTheOldest) {
  Log_Reset();
  for (int i = 0; i < 5; ++i) Log_Line("line" + std::to_string(i));
  Refresh();
  EXPECT_EQ(g_log.display, "line0\r\nline1\r\nline2\r\nline3\r\nline4\r\n");
  EXPECT_EQ(g_log.dirty, 0);

  for (int i = 5; i < 1001; ++i) Log_Line("line" + std::to_string(i));
  Refresh();
  // After 1001 lines the write position is 1, so the tail starts at 1 - 19 + 1000 = 982.
  EXPECT_EQ(g_log.display.substr(0, 9), "line982\r\n");
  EXPECT_EQ(g_log.ring[0], "line1000");
  g_log.dirty = 2;
  Refresh();
  // line1000 has overwritten line0 in slot 0, which makes line1 the oldest.
  EXPECT_EQ(g_log.display.substr(0, 7), "line1\r\n");
  // 10 is the length of "line1000" with CR LF, so it is the last line shown.
  EXPECT_EQ(g_log.display.size() - g_log.display.rfind("line1000"), 10u);
}

TEST(LogConsoleTest, FullRefreshOfALongRingBeginsAtALineStart) {
  Log_Reset();
  // Each line has 61 to 63 bytes and stays in one piece. With CR LF they total 64890, enough to
  // force the cut at 50000.
  for (int i = 0; i < 1000; ++i) Log_Line(std::string(60, 'a' + i % 26) + std::to_string(i));
  g_log.dirty = 2;
  Refresh();
  EXPECT_LE(g_log.display.size(), 50000u);
  // The first shown line is a whole ring entry.
  std::string first = g_log.display.substr(0, g_log.display.find("\r\n"));
  bool whole = false;
  for (const auto& s : g_log.ring) whole = whole || s == first;
  EXPECT_TRUE(whole) << first;
}

TEST(LogConsoleTest, ProgressWarmsUpThenContinuesFromThere) {
  Log_Reset();
  for (int i = 0; i < 10; ++i) Refresh();
  // The counter goes up at the end of Refresh, so the tenth call still sees 9.
  EXPECT_EQ(g_log.bar, 2);  // tick 9 / 4
  g_log.progress_total = 10;
  g_log.progress_count = 5;
  Refresh();
  EXPECT_EQ(g_log.bar, 2 + 98 * 5 / 10);
  g_log.progress_total = 0;
  Refresh();
  EXPECT_EQ(g_log.bar, 100);
  Log_Reset();
  for (int i = 0; i < 400; ++i) Refresh();
  // The last call sees tick 399, and 399 / 4 = 99 is capped.
  EXPECT_EQ(g_log.bar, 50);
}

int g_pumped = 0;
TEST(LogConsoleTest, EveryAppendPumpsAndTheAbortStateIsReadAfterIt) {
  Log_Reset();
  g_pumped = 0;
  // The hook is a plain function pointer, so the lambda cannot capture and counts in a global.
  Set_Pump_Hook([] {
    ++g_pumped;
    g_abort_state = 1;  // as if Stop was pressed while the queue was served
  });
  // 70 bytes make two pieces, hence two pumps.
  Log_Line(std::string(70, 'x'));
  // The hook is global too and would stay set for later tests.
  Set_Pump_Hook(nullptr);
  EXPECT_EQ(g_pumped, 2);
  EXPECT_EQ(g_abort_state, 1);
  Log_Reset();
  EXPECT_EQ(g_abort_state, 0);
}

}  // namespace
