#ifndef TCSELECTCUVETTEDLG_H
#define TCSELECTCUVETTEDLG_H

#include <QDialog>

#include "tcCuvetteType.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

// Before a refractive-index run the operator confirms which cuvette is in the holder, or
// picks another one of the cuvette file. A dialog whose file is missing ends Rejected
// without being shown.
class tcSelectCuvetteDlg : public QDialog
{
    Q_OBJECT
public:
    tcSelectCuvetteDlg(const QString& arPath, const QString& arCuvetteId, QWidget* apParent = nullptr);

    QString cuvetteId() const;
    tpCuvetteType cuvetteType() const;
    void loadCuvettes(const QString& arPath);

    int exec() override;
    // True when the cuvette file could not be read (the dialog then ends Rejected unseen);
    // a rejection without it is the operator's own (Escape or the window closed).
    bool loadFailed() const { return mbFailed; }

    QComboBox* comboBox() const { return mpCombo; }
    QCheckBox* checkBox() const { return mpCorrect; }
    QPushButton* continueButton() const { return mpContinue; }

public slots:
    void slot_pushbuttonContinue();
    void slot_pushbuttonModify();

private:
    void buildForm();
    void fail(const QString& arTitle, const QString& arText);

    QLabel* mpCaption;
    QLabel* mpCurrent;
    QComboBox* mpCombo;
    QCheckBox* mpCorrect;
    QPushButton* mpContinue;
    bool mbFailed;
};

#endif // TCSELECTCUVETTEDLG_H
