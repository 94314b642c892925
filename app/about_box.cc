/*
 * Builds the version dialog: an icon on the left, and on the right the version line, two clickable
 * labels and a notice beside OK. The labels turn a left click, Space or Return into one clicked
 * signal, and the dialog answers it by sending an address fixed at build time to Show_In_Browser.
 * All sizes are dialog units of the dialog's own font, so the layout grows with the text.
 */
#include "app/about_box.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/desktop_open.h"
#include "app/desktop_config.h"
#include "app/desktop_look.h"
#include "base/version.h"

Link_Text::Link_Text(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setAlignment(Qt::AlignCenter);
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setCursor(Qt::PointingHandCursor);
  // A label takes no keyboard focus by default; without this, Tab would pass the link by and
  // keyPressEvent would not see its keys.
  setFocusPolicy(Qt::StrongFocus);
}

void Link_Text::mouseReleaseEvent(QMouseEvent* event) {
  // Letting go outside the label emits nothing, so a press can be taken back by dragging away.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

void Link_Text::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) {
    emit clicked();
    // Ends here so that Return does not travel on to the dialog and press OK, its default button.
    return;
  }
  QLabel::keyPressEvent(event);
}

QString Download_Address() { return QStringLiteral(CVN_DOWNLOAD_URL); }
QString Home_Address() { return QStringLiteral(CVN_HOME_URL); }

About_Box::About_Box(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Corvane バージョン情報"));
  Dialog_Units du(font());

  auto* icon = new QLabel;
  icon->setPixmap(App_Icon().pixmap(du.H(20), du.H(20)));
  icon->setAlignment(Qt::AlignTop);
  auto* version = new QLabel(QStringLiteral("Corvane ver." CVN_VERSION "    2003年2月4日 版"));

  download_link = new Link_Text(QStringLiteral(CVN_DOWNLOAD_LABEL));
  home_link = new Link_Text(QStringLiteral("作者のホームページ"));
  for (Link_Text* t : {download_link, home_link}) t->setMinimumSize(du.Size(88, 15));
  connect(download_link, &Link_Text::clicked, this, [this] {
    if (!Show_In_Browser(QUrl(Download_Address())))
      QMessageBox(QMessageBox::NoIcon, QStringLiteral("Corvane"), QStringLiteral("アクセスできませんでした！"),
                  QMessageBox::Ok, this)
          .exec();
  });
  // A failed start of the browser is not reported for this one.
  connect(home_link, &Link_Text::clicked, this, [] { Show_In_Browser(QUrl(Home_Address())); });

  auto* notice = new QLabel(QStringLiteral(CVN_MAKER_NOTICE));
  auto* ok = new QPushButton(QStringLiteral("OK"));
  ok->setDefault(true);
  ok->setMinimumSize(du.Size(44, 16));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* links = new QHBoxLayout;
  links->addWidget(download_link);
  links->addSpacing(du.W(143 - 122));
  links->addWidget(home_link);
  links->addStretch(1);
  auto* bottom = new QHBoxLayout;
  bottom->addSpacing(du.W(89 - 37));
  bottom->addWidget(notice, 1);
  bottom->addWidget(ok);

  auto* text = new QVBoxLayout;
  text->setSpacing(du.H(6));
  text->addWidget(version);
  text->addLayout(links);
  text->addLayout(bottom);
  // The layout sits on the dialog, so the widgets placed in it below, created without a parent,
  // become the dialog's children and die with it.
  auto* top = new QHBoxLayout(this);
  top->setContentsMargins(du.W(7), du.H(7), du.W(7), du.H(7));
  top->setSpacing(du.W(10));
  top->addWidget(icon);
  top->addLayout(text, 1);
}
