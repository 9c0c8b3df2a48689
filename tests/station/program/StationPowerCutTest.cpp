// The station killed outright (kill -9, as a power cut ends it) in the
// middle of a shot or of a transfer, then started again: its settings stay
// whole, each live file is the old one, the new one or absent but never half,
// the temporaries the cut writes left go at the next start instead of piling
// up, and the server ends up with whole published files and no ".part" left.
#include "station/settings/SettingsRecordFile.h"
#include "station/settings/SettingsSchema.h"
#include "station/settings/SettingsStore.h"
#include "tests/support/SampleSettings.h"
#include "tests/support/StationProcess.h"
#include "tests/support/TestFiles.h"
#include "tests/support/ftp/FtpServerProcess.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// The names an interrupted atomic write leaves.
QStringList temporaries(const QString& directory)
{
    static const QRegularExpression temporary(QStringLiteral("\\.tmp[A-Za-z0-9]{6}$"));
    QStringList found;
    for (const QString& name : QDir(directory).entryList(QDir::Files | QDir::Hidden)) {
        if (temporary.match(name).hasMatch())
            found << QDir(directory).filePath(name);
    }
    return found;
}

QStringList filesUnder(const QString& root, const QString& pattern)
{
    QStringList found;
    QDirIterator it(root, {pattern}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

// What is wrong with a live file that must be absent or whole; empty when
// nothing is.
QString halfFile(const QString& path)
{
    if (!QFileInfo::exists(path))
        return {};
    const QByteArray bytes = readFile(path);
    if (path.endsWith(QLatin1String(".jpg"))) {
        if (!bytes.startsWith("\xff\xd8") || !bytes.endsWith("\xff\xd9"))
            return path + QStringLiteral(": not a whole JPEG (%1 bytes)").arg(bytes.size());
    } else if (path.endsWith(QLatin1String(".bmp"))) {
        // The file header's size field names the whole file.
        const qint64 declared =
            bytes.size() < 6 ? -1
                             : qint64(quint8(bytes[2])) | qint64(quint8(bytes[3])) << 8 |
                                   qint64(quint8(bytes[4])) << 16 | qint64(quint8(bytes[5])) << 24;
        if (!bytes.startsWith("BM") || declared != bytes.size())
            return path + QStringLiteral(": not a whole bitmap (%1 bytes)").arg(bytes.size());
    } else if (path.endsWith(QLatin1String(".json"))) {
        if (QJsonDocument::fromJson(bytes).isNull())
            return path + QStringLiteral(": not whole JSON");
    }
    return {};
}

// Every settings file there parses with all its records, point.txt included.
QString halfSettings(const QString& dataDirectory)
{
    const SettingsStore store(dataDirectory);
    for (SettingsFileId id : SettingsSchema::allFiles()) {
        const QString path = store.filePath(id);
        if (!QFileInfo::exists(path))
            continue;
        QString error;
        const auto records = SettingsRecordFile::read(path, nullptr, &error);
        if (!records)
            return error;
        if (records->size() < SettingsSchema::fields(id).size())
            return path + QStringLiteral(": %1 records").arg(records->size());
    }
    return {};
}

struct KillPoint
{
    const char* name;
    // Milliseconds after the first point of the period's grid; -1 when the
    // server holds a ".part" of the recording being sent.
    int afterShotMs;
};

// A period of 1 s shoots on the whole second of the wall clock after live
// is on. Each upload run also sends an AVI, which the server takes slowly,
// for a few seconds, so that a kill meets its transfer.
TEST(StationPowerCut, KilledInAShotOrATransferRestartsWhole)
{
    QTemporaryDir data;
    QTemporaryDir frames;
    QTemporaryDir ftpRoot;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QDir(ftpRoot.path()).mkpath(QStringLiteral("halvex2")));
    FtpServerProcess server;
    ASSERT_TRUE(server.start(QStringLiteral("pyftpd_launcher.py"),
                             {QStringLiteral("--root"), ftpRoot.path(), QStringLiteral("--user"),
                              QStringLiteral("cam:secret"), QStringLiteral("--read-limit"),
                              QStringLiteral("196608")}))
        << server.error().toStdString();
    UploadSettings upload =
        SampleSettings::station(data.path(), QStringLiteral("127.0.0.1:%1:20").arg(server.port()));
    upload.Cycle_Time2 = QStringLiteral("1000");
    // The bitmap in a directory of its own, which the start cleans too.
    upload.CAM1_bmpAddr = frames.filePath(QStringLiteral("live.bmp"));
    const QByteArray recording = randomBytes(640 * 1024);
    ASSERT_TRUE(writeFile(upload.CAM1_AVIAddr, recording));
    upload.AVI_up = 1;
    ASSERT_TRUE(SampleSettings::writeInternetStation(data.path(), upload));
    const QStringList liveFiles{data.filePath(QStringLiteral("live.jpg")),
                                data.filePath(QStringLiteral("jpgconv.jpg")), upload.CAM1_bmpAddr,
                                data.filePath(QStringLiteral("status.json"))};
    const QString partOnServer = ftpRoot.filePath(QStringLiteral("halvex2/.capture.avi.part"));

    // A shot's files are written within some 10 ms of its point; the
    // timers' own jitter spreads these kills over it.
    const KillPoint points[] = {
        {"shot, at its point", 0}, {"shot, 1 ms in", 1},
        {"shot, 2 ms in", 2},      {"shot, 3 ms in", 3},
        {"shot, 4 ms in", 4},      {"shot, 6 ms in", 6},
        {"shot, 8 ms in", 8},      {"shot, 12 ms in", 12},
        {"during a transfer", -1}, {"during a transfer again", -1},
    };
    QStringList leftBehind;
    int partsSeen = 0;
    for (const KillPoint& point : points) {
        SCOPED_TRACE(point.name);
        StationProcess station{QStringLiteral(HALVEX_STATION_PATH)};
        ASSERT_TRUE(
            station.start({QStringLiteral("--data-dir"), data.path(), QStringLiteral("--live")}));
        ASSERT_TRUE(station.waitForLog(QStringLiteral("live on"), 30000))
            << station.log().toStdString();
        // What the last cut left is gone once the station runs again.
        for (const QString& path : std::as_const(leftBehind))
            EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();

        if (point.afterShotMs >= 0) {
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            QTest::qWait(int(1000 - now % 1000 + point.afterShotMs));
        } else {
            QFile::remove(partOnServer);
            ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(partOnServer).size() > 0; }, 20000))
                << station.log().toStdString();
        }
        ::kill(pid_t(station.process().processId()), SIGKILL);
        ASSERT_TRUE(station.process().waitForFinished(10000));
        if (point.afterShotMs < 0) {
            // Cut in the middle: the server holds the part it got, under
            // the temporary name only.
            EXPECT_TRUE(QFileInfo::exists(partOnServer));
            ++partsSeen;
        }

        EXPECT_EQ(halfSettings(data.path()), QString());
        for (const QString& path : liveFiles)
            EXPECT_EQ(halfFile(path), QString());
        leftBehind = temporaries(data.path()) + temporaries(data.filePath(QStringLiteral("temp"))) +
                     temporaries(frames.path());
    }
    EXPECT_EQ(partsSeen, 2);

    // Temporaries as a cut in a settings write and in a shot leaves them,
    // beside names the start must not touch.
    const QStringList planted{data.filePath(QStringLiteral("set.txt.tmpQ1w2E3")),
                              data.filePath(QStringLiteral("temp/command.txt.tmpZ7u8I9")),
                              frames.filePath(QStringLiteral("live.bmp.tmpR4t5Y6"))};
    const QStringList kept{data.filePath(QStringLiteral("notes.tmp")),
                           data.filePath(QStringLiteral("set.txt.tmp1234")),
                           elsewhere.filePath(QStringLiteral("set.txt.tmpQ1w2E3"))};
    for (const QString& path : planted + kept)
        ASSERT_TRUE(writeFile(path, "half"));
    leftBehind += planted;

    // One more start, which publishes the newest shot over the cut transfer.
    StationProcess station{QStringLiteral(HALVEX_STATION_PATH)};
    ASSERT_TRUE(
        station.start({QStringLiteral("--data-dir"), data.path(), QStringLiteral("--live")}));
    ASSERT_TRUE(station.waitForLog(QStringLiteral("/l*.jpg: result 0 "), 60000))
        << station.log().toStdString();
    ::kill(pid_t(station.process().processId()), SIGTERM);
    ASSERT_TRUE(station.process().waitForFinished(30000));
    const QString log = station.log();
    const QRegularExpressionMatch removed =
        QRegularExpression(QStringLiteral("start: (\\d+) temporary file\\(s\\) left by an "
                                          "interrupted write removed from (.*)"))
            .match(log);
    ASSERT_TRUE(removed.hasMatch()) << log.toStdString();
    EXPECT_EQ(removed.captured(1).toInt(), leftBehind.size()) << log.toStdString();
    EXPECT_TRUE(removed.captured(2).contains(frames.path())) << log.toStdString();
    for (const QString& path : std::as_const(leftBehind))
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    for (const QString& path : kept)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_EQ(temporaries(data.path()) + temporaries(data.filePath(QStringLiteral("temp"))) +
                  temporaries(frames.path()),
              QStringList());

    // The next upload of the name replaced and renamed the cut ".part".
    EXPECT_EQ(filesUnder(ftpRoot.path(), QStringLiteral("*.part")), QStringList());
    const QString published = ftpRoot.filePath(QStringLiteral("halvex2/live.jpg"));
    EXPECT_EQ(halfFile(published), QString());
    EXPECT_EQ(readFile(published), readFile(data.filePath(QStringLiteral("live.jpg"))));
    EXPECT_EQ(readFile(ftpRoot.filePath(QStringLiteral("halvex2/point.txt"))),
              readFile(data.filePath(QStringLiteral("point.txt"))));
    EXPECT_EQ(readFile(ftpRoot.filePath(QStringLiteral("halvex2/capture.avi"))), recording);
    EXPECT_EQ(halfSettings(data.path()), QString());
}

} // namespace
