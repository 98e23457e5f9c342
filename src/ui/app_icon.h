// The program's icon, drawn by the program: a tank on an amber-rimmed dark
// tile. The window icon and the icon files of an installed program
// (share/icons/hicolor/<size>x<size>/apps) come from here.
#pragma once

#include <QIcon>
#include <QImage>

namespace pallax::ui {

// The icon as a square image of size x size pixels with a transparent corner
// area. Small sizes drop the fine details so the outline stays readable.
QImage AppIconImage(int size);

// The sizes an icon theme looks for, smallest first.
inline constexpr int kAppIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

// AppIconImage at every size of kAppIconSizes.
QIcon AppIcon();

}  // namespace pallax::ui
