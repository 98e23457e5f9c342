// Build helper: writes the program's icon as PNG files in the layout of an
// icon theme, <out>/<size>x<size>/apps/<name>.png for every usual size.
//   pallax_render_icons OUT_DIR NAME
#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>

#include "ui/app_icon.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: pallax_render_icons OUT_DIR NAME\n", stderr);
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  const QString name = QString::fromLocal8Bit(argv[2]);
  for (int size : pallax::ui::kAppIconSizes) {
    const QString folder = QStringLiteral("%1/%2x%2/apps").arg(out).arg(size);
    const QString file = QStringLiteral("%1/%2.png").arg(folder, name);
    if (!QDir().mkpath(folder) || !pallax::ui::AppIconImage(size).save(file, "PNG")) {
      std::fprintf(stderr, "pallax_render_icons: cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
