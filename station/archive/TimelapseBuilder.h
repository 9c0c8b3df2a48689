#pragma once

#include "station/archive/Thumbnailer.h"

#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>

// Makes a day's time-lapse (timelapse.webm, VP9 in WebM) from its archive
// shots. The shots are checked on the event loop a few milliseconds at a
// time, a damaged or missing one skipped with a log line; the good ones are
// linked under consecutive numbers and encoded by a GStreamer pipeline in a
// child process at the lowest CPU priority (nice 19 and SCHED_IDLE), so that
// the live cycle's shots keep their time while it runs. The video appears
// under its name only when the encoder finished within its time limit, and
// the day's index then names it.
class TimelapseBuilder : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        int fps = 10;
        // The encoder and its settings, as gst-launch-1.0 takes them: the
        // real-time mode, which keeps a day of shots to seconds of CPU.
        QStringList encoder{QStringLiteral("vp9enc"), QStringLiteral("deadline=1"),
                            QStringLiteral("cpu-used=8")};
        QString program = QStringLiteral("gst-launch-1.0");
        // The encoder's time limit: this plus perFrameMs for each frame.
        int baseLimitMs = 60000;
        int perFrameMs = 500;
    };

    explicit TimelapseBuilder(QObject* parent = nullptr);
    ~TimelapseBuilder() override;

    // Starts on a day folder of the archive; false (with the reason) while
    // another runs or when the folder holds no index of ours.
    bool start(const QString& dayDirectory, const Options& options, QString* error = nullptr);
    bool isRunning() const { return m_running; }
    // Stops at once; finished() follows with ok false.
    void cancel();

    // The gst-launch-1.0 arguments for `frames` files named by framePattern
    // (printf-style "%05d"); with a width and height, each frame is scaled to
    // that size first (the shots differ in size), else decoded as it is.
    static QStringList pipeline(const QString& framePattern, int frames, const Options& options,
                                const QString& output, int width = 0, int height = 0);

signals:
    // ok: the video is in place; frames: how many shots it holds; message:
    // why it failed.
    void finished(bool ok, int frames, const QString& message);

private:
    void startChecks(bool thorough);
    void checkSome();
    void encode();
    void encoderEnded(int exitCode, QProcess::ExitStatus status);
    void end(bool ok, const QString& message);
    void removeFrames();

    Options m_options;
    QString m_day;
    QString m_framesDirectory;
    // The shots' files and the sizes the index gives them (0: unknown).
    QStringList m_shots;
    QList<qint64> m_sizes;
    // The first pass reads each shot's header and end; only when the encoder
    // then fails is every shot decoded, and the damaged ones left out.
    bool m_thorough = false;
    bool m_sizesDiffer = false;
    int m_next = 0;
    int m_frames = 0;
    int m_width = 0;
    int m_height = 0;
    Thumbnailer m_checker;
    QTimer m_checkTimer;
    QTimer m_limitTimer;
    QElapsedTimer m_started;
    std::unique_ptr<QProcess> m_process;
    bool m_running = false;
};
