/*
 * Builds a page with a table of peaks, four read-only fields for the lens centre and the beam
 * position, and two groups of test controls. Peaks go into the table's model, while the positions
 * arrive as finished text and are shown unchanged. The page deletes its model itself; the widgets
 * belong to Qt's parent tree.
 */
#include "tcWidgetData.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "tcModelData.h"

tcWidgetData::tcWidgetData(QWidget* apParent)
    : QWidget(apParent), mpModel(new tcModelData(16)), mpTable(nullptr), mpLensCenterX(nullptr), mpLensCenterY(nullptr),
      mpBeamPosX(nullptr), mpBeamPosY(nullptr), mpGroupStepTest(nullptr), mpGroupOtgTest(nullptr)
{
    setObjectName(QStringLiteral("tcWidgetData"));
    setWindowTitle(tr("Data"));
    resize(1060, 700);
    QVBoxLayout* lpLayout = new QVBoxLayout(this);
    QHBoxLayout* lpTop = new QHBoxLayout();
    lpLayout->addLayout(lpTop, 1);

    mpTable = new QTableView(this);
    mpTable->setObjectName(QStringLiteral("tableViewData"));
    QSizePolicy lcPolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    lcPolicy.setVerticalStretch(1);
    mpTable->setSizePolicy(lcPolicy);
    mpTable->setModel(mpModel);
    mpTable->verticalHeader()->hide();
    const int lvWidths[] = { 60, 120, 120, 120 };
    for (int i = 0; i < 4; ++i)
        mpTable->setColumnWidth(i, lvWidths[i]);
    // The last column takes up the remaining width, whatever was set for it before.
    mpTable->horizontalHeader()->setStretchLastSection(true);
    lpTop->addWidget(mpTable, 1);

    QGridLayout* lpFields = new QGridLayout();
    mpLensCenterX = addField(lpFields, 0, tr("Lens Center X"), "lineEditLensCenterX");
    mpLensCenterY = addField(lpFields, 1, tr("Lens Center Y"), "lineEditLensCenterY");
    mpBeamPosX = addField(lpFields, 2, tr("Beam Position X"), "lineEditBeamPosX");
    mpBeamPosY = addField(lpFields, 3, tr("Beam Position Y"), "lineEditBeamPosY");
    // The empty row below the fields takes the spare height and keeps the four of them together at
    // the top.
    lpFields->setRowStretch(4, 1);
    lpTop->addLayout(lpFields);
    buildTestGroups(lpLayout);
}

// The model was created without a parent, so it is deleted here. The view is detached first,
// because it lives on until the base class destroys the child widgets.
tcWidgetData::~tcWidgetData()
{
    mpTable->setModel(nullptr);
    delete mpModel;
}

// The label goes into column 0 and the field into column 1. Users can select the text but not edit
// it; it changes through the setters.
QLineEdit* tcWidgetData::addField(QGridLayout* apGrid, int anRow, const QString& acLabel, const char* apName)
{
    QLineEdit* lpField = new QLineEdit(this);
    lpField->setObjectName(QLatin1String(apName));
    lpField->setReadOnly(true);
    lpField->setFixedWidth(100);
    QLabel* lpLabel = new QLabel(acLabel, this);
    lpLabel->setBuddy(lpField);
    apGrid->addWidget(lpLabel, anRow, 0);
    apGrid->addWidget(lpField, anRow, 1);
    return lpField;
}

// An unchecked group box disables its contents, so the step button cannot be pressed until that
// group is ticked. The OTG group keeps Qt's default for a checkable box, which is ticked. The
// buttons and the file label are not held in members, but can be found by their object names.
void tcWidgetData::buildTestGroups(QVBoxLayout* apLayout)
{
    mpGroupStepTest = new QGroupBox(tr("Measurement step test vectors"), this);
    mpGroupStepTest->setObjectName(QStringLiteral("groupBoxStepTest"));
    mpGroupStepTest->setCheckable(true);
    mpGroupStepTest->setChecked(false);
    QHBoxLayout* lpStep = new QHBoxLayout(mpGroupStepTest);
    QPushButton* lpAdd = new QPushButton(tr("Add Measurement File DEBUG/TEST"), mpGroupStepTest);
    lpAdd->setObjectName(QStringLiteral("pushButtonAddMeasure"));
    lpStep->addWidget(lpAdd);
    apLayout->addWidget(mpGroupStepTest);

    mpGroupOtgTest = new QGroupBox(tr("OTG Test Vectors"), this);
    mpGroupOtgTest->setObjectName(QStringLiteral("groupBoxOTGTest"));
    mpGroupOtgTest->setCheckable(true);
    QHBoxLayout* lpOtg = new QHBoxLayout(mpGroupOtgTest);
    QPushButton* lpSet = new QPushButton(tr("Set OTG test data file..."), mpGroupOtgTest);
    lpSet->setObjectName(QStringLiteral("pushButtonOTGData"));
    QLabel* lpFile = new QLabel(tr("filename"), mpGroupOtgTest);
    lpFile->setObjectName(QStringLiteral("labelOTGTestFile"));
    lpOtg->addWidget(lpSet);
    lpOtg->addWidget(lpFile, 1);
    apLayout->addWidget(mpGroupOtgTest);
}

void tcWidgetData::setPeaks(const QList<PeakRow>& arRows)
{
    mpModel->setRows(arRows);
}

void tcWidgetData::setLensCenter(const QString& acX, const QString& acY)
{
    mpLensCenterX->setText(acX);
    mpLensCenterY->setText(acY);
}

void tcWidgetData::setBeamPosition(const QString& acX, const QString& acY)
{
    mpBeamPosX->setText(acX);
    mpBeamPosY->setText(acY);
}

// Nothing in this class shows the groups again.
void tcWidgetData::hideTestGroups()
{
    mpGroupStepTest->hide();
    mpGroupOtgTest->hide();
}
