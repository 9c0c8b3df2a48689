#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The set of files the next upload sends, filled from FilePath texts and
// dropped paths. Entries are kept in case-insensitive text order, the order
// in which uploads send them. Each entry may carry a send-as name, the name
// under which the server receives the file, made from a name template.
// Window-free: the control's panel shows entries(), countLine() and
// statusText().
class UploadList
{
public:
    struct Entry
    {
        QString path;          // local path, "/" separated
        QString sendAsText;    // send-as name as the user reads it; empty = none
        QByteArray sendAsName; // send-as name as sent (Shift-JIS or the Charset's bytes)
        qint64 size = 0;       // bytes, taken when the entry was added

        // path, or path + "|" + send-as name (list box and FilePath get).
        QString text() const;

        // The name the server receives: the send-as name, else the local file
        // name (after the last "/") in Shift-JIS.
        QByteArray remoteName() const;

        bool hasSendAsName() const { return !sendAsName.isEmpty(); }
    };

    // Adds the files a FilePath text names: items separated by ";", each a
    // file, a directory (its files, one level, no dot files) or a wildcard
    // pattern, optionally followed by "|" and a name template ("%s" the file
    // name, "%e" the file name in the Charset's character set). Returns false
    // when it stopped at a failure; statusText() then says why. Entries added
    // before the failure stay.
    bool Add(const QString& text);

    // Removes the entry at index (its size as recorded when added).
    bool Remove(int index);

    void Clear();

    const QList<Entry>& entries() const { return m_entries; }
    QStringList texts() const;
    int Count() const { return static_cast<int>(m_entries.size()); }
    qint64 Size() const { return m_size; }

    // Upper bound of Size() in bytes; 0 = none.
    qint64 MaxSize() const { return m_maxSize; }
    void setMaxSize(qint64 bytes) { m_maxSize = bytes; }

    QString Charset() const { return m_charset; }
    void setCharset(const QString& charset) { m_charset = charset; }

    // "ファイル数： %d    %ldKB"; the kilobytes show 1 rather than 0 when the list
    // holds entries.
    QString countLine() const;

    // The failure of the last Add; empty after an Add that ended normally.
    QString statusText() const { return m_status; }

private:
    enum class Step
    {
        Added,
        Skipped,
        Stop
    };

    Step addFile(const QString& path, const QString& nameTemplate);
    Step addMatches(QString pattern, bool isDirectory, const QString& nameTemplate);
    Step addEntry(const QString& path, qint64 size, const QString& nameTemplate, bool fromScan);
    bool applyTemplate(const QString& fileName, const QString& nameTemplate, bool fromScan,
                       Entry& entry) const;
    bool contains(const QString& path) const;
    void insertSorted(Entry entry);

    QList<Entry> m_entries;
    qint64 m_size = 0;
    qint64 m_maxSize = 0;
    QString m_charset;
    QString m_status;
};
