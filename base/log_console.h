// The log console: the last 1000 lines of the run, the pump that keeps the
// front end alive while the run works on its one thread, and the progress
// bar figures.
#pragma once

#include <string>
#include <string_view>
#include <vector>

constexpr int kLogRingSize = 1000;

struct Log_Console {
  std::string ring[kLogRingSize];
  int write_pos = 0;
  int wrapped = 0;
  int dirty = 0;       // 0 nothing new, 1 tail refresh, 2 whole ring
  int last_blank = 0;  // the last Log_Line text was empty
  std::string display; // what the front end shows (CP932)
  int progress_total = 1;
  int progress_count = 0;
  int ticks = 0;
  int warm_up = 0;
  int phase_two = 0;
  int bar = 0;         // last computed bar position, 0..100
};

extern Log_Console g_log;

// Pump hook: the front end's event processing. Null: pumping does nothing.
using Pump_Hook = void (*)();
void Set_Pump_Hook(Pump_Hook hook);

// The short pauses of a run that give a window time to show the banner. A
// front end without a window (the command line) turns them off.
void Set_Pause_Enabled(bool enabled);
void Pause_Ms(int ms);

void Log_Reset();  // the state of a new run: empty ring, progress 0 of 1, abort 0
void Log_Line(std::string_view text);
// While set, the lines this thread logs are kept in `lines` instead: a
// worker's lines are logged later by the run's thread, in the run's order.
// Null ends it.
void Log_Capture(std::vector<std::string>* lines);
void Log_Blank();
void Log_Append(std::string_view piece);
void Pump_Messages();
// The 100 ms refresh: rebuilds `display` when dirty, computes `bar`.
void Refresh();
