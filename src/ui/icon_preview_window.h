// TForm1 ("Icon Preview"): thirty vehicle icons from a folder laid out on a
// panel of chosen size and background colour, for a mod's preview picture.
// "Save picture…" writes the panel as a PNG of exactly its pixel size (a
// screenshot tool is not available everywhere, e.g. under Wayland). Reads
// the icon files and writes only the chosen PNG.
#pragma once

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace pallax::ui {

class ClickLabel;

class TForm1 : public QWidget {
  Q_OBJECT
 public:
  explicit TForm1(QWidget* parent = nullptr);

  // The file names, column by column (one nation each), top to bottom.
  static const std::array<const char*, 30> kIconFiles;
  static constexpr std::array<int, 5> kColumnX = {26, 136, 246, 356, 466};
  static constexpr std::array<int, 6> kRowY = {52, 98, 138, 186, 234, 282};

  QWidget* Panel1;                 // the preview area
  std::array<QLabel*, 30> icons;   // one per file, in kIconFiles order
  QLineEdit* Edit23;               // "Backgr Width "
  QLineEdit* Edit21;               // "Backgr Height"
  ClickLabel* Edit1;               // "Backgr Color" (click for the colour dialog)
  QPushButton* Button15;           // Select Folder with "Icons Pictures Files" Inside
  QPushButton* SaveButton;         // "Save picture…"

  // Dialogs and messages; tests put their own here.
  std::function<std::optional<std::filesystem::path>()> chooseFolder;
  std::function<std::optional<QColor>(const QColor& current)> chooseColour;
  std::function<std::optional<std::filesystem::path>()> choosePngFile;
  std::function<void(const std::string&)> showError;

  // Loads the icons from folder (nullopt: the dialog was cancelled), then
  // applies the size fields. A missing or unreadable icon stops the loading
  // there with an error and leaves the panel's size as it was.
  void LoadIcons(const std::optional<std::filesystem::path>& folder);
  void SetBackground(const QColor& colour);
  QColor Background() const { return background_; }
  // The panel as it looks, exactly Panel1's size in pixels.
  QImage RenderPanel() const;
  // Writes RenderPanel() as a PNG file.
  bool SavePicture(const std::filesystem::path& file);

 private:
  bool ApplySize();

  QColor background_ = Qt::black;
};

}  // namespace pallax::ui
