// The XVM settings editor's view of the windows: TForm6 and its picture
// pop-up TForm8. Calls from the editor's workers are carried out on the
// user-interface thread and waited for; the workers are those of the window
// catalogue host, which the window set waits for.
#pragma once

#include <QObject>

#include "xvm/xvm_host.h"

namespace pallax::ui {

class WindowSet;
class TForm6;

class QtXvmHost : public QObject, public XvmHost {
  Q_OBJECT
 public:
  QtXvmHost(WindowSet& windows, TForm6& form);

  void RunOnUiThread(const std::function<void()>& work) override;
  void StartWorker(const std::string& name, std::function<void()> work) override;

  void ShowXvmWindow() override;
  void CloseXvmWindow() override;
  void SetXvmStatus(const std::string& text) override;
  void SetXvmTabs(const XvmTabs& tabs) override;
  void ShowXvmCategory(int category, const XvmSlots& filled) override;
  void XvmLoadingFinished() override;
  void ShowXvmPictures(int category, int option, const std::filesystem::path& picture1,
                       const std::optional<std::filesystem::path>& picture2) override;
  void CloseXvmPictures() override;

 private:
  WindowSet& windows_;
  TForm6& form_;
};

}  // namespace pallax::ui
