/*
 * Tests MaskedEntry, a fixed-shape entry for dates, times or minutes that always shows its full
 * mask, and then the timer window Form2. Loading picks one of three mode buttons and enables that
 * mode's fields. Save writes timer.txt and halvex3.conf and emits lampsChanged with three colours,
 * while cancel and the close box write nothing. The clock runs only while the window is open. The
 * rules page previews a week. The fixture records each lampsChanged emission. open() assigns the
 * shared m_settings before Form_Load, because the form was built over that object and reads it on
 * load.
 */
#include "station/windows/Form2.h"

#include "base/WindowTimer.h"
#include "station/settings/SettingsStore.h"
#include "station/settings/StationConfig.h"
#include "station/settings/TimerSettings.h"
#include "tests/support/MessageBoxRecorder.h"

#include <QDate>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

using Format = MaskedEntry::Format;

// The lamp colours are taken from Form2 itself, so tests compare only which of the two each lamp
// gets.
constexpr quint32 Red = Form2::LampRed;
constexpr quint32 Black = Form2::LampBlack;

// On/off mode with both ends filled. The repeat fields are filled too, so loading can show that
// they appear but stay disabled in this mode.
TimerSettings onOffSettings()
{
    TimerSettings s;
    s.OnDay = QStringLiteral("26/05/01");
    s.OnTime = QStringLiteral("08:30");
    s.OffDay = QStringLiteral("26/05/02");
    s.OffTime = QStringLiteral("17:45");
    s.OnTimerActive = 1;
    s.LoopTime = QStringLiteral("15");
    s.LoopIntervalTime = QStringLiteral("05");
    return s;
}

// Every field is at its blank mask and every flag at its default, which is what clear-all and a
// save with no timer must produce.
TimerSettings clearedSettings()
{
    TimerSettings s;
    s.OnDay = s.OffDay = QStringLiteral("__/__/__");
    s.OnTime = s.OffTime = QStringLiteral("__:__");
    s.LoopTime = s.LoopIntervalTime = QStringLiteral("__");
    return s;
}

// One lampsChanged emission, with fields in the signal's argument order.
struct Lamps
{
    quint32 text11;
    quint32 text10;
    quint32 text13;
    // Defaulted equality lets whole emission lists be compared with EXPECT_EQ.
    bool operator==(const Lamps&) const = default;
};

// Lets gtest print a failing Lamps value instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Lamps& l)
{
    return out << "Text11=" << l.text11 << " Text10=" << l.text10 << " Text13=" << l.text13;
}

} // namespace

// setText keeps the mask's shape. Bare digits get their separators ("260501" becomes "26/05/01"),
// letters give the blank mask, and a stored month 13 is kept because only typing checks digit
// ranges. On a Minutes entry a blank time text becomes "__". isEmpty is true exactly when the text
// equals the blank mask.
TEST(MaskedEntryTest, TextAlwaysHasTheMasksFullForm)
{
    const struct
    {
        const char* name;
        Format format;
        QString given;
        QString shown;
    } cases[] = {
        {"empty date", Format::Date, QString(), QStringLiteral("__/__/__")},
        {"blank date", Format::Date, QStringLiteral("__/__/__"), QStringLiteral("__/__/__")},
        {"full date", Format::Date, QStringLiteral("26/05/01"), QStringLiteral("26/05/01")},
        {"bare digits", Format::Date, QStringLiteral("260501"), QStringLiteral("26/05/01")},
        {"partly blank", Format::Date, QStringLiteral("2_/0_/01"), QStringLiteral("2_/0_/01")},
        {"letters", Format::Date, QStringLiteral("ab"), QStringLiteral("__/__/__")},
        {"stored month 13 kept", Format::Date, QStringLiteral("26/13/01"),
         QStringLiteral("26/13/01")},
        {"empty time", Format::Time, QString(), QStringLiteral("__:__")},
        {"time", Format::Time, QStringLiteral("09:30"), QStringLiteral("09:30")},
        {"time digits", Format::Time, QStringLiteral("0930"), QStringLiteral("09:30")},
        {"empty minutes", Format::Minutes, QString(), QStringLiteral("__")},
        {"empty time text on minutes", Format::Minutes, QStringLiteral("__:__"),
         QStringLiteral("__")},
        {"minutes", Format::Minutes, QStringLiteral("15"), QStringLiteral("15")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MaskedEntry entry(c.format);
        // A freshly built entry already shows the blank mask, before any setText.
        EXPECT_EQ(entry.text(), MaskedEntry::emptyText(c.format));
        entry.setText(c.given);
        EXPECT_EQ(entry.text(), c.shown);
        EXPECT_EQ(entry.isEmpty(), c.shown == MaskedEntry::emptyText(c.format));
    }
}

// Typing checks each digit against what that position can hold, and a refused digit is dropped
// without moving on. For "26132", month 1 is taken, 3 is refused and 2 is taken, giving
// "26/12/__". For "2430", hour 4 is refused, so 2, 3 and 0 fill "23:0_". For "6x45" in minutes, 6
// cannot be a tens digit and x is not a digit, leaving "45".
TEST(MaskedEntryTest, TypingFillsPositionsAndRefusesImpossibleDigits)
{
    const struct
    {
        const char* name;
        Format format;
        const char* typed;
        QString shown;
    } cases[] = {
        {"date", Format::Date, "260501", QStringLiteral("26/05/01")},
        {"month 13 refused", Format::Date, "26132", QStringLiteral("26/12/__")},
        {"month 00 refused", Format::Date, "26001", QStringLiteral("26/01/__")},
        {"day 32 refused", Format::Date, "2605321", QStringLiteral("26/05/31")},
        {"hour 24 refused", Format::Time, "2430", QStringLiteral("23:0_")},
        {"minute 60 refused", Format::Time, "12605", QStringLiteral("12:05")},
        {"minutes only", Format::Minutes, "6x45", QStringLiteral("45")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MaskedEntry entry(c.format);
        // Typing starts from the first position so every case fills the mask from the left.
        entry.lineEdit()->setCursorPosition(0);
        QTest::keyClicks(entry.lineEdit(), QString::fromLatin1(c.typed));
        EXPECT_EQ(entry.text(), c.shown);
    }

    MaskedEntry entry(Format::Time);
    entry.setText(QStringLiteral("12:34"));
    // Backspace at the end puts back an underscore instead of shortening the text, so the mask
    // keeps its shape.
    entry.lineEdit()->end(false);
    QTest::keyClick(entry.lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(entry.text(), QStringLiteral("12:3_")) << "erasing leaves an underscore";
}

class Form2Test : public ::testing::Test
{
protected:
    // Each emission is appended, so a test can check both how many times the lamps changed and
    // with which colours.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QObject::connect(&m_form, &Form2::lampsChanged,
                         [this](quint32 text11, quint32 text10, quint32 text13) {
                             m_lamps.append({text11, text10, text13});
                         });
    }

    void open(const TimerSettings& settings)
    {
        m_settings = settings;
        m_form.Form_Load();
        m_form.show();
    }

    // Cancel paths are proven by this file's absence.
    QString timerPath() const { return m_store.filePath(SettingsFileId::Timer); }

    // Reads timer.txt back through the store, so a test can compare the file with the in-memory
    // settings.
    TimerSettings savedFile() const
    {
        TimerSettings s;
        m_store.readTimer(s);
        return s;
    }

    // Which of the six on/off and repeat fields and Check1 are enabled, in
    // the order on date, off date, on time, off time, interval, run length, Check1.
    std::array<bool, 7> enabledStates() const
    {
        return {m_form.imDate2[1]->isEnabled(), m_form.imDate2[2]->isEnabled(),
                m_form.imTime2[1]->isEnabled(), m_form.imTime2[2]->isEnabled(),
                m_form.imTime2[3]->isEnabled(), m_form.imTime2[4]->isEnabled(),
                m_form.Check1->isEnabled()};
    }

    // Returns -1 when no mode button is checked, which happens when the loaded settings have no
    // active flag.
    int selectedOption() const
    {
        for (int i = 0; i < 3; ++i) {
            if (m_form.Option1[i]->isChecked())
                return i;
        }
        return -1;
    }

    // Declaration order matters. The store needs m_dir, and the form is built over m_settings,
    // m_config and m_store, so those stay above m_form; the spy must follow the form.
    QTemporaryDir m_dir;
    SettingsStore m_store{m_dir.path()};
    TimerSettings m_settings;
    StationConfig m_config;
    Form2 m_form{m_settings, m_config, m_store};
    QSignalSpy m_closed{&m_form, &Form2::closed};
    QList<Lamps> m_lamps;
    MessageBoxRecorder m_boxes;
};

TEST_F(Form2Test, CarriesItsCaptionsAndButtons)
{
    EXPECT_EQ(m_form.windowTitle(), QStringLiteral("Halvex　ver3.12　タイマ－設定"));
    EXPECT_EQ(m_form.Option1[0]->text(),
              QStringLiteral("　　オンタイマー時刻　　　　　　　　　　オフタイマ時刻"));
    EXPECT_EQ(m_form.Option1[1]->text(), QStringLiteral("　　繰り返しタイマー"));
    EXPECT_EQ(m_form.Option1[2]->text(), QStringLiteral("　タイマー設定無し"));
    EXPECT_EQ(m_form.Check1->text(), QStringLiteral("毎日タイマーを使用する。"));
    EXPECT_EQ(m_form.Command1[0]->text(), QStringLiteral("設定全解除"));
    EXPECT_EQ(m_form.Command1[1]->text(), QStringLiteral("設定保存"));
    EXPECT_EQ(m_form.Command1[2]->text(), QStringLiteral("キャンセル"));
    // The clock timer ticks once a second. Both repeat fields take minutes only.
    EXPECT_EQ(m_form.Timer1->Interval(), 1000);
    EXPECT_EQ(m_form.imTime2[3]->format(), MaskedEntry::Format::Minutes);
    EXPECT_EQ(m_form.imTime2[4]->format(), MaskedEntry::Format::Minutes);
}

// Each row gives the button that loading must select and the fields it enables. A daily on/off
// timer disables both dates, and the on date then shows the blank mask instead of the stored one.
// Repeat mode enables only the two minute fields and disables Check1. No timer disables everything
// even if the daily flag is set.
TEST_F(Form2Test, LoadSelectsTheModeAndEnablesItsFields)
{
    TimerSettings daily = onOffSettings();
    daily.EveryDayTimerActive = 1;
    TimerSettings repeat = onOffSettings();
    repeat.OnTimerActive = 0;
    repeat.LoopTimeActive = 1;
    TimerSettings noTimer = onOffSettings();
    noTimer.OnTimerActive = 0;
    noTimer.EveryDayTimerActive = 1;
    const struct
    {
        const char* name;
        TimerSettings settings;
        int option;
        bool daily;
        std::array<bool, 7> enabled;
    } cases[] = {
        {"on/off", onOffSettings(), 0, false, {true, true, true, true, false, false, true}},
        {"on/off daily", daily, 0, true, {false, false, true, true, false, false, true}},
        {"repeat", repeat, 1, false, {false, false, false, false, true, true, false}},
        {"no timer", noTimer, 2, true, {false, false, false, false, false, false, false}},
        // Nothing active selects no button; the dates stay enabled as the
        // daily box is clear.
        {"nothing active",
         clearedSettings(),
         -1,
         false,
         {true, true, false, false, false, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.settings);
        EXPECT_EQ(selectedOption(), c.option);
        EXPECT_EQ(m_form.Check1->isChecked(), c.daily);
        EXPECT_EQ(enabledStates(), c.enabled);
        const QString onDay = c.daily ? QStringLiteral("__/__/__") : c.settings.OnDay;
        EXPECT_EQ(m_form.imDate2[1]->text(), onDay);
        EXPECT_EQ(m_form.imTime2[1]->text(), c.settings.OnTime);
        EXPECT_EQ(m_form.imTime2[2]->text(), c.settings.OffTime);
        EXPECT_EQ(m_form.imTime2[3]->text(), c.settings.LoopTime);
        EXPECT_EQ(m_form.imTime2[4]->text(), c.settings.LoopIntervalTime);
        // Cancelling between rows keeps every case from writing timer.txt, which the check after
        // the loop confirms.
        m_form.Command1_Click(2);
    }
    EXPECT_FALSE(QFile::exists(timerPath()));
}

// A click enables the fields of the chosen mode. Check1 disables the dates, and it keeps them
// disabled when the mode is switched away and back while it stays checked.
TEST_F(Form2Test, ClicksEnableTheFieldsOfTheChosenMode)
{
    open(onOffSettings());
    m_form.Option1[1]->click();
    EXPECT_EQ(enabledStates(),
              (std::array<bool, 7>{false, false, false, false, true, true, false}));
    m_form.Option1[2]->click();
    EXPECT_EQ(enabledStates(),
              (std::array<bool, 7>{false, false, false, false, false, false, false}));
    m_form.Option1[0]->click();
    EXPECT_EQ(enabledStates(), (std::array<bool, 7>{true, true, true, true, false, false, true}));
    m_form.Check1->click();
    EXPECT_EQ(enabledStates(), (std::array<bool, 7>{false, false, true, true, false, false, true}));
    m_form.Option1[1]->click();
    m_form.Option1[0]->click();
    EXPECT_EQ(enabledStates(), (std::array<bool, 7>{false, false, true, true, false, false, true}))
        << "the daily box keeps the dates disabled";
}

// Saving repeat mode with the daily box checked clears OnTimerActive and sets the repeat and daily
// flags. OnDay keeps its stored value, because the disabled date field does not overwrite it. A
// single emission lights only the third lamp.
TEST_F(Form2Test, RepeatAndDailySavedThenReopened)
{
    open(onOffSettings());
    m_form.Check1->click();
    m_form.Option1[1]->click();
    m_form.imTime2[3]->setText(QStringLiteral("30"));
    m_form.Command1[1]->click();

    EXPECT_EQ(m_settings.OnTimerActive, 0);
    EXPECT_EQ(m_settings.EveryDayTimerActive, 1);
    EXPECT_EQ(m_settings.LoopTimeActive, 1);
    EXPECT_EQ(m_settings.LoopTime, QStringLiteral("30"));
    EXPECT_EQ(m_settings.OnDay, QStringLiteral("26/05/01"));
    EXPECT_EQ(m_lamps, (QList<Lamps>{{Black, Black, Red}}));
    EXPECT_EQ(savedFile(), m_settings);
    EXPECT_FALSE(m_form.isVisible());
    EXPECT_EQ(m_closed.count(), 1);

    // The spy shows the load order: the load first selects the no-timer button and then lets the
    // repeat flag select its own button, so no-timer toggles on and then off.
    QSignalSpy noTimerToggled(m_form.Option1[2], &QRadioButton::toggled);
    m_form.Form_Load();
    ASSERT_GE(noTimerToggled.count(), 2);
    EXPECT_TRUE(noTimerToggled.first().at(0).toBool()) << "step 2 selects the no-timer button";
    EXPECT_EQ(selectedOption(), 1) << "then the repeat timer wins";
    EXPECT_TRUE(m_form.Check1->isChecked());
    EXPECT_EQ(enabledStates(),
              (std::array<bool, 7>{false, false, false, false, true, true, false}));
    EXPECT_EQ(m_form.imTime2[3]->text(), QStringLiteral("30"));
    // With the daily box checked, the on date shows the blank mask after reload even though OnDay
    // is still stored.
    EXPECT_EQ(m_form.imDate2[1]->text(), QStringLiteral("__/__/__"));
}

// Clear-all (button 0) and saving with no timer selected end the same way. Both reset the settings
// and the file to the cleared values, turn all three lamps black once, blank every field and
// close. The file is removed first so its existence proves the write.
TEST_F(Form2Test, ClearAllAndSavingWithoutTimerClearEverything)
{
    const struct
    {
        const char* name;
        bool selectNoTimer;
        int button;
    } cases[] = {{"clear all", false, 0}, {"save with no timer", true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(timerPath());
        m_lamps.clear();
        TimerSettings loaded = onOffSettings();
        loaded.LoopTimeActive = 1;
        loaded.EveryDayTimerActive = 1;
        open(loaded);
        if (c.selectNoTimer)
            m_form.Option1[2]->click();
        m_form.Command1[c.button]->click();

        EXPECT_EQ(m_settings, clearedSettings());
        EXPECT_EQ(savedFile(), clearedSettings());
        EXPECT_TRUE(QFile::exists(timerPath()));
        EXPECT_EQ(m_lamps, (QList<Lamps>{{Black, Black, Black}}));
        for (int i : {1, 2})
            EXPECT_EQ(m_form.imDate2[i]->text(), QStringLiteral("__/__/__"));
        for (int i : {1, 2})
            EXPECT_EQ(m_form.imTime2[i]->text(), QStringLiteral("__:__"));
        for (int i : {3, 4})
            EXPECT_EQ(m_form.imTime2[i]->text(), QStringLiteral("__"));
        EXPECT_FALSE(m_form.isVisible());
    }
    // One close per case, and neither path shows a box.
    EXPECT_EQ(m_closed.count(), 2);
    EXPECT_TRUE(m_boxes.boxes.isEmpty());
}

// Cancel and the close box both hide the window and leave the settings as loaded despite the
// edits, with no lamp emission and no file.
TEST_F(Form2Test, CancelAndCloseBoxWriteNothingAndChangeNothing)
{
    for (bool byCloseBox : {false, true}) {
        SCOPED_TRACE(byCloseBox ? "close box" : "cancel button");
        open(onOffSettings());
        m_form.Option1[1]->click();
        m_form.imTime2[1]->setText(QStringLiteral("11:11"));
        if (byCloseBox)
            EXPECT_TRUE(m_form.close());
        else
            m_form.Command1[2]->click();
        EXPECT_FALSE(m_form.isVisible());
        EXPECT_EQ(m_settings, onOffSettings());
    }
    EXPECT_EQ(m_closed.count(), 2);
    EXPECT_TRUE(m_lamps.isEmpty());
    EXPECT_FALSE(QFile::exists(timerPath()));
}

// In on/off mode the first lamp is always red and the third black. The second is red when the off
// time field holds any digit, even "1_:__", and either the off date is filled or the daily box
// makes dates unused. For example, a non-daily save with an empty off date gives red, black,
// black, while a daily one with the same date gives red, red, black.
TEST_F(Form2Test, SaveColoursTheLampsFromModeAndOffFields)
{
    const struct
    {
        const char* name;
        bool daily;
        QString offDay;
        QString offTime;
        Lamps lamps;
    } cases[] = {
        {"on and off set",
         false,
         QStringLiteral("26/05/02"),
         QStringLiteral("17:45"),
         {Red, Red, Black}},
        {"empty off time", false, QStringLiteral("26/05/02"), QString(), {Red, Black, Black}},
        {"half-empty off time",
         false,
         QStringLiteral("26/05/02"),
         QStringLiteral("1_:__"),
         {Red, Red, Black}},
        {"empty off date", false, QString(), QStringLiteral("17:45"), {Red, Black, Black}},
        {"daily without dates", true, QString(), QStringLiteral("17:45"), {Red, Red, Black}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_lamps.clear();
        open(onOffSettings());
        if (c.daily)
            m_form.Check1->click();
        m_form.imDate2[2]->setText(c.offDay);
        m_form.imTime2[2]->setText(c.offTime);
        m_form.Command1[1]->click();
        EXPECT_EQ(m_lamps, QList<Lamps>{c.lamps});
        EXPECT_EQ(m_settings.OnTimerActive, 1);
        // OffTime is stored in the field's masked form, so an empty entry saves as its blank mask.
        EXPECT_EQ(m_settings.OffTime, m_form.imTime2[2]->text());
        EXPECT_EQ(savedFile(), m_settings);
    }
}

// When the store's directory is missing, writing timer.txt fails. One box reports it, but the new
// values stay in the settings and the window still closes, unlike Form1, which stays open on a
// failed save.
TEST_F(Form2Test, FailedWriteIsReportedAndTheWindowStillCloses)
{
    SettingsStore missing(m_dir.filePath(QStringLiteral("no-such-dir")));
    TimerSettings settings = onOffSettings();
    Form2 form(settings, m_config, missing);
    QSignalSpy closed(&form, &Form2::closed);
    form.Form_Load();
    form.show();
    form.imTime2[1]->setText(QStringLiteral("09:00"));
    form.Command1[1]->click();

    ASSERT_EQ(m_boxes.boxes.size(), 1);
    EXPECT_TRUE(
        m_boxes.texts().first().startsWith(QStringLiteral("タイマー設定を保存できませんでした。")));
    EXPECT_EQ(settings.OnTime, QStringLiteral("09:00")) << "in force for this run";
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(form.isVisible());
}

// Timer1 is off until the window opens. The clock shows today's date as yy/MM/dd and the time as
// HH:mm; the date is accepted on either side of the load in case midnight passes during it.
TEST_F(Form2Test, ClockRunsOnlyWhileTheWindowIsOpen)
{
    EXPECT_FALSE(m_form.Timer1->Enabled());
    const QString before = QDate::currentDate().toString(QStringLiteral("yy/MM/dd"));
    open(onOffSettings());
    const QString after = QDate::currentDate().toString(QStringLiteral("yy/MM/dd"));
    EXPECT_TRUE(m_form.Timer1->Enabled());
    EXPECT_TRUE(m_form.imDate2[0]->text() == before || m_form.imDate2[0]->text() == after)
        << m_form.imDate2[0]->text().toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^([01][0-9]|2[0-3]):[0-5][0-9]$"))
                    .match(m_form.imTime2[0]->text())
                    .hasMatch())
        << m_form.imTime2[0]->text().toStdString();

    // Clearing the clock time lets the next tick refill it; the wait allows up to three one-second
    // ticks.
    m_form.imTime2[0]->setText(QString());
    QTRY_COMPARE_WITH_TIMEOUT(m_form.imTime2[0]->isEmpty(), false, 3000);

    // Cancel stops the clock along with hiding the window.
    m_form.Command1_Click(2);
    EXPECT_FALSE(m_form.Timer1->Enabled());
}

namespace {

// A fixed instant in the Asia/Tokyo zone makes the weekday and sun times independent of the
// machine's time zone.
QDateTime tokyo(int day, int hour, int minute)
{
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute), QTimeZone("Asia/Tokyo"));
}

// A missing cell reads as an empty string, so rows always compare as full lists.
QStringList previewRow(const Form2& form, int row)
{
    QStringList cells;
    for (int column = 0; column < form.preview->columnCount(); ++column) {
        const QTableWidgetItem* item = form.preview->item(row, column);
        cells << (item ? item->text() : QString());
    }
    return cells;
}

} // namespace

// The rules page: the preview follows the fields as they are typed, and a
// save writes halvex3.conf beside timer.txt.
TEST_F(Form2Test, RulesPagePreviewsTheWeekAndSavesTheRules)
{
    // The injected clock fixes "now", so preview row 0 is that day and the six rows after it
    // follow in order.
    m_form.setClock([] { return tokyo(14, 8, 0); });
    open(clearedSettings());
    EXPECT_EQ(m_form.tabs->tabText(1), QStringLiteral("スケジュール規則"));
    EXPECT_TRUE(m_form.combinationLabel->text().contains(QStringLiteral("または")));
    ASSERT_EQ(m_form.preview->rowCount(), 7);
    EXPECT_EQ(previewRow(m_form, 0),
              QStringList({"12/14(月)", "-", "-", QStringLiteral("終日オフ")}));

    // The preview follows the fields as they are typed, without saving. Sunrise and sunset fill
    // once both coordinates are set, the day off and the weekend rows outside Mon-Fri show all day
    // off, and the problem label stays hidden while every rule reads.
    m_form.weeklyEdit->setText(QStringLiteral("Mon-Fri 09:00-12:00"));
    m_form.daysOffEdit->setText(QStringLiteral("12/16"));
    m_form.latitudeEdit->setText(QStringLiteral("35.6895"));
    m_form.longitudeEdit->setText(QStringLiteral("139.6917"));
    m_form.sunEdit->setText(QStringLiteral("sunrise sunset"));
    EXPECT_EQ(previewRow(m_form, 0), QStringList({"12/14(月)", "06:43", "16:29",
                                                  QStringLiteral("09:00 オン  12:00 オフ")}));
    EXPECT_EQ(previewRow(m_form, 2).last(), QStringLiteral("終日オフ")) << "a day off";
    EXPECT_EQ(previewRow(m_form, 5).first(), QStringLiteral("12/19(土)"));
    EXPECT_EQ(previewRow(m_form, 5).last(), QStringLiteral("終日オフ"));
    EXPECT_TRUE(m_form.problemLabel->isHidden());

    // A timer chosen on the first page joins the preview when it is looked at.
    m_form.Option1[0]->click();
    m_form.Check1->click();
    m_form.imTime2[1]->setText(QStringLiteral("20:00"));
    m_form.imTime2[2]->setText(QStringLiteral("21:00"));
    // Leaving the rules tab and coming back refreshes the preview, so the on/off times typed on
    // the first page now appear on row 5.
    m_form.tabs->setCurrentIndex(0);
    m_form.tabs->setCurrentIndex(1);
    EXPECT_EQ(previewRow(m_form, 5).last(), QStringLiteral("20:00 オン  21:00 オフ"));

    // One save writes timer.txt and halvex3.conf and updates the in-memory config shared with the
    // caller.
    m_form.Command1[1]->click();
    EXPECT_EQ(m_closed.count(), 1);
    EXPECT_TRUE(m_boxes.boxes.isEmpty());
    const StationConfig saved = StationConfig::read(m_dir.path());
    EXPECT_EQ(saved.scheduleWeekly, QStringLiteral("Mon-Fri 09:00-12:00"));
    EXPECT_EQ(saved.scheduleSun, QStringLiteral("sunrise sunset"));
    EXPECT_EQ(saved.scheduleDaysOff, QStringLiteral("12/16"));
    EXPECT_EQ(saved.scheduleLatitude, QStringLiteral("35.6895"));
    EXPECT_EQ(saved, m_config) << "in force for this run";
    EXPECT_EQ(savedFile().OnTime, QStringLiteral("20:00"));
}

// One unreadable rule: the three rule texts to type and the text the error box must contain.
struct BadRuleCase
{
    const char* name;
    const char* latitude;
    const char* weekly;
    const char* sun;
    const char* message;
};

// A rule that cannot be read is said, and the window stays open with what
// was typed; neither file is written.
TEST_F(Form2Test, BadRuleKeepsTheWindowOpen)
{
    // An hour past 23 in the weekly rule and a non-numeric latitude each give a message that
    // starts with the config key; a sun rule with no coordinates asks for latitude and longitude.
    const BadRuleCase cases[] = {
        {"weekly", "35.6", "Mon 25:00-26:00", "", "schedule/weekly: "},
        {"latitude", "north", "", "", "schedule/latitude: "},
        {"sun without a place", "", "", "sunrise sunset", "緯度と経度が必要です"},
    };
    for (const BadRuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.boxes.clear();
        open(clearedSettings());
        // The first tab is selected before saving, and the error must switch the window to the
        // rules page (index 1) with the typed text kept.
        m_form.tabs->setCurrentIndex(0);
        m_form.latitudeEdit->setText(QString::fromLatin1(c.latitude));
        m_form.weeklyEdit->setText(QString::fromLatin1(c.weekly));
        m_form.sunEdit->setText(QString::fromLatin1(c.sun));
        m_form.Command1[1]->click();
        ASSERT_EQ(m_boxes.boxes.size(), 1);
        EXPECT_TRUE(m_boxes.texts().first().contains(QString::fromUtf8(c.message)))
            << m_boxes.texts().first().toStdString();
        EXPECT_TRUE(m_form.isVisible());
        EXPECT_EQ(m_form.tabs->currentIndex(), 1);
        EXPECT_EQ(m_form.weeklyEdit->text(), QString::fromLatin1(c.weekly));
        EXPECT_EQ(m_closed.count(), 0);
        // Neither file is written, so the rules are checked before timer.txt is saved.
        EXPECT_FALSE(QFile::exists(timerPath()));
        EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("halvex3.conf"))));
    }
}
