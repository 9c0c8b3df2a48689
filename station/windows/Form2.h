#pragma once

#include "base/ui/MaskedEntry.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDialog>
#include <QPushButton>
#include <QRadioButton>
#include <array>
#include <functional>

class CombinedSchedule;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTableWidget;
class SettingsStore;
class WindowTimer;
struct StationConfig;
struct TimerSettings;

// The timer settings window: edits the main window's TimerSettings (on/off
// timer, repeat timer or none) and saves them to timer.txt; its second page
// edits the schedule rules of halvex3.conf and previews the week they give
// together with the timer. The schedule lamps
// belong to the main window, so the window reports their colours through
// lampsChanged(). It is hidden, never destroyed, when it closes; call
// Form_Load() before each show() so that it reflects the settings in force.
class Form2 : public QDialog
{
    Q_OBJECT

public:
    static constexpr quint32 LampRed = 255;
    static constexpr quint32 LampBlack = 0;

    Form2(TimerSettings& settings, StationConfig& config, SettingsStore& store,
          QWidget* parent = nullptr);

    // Fills the fields and selects the buttons from the settings.
    void Form_Load();
    // 0 on/off timer, 1 repeat timer, 2 no timer: enables the fields that apply.
    void Option1_Click(int index);
    void Check1_Click();
    // 0 clears every setting, 1 saves, 2 cancels; each writes timer.txt
    // (except cancel) and hides the window.
    void Command1_Click(int index);
    void Timer1_Timer();

    // The preview's clock; local time.
    using Clock = std::function<QDateTime()>;
    void setClock(Clock clock) { m_clock = std::move(clock); }
    // The running schedule whose timer state the preview starts from; a
    // fresh one when none is given.
    void setSchedule(const CombinedSchedule* schedule) { m_schedule = schedule; }
    // Fills the preview from the fields as they stand.
    void refreshPreview();

    // (0) now, (1) on, (2) off
    std::array<MaskedEntry*, 3> imDate2;
    // (0) now, (1) on, (2) off, (3) repeat interval, (4) run length
    std::array<MaskedEntry*, 5> imTime2;
    std::array<QRadioButton*, 3> Option1;
    QCheckBox* Check1;
    std::array<QPushButton*, 3> Command1;
    WindowTimer* Timer1;

    // The rules page: the place, the rules, the rule of combination and the
    // preview of the next seven days (date, sunrise, sunset, on and off).
    QTabWidget* tabs;
    QLineEdit* latitudeEdit;
    QLineEdit* longitudeEdit;
    QLineEdit* weeklyEdit;
    QLineEdit* sunEdit;
    QLineEdit* daysOffEdit;
    QLabel* combinationLabel;
    QTableWidget* preview;
    // What the station would leave out of the rules as they stand.
    QLabel* problemLabel;

signals:
    // New background colours (BGR) of the main window's lamps Text11 (on),
    // Text10 (off) and Text13 (repeat), after a save or a clear-all.
    void lampsChanged(quint32 text11Bgr, quint32 text10Bgr, quint32 text13Bgr);
    // The window was hidden by one of its buttons or its close box; the main
    // window enables its schedule timer, its buttons and itself again.
    void closed();

public slots:
    // Escape and the close box cancel, as the cancel button does.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildLayout();
    QWidget* buildRulesPage();
    // The rule fields as a halvex3.conf; false with the box shown when one
    // of them cannot be read.
    bool rulesFromFields(StationConfig* config);
    TimerSettings timerFromFields() const;
    void loadRules();
    // Setting a button from code runs its click handling, as a click does.
    void selectOption(int index);
    void deselectOption(int index);
    void setCheck1(bool checked);
    void setOnOffEnabled(bool dates, bool times);
    void setRepeatEnabled(bool enabled);
    void fillRepeatFields();
    void takeFields();
    void clearAll();
    void writeFile();

    TimerSettings& m_settings;
    StationConfig& m_config;
    SettingsStore& m_store;
    Clock m_clock = [] { return QDateTime::currentDateTime(); };
    const CombinedSchedule* m_schedule = nullptr;
    QButtonGroup* m_options;
};
