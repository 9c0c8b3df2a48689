#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The command line of the tovrasend program and the exit status it gives for
// each outcome of an upload.
struct TovrasendCommand
{
    QString url;
    QStringList files;
    bool passive = false;
    QString ascExt;
    QString auth;
    QString proxyFtp;
    QString para1, para2, para3;
    QString proxy;
    QString proxyAuth;
    QString charset;
    // --charset was given, even empty: the locale's character set is not taken.
    bool charsetGiven = false;
    long maxSizeKb = 0;
    int timeoutSeconds = 0; // 0: the URL's own, else 120
    // FTP over TLS as curl names it: required (AUTH TLS), any certificate
    // accepted, the CA file trusted instead of the system's.
    bool sslReqd = false;
    bool insecure = false;
    QString caCert;
    // FTP: store under a temporary name, then rename onto the file's name.
    bool tempName = false;
    // FTP: make the remote directory when it is missing.
    bool ftpCreateDirs = false;
    // FTP password sources that keep it off the command line: the .netrc
    // file named, or $HOME/.netrc with --netrc.
    QString netrcFile;
    bool netrc = false;
    bool verbose = false;
    bool panel = false;
    bool help = false;

    // Nothing when the arguments are wrong; error then says why.
    static std::optional<TovrasendCommand> parse(const QStringList& arguments, QString* error);

    // A user types file names in the locale's character set, and a server
    // that shares it should store them as typed: without --charset, the
    // Charset that matches codeset (nl_langinfo(CODESET)). Any other
    // character set keeps the control's own default, Shift-JIS.
    void takeLocaleCharset(const QByteArray& codeset);
    static QString charsetOfCodeset(const QByteArray& codeset);

    // The URL with the time-out put into its host part when one was given.
    // A URL that is wrong as given stays as it is, so that it fails as a URL
    // error instead of being mended by the rewrite.
    QString effectiveUrl() const;

    // A FILE argument as the uploader's list takes it: a first path that is
    // relative is taken from currentDirectory (the list alone would take it
    // from "/").
    static QString resolvedFile(const QString& argument, const QString& currentDirectory);

    // Why text cannot be put into a property that takes at most limit
    // Shift-JIS bytes; empty when it can.
    static QString textProblem(const QString& text, int limit);

    // 0 success; 1 URL error; 2 cancelled; 3 connect or login failed;
    // 4 sending failed; 5 server error; 64 usage error.
    static int exitStatus(long result);
    static constexpr int UsageError = 64;

    static QString usage();

private:
    QString httpUrlWithTimeout() const;
};
