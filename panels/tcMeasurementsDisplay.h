#ifndef TCMEASUREMENTSDISPLAY_H
#define TCMEASUREMENTSDISPLAY_H

#include <QMap>
#include <QPalette>
#include <QPointer>
#include <QWidget>

#include "tcDebugSource.h"

class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// The measurement strip: the Start/Cancel button, the temperature read-out and the results
// widget of the active controller. Start is enabled only while every component that voted
// last voted true; while a run is in progress the button stays enabled as Cancel.
class tcMeasurementsDisplay : public QWidget, public tcDebugSource
{
    Q_OBJECT
public:
    explicit tcMeasurementsDisplay(QWidget* apParent = nullptr);
    ~tcMeasurementsDisplay() override;

    void enableStartButton(QObject* apSource, bool abVote);
    void setStartEnabled(bool abEnabled);
    void setMode(int anMode);
    void setResultsWidget(QWidget* apWidget);
    void setTemp(const QString& arText, const QPalette& arPalette);
    void setTempLabel(const QString& arText);
    void clearTemp();
    void setTempEnabled(bool abEnabled);

    int mode() const;
    QPushButton* startButton() const { return mpStart; }
    QWidget* resultsWidget() const { return mpResultsWidget; }
    int voteCount() const { return mcStartVotes.size(); }

signals:
    void sig_start();
    void sig_stop();

public slots:
    void measureStart();
    void measureComplete();
    void slot_startButtonClicked();

private:
    void buildForm();
    bool votesAllowStart(bool abNewVote);
    void applyButtonState(bool abStartAllowed);

    QString mcStartText;
    QString mcCancelText;
    QGroupBox* mpGroup;
    QHBoxLayout* mpGroupLayout;
    QLabel* mpTempLabel;
    QLineEdit* mpTemp;
    QPushButton* mpStart;
    QLabel* mpFiller;
    QMap<QObject*, bool> mcStartVotes;
    QPointer<QWidget> mpResultsWidget;
};

#endif // TCMEASUREMENTSDISPLAY_H
