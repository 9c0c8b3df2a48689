/*
 * Turns FilePath texts into the sorted entries of the next upload. Add splits the text into ";"
 * items and resolves each to a full path, where a bare name reuses the directory of the last item
 * that held a "/". A plain file goes to addFile and anything else to addMatches, which lists a
 * directory or a wildcard. Both hand each file to addEntry, which checks the size limit, builds
 * the send-as name with applyTemplate, adds the size to m_size and inserts the entry in order.
 * Step::Stop ends Add with m_status set, while Skipped lets it go on.
 */
#include "uploader/control/UploadList.h"

#include "base/Cp932.h"
#include "uploader/support/NameCharset.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <optional>

namespace {

QString fileNameOf(const QString& path)
{
    // With no slash, lastIndexOf gives -1, so the whole path is returned; "/d/a.jpg" gives
    // "a.jpg".
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// A name goes on the wire in Shift-JIS inside protocol commands: one with no
// Shift-JIS form, or with a line break (which would end the command early),
// cannot be sent.
std::optional<QByteArray> wireName(const QString& name)
{
    if (name.contains(QLatin1Char('\r')) || name.contains(QLatin1Char('\n')))
        return std::nullopt;
    return Cp932::encode(name);
}

bool hasHighByte(const QByteArray& bytes)
{
    // Every ASCII byte in Shift-JIS is below 0x80, so any higher byte means the name holds a
    // non-ASCII character.
    return std::any_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

QByteArray utf16le(const QString& text)
{
    QByteArray out;
    // Each UTF-16 code unit is written low byte first, so "A" (0x0041) becomes 41 00; no byte
    // order mark and no terminator are added.
    for (const QChar c : text)
        out.append(static_cast<char>(c.unicode() & 0xFF))
            .append(static_cast<char>(c.unicode() >> 8));
    return out;
}

// Size of a file that can be opened for reading, or nothing.
std::optional<qint64> readableSize(const QString& path)
{
    QFile file(path);
    // The file is opened rather than only looked up, so one that exists but cannot be read gives
    // nothing.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.size();
}

} // namespace

QString UploadList::Entry::text() const
{
    // "/d/a.jpg" sent as "x.jpg" shows as "/d/a.jpg|x.jpg", the same form Add reads back.
    if (sendAsName.isEmpty())
        return path;
    return path + QLatin1Char('|') + sendAsText;
}

QByteArray UploadList::Entry::remoteName() const
{
    if (!sendAsName.isEmpty())
        return sendAsName;
    // addFile and addMatches refuse any file name without a Shift-JIS form before an entry exists,
    // so this encode has a value for every stored entry.
    return Cp932::encode(fileNameOf(path)).value_or(QByteArray());
}

bool UploadList::Add(const QString& text)
{
    QString directory;
    // For example, "/d/a.jpg;b.jpg|x_%s" yields "/d/a.jpg" and then "/d/b.jpg" with the template
    // "x_%s".
    const QStringList items = text.split(QLatin1Char(';'));
    for (const QString& item : items) {
        // An empty item (a trailing ";") would otherwise name the current
        // directory and send all of it.
        if (item.isEmpty())
            continue;
        // The template is split off first, so that a "/" inside it does not
        // change the current directory.
        const qsizetype bar = item.indexOf(QLatin1Char('|'));
        const QString pathPart = bar >= 0 ? item.left(bar) : item;
        QString nameTemplate = bar >= 0 ? item.mid(bar + 1) : QString();
        QString fullPath;
        if (pathPart.contains(QLatin1Char('/'))) {
            fullPath = pathPart;
            directory = pathPart.left(pathPart.lastIndexOf(QLatin1Char('/')));
        } else {
            // directory starts empty, so a bare name before any item with a "/" becomes "/" +
            // name, a path under the root.
            fullPath = directory + QLatin1Char('/') + pathPart;
        }
        // When a Charset other than Unchanged is set, an item without "|" still gets "%e". An item
        // ending in a bare "|" keeps an empty template and so gets no send-as name.
        if (bar < 0 && NameCharset::fromCharset(m_charset) != NameCharset::Unchanged)
            nameTemplate = QStringLiteral("%e");

        const QFileInfo info(fullPath);
        const Step step = info.isFile() ? addFile(fullPath, nameTemplate)
                                        : addMatches(fullPath, info.isDir(), nameTemplate);
        // Skipped items such as duplicates let Add go on; entries added before a Stop stay in the
        // list.
        if (step == Step::Stop)
            return false;
    }
    // The status is cleared only after every item succeeded, so statusText keeps the failure of
    // the last Add.
    m_status.clear();
    return true;
}

UploadList::Step UploadList::addFile(const QString& path, const QString& nameTemplate)
{
    // Naming a listed path again is no error: adding "/d/a.jpg" twice leaves one entry.
    if (contains(path))
        return Step::Skipped;
    const std::optional<qint64> size = readableSize(path);
    // A file named directly stops the whole Add when it is unreadable or its name cannot be sent,
    // whereas addMatches skips such files.
    if (!size || !wireName(fileNameOf(path))) {
        m_status = QStringLiteral("ファイルアクセスエラー %1").arg(path);
        return Step::Stop;
    }
    if (*size < 1) {
        m_status = QStringLiteral("ファイルサイズ 0 %1").arg(path);
        return Step::Stop;
    }
    const Step step = addEntry(path, *size, nameTemplate, false);
    // addEntry returns Skipped only when applyTemplate rejects the name; for a file named directly
    // that becomes a stop with an access error.
    if (step == Step::Skipped) {
        m_status = QStringLiteral("ファイルアクセスエラー %1").arg(path);
        return Step::Stop;
    }
    return step;
}

UploadList::Step UploadList::addMatches(QString pattern, bool isDirectory,
                                        const QString& nameTemplate)
{
    // "/d//" becomes "/d", but a lone "/" stays, so the root is kept.
    while (pattern.size() > 1 && pattern.endsWith(QLatin1Char('/')))
        pattern.chop(1);
    // Every file of a directory; "*.*" would miss the names without a dot.
    if (isDirectory)
        pattern += pattern == QLatin1String("/") ? QStringLiteral("*") : QStringLiteral("/*");
    const qsizetype slash = pattern.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return Step::Stop;
    const QString directory = pattern.left(slash);
    const QString prefix = directory + QLatin1Char('/');
    const QDir dir(directory.isEmpty() ? QStringLiteral("/") : directory);
    // QDir leaves out names beginning with "." unless asked for hidden files.
    const QStringList names = dir.entryList({pattern.mid(slash + 1)}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        const QString path = prefix + name;
        // In a scan, duplicates, unsendable names, and unreadable or empty files are passed over
        // silently; only a Stop from addEntry ends it.
        if (contains(path) || !wireName(name))
            continue;
        const std::optional<qint64> size = readableSize(path);
        if (!size || *size < 1)
            continue;
        if (addEntry(path, *size, nameTemplate, true) == Step::Stop)
            return Step::Stop;
    }
    // Added is returned even when nothing matched.
    return Step::Added;
}

UploadList::Step UploadList::addEntry(const QString& path, qint64 size, const QString& nameTemplate,
                                      bool fromScan)
{
    // The limit is checked before any entry is built: with a 102400-byte limit and 90000 bytes
    // listed, a 20000-byte file stops Add with "ファイルサイズオーバー 100KB".
    if (m_maxSize > 0 && m_size + size > m_maxSize) {
        m_status = QStringLiteral("ファイルサイズオーバー %1KB").arg(m_maxSize / 1024);
        return Step::Stop;
    }
    Entry entry;
    entry.path = path;
    entry.size = size;
    if (!applyTemplate(fileNameOf(path), nameTemplate, fromScan, entry))
        return Step::Skipped;
    // The size is counted only after the template succeeded, so a rejected name leaves the total
    // unchanged.
    m_size += size;
    insertSorted(std::move(entry));
    return Step::Added;
}

bool UploadList::applyTemplate(const QString& fileName, const QString& nameTemplate, bool fromScan,
                               Entry& entry) const
{
    if (nameTemplate.isEmpty())
        return true;
    // A line break would end the protocol command early, so such a template rejects the entry.
    if (nameTemplate.contains(QLatin1Char('\r')) || nameTemplate.contains(QLatin1Char('\n')))
        return false;
    const std::optional<QByteArray> sjisName = wireName(fileName);
    if (!sjisName)
        return false;

    const qsizetype e = nameTemplate.indexOf(QLatin1String("%e"));
    if (e >= 0) {
        // A plain ASCII name needs no conversion and gets no send-as name.
        if (!hasHighByte(*sjisName))
            return true;
        // Only the first "%e" is filled; with "up_%e" and "写真.jpg" the readable name is
        // "up_写真.jpg".
        const QString filled = QString(nameTemplate).replace(e, 2, fileName);
        const NameCharset::Code code = NameCharset::fromCharset(m_charset);
        if (code == NameCharset::Ucs2) {
            // The whole name in UTF-16: the converted file name alone would
            // mix two encodings in one name.
            entry.sendAsName = utf16le(filled);
        } else {
            // The literal text around "%e" stays in Shift-JIS and only the file name's bytes are
            // converted; an empty conversion rejects the entry.
            const std::optional<QByteArray> before = Cp932::encode(nameTemplate.left(e));
            const std::optional<QByteArray> after = Cp932::encode(nameTemplate.mid(e + 2));
            const QByteArray converted = NameCharset::ConvertName(*sjisName, code);
            if (!before || !after || converted.isEmpty())
                return false;
            entry.sendAsName = *before + converted + *after;
        }
        entry.sendAsText = filled;
        return true;
    }

    QString filled;
    const qsizetype s = nameTemplate.indexOf(QLatin1String("%s"));
    if (s >= 0)
        filled = QString(nameTemplate).replace(s, 2, fileName);
    else
        filled = fromScan ? nameTemplate + fileName : nameTemplate;
    const std::optional<QByteArray> sendAs = Cp932::encode(filled);
    if (!sendAs)
        return false;
    entry.sendAsText = filled;
    entry.sendAsName = *sendAs;
    return true;
}

bool UploadList::contains(const QString& path) const
{
    // File names on Linux are case-sensitive: /d/A.jpg and /d/a.jpg are two files.
    return std::any_of(m_entries.cbegin(), m_entries.cend(),
                       [&path](const Entry& entry) { return entry.path == path; });
}

void UploadList::insertSorted(Entry entry)
{
    const QString text = entry.text();
    // upper_bound places a new entry after every entry whose text is equal ignoring case, so
    // "/d/A.jpg" added after "/d/a.jpg" lands behind it. The order holds because every insertion
    // comes through here.
    const auto place = std::upper_bound(
        m_entries.begin(), m_entries.end(), text, [](const QString& t, const Entry& e) {
            return QString::compare(t, e.text(), Qt::CaseInsensitive) < 0;
        });
    m_entries.insert(place, std::move(entry));
}

bool UploadList::Remove(int index)
{
    // An index out of range changes nothing.
    if (index < 0 || index >= m_entries.size())
        return false;
    // The size recorded when the entry was added: the file may have changed since.
    m_size -= m_entries[index].size;
    m_entries.removeAt(index);
    return true;
}

void UploadList::Clear()
{
    m_entries.clear();
    m_size = 0;
    m_status.clear();
}

QStringList UploadList::texts() const
{
    QStringList list;
    list.reserve(m_entries.size());
    for (const Entry& entry : m_entries)
        list.append(entry.text());
    return list;
}

QString UploadList::countLine() const
{
    // The division rounds down, so 1500 bytes show as 1KB, and 500 bytes would show 0KB but are
    // raised to 1 because the list is not empty.
    qint64 kilobytes = m_size / 1024;
    if (kilobytes == 0 && !m_entries.isEmpty())
        kilobytes = 1;
    return QStringLiteral("ファイル数： %1    %2KB").arg(Count()).arg(kilobytes);
}
