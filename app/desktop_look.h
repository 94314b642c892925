// Fonts and measures shared by the windows of the desktop program.
#pragma once

#include <QFont>
#include <QSize>

class QWidget;

// The log window's font: a Japanese monospace font found through
// fontconfig at the given size, else the system's fixed-width font.
QFont Mono_Font(int point_size);

// Dialog units of a font: a quarter of its average Latin character width
// across, an eighth of its line height down, as dialog layouts measure.
struct Dialog_Units {
  double x = 1, y = 1;
  explicit Dialog_Units(const QFont& font);
  int W(double du) const { return static_cast<int>(du * x + 0.5); }
  int H(double du) const { return static_cast<int>(du * y + 0.5); }
  QSize Size(double w, double h) const { return QSize(W(w), H(h)); }
};

// The application icon in every size we ship.
class QIcon;
QIcon App_Icon();
