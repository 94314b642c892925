// Whole-archive checks for the end-to-end tests that stop, kill or starve a
// run: a generated cache, the command line started and waited for, and the
// log directory's contents taken as one comparable value.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

// Everything in a log directory: each file by its '/'-separated path, as its
// bytes and its write time; the lists and the index pages by their bytes
// only (the lists' times carry the last-run stamp, the run's start; the
// pages are made anew by every run).
struct Archive_Snapshot {
  std::map<std::string, std::string> files;
  bool operator==(const Archive_Snapshot& o) const { return files == o.files; }
};
Archive_Snapshot Snapshot_Of(const std::string& log);
// The first few differences, for a failure message.
std::string Snapshot_Diff(const Archive_Snapshot& want, const Archive_Snapshot& got);

// gen_cache into dir (which must not exist): files times spread over the
// 30 days before an hour ago. 1 on success.
int Generate_Cache(const std::string& dir, int files, int seed);
// Changes every third cache file (bytes appended) and touches every fifth
// (same bytes), giving both their write time `when`. The count of files
// changed and touched.
int Change_Cache(const std::string& dir, int64_t when);

struct Cli_Run {
  std::string settings, log, tmp, cache, options = "CJ", output;
  std::vector<std::string> prefix;  // e.g. setpriv ... before the program
};
// Starts corvane-cli run; stdout and stderr go to run.output.
pid_t Cli_Start(const Cli_Run& run);
// Waits for it: its exit status, or 128 + the signal that ended it.
int Cli_Wait(pid_t pid);
int Cli_Run_Wait(const Cli_Run& run);

// cp -a of a folder's contents into another (made when missing).
void Copy_Tree(const std::string& from, const std::string& to);
void Remove_Tree(const std::string& path);
