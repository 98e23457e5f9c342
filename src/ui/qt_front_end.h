// The Qt front end of the operations: message boxes, questions and the
// window-level effects, delivered to the user-interface thread.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "core/ui_host.h"

namespace pallax::ui {

class WindowSet;

class QtFrontEnd : public QObject, public Prompter, public UiHost {
  Q_OBJECT
 public:
  enum class BoxKind { Information, Error, Question, QuestionDefaultNo };
  // Replaces the real message boxes (tests answer questions from here).
  using BoxHandler = std::function<bool(BoxKind, const QString&)>;

  explicit QtFrontEnd(WindowSet& windows);

  void SetBoxHandler(BoxHandler handler) { boxHandler_ = std::move(handler); }
  // The window a message box belongs to (and so is shown above): the active
  // window, else a visible window that stays on top, else the main window.
  QWidget* BoxParent() const;

  // The message box the front end shows for kind: its text always plain text.
  static std::unique_ptr<QMessageBox> MakeMessageBox(BoxKind kind, const QString& text, QWidget* parent);

  // Prompter
  void Inform(const std::string& text) override;
  void ShowError(const std::string& text) override;
  bool Confirm(const std::string& text) override;
  bool ConfirmDefaultNo(const std::string& text) override;

  // UiHost
  void SetMainWindowEnabled(bool enabled) override;
  void ShowLogWindow() override;
  void HideLogWindow() override;
  void CloseMainWindow() override;
  void ShowSettingsOnFirstPage() override;
  void SetTransferMax(std::int64_t bytes) override;
  void SetTransferPosition(std::int64_t bytes) override;

 private:
  bool Box(BoxKind kind, const QString& text);

  WindowSet& windows_;
  BoxHandler boxHandler_;
};

}  // namespace pallax::ui
