/*
 * Builds a masked QLineEdit whose validator checks each two-digit group against its own range.
 * inputMask gives the Qt mask, groups gives the ranges, and isPossible ties them together by
 * walking the displayed text three characters per group. setText takes the validator off while it
 * writes, so a stored value outside the ranges is still shown. text() reads the displayed text so
 * the blanks stay in it.
 */
#include "base/ui/MaskedEntry.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QValidator>

namespace {

// One two-digit group of a mask and the values it may take.
struct Group
{
    int first;
    int last;
};

// In a Qt mask, '9' marks a digit position and ';_' makes '_' the blank shown in unfilled
// positions, which is why emptyText and isPossible look for '_'.
QString inputMask(MaskedEntry::Format format)
{
    switch (format) {
    case MaskedEntry::Format::Date:
        return QStringLiteral("99/99/99;_");
    case MaskedEntry::Format::Time:
        return QStringLiteral("99:99;_");
    case MaskedEntry::Format::Minutes:
        return QStringLiteral("99;_");
    }
    return {};
}

// One range per two-digit group, in the order the groups appear in the text; the date's first
// group (yy) takes any value 00-99.
QList<Group> groups(MaskedEntry::Format format)
{
    switch (format) {
    case MaskedEntry::Format::Date:
        return {{0, 99}, {1, 12}, {1, 31}};
    case MaskedEntry::Format::Time:
        return {{0, 23}, {0, 59}};
    case MaskedEntry::Format::Minutes:
        return {{0, 59}};
    }
    return {};
}

// A blank position agrees with any digit; a filled one agrees only with its own digit.
bool matches(QChar position, int digit)
{
    return position == QLatin1Char('_') || position == QLatin1Char('0' + digit);
}

// Whether some value of the group agrees with the filled positions.
bool groupPossible(const Group& group, QChar tens, QChar ones)
{
    // Example: month {1, 12} with tens '1' and ones '_' is possible through 10, but with tens '1'
    // and ones '3' no value from 1 to 12 has those digits, so the result is false.
    for (int value = group.first; value <= group.last; ++value) {
        if (matches(tens, value / 10) && matches(ones, value % 10))
            return true;
    }
    return false;
}

} // namespace

// Refuses an edit that leaves a group with no possible value.
class MaskedEntry::RangeValidator : public QValidator
{
public:
    RangeValidator(MaskedEntry::Format format, QObject* parent)
        : QValidator(parent), m_format(format)
    {}

    // Never answers Intermediate, so an edit that makes any group impossible is refused and the
    // text keeps what it had.
    State validate(QString& input, int&) const override
    {
        return MaskedEntry::isPossible(m_format, input) ? Acceptable : Invalid;
    }

private:
    MaskedEntry::Format m_format;
};

MaskedEntry::MaskedEntry(Format format, QWidget* parent)
    : QWidget(parent), m_format(format), m_edit(new QLineEdit(this)),
      m_validator(new RangeValidator(format, this))
{
    m_edit->setInputMask(inputMask(format));
    m_edit->setValidator(m_validator);
    // Two spare characters beyond the mask, each as wide as the digit '0'; for Date that is 8 + 2
    // = 10 widths.
    const int characters = int(emptyText(format).size()) + 2;
    m_edit->setMinimumWidth(m_edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * characters);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_edit);
    // Focus given to the widget goes on to the editor.
    setFocusProxy(m_edit);
}

QString MaskedEntry::emptyText(Format format)
{
    switch (format) {
    case Format::Date:
        return QStringLiteral("__/__/__");
    case Format::Time:
        return QStringLiteral("__:__");
    case Format::Minutes:
        return QStringLiteral("__");
    }
    return {};
}

QString MaskedEntry::text() const
{
    // The mask keeps the blanks only in the displayed text; text() would drop them.
    return m_edit->displayText();
}

void MaskedEntry::setText(const QString& text)
{
    // Without the validator, a text that isPossible would refuse (month 13, say) is still taken;
    // the validator returns before the next user edit.
    m_edit->setValidator(nullptr);
    m_edit->setText(text);
    m_edit->setValidator(m_validator);
}

void MaskedEntry::clear()
{
    // With the mask set, an empty text shows as the mask's blanks, so isEmpty holds afterwards.
    setText(QString());
}

void MaskedEntry::setReadOnly(bool readOnly)
{
    m_edit->setReadOnly(readOnly);
}

bool MaskedEntry::isPossible(Format format, const QString& text)
{
    const QList<Group> expected = groups(format);
    // A wrong length fails before any indexing, which keeps text.at(at + 1) inside the string.
    if (text.size() != emptyText(format).size())
        return false;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        // Groups are two characters with one separator between them.
        const qsizetype at = i * 3;
        // Example: Time "12:_5" checks "12" against 0-23 and "_5" against 0-59; both can still be
        // completed, so true.
        if (!groupPossible(expected[i], text.at(at), text.at(at + 1)))
            return false;
    }
    return true;
}
