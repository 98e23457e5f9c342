// What the operations ask of a front end.
//
// Operations never show a window. Where they ask the user something or change
// what the user sees, they call these interfaces; the Qt windows, the console
// front end and the tests implement them. Calls may come from worker threads:
// an implementation delivers them to its own user-interface thread and, where
// the call returns a value, waits for it.
#pragma once

#include <cstdint>
#include <string>

namespace pallax {

// Message boxes and questions.
class Prompter {
 public:
  virtual ~Prompter() = default;
  // An information message box.
  virtual void Inform(const std::string& text) = 0;
  // An error box (an unexpected error's text).
  virtual void ShowError(const std::string& text) { Inform(text); }
  // A confirmation with Yes and No; true for Yes.
  virtual bool Confirm(const std::string& text) = 0;
  // A question before a step that cannot be undone (deleting on the server):
  // Yes and No with No as the default answer; true for Yes.
  virtual bool ConfirmDefaultNo(const std::string& text) { return Confirm(text); }
};

// Window-level effects that operations cause. Each has a harmless default so a
// front end implements what it shows; later subsystems add their own calls.
class UiHost {
 public:
  virtual ~UiHost() = default;

  virtual void SetMainWindowEnabled(bool /*enabled*/) {}
  virtual void ShowLogWindow() {}
  virtual void HideLogWindow() {}
  // Closes the main window, which ends the program.
  virtual void CloseMainWindow() {}
  // Shows the settings dialog on its first page (game folder missing).
  virtual void ShowSettingsOnFirstPage() {}

  // Transfer progress bar (ProgressBar1): maximum and position in bytes.
  virtual void SetTransferMax(std::int64_t /*bytes*/) {}
  virtual void SetTransferPosition(std::int64_t /*bytes*/) {}
};

}  // namespace pallax
