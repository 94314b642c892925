// Opens a file or an address in the user's web browser.
#pragma once

#include <QUrl>

// $BROWSER, when set, is a colon-separated list of commands tried in turn
// ("%s" stands for the address; without it the address is the last
// argument); otherwise the desktop's opener (xdg-open). True when a browser
// was started.
bool Open_In_Browser(const QUrl& url);
