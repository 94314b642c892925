// The settings dialog: the three folders, the switches, the recommended
// values; OK checks the folders and saves the settings file.
#pragma once

#include <QDialog>
#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;

// The folder browser: the chosen folder's path, or "" when cancelled.
std::string Browse_Folder(QWidget* owner);

class Settings_Dialog : public QDialog {
  Q_OBJECT
 public:
  // Filled from the settings record (load it first) and the existence-check
  // flag.
  explicit Settings_Dialog(QWidget* parent = nullptr);

  QLineEdit* log_edit = nullptr;
  QLineEdit* tmp_edit = nullptr;
  QLineEdit* cache_edit = nullptr;
  QCheckBox* exist_box = nullptr;  // this session only
  QCheckBox* d_box = nullptr;
  QCheckBox* s_box = nullptr;
  QCheckBox* g_box = nullptr;
  QCheckBox* r_box = nullptr;
  QPushButton* auto_button = nullptr;
  QPushButton* ok_button = nullptr;
  QPushButton* cancel_button = nullptr;
  QPushButton* browse_buttons[3] = {};

 public slots:
  void accept() override;
  void Automatic();

 private:
  void Browse(QLineEdit* edit);
  bool Check_Folder(QLineEdit* edit, std::string* record_text, const char* message);
};
