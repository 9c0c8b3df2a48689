/*
 * Runs the timer settings window, which has two tabs sharing one row of buttons. The timer tab
 * picks one of three modes with radio buttons: an on/off timer with dates and times (an every-day
 * box blanks the dates), a repeat timer given in minutes, or no timer. The rules tab edits the
 * schedule rules kept in StationConfig and shows a seven-day preview. The preview combines those
 * rules with the timer fields as they currently stand. Form_Load fills both tabs from
 * TimerSettings and the config. Option1_Click and Check1_Click keep the enabled fields in step
 * with the chosen mode. Command1_Click saves, clears or cancels, then hides the window and emits
 * closed.
 */
#include "station/windows/Form2.h"

#include "base/StationMessageBox.h"
#include "base/WindowTimer.h"
#include "station/schedule/CombinedSchedule.h"
#include "station/schedule/SchedulePreview.h"
#include "station/schedule/ScheduleRules.h"
#include "station/settings/SettingsStore.h"
#include "station/settings/StationConfig.h"
#include "station/settings/TimerSettings.h"

#include <QButtonGroup>
#include <QDate>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTabWidget>
#include <QTableWidget>
#include <QTime>
#include <QVBoxLayout>

namespace {

// Indices into Option1, which are also the button ids in m_options.
constexpr int OnOffTimer = 0;
constexpr int RepeatTimer = 1;
constexpr int NoTimer = 2;

// Indices into imDate2 (only Now, On and Off) and imTime2 (all five); RepeatInterval and RunLength
// hold minutes, not times.
constexpr int Now = 0;
constexpr int On = 1;
constexpr int Off = 2;
constexpr int RepeatInterval = 3;
constexpr int RunLength = 4;

// RulesPage must match the order of the addTab calls in buildLayout, where the rules tab is added
// second; PreviewDays is both the preview's row count and the number of days asked of
// SchedulePreview.
constexpr int RulesPage = 1;
constexpr int PreviewDays = 7;

} // namespace

Form2::Form2(TimerSettings& settings, StationConfig& config, SettingsStore& store, QWidget* parent)
    : QDialog(parent), imDate2{new MaskedEntry(MaskedEntry::Format::Date, this),
                               new MaskedEntry(MaskedEntry::Format::Date, this),
                               new MaskedEntry(MaskedEntry::Format::Date, this)},
      imTime2{new MaskedEntry(MaskedEntry::Format::Time, this),
              new MaskedEntry(MaskedEntry::Format::Time, this),
              new MaskedEntry(MaskedEntry::Format::Time, this),
              new MaskedEntry(MaskedEntry::Format::Minutes, this),
              new MaskedEntry(MaskedEntry::Format::Minutes, this)},
      Option1{new QRadioButton(
                  QStringLiteral("　　オンタイマー時刻　　　　　　　　　　オフタイマ時刻"), this),
              new QRadioButton(QStringLiteral("　　繰り返しタイマー"), this),
              new QRadioButton(QStringLiteral("　タイマー設定無し"), this)},
      Check1(new QCheckBox(QStringLiteral("毎日タイマーを使用する。"), this)),
      Command1{new QPushButton(QStringLiteral("設定全解除"), this),
               new QPushButton(QStringLiteral("設定保存"), this),
               new QPushButton(QStringLiteral("キャンセル"), this)},
      Timer1(new WindowTimer(this, 1000, false)), tabs(new QTabWidget(this)),
      latitudeEdit(new QLineEdit(this)), longitudeEdit(new QLineEdit(this)),
      weeklyEdit(new QLineEdit(this)), sunEdit(new QLineEdit(this)),
      daysOffEdit(new QLineEdit(this)), combinationLabel(new QLabel(this)),
      preview(new QTableWidget(PreviewDays, 4, this)), problemLabel(new QLabel(this)),
      m_settings(settings), m_config(config), m_store(store), m_options(new QButtonGroup(this))
{
    setWindowTitle(QStringLiteral("Halvex　ver3.12　タイマ－設定"));
    setModal(false);
    // The Now fields only display the clock that Timer1_Timer writes.
    imDate2[Now]->setReadOnly(true);
    imTime2[Now]->setReadOnly(true);
    // The group keeps the three radio buttons exclusive and gives each button its index as its id.
    for (int i = 0; i < int(Option1.size()); ++i) {
        m_options->addButton(Option1[i], i);
        connect(Option1[i], &QRadioButton::clicked, this, [this, i] { Option1_Click(i); });
    }
    connect(Check1, &QCheckBox::clicked, this, [this] { Check1_Click(); });
    for (int i = 0; i < int(Command1.size()); ++i)
        connect(Command1[i], &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
    // The timer is switched on in showEvent and off in hideEvent, so the clock ticks only while
    // the window is visible.
    connect(Timer1, &WindowTimer::Timer, this, &Form2::Timer1_Timer);
    // Every keystroke in a rule field rebuilds the preview, so problems show before saving.
    for (QLineEdit* edit : {latitudeEdit, longitudeEdit, weeklyEdit, sunEdit, daysOffEdit})
        connect(edit, &QLineEdit::textChanged, this, &Form2::refreshPreview);
    // Timer fields changed on the first page show in the preview when it is looked at.
    connect(tabs, &QTabWidget::currentChanged, this, [this](int page) {
        if (page == RulesPage)
            refreshPreview();
    });
    buildLayout();
}

// The timer tab is built here and the rules tab second, which RulesPage relies on; the buttons sit
// below the tabs and act on both pages at once.
void Form2::buildLayout()
{
    auto* clock = new QHBoxLayout;
    clock->addWidget(new QLabel(QStringLiteral("現在の日付・時刻"), this));
    clock->addWidget(imDate2[Now]);
    clock->addWidget(imTime2[Now]);
    clock->addStretch();

    auto* onOff = new QGroupBox(this);
    auto* onOffGrid = new QGridLayout(onOff);
    onOffGrid->addWidget(Option1[OnOffTimer], 0, 0, 1, 2);
    onOffGrid->addWidget(imDate2[On], 1, 0);
    onOffGrid->addWidget(imDate2[Off], 1, 1);
    onOffGrid->addWidget(imTime2[On], 2, 0);
    onOffGrid->addWidget(imTime2[Off], 2, 1);
    onOffGrid->addWidget(Check1, 3, 0, 1, 2);

    auto* repeat = new QGroupBox(this);
    auto* repeatGrid = new QGridLayout(repeat);
    repeatGrid->addWidget(Option1[RepeatTimer], 0, 0, 1, 3);
    repeatGrid->addWidget(new QLabel(QStringLiteral("繰り返し時間"), repeat), 1, 0);
    repeatGrid->addWidget(imTime2[RepeatInterval], 1, 1);
    repeatGrid->addWidget(new QLabel(QStringLiteral("分"), repeat), 1, 2);
    repeatGrid->addWidget(new QLabel(QStringLiteral("連続時間"), repeat), 2, 0);
    repeatGrid->addWidget(imTime2[RunLength], 2, 1);
    repeatGrid->addWidget(new QLabel(QStringLiteral("分"), repeat), 2, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Command1[0]);
    buttons->addStretch();
    buttons->addWidget(Command1[1]);
    buttons->addWidget(Command1[2]);

    auto* timerPage = new QWidget(this);
    auto* timerLayout = new QVBoxLayout(timerPage);
    timerLayout->addLayout(clock);
    timerLayout->addWidget(onOff);
    timerLayout->addWidget(repeat);
    timerLayout->addWidget(Option1[NoTimer]);
    timerLayout->addStretch();
    tabs->addTab(timerPage, QStringLiteral("タイマー"));
    tabs->addTab(buildRulesPage(), QStringLiteral("スケジュール規則"));

    auto* page = new QVBoxLayout(this);
    page->addWidget(tabs);
    page->addLayout(buttons);
}

QWidget* Form2::buildRulesPage()
{
    auto* rules = new QWidget(this);
    latitudeEdit->setPlaceholderText(QStringLiteral("35.6895（北が正）"));
    longitudeEdit->setPlaceholderText(QStringLiteral("139.6917（東が正）"));
    weeklyEdit->setPlaceholderText(QStringLiteral("Mon-Fri 08:00-18:00; Sat 10:00-16:00"));
    sunEdit->setPlaceholderText(QStringLiteral("sunrise-30 sunset+30（dawn, dusk も可）"));
    daysOffEdit->setPlaceholderText(QStringLiteral("12/31-1/3, 2027-05-05"));
    auto* place = new QHBoxLayout;
    place->addWidget(new QLabel(QStringLiteral("緯度"), rules));
    place->addWidget(latitudeEdit);
    place->addWidget(new QLabel(QStringLiteral("経度"), rules));
    place->addWidget(longitudeEdit);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("場所"), place);
    form->addRow(QStringLiteral("曜日と時間帯"), weeklyEdit);
    form->addRow(QStringLiteral("日の出・日の入り"), sunEdit);
    form->addRow(QStringLiteral("休業日"), daysOffEdit);

    combinationLabel->setText(
        QStringLiteral("ライブは、タイマーがオンのとき、または規則（曜日と時間帯、かつ日の出・"
                       "日の入りの範囲、休業日を除く）がオンのときに稼動します。"));
    combinationLabel->setWordWrap(true);
    problemLabel->setWordWrap(true);
    problemLabel->setStyleSheet(QStringLiteral("color: #c00000"));
    // The problem label stays hidden until refreshPreview finds a rule problem.
    problemLabel->hide();

    preview->setHorizontalHeaderLabels({QStringLiteral("日付"), QStringLiteral("日の出"),
                                        QStringLiteral("日の入り"), QStringLiteral("オン・オフ")});
    preview->verticalHeader()->hide();
    preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    preview->setSelectionMode(QAbstractItemView::NoSelection);
    preview->setFocusPolicy(Qt::NoFocus);
    preview->horizontalHeader()->setStretchLastSection(true);
    preview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The whole week at once, without scrolling.
    preview->setMinimumHeight(preview->horizontalHeader()->sizeHint().height() +
                              PreviewDays * preview->verticalHeader()->defaultSectionSize() +
                              2 * preview->frameWidth());

    auto* layout = new QVBoxLayout(rules);
    layout->addLayout(form);
    layout->addWidget(combinationLabel);
    layout->addWidget(new QLabel(QStringLiteral("今後7日間の予定"), rules));
    layout->addWidget(preview);
    layout->addWidget(problemLabel);
    return rules;
}

// Each setText that changes a field emits textChanged, so loading can rebuild the preview up to
// five times before Form_Load rebuilds it once more.
void Form2::loadRules()
{
    latitudeEdit->setText(m_config.scheduleLatitude);
    longitudeEdit->setText(m_config.scheduleLongitude);
    weeklyEdit->setText(m_config.scheduleWeekly);
    sunEdit->setText(m_config.scheduleSun);
    daysOffEdit->setText(m_config.scheduleDaysOff);
}

// Reads the five rule fields into config in order, stopping at the first field that
// ScheduleRules::check or setValue rejects, so later fields are not read. Example: a rejected
// weekly text gives "schedule/weekly: <reason>", and the sun and days-off fields are skipped. Then
// it requires a latitude and a longitude whenever a sun rule is set. On failure config may hold
// only part of the fields, so callers pass a copy. The window switches to the rules tab, focuses
// the bad field, warns and returns false.
bool Form2::rulesFromFields(StationConfig* config)
{
    const struct
    {
        QString key;
        QLineEdit* edit;
    } fields[] = {
        {QStringLiteral("schedule/latitude"), latitudeEdit},
        {QStringLiteral("schedule/longitude"), longitudeEdit},
        {QStringLiteral("schedule/weekly"), weeklyEdit},
        {QStringLiteral("schedule/sun"), sunEdit},
        {QStringLiteral("schedule/days_off"), daysOffEdit},
    };
    QString problem;
    QLineEdit* wrong = nullptr;
    for (const auto& field : fields) {
        const QString text = field.edit->text().trimmed();
        const QString ruleProblem = ScheduleRules::check(field.key, text);
        if (!ruleProblem.isEmpty())
            problem = QStringLiteral("%1: %2").arg(field.key, ruleProblem);
        else
            config->setValue(field.key, text, &problem);
        if (!problem.isEmpty()) {
            wrong = field.edit;
            break;
        }
    }
    if (!wrong && !config->scheduleSun.isEmpty() &&
        (config->scheduleLatitude.isEmpty() || config->scheduleLongitude.isEmpty())) {
        problem = QStringLiteral("日の出・日の入りの規則には緯度と経度が必要です。");
        // Focus goes to latitude when its field is blank, otherwise to longitude.
        wrong = latitudeEdit->text().trimmed().isEmpty() ? latitudeEdit : longitudeEdit;
    }
    if (!wrong)
        return true;
    tabs->setCurrentIndex(RulesPage);
    wrong->setFocus();
    StationMessageBox::hook().show(
        MessageBoxHook::Icon::Warning, QStringLiteral("エラー"),
        QStringLiteral("スケジュール規則を保存できません。\n%1").arg(problem));
    return false;
}

// Builds the preview from the fields without validating them: a copy of m_config takes the trimmed
// rule texts, and a copy of m_schedule (or a default schedule when there is none) takes those
// rules. Any problems the rules report are listed in red. The timer part comes from
// timerFromFields, so unsaved timer edits also appear. m_clock supplies the starting moment.
void Form2::refreshPreview()
{
    StationConfig config = m_config;
    config.scheduleLatitude = latitudeEdit->text().trimmed();
    config.scheduleLongitude = longitudeEdit->text().trimmed();
    config.scheduleWeekly = weeklyEdit->text().trimmed();
    config.scheduleSun = sunEdit->text().trimmed();
    config.scheduleDaysOff = daysOffEdit->text().trimmed();
    CombinedSchedule schedule = m_schedule ? *m_schedule : CombinedSchedule();
    schedule.setRules(config);
    const QStringList problems = schedule.rules().problems();
    problemLabel->setText(problems.join(QLatin1Char('\n')));
    problemLabel->setVisible(!problems.isEmpty());

    // Used only for the short Japanese weekday name in the date column.
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    const QList<SchedulePreview::Day> days =
        SchedulePreview::days(schedule, timerFromFields(), m_clock(), PreviewDays);
    // "-" means the day has no sun data; an event text of "none" shows as "なし".
    const auto sunText = [](const SchedulePreview::Day& day, bool rise) {
        if (!day.sun)
            return QStringLiteral("-");
        const QString text =
            SchedulePreview::eventText(rise ? day.sun->sunrise : day.sun->sunset, day.date);
        return text == QLatin1String("none") ? QStringLiteral("なし") : text;
    };
    for (int row = 0; row < int(days.size()); ++row) {
        const SchedulePreview::Day& day = days.at(row);
        // Example: an on change at 08:00 and an off change at 18:00 give "08:00 オン  18:00 オフ"; a
        // day without changes shows all-day on or off, following onAtStart.
        QStringList changes;
        for (const SchedulePreview::Change& change : day.changes)
            changes << change.time.toString(QStringLiteral("HH:mm")) +
                           (change.on ? QStringLiteral(" オン") : QStringLiteral(" オフ"));
        if (changes.isEmpty())
            changes << (day.onAtStart ? QStringLiteral("終日オン") : QStringLiteral("終日オフ"));
        const QString cells[] = {
            day.date.toString(QStringLiteral("MM/dd")) + QLatin1Char('(') +
                japanese.dayName(day.date.dayOfWeek(), QLocale::ShortFormat) + QLatin1Char(')'),
            sunText(day, true), sunText(day, false), changes.join(QStringLiteral("  "))};
        // setItem replaces the row's earlier item, so repeated refreshes do not pile up cells.
        for (int column = 0; column < 4; ++column)
            preview->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    preview->resizeColumnsToContents();
}

// The order of the steps decides the final state, because each selectOption runs Option1_Click and
// the later steps override the earlier ones. Example: OnTimerActive=1 and EveryDayTimerActive=1
// first enable the dates and times, then setCheck1(true) blanks and disables the dates, leaving
// only the times editable. Because the repeat timer is handled last, LoopTimeActive=1 wins over
// both: it disables the on/off fields and Check1.
void Form2::Form_Load()
{
    // Start from the buttons of a fresh window, so that what a cancelled
    // session left selected does not decide this opening.
    for (int i = 0; i < int(Option1.size()); ++i)
        deselectOption(i);
    Check1->setChecked(false);
    Check1->setEnabled(true);

    const TimerSettings& s = m_settings;
    imDate2[On]->setText(s.OnDay);
    imTime2[On]->setText(s.OnTime);
    imDate2[Off]->setText(s.OffDay);
    imTime2[Off]->setText(s.OffTime);
    fillRepeatFields();

    // Example: EveryDayTimerActive=1 with OnTimerActive=0 selects no timer, and later Check1 is
    // checked while still disabled.
    if (s.EveryDayTimerActive == 1 && s.OnTimerActive == 0)
        selectOption(NoTimer);

    if (s.OnTimerActive == 1) {
        selectOption(OnOffTimer);
        setOnOffEnabled(true, true);
    } else {
        deselectOption(RepeatTimer);
        setOnOffEnabled(false, false);
    }

    if (s.EveryDayTimerActive == 1) {
        setCheck1(true);
        imDate2[On]->clear();
        imDate2[Off]->clear();
        imDate2[On]->setEnabled(false);
        imDate2[Off]->setEnabled(false);
    } else {
        setCheck1(false);
        imDate2[On]->setEnabled(true);
        imDate2[Off]->setEnabled(true);
    }

    // Refilled because nothing above changes m_settings; a repeat timer refills once more below.
    fillRepeatFields();

    if (s.LoopTimeActive == 1) {
        selectOption(RepeatTimer);
        setRepeatEnabled(true);
        fillRepeatFields();
    } else {
        deselectOption(RepeatTimer);
        setRepeatEnabled(false);
    }

    loadRules();
    refreshPreview();
}

// Enables only the fields the chosen mode uses; the on/off dates stay off while Check1 is ticked,
// since the every-day timer uses times alone.
void Form2::Option1_Click(int index)
{
    switch (index) {
    case NoTimer:
        setOnOffEnabled(false, false);
        setRepeatEnabled(false);
        Check1->setEnabled(false);
        break;
    case RepeatTimer:
        setOnOffEnabled(false, false);
        setRepeatEnabled(true);
        Check1->setEnabled(false);
        break;
    case OnOffTimer:
        setOnOffEnabled(!Check1->isChecked(), true);
        setRepeatEnabled(false);
        Check1->setEnabled(true);
        break;
    default:
        break;
    }
}

// Ticked means every day, so the dates are left out and disabled.
void Form2::Check1_Click()
{
    const bool datesEnabled = !Check1->isChecked();
    imDate2[On]->setEnabled(datesEnabled);
    imDate2[Off]->setEnabled(datesEnabled);
}

// Index 0 clears all the timer settings and writes them; index 1 saves; index 2 only hides,
// leaving m_settings and the files untouched. On a save the rules are checked first, and a failure
// returns early with the window still open. Saving with no timer selected clears the settings just
// as index 0 does.
void Form2::Command1_Click(int index)
{
    // A rule that cannot be read keeps the window open with everything typed.
    StationConfig rules = m_config;
    if (index == 1 && !rulesFromFields(&rules))
        return;
    // The config file is written only when the rules differ; a failed write warns but still goes
    // on to save the timer.
    if (index == 1 && !(rules == m_config)) {
        m_config = rules;
        QString error;
        if (!m_config.write(m_store.dataDirectory(), &error))
            StationMessageBox::hook().show(
                MessageBoxHook::Icon::Warning, QStringLiteral("エラー"),
                QStringLiteral("スケジュール規則を保存できませんでした。\n%1").arg(error));
    }
    if (index == 1 && !Option1[NoTimer]->isChecked())
        takeFields();
    else if (index == 0 || index == 1)
        clearAll();
    if (index == 0 || index == 1)
        writeFile();
    hide();
    emit closed();
}

// The text "yyyy/MM/dd" is ten characters long, so mid(2) drops the two leading year digits; a
// longer text is shown whole.
void Form2::Timer1_Timer()
{
    // The short date has a four-digit year; the field shows "yy/mm/dd".
    const QString date = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"));
    imDate2[Now]->setText(date.size() == 10 ? date.mid(2) : date);
    imTime2[Now]->setText(QTime::currentTime().toString(QStringLiteral("HH:mm")));
}

// Escape and the close box go through Command1_Click(2), so they hide the window and emit closed
// without saving.
void Form2::reject()
{
    Command1_Click(2);
}

void Form2::showEvent(QShowEvent* event)
{
    // The clock runs only while the window is open, and shows the time at once.
    Timer1_Timer();
    Timer1->setEnabled(true);
    QDialog::showEvent(event);
}

void Form2::hideEvent(QHideEvent* event)
{
    Timer1->setEnabled(false);
    QDialog::hideEvent(event);
}

// setChecked does not emit clicked, so the click handler is run directly to update which fields
// are enabled.
void Form2::selectOption(int index)
{
    Option1[index]->setChecked(true);
    Option1_Click(index);
}

void Form2::deselectOption(int index)
{
    // An exclusive group refuses to clear its checked button, so the group
    // lets go for the moment; no button is selected afterwards.
    m_options->setExclusive(false);
    Option1[index]->setChecked(false);
    m_options->setExclusive(true);
}

// As in selectOption, the handler is called because setChecked does not emit clicked.
void Form2::setCheck1(bool checked)
{
    Check1->setChecked(checked);
    Check1_Click();
}

void Form2::setOnOffEnabled(bool dates, bool times)
{
    imDate2[On]->setEnabled(dates);
    imDate2[Off]->setEnabled(dates);
    imTime2[On]->setEnabled(times);
    imTime2[Off]->setEnabled(times);
}

void Form2::setRepeatEnabled(bool enabled)
{
    imTime2[RepeatInterval]->setEnabled(enabled);
    imTime2[RunLength]->setEnabled(enabled);
}

// LoopTime fills the interval field and LoopIntervalTime the run-length field; timerFromFields
// reads them back the same way.
void Form2::fillRepeatFields()
{
    imTime2[RepeatInterval]->setText(m_settings.LoopTime);
    imTime2[RunLength]->setText(m_settings.LoopIntervalTime);
}

// Starts from a copy of m_settings so members the form does not show keep their values; radio
// buttons and the box become 1 or 0.
TimerSettings Form2::timerFromFields() const
{
    TimerSettings s = m_settings;
    s.OnDay = imDate2[On]->text();
    s.OnTime = imTime2[On]->text();
    s.OffDay = imDate2[Off]->text();
    s.OffTime = imTime2[Off]->text();
    s.OnTimerActive = Option1[OnOffTimer]->isChecked() ? 1 : 0;
    s.EveryDayTimerActive = Check1->isChecked() ? 1 : 0;
    s.LoopTime = imTime2[RepeatInterval]->text();
    s.LoopIntervalTime = imTime2[RunLength]->text();
    s.LoopTimeActive = Option1[RepeatTimer]->isChecked() ? 1 : 0;
    return s;
}

// Stores the fields and emits three lamp colours. Example: an on/off timer with both off fields
// filled and Check1 clear gives text11 and text10 red and text13 black. With an empty off field,
// text10 is black. A ticked Check1 makes the first two red whatever the off fields hold. An active
// repeat timer makes only text13 red.
void Form2::takeFields()
{
    m_settings = timerFromFields();
    const TimerSettings& s = m_settings;

    quint32 text11 = s.OnTimerActive == 1 ? LampRed : LampBlack;
    quint32 text10 = imDate2[Off]->isEmpty() || imTime2[Off]->isEmpty() ? LampBlack : LampRed;
    quint32 text13 = LampBlack;

    if (s.LoopTimeActive == 1) {
        text13 = LampRed;
        text10 = LampBlack;
        text11 = LampBlack;
    } else {
        if (Check1->isChecked()) {
            text10 = LampRed;
            text11 = LampRed;
        }
    }
    emit lampsChanged(text11, text10, text13);
}

// Resets every activity flag to 0 and every text to its format's empty mask, then turns all three
// lamps black.
void Form2::clearAll()
{
    TimerSettings& s = m_settings;
    s.OnTimerActive = 0;
    s.EveryDayTimerActive = 0;
    s.LoopTimeActive = 0;
    s.OnDay = s.OffDay = MaskedEntry::emptyText(MaskedEntry::Format::Date);
    s.OnTime = s.OffTime = MaskedEntry::emptyText(MaskedEntry::Format::Time);
    s.LoopTime = s.LoopIntervalTime = MaskedEntry::emptyText(MaskedEntry::Format::Minutes);
    imDate2[On]->clear();
    imDate2[Off]->clear();
    // A minutes-only field takes "__:__" as its empty text "__".
    for (int i : {On, Off, RepeatInterval, RunLength})
        imTime2[i]->setText(MaskedEntry::emptyText(MaskedEntry::Format::Time));
    emit lampsChanged(LampBlack, LampBlack, LampBlack);
}

void Form2::writeFile()
{
    QString error;
    // A successful write returns without any message.
    if (m_store.writeTimer(m_settings, &error))
        return;
    // The settings are in force for this run; only the file is behind.
    StationMessageBox::hook().show(
        MessageBoxHook::Icon::Warning, QStringLiteral("エラー"),
        QStringLiteral("タイマー設定を保存できませんでした。\n%1").arg(error));
}
