/*
 * Collects log lines and shows them in a capped list. The logging slots lead to LogMessage(const
 * tcLogMsg&), which formats the line, appends it to mvPending and starts a single-shot timer;
 * addPending then trims the list and moves the waiting lines in. Lines therefore live in two
 * places, and Clear, text and trimToMax deal with both. The constructor must build the form before
 * it connects slots by name and loads the settings. There is no lock around mvPending, so the
 * slots have to run in the widget's own thread.
 */
#include "tcLogWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDebug>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "tcSettings.h"
#include "tnFonts.h"
#include "tnWidgetStyle.h"

namespace
{
    const int cnDefaultMax = 2000;
}

tcLogWidget::tcLogWidget(QWidget* apParent, bool abEcho, Qt::WindowFlags aeFlags)
    : QWidget(apParent, aeFlags)
    , mbAutoScroll(true)
    , mnMaxEntries(cnDefaultMax)
    , mbEcho(abEcho)
    , mpBatchTimer(new QTimer(this))
{
    mpBatchTimer->setSingleShot(true);
    mpBatchTimer->setInterval(cnBatchIntervalMs);
    connect(mpBatchTimer, &QTimer::timeout, this, &tcLogWidget::addPending);
    qRegisterMetaType<tcLogMsg>("tcLogMsg");
    setObjectName(QStringLiteral("Log Window"));
    buildForm();
    // Finds the children by object name, so the names given in buildForm must match the slots:
    // "PauseButton" and clicked lead to on_PauseButton_clicked. Renaming one side drops the
    // connection.
    QMetaObject::connectSlotsByName(this);
    tpSettings lpSettings = getSettings();
    // Comes after the connections: a stored true switches the check box on, and its toggled signal
    // is what leads to setStayOnTop.
    LoadSettings(*lpSettings);
}

tcLogWidget::~tcLogWidget()
{
    tpSettings lpSettings = getSettings();
    // The child widgets still exist here; the QWidget base destructor deletes them later, so the
    // check box can be read.
    SaveSettings(*lpSettings);
}

void tcLogWidget::buildForm()
{
    resize(690, 274);
    mpList = new QListWidget(this);
    mpList->setObjectName(QStringLiteral("listWidget"));
    mpList->setFont(tnFonts::fixedPitchFont(QStringLiteral("Courier"), 9));
    mpList->setAlternatingRowColors(true);
    mpList->setUniformItemSizes(true);

    mpClear = new QPushButton(this);
    mpClear->setObjectName(QStringLiteral("ClearButton"));
    mpMaxLabel = new QLabel(this);
    mpMaxLabel->setObjectName(QStringLiteral("label"));
    mpMaxEntries = new QSpinBox(this);
    mpMaxEntries->setObjectName(QStringLiteral("MaxEntries"));
    // The range has to come before the value: a new spin box ends at 99 and would cut 2000 down.
    mpMaxEntries->setRange(100, 10000);
    mpMaxEntries->setSingleStep(100);
    mpMaxEntries->setValue(cnDefaultMax);
    mpMaxLabel->setBuddy(mpMaxEntries);
    mpStayOnTop = new QCheckBox(this);
    mpStayOnTop->setObjectName(QStringLiteral("mpStayOnTop"));
    mpPause = new QPushButton(this);
    mpPause->setObjectName(QStringLiteral("PauseButton"));
    mpPause->setCheckable(true);
    mpCopy = new QPushButton(this);
    mpCopy->setObjectName(QStringLiteral("CopyButton"));
    mpSave = new QPushButton(this);
    mpSave->setObjectName(QStringLiteral("SaveButton"));

    QHBoxLayout* lpButtons = new QHBoxLayout();
    for (QWidget* lpWidget : { static_cast<QWidget*>(mpClear), static_cast<QWidget*>(mpMaxLabel), static_cast<QWidget*>(mpMaxEntries),
                               static_cast<QWidget*>(mpStayOnTop), static_cast<QWidget*>(mpPause), static_cast<QWidget*>(mpCopy),
                               static_cast<QWidget*>(mpSave) })
        lpButtons->addWidget(lpWidget);
    // Index 4 lies after Clear, the label, the spin box and the check box, so Pause, Copy and Save
    // move to the right edge.
    lpButtons->insertStretch(4);
    QVBoxLayout* lpLayout = new QVBoxLayout(this);
    lpLayout->addWidget(mpList);
    lpLayout->addLayout(lpButtons);
    retranslate();
}

void tcLogWidget::retranslate()
{
    setWindowTitle(tr("Log"));
    mpClear->setText(tr("Clear"));
    mpMaxLabel->setText(tr("Max Entries"));
    mpMaxEntries->setToolTip(tr("Set the maximum number of lines of history to keep"));
    mpStayOnTop->setText(tr("Stay on top"));
    mpPause->setText(tr("Pause"));
    mpCopy->setText(tr("Copy"));
    mpSave->setText(tr("Save"));
}

QString tcLogWidget::settingsKey() const
{
    return QStringLiteral("%1/%2").arg(objectName(), QStringLiteral("StayOnTop"));
}

bool tcLogWidget::LoadSettings(QSettings& arSettings)
{
    mpStayOnTop->setChecked(arSettings.value(settingsKey(), false).toBool());
    return true;
}

bool tcLogWidget::SaveSettings(QSettings& arSettings)
{
    arSettings.setValue(settingsKey(), mpStayOnTop->isChecked());
    return true;
}

void tcLogWidget::LogMessage(const QString& arText)
{
    logTyped(tcLogEvent::eDebug, arText);
}

void tcLogWidget::LogJournal(const QString& arText)
{
    logTyped(tcLogEvent::eJournal, arText);
}

void tcLogWidget::LogError(const QString& arText)
{
    logTyped(tcLogEvent::eError, arText);
}

void tcLogWidget::LogEvent(const QString& arText)
{
    logTyped(tcLogEvent::eEvent, arText);
}

void tcLogWidget::LogMessage(tcLogEvent::teEventLogType aeType, const QString& arText)
{
    logTyped(aeType, arText);
}

void tcLogWidget::logTyped(int anType, const QString& arText)
{
    // sender is null when the method was called directly and not through a signal; such lines
    // carry "Logger".
    QObject* lpSender = sender();
    LogMessage(tcLogMsg::make(anType, arText, lpSender ? lpSender->objectName() : QStringLiteral("Logger")));
}

void tcLogWidget::LogMessage(const tcLogMsg& arMsg)
{
    mvPending.append(arMsg.line());
    if (mbEcho)
        qInfo() << arMsg.line(true);
    // More than the cap in one batch: the oldest would be trimmed right after insertion.
    if (mvPending.size() > mnMaxEntries)
        mvPending.removeFirst();
    // A running timer is left alone. Restarting it for each line would put the batch off as long
    // as lines keep coming.
    if (!mpBatchTimer->isActive())
        mpBatchTimer->start();
}

void tcLogWidget::addPending()
{
    if (mvPending.isEmpty())
        return;
    while (mvPending.size() > mnMaxEntries)
        mvPending.removeFirst();
    // Room for the batch is made at the top in one removal, then the batch goes in at once.
    const int lnRemove = qMin(mpList->count(), mpList->count() + mvPending.size() - mnMaxEntries);
    // With 1990 rows, 30 waiting lines and a cap of 2000, 20 rows go and the list ends at 2000. A
    // negative value means there is still room.
    if (lnRemove > 0)
        mpList->model()->removeRows(0, lnRemove);
    mpList->addItems(mvPending);
    mvPending.clear();
    // Pause stops just the scrolling; rows are still added and trimmed.
    if (mbAutoScroll)
        mpList->scrollToBottom();
}

QString tcLogWidget::text() const
{
    // The list as it will be once the waiting lines are in: its oldest rows make room for them.
    const int lnFirst = qMax(0, mpList->count() + mvPending.size() - mnMaxEntries);
    QString lcText;
    for (int lnRow = lnFirst; lnRow < mpList->count(); ++lnRow)
    {
        lcText += mpList->item(lnRow)->text();
        lcText += QLatin1Char('\n');
    }
    for (const QString& lcLine : mvPending)
    {
        lcText += lcLine;
        lcText += QLatin1Char('\n');
    }
    return lcText;
}

// Both stores are cut to the cap separately, so together they may exceed it until addPending makes
// room.
void tcLogWidget::trimToMax()
{
    if (mpList->count() > mnMaxEntries)
        mpList->model()->removeRows(0, mpList->count() - mnMaxEntries);
    while (mvPending.size() > mnMaxEntries)
        mvPending.removeFirst();
}

void tcLogWidget::on_ClearButton_clicked()
{
    // Without this the waiting lines would show up after the list was cleared. A timer still
    // running finds nothing to add.
    mvPending.clear();
    mpList->clear();
}

void tcLogWidget::on_PauseButton_clicked()
{
    mbAutoScroll = !mpPause->isChecked();
}

void tcLogWidget::on_CopyButton_clicked()
{
    QApplication::clipboard()->setText(text());
}

void tcLogWidget::on_SaveButton_clicked()
{
    const QString lcName = QFileDialog::getSaveFileName(this, tr("Save log to file"), QString(), tr("Text Files (*.txt *.log)"));
    if (lcName.isEmpty())
        return;
    // QSaveFile writes to a temporary file and replaces the target in commit, so a failed save
    // leaves an existing file as it was. commit also reports earlier write errors, hence the
    // result of write is not checked.
    QSaveFile lcFile(lcName);
    if (lcFile.open(QIODevice::WriteOnly | QIODevice::Text))
    {
        // The text is taken after the dialog has closed, so lines that came meanwhile are saved
        // too.
        lcFile.write(text().toUtf8());
        if (lcFile.commit())
            return;
    }
    const QString lcError = lcFile.errorString();
    qWarning() << "tcLogWidget: unable to save the log to" << lcName << lcError;
    QMessageBox::warning(this, tr("Save log to file"), tr("Unable to save the log to %1:\n%2").arg(lcName, lcError));
}

void tcLogWidget::on_MaxEntries_valueChanged(int anValue)
{
    mnMaxEntries = anValue;
    trimToMax();
}

void tcLogWidget::on_mpStayOnTop_toggled(bool abOn)
{
    tnWidgetStyle::setStayOnTop(this, abOn);
}

void tcLogWidget::closeEvent(QCloseEvent* apEvent)
{
    hide();
    apEvent->accept();
}

void tcLogWidget::changeEvent(QEvent* apEvent)
{
    if (apEvent->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(apEvent);
}
