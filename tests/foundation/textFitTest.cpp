// Room for the texts an operator reads: fields laid out at their smallest still show their
// whole text, placeholder and reserved samples, in any font and echo mode, also after the
// text, the items or the font changed; a text wider than half a screen goes to the tool tip.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScreen>

#include "tcTextRoomWalker.h"
#include "tnTextFit.h"

namespace
{
// A window holding the field at the left, laid out at its smallest.
class tcSmallestWindow
{
public:
    explicit tcSmallestWindow(QWidget* apField)
    {
        auto* lpLayout = new QHBoxLayout(&mcWindow);
        lpLayout->addWidget(apField);
        lpLayout->addStretch(1);
        mcWindow.show();
        shrink();
    }
    void shrink()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        mcWindow.resize(mcWindow.minimumSizeHint());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    QStringList cut() { return tcTextRoomWalker().cutTexts(&mcWindow); }

private:
    QWidget mcWindow;
};

QFont fontOf(int anPoints, bool abBold)
{
    QFont lcFont = QApplication::font();
    lcFont.setPointSize(anPoints);
    lcFont.setBold(abBold);
    return lcFont;
}
} // namespace

TEST(TextFit, FollowedFieldsShowTheirWholeTextAsItChanges)
{
    struct tsCase
    {
        const char* mpName;
        int mnPoints;
        bool mbBold;
        QLineEdit::EchoMode meEcho;
        QString msPlaceholder;
    };
    const tsCase lvCases[] = {
        {"result, 24 pt bold", 24, true, QLineEdit::Normal, QString()},
        {"operator, 16 pt", 16, false, QLineEdit::Normal, "<Operator Name>"},
        {"path, 8 pt", 8, false, QLineEdit::Normal, QString()},
        {"password", 12, false, QLineEdit::Password, "Enter current password"},
    };
    const QStringList lvTexts = {"1.420049", "nobody", "/home/operator/QUOR/data", "W"};
    for (const tsCase& c : lvCases)
    {
        auto* lpEdit = new QLineEdit;
        lpEdit->setFont(fontOf(c.mnPoints, c.mbBold));
        lpEdit->setEchoMode(c.meEcho);
        lpEdit->setPlaceholderText(c.msPlaceholder);
        lpEdit->setReadOnly(true);
        tnTextFit::followText(lpEdit);
        tcSmallestWindow lcWindow(lpEdit);
        EXPECT_TRUE(lcWindow.cut().isEmpty()) << c.mpName << ": " << lcWindow.cut().join("\n").toStdString();
        for (const QString& lcText : lvTexts)
        {
            lpEdit->setText(lcText);
            lcWindow.shrink();
            EXPECT_TRUE(lcWindow.cut().isEmpty()) << c.mpName << ": " << lcWindow.cut().join("\n").toStdString();
        }
        // Short again: the field gives the room back, down to what its placeholder needs.
        lpEdit->setText(lvTexts.at(2));
        const int lnLong = lpEdit->minimumWidth();
        lpEdit->setText("W");
        EXPECT_LT(lpEdit->minimumWidth(), lnLong) << c.mpName;
        EXPECT_GE(lpEdit->minimumWidth(), QFontMetrics(lpEdit->font()).horizontalAdvance(c.msPlaceholder)) << c.mpName;
        // A larger font later is followed too.
        lpEdit->setFont(fontOf(c.mnPoints + 6, c.mbBold));
        lcWindow.shrink();
        EXPECT_TRUE(lcWindow.cut().isEmpty()) << c.mpName << ": " << lcWindow.cut().join("\n").toStdString();
    }
}

TEST(TextFit, ReservedFieldsHaveRoomForPlaceholderAndSamples)
{
    auto* lpEdit = new QLineEdit;
    lpEdit->setFont(fontOf(16, false));
    lpEdit->setPlaceholderText("<Lens Name>");
    tnTextFit::reserveRoom(lpEdit, {"demo lens A-14"});
    tcSmallestWindow lcWindow(lpEdit);
    EXPECT_TRUE(lcWindow.cut().isEmpty()) << lcWindow.cut().join("\n").toStdString();
    lpEdit->setText("demo lens A-14");
    lcWindow.shrink();
    EXPECT_TRUE(lcWindow.cut().isEmpty()) << lcWindow.cut().join("\n").toStdString();
    // Typed past the samples, the input scrolls as inputs do: its room stays.
    const int lnRoom = lpEdit->minimumWidth();
    lpEdit->setText("a lens name much longer than any the instrument gives");
    EXPECT_EQ(lpEdit->minimumWidth(), lnRoom);
}

// A text wider than half the screen: the field stops there and its tool tip says it all; the
// tool tip goes once the text fits again.
TEST(TextFit, TextWiderThanHalfTheScreenGoesToTheToolTip)
{
    auto* lpEdit = new QLineEdit;
    tnTextFit::followText(lpEdit);
    tcSmallestWindow lcWindow(lpEdit);
    const int lnHalf = qMax(640, lpEdit->screen()->availableGeometry().width() / 2);
    QString lcLong = "/data";
    while (tnTextFit::lineEditWidth(lpEdit, lcLong) <= lnHalf)
        lcLong += "/folder";
    lpEdit->setText(lcLong);
    EXPECT_EQ(lpEdit->minimumWidth(), lnHalf);
    EXPECT_EQ(lpEdit->toolTip(), lcLong);
    lpEdit->setText("/data");
    EXPECT_LT(lpEdit->minimumWidth(), lnHalf);
    EXPECT_TRUE(lpEdit->toolTip().isEmpty());
}

// Items that come after the combo box was first laid out, and a larger font, are followed.
TEST(TextFit, ComboBoxesFollowTheirItemsAndFont)
{
    auto* lpCombo = new QComboBox;
    lpCombo->addItem("A");
    tnTextFit::fitItems(lpCombo);
    tcSmallestWindow lcWindow(lpCombo);
    EXPECT_TRUE(lcWindow.cut().isEmpty()) << lcWindow.cut().join("\n").toStdString();
    lpCombo->addItems({"DemoLens", "Configuration Needed"});
    lcWindow.shrink();
    EXPECT_TRUE(lcWindow.cut().isEmpty()) << lcWindow.cut().join("\n").toStdString();
    lpCombo->setFont(fontOf(16, false));
    lcWindow.shrink();
    EXPECT_TRUE(lcWindow.cut().isEmpty()) << lcWindow.cut().join("\n").toStdString();
    lpCombo->setItemText(0, "A material with a long name");
    lcWindow.shrink();
    EXPECT_TRUE(lcWindow.cut().isEmpty()) << lcWindow.cut().join("\n").toStdString();
}
