/*
 * Maps a port number to a device path by scanning a ports.conf text for a matching "COM<n>=" line,
 * reading the file from the user's config location afresh on each look-up, and falling back to
 * /dev/ttyS<n-1> when no line applies.
 */
#include "serial/SerialPortMap.h"

#include <QFile>
#include <QStandardPaths>

namespace {
// A ports.conf is a few lines; anything larger is not ours to read whole.
constexpr qint64 MaxConfigBytes = 64 * 1024;
} // namespace

QString SerialPortMap::configPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/varro6/ports.conf");
}

QString SerialPortMap::lookUp(const QByteArray& configText, int portNumber)
{
    const QByteArray wanted = "COM" + QByteArray::number(portNumber);
    for (const QByteArray& rawLine : configText.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        // The key is trimmed and upper-cased before comparing, so " com1 =x" matches COM1; a
        // matching line with an empty path, such as "COM1=", is skipped and the search goes on.
        if (line.left(eq).trimmed().toUpper() != wanted)
            continue;
        const QByteArray path = line.mid(eq + 1).trimmed();
        if (!path.isEmpty())
            return QString::fromLocal8Bit(path);
    }
    return {};
}

QString SerialPortMap::devicePath(int portNumber)
{
    if (portNumber < 1)
        return {};
    QFile config(configPath());
    if (config.open(QIODevice::ReadOnly)) {
        const QString mapped = lookUp(config.read(MaxConfigBytes), portNumber);
        if (!mapped.isEmpty())
            return mapped;
    }
    // With no usable mapping, port 3 gives /dev/ttyS2.
    return QStringLiteral("/dev/ttyS%1").arg(portNumber - 1);
}
