// The main window's pictures, drawn by the program: the icon bar (image list
// ImageList2, 44 x 44), the video icon of the information panel and the
// cleaning picture's three bitmaps (image list ImageList1), with the icon
// bar's hover and pressed behaviour.
#pragma once

#include <QPixmap>

namespace pallax::ui {

class TMainForm;

// ImageList2 by index: 0..15 are the icon bar pictures in pairs (hover, then
// normal) in the order Load Config, Save Config, Settings, Cleaning, XVM
// options, Chat, Tech Support, Donate; 24 and 25 the pressed pictures of
// Save Config and Settings. Other indices give a null pixmap.
QPixmap IconBarPicture(int index);
inline constexpr int kIconBarPressedSave = 24;
inline constexpr int kIconBarPressedSettings = 25;

// ImageList1: 0 normal, 1 hover, 2 pressed; 64 x 64, black is transparent.
QPixmap CleaningPicture(int index);

// The video icon (Image6), 44 x 44.
QPixmap VideoIconPicture();

// Gives Image8 .. Image13, Image6 and Image7 their pictures. An icon bar
// picture shows its hover picture while the mouse is over it and its normal
// picture after the mouse left it; Image10 and Image11 (and the cleaning
// picture Image7) show their pressed picture from a mouse press until the
// mouse leaves.
void InstallMainWindowIcons(TMainForm& form);

}  // namespace pallax::ui
