// How a request's target becomes a file below the log directory. Every
// address of a server starts with its token; the rest names a saved file
// with the bytes of its name percent-encoded, one path segment per folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum Target_Kind {
  kTargetRefused,  // wrong token, or a name no archive file can have: plain 404
  kTargetArchive,  // parts name a file below the log directory
  kTargetManual,   // TOKEN/_corvane/manual.html
  kTargetAlive,    // TOKEN/_corvane/alive: the liveness probe of a second command
};

// The server's own addresses below the token; no saved file lives there
// (a host folder never starts with "_").
inline constexpr char kOwnFolder[] = "_corvane";

// Splits the raw request target (as sent, before any decoding) into the
// decoded components of the file it names. Refused: a target that is not
// "/TOKEN/..." with this exact token; an empty segment (a doubled or final
// slash: folders are never listed); "." or ".." however encoded; an invalid
// %-escape; a decoded '/' or '\' or any other byte no saved name holds;
// a temporary file of a writer (a last name ending in "_", such as
// log_index_top.htm_ or log_index__new001.j_). The query is ignored.
Target_Kind Parse_Target(std::string_view raw_target, std::string_view token, std::vector<std::string>* parts);

// Decodes %XX escapes (nothing else: '+' stays); false on a bad escape.
bool Percent_Decode(std::string_view in, std::string* out);

// Browsers send the path of a link in a Shift_JIS page as UTF-8, while the
// archive's names are CP932 bytes. For components that are valid UTF-8 with
// non-ASCII characters, all of which CP932 has: true and the CP932 form.
bool Utf8_Parts_To_Cp932(const std::vector<std::string>& parts, std::vector<std::string>* cp932);

// The saved path as the lists write it: components joined by backslashes.
std::string Saved_Path(const std::vector<std::string>& parts);
