// The three font areas of the main window that the settings window edits and
// Settings.txt stores: the categories, the mod list and the description labels.
#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

#include "core/shared_state.h"
#include "startup/settings_file.h"

namespace pallax::ui {

class TMainForm;

enum class FontArea { Categories, ModList, Description };

// The controls of an area, the one whose font the dialog starts from first.
QList<QWidget*> FontAreaControls(TMainForm& form, FontArea area);

// The shared flag that makes the settings writer store empty lines for the area.
bool SharedState::*FontDefaultFlag(FontArea area);

// Colours are stored as the classic colour value: red in the low byte, then
// green, then blue.
int ColourValue(const QColor& colour);
QColor ColourFromValue(int value);

// The colour a control draws its text in.
QColor TextColour(const QWidget* control);

// Name, size and colour of the control's current font.
FontGroup CurrentFontGroup(const QWidget* control);
// Gives the set parts of group to the control; a size of 0 or less is ignored.
void ApplyFontGroup(QWidget* control, const FontGroup& group);

}  // namespace pallax::ui
