#ifndef TCWIDGETWR_H
#define TCWIDGETWR_H

#include <QMap>
#include <QStringList>
#include <QStringListModel>
#include <QWidget>

#include <functional>

#include "tcCuvetteType.h"
#include "tcLensType.h"
#include "tcSettings.h"
#include "tnSystem.h"

class QComboBox;
class tcRunContext;
class QCompleter;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class tcCalcEngine;
class tcWorkRequest;
class tcWorkRequestPaths;

// The work-request page: create, open and close a work request, enter the lens data of the
// next measurement, pick the cuvette and the data type, write a comment and ask for the
// reports. Start checks these inputs before it asks the main window to start.
class tcWidgetWR : public QWidget
{
    Q_OBJECT
public:
    tcWidgetWR(QWidget* apParent, tcCalcEngine* apEngine);
    ~tcWidgetWR() override;

    void applySettings(tpSettings apSettings);
    void clearWorkRequest();
    void setWorkRequestButtonsEnabled(bool abEnabled);
    void setMeasurementRunning(bool abRunning);
    void setInputDisabled(bool abDisabled);
    void closeWorkRequestIfOpen();
    void addRecord(tcCalcEngine* apEngine);
    void addRecord(const tcRunContext& arRun);
    void updateHeader(tcCalcEngine* apEngine);
    void recordMeasuredLens();

    QString workRequestName() const;
    QString operatorName() const;
    QString comments() const;
    QString lensLot() const;
    QString lensName() const;
    QString lensNumber() const;
    tpLensType lensType() const;
    tpCuvetteType cuvetteType() const;
    tnSystem::teMeasDataType measDataType() const;
    // The working folder and the measurement summary of the open work request (empty when
    // none is open).
    QString workingFolder() const;
    QString summaryFile() const;
    tcWorkRequest* workRequest() const { return mpWorkRequest; }

    // The operator's login name: USERNAME, else USER, else LOGNAME, else the account name
    // of the process.
    static QString loginName();
    // Asked at Start, after the page's own checks and before the cuvette is confirmed: false
    // refuses the start (the check has told the operator why).
    void setStartCheck(const std::function<bool()>& afCheck) { mfStartCheck = afCheck; }

signals:
    void sig_flashMessage(QString arText);
    void sig_flashError(QString arText);
    void sig_cuvetteType_changed(tpCuvetteType apType);
    void sig_lensType_changed(tpLensType apType);
    void sig_cancelMeasurement();
    void sig_startMeasurement();
    void sig_workRequestOpened(QString arName);
    void sig_workRequestClosed(QString arName);
    /// Where the reports (or the records kept for the next resume) were written.
    void sig_reportsWritten(QString arText);

public slots:
    void slot_newWorkRequest();
    void slot_openWorkRequest();
    void slot_closeWorkRequest();
    void slot_generateReport();
    void slot_loadLensTypes();
    void slot_loadCuvetteList();
    void slot_cuvetteComboChanged(int anIndex);
    void slot_lensTypeComboChanged(int anIndex);
    void slot_stop();
    void slot_start();

protected:
    void resizeEvent(QResizeEvent* apEvent) override;

private:
    void buildForm();
    QGroupBox* buildWorkRequestGroup();
    QGroupBox* buildInputGroup();
    // Fills a type list from the groups of the types file named by the setting apKey, the
    // entry chosen before chosen again where it is still there. Without a usable file the
    // list says that configuration is needed and is disabled (acNoFile and acUnusable are
    // flashed). afMake gives a group's item data; an invalid one leaves the group out.
    void loadTypeList(QComboBox* apList, const char* apKey, const QString& acNoFile, const QString& acUnusable,
                      const std::function<QVariant(const QString&, const tpSettings&)>& afMake);
    void setWorkRequestOpened(const QString& arName);
    void openWorkRequest(const tcWorkRequestPaths& arPaths, bool abResume, bool abUpdateHeader);
    bool makeWorkingFolder(const tcWorkRequestPaths& arPaths, QString* apReason);
    bool askNewName(tcWorkRequestPaths* apPaths, bool* apResume);
    void refuseOpening(const QString& arText);
    bool refuseFolder(const QString& arFolder, const QString& arReason, const QString& arRoot);
    bool closeWorkRequest(bool abMayStayOpen);
    bool keepUnreportedRecords(bool abMayStayOpen);
    bool checkStartInputs();
    bool checkRepeatedLens();
    // The cuvette the operator confirmed; null when none was, with *apCancelled true when
    // the operator closed the dialog.
    tpCuvetteType confirmCuvette(bool* apCancelled);
    QString missingStartItems() const;
    void startRefused(const QString& arTitle, const QString& arText);

    QGroupBox* mpGroupWR;
    QPushButton* mpNew;
    QPushButton* mpOpen;
    QPushButton* mpReport;
    QPushButton* mpClose;
    QGroupBox* mpGroupInput;
    QLineEdit* mpWR;
    QLineEdit* mpOperator;
    QLabel* mpDataTypeLabel;
    QComboBox* mpDataType;
    QGroupBox* mpGroupLens;
    QComboBox* mpLensType;
    QLineEdit* mpLensLot;
    QLineEdit* mpLensName;
    QLineEdit* mpLensNo;
    QGroupBox* mpGroupCuvette;
    QComboBox* mpCuvette;
    QGroupBox* mpGroupComment;
    QLineEdit* mpComments;

    int mnAppMode;
    tcWorkRequest* mpWorkRequest;
    tcCalcEngine* mpEngine;
    QMap<QString, QStringList> mcLotLensNumbers;
    QStringListModel mcLotModel;
    QCompleter* mpLotCompleter;
    std::function<bool()> mfStartCheck;
};

#endif // TCWIDGETWR_H
