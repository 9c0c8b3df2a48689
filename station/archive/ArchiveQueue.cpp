/*
 * Keeps the ordered list of archive files still to be uploaded and mirrors it in a text file with
 * one relative path per line. load rebuilds the list from that file, add and the remove methods
 * change it only in memory, and save writes it back. Each path must pass isArchivePath both on
 * load and on add, so a damaged or edited file cannot put other paths in the queue.
 */
#include "station/archive/ArchiveQueue.h"

#include "base/AtomicFile.h"
#include "station/archive/ArchiveIndex.h"

#include <QDate>
#include <QFile>
#include <QRegularExpression>

namespace {
// Far more than keep_days of shots every minute: a longer file is damaged.
constexpr qint64 MaxQueueBytes = 16 * 1024 * 1024;
} // namespace

ArchiveQueue::ArchiveQueue(const QString& dataDirectory)
    : m_path(dataDirectory + QLatin1Char('/') + FileName)
{}

bool ArchiveQueue::isArchivePath(const QString& path)
{
    // The day part must be a real date, so a month 13 or a day 30 in February fails. The name may
    // not start with a dot or hyphen and cannot hold "/", so it stays directly inside the day
    // folder.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4}-\d{2}-\d{2})/([A-Za-z0-9_][A-Za-z0-9_.-]*)$)"));
    const QRegularExpressionMatch match = pattern.match(path);
    return match.hasMatch() &&
           QDate::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd")).isValid() &&
           !match.captured(2).contains(QStringLiteral(".."));
}

void ArchiveQueue::load()
{
    m_files.clear();
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Reads at most 16 MiB, so a damaged, huge file cannot fill memory. A line cut off at that
    // limit simply fails the path check.
    const QByteArray text = file.read(MaxQueueBytes);
    for (const QByteArray& line : text.split('\n')) {
        // Trimming drops "\r" and blank space. Empty and duplicate lines are skipped, so a
        // duplicated file comes back as a single entry.
        const QString path = QString::fromUtf8(line.trimmed());
        if (isArchivePath(path) && !m_files.contains(path))
            m_files.append(path);
    }
}

void ArchiveQueue::add(const QStringList& files)
{
    for (const QString& path : files) {
        if (!isArchivePath(path))
            continue;
        // An index.json already waiting moves to the end. For example, [d/0700.jpg, d/index.json]
        // plus [d/0710.jpg, d/index.json] becomes [d/0700.jpg, d/index.json] with d/0710.jpg
        // before the index, so the index goes out after the pictures it names.
        if (path.endsWith(QLatin1Char('/') + ArchiveIndex::FileName))
            m_files.removeAll(path);
        if (!m_files.contains(path))
            m_files.append(path);
    }
}

void ArchiveQueue::removeHead()
{
    if (!m_files.isEmpty())
        m_files.removeFirst();
}

void ArchiveQueue::removeDay(const QString& day)
{
    const QString prefix = day + QLatin1Char('/');
    m_files.removeIf([&](const QString& path) { return path.startsWith(prefix); });
}

bool ArchiveQueue::save(QString* error) const
{
    // With nothing queued and no file yet, nothing is written. An emptied queue writes an empty
    // file rather than deleting it.
    if (m_files.isEmpty() && !QFile::exists(m_path))
        return true;
    const QByteArray text =
        m_files.isEmpty() ? QByteArray() : m_files.join(QLatin1Char('\n')).toUtf8() + '\n';
    // Replaced, not flushed: it changes every period, and after a power cut
    // the worst case is a file or two sent again or left for the clean-up.
    return AtomicFile::write(m_path, text, 0644, error, AtomicFile::Durability::Replaced);
}
