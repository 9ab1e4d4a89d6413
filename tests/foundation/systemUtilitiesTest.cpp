/*
 * Pins the results of the free helper functions for names, scan grids and durations, error texts,
 * file names and statistics. Most tests feed a table or a row of inputs to one function and
 * compare with values worked out by hand, with edge cases beside the ordinary ones. The tests
 * share no state, so they can run in any order. The file name test works in its own temporary
 * directory, which it fills through touch() with files of chosen ages.
 */
#include "tnSystem.h"
#include "utilities.h"
#include "testHelpers.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace
{
    // An ASSERT in a helper leaves only the helper; the calling test goes on after the recorded
    // failure.
    void touch(const QString& arPath, const QDateTime& arTime)
    {
        QFile lcFile(arPath);
        ASSERT_TRUE(lcFile.open(QIODevice::WriteOnly));
        lcFile.write("x");
        // The byte must be written before the time is set. Left in the buffer, it would go out at
        // close and move the modification time to now.
        lcFile.flush();
        ASSERT_TRUE(lcFile.setFileTime(arTime, QFileDevice::FileModificationTime));
    }
}

TEST(NameTables, NamesAndVersion)
{
    EXPECT_EQ(tempCtrlTypeName(tnSystem::eCuvetteTempCtrl), QStringLiteral("Cuvette Temp Controller"));
    EXPECT_EQ(tempCtrlTypeName(tnSystem::eVialTempCtrl), QStringLiteral("Vial Temp Controller"));
    EXPECT_EQ(tempCtrlTypeName(tnSystem::teTempCtrlType(2)), QStringLiteral("Wet Cell Temp Controller"));
    // Values just outside the table, at either end, give an empty name.
    EXPECT_EQ(tempCtrlTypeName(tnSystem::teTempCtrlType(3)), QString());
    EXPECT_EQ(tempCtrlTypeName(tnSystem::teTempCtrlType(-1)), QString());
    EXPECT_EQ(measDataTypeName(tnSystem::eRefractiveIndex), QStringLiteral("Refractive Index"));
    EXPECT_EQ(measDataTypeName(tnSystem::teMeasDataType(1)), QStringLiteral("Group Index"));
    EXPECT_EQ(measDataTypeName(tnSystem::teMeasDataType(2)), QString());
    EXPECT_EQ(versionString(false), QStringLiteral("2018.8.2"));
    EXPECT_EQ(versionString(true), QStringLiteral("2018.8.2 build 127"));
}

TEST(NameTables, EnumerationsAreMetaTypes)
{
    // The lookup by name below finds the types only after this registration.
    tnSystem::registerMetaTypes();
    EXPECT_EQ(QMetaType::type("tnSystem::teMeasDataType"), qMetaTypeId<tnSystem::teMeasDataType>());
    EXPECT_EQ(QMetaType::type("tnSystem::teTempCtrlType"), qMetaTypeId<tnSystem::teTempCtrlType>());
    const QVariant lcValue = QVariant::fromValue(tnSystem::eWetCellTempCtrl);
    EXPECT_EQ(lcValue.value<tnSystem::teTempCtrlType>(), tnSystem::eWetCellTempCtrl);
    bool lbOk = false;
    // The enumeration converts to its number, which matters to code that stores or shows the
    // variant as an integer.
    EXPECT_EQ(lcValue.toInt(&lbOk), 2);
    EXPECT_TRUE(lbOk);
}

TEST(Utilities, MapGrid)
{
    // Both ends count as points: 2 / 0.5 + 1 = 5 columns and 1 / 0.5 + 1 = 3 rows.
    EXPECT_EQ(mapGridSize(QPointF(0, 0), QPointF(2, 1), QPointF(0.5, 0.5)), qMakePair(5, 3));
    // In doubles 0.3 / 0.1 falls just below 3, so cutting it gives 2 + 1 = 3 points; rounding
    // would give 4.
    EXPECT_EQ(mapGridSize(QPointF(0, 0), QPointF(0.3, 0.3), QPointF(0.1, 0.1)), qMakePair(3, 3));
    EXPECT_EQ(mapGridPointCount(qMakePair(5, 3)), 15);
    EXPECT_EQ(mapDuration(QPointF(0, 0), QPointF(1, 1), QPointF(1, 1), qMakePair(10, 20), qMakePair(30, 40), qMakePair(5, 6)), 189);
    // No defined grid for a zero, negative or non-finite step or an absurd size: no points.
    const double lnNan = std::numeric_limits<double>::quiet_NaN();
    const double lnInf = std::numeric_limits<double>::infinity();
    // Each step spoils at least one axis, and that empties the whole grid. The step 1e-12 asks for
    // about 2e12 columns, more than an int can hold.
    const QPointF lvSteps[] = { QPointF(0, 1), QPointF(1, 0), QPointF(0, 0), QPointF(-1, 1), QPointF(lnNan, 1),
                                QPointF(1e-12, 1), QPointF(1, -lnInf) };
    for (const QPointF& lcStep : lvSteps)
    {
        EXPECT_EQ(mapGridSize(QPointF(0, 0), QPointF(2, 2), lcStep), qMakePair(0, 0)) << lcStep.x() << " " << lcStep.y();
        // Without points the fixed part of the duration remains, 6 when all the times are 1.
        EXPECT_EQ(mapDuration(QPointF(0, 0), QPointF(2, 2), lcStep, qMakePair(1, 1), qMakePair(1, 1), qMakePair(1, 1)), 6);
    }
    EXPECT_EQ(mapGridSize(QPointF(0, 0), QPointF(0, 0), QPointF(0, 0)), qMakePair(0, 0));
    // An infinite step would otherwise look valid, as 2 / infinity is 0 and gives one point.
    EXPECT_EQ(mapGridSize(QPointF(0, 0), QPointF(2, 2), QPointF(1, lnInf)), qMakePair(0, 0));
    // A scan may run downwards if the step does too: -2 / -0.5 + 1 = 5 and -2 / -1 + 1 = 3.
    EXPECT_EQ(mapGridSize(QPointF(2, 2), QPointF(0, 0), QPointF(-0.5, -1)), qMakePair(5, 3));
    // In x the step leads away from the end point, so there is no grid, although y alone would
    // give 3 points.
    EXPECT_EQ(mapGridSize(QPointF(2, 0), QPointF(0, 1), QPointF(0.5, 0.5)), qMakePair(0, 0));
    // The product does not fit an int and gives 0, not a wrapped number.
    EXPECT_EQ(mapGridPointCount(qMakePair(INT_MAX, 2)), 0);
    // 1000 by 1000 points with the largest times go far beyond 32 bits, so the sum has to be made
    // in 64 bits.
    EXPECT_EQ(mapDuration(QPointF(0, 0), QPointF(999, 999), QPointF(1, 1), qMakePair(0, 0), qMakePair(0, 0),
                          qMakePair(INT_MAX, INT_MAX)),
              1000000LL * (2LL * INT_MAX) + INT_MAX);
}

TEST(Utilities, ScanDurations)
{
    // 19800 counts take 1000 s, or 19.8 counts per second. Thus 19 counts give 0 and 20 give 1;
    // -20 gives -1 because the fraction is cut towards zero.
    const struct { qint64 mnCount; qint64 mnSeconds; } lvCounts[] = { { 0, 0 }, { 19, 0 }, { 20, 1 }, { 19800, 1000 }, { -20, -1 } };
    for (const auto& lcCase : lvCounts)
        EXPECT_EQ(countToSeconds(lcCase.mnCount), lcCase.mnSeconds) << lcCase.mnCount;

    // The text starts at the largest unit in use and then shows every smaller one, even when it is
    // zero. A year counts as 365 days, 31536000 s.
    const struct { qint64 mnSeconds; const char* mpText; } lvTexts[] = {
        { 0, "<1s" }, { 1, "1s" }, { 59, "59s" }, { 60, "1m 0s" }, { 3600, "1h 0m 0s" }, { 3661, "1h 1m 1s" },
        { 86400, "1d 0h 0m 0s" }, { 31536000, "1y 0d 0h 0m 0s" }, { 31536000 + 86400 * 2 + 3 * 3600 + 4 * 60 + 5, "1y 2d 3h 4m 5s" },
    };
    for (const auto& lcCase : lvTexts)
        EXPECT_EQ(formatDuration(lcCase.mnSeconds), QString::fromLatin1(lcCase.mpText)) << lcCase.mnSeconds;
    EXPECT_EQ(countDurationText(19800), QStringLiteral(" (16m 40s)"));
}

TEST(Utilities, SystemErrorText)
{
    EXPECT_EQ(systemErrorText(0), QString());
    // The wording for a known code comes from the system and varies, so only its presence and the
    // absence of the fallback text are checked.
    EXPECT_FALSE(systemErrorText(2).isEmpty());
    EXPECT_FALSE(systemErrorText(2).startsWith(QStringLiteral("Unable")));
    // The hex digits are padded with spaces to eight places: 31 is 1f after six spaces. Codes
    // above INT_MAX are shown as signed numbers, so 0x80000001 becomes -7fffffff.
    EXPECT_EQ(undecodedErrorText(31), QStringLiteral("Unable to decode error 0x      1f"));
    EXPECT_EQ(undecodedErrorText(0x80000001u), QStringLiteral("Unable to decode error 0x-7fffffff"));
    EXPECT_EQ(systemErrorText(0x80000001u), QStringLiteral("Unable to decode error 0x-7fffffff"));
    EXPECT_EQ(systemErrorText(99999), QStringLiteral("Unable to decode error 0x   1869f"));
}

TEST(Utilities, FileNames)
{
    QTemporaryDir lcDir;
    ASSERT_TRUE(lcDir.isValid());
    const QDateTime lcNow = QDateTime::currentDateTime();
    touch(lcDir.filePath(QStringLiteral("report_1")), lcNow);
    touch(lcDir.filePath(QStringLiteral("report_2")), lcNow);
    // A directory of that name makes it taken too, which is why the number moves on to 2 below.
    QDir(lcDir.path()).mkdir(QStringLiteral("WR_b_1.xlsx"));
    // A name without "%1" gets an underscore and the first free number; with "%1" the number goes
    // in its place.
    EXPECT_EQ(uniqueFileName(lcDir.path(), QStringLiteral("report")), QStringLiteral("report_3"));
    EXPECT_EQ(uniqueFileName(lcDir.path(), QStringLiteral("WR_a_%1.xlsx")), QStringLiteral("WR_a_1.xlsx"));
    EXPECT_EQ(uniqueFileName(lcDir.path(), QStringLiteral("WR_b_%1.xlsx")), QStringLiteral("WR_b_2.xlsx"));
    // Counting starts here, so the result is 5 although 3 is free as well.
    const int lnFirst = 5;
    EXPECT_EQ(uniqueFileName(lcDir.path(), QStringLiteral("report"), &lnFirst), QStringLiteral("report_5"));
    // Operator text with its own "%2" is not expanded.
    EXPECT_EQ(uniqueFileName(lcDir.path(), QStringLiteral("lot%2")), QStringLiteral("lot%2_1"));

    touch(lcDir.filePath(QStringLiteral("WR_old.xlsx")), lcNow.addSecs(-3600));
    touch(lcDir.filePath(QStringLiteral("WR_new.xlsx")), lcNow.addSecs(-60));
    touch(lcDir.filePath(QStringLiteral("WR_newest.xls")), lcNow);
    touch(lcDir.filePath(QStringLiteral("WR_b.xlsx")), lcNow.addSecs(-60));
    // WR_new.xlsx and WR_b.xlsx have the same age, and the tie goes to the name that sorts first.
    // The directory WR_b_1.xlsx is newer but is no file, and the newer .xls has another extension.
    EXPECT_EQ(findLatestFile(lcDir.path(), QStringLiteral("WR_"), QStringLiteral("xlsx")), QStringLiteral("WR_b.xlsx"));
    // The text may stand anywhere in the name, and the next check shows that its case counts.
    EXPECT_EQ(findLatestFile(lcDir.path(), QStringLiteral("old"), QStringLiteral("xlsx")), QStringLiteral("WR_old.xlsx"));
    EXPECT_EQ(findLatestFile(lcDir.path(), QStringLiteral("wr_"), QStringLiteral("xlsx")), QString());
    EXPECT_EQ(findLatestFile(lcDir.path(), QStringLiteral("WR_"), QStringLiteral("xls")), QStringLiteral("WR_newest.xls"));
    EXPECT_EQ(findLatestFile(lcDir.path(), QStringLiteral("WR_"), QStringLiteral("pdf")), QString());
    EXPECT_EQ(findLatestFile(lcDir.filePath(QStringLiteral("missing")), QString(), QStringLiteral("xlsx")), QString());
}

TEST(Utilities, StandardDeviation)
{
    // The mean is 5 and the squares add up to 32; divided by n - 1 = 7 the root is 2.138. Dividing
    // by n would give 2.
    EXPECT_NEAR(standardDeviation({ 2, 4, 4, 4, 5, 5, 7, 9 }), 2.13809, 1e-5);
    EXPECT_EQ(standardDeviation({}), 0.0);
    // One value leaves n - 1 = 0 as divisor, so the result is set to 0.
    EXPECT_EQ(standardDeviation({ 3.5 }), 0.0);
    EXPECT_NEAR(standardDeviation({ 1, 3 }), std::sqrt(2.0), 1e-12);
}

TEST(Utilities, SanitizedFileNameParts)
{
    const struct { const char* mpIn; const char* mpOut; } lvCases[] = {
        { "Lot 17-A", "Lot 17-A" },
        { "a/b", "a_b" },
        { "a\\b", "a_b" },
        { "../../etc/passwd", "____etc_passwd" },
        { "..", "_" },
        { ".hidden", "hidden" },
        { "name.", "name" },
        { "a:b*c?d\"e<f>g|h", "a_b_c_d_e_f_g_h" },
        { "tab\there", "tab_here" },
        { "", "" },
        { "v1.2", "v1.2" },
    };
    // A run of dots becomes one underscore, as does each separator: "../../" turns into four.
    // Single dots at either end are dropped, but those inside stay.
    for (const auto& lcCase : lvCases)
        EXPECT_EQ(sanitizeFileNamePart(QString::fromUtf8(lcCase.mpIn)), QString::fromUtf8(lcCase.mpOut)) << lcCase.mpIn;

    // The explicit length carries the text past the NUL, where it would otherwise end.
    const QString lcWithNul = QString::fromLatin1("a\0b", 3);
    EXPECT_EQ(sanitizeFileNamePart(lcWithNul), QStringLiteral("a_b"));
    EXPECT_EQ(sanitizeFileNamePart(QString::fromUtf8("Linse \xc3\xa4")), QString::fromUtf8("Linse \xc3\xa4"));
    // Mixes dots, separators and control characters from both the ASCII and the Latin-1 range. The
    // checks below test the rules, not one exact result.
    const QString lcNasty = QString::fromUtf8("...\x01/..\\.\xc2\x85x");
    const QString lcSafe = sanitizeFileNamePart(lcNasty);
    EXPECT_FALSE(lcSafe.contains(QLatin1Char('/')));
    EXPECT_FALSE(lcSafe.contains(QLatin1Char('\\')));
    EXPECT_FALSE(lcSafe.contains(QLatin1String("..")));
    EXPECT_FALSE(lcSafe.startsWith(QLatin1Char('.')));
    for (const QChar lcChar : lcSafe)
        EXPECT_NE(lcChar.category(), QChar::Other_Control);
    EXPECT_TRUE(isSafeFileNamePart(QStringLiteral("Lot_1")));
    EXPECT_FALSE(isSafeFileNamePart(QStringLiteral("a/b")));
    // Sanitizing can leave an empty text, as the table shows, so a caller still has to test its
    // result.
    EXPECT_FALSE(isSafeFileNamePart(QString()));
}
