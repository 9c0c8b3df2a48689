/*
 * Runs the halvex-archive command: run() parses the options, takes the data directory from them,
 * then sends the first word of the command to list(), timelapse() or prune(), each of which must
 * get exactly its own number of further words. timelapse() starts a TimelapseBuilder and waits in
 * a local QEventLoop for its finished signal, then hands over to publish(), which sends the new
 * video and the day's index through RemoteArchive when the screen settings choose network channel
 * 0. Every command writes only to the two streams given to the constructor and returns Success,
 * Failure or BadUsage as the process exit code.
 */
#include "tools/halvex-archive/ArchiveTool.h"

#include "base/DataDirectory.h"
#include "base/EventLog.h"
#include "base/ToolOptions.h"
#include "station/archive/ArchiveStore.h"
#include "station/archive/RemoteArchive.h"
#include "station/archive/TimelapseBuilder.h"
#include "station/core/TovrasendTransport.h"
#include "station/settings/SettingsStore.h"
#include "station/settings/StationConfig.h"
#include "uploader/control/TovrasendCore.h"

#include <QEventLoop>
#include <limits>

// The default data directory is only a starting value; run() passes it to ToolOptions::parse as
// the fallback and replaces it with the parsed result.
ArchiveTool::ArchiveTool(QTextStream& out, QTextStream& err)
    : m_out(out), m_err(err), m_dataDirectory(DataDirectory::defaultPath())
{}

QString ArchiveTool::usage()
{
    // Printed on its own for --help and after the reason of every usage error.
    return QStringLiteral(
        "usage: halvex-archive [--data-dir DIR] COMMAND\n"
        "\n"
        "  list                   one line a kept day: the day, its shots, its bytes and\n"
        "                         whether it has its time-lapse; then the total\n"
        "  timelapse YYYY-MM-DD   make that day's timelapse.webm now (archive/timelapse_fps\n"
        "                         frames a second), replacing one made before; on the\n"
        "                         internet channel send it and the day's index.json to\n"
        "                         the server\n"
        "  prune                  remove the days that archive/keep_days no longer keeps\n"
        "\n"
        "DIR defaults to $XDG_DATA_HOME/halvex3.\n");
}

int ArchiveTool::run(const QStringList& arguments)
{
    const ToolOptions options = ToolOptions::parse(arguments, m_dataDirectory);
    // Help is checked before the parse error, so a help request is answered even when another
    // option was wrong.
    if (options.help) {
        m_out << usage();
        return Success;
    }
    if (!options.error.isEmpty())
        return badUsage(options.error);
    // Set before dispatch, so every command below reads and writes under the parsed directory.
    m_dataDirectory = options.dataDirectory;
    QStringList rest = options.command;
    if (rest.isEmpty())
        return badUsage(QStringLiteral("no command given"));
    const QString command = rest.takeFirst();
    // Each command matches only with its exact count of further words, so "list x" or a bare
    // "timelapse" falls through to the usage error, which quotes the whole argument line.
    if (command == QStringLiteral("list") && rest.isEmpty())
        return list();
    if (command == QStringLiteral("timelapse") && rest.size() == 1)
        return timelapse(rest.first());
    if (command == QStringLiteral("prune") && rest.isEmpty())
        return prune();
    return badUsage(
        QStringLiteral("unknown command or arguments: %1").arg(arguments.join(QLatin1Char(' '))));
}

int ArchiveTool::badUsage(const QString& why)
{
    // The reason, a blank line, then the full usage; the caller's exit code becomes 2.
    m_err << "halvex-archive: " << why << "\n\n" << usage();
    return BadUsage;
}

int ArchiveTool::list()
{
    const ArchiveStore store(m_dataDirectory);
    for (const QDate& day : store.days()) {
        ArchiveIndex index;
        // The result of read is not checked, so the line is printed from whatever the index holds
        // after the call.
        ArchiveIndex::read(store.dayDirectory(day), &index);
        // The day's bytes are every shot plus its thumbnail plus the time-lapse, if there is one;
        // two shots of 100 and 200 bytes with 10-byte thumbnails and a 500-byte video give 820.
        qint64 bytes = 0;
        for (const ArchiveIndex::Shot& shot : index.shots)
            bytes += shot.size + shot.thumbnailSize;
        if (index.timelapse)
            bytes += index.timelapse->size;
        m_out << ArchiveClock::dayName(day) << "  " << index.shots.size() << " shots  " << bytes
              << " bytes  "
              << (index.timelapse
                      ? QStringLiteral("timelapse %1 frames").arg(index.timelapse->frames)
                      : QStringLiteral("no timelapse"))
              << "\n";
    }
    // The total comes from the store itself, not from the sum of the day lines above.
    m_out << "total " << store.bytesUsed() << " bytes in " << store.root() << "\n";
    return Success;
}

int ArchiveTool::timelapse(const QString& dayText)
{
    // Only the exact yyyy-MM-dd form parses; a month or day without its leading zero gives an
    // invalid date and a usage error.
    const QDate day = QDate::fromString(dayText, QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid())
        return badUsage(QStringLiteral("%1 is not a day (YYYY-MM-DD)").arg(dayText));
    QString problems;
    // Problems in the configuration are reported but do not stop the build; the command goes on
    // with the configuration as read.
    const StationConfig config = StationConfig::read(m_dataDirectory, &problems);
    if (!problems.isEmpty())
        m_err << "halvex-archive: " << problems << "\n";

    const ArchiveStore store(m_dataDirectory);
    TimelapseBuilder builder;
    TimelapseBuilder::Options options;
    options.fps = config.archiveTimelapseFps;
    QEventLoop loop;
    bool ok = false;
    int frames = 0;
    QString message;
    // The lambda copies the builder's outcome into the locals declared above and ends the wait of
    // loop.exec().
    QObject::connect(&builder, &TimelapseBuilder::finished, &loop,
                     [&](bool done, int count, const QString& why) {
                         ok = done;
                         frames = count;
                         message = why;
                         loop.quit();
                     });
    QString error;
    // When the builder cannot even start, the loop is never entered and its error is reported.
    if (!builder.start(store.dayDirectory(day), options, &error)) {
        m_err << "halvex-archive: " << dayText << ": " << error << "\n";
        return Failure;
    }
    // The builder's own time limit ends the loop.
    loop.exec();
    // A build that ran but failed reports the builder's own reason.
    if (!ok) {
        m_err << "halvex-archive: " << dayText << ": " << message << "\n";
        return Failure;
    }
    m_out << store.dayDirectory(day) << "/" << ArchiveStore::TimelapseName << ": " << frames
          << " frames at " << options.fps << " a second\n";
    // The build is done and reported; the exit code of the upload step becomes that of the whole
    // command.
    return publish(dayText, config);
}

// On the internet channel the video and the index that names it go to the
// server now, as the station would send them after its live picture.
int ArchiveTool::publish(const QString& dayText, const StationConfig& config)
{
    const SettingsStore settings(m_dataDirectory);
    ScreenSettings screen;
    // Screen settings that cannot be read count as not the internet channel: nothing is sent and
    // the command still succeeds.
    if (!settings.readScreen(screen) || screen.NetworkChoice != 0)
        return Success;
    UploadSettings upload;
    // The result of readUpload is not checked; RemoteArchive gets whatever the struct holds after
    // the call.
    settings.readUpload(upload);
    TovrasendCore uploader;
    TovrasendTransport transport(uploader);
    const RemoteArchive remote(upload, config);
    // The video goes first and the index after it; a failed video returns at once, so the index is
    // then not sent either.
    for (const QString& name : {ArchiveStore::TimelapseName, ArchiveIndex::FileName}) {
        const QString file = dayText + QLatin1Char('/') + name;
        QString reason;
        // Each file is named relative to the archive root as DAY/NAME; any non-zero result from
        // send counts as not sent.
        if (remote.send(transport, ArchiveStore(m_dataDirectory).root(), file, &reason) != 0) {
            m_err << "halvex-archive: " << file << " not sent: " << reason << "\n";
            return Failure;
        }
        // Only the part of the day address after its last '@' is printed, so "user@host/dir" shows
        // as "host/dir".
        m_out << "sent " << file << " to "
              << remote.dayAddress(dayText).section(QLatin1Char('@'), -1) << "\n";
    }
    return Success;
}

int ArchiveTool::prune()
{
    QString problems;
    const StationConfig config = StationConfig::read(m_dataDirectory, &problems);
    if (!problems.isEmpty())
        m_err << "halvex-archive: " << problems << "\n";
    ArchiveStore store(m_dataDirectory);
    // Days are counted back from today's local date with archive/keep_days; the third limit is
    // passed as the largest int.
    const ArchiveStore::Pruned pruned =
        store.prune(QDate::currentDate(), config.archiveKeepDays, std::numeric_limits<int>::max());
    for (const QString& folder : pruned.folders)
        m_out << "removed " << folder << "\n";
    for (const QString& problem : pruned.problems)
        m_err << "halvex-archive: " << problem << "\n";
    m_out << pruned.files << " files removed, days kept: " << config.archiveKeepDays << "\n";
    // Any problem makes the exit code Failure, even when other folders were removed.
    return pruned.problems.isEmpty() ? Success : Failure;
}
