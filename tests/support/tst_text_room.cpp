// The walker that finds texts shown cut: each kind of widget at the size its own layout gives
// it shows its text whole, and squeezed below that the walker names it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>

#include <qwt_plot.h>
#include <qwt_scale_widget.h>

#include "tcTextRoomWalker.h"

namespace
{
// One row of the table below: how to build a widget, how to spoil its room, and what the walker
// must then report. The factory returns a widget without a parent; the test adds it to a window's
// layout, and the window then owns and deletes it.
struct tsCase
{
    const char* mpName;
    std::function<QWidget*()> mfMake;
    // Matched as a case-sensitive substring of the walker's lines, so it needs the kind of text as
    // well as the quoted words.
    const char* mpFound;   // what the walker says of it once squeezed
    // Squeezes the widget below what its text needs (default: half its width).
    std::function<void(QWidget*)> mfSqueeze;
};

// Needs a widget that is already laid out, since it starts from the current width. Fixing the
// width sets minimum and maximum together, so the layout cannot widen it again: 121 pixels become
// 60 and stay 60.
void halfWidth(QWidget* apWidget)
{
    apWidget->setFixedWidth(apWidget->width() / 2);
}

// Qt shows a placeholder only while the text is empty, so a row that tests one of the two passes
// an empty string for the other.
QLineEdit* edit(const QString& arText, const QString& arPlaceholder, QLineEdit::EchoMode aeMode = QLineEdit::Normal)
{
    auto* lpEdit = new QLineEdit(arText);
    lpEdit->setPlaceholderText(arPlaceholder);
    lpEdit->setEchoMode(aeMode);
    return lpEdit;
}
} // namespace

TEST(TextRoomWalker, FindsEachKindOfTextOnlyOnceItIsSqueezed)
{
    const tsCase lvCases[] = {
        {"label", [] { return new QLabel("Measurement Complete"); }, "label \"Measurement Complete\"", halfWidth},
        {"wrapped label",
         [] {
             // Squeezed to a third of its width at unchanged height, the text wraps into more
             // lines than fit, so the height is what runs short.
             auto* lpLabel = new QLabel("Spot Measurement will complete at noon -- 2 steps...");
             lpLabel->setWordWrap(true);
             return lpLabel;
         },
         "label height", [](QWidget* apWidget) { apWidget->setFixedSize(apWidget->width() / 3, apWidget->height()); }},
        {"value", [] { return edit("1.420049", QString()); }, "text \"1.420049\"",
         [](QWidget* apWidget) { apWidget->setFixedWidth(QFontMetrics(apWidget->font()).horizontalAdvance("1.4200")); }},
        {"placeholder", [] { return edit(QString(), "<Lens Number>"); }, "placeholder \"<Lens Number>\"", halfWidth},
        {"password placeholder", [] { return edit(QString(), "Current password", QLineEdit::Password); },
         "placeholder \"Current password\"", halfWidth},
        {"password", [] { return edit("secret", QString(), QLineEdit::Password); }, "text \"secret\"",
         [](QWidget* apWidget) { apWidget->setFixedWidth(apWidget->width() / 4); }},
        {"push button", [] { return new QPushButton("Report"); }, "button \"Report\"", halfWidth},
        {"check box", [] { return new QCheckBox("Log all measurements"); }, "button \"Log all measurements\"", halfWidth},
        {"radio button", [] { return new QRadioButton("Group Index"); }, "button \"Group Index\"", halfWidth},
        {"tool button", [] {
             auto* lpButton = new QToolButton;
             lpButton->setText("Browse folders");
             return lpButton;
         }, "tool button \"Browse folders\"", halfWidth},
        {"combo item",
         [] {
             // The long item is not the current one: "A" is shown, yet the walker must still name
             // the item that would be cut once chosen.
             auto* lpCombo = new QComboBox;
             lpCombo->addItems({"A", "Refractive Index"});
             return lpCombo;
         },
         "item \"Refractive Index\"", halfWidth},
        {"tab",
         [] {
             // Without scroll buttons the tabs have to share the bar's width, and eliding shortens
             // the titles that no longer fit.
             auto* lpTabs = new QTabWidget;
             lpTabs->setUsesScrollButtons(false);
             lpTabs->setElideMode(Qt::ElideRight);
             lpTabs->addTab(new QWidget, "Work Request");
             lpTabs->addTab(new QWidget, "Cuvette Temp Controller");
             return lpTabs;
         },
         "tab \"Cuvette Temp Controller\"", [](QWidget* apWidget) { apWidget->setFixedWidth(apWidget->width() * 2 / 3); }},
        {"tab scrolled away",
         [] {
             // The opposite settings: titles are never shortened, so tabs that do not fit end up
             // beyond the visible part of the bar.
             auto* lpTabs = new QTabWidget;
             lpTabs->setUsesScrollButtons(true);
             lpTabs->setElideMode(Qt::ElideNone);
             for (const char* lpTitle : {"OTG", "Temp"})
                 lpTabs->addTab(new QWidget, lpTitle);
             return lpTabs;
         },
         "tab out of sight \"Temp\"", halfWidth},
        {"group title",
         [] {
             auto* lpGroup = new QGroupBox("Position 2 (Off-lens)");
             lpGroup->setLayout(new QVBoxLayout);
             return lpGroup;
         },
         "title \"Position 2 (Off-lens)\"", halfWidth},
        {"axis title",
         [] {
             // Tick labels up to 5000 and the title share the axis widget's width.
             auto* lpPlot = new QwtPlot;
             lpPlot->setAxisScale(QwtPlot::yLeft, 0, 5000);
             lpPlot->setAxisTitle(QwtPlot::yLeft, "Amplitude (counts)");
             return lpPlot;
         },
         "axis title beside its tick labels \"Amplitude (counts)\"",
         [](QWidget* apWidget) {
             // The axis widget is narrowed, not the plot, so that labels and title compete for
             // room. The cast holds because this row's factory makes a QwtPlot.
             QwtScaleWidget* lpAxis = static_cast<QwtPlot*>(apWidget)->axisWidget(QwtPlot::yLeft);
             lpAxis->setFixedWidth(lpAxis->width() / 2);
             static_cast<QwtPlot*>(apWidget)->updateLayout();
         }},
    };
    for (const tsCase& c : lvCases)
    {
        QWidget lcWindow;
        auto* lpLayout = new QVBoxLayout(&lcWindow);
        QWidget* lpWidget = c.mfMake();
        lpLayout->addWidget(lpWidget);
        // The stretch takes up spare height, so the widget is not pulled taller than its own
        // layout asks.
        lpLayout->addStretch(1);
        // Showing and sizing the window come before the squeeze, which reckons from the widget's
        // laid-out size.
        lcWindow.show();
        lcWindow.resize(lcWindow.sizeHint());
        tcTextRoomWalker lcWalker;
        // The control: a walker that reported everything would pass the squeezed check but fail
        // here.
        const QStringList lvWhole = lcWalker.cutTexts(&lcWindow);
        EXPECT_TRUE(lvWhole.isEmpty()) << c.mpName << ": " << lvWhole.join("\n").toStdString();

        c.mfSqueeze(lpWidget);
        const QStringList lvFound = lcWalker.cutTexts(&lcWindow);
        // Exactly one line may match; lines about other texts do not fail the row, but a text
        // reported twice does.
        EXPECT_EQ(lvFound.filter(c.mpFound).size(), 1) << c.mpName << ": " << lvFound.join("\n").toStdString();
    }
}

// Every page of a tab widget is walked in its turn, and the page shown before stays shown.
TEST(TextRoomWalker, WalksEveryPageOfATabWidget)
{
    QTabWidget lcTabs;
    lcTabs.setUsesScrollButtons(false);
    for (int i = 0; i < 3; ++i)
    {
        auto* lpPage = new QWidget;
        auto* lpLayout = new QHBoxLayout(lpPage);
        auto* lpLabel = new QLabel(QStringLiteral("a text on page %1 that is far too long for its room").arg(i));
        lpLabel->setObjectName(QStringLiteral("label%1").arg(i));
        // At most 40 pixels wide on any page, so each label is cut however large the window gets.
        lpLabel->setMaximumWidth(40);
        lpLayout->addWidget(lpLabel);
        lcTabs.addTab(lpPage, QStringLiteral("Page %1").arg(i));
    }
    // The middle page is chosen on purpose: a walker that ended on the last page (2) or went back
    // to the first (0) would fail the final check.
    lcTabs.setCurrentIndex(1);
    lcTabs.show();
    lcTabs.resize(lcTabs.sizeHint());
    const QStringList lvFound = tcTextRoomWalker().cutTexts(&lcTabs);
    // Three lines for three labels also shows that the tab titles, which have their full room, are
    // not reported.
    ASSERT_EQ(lvFound.size(), 3) << lvFound.join("\n").toStdString();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(lvFound.filter(QStringLiteral("/label%1 (QLabel)").arg(i)).size(), 1) << lvFound.join("\n").toStdString();
    EXPECT_EQ(lcTabs.currentIndex(), 1);
}
