/*
 * Declares a page that displays results handed to it through setters, with access to its table and
 * model for other code.
 */
#ifndef TCWIDGETDATA_H
#define TCWIDGETDATA_H

#include <QList>
#include <QWidget>

#include "PeakRow.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class tcModelData;

/// The "Data" page: the peaks of the latest measurement, the lens centre and the beam position.
class tcWidgetData : public QWidget
{
    Q_OBJECT
public:
    explicit tcWidgetData(QWidget* apParent = nullptr);
    ~tcWidgetData() override;

    void setPeaks(const QList<PeakRow>& arRows);
    void setLensCenter(const QString& acX, const QString& acY);
    void setBeamPosition(const QString& acX, const QString& acY);
    void hideTestGroups();

    // The page keeps ownership: the pointer is valid only as long as the page lives, and the
    // caller must not delete it.
    tcModelData* model() const { return mpModel; }
    QTableView* tableView() const { return mpTable; }

private:
    // Writing "class" in the parameter also declares the type, so no forward declaration is needed
    // above.
    QLineEdit* addField(class QGridLayout* apGrid, int anRow, const QString& acLabel, const char* apName);
    void buildTestGroups(class QVBoxLayout* apLayout);

    tcModelData* mpModel;
    QTableView* mpTable;
    QLineEdit* mpLensCenterX;
    QLineEdit* mpLensCenterY;
    QLineEdit* mpBeamPosX;
    QLineEdit* mpBeamPosY;
    QGroupBox* mpGroupStepTest;
    QGroupBox* mpGroupOtgTest;
};

#endif // TCWIDGETDATA_H
