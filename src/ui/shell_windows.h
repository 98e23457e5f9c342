// Windows that exist for the whole run and are filled by their subsystems.
// Each has its class name as object name and its title.
#pragma once

#include <QWidget>

namespace pallax::ui {

class ShellWindow : public QWidget {
  Q_OBJECT
 public:
  ShellWindow(const QString& className, const QString& title, QWidget* parent = nullptr);

 signals:
  void closed();

 protected:
  void closeEvent(QCloseEvent* e) override;
};

#define PALLAX_SHELL_WINDOW(Name, Title)                                          \
  class Name : public ShellWindow {                                               \
   public:                                                                        \
    explicit Name(QWidget* parent = nullptr) : ShellWindow(#Name, Title, parent) {} \
  };


#undef PALLAX_SHELL_WINDOW

}  // namespace pallax::ui
