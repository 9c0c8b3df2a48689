#pragma once

#include <QString>
#include <QStringList>

// The archive files still to be sent on the internet channel, oldest first,
// as paths below the archive ("2026-12-13/0710.jpg"). Kept in a file of the
// data directory, replaced after each change, so that shots a server outage
// held back are sent after a restart too.
class ArchiveQueue
{
public:
    static inline const QString FileName = QStringLiteral("archive-queue.txt");

    explicit ArchiveQueue(const QString& dataDirectory);

    // Reads the file; a missing one is an empty queue. Lines that are not a
    // path below the archive are dropped.
    void load();
    // Appends files. A day's index.json is needed once, after the pictures it
    // names: one already waiting moves to the end.
    void add(const QStringList& files);
    void removeHead();
    // Drops every file of a day (a day the clean-up removed).
    void removeDay(const QString& day);

    bool isEmpty() const { return m_files.isEmpty(); }
    QString head() const { return m_files.value(0); }
    const QStringList& files() const { return m_files; }

    // False with the reason when the file cannot be written; the queue in
    // memory stays as it is.
    bool save(QString* error = nullptr) const;

    // A path the queue takes: "YYYY-MM-DD/name" without "..", "/" or a
    // line break in the name.
    static bool isArchivePath(const QString& path);

private:
    QString m_path;
    QStringList m_files;
};
