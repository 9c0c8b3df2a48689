#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// What an upload engine sees of the control that runs it: the settings of
// the upload, the list of files, and the places where it reports status,
// progress, log lines and the outcome. Every engine is driven through it
// alone, so the FTP and HTTP engines see the same control. The control
// implements it; tests can drive an engine through a session of their own.
class UploadSession
{
public:
    // One file of the upload list.
    struct Entry
    {
        QString localPath;
        // The name the server receives, in wire bytes; empty to use the
        // local file name.
        QByteArray sendAs;
        QString text; // the entry as the list shows it, for the log
    };

    virtual ~UploadSession() = default;

    // Settings, as wire (Shift-JIS) bytes.
    virtual QByteArray url() const = 0;
    virtual QByteArray auth() const = 0;
    virtual QByteArray proxyFtp() const = 0;
    virtual QByteArray ascExt() const = 0;
    virtual bool passive() const = 0;
    virtual int defaultTimeoutSeconds() const { return 120; }

    // FTP over TLS (RFC 4217). When required, the login waits for AUTH TLS
    // and the handshake, and a server that refuses them fails the login:
    // there is no fall-back to clear text.
    struct FtpTls
    {
        bool required = false;
        // Off accepts any certificate (a self-signed one).
        bool verifyPeer = true;
        // PEM file of the certificates to trust instead of the system's.
        QString caFile;
    };
    virtual FtpTls ftpTls() const { return {}; }
    // FTP: store each file under a temporary name beside its own and rename
    // it onto its name once whole, so readers never see half a file.
    virtual bool publishByRename() const { return false; }
    // FTP: a remote directory that does not exist is made, each missing
    // level with MKD, as curl's --ftp-create-dirs does.
    virtual bool createDirs() const { return false; }

    // Settings only an HTTP upload reads, as wire bytes: the three form
    // fields, the proxy (host[:port[:timeout]]) and its "user:password", and
    // from a page host the page's address (the Referer) and its cookie. A
    // session that only ever runs FTP may leave them empty.
    virtual QByteArray para1() const { return {}; }
    virtual QByteArray para2() const { return {}; }
    virtual QByteArray para3() const { return {}; }
    virtual QByteArray proxy() const { return {}; }
    virtual QByteArray proxyAuth() const { return {}; }
    virtual QByteArray pageUrl() const { return {}; }
    virtual QByteArray cookie() const { return {}; }

    virtual QList<Entry> entries() const = 0;
    virtual qint64 totalSize() const = 0;

    virtual bool isCancelled() const = 0;
    virtual void clearCancel() = 0;

    // Outcome and the panel's lines.
    virtual void setResult(int result) = 0;
    virtual void setStatus(const QString& status) = 0;
    virtual void setProgressLine(const QString& text) = 0;
    // An English log line without its time stamp.
    virtual void logLine(const QString& text) = 0;

    virtual void setListEnabled(bool enabled) = 0;
    virtual void selectEntry(int index) = 0;
    // Sending begins: the bar gets its range, the window title is remembered.
    virtual void sendingStarted() = 0;
    // Bytes sent so far in this upload, after every block.
    virtual void bytesSent(qint64 total) = 0;
    // The upload ended; success fills the bar and fires the completion event
    // with completion (the FTP status text, or the HTTP reply's body).
    virtual void sendingEnded(bool success, const QString& status, const QString& completion) = 0;
    // Lets the host's events run once.
    virtual void processEvents() = 0;
    // The body of an HTTP response, kept as the control's HTMLResult.
    virtual void setHTMLResult(const QString&) {}
};
