#pragma once

#include <QString>
#include <QStringList>

// halvex3.conf: the station's settings that the four Shift-JIS files have no
// record for, as an INI file in the data directory beside them, so that a
// station moved with its data directory keeps them. A missing file or key
// means the default.
struct StationConfig
{
    static inline const QString FileName = QStringLiteral("halvex3.conf");

    // [upload] ftp_tls: FTP uploads require TLS (AUTH TLS, then every data
    // connection encrypted); a server without it is a login failure.
    bool ftpTls = false;
    // [upload] ftp_tls_insecure: accept any server certificate.
    bool ftpTlsInsecure = false;
    // [upload] ftp_ca_file: the certificate(s) to trust instead of the
    // system's store; empty for the system's.
    QString ftpCaFile;
    // [upload] publish_by_rename: store each file under a temporary name and
    // rename it onto its own, so the web server never serves half a file.
    bool publishByRename = true;
    // [upload] ftp_passive: data connections are opened by the station
    // (PASV), which a router or firewall in front of it lets through; off
    // makes the server connect back (PORT).
    bool ftpPassive = true;
    // [upload] ftp_create_dirs: a remote directory that does not exist is
    // made (MKD of each missing level) instead of failing every upload.
    bool ftpCreateDirs = true;

    // [alert] command: a program (and its arguments, split as a shell would
    // split plain words, but run without one) told of each fault's start
    // and end through HALVEX_EVENT, HALVEX_SINCE and HALVEX_DETAIL.
    QString alertCommand;

    // [remote] idle_view_minutes: with no visitor command carried out for
    // this long, the camera goes back to idle_view; 0 never.
    int idleViewMinutes = 0;
    // [remote] idle_view: "pan,tilt,zoom" steps (-10..10, -10..10, 0..10).
    QString idleView = QStringLiteral("0,0,0");

    // [archive] every_minutes: a shot on each multiple of this many minutes
    // of the day is kept in the dated archive; 0 keeps none.
    int archiveEveryMinutes = 0;
    // [archive] keep_days: days older than this are removed.
    int archiveKeepDays = 14;
    // [archive] thumbnail_width: the width of each archive shot's thumbnail.
    int archiveThumbnailWidth = 160;
    // [archive] timelapse_fps: frames a second of the day's time-lapse.
    int archiveTimelapseFps = 10;

    // [schedule] latitude, longitude: decimal degrees, north and east
    // positive; empty while no place is set.
    QString scheduleLatitude;
    QString scheduleLongitude;
    // [schedule] weekly ("Mon-Fri 08:00-18:00; Sat 10:00-16:00"), sun
    // ("sunrise-30 sunset+30"), days_off ("12/31-1/3, 2027-05-05"): the
    // rules on top of the timer; their grammar is the schedule's to check.
    QString scheduleWeekly;
    QString scheduleSun;
    QString scheduleDaysOff;

    // The keys as halvex-settings and the file name them ("upload/ftp_tls").
    static QStringList keys();
    QString value(const QString& key) const;
    // Takes "1"/"0", "true"/"false", "on"/"off", "yes"/"no" for the flags,
    // whole numbers within each number key's range.
    bool setValue(const QString& key, const QString& text, QString* error);

    // The idle view's steps, when idle_view holds three in their ranges.
    struct View
    {
        int pan = 0;
        int tilt = 0;
        int zoom = 0;
    };
    static bool parseView(const QString& text, View* view, QString* error = nullptr);

    // Reads the file of a data directory; problems (a value that is not a
    // flag) keep that default and are said in `error`.
    static StationConfig read(const QString& dataDirectory, QString* error = nullptr);
    bool write(const QString& dataDirectory, QString* error = nullptr) const;

    bool operator==(const StationConfig&) const = default;
};
