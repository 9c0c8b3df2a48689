/*
 * Finds a .netrc login in two passes: the whole file is first cut into one flat list of words,
 * with macdef bodies dropped, and then that list is walked as keyword and value pairs. Each
 * machine or default word closes the entry before it, and a closing entry that fits the host and
 * user fills the first empty slot of its kind. A machine match is returned before any default
 * match.
 */
#include "tools/tovrasend/NetrcFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

std::optional<NetrcFile::Login> NetrcFile::find(const QString& path, const QString& host,
                                                const QString& user, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QStringList tokens;
    bool inMacro = false;
    // Line breaks do not matter to entries; they only mark where a macdef body ends.
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (inMacro) {
            // The first blank line ends the macro body, and that line is skipped too.
            inMacro = !line.isEmpty();
            continue;
        }
        const QStringList words =
            line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        for (qsizetype i = 0; i < words.size(); ++i) {
            if (words[i] == QLatin1String("macdef")) {
                inMacro = true;
                // The rest of the macdef line, the macro name, is dropped with the body.
                break;
            }
            tokens << words[i];
        }
    }

    // Entries in order; the first machine entry whose name and login fit
    // wins, the default entry only when none does.
    std::optional<Login> found;
    std::optional<Login> fallback;
    bool entryFits = false;
    bool isDefault = false;
    Login entry;
    auto close = [&] {
        // An entry with no login never fits, not even the default one; a non-empty user must match
        // the login exactly.
        if (!entryFits || entry.user.isEmpty() || (!user.isEmpty() && entry.user != user))
            return;
        std::optional<Login>& slot = isDefault ? fallback : found;
        // Only the first fitting entry of each kind is kept, so a later machine line for the same
        // host does not replace it.
        if (!slot)
            slot = entry;
    };
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const QString& word = tokens[i];
        // A keyword at the very end gets an empty value; a final "password" gives an empty
        // password.
        const QString value = i + 1 < tokens.size() ? tokens[i + 1] : QString();
        if (word == QLatin1String("machine") || word == QLatin1String("default")) {
            close();
            entry = {};
            isDefault = word == QLatin1String("default");
            // Host names are compared without regard to case; "default" takes no name, so only
            // machine skips one word.
            entryFits =
                word == QLatin1String("default") || value.compare(host, Qt::CaseInsensitive) == 0;
            if (word == QLatin1String("machine"))
                ++i;
        } else if (word == QLatin1String("login")) {
            entry.user = value;
            ++i;
        } else if (word == QLatin1String("password")) {
            entry.password = value;
            ++i;
        } else if (word == QLatin1String("account")) {
            ++i;
        }
    }
    close();
    // With "machine a login u" and "default login v", host "A" gives u and host "b" gives v.
    return found ? found : fallback;
}

QString NetrcFile::defaultPath()
{
    return QDir::homePath() + QStringLiteral("/.netrc");
}
