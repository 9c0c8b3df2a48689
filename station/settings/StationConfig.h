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

    // The keys as halvex-settings and the file name them ("upload/ftp_tls").
    static QStringList keys();
    QString value(const QString& key) const;
    // Takes "1"/"0", "true"/"false", "on"/"off", "yes"/"no" for the flags.
    bool setValue(const QString& key, const QString& text, QString* error);

    // Reads the file of a data directory; problems (a value that is not a
    // flag) keep that default and are said in `error`.
    static StationConfig read(const QString& dataDirectory, QString* error = nullptr);
    bool write(const QString& dataDirectory, QString* error = nullptr) const;

    bool operator==(const StationConfig&) const = default;
};
