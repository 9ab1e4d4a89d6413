/*
 * Declares a window that sends mode requests out as signals and displays the mode it is told. An
 * answer takes two calls, setMode for the controls and then setModeText for the wording. Beam
 * position, XS and speed have no change signals here, so users of the window read them when
 * needed.
 */
#ifndef TCPLAYBACKCONTROLS_H
#define TCPLAYBACKCONTROLS_H

#include <QSettings>
#include <QWidget>

#include "tnSystem.h"

class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;

// Tool window for recording the OTG data stream to a file and playing a recorded file back
// in its place. It only asks for a mode; the main window answers with setMode.
class tcPlaybackControls : public QWidget
{
    Q_OBJECT
public:
    explicit tcPlaybackControls(QWidget* apParent = nullptr);

    // Accepts 0 to 3, where 0 is idle and 2 is playback, and ignores other numbers. The file name
    // is shown in modes 1 and 2.
    void setMode(int anMode, const QString& arFileName);
    void setModeText(const QString& arText);
    void setRecordPlaybackEnabled(bool abEnabled);
    void setRecordPlaybackChecked(bool abChecked);
    double beamX() const;
    double beamY() const;
    double playbackXS() const;
    int playbackSpeed() const;
    bool isPlaybackActive() const;
    // With abRestoreGroup false, the group's tick is not loaded and the options are not announced.
    void readSettings(QSettings& arSettings, bool abRestoreGroup);
    // Announces Fast and Loop as they are shown (sig_fastPlayback, sig_loopPlayback).
    void applyOptions();
    void writeSettings(QSettings& arSettings);

    QGroupBox* group() const { return mpGroup; }
    QPushButton* normalButton() const { return mpNormal; }
    QPushButton* recordButton() const { return mpRecord; }
    QPushButton* playbackButton() const { return mpPlayback; }
    QCheckBox* loopBox() const { return mpLoop; }
    QCheckBox* fastBox() const { return mpFast; }
    QCheckBox* stayOnTopBox() const { return mpStayOnTop; }
    QDoubleSpinBox* xsBox() const { return mpXS; }
    QDoubleSpinBox* beamXBox() const { return mpBeamX; }
    QDoubleSpinBox* beamYBox() const { return mpBeamY; }
    QLabel* fileLabel() const { return mpFileLabel; }
    QLabel* modeLabel() const { return mpModeLabel; }

signals:
    // The file name is empty when live data is requested.
    void sig_setOTGRecPlaybackMode(tnSystem::teOTGMode aeMode, QString arFilename);
    // Sent on a click and by applyOptions, not when code changes the box.
    void sig_fastPlayback(bool abFast);
    void sig_loopPlayback(bool abLoop);

public slots:
    void slot_pushButtonOTGNormal();
    void slot_pushButtonOTGRecord();
    void slot_pushButtonOTGPlayback();
    void slot_checkBoxFastPlayback(bool abOn);
    void slot_checkBoxLoopPlayback(bool abOn);
    void slot_checkBoxStayOnTop(bool abOn);

private:
    void buildForm();
    QDoubleSpinBox* makeMmBox(const QString& arName);

    // These have no initial values: buildForm creates them and has to run before any other member
    // uses them. Their Qt parents delete them.
    QCheckBox* mpStayOnTop;
    QGroupBox* mpGroup;
    QPushButton* mpNormal;
    QPushButton* mpRecord;
    QPushButton* mpPlayback;
    QCheckBox* mpLoop;
    QCheckBox* mpFast;
    QDoubleSpinBox* mpXS;
    QDoubleSpinBox* mpBeamX;
    QDoubleSpinBox* mpBeamY;
    QLabel* mpFileLabel;
    QLabel* mpModeLabel;
};

#endif // TCPLAYBACKCONTROLS_H
