#ifndef TCLOGWIDGET_H
#define TCLOGWIDGET_H

#include <QSettings>
#include <QStringList>
#include <QWidget>

#include "tcLogEvent.h"
#include "tcLogMsg.h"

class QCheckBox;
class QListWidget;
class QPushButton;
class QSpinBox;

// The log window: one line per status or debug message with sender, time and kind, capped
// in length, with pause, copy, save and stay-on-top. Every line is also passed on to the
// program's log (in full; the list shows at most 255 characters of a message) as it comes;
// the list takes the lines that came in one batch per paint interval, so a program that logs
// line by line costs the GUI thread one insertion, trim and scroll per interval, not per line.
class tcLogWidget : public QWidget
{
    Q_OBJECT
public:
    tcLogWidget(QWidget* apParent = nullptr, bool abEcho = true, Qt::WindowFlags aeFlags = Qt::WindowFlags());
    ~tcLogWidget() override;

    QListWidget* listWidget() const { return mpList; }
    int maxEntries() const { return mnMaxEntries; }
    bool autoScroll() const { return mbAutoScroll; }
    // Every line in list order, each followed by "\n" (what Copy and Save write); lines still
    // waiting for the next batch are included.
    QString text() const;
    // Milliseconds between two batches of lines into the list.
    static constexpr int cnBatchIntervalMs = 16;

public slots:
    void LogMessage(const QString& arText);
    void LogJournal(const QString& arText);
    void LogError(const QString& arText);
    void LogEvent(const QString& arText);
    void LogMessage(tcLogEvent::teEventLogType aeType, const QString& arText);
    void LogMessage(const tcLogMsg& arMsg);
    bool LoadSettings(QSettings& arSettings);
    bool SaveSettings(QSettings& arSettings);

private slots:
    void on_ClearButton_clicked();
    void on_PauseButton_clicked();
    void on_CopyButton_clicked();
    void on_SaveButton_clicked();
    void on_MaxEntries_valueChanged(int anValue);
    void on_mpStayOnTop_toggled(bool abOn);
    void addPending();

protected:
    void closeEvent(QCloseEvent* apEvent) override;
    void changeEvent(QEvent* apEvent) override;

private:
    void buildForm();
    void retranslate();
    void logTyped(int anType, const QString& arText);
    void trimToMax();
    QString settingsKey() const;

    QListWidget* mpList;
    QPushButton* mpClear;
    QSpinBox* mpMaxEntries;
    QCheckBox* mpStayOnTop;
    QPushButton* mpPause;
    QPushButton* mpCopy;
    QPushButton* mpSave;
    class QLabel* mpMaxLabel;
    bool mbAutoScroll;
    int mnMaxEntries;
    bool mbEcho;
    // Lines that came since the last batch, at most mnMaxEntries of them.
    QStringList mvPending;
    class QTimer* mpBatchTimer;
};

#endif // TCLOGWIDGET_H
