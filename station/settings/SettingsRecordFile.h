#pragma once

#include "base/AtomicFile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <sys/types.h>

// One line of a record file: a quoted key, then a value that is either a
// quoted text or a bare integer.
struct SettingsRecord
{
    QString key;
    QString value;
    bool quoted = true;
    // False when the line holds no readable value (bytes that are not
    // Shift-JIS, an empty line, a key alone); readers then leave the setting
    // of that position unchanged.
    bool valid = true;
};

// Something a careful reader noticed on one line (1-based). Readers go on.
struct SettingsProblem
{
    int line = 0;
    QString text;
};

// The record format of the station's settings files, command.txt and
// caminfo.txt: Shift-JIS bytes, CR LF, two comma-separated fields per line,
// the key always quoted. Values are taken by position; keys are never
// compared. A quoted value runs from its opening quote to the last quote on
// the line, so a value holding a double quote (a scrambled password with a
// "4" in it) loads back exactly.
class SettingsRecordFile
{
public:
    static QList<SettingsRecord> parse(const QByteArray& bytes,
                                       QList<SettingsProblem>* problems = nullptr);

    // Returns nothing when the file is missing or unreadable; `error` says why.
    static std::optional<QList<SettingsRecord>>
    read(const QString& path, QList<SettingsProblem>* problems = nullptr, QString* error = nullptr);

    // Refuses records that the format cannot carry: a line break anywhere, a
    // quote in a key or in a bare value, a comma in a bare value, a character
    // without a Shift-JIS form.
    static std::optional<QByteArray> serialize(const QList<SettingsRecord>& records,
                                               QString* error = nullptr);

    // Serializes and replaces the file atomically; the old file stays whole
    // when anything fails.
    static bool write(const QString& path, const QList<SettingsRecord>& records, mode_t mode = 0644,
                      QString* error = nullptr,
                      AtomicFile::Durability durability = AtomicFile::Durability::Flushed);

    // The one problem that files whose first field is a value (command.txt)
    // may have on every line.
    static bool isUnquotedKey(const SettingsProblem& problem);

    // A 16-bit integer field: optional sign and decimal digits, blanks around
    // allowed. Nothing for any other text.
    static std::optional<qint16> toInteger(const QString& text);
};
