/*
 * Defines the run-wide globals and puts g_run back to its defaults between runs.
 */
#include "base/run_state.h"

#include <atomic>

Run_State g_run;
volatile std::sig_atomic_t g_abort_state = 0;
int g_exist_check = 0;

void Redirect_Table::Changed() {
  // One atomic counter for all tables, so no stamp is given twice.
  static std::atomic<uint64_t> last{0};
  stamp_ = ++last;
}

void Run_State_Reset() {
  // Saved first, as the assignment below would clear it.
  std::string special = std::move(g_run.special_host);
  g_run = Run_State();
  g_run.old_map.reserve(kOldMapMax);
  g_run.special_host = std::move(special);
}

bool Option(char letter) { return g_run.options.find(letter) != std::string::npos; }
