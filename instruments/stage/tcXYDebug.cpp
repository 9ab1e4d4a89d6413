/*
 * Sends command lines typed by the user to the stage interface and shows the reply to the line in
 * the edit field. New lines go to the top of a history list, which is read from the settings in
 * the constructor and written back in the destructor. Replies arrive later through the interface's
 * result signal, so onIfResult matches them to the field by their text. Without an interface the
 * window still keeps its history.
 */
#include "tcXYDebug.h"

#include <QComboBox>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>

#include "tcSettings.h"
#include "tcXYCtrlInterface.h"

const char* const tcXYDebug::cpClearHistory = "Clear History";

namespace
{
const char* const cpGroup = "tcXYDebug";
const char* const cpKey = "commands";
}

tcXYDebug::tcXYDebug(tcXYCtrlInterface* apXY, QWidget* apParent)
    : QWidget(apParent)
    , mpXY(apXY)
{
    buildForm();
    // setChecked sends no clicked signal, so showing the present state does not call setPolling.
    pushButtonPeriodic->setChecked(mpXY && mpXY->periodicStatus());

    tpSettings lpSettings = getSettings();
    lpSettings->beginGroup(cpGroup);
    comboBoxHistory->addItems(lpSettings->value(cpKey).toStringList());
    comboBoxHistory->addItem(cpClearHistory);
    qDebug() << "tcXYDebug::tcXYDebug" << lpSettings->fileName() << lpSettings->group();
    lpSettings->endGroup();

    // Binds the slots named on_, object name and signal, so the names given in buildForm must
    // match them.
    QMetaObject::connectSlotsByName(this);
    if (mpXY)
        connect(mpXY, &tcXYCtrlInterface::result, this, &tcXYDebug::onIfResult);
}

tcXYDebug::~tcXYDebug()
{
    QStringList lvCommands;
    // Leaves out the last entry, the fixed one that clears the list: of four entries, three are
    // saved.
    for (int i = 0; i + 1 < comboBoxHistory->count(); ++i)
        lvCommands << comboBoxHistory->itemText(i);
    tpSettings lpSettings = getSettings();
    lpSettings->beginGroup(cpGroup);
    lpSettings->setValue(cpKey, lvCommands);
    qDebug() << "tcXYDebug::~tcXYDebug" << lpSettings->fileName() << lpSettings->group();
    lpSettings->endGroup();
}

void tcXYDebug::buildForm()
{
    setObjectName("tcXYDebug");
    setWindowTitle(tr("XY Controller Debug"));
    resize(282, 121);

    pushButtonPeriodic = new QPushButton(tr("Enable Periodic Status"), this);
    pushButtonPeriodic->setObjectName("pushButtonPeriodic");
    pushButtonPeriodic->setCheckable(true);
    pushButtonPeriodic->setAutoDefault(false);
    pushButtonPeriodic->setDefault(false);
    label_3 = new QLabel(tr("Command History"), this);
    label_3->setObjectName("label_3");
    comboBoxHistory = new QComboBox(this);
    comboBoxHistory->setObjectName("comboBoxHistory");
    label_4 = new QLabel(tr("Command"), this);
    label_4->setObjectName("label_4");
    lineEditCmd = new QLineEdit(this);
    lineEditCmd->setObjectName("lineEditCmd");
    lineEditCmd->setClearButtonEnabled(true);
    label_5 = new QLabel(tr("Result"), this);
    label_5->setObjectName("label_5");
    lineEditResult = new QLineEdit(this);
    lineEditResult->setObjectName("lineEditResult");

    auto* lpGrid = new QGridLayout(this);
    auto* lpTop = new QHBoxLayout();
    lpTop->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    lpTop->addWidget(pushButtonPeriodic);
    lpGrid->addLayout(lpTop, 0, 0, 1, 2);
    lpGrid->addWidget(label_3, 1, 0);
    lpGrid->addWidget(comboBoxHistory, 1, 1);
    lpGrid->addWidget(label_4, 2, 0);
    lpGrid->addWidget(lineEditCmd, 2, 1);
    lpGrid->addWidget(label_5, 3, 0);
    lpGrid->addWidget(lineEditResult, 3, 1);
    lpGrid->setColumnStretch(1, 1);
}

void tcXYDebug::on_lineEditCmd_returnPressed()
{
    const QString lcCmd = lineEditCmd->text();
    if (comboBoxHistory->findText(lcCmd, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        comboBoxHistory->insertItem(0, lcCmd);
    if (!mpXY)
        return;
    // With CONEX the first character picks the worker: 1TP goes to worker 0, 2TP to worker 1.
    // Other lines, and all lines for an ESP301, pass -1.
    int lnWorker = -1;
    if (mpXY->controllerType() == tcXYCtrlInterface::eConex) {
        if (lcCmd.startsWith('1'))
            lnWorker = 0;
        else if (lcCmd.startsWith('2'))
            lnWorker = 1;
    }
    mpXY->sendCommand(lcCmd, lnWorker);
}

void tcXYDebug::on_comboBoxHistory_activated(const QString& text)
{
    // Clearing removes the fixed entry too, so it is put back; it must stay last for the
    // destructor.
    if (text == cpClearHistory) {
        comboBoxHistory->clear();
        comboBoxHistory->addItem(cpClearHistory);
    }
    lineEditCmd->setText(text);
}

void tcXYDebug::on_pushButtonPeriodic_clicked(bool abCheck)
{
    if (mpXY)
        mpXY->setPolling(abCheck);
}

// The line ends are stripped because the typed text has none. Replies to other commands, or to a
// line since replaced in the field, are dropped.
void tcXYDebug::onIfResult(QString arCmd, QString arResult)
{
    arCmd.remove('\r');
    arCmd.remove('\n');
    if (arCmd != lineEditCmd->text())
        return;
    arResult.remove('\r');
    arResult.replace('\n', ' ');
    lineEditResult->setText(arResult);
}
