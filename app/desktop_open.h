// Opening files and addresses from the desktop program.
#pragma once

#include <QUrl>

// The user's browser ($BROWSER, then xdg-open; see platform/browser.h),
// else the desktop services of Qt. True when a browser was started.
bool Show_In_Browser(const QUrl& url);
