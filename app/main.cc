// corvane: the desktop program. Its one window is the main window; the
// program ends when it closes.
#include <QApplication>

#include "app/desktop_look.h"
#include "app/main_window.h"

int main(int argc, char** argv) {
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("corvane"));
  QApplication::setApplicationDisplayName(QStringLiteral("Corvane"));
  QGuiApplication::setDesktopFileName(QStringLiteral("corvane"));
  QApplication::setWindowIcon(App_Icon());
  Main_Window window;
  window.exec();
  return 0;
}
