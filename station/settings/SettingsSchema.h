#pragma once

#include <QList>
#include <QString>
#include <optional>

// The four settings files of the data directory.
enum class SettingsFileId
{
    Upload,
    Timer,
    Point,
    Screen
};

// How the value of one record is written.
enum class SettingsFieldKind
{
    Text,        // quoted text
    Password,    // quoted text, scrambled with Pwd_Scramble
    Integer,     // bare 16-bit integer
    IntegerText, // 16-bit integer written as quoted digits
};

// One record position of a settings file: the key text written there, the
// setting it holds and what it means.
struct SettingsField
{
    QString key;
    QString name;
    SettingsFieldKind kind;
    QString meaning;

    bool isInteger() const
    {
        return kind == SettingsFieldKind::Integer || kind == SettingsFieldKind::IntegerText;
    }
};

// The layout of each settings file, record by record, in file order.
class SettingsSchema
{
public:
    static const QList<SettingsField>& fields(SettingsFileId file);
    static QString fileName(SettingsFileId file);
    static QList<SettingsFileId> allFiles();
    // The file for a name such as "set.txt"; nothing for any other name.
    static std::optional<SettingsFileId> fromFileName(const QString& name);

    // The two keys of point.txt's second record: the live cycle writes the
    // first, the location button the second. Readers accept either.
    static QString shotTimeKeyLiveCycle();
    static QString shotTimeKeyLocationButton();
};
