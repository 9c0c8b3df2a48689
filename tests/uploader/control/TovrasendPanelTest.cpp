// The panel: drops onto the list, the about box, and where Hide puts the
// bar and the lines.
#include "uploader/control/TovrasendPanel.h"

#include "tests/uploader/control/ControlTest.h"
#include "uploader/control/Tovrasend.h"

#include <QDragEnterEvent>
#include <QListWidget>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class TovrasendPanelTest : public ControlTest
{};

TEST_F(TovrasendPanelTest, DropsTakeLocalFilesOnlyAndNoneWhileBusy)
{
    Tovrasend control;
    TovrasendPanel& panel = *control.panel();
    // Centre of the list box in panel coordinates, where every synthetic drag event is aimed.
    const QPoint overList = panel.listBox()->geometry().center();
    // A drop comes after the drag entered and moved over the panel, as a real drag does.
    auto drop = [&](QMimeData* data) {
        QDragEnterEvent enter(overList, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&panel, &enter);
        QDragMoveEvent move(overList, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&panel, &move);
        QDropEvent event(overList, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&panel, &event);
        return event.isAccepted();
    };
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    EXPECT_FALSE(drop(&text));
    QMimeData remote;
    remote.setUrls({QUrl(QStringLiteral("http://example.invalid/a.jpg"))});
    // Plain text and a list of only remote URLs are both refused, and nothing is added.
    EXPECT_FALSE(drop(&remote));
    EXPECT_EQ(control.Count(), 0);

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(m_file), QUrl(QStringLiteral("http://example.invalid/b"))});
    // With drops turned off even a local file is refused; turned back on, only the local entry of
    // the mixed list is taken, so Count is 1 and Start becomes enabled.
    panel.setDropsAccepted(false);
    EXPECT_FALSE(drop(&files));
    EXPECT_EQ(control.Count(), 0);
    panel.setDropsAccepted(true);
    EXPECT_TRUE(drop(&files));
    EXPECT_EQ(control.Count(), 1);
    EXPECT_EQ(panel.listBox()->count(), 1);
    EXPECT_TRUE(panel.startButton()->isEnabled());
}

TEST_F(TovrasendPanelTest, RightClickShowsTheAboutBox)
{
    Tovrasend control;
    // The recorder from the fixture captures the about box instead of showing it; its text ends
    // with the version line.
    QTest::mouseClick(control.panel(), Qt::RightButton, Qt::NoModifier, QPoint(5, 270));
    ASSERT_EQ(boxTexts().size(), 1);
    EXPECT_EQ(boxTexts()[0], QStringLiteral("Tovra ActiveX Contorol|") + Tovrasend::bannerText());
    EXPECT_TRUE(boxTexts()[0].endsWith(QStringLiteral("\nVersion 1,0,101,24")));
}

// Bit 4 hides the list and moves the bar and the lines up into its place;
// showing the list again leaves them there.
TEST(TovrasendPanelLayout, HidingTheListMovesTheBarIntoItsPlace)
{
    // A panel on its own, with no control behind it.
    TovrasendPanel panel;
    const QPoint listPlace = panel.listBox()->geometry().topLeft();
    const QPoint barPlace = panel.progressBar()->geometry().topLeft();
    panel.applyHide(4);
    EXPECT_FALSE(panel.listBox()->isVisibleTo(&panel));
    EXPECT_EQ(panel.progressBar()->geometry().topLeft(), listPlace);
    // The new bits replace the old: the list shows again, and start, clear and bar are hidden.
    panel.applyHide(1 | 2 | 8);
    EXPECT_TRUE(panel.listBox()->isVisibleTo(&panel));
    EXPECT_FALSE(panel.startButton()->isVisibleTo(&panel));
    EXPECT_FALSE(panel.clearButton()->isVisibleTo(&panel));
    EXPECT_FALSE(panel.progressBar()->isVisibleTo(&panel));
    EXPECT_NE(panel.progressBar()->geometry().topLeft(), barPlace);
    // A height of -1 gives 11 * 13 / 8, which is 143 / 8, and integer division makes that 17
    // pixels.
    panel.resizeBar(50, -1);
    EXPECT_EQ(panel.progressBar()->width(), 50);
    EXPECT_EQ(panel.progressBar()->height(), 11 * 13 / 8);
}

} // namespace
