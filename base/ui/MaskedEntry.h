#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;

// A date or time entry field with a fixed mask: "yy/mm/dd", "hh:nn" or "nn".
// Its text always has the mask's full length, with "_" in every position not
// yet filled ("__/__/__", "__:__", "__"), which is the form the schedule file
// stores. Typing overwrites positions and skips the separators; a digit that
// no completion of its group could make valid (month 13, hour 24) is refused.
class MaskedEntry : public QWidget
{
    Q_OBJECT

public:
    enum class Format
    {
        Date,   // yy/mm/dd
        Time,   // hh:nn
        Minutes // nn
    };

    explicit MaskedEntry(Format format, QWidget* parent = nullptr);

    Format format() const { return m_format; }

    // The full masked text, underscores included.
    QString text() const;
    // Takes a text in the mask's form (digits or "_" in each position), or
    // bare digits that are filled in from the left. Characters the mask cannot
    // take leave their positions empty. No range check: a stored value is
    // shown as it is, never dropped.
    void setText(const QString& text);
    void clear();
    bool isEmpty() const { return text() == emptyText(m_format); }

    void setReadOnly(bool readOnly);
    // The editor inside, for focus and typing.
    QLineEdit* lineEdit() const { return m_edit; }

    static QString emptyText(Format format);
    // True when every filled group of `text` can still become a valid value:
    // months 01-12, days 01-31, hours 00-23, minutes 00-59.
    static bool isPossible(Format format, const QString& text);

private:
    class RangeValidator;

    Format m_format;
    QLineEdit* m_edit;
    RangeValidator* m_validator;
};
