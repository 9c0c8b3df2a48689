// Runs the station live on the internet channel against a local FTP server
// for a while and reports what a months-long run would care about: shots
// taken, uploads that arrived, and file descriptors and resident size at the
// start and at the end.
//
//   soak [SECONDS] [PERIOD_MS]     (defaults: 600 s, 1000 ms)
#include "base/EventLog.h"
#include "base/StationMessageBox.h"
#include "capture/CaptureBackend.h"
#include "station/settings/SettingsStore.h"
#include "station/windows/frmCapTest.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {

// Soak test for the station: starts a local FTP server from a Python script, writes upload and
// screen settings that point at it, clicks the window's Command2 once, and runs the event loop for
// the requested seconds. Event log lines are counted as shots and upload results, and descriptor
// count and resident size are sampled after the warm-up and again at the end. A second Command2
// click comes at the end and the app quits three seconds later. Exit status 0 needs twice as many
// successful uploads as shots, no failed upload, and a server copy of live.jpg equal to the local
// one.
int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                   .size());
}

long residentKilobytes()
{
    // Reads VmRSS from /proc/self/status; -1 when the file can't be read or the line is missing.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Tallies fed by the event log sink; a copy taken at warm-up turns them into growth.
struct Counts
{
    int shots = 0;
    int uploadsOk = 0;
    int uploadsFailed = 0;
};

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform lets the window run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 600;
    const QString period = argc > 2 ? QString::fromLatin1(argv[2]) : QStringLiteral("1000");

    QTemporaryDir data;
    QTemporaryDir ftpRoot;
    // The remote directory must exist before the first upload; Remote1_dir names it.
    QDir(ftpRoot.path()).mkpath(QStringLiteral("halvex2"));

    QProcess server;
    server.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(HALVEX_SOURCE_DIR "/tests/support/ftp/pyftpd_launcher.py"),
                  QStringLiteral("--root"), ftpRoot.path(), QStringLiteral("--user"),
                  QStringLiteral("cam:secret")});
    // The launcher's first output line carries the port; waits up to 15 s for it.
    if (!server.waitForReadyRead(15000)) {
        std::fprintf(stderr, "soak: the FTP server did not start\n");
        return 1;
    }
    const int port =
        QString::fromLatin1(server.readLine()).section(QLatin1Char(' '), 1).trimmed().toInt();

    SettingsStore store(data.path());
    UploadSettings upload;
    upload.Cycle_Time1 = QStringLiteral("1000");
    upload.Cycle_Time2 = period;
    upload.CAM1_bmpAddr = data.filePath(QStringLiteral("live.bmp"));
    upload.CAM1_jpgAddr = data.filePath(QStringLiteral("live.jpg"));
    upload.ftp1_Addr = QStringLiteral("127.0.0.1:%1").arg(port);
    upload.ftp1_id = QStringLiteral("cam");
    upload.ftp1_pwd = QStringLiteral("secret");
    upload.Remote1_dir = QStringLiteral("/halvex2");
    ScreenSettings screen;
    screen.NetworkChoice = 0;
    if (!store.writeUpload(upload) || !store.writeScreen(screen)) {
        std::fprintf(stderr, "soak: cannot write the settings\n");
        return 1;
    }

    Counts counts;
    // A line with "shot: " and "published" counts one shot; an "upload: " line counts as success
    // when it contains "result 0 ", else as a failure.
    EventLog::setSink([&counts](const QString& line) {
        if (line.contains(QLatin1String("shot: ")) && line.contains(QLatin1String("published")))
            ++counts.shots;
        if (line.contains(QLatin1String("upload: ")))
            ++(line.contains(QLatin1String("result 0 ")) ? counts.uploadsOk : counts.uploadsFailed);
    });
    // Each message box is echoed to stderr and answered with its default, so none waits for a
    // user.
    StationMessageBox::hook().setHandler([](const MessageBoxHook::Box& box) {
        std::fprintf(stderr, "soak: message box: %s\n", qPrintable(box.text));
        return box.defaultAnswer;
    });

    frmCapTest window(data.path());
    window.Command2_Click();

    int startFds = 0;
    long startRss = 0;
    Counts startCounts;
    // The first minute warms up GStreamer and the allocator; growth is
    // measured from there.
    const int warmUp = std::min(60, seconds / 5);
    QTimer::singleShot(warmUp * 1000, &app, [&] {
        startFds = openDescriptors();
        startRss = residentKilobytes();
        startCounts = counts;
    });
    QTimer::singleShot(seconds * 1000, &app, [&] {
        window.Command2_Click();
        QTimer::singleShot(3000, &app, &QCoreApplication::quit);
    });
    app.exec();

    server.kill();
    server.waitForFinished(3000);

    // Compares the local live.jpg with the one under the FTP root; false when either can't be
    // opened.
    const bool sameJpeg = [&] {
        QFile a(data.filePath(QStringLiteral("live.jpg")));
        QFile b(ftpRoot.filePath(QStringLiteral("halvex2/live.jpg")));
        return a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) &&
               a.readAll() == b.readAll();
    }();
    std::printf("soak: %d s at %s ms: %d shots, %d uploads arrived, %d failed\n", seconds,
                qPrintable(period), counts.shots, counts.uploadsOk, counts.uploadsFailed);
    std::printf("soak: after warm-up (%d s): %d shots; fds %d -> %d; resident %ld kB -> %ld kB\n",
                warmUp, counts.shots - startCounts.shots, startFds, openDescriptors(), startRss,
                residentKilobytes());
    std::printf("soak: last published JPEG on the server matches: %s\n", sameJpeg ? "yes" : "no");
    const bool everyShotUploaded =
        counts.uploadsOk == 2 * counts.shots && counts.uploadsFailed == 0;
    return everyShotUploaded && sameJpeg ? 0 : 1;
}
