// The data page's peak table: rows, texts, removal, and the model's signals checked by
// Qt's model tester.
#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QTableView>
#include <gtest/gtest.h>

#include "tcModelData.h"
#include "tcWidgetData.h"

namespace
{
    // The third field is zero in each row, so the differences that the first test expects in
    // column 3 cannot come from the input. The amplitude is a thousand times the position, so 2.25
    // gives 2250.
    QList<PeakRow> peaks(const QList<float>& arPositions)
    {
        QList<PeakRow> lvRows;
        for (float lnPos : arPositions)
            lvRows.append(PeakRow { lnPos, lnPos * 1000.0f, 0.0f });
        return lvRows;
    }

    // An invalid QVariant turns into an empty string here, so this helper cannot tell a blank cell
    // from an empty text. Tests that need the difference ask isValid() instead.
    QString cell(const tcModelData& arModel, int anRow, int anColumn, int anRole = Qt::DisplayRole)
    {
        return arModel.data(arModel.index(anRow, anColumn), anRole).toString();
    }
}

TEST(DataPage, ThreePeaksShowNumbersPositionsAndDifferencesAboveBlankRows)
{
    tcWidgetData lcPage;
    tcModelData* lpModel = lcPage.model();
    // The tester is attached before the first setPeaks so that it sees that change too. Fatal mode
    // aborts at the first broken model rule, and the model as parent owns the tester.
    new QAbstractItemModelTester(lpModel, QAbstractItemModelTester::FailureReportingMode::Fatal, lpModel);
    lcPage.setPeaks(peaks({ 1.5f, 2.25f, 4.0f }));

    ASSERT_EQ(lpModel->rowCount(), 16);
    ASSERT_EQ(lpModel->columnCount(), 4);
    const char* lvPos[] = { "1.500000", "2.250000", "4.000000" };
    // The first peak has no predecessor and shows no difference. The others show the gap to the
    // row above: 2.25 - 1.5 = 0.75 and 4.0 - 2.25 = 1.75.
    const char* lvOpd[] = { "", "0.750000", "1.750000" };
    for (int r = 0; r < 3; ++r)
    {
        EXPECT_EQ(lpModel->data(lpModel->index(r, 0)).toInt(), r + 1);
        EXPECT_EQ(cell(*lpModel, r, 1), lvPos[r]);
        EXPECT_EQ(cell(*lpModel, r, 3), lvOpd[r]);
        // The amplitude stays a float rather than a formatted text, which is why it is compared as
        // a number below.
        EXPECT_EQ(lpModel->data(lpModel->index(r, 2)).userType(), QMetaType::Float);
        EXPECT_EQ(lpModel->data(lpModel->index(r, 1), Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
        EXPECT_FALSE(lpModel->data(lpModel->index(r, 1), Qt::ToolTipRole).isValid());
    }
    EXPECT_FLOAT_EQ(lpModel->data(lpModel->index(1, 2)).toFloat(), 2250.0f);
    for (int r = 3; r < 16; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FALSE(lpModel->data(lpModel->index(r, c)).isValid()) << r << "," << c;

    const char* lvHeaders[] = { "No.", "Peak Position", "Amplitude", "OPD" };
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(lpModel->headerData(c, Qt::Horizontal).toString(), lvHeaders[c]);
    EXPECT_FALSE(lpModel->headerData(4, Qt::Horizontal).isValid());
    // Row headers return the section number unchanged, while column 0 counts from 1.
    EXPECT_EQ(lpModel->headerData(7, Qt::Vertical).toString(), "7");
    EXPECT_FALSE(lpModel->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
}

TEST(DataPage, EmptyAndLongListsKeepSixteenRows)
{
    tcWidgetData lcPage;
    tcModelData* lpModel = lcPage.model();
    new QAbstractItemModelTester(lpModel, QAbstractItemModelTester::FailureReportingMode::Fatal, lpModel);

    QList<float> lvTwenty;
    for (int i = 0; i < 20; ++i)
        lvTwenty.append(1.0f + i);
    // Twenty peaks are kept although the table shows 16, so rowCount and peakCount differ. The
    // last visible row, 15, holds 1 + 15 = 16.
    lcPage.setPeaks(peaks(lvTwenty));
    EXPECT_EQ(lpModel->rowCount(), 16);
    EXPECT_EQ(lpModel->peakCount(), 20);
    EXPECT_EQ(cell(*lpModel, 15, 1), "16.000000");
    EXPECT_EQ(lcPage.tableView()->model()->rowCount(), 16);

    lcPage.setPeaks({});
    EXPECT_EQ(lpModel->rowCount(), 16);
    EXPECT_EQ(lpModel->peakCount(), 0);
    EXPECT_FALSE(lpModel->data(lpModel->index(0, 0)).isValid());
}

TEST(DataPage, RemoveRowsRefusesRangesBeyondTheTableAndKeepsTheRowCount)
{
    tcModelData lcModel(16);
    new QAbstractItemModelTester(&lcModel, QAbstractItemModelTester::FailureReportingMode::Fatal, &lcModel);
    QList<float> lvPositions;
    for (int i = 0; i < 20; ++i)
        lvPositions.append(float(i));
    lcModel.setRows(peaks(lvPositions));

    // The limit is the table's 16 rows, not the 20 stored peaks: 10 + 7 = 17 is refused as a whole
    // and nothing is removed.
    EXPECT_FALSE(lcModel.removeRows(10, 7));
    EXPECT_FALSE(lcModel.removeRows(0, 0));
    EXPECT_FALSE(lcModel.removeRows(-1, 2));
    EXPECT_EQ(lcModel.peakCount(), 20);

    // Positions 2, 3 and 4 go, so 5 moves up to row 2 and 20 - 3 = 17 peaks remain.
    EXPECT_TRUE(lcModel.removeRows(2, 3));
    EXPECT_EQ(lcModel.peakCount(), 17);
    EXPECT_EQ(lcModel.rowCount(), 16);
    EXPECT_EQ(cell(lcModel, 2, 1), "5.000000");

    // Peaks beyond the visible rows move up: after removing 16 of 17, the last one, 19, stands in
    // row 0.
    EXPECT_TRUE(lcModel.removeRows(0, 16));
    EXPECT_EQ(lcModel.peakCount(), 1);
    EXPECT_EQ(cell(lcModel, 0, 1), "19.000000");
    // Blank rows may be part of the range: 16 rows are removed while one peak is left, and the
    // count stops at 0.
    EXPECT_TRUE(lcModel.removeRows(0, 16));
    EXPECT_EQ(lcModel.peakCount(), 0);
}

TEST(DataPage, ARowCountFollowingTheListRemovesRowsFromTheView)
{
    // With -1 the row count is the length of the list, so a removal really shrinks the table, and
    // the range 2 + 2 = 4 is beyond its three rows.
    tcModelData lcModel(-1);
    new QAbstractItemModelTester(&lcModel, QAbstractItemModelTester::FailureReportingMode::Fatal, &lcModel);
    lcModel.setRows(peaks({ 1.0f, 2.0f, 3.0f }));
    EXPECT_EQ(lcModel.rowCount(), 3);
    EXPECT_FALSE(lcModel.removeRows(2, 2));
    EXPECT_TRUE(lcModel.removeRows(0, 2));
    EXPECT_EQ(lcModel.rowCount(), 1);
    EXPECT_EQ(cell(lcModel, 0, 1), "3.000000");
}

TEST(DataPage, FieldsAreReadOnlyAndHoldTheTextsAsGiven)
{
    tcWidgetData lcPage;
    // The leading blanks are part of the expected texts, so the page must not trim or reformat
    // them.
    lcPage.setLensCenter(" 1.00000", "-2.50000");
    lcPage.setBeamPosition("12.34567", " 0.00000");
    const char* lvNames[] = { "lineEditLensCenterX", "lineEditLensCenterY", "lineEditBeamPosX", "lineEditBeamPosY" };
    const char* lvTexts[] = { " 1.00000", "-2.50000", "12.34567", " 0.00000" };
    for (int i = 0; i < 4; ++i)
    {
        QLineEdit* lpField = lcPage.findChild<QLineEdit*>(lvNames[i]);
        ASSERT_NE(lpField, nullptr) << lvNames[i];
        EXPECT_EQ(lpField->text(), lvTexts[i]);
        EXPECT_TRUE(lpField->isReadOnly());
        EXPECT_EQ(lpField->minimumWidth(), 100);
        EXPECT_EQ(lpField->maximumWidth(), 100);
    }
    // isVisible() is true only when the parents are shown as well. Without show() the checks after
    // hideTestGroups() would pass whatever it did.
    lcPage.show();
    QWidget* lpStep = lcPage.findChild<QWidget*>("groupBoxStepTest");
    QWidget* lpOtg = lcPage.findChild<QWidget*>("groupBoxOTGTest");
    ASSERT_TRUE(lpStep && lpOtg);
    EXPECT_TRUE(lpStep->isVisible());
    lcPage.hideTestGroups();
    EXPECT_FALSE(lpStep->isVisible());
    EXPECT_FALSE(lpOtg->isVisible());
    EXPECT_EQ(lcPage.tableView()->columnWidth(0), 60);
    EXPECT_EQ(lcPage.tableView()->columnWidth(1), 120);
}
