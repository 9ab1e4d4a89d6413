#ifndef TCCAMERACONTROLS_H
#define TCCAMERACONTROLS_H

#include <QString>
#include <QVariant>
#include <QWidget>
#include <vector>

#include "tcCameraBackend.h"

class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QTreeWidgetItemIterator;
class tcCamInterface;

// The form of the camera controls window.
struct Ui_tcCameraControls
{
    QGridLayout* gridLayout_2;
    QSplitter* splitter;
    QTreeWidget* treeWidgetAttrs;
    QWidget* layoutWidget;
    QGridLayout* gridLayout;
    QStackedWidget* stackedWidget;
    QWidget* pageBlank;
    QWidget* pageEdit;
    QLineEdit* lineEditValue;
    QWidget* pageBool;
    QPushButton* pushButtonValue;
    QWidget* pageCmd;
    QPushButton* pushButtonExe;
    QWidget* pageEnum;
    QComboBox* comboBoxValue;
    QPushButton* pushButtonGet;
    QPushButton* pushButtonSet;
    QGroupBox* groupBoxLimits;
    QLabel* label;
    QLabel* labelMin;
    QLabel* label_2;
    QLabel* labelMax;
    QLabel* label_3;
    QLabel* labelInc;
    QPushButton* pushButtonAcquire;
    QPushButton* pushButtonReport;
    QLabel* labelAttrType;
    QLineEdit* lineEditRes;

    void setupUi(QWidget* apForm);
};

// An expert window over every attribute of the open camera: a tree to browse them, an
// editor to read and write one, command execution, acquisition start and stop, and a
// text report of all attributes. Attribute writes need expert mode (setExpert).
class tcCameraControls : public QWidget
{
    Q_OBJECT
public:
    typedef tcCameraBackend::tcAttributeRecord tsAttribute;

    tcCameraControls(tcCamInterface* apCamera, QWidget* apParent = nullptr);
    ~tcCameraControls() override;

    // Enumerates the open camera's attributes and builds the tree; false without a camera
    // or when the enumeration fails: the reason goes into *apError when given, else to the log.
    bool enumerate(QString* apError = nullptr);
    void buildAttributeTree(std::vector<tsAttribute> avRecords, uint32_t anSession, const QString& arRoot,
                            uint32_t anVisibility);
    void refreshValues(QTreeWidgetItemIterator acIterator);
    QString attributeValueText(const tsAttribute& arRecord);
    void showEditor(const tsAttribute* apRecord);
    void showValue(const tsAttribute* apRecord, const QVariant& arValue);
    QVariant valueFromEditor(const tsAttribute* apRecord) const;

    // Writing attributes (Set, Execute) is allowed only in expert mode.
    void setExpert(bool abExpert);
    bool isExpert() const { return mbExpert; }
    uint32_t attributeCount() const { return uint32_t(mvAttributes.size()); }

    static QString typeName(int anType);
    static const char* const cpRoot;             // "CameraAttributes"
    static const uint32_t cnVisibility = 0x4000;

    Ui_tcCameraControls ui;

private slots:
    void on_pushButtonGet_clicked();
    void on_pushButtonSet_clicked();
    void on_pushButtonExe_clicked();
    void on_treeWidgetAttrs_currentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void on_pushButtonAcquire_clicked();
    void on_pushButtonReport_clicked();
    void on_treeWidgetAttrs_itemExpanded(QTreeWidgetItem* item);

private:
    int readStatus(const tsAttribute& arRecord, QVariant& arValue);
    QString valueText(const tsAttribute& arRecord, const QVariant& arValue);
    bool enumItems(const tsAttribute& arRecord, std::vector<tcCameraBackend::tcEnumItem>& arItems);
    int indexOf(QTreeWidgetItem* apItem) const;
    void reenumerate();
    void updateWriteButtons();
    const tsAttribute* currentAttr() const;

    tcCamInterface* mpCamera;
    std::vector<tsAttribute> mvAttributes;
    int mnCurrentAttr = -1;   // index of the selected attribute (-1: none)
    uint32_t mnEnumSession = 0;
    QString mcRoot;
    uint32_t mnVisibility = cnVisibility;
    bool mbExpert = false;
};

#endif // TCCAMERACONTROLS_H
