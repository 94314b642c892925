/*
 * Picks the log font and the icon, and derives layout units from font metrics so that windows
 * scale with their text.
 */
#include "app/desktop_look.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QIcon>

#include <string>

#include "platform/fonts.h"

QFont Mono_Font(int point_size) {
  std::string family;
  QFont font;
  if (Fonts_Japanese_Mono(&family)) {
    font = QFont(QString::fromStdString(family));
    // Counts only when the family itself cannot be matched.
    font.setStyleHint(QFont::TypeWriter);
  } else {
    font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  }
  font.setPointSize(point_size);
  return font;
}

Dialog_Units::Dialog_Units(const QFont& font) {
  QFontMetricsF fm(font);
  // The mean advance over 52 letters: with 8 pixels, x is 2 and W(43) gives 86.
  double avg = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0;
  x = avg / 4.0;
  y = fm.height() / 8.0;
}

QIcon App_Icon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/corvane/corvane-%1.png").arg(size), QSize(size, size));
  return icon;
}
