// The answer for a file that is not in the archive. Saved pages link to
// every page their links named, also to those no run has saved yet (a
// later run may fill them), so such requests are common: the page says so
// and offers the original address on the live web.
#pragma once

#include <string>
#include <vector>

// The address a saved path most likely came from: "http://" + host (a
// folder "host-8080" gives host:8080) + the rest with "/" ("index.html"
// at the end gives the folder's address; an OLD version's stamp is
// dropped: index-OLD030305140709.html was index.html). A best guess: saving replaced
// ? : ; | & = % , and a doubled slash by "-", which cannot be undone.
std::string Original_Address(const std::vector<std::string>& parts);

// The page (Shift_JIS, CR LF): "not in the archive", the saved path and the
// original address as a link; styled by the viewer's stylesheet below the
// token. A file at the top of the log directory has no address (saved
// files live in host folders); for the index's own files the page says
// that no index has been built yet.
std::string Missing_Page(const std::vector<std::string>& parts, const std::string& token);

// The page for TOKEN/_corvane/manual.html when no manual is installed:
// where it is looked for (native paths, UTF-8).
std::string No_Manual_Page(const std::vector<std::string>& looked_at, const std::string& token);
