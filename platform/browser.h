// Showing an address in the user's web browser, as desktop programs on
// this platform do: the commands of $BROWSER (a colon-separated list, "%s"
// standing for the address, else it is added as the last argument), then
// xdg-open. Each is started directly, never through a shell.
#pragma once

#include <string>

// 1 when a browser command was started, 0 with the reasons in *error.
int Open_In_Browser(const std::string& address, std::string* error);
