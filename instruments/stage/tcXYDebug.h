#ifndef TCXYDEBUG_H
#define TCXYDEBUG_H

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class tcXYCtrlInterface;

// A small window in which an expert types raw commands for the XY controllers and reads
// their replies. The command history is kept in the settings ("tcXYDebug/commands").
class tcXYDebug : public QWidget
{
    Q_OBJECT
public:
    explicit tcXYDebug(tcXYCtrlInterface* apXY, QWidget* apParent = nullptr);
    ~tcXYDebug() override;

    QPushButton* pushButtonPeriodic;
    QLabel* label_3;
    QComboBox* comboBoxHistory;
    QLabel* label_4;
    QLineEdit* lineEditCmd;
    QLabel* label_5;
    QLineEdit* lineEditResult;

    static const char* const cpClearHistory;

protected slots:
    void on_lineEditCmd_returnPressed();
    void on_comboBoxHistory_activated(const QString& text);
    void on_pushButtonPeriodic_clicked(bool abCheck);
    void onIfResult(QString arCmd, QString arResult);

private:
    void buildForm();

    tcXYCtrlInterface* mpXY;
};

#endif // TCXYDEBUG_H
