/*
 * Asks the operator a two-way question in a parentless message box and returns true just for Yes
 * or Restart.
 */
#include "tcMessageBoxPrompt.h"

#include <QMessageBox>
#include <QPushButton>

bool tcMessageBoxPrompt::askYesNo(const QString& acTitle, const QString& acText)
{
    return QMessageBox::question(nullptr, acTitle, acText, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool tcMessageBoxPrompt::askAbortRestart(const QString& acTitle, const QString& acText)
{
    QMessageBox lcBox(QMessageBox::Question, acTitle, acText);
    lcBox.addButton(QObject::tr("Abort"), QMessageBox::ActionRole);
    QPushButton* lpRestart = lcBox.addButton(QObject::tr("Restart"), QMessageBox::ActionRole);
    lcBox.exec();
    // Compared by pointer, because the return value of exec is not meaningful for custom buttons.
    return lcBox.clickedButton() == lpRestart;
}
