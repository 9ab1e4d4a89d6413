/*
 * Lets the operator choose between live data, recording to a file and playing a file back, and
 * holds the playback options. The mode buttons emit a request with a file name; labels and enabled
 * states follow when setMode is called with the resulting mode. Fast and Loop are announced by
 * signals, while beam position, XS and speed wait to be read. readSettings and writeSettings use
 * the same keys, within whatever settings group the caller has opened.
 */
#include "tcPlaybackControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "tcSettings.h"
#include "tnWidgetStyle.h"

namespace
{
    const char* const cpRedLabel = "QLabel { color : red; }";
    const char* const cpGreenLabel = "QLabel { color : green; }";
}

tcPlaybackControls::tcPlaybackControls(QWidget* apParent) : QWidget(apParent)
{
    // Lets the mode travel as an argument through queued connections, for instance to a receiver
    // in another thread.
    qRegisterMetaType<tnSystem::teOTGMode>("tnSystem::teOTGMode");
    buildForm();
    setWindowTitle(tr("%1 - OTG Playback Controls").arg(QApplication::applicationDisplayName()));
    // clicked comes from the user and not from setChecked, so setMode and readSettings can change
    // the boxes without sending requests.
    connect(mpNormal, &QPushButton::clicked, this, &tcPlaybackControls::slot_pushButtonOTGNormal);
    connect(mpRecord, &QPushButton::clicked, this, &tcPlaybackControls::slot_pushButtonOTGRecord);
    connect(mpPlayback, &QPushButton::clicked, this, &tcPlaybackControls::slot_pushButtonOTGPlayback);
    connect(mpFast, &QCheckBox::clicked, this, &tcPlaybackControls::slot_checkBoxFastPlayback);
    connect(mpLoop, &QCheckBox::clicked, this, &tcPlaybackControls::slot_checkBoxLoopPlayback);
    connect(mpStayOnTop, &QCheckBox::clicked, this, &tcPlaybackControls::slot_checkBoxStayOnTop);
}

QDoubleSpinBox* tcPlaybackControls::makeMmBox(const QString& arName)
{
    QDoubleSpinBox* lpBox = new QDoubleSpinBox(mpGroup);
    lpBox->setObjectName(arName);
    // Has to come before any limit or value: a spin box rounds to its current decimals, two by
    // default, which would turn the XS minimum of 0.001 into 0.
    lpBox->setDecimals(5);
    lpBox->setSuffix(QStringLiteral(" mm"));
    return lpBox;
}

void tcPlaybackControls::buildForm()
{
    setObjectName(QStringLiteral("tcPlaybackControls"));
    resize(533, 109);
    mpStayOnTop = new QCheckBox(tr("Stay on top"), this);
    mpStayOnTop->setObjectName(QStringLiteral("checkBoxStayOnTop"));
    mpStayOnTop->setLayoutDirection(Qt::RightToLeft);
    mpGroup = new QGroupBox(tr("OTG Record / Playback"), this);
    mpGroup->setObjectName(QStringLiteral("groupBoxOTGLogGroup"));
    // Unchecking the group disables the controls inside it. Stay on top lies outside and remains
    // usable.
    mpGroup->setCheckable(true);
    mpNormal = new QPushButton(tr("Normal"), mpGroup);
    mpNormal->setObjectName(QStringLiteral("pushButtonOTGNormal"));
    mpRecord = new QPushButton(tr("Record OTG"), mpGroup);
    mpRecord->setObjectName(QStringLiteral("pushButtonOTGRecord"));
    mpPlayback = new QPushButton(tr("Playback OTG"), mpGroup);
    mpPlayback->setObjectName(QStringLiteral("pushButtonOTGPlayback"));
    // Being checkable, the button flips on a click, before a file is chosen; setMode then sets it
    // to match the mode.
    mpPlayback->setCheckable(true);
    mpLoop = new QCheckBox(tr("Loop"), mpGroup);
    mpLoop->setObjectName(QStringLiteral("checkBoxLoop"));
    mpFast = new QCheckBox(tr("Fast"), mpGroup);
    mpFast->setObjectName(QStringLiteral("checkBoxFastPlayback"));
    QLabel* lpXsLabel = new QLabel(tr("XS"), mpGroup);
    lpXsLabel->setObjectName(QStringLiteral("label_23"));
    lpXsLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    mpXS = makeMmBox(QStringLiteral("doubleSpinBoxXS"));
    // Keeps the XS value above zero, whatever is typed or loaded.
    mpXS->setMinimum(0.001);
    mpXS->setValue(1.0);
    mpXS->setToolTip(tr("Set the XS value for playback when no XS is avilable"));
    QLabel* lpXLabel = new QLabel(tr("Beam X:"), mpGroup);
    lpXLabel->setObjectName(QStringLiteral("label_22"));
    QLabel* lpYLabel = new QLabel(tr("Beam Y:"), mpGroup);
    lpYLabel->setObjectName(QStringLiteral("label_19"));
    mpBeamX = makeMmBox(QStringLiteral("doubleSpinBoxBeamX"));
    mpBeamY = makeMmBox(QStringLiteral("doubleSpinBoxBeamY"));
    mpFileLabel = new QLabel(QStringLiteral("filename"), mpGroup);
    mpFileLabel->setObjectName(QStringLiteral("labelOTGLogFile"));
    mpModeLabel = new QLabel(mpGroup);
    mpModeLabel->setObjectName(QStringLiteral("labelOTGLogMode"));
    QFont lcBold = mpModeLabel->font();
    lcBold.setBold(true);
    mpModeLabel->setFont(lcBold);

    QGridLayout* lpGrid = new QGridLayout(mpGroup);
    lpGrid->addWidget(mpNormal, 0, 0);
    lpGrid->addWidget(mpRecord, 0, 1);
    lpGrid->addWidget(mpPlayback, 0, 2);
    lpGrid->addWidget(mpLoop, 0, 3);
    lpGrid->addWidget(mpFast, 0, 4);
    lpGrid->addWidget(lpXsLabel, 0, 5);
    lpGrid->addWidget(mpXS, 0, 6);
    lpGrid->addWidget(lpXLabel, 1, 0);
    lpGrid->addWidget(mpBeamX, 1, 1);
    lpGrid->addWidget(lpYLabel, 1, 2);
    lpGrid->addWidget(mpBeamY, 1, 3);
    lpGrid->addWidget(mpModeLabel, 1, 4, 1, 3);
    lpGrid->addWidget(mpFileLabel, 2, 0, 1, 7);
    QVBoxLayout* lpLayout = new QVBoxLayout(this);
    lpLayout->addWidget(mpStayOnTop);
    lpLayout->addWidget(mpGroup);
}

void tcPlaybackControls::slot_pushButtonOTGNormal()
{
    emit sig_setOTGRecPlaybackMode(tnSystem::eOTGLive, QString());
}

void tcPlaybackControls::slot_pushButtonOTGRecord()
{
    const QString lcFile = QFileDialog::getSaveFileName(this, tr("Select OTG record file"), QString(), tr("otg files (*.otg)"));
    // Cancelling still sends a request, for live data, so a click on Record never ends without
    // one.
    if (lcFile.isEmpty())
        emit sig_setOTGRecPlaybackMode(tnSystem::eOTGLive, QString());
    else
        emit sig_setOTGRecPlaybackMode(tnSystem::eOTGRecord, lcFile);
}

void tcPlaybackControls::slot_pushButtonOTGPlayback()
{
    // The file played last is where the dialog opens.
    const QString lcLast = getSettings()->value(QStringLiteral("playbackFile"), QString()).toString();
    const QString lcFile = QFileDialog::getOpenFileName(this, tr("Select OTG playback file"), lcLast, tr("otg files (*.otg)"));
    if (lcFile.isEmpty())
    {
        // A cancelled choice returns the system to live data.
        emit sig_setOTGRecPlaybackMode(tnSystem::eOTGLive, QString());
        return;
    }
    emit sig_setOTGRecPlaybackMode(tnSystem::eOTGPlayback, lcFile);
    // Reached only with a chosen file, so cancelling keeps the earlier one.
    getSettings()->setValue(QStringLiteral("playbackFile"), lcFile);
}

void tcPlaybackControls::slot_checkBoxFastPlayback(bool abOn)
{
    emit sig_fastPlayback(abOn);
}

void tcPlaybackControls::slot_checkBoxLoopPlayback(bool abOn)
{
    emit sig_loopPlayback(abOn);
}

void tcPlaybackControls::slot_checkBoxStayOnTop(bool abOn)
{
    tnWidgetStyle::setStayOnTop(this, abOn);
}

void tcPlaybackControls::setMode(int anMode, const QString& arFileName)
{
    // An unknown mode leaves the window as it is.
    if (anMode < 0 || anMode > 3)
        return;
    // Recording and playback can be started from mode 0 alone. From the other modes the way back
    // is Normal, which stays enabled.
    const bool lbIdle = anMode == 0;
    mpPlayback->setChecked(anMode == 2);
    mpRecord->setEnabled(lbIdle);
    mpPlayback->setEnabled(lbIdle);
    mpNormal->setEnabled(true);
    switch (anMode)
    {
    case 1:
        mpModeLabel->setStyleSheet(QString::fromLatin1(cpRedLabel));
        mpFileLabel->setText(arFileName);
        break;
    case 2:
        mpModeLabel->setStyleSheet(QString::fromLatin1(cpGreenLabel));
        mpFileLabel->setText(arFileName);
        break;
    default:
        // Modes 0 and 3 wipe the mode text, so setModeText has to be called after setMode for a
        // text to show in them. Modes 1 and 2 keep the text and change its colour.
        mpModeLabel->clear();
        mpFileLabel->clear();
        break;
    }
    // Clears the tick without sig_loopPlayback, since setChecked does not emit clicked. Mode 0
    // merely disables the box and keeps the tick.
    if (anMode == 3)
        mpLoop->setChecked(false);
    mpLoop->setEnabled(anMode == 2);
    // isPlaybackActive needs the group checked as well as the button. The other modes leave the
    // group's tick alone.
    if (anMode == 2)
        mpGroup->setChecked(true);
    for (QDoubleSpinBox* lpBox : { mpBeamX, mpBeamY, mpXS })
        lpBox->setEnabled(anMode == 2);
}

void tcPlaybackControls::setModeText(const QString& arText)
{
    mpModeLabel->setText(arText);
}

void tcPlaybackControls::setRecordPlaybackEnabled(bool abEnabled)
{
    mpGroup->setEnabled(abEnabled);
}

void tcPlaybackControls::setRecordPlaybackChecked(bool abChecked)
{
    mpGroup->setChecked(abChecked);
}

double tcPlaybackControls::beamX() const
{
    return mpBeamX->value();
}

double tcPlaybackControls::beamY() const
{
    return mpBeamY->value();
}

double tcPlaybackControls::playbackXS() const
{
    return mpXS->value();
}

int tcPlaybackControls::playbackSpeed() const
{
    // The factor is 5 with Fast ticked and 1 otherwise, in any mode.
    return mpFast->isChecked() ? 5 : 1;
}

bool tcPlaybackControls::isPlaybackActive() const
{
    return mpGroup->isChecked() && mpPlayback->isChecked();
}

void tcPlaybackControls::readSettings(QSettings& arSettings, bool abRestoreGroup)
{
    qDebug() << "tcPlaybackControls::readSettings" << "group" << arSettings.group();
    mpBeamX->setValue(arSettings.value(QStringLiteral("playbackXPos"), 0.0).toDouble());
    mpBeamY->setValue(arSettings.value(QStringLiteral("playbackYPos"), 0.0).toDouble());
    // With nothing stored, the default 0.0 is raised to the box's minimum, so XS becomes 0.001 and
    // not the 1.0 set in buildForm.
    mpXS->setValue(arSettings.value(QStringLiteral("playbackXS"), 0.0).toDouble());
    // Fast and Loop show what is stored in any mode, so that they are written back as they
    // were; they take effect once expert mode is on (applyOptions).
    mpFast->setChecked(arSettings.value(QStringLiteral("FastPlayback"), false).toBool());
    mpLoop->setChecked(arSettings.value(QStringLiteral("Loop"), false).toBool());
    // Stopping here leaves the group's tick as it was and sends no signals; the caller can
    // announce the options later with applyOptions.
    if (!abRestoreGroup)
        return;
    mpGroup->setChecked(arSettings.value(QStringLiteral("OTGLogGroup"), false).toBool());
    applyOptions();
}

void tcPlaybackControls::applyOptions()
{
    emit sig_fastPlayback(mpFast->isChecked());
    emit sig_loopPlayback(mpLoop->isChecked());
}

void tcPlaybackControls::writeSettings(QSettings& arSettings)
{
    qDebug() << "tcPlaybackControls::writeSettings" << "group" << arSettings.group();
    // The box has already rounded the value to five decimals: 1.234567 is stored as 1.23457.
    arSettings.setValue(QStringLiteral("playbackXPos"), mpBeamX->value());
    arSettings.setValue(QStringLiteral("playbackYPos"), mpBeamY->value());
    arSettings.setValue(QStringLiteral("playbackXS"), mpXS->value());
    arSettings.setValue(QStringLiteral("OTGLogGroup"), mpGroup->isChecked());
    arSettings.setValue(QStringLiteral("FastPlayback"), mpFast->isChecked());
    arSettings.setValue(QStringLiteral("Loop"), mpLoop->isChecked());
}
