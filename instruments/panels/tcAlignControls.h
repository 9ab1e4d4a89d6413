#ifndef TCALIGNCONTROLS_H
#define TCALIGNCONTROLS_H

#include <QImage>
#include <QList>
#include <QPointF>
#include <QWidget>

#include "tcDebugSource.h"
#include "tcSettings.h"
#include "tpDataOtg.h"

class QAbstractButton;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;
class tcCamInterface;
class tcImageFrame;
class tcLightingIface;
class tcXYCtrlInterface;

// The form of the alignment panel.
struct Ui_tcAlignControls
{
    QGroupBox* groupBoxCamera;
    QPushButton* pushButtonCamControls;
    QPushButton* pushButtonPause;
    QGroupBox* groupBox_4;
    QLabel* label_15;
    QPushButton* mirrorHorizPB;
    QLabel* label_16;
    QPushButton* mirrorVertPB;
    QGroupBox* groupBoxCamFake;
    QPushButton* pushButtonLoadImage;
    QGroupBox* groupBox_brightness;
    QToolButton* toolButton_brightnessUp;
    QToolButton* toolButton_brightnessDn;
    QSlider* verticalSlider_brightness;
    QLineEdit* lineEdit_brightness;
    QGroupBox* groupBoxAlignment;
    QWidget* widgetXYControls;
    QToolButton* toolButtonUp;
    QToolButton* toolButtonLeft;
    QToolButton* toolButtonHome;
    QToolButton* toolButtonRight;
    QToolButton* toolButtonDown;
    QDoubleSpinBox* doubleSpinBoxMmPS;
    QPushButton* pushButtonLocateCenter;
    QDoubleSpinBox* doubleSpinBoxXPos;
    QDoubleSpinBox* doubleSpinBoxYPos;
    QPushButton* pushButtonXYDebug;
    QToolButton* toolButtonAlignOn;
    QToolButton* toolButtonLaserOn;

    void setupUi(QWidget* apForm);
};

// The panel beside the image view with which the operator aligns the sample: jogs and
// homes the stage (buttons, arrow keys, typed positions), shows the stage position in the
// panel's own orientation, asks the view for the lens centre, switches the gauge's lasers,
// mirrors and pauses the camera image and, in expert mode, sets the lighting brightness.
class tcAlignControls : public QWidget, public tcDebugSource
{
    Q_OBJECT
public:
    explicit tcAlignControls(QWidget* apParent = nullptr);
    ~tcAlignControls() override;

    void setXYInterface(tcXYCtrlInterface* apXY);
    void setImageFrame(tcImageFrame* apFrame);
    void setCamera(tcCamInterface* apCamera);
    void setLightingInterface(tcLightingIface* apLighting);
    void setBrightness(bool abVisible, int anBrightness);
    void setExpert(bool abExpert);
    bool setupOrientation(const QString& arXyMappingFile);
    void loadSettings(tpSettings apSettings);
    void saveSettings(tpSettings apSettings);
    void onCameraConnected(bool abConnected);
    void onOtgData(tpDataOtg apData);
    bool isLiveImageEnabled() const;
    QPointF position() const;
    QPointF mapPosition(QPointF acPos) const;
    void keyPressEvent(QKeyEvent* apEvent) override;

    int jogMultiplier() const { return mnJogMultiplier; }
    // The two rows of the orientation: weights of stage X and Y, and the sign.
    const double* horizontalRow() const { return mvHorizontal; }
    const double* verticalRow() const { return mvVertical; }
    QImage testImage() const { return mcTestImage; }

    Ui_tcAlignControls ui;

signals:
    void EnableAlignment(bool abOn);
    void EnableSLED(bool abOn);
    void sig_lightingCtrlBrightness_set(int anBrightness);
    // A control that cannot act says why (the camera controls without an open camera).
    void sig_flashError(QString arMsg);

public slots:
    QPointF onXYPosition(QPointF anPos);

protected slots:
    void jogXYUp();
    void jogXYDown();
    void jogXYLeft();
    void jogXYRight();
    void goHome();
    void onXPosChanged();
    void onYPosChanged();
    void on_pushButtonXYDebug_clicked();
    void on_mirrorHorizPB_clicked(bool abOn);
    void on_mirrorVertPB_clicked(bool abOn);
    void on_pushButtonLocateCenter_clicked(bool abChecked);
    void slot_toolButton_brightnessUp();
    void slot_toolButton_brightnessDn();
    void slot_verticalSlider_brightness_valueChanged(int n);

protected:
    void resizeEvent(QResizeEvent* apEvent) override;

private:
    enum teJog { eJogNone, eJogXMinus, eJogXPlus, eJogYMinus, eJogYPlus };

    void jog(teJog aeJog);
    bool jogMoves(teJog aeJog) const;
    void updateJogButtons();
    void updatePositionRanges();
    void wire(QToolButton* apButton, teJog aeJog);
    float jogDistance() const;

    tcXYCtrlInterface* mpXY = nullptr;
    tcCamInterface* mpCamera = nullptr;
    tcImageFrame* mpFrame = nullptr;
    tcLightingIface* mpLighting = nullptr;
    int mnJogMultiplier = 1;
    double mvHorizontal[3] = {0.0, 0.0, 1.0};
    double mvVertical[3] = {0.0, 0.0, 1.0};
    QImage mcTestImage;
    bool mbExpert = false;
    bool mbOriented = false;
    bool mbXBoxMovesStageX = true;   // doubleSpinBoxXPos drives stage X (else stage Y)
    bool mbYBoxMovesStageY = true;   // doubleSpinBoxYPos drives stage Y (else stage X)
    QList<QMetaObject::Connection> mvWiring;
    QMetaObject::Connection mcCamControlsConnection;
    QList<QPair<QToolButton*, teJog>> mvButtonJogs;
};

#endif // TCALIGNCONTROLS_H
