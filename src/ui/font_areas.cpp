#include "ui/font_areas.h"

#include <QAbstractItemView>

#include "ui/main_window.h"

namespace pallax::ui {

QList<QWidget*> FontAreaControls(TMainForm& form, FontArea area) {
  switch (area) {
    case FontArea::Categories:
      return {form.RadioGroup1};
    case FontArea::ModList:
      return {form.CheckListBox1};
    case FontArea::Description:
      return {form.Label1, form.Label2, form.Label3, form.Label4, form.Label5};
  }
  return {};
}

bool SharedState::*FontDefaultFlag(FontArea area) {
  switch (area) {
    case FontArea::Categories:
      return &SharedState::CategoryFontDefault;
    case FontArea::ModList:
      return &SharedState::ModListFontDefault;
    case FontArea::Description:
      return &SharedState::DescriptionFontDefault;
  }
  return &SharedState::CategoryFontDefault;
}

int ColourValue(const QColor& colour) {
  const unsigned value = static_cast<unsigned>(colour.red()) | (static_cast<unsigned>(colour.green()) << 8) |
                         (static_cast<unsigned>(colour.blue()) << 16);
  return static_cast<int>(value);
}

QColor ColourFromValue(int value) {
  const unsigned c = static_cast<unsigned>(value);
  return QColor(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff);
}

namespace {
// Item views draw their entries with the Text role, other controls with WindowText.
QPalette::ColorRole TextRole(const QWidget* control) {
  return qobject_cast<const QAbstractItemView*>(control) ? QPalette::Text : QPalette::WindowText;
}
}  // namespace

QColor TextColour(const QWidget* control) { return control->palette().color(TextRole(control)); }

FontGroup CurrentFontGroup(const QWidget* control) {
  FontGroup group;
  const QFont font = control->font();
  group.name = font.family().toStdString();
  if (font.pointSize() > 0) group.size = font.pointSize();
  group.colour = ColourValue(TextColour(control));
  return group;
}

void ApplyFontGroup(QWidget* control, const FontGroup& group) {
  QFont font = control->font();
  if (group.name) font.setFamily(QString::fromStdString(*group.name));
  if (group.size && *group.size > 0) font.setPointSize(*group.size);
  control->setFont(font);
  if (group.colour) {
    QPalette p = control->palette();
    const QColor colour = ColourFromValue(*group.colour);
    p.setColor(QPalette::WindowText, colour);
    p.setColor(QPalette::Text, colour);
    control->setPalette(p);
  }
}

}  // namespace pallax::ui
