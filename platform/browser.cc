/*
 * Turns $BROWSER and a closing xdg-open into a list of argument vectors, then spawns them in order
 * until one starts, joining the reasons of those that failed.
 */
#include "platform/browser.h"

#include <cstdlib>
#include <vector>

#include "platform/process.h"

namespace {

// Empty pieces are dropped, so "a::b" gives two, and with a space as separator a tab cuts too.
// Quotes mean nothing here.
std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    bool cut = sep == ' ' ? (c == ' ' || c == '\t') : c == sep;
    if (cut) {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

}  // namespace

int Open_In_Browser(const std::string& address, std::string* error) {
  std::vector<std::vector<std::string>> commands;
  if (const char* env = std::getenv("BROWSER")) {
    for (const auto& cmd : Split(env, ':')) {
      std::vector<std::string> argv = Split(cmd, ' ');
      if (argv.empty()) continue;
      bool placed = false;
      for (auto& a : argv) {
        // The address goes in after the splitting, so a ":" or blank in it cannot cut it into more
        // arguments.
        size_t at = a.find("%s");
        if (at != std::string::npos) {
          a.replace(at, 2, address);
          placed = true;
        }
      }
      if (!placed) argv.push_back(address);
      commands.push_back(argv);
    }
  }
  commands.push_back({"xdg-open", address});
  std::string reasons;
  for (const auto& argv : commands) {
    std::string why;
    Proc_Spawn_Options o;
    if (Proc_Spawn(argv, o, &why)) return 1;
    if (!reasons.empty()) reasons += "; ";
    reasons += why;
  }
  if (error) *error = reasons;
  return 0;
}
