// All windows of one run, created in their fixed order, with the context and
// front end they share. Every window lives for the whole run.
#pragma once

#include <memory>

#include "session/app_context.h"
#include "startup/settings_file.h"
#include "ui/log_window.h"
#include "ui/password_window.h"
#include "ui/qt_front_end.h"
#include "ui/shell_windows.h"

namespace pallax::ui {

class TMainForm;

class WindowSet {
 public:
  // ctx must outlive the window set.
  explicit WindowSet(AppContext& ctx);
  ~WindowSet();

  AppContext& ctx;
  QtFrontEnd frontEnd;
  // The window state that Settings.txt holds.
  SettingsModel settings;

  // Creation order of the program.
  TMainForm* MainForm = nullptr;
  TLogForm* LogForm = nullptr;
  TForm3* Form3 = nullptr;
  TForm4* Form4 = nullptr;
  TForm13* Form13 = nullptr;
  TForm14* Form14 = nullptr;
  TForm5* Form5 = nullptr;
  TChangeLog* ChangeLog = nullptr;
  TForm1* Form1 = nullptr;
  TForm2* Form2 = nullptr;
  TForm6* Form6 = nullptr;
  TForm7* Form7 = nullptr;
  TForm8* Form8 = nullptr;
  TForm9* Form9 = nullptr;
  TForm10* Form10 = nullptr;
  TForm11* Form11 = nullptr;
  TForm12* Form12 = nullptr;
  TForm15* Form15 = nullptr;

  // Class names of the windows in creation order.
  QStringList CreationOrder() const { return order_; }

 private:
  template <class W>
  W* Create();
  std::vector<std::unique_ptr<QWidget>> owned_;
  QStringList order_;
};

// The dark Fusion look of the program.
void ApplyDarkStyle();

}  // namespace pallax::ui
