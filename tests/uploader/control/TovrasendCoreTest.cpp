// The uploader's core on its own, as tovrasend runs it: no panel, and a
// view that may come later than the properties.
#include "uploader/control/TovrasendCore.h"

#include "tests/uploader/control/ControlTest.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class TovrasendCoreTest : public ControlTest
{};

// What a panel would show, as last handed over.
class RecordingView : public TovrasendView
{
public:
    void showLines(const Lines& shown, const Look& look) override
    {
        lines = shown;
        linesHidden = look.linesHidden;
    }
    void showEntries(const QStringList& texts) override { entries = texts; }
    void setStartEnabled(bool enabled) override { startEnabled = enabled; }
    void setClearEnabled(bool enabled) override { clearEnabled = enabled; }
    void setListEnabled(bool enabled) override { listEnabled = enabled; }
    void applyHide(long bits) override { hide = bits; }

    Lines lines;
    bool linesHidden = false;
    QStringList entries;
    bool startEnabled = false;
    bool clearEnabled = false;
    bool listEnabled = false;
    long hide = 0;
};

// AutoStart clicks the Start button: a locked button (Lock bit 1) starts nothing.
TEST_F(TovrasendCoreTest, AutoStartStartsOnlyWhatTheStartButtonWould)
{
    struct Case
    {
        const char* name;
        long lock;
        int starts;
    };
    const Case cases[] = {{"unlocked", 0, 1}, {"start locked", 1, 0}, {"clear locked", 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TovrasendCore control;
        control.setFilePath(m_file);
        control.setURL(QStringLiteral("mailto:x"));
        control.setLock(c.lock);
        QSignalSpy started(&control, &TovrasendCore::OnStart);
        control.setAutoStart(1);
        // The timer has fired once AutoStart reads 0; the click it queued runs next.
        QTRY_COMPARE_WITH_TIMEOUT(control.AutoStart(), 0L, 5000);
        QCoreApplication::processEvents();
        EXPECT_EQ(started.count(), c.starts);
        EXPECT_EQ(control.Result(), c.starts ? -1 : 0);
    }
}

// A view attached after the properties shows the state the core already has.
TEST_F(TovrasendCoreTest, LateViewShowsTheWholeState)
{
    TovrasendCore control;
    control.setFilePath(m_file);
    control.setURL(QStringLiteral("ftp://host/dir"));
    control.setLock(2 | 4);
    control.setHide(8);

    RecordingView view;
    control.setView(&view);
    EXPECT_EQ(view.entries, QStringList{m_file});
    EXPECT_TRUE(view.startEnabled);
    EXPECT_FALSE(view.clearEnabled);
    EXPECT_FALSE(view.listEnabled);
    EXPECT_EQ(view.hide, 8);
    EXPECT_TRUE(view.linesHidden);
    EXPECT_EQ(view.lines.count, control.countLine());
    EXPECT_EQ(view.lines.target, control.targetLine());

    // Detached, the core goes on without it.
    control.setView(nullptr);
    control.Clear();
    EXPECT_EQ(control.Count(), 0);
    EXPECT_EQ(view.entries, QStringList{m_file});
}

} // namespace
