/*
 * Turns a day folder's archive shots into one WebM video in three phases driven by the event loop.
 * start() reads the day's index and makes a hidden frames folder. checkSome() then runs in short
 * timer slices, vets each shot and symlinks the good ones under gapless numbers. encode() runs the
 * pipeline() arguments in a child process, and encoderEnded() moves the result into place and
 * records it in the index, repeating the checks once with full decoding if a quick pass fails.
 * Every way out, cancel() and the time limit included, goes through end(), which frees the
 * process, removes the frames folder and emits finished().
 */
#include "station/archive/TimelapseBuilder.h"

#include "base/EventLog.h"
#include "station/archive/ArchiveIndex.h"
#include "station/archive/ArchiveStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <sched.h>
#include <sys/resource.h>

namespace {

// The checks run in slices this long, so a shot of the live cycle that falls
// due meanwhile waits no longer than that.
constexpr qint64 CheckSliceMs = 5;
// No archive shot is near this; a larger file is not read whole.
constexpr qint64 MaxShotBytes = 64 * 1024 * 1024;
// Hidden folder inside the day folder that holds the numbered links; it is deleted whenever a
// build ends.
const QString FramesFolder = QStringLiteral(".timelapse-frames");
// The encoder writes here first; only a finished, non-empty file is renamed to the archive's
// time-lapse name.
const QString PartName = QStringLiteral(".timelapse.webm.part");

// Stores the reason only when the caller asked for one, and returns false so an error path is a
// single return.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// Doubles each '%' so the reader's printf-style location takes it literally: "/srv/100%/day"
// becomes "/srv/100%%/day". pipeline() passes only the directory part through this, so the file
// name's %05d stays a live placeholder.
QString escapedForPattern(const QString& path)
{
    QString escaped = path;
    return escaped.replace(QLatin1Char('%'), QStringLiteral("%%"));
}

} // namespace

TimelapseBuilder::TimelapseBuilder(QObject* parent) : QObject(parent)
{
    // With interval zero the timer fires each time the event loop is otherwise idle, and each
    // firing runs one slice of checks.
    m_checkTimer.setInterval(0);
    connect(&m_checkTimer, &QTimer::timeout, this, &TimelapseBuilder::checkSome);
    // The encoder's deadline fires once and stops the build through cancel().
    m_limitTimer.setSingleShot(true);
    connect(&m_limitTimer, &QTimer::timeout, this, [this] {
        EventLog::warning(
            QStringLiteral("timelapse %1: the encoder ran past its time limit, stopped")
                .arg(QFileInfo(m_day).fileName()));
        cancel();
    });
}

TimelapseBuilder::~TimelapseBuilder()
{
    // Signals are cut first so the killed process's finished() cannot reach a half-destroyed
    // builder; the wait is capped at two seconds.
    if (m_process) {
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(2000);
    }
    // The frames folder exists only between start() and end(), so it is removed only while a build
    // runs.
    if (m_running)
        removeFrames();
}

QStringList TimelapseBuilder::pipeline(const QString& framePattern, int frames,
                                       const Options& options, const QString& output, int width,
                                       int height)
{
    // Frames are read from index 0 to frames-1, so 120 frames give stop-index=119, and each file
    // is taken as a JPEG at fps/1, which sets the video's frame rate to options.fps.
    QStringList arguments{QStringLiteral("-q"),
                          QStringLiteral("multifilesrc"),
                          QStringLiteral("location=") +
                              escapedForPattern(QFileInfo(framePattern).path()) + QLatin1Char('/') +
                              QFileInfo(framePattern).fileName(),
                          QStringLiteral("index=0"),
                          QStringLiteral("stop-index=%1").arg(frames - 1),
                          QStringLiteral("caps=image/jpeg,framerate=%1/1").arg(options.fps),
                          QStringLiteral("!"),
                          QStringLiteral("jpegdec"),
                          QStringLiteral("!")};
    if (width > 0 && height > 0) {
        // The stream keeps one size: a shot of another size (the camera's
        // size was changed during the day) is scaled to the first one's.
        arguments +=
            {QStringLiteral("videoconvert"),
             QStringLiteral("!"),
             QStringLiteral("videoscale"),
             QStringLiteral("!"),
             QStringLiteral("video/x-raw,format=I420,width=%1,height=%2").arg(width).arg(height),
             QStringLiteral("!")};
    }
    // The encoder's elements go in as given, between the decoder or scaler and the WebM muxer that
    // writes to output.
    arguments += options.encoder;
    arguments += {QStringLiteral("!"), QStringLiteral("webmmux"), QStringLiteral("!"),
                  QStringLiteral("filesink"), QStringLiteral("location=") + output};
    return arguments;
}

bool TimelapseBuilder::start(const QString& dayDirectory, const Options& options, QString* error)
{
    if (m_running)
        return fail(error, QStringLiteral("a time-lapse is being made"));
    ArchiveIndex index;
    QString why;
    // A day folder without a readable index is refused, with ArchiveIndex's reason.
    if (!ArchiveIndex::read(dayDirectory, &index, &why))
        return fail(error, why);
    m_options = options;
    m_day = dayDirectory;
    m_framesDirectory = dayDirectory + QLatin1Char('/') + FramesFolder;
    m_shots.clear();
    m_sizes.clear();
    // Names and indexed sizes are kept in parallel lists in the index's order, which becomes the
    // video's order.
    for (const ArchiveIndex::Shot& shot : index.shots) {
        m_shots.append(shot.file);
        m_sizes.append(shot.size);
    }
    // A frames folder left by an earlier build is removed before a fresh one is made.
    removeFrames();
    if (!QDir().mkpath(m_framesDirectory))
        return fail(error, m_framesDirectory + QStringLiteral(": cannot be made"));
    // Set before the checks start, so a second start() is refused and cancel() takes effect
    // meanwhile.
    m_running = true;
    startChecks(false);
    return true;
}

void TimelapseBuilder::startChecks(bool thorough)
{
    // Every per-pass counter is reset and the frames folder emptied, so a second, thorough pass
    // numbers its links from 00000.jpg again.
    m_thorough = thorough;
    m_next = 0;
    m_frames = 0;
    m_width = m_height = 0;
    m_sizesDiffer = false;
    QDir frames(m_framesDirectory);
    for (const QString& name : frames.entryList(QDir::Files | QDir::System))
        frames.remove(name);
    m_checkTimer.start();
}

// The good shots are linked as 00000.jpg, 00001.jpg, ...: the pipeline's
// reader takes numbered files, and a numbering without gaps is what lets
// it skip the bad ones.
void TimelapseBuilder::checkSome()
{
    QElapsedTimer slice;
    slice.start();
    const QString dayName = QFileInfo(m_day).fileName();
    // Works until the list is done or the slice has used CheckSliceMs; the shot being read when
    // time runs out is still finished.
    while (m_next < m_shots.size() && slice.elapsed() < CheckSliceMs) {
        const QString name = m_shots.at(m_next);
        // m_next advances before the checks, so a skipped shot is not looked at again in this
        // pass.
        const qint64 indexed = m_sizes.at(m_next++);
        QFile file(m_day + QLatin1Char('/') + name);
        QString why;
        int width = 0, height = 0;
        // A name with a slash is refused, so the file read and the link's "../" target stay in the
        // day folder. The size checks come before the decode, so an oversized or mismatched file
        // is never read; an indexed size of 0 is not compared.
        if (name.contains(QLatin1Char('/')) || !file.open(QIODevice::ReadOnly))
            why = QStringLiteral("missing");
        else if (file.size() > MaxShotBytes)
            why = QStringLiteral("too large");
        else if (indexed > 0 && file.size() != indexed)
            why = QStringLiteral("%1 bytes, the index says %2").arg(file.size()).arg(indexed);
        else if (m_thorough)
            m_checker.check(file.readAll(), &width, &height, &why);
        else
            m_checker.checkQuickly(file.readAll(), &width, &height, &why);
        // The link is named by the count of good shots so far, not by the shot's place: with two
        // shots already linked it is 00002.jpg.
        const QString link =
            m_framesDirectory + QStringLiteral("/%1.jpg").arg(m_frames, 5, 10, QLatin1Char('0'));
        // The target is relative because the link sits one folder below the shots.
        if (why.isEmpty() && !QFile::link(QStringLiteral("../") + name, link))
            why = QStringLiteral("cannot be linked");
        if (!why.isEmpty()) {
            EventLog::warning(
                QStringLiteral("timelapse %1: %2 skipped: %3").arg(dayName, name, why));
            // m_frames stays as it was, so the next good shot takes this number and the sequence
            // has no gaps.
            continue;
        }
        // The first good shot sets the reference size; any later shot of another size makes the
        // encoder scale every frame to it.
        if (m_frames++ == 0) {
            m_width = width;
            m_height = height;
        } else if (width != m_width || height != m_height) {
            m_sizesDiffer = true;
        }
    }
    // With shots left, the zero-interval timer calls again on the next idle turn of the event
    // loop.
    if (m_next < m_shots.size())
        return;
    m_checkTimer.stop();
    if (m_frames == 0) {
        end(false, QStringLiteral("no shot to make a time-lapse of"));
        return;
    }
    encode();
}

void TimelapseBuilder::encode()
{
    const QString output = m_day + QLatin1Char('/') + PartName;
    QFile::remove(output);
    m_process = std::make_unique<QProcess>();
    // The encoder's error output goes to the station's own; its standard input and output are the
    // null device.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setProgram(m_options.program);
    // The %05d pattern matches the links checkSome() made; a size is passed only when shot sizes
    // differed, so a uniform day is decoded without a scaler.
    m_process->setArguments(pipeline(m_framesDirectory + QStringLiteral("/%05d.jpg"), m_frames,
                                     m_options, output, m_sizesDiffer ? m_width : 0,
                                     m_sizesDiffer ? m_height : 0));
    // The encoder takes only the CPU time that nothing else wants. A kernel
    // that refuses SCHED_IDLE still has nice 19.
    m_process->setChildProcessModifier([] {
        ::setpriority(PRIO_PROCESS, 0, 19);
        // SCHED_IDLE takes only priority 0, hence the zeroed parameter.
        sched_param parameter{};
        ::sched_setscheduler(0, SCHED_IDLE, &parameter);
    });
    connect(m_process.get(), &QProcess::finished, this, &TimelapseBuilder::encoderEnded);
    // A program that cannot start emits no finished(), so that case ends the build here; other
    // error kinds are not handled in this slot.
    connect(m_process.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            end(false, m_options.program + QStringLiteral(": ") + m_process->errorString());
    });
    m_started.start();
    // The limit grows with the frames: with the defaults, 1440 frames give 60000 + 500 × 1440 =
    // 780000 ms.
    m_limitTimer.start(m_options.baseLimitMs + m_options.perFrameMs * m_frames);
    m_process->start();
}

void TimelapseBuilder::encoderEnded(int exitCode, QProcess::ExitStatus status)
{
    const QString part = m_day + QLatin1Char('/') + PartName;
    if (status != QProcess::NormalExit || exitCode != 0) {
        QFile::remove(part);
        // Only a normal exit with an error code after the quick pass earns the retry; a crash, or
        // a failure after the thorough pass, ends the build.
        if (!m_thorough && status == QProcess::NormalExit) {
            // A shot damaged inside may have stopped the decoder: decode
            // every shot this time and leave out those that fail.
            EventLog::warning(QStringLiteral("timelapse %1: the encoder failed (exit %2); every "
                                             "shot is decoded and tried again")
                                  .arg(QFileInfo(m_day).fileName())
                                  .arg(exitCode));
            // encode() starts the limit afresh for the second attempt, and the old process goes to
            // deleteLater() because this runs inside its own finished().
            m_limitTimer.stop();
            m_process->disconnect(this);
            m_process.release()->deleteLater();
            startChecks(true);
            return;
        }
        end(false, QStringLiteral("the encoder failed (exit %1)").arg(exitCode));
        return;
    }
    const QString video = m_day + QLatin1Char('/') + ArchiveStore::TimelapseName;
    // An empty or missing output counts as no video.
    const qint64 size = QFileInfo(part).size();
    // rename(2) replaces yesterday's video in one step; QFile::rename would not.
    if (size <= 0 ||
        ::rename(QFile::encodeName(part).constData(), QFile::encodeName(video).constData()) != 0) {
        QFile::remove(part);
        end(false, QStringLiteral("the encoder wrote no video"));
        return;
    }
    // The index is read again from disk rather than reused from start(), and only its timelapse
    // entry is replaced before it is written back.
    ArchiveIndex index;
    QString why;
    if (!ArchiveIndex::read(m_day, &index, &why)) {
        end(false, why);
        return;
    }
    index.timelapse =
        ArchiveIndex::Timelapse{ArchiveStore::TimelapseName, size, m_frames, m_options.fps};
    if (!index.write(m_day, &why)) {
        end(false, why);
        return;
    }
    EventLog::write(QStringLiteral("timelapse %1: %2 frames, %3 bytes, %4 ms")
                        .arg(QFileInfo(m_day).fileName())
                        .arg(m_frames)
                        .arg(size)
                        .arg(m_started.elapsed()));
    end(true, QString());
}

void TimelapseBuilder::cancel()
{
    if (!m_running)
        return;
    // During the checks there is no process and end() only stops the timer; during encoding the
    // process is killed with its signals cut, so encoderEnded() does not run too, and its part
    // file is removed.
    if (m_process) {
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(2000);
        QFile::remove(m_day + QLatin1Char('/') + PartName);
    }
    end(false, QStringLiteral("stopped"));
}

void TimelapseBuilder::end(bool ok, const QString& message)
{
    // Both timers stop so no late slice or deadline reaches a build that is over.
    m_checkTimer.stop();
    m_limitTimer.stop();
    if (m_process) {
        m_process->disconnect(this);
        // Deleting a QProcess from its own signal is not allowed.
        m_process.release()->deleteLater();
    }
    removeFrames();
    // m_running is cleared before finished() is emitted, so a slot may call start() again at once.
    m_running = false;
    if (!ok)
        EventLog::warning(
            QStringLiteral("timelapse %1: %2").arg(QFileInfo(m_day).fileName(), message));
    // On failure, frames is the count of good shots found so far, which can fall short of the
    // day's shots.
    emit finished(ok, m_frames, message);
}

void TimelapseBuilder::removeFrames()
{
    // Before any start() the path is empty, and QDir would then name the current directory; this
    // check keeps that from being removed.
    if (!m_framesDirectory.isEmpty())
        QDir(m_framesDirectory).removeRecursively();
}
