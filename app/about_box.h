// The About box: version line, the download page and the home page.
#pragma once

#include <QDialog>
#include <QLabel>

// A framed, centred text that reacts to a click.
class Link_Text : public QLabel {
  Q_OBJECT
 public:
  explicit Link_Text(const QString& text, QWidget* parent = nullptr);
 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

class About_Box : public QDialog {
  Q_OBJECT
 public:
  explicit About_Box(QWidget* parent = nullptr);
  Link_Text* download_link = nullptr;
  Link_Text* home_link = nullptr;
};

// The addresses and texts the build was configured with.
QString Download_Address();
QString Home_Address();
