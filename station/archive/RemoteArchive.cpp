/*
 * Carries the archive's files to and from the FTP server. send() borrows the station's uploader:
 * it resets it, points it at the day's folder taken from the file's first path part, runs it and
 * resets it again, so the live picture's next transfer starts from a cleared uploader. removeDay()
 * opens its own FTP session with the connection test's options, deletes the listed names one DELE
 * at a time up to FilesPerSession, and, only when every listed name is gone, steps up with CDUP
 * and removes the folder with RMD. Both build their address with dayAddress(), so sending and
 * removing reach the same folder.
 */
#include "station/archive/RemoteArchive.h"

#include "base/Cp932.h"
#include "station/archive/ArchiveStore.h"
#include "station/check/UploadConnectionTest.h"
#include "station/core/UploadTransport.h"
#include "uploader/engines/FtpReply.h"
#include "uploader/net/QtEventPump.h"
#include "uploader/net/SocketChannel.h"

RemoteArchive::RemoteArchive(const UploadSettings& settings, const StationConfig& config)
    : m_settings(settings), m_config(config)
{
    // The day folders are the archive's own: they are made whatever the
    // setting for the remote directory says.
    m_config.ftpCreateDirs = true;
}

QString RemoteArchive::dayAddress(const QString& day) const
{
    QString address = m_settings.targetAddress(true);
    if (!address.endsWith(QLatin1Char('/')))
        address += QLatin1Char('/');
    return address + ArchiveStore::FolderName + QLatin1Char('/') + day;
}

int RemoteArchive::send(UploadTransport& transport, const QString& archiveRoot, const QString& file,
                        QString* reason) const
{
    // The uploader is the one the live picture uses: it is cleared and hidden before and after, so
    // neither this file's URL nor its path carries over.
    transport.Clear();
    transport.setVisible(false);
    transport.setFtpOptions(m_config);
    // The folder is the text before the first slash: "2026-12-13/0710.jpg" goes to
    // …/archive/2026-12-13, while the whole relative path is joined to archiveRoot for the local
    // file.
    transport.setURL(dayAddress(file.section(QLatin1Char('/'), 0, 0)));
    transport.setFilePath(archiveRoot + QLatin1Char('/') + file);
    transport.Start();
    const int result = transport.Result();
    if (reason)
        *reason = result == 0 ? QString() : transport.failureReason();
    transport.Clear();
    transport.setVisible(false);
    return result;
}

RemoteArchive::Removal RemoteArchive::removeDay(const QString& day, const QStringList& files) const
{
    Removal removal;
    // A name that cannot be encoded, or a URL the probe cannot parse, ends the call before any
    // connection, with done false and a problem.
    const auto url = Cp932::encode(dayAddress(day));
    auto server = url ? FtpProbe::serverFromUrl(*url) : std::nullopt;
    if (!server) {
        removal.problem = QStringLiteral("the server field cannot be used");
        return removal;
    }
    QtEventPump pump;
    FtpProbe::Options options = UploadConnectionTest(m_settings, m_config).options();
    // Never make the folder that is to be removed.
    options.createDirs = false;
    FtpProbe session(pump, *server, options);
    const FtpProbe::Result opened = session.open();
    if (const FtpProbe::Step* failed = opened.failure()) {
        // No such folder on the server: nothing of the day is left there.
        removal.done = failed->fault == FtpProbe::Fault::FolderMissing;
        if (!removal.done)
            removal.problem = failed->name + QStringLiteral(": ") + failed->detail;
        return removal;
    }

    // With rc other than Ok there is no reply to quote, so the text reads "no reply"; otherwise it
    // is the server's reply text, trimmed.
    auto failedReply = [&](const char* verb, int rc) {
        return QStringLiteral("%1: %2").arg(
            QString::fromLatin1(verb), rc == SocketChannel::Ok
                                           ? QString::fromLatin1(session.reply().text()).trimmed()
                                           : QStringLiteral("no reply"));
    };
    for (const QString& name : files) {
        // The cap counts names removed in this call only; the caller drops the names already
        // removed and calls again for the rest.
        if (removal.removed.size() >= FilesPerSession)
            break;
        const int rc = session.command("DELE", name.toLatin1());
        // 550: the file is not there (sent never, or removed before).
        if (rc == SocketChannel::Ok &&
            (session.reply().replyClass() == 2 || session.reply().code() == 550)) {
            removal.removed.append(name);
            continue;
        }
        // The first failing DELE ends the session; names removed before it are still reported in
        // removed.
        removal.problem = failedReply("DELE", rc);
        session.close();
        return removal;
    }
    // Reached only when this call removed every listed name: with 12 names, a first call removes
    // 10 and returns done false, and a second call, given the other 2, goes on to RMD.
    if (removal.removed.size() == files.size()) {
        // CDUP leaves the day's folder so that RMD can name it from its parent.
        int rc = session.command("CDUP");
        if (rc == SocketChannel::Ok && session.reply().replyClass() == 2)
            rc = session.command("RMD", day.toLatin1());
        // A folder someone put other files into stays: it is no longer ours.
        removal.done = true;
        if (rc != SocketChannel::Ok || session.reply().replyClass() != 2)
            removal.problem = failedReply("RMD", rc);
    }
    session.close();
    return removal;
}
