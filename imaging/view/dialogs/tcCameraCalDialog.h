#ifndef TCCAMERACALDIALOG_H
#define TCCAMERACALDIALOG_H

#include <QDialog>
#include <QPointer>
#include <QVector>

#include "tcPlatformData.h"

class QLabel;
class QMenu;
class QPushButton;
class QTableWidget;
class tcAlignControls;
class tcImageFrame;

/// Calibrates the camera-to-stage mapping from three points: for each, the pixel chosen in the
/// image view's "Calibration" menu and the stage position the alignment panel shows. Apply
/// saves the pairs; Cancel or closing the window puts back the pairs found on opening.
class tcCameraCalDialog : public QDialog
{
    Q_OBJECT
public:
    tcCameraCalDialog(tcImageFrame* apFrame, tcAlignControls* apAlign, QWidget* apParent = nullptr);
    ~tcCameraCalDialog() override;

    QMenu* calibrationMenu() const { return mpMenu; }

    QLabel* label = nullptr;
    QTableWidget* tableWidget = nullptr;
    QLabel* label_2 = nullptr;
    QPushButton* pushButton_reset = nullptr;
    QPushButton* pushButton_apply = nullptr;
    QPushButton* pushButton_cancel = nullptr;

signals:
    void sig_cameraCal_closing();

public slots:
    void slot_apply();
    void slot_reset();
    void slot_cancel();
    void slot_spinBox_valueChanged(int value, bool isX);

protected:
    void closeEvent(QCloseEvent* apEvent) override;
    void showEvent(QShowEvent* apEvent) override;

private:
    void buildForm();
    void setPoint(int anRow);
    void writeRow(int anRow);
    void restoreOriginalPairs();

    QPointer<tcImageFrame> mpFrame;
    QPointer<tcAlignControls> mpAlign;
    QMenu* mpMenu = nullptr;
    QVector<CalPoint> mvOriginal;
    bool mbSettled = false; // applied or cancelled: closing keeps the pairs as they are
};

#endif // TCCAMERACALDIALOG_H
