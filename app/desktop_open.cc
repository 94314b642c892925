#include "app/desktop_open.h"

#include <QDesktopServices>
#include <string>

#include "platform/browser.h"

bool Show_In_Browser(const QUrl& url) {
  std::string why;
  if (Open_In_Browser(url.toString(QUrl::FullyEncoded).toStdString(), &why)) return true;
  // A sandboxed desktop may offer only its portal, which Qt knows.
  return QDesktopServices::openUrl(url);
}
