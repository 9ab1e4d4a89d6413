// The calibration grid window and its overlay: region, line counts, switch, colour, the
// "Do Calibration" relay and either order of destruction.
#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QGroupBox>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>

#include "imagingTestSupport.h"
#include "tcCalGridDecorator.h"
#include "tcGridProps.h"

namespace
{
// Runs of neighbouring columns (or rows) that hold the colour, counted across the image.
int runs(const QImage& arImage, QRgb anColour, bool abColumns)
{
    const int n = abColumns ? arImage.width() : arImage.height();
    const int m = abColumns ? arImage.height() : arImage.width();
    int lnRuns = 0;
    bool lbPrevious = false;
    for (int i = 0; i < n; ++i)
    {
        int lnHits = 0;
        for (int j = 0; j < m; ++j)
            lnHits += (abColumns ? arImage.pixel(i, j) : arImage.pixel(j, i)) == anColour;
        // A line across the other way touches each column once; a line along it many times.
        const bool lbLine = lnHits > 20;
        lnRuns += lbLine && !lbPrevious;
        lbPrevious = lbLine;
    }
    return lnRuns;
}

const QRgb gnGreen = QColor(Qt::green).rgb();
} // namespace

class tcGridPropsTest : public tcImagingTest
{
};

TEST_F(tcGridPropsTest, TenLinesEachWayOverTheImage)
{
    tcImageFrame lcFrame;
    lcFrame.resize(700, 600);
    showFrame(lcFrame, filledImage(1280, 1024, 0));
    lcFrame.setZoomFactor(0.5);
    tcGridProps lcProps(&lcFrame);
    EXPECT_EQ(lcProps.roi(), QRect(QPoint(10, 10), QPoint(1279, 1023)));
    EXPECT_EQ(lcProps.spinBoxRight->value(), 1279);
    EXPECT_EQ(lcProps.spinBoxBottom->value(), 1023);
    EXPECT_TRUE(lcProps.isGridShown());
    EXPECT_EQ(lcFrame.decorators().size(), 1);

    QImage lcImage = lcFrame.grab().toImage();
    EXPECT_EQ(runs(lcImage, gnGreen, true), 10);
    EXPECT_EQ(runs(lcImage, gnGreen, false), 10);
    const QRect r = lcFrame.mapRectToWidget(lcProps.roi());
    EXPECT_EQ(lcImage.pixel(r.left(), r.top() + 2), gnGreen) << "the first line is on the left edge";

    // One line each way: the left and the top edge only.
    lcProps.spinBoxNumX->setValue(1);
    lcProps.spinBoxNumY->setValue(1);
    lcImage = lcFrame.grab().toImage();
    EXPECT_EQ(runs(lcImage, gnGreen, true), 1);
    EXPECT_EQ(runs(lcImage, gnGreen, false), 1);

    // Edges and counts follow the boxes; unchecking hides the grid, checking brings it back.
    lcProps.spinBoxNumX->setValue(4);
    lcProps.spinBoxLeft->setValue(100);
    lcProps.spinBoxRight->setValue(899);
    EXPECT_EQ(lcProps.roi(), QRect(QPoint(100, 10), QPoint(899, 1023)));
    lcImage = lcFrame.grab().toImage();
    EXPECT_EQ(runs(lcImage, gnGreen, true), 4);
    emit lcProps.groupBox->clicked(false);
    EXPECT_EQ(runs(lcFrame.grab().toImage(), gnGreen, true), 0);
    emit lcProps.groupBox->clicked(true);
    EXPECT_EQ(runs(lcFrame.grab().toImage(), gnGreen, true), 4);

    // Another colour.
    lcProps.changeColor();
    QColorDialog* lpDialog = nullptr;
    for (QWidget* lpTop : QApplication::topLevelWidgets())
        if ((lpDialog = qobject_cast<QColorDialog*>(lpTop)))
            break;
    ASSERT_NE(lpDialog, nullptr);
    EXPECT_FALSE(lpDialog->isModal());
    EXPECT_EQ(lpDialog->currentColor(), QColor(Qt::green));
    lpDialog->setCurrentColor(QColor(Qt::magenta));
    lpDialog->accept();
    EXPECT_EQ(lcProps.gridColor(), QColor(Qt::magenta));
    EXPECT_EQ(runs(lcFrame.grab().toImage(), QColor(Qt::magenta).rgb(), true), 4);
}

TEST_F(tcGridPropsTest, NoImageNoGrid)
{
    tcImageFrame lcFrame;
    lcFrame.resize(300, 300);
    tcGridProps lcProps(&lcFrame);
    EXPECT_EQ(lcProps.roi().right(), -1);
    EXPECT_EQ(lcProps.roi().bottom(), -1);
    EXPECT_EQ(lcProps.spinBoxRight->value(), 0);
    EXPECT_EQ(runs(lcFrame.grab().toImage(), gnGreen, true), 0);
    EXPECT_EQ(runs(lcFrame.grab().toImage(), gnGreen, false), 0);
}

// The view's expert entry opens a window whose "Do Calibration" reaches the view's signal.
TEST_F(tcGridPropsTest, OpenedFromTheViewAndClosedInEitherOrder)
{
    auto* lpFrame = new tcImageFrame;
    lpFrame->resize(400, 400);
    showFrame(*lpFrame, filledImage(200, 200, 0));
    lpFrame->setExpertMode(true);
    QSignalSpy lcAsked(lpFrame, &tcImageFrame::doCameraCalibration);
    {
        std::unique_ptr<QMenu> lpMenu(lpFrame->buildContextMenu());
        for (QAction* lpAction : lpMenu->actions())
            if (lpAction->text() == "Calibration Grid")
                lpAction->trigger();
    }
    QPointer<tcGridProps> lpWindow;
    for (QWidget* lpTop : QApplication::topLevelWidgets())
        if (auto* lpProps = qobject_cast<tcGridProps*>(lpTop))
            lpWindow = lpProps;
    ASSERT_TRUE(lpWindow);
    EXPECT_TRUE(lpWindow->isVisible());
    EXPECT_EQ(lpWindow->parentWidget(), nullptr);
    lpWindow->pushButtonDoCal->click();
    EXPECT_EQ(lcAsked.count(), 1);

    // Closing deletes the window and takes its grid off the view.
    lpWindow->close();
    ASSERT_TRUE(waitUntil([&] { return lpWindow.isNull(); }));
    EXPECT_TRUE(lpFrame->decorators().isEmpty());

    // The view may go first: the window and its grid then leave nothing behind.
    auto* lpOrphan = new tcGridProps(lpFrame);
    tcCalGridDecorator* lpDecorator = lpOrphan->decorator();
    EXPECT_EQ(lpFrame->decorators().size(), 1);
    delete lpFrame;
    EXPECT_EQ(lpDecorator->frame(), nullptr);
    EXPECT_EQ(lpOrphan->frame(), nullptr);
    lpOrphan->spinBoxLeft->setValue(30);
    delete lpOrphan;
}
