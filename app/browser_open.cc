/*
 * Starts the first command of $BROWSER that will run, or leaves the address to Qt when the
 * variable is unset or blank.
 */
#include "app/browser_open.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStringList>

bool Open_In_Browser(const QUrl& url) {
  const QString address = url.toString(QUrl::FullyEncoded);
  const QString commands = qEnvironmentVariable("BROWSER");
  if (commands.trimmed().isEmpty()) return QDesktopServices::openUrl(url);
  for (const QString& command : commands.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
    // Split before the address goes in, so the address stays whole: "view -n %s" gives view, -n
    // and the address.
    QStringList args = QProcess::splitCommand(command);
    if (args.isEmpty()) continue;
    bool placed = false;
    for (QString& a : args) {
      if (a.contains(QLatin1String("%s"))) {
        a.replace(QLatin1String("%s"), address);
        placed = true;
      }
    }
    if (!placed) args.append(address);
    const QString program = args.takeFirst();
    // The address is one argument: no shell sees it.
    if (QProcess::startDetached(program, args)) return true;
  }
  // Qt's opener is not a fallback for a BROWSER whose commands all fail.
  return false;
}
