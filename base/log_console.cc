/*
 * Keeps the log of the run in a ring and turns it into display text and a bar position. Log_Line
 * cuts a text into pieces, and Log_Append stores each, marks the display dirty and pumps the front
 * end; Refresh later rebuilds the text if anything is new. g_log has no lock, so worker threads
 * must set a capture, which bypasses ring and pump.
 */
#include "base/log_console.h"

#include "base/run_state.h"
#include "platform/fs.h"

Log_Console g_log;

namespace {
Pump_Hook g_pump = nullptr;
bool g_pause = true;
constexpr size_t kPiece = 66;
constexpr size_t kFullLimit = 50000;
thread_local std::vector<std::string>* t_capture = nullptr;
}  // namespace

void Set_Pump_Hook(Pump_Hook hook) { g_pump = hook; }

void Set_Pause_Enabled(bool enabled) { g_pause = enabled; }

void Pause_Ms(int ms) {
  if (g_pause) Fs_Sleep_Ms(ms);
}

void Log_Reset() {
  for (auto& s : g_log.ring) s.clear();
  g_log.write_pos = 0;
  g_log.wrapped = 0;
  g_log.dirty = 0;
  g_log.phase_two = 0;
  g_log.progress_count = 0;
  g_log.progress_total = 1;
  g_log.ticks = 0;
  g_log.warm_up = 0;
  g_log.bar = 0;
  g_abort_state = 0;
}

void Pump_Messages() {
  if (g_pump) g_pump();
}

void Log_Append(std::string_view piece) {
  g_log.ring[g_log.write_pos].assign(piece);
  g_log.dirty = 1;
  // Once wrapped, the write position is also the oldest entry, the next to be overwritten.
  if (++g_log.write_pos >= kLogRingSize) {
    g_log.write_pos = 0;
    g_log.wrapped = 1;
  }
  // Pumped last, when slot and position agree, since the hook may run any front end code. Callers
  // must expect g_abort_state to have changed.
  Pump_Messages();
}

void Log_Capture(std::vector<std::string>* lines) { t_capture = lines; }

void Log_Line(std::string_view text) {
  if (t_capture) {
    t_capture->emplace_back(text);
    return;
  }
  if (text.size() <= kPiece) {
    Log_Append(text);
  } else {
    Log_Append(text.substr(0, kPiece));
    // Later pieces hold a blank and up to 65 bytes: 150 bytes become 66, 1 + 65 and 1 + 19.
    for (size_t at = kPiece; at < text.size(); at += kPiece - 1) {
      std::string piece = " ";
      piece.append(text.substr(at, kPiece - 1));
      Log_Append(piece);
    }
  }
  g_log.last_blank = text.empty() ? 1 : 0;
}

void Log_Blank() {
  if (!g_log.last_blank) Log_Line("");
}

void Refresh() {
  if (g_log.dirty == 1 || g_log.dirty == 2) {
    std::string text;
    int first;
    if (g_log.dirty == 1) {
      // The tail is the last 19 entries. Position 5 before wrapping starts at 0; position 1 after
      // it starts at -18 + 1000 = 982.
      first = g_log.write_pos - 19;
      if (first < 0) first = g_log.wrapped ? first + kLogRingSize : 0;
    } else {
      first = g_log.wrapped ? g_log.write_pos : 0;
    }
    int slot = first;
    // A full ring starts and ends at the write position: walk it once.
    bool go = g_log.wrapped && slot == g_log.write_pos;
    while (go || slot != g_log.write_pos) {
      go = false;
      text += g_log.ring[slot];
      text += "\r\n";
      if (++slot >= kLogRingSize) slot = 0;
    }
    // 1000 pieces of 66 bytes with CR LF make 68000 bytes. The oldest are cut, then the rest of
    // the broken line up to its LF.
    if (g_log.dirty == 2 && text.size() > kFullLimit) {
      text.erase(0, text.size() - kFullLimit);
      size_t lf = text.find('\n');
      text.erase(0, lf == std::string::npos ? text.size() : lf + 1);
    }
    g_log.display = std::move(text);
    g_log.dirty = 0;
  }
  if (!g_log.phase_two && g_log.progress_count > 0) g_log.phase_two = 1;
  if (!g_log.phase_two) {
    // One step per four refreshes, up to 50. The value then stays fixed as the start of the real
    // progress.
    g_log.warm_up = g_log.ticks / 4;
    if (g_log.warm_up > 50) g_log.warm_up = 50;
    g_log.bar = g_log.warm_up;
  } else if (g_log.progress_total < 1) {
    // Also keeps a zero total out of the division below.
    g_log.bar = 100;
  } else {
    long long w = g_log.warm_up;
    // With warm_up 2 and 5 of 10 done: 2 + 98 * 5 / 10 = 51. The wide type keeps the product from
    // overflowing.
    g_log.bar = static_cast<int>(w + (100 - w) * g_log.progress_count / g_log.progress_total);
  }
  ++g_log.ticks;
}
