#ifndef TNTEXTFIT_H
#define TNTEXTFIT_H

#include <QString>
#include <QStringList>

class QComboBox;
class QLineEdit;

// Room for the texts an operator reads: a field is never narrower than what it must show
// whole, measured with its own font and style, so that no value is shown cut (and cannot be
// copied cut).
namespace tnTextFit
{
// The width a line edit needs to show the text whole: the text, the cursor, the edit's own
// margins and side buttons and the style's frame.
int lineEditWidth(const QLineEdit* apEdit, const QString& arText);

// Reserves room in a line edit for its placeholder and for each sample of the values it is
// made for (an input keeps scrolling past them as it is typed into).
void reserveRoom(QLineEdit* apEdit, const QStringList& alSamples = QStringList());

// The line edit's room follows what it shows: its whole text, or its placeholder and the
// samples when it is empty. For values the program writes (results, names, paths).
void followText(QLineEdit* apEdit, const QStringList& alSamples = QStringList());

// A combo box as wide as its widest item, also when the items change later.
void fitItems(QComboBox* apCombo);
} // namespace tnTextFit

#endif // TNTEXTFIT_H
