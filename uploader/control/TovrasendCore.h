#pragma once

#include "uploader/control/TovrasendHost.h"
#include "uploader/control/TovrasendView.h"
#include "uploader/control/UploadList.h"
#include "uploader/control/UploadProgress.h"
#include "uploader/engines/UploadEngineRegistry.h"
#include "uploader/engines/UploadSession.h"
#include "uploader/net/QtEventPump.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QVariant>

class SocketChannel;

// The uploader control without its panel, on Qt Core alone: sends a list of
// local files to the server its URL names, through the engine of the URL's
// scheme, and reports progress, log lines and results as events. It holds
// the properties with their defaults and limits and runs the Start, Cancel
// and Clear flows; a view (the panel of Tovrasend) shows its state.
class TovrasendCore : public QObject, private UploadSession
{
    Q_OBJECT

public:
    // Longest texts the properties take, in Shift-JIS bytes: URL and Para1-3;
    // Proxy, ProxyAuth, Auth, AscExt and ProxyFtp; Charset; FilePath.
    static constexpr int TextLimit255 = 255;
    static constexpr int TextLimit127 = 127;
    static constexpr int CharsetLimit = 31;
    static constexpr int FilePathLimit = 2047;

    // host: the page host, nullptr for none. It must outlive the core.
    explicit TovrasendCore(TovrasendHost* host = nullptr, QObject* parent = nullptr);
    ~TovrasendCore() override;

    // Shows the whole state on view and keeps it up to date from now on;
    // nullptr shows nothing. The view must outlive the core or be replaced.
    void setView(TovrasendView* view);

    // Properties (texts over their limits in Shift-JIS bytes are ignored).
    QVariantList FilePath() const;
    void setFilePath(const QString& text);
    QString URL() const { return m_URL; }
    void setURL(const QString& url);
    QString Para1() const { return m_Para1; }
    void setPara1(const QString& text);
    QString Para2() const { return m_Para2; }
    void setPara2(const QString& text);
    QString Para3() const { return m_Para3; }
    void setPara3(const QString& text);
    long MaxSize() const; // kilobytes
    void setMaxSize(long kilobytes);
    QString Proxy() const { return m_Proxy; }
    void setProxy(const QString& text);
    QString ProxyAuth() const { return m_ProxyAuth; }
    void setProxyAuth(const QString& text);
    QString Auth() const { return m_Auth; }
    void setAuth(const QString& text);
    long Lock() const { return m_Lock; }
    void setLock(long bits);
    long Hide() const { return m_Hide; }
    void setHide(long bits);
    long Count() const { return m_list.Count(); }
    long Size() const { return static_cast<long>(m_list.Size()); }
    long Passive() const { return m_Passive; }
    void setPassive(long value) { m_Passive = value; }
    QString AscExt() const { return m_AscExt; }
    void setAscExt(const QString& text);
    long TransParent() const { return m_TransParent; }
    void setTransParent(long value);
    QString TextColor() const { return m_TextColor; }
    void setTextColor(const QString& text);
    QString BackColor() const { return m_BackColor; }
    void setBackColor(const QString& text);
    QString BarColor() const { return m_BarColor; }
    void setBarColor(const QString& text);
    long Result() const { return m_Result; }
    QString HTMLResult() const { return m_HTMLResult; }
    QString ProxyFtp() const { return m_ProxyFtp; }
    void setProxyFtp(const QString& text);
    long BarHeight() const { return m_BarHeight; }
    void setBarHeight(long pixels);
    long BarWidth() const { return m_BarWidth; }
    void setBarWidth(long pixels);
    long AutoStart() const { return m_AutoStart; }
    void setAutoStart(long seconds);
    QString Charset() const { return m_Charset; }
    void setCharset(const QString& text);

    // Settings of ours beside the control's properties (FTP only): TLS
    // required (explicit, AUTH TLS), whether the server's certificate is
    // checked, the CA file to trust instead of the system's, and publishing
    // by rename, and making a missing remote directory. All off by default,
    // as the control always was.
    bool tlsRequired() const { return m_tls.required; }
    void setTlsRequired(bool on) { m_tls.required = on; }
    bool tlsInsecure() const { return !m_tls.verifyPeer; }
    void setTlsInsecure(bool on) { m_tls.verifyPeer = !on; }
    QString tlsCaFile() const { return m_tls.caFile; }
    void setTlsCaFile(const QString& path) { m_tls.caFile = path; }
    bool publishByRename() const override { return m_publishByRename; }
    void setPublishByRename(bool on) { m_publishByRename = on; }
    bool createDirs() const override { return m_createDirs; }
    void setCreateDirs(bool on) { m_createDirs = on; }

    // Methods; each returns 0.
    long Start();
    long Cancel();
    long Clear();

    // What the panel's buttons, list and drops ask for.
    void clearOrCancel();
    void removeEntry(const QString& text);
    void addDroppedFiles(const QStringList& paths);

    // A property bag's load: FilePath and AutoStart take effect with the
    // start-up that follows the other properties.
    void restoreFilePath(const QString& text);
    void restoreAutoStart(long seconds) { m_AutoStart = seconds; }
    void startUpAfterLoad();

    // The engines uploads run on, by URL scheme; another engine plugs in here.
    UploadEngineRegistry& engines() { return m_engines; }

    // The panel's lines, as drawn.
    QString statusLine() const { return m_status; }
    QString progressLine() const { return m_progress; }
    QString remainingLine() const { return m_remaining; }
    // The status and, after it, the progress line: how an upload ended, with
    // the server's reply or the TLS reason of a failure (passwords drawn as
    // stars), as one line for a log or a terminal.
    QString outcomeLine() const;
    QString countLine() const;
    QString targetLine() const;
    bool isBusy() const { return m_busy; }
    bool isStartEnabled() const { return m_startEnabled; }
    static QString bannerText();
    // The URL as the panel and its URL error show it: a password is drawn as
    // "******", so neither the screen nor a log ever shows it.
    static QString displayedUrl(const QString& url);
    // 0 when the page may send (private address, or a name without a dot).
    static int foreignHostCode(const QString& pageUrl);
    // Whether the engine of the URL's scheme can read it (ftp://, http://),
    // as Start would: a program that rewrites a URL leaves one it cannot
    // read as it is, to fail as a URL error.
    static bool isReadableUrl(const QString& url);

signals:
    void OnComplete(const QString& strResult);
    void OnLog(const QString& strLog);
    void OnStart();
    void OnCancel();
    void OnClear();
    void OnProgress(const QString& strMsg);

private:
    // UploadSession
    QByteArray url() const override;
    QByteArray auth() const override;
    QByteArray proxyFtp() const override;
    QByteArray ascExt() const override;
    bool passive() const override { return m_Passive != 0; }
    int defaultTimeoutSeconds() const override { return 120; }
    FtpTls ftpTls() const override { return m_tls; }
    QByteArray para1() const override;
    QByteArray para2() const override;
    QByteArray para3() const override;
    QByteArray proxy() const override;
    QByteArray proxyAuth() const override;
    QByteArray pageUrl() const override;
    QByteArray cookie() const override;
    QList<Entry> entries() const override;
    qint64 totalSize() const override { return m_list.Size(); }
    bool isCancelled() const override { return m_cancel; }
    void clearCancel() override { m_cancel = false; }
    void setResult(int result) override { m_Result = result; }
    void setStatus(const QString& status) override;
    void setProgressLine(const QString& text) override;
    void logLine(const QString& text) override { LogLine(text); }
    void setListEnabled(bool enabled) override;
    void selectEntry(int index) override;
    void sendingStarted() override;
    void bytesSent(qint64 total) override;
    void sendingEnded(bool success, const QString& status, const QString& completion) override;
    void processEvents() override;
    void setHTMLResult(const QString& body) override { m_HTMLResult = body; }

    void startUp();
    void LogLine(const QString& text);
    bool acceptText(const QString& text, int limit) const;
    void enableStart(bool enabled);
    void enableClear(bool enabled);
    void enableList(bool enabled);
    void redraw();
    void refreshList();
    void refreshStartButton();
    void keepLocked();
    void applyBarColor();
    void applyBarBackground();
    void stopAutoStart();
    void autoStartFired();
    void showBusy();
    void showIdle();
    bool askSecurityQuestion();
    int runEngine(SocketChannel& channel);
    int urlFailed();

    TovrasendHost m_noHost;
    TovrasendHost* m_host;
    TovrasendView m_noView;
    TovrasendView* m_view = &m_noView;
    QtEventPump m_pump;
    UploadList m_list;
    UploadProgress m_progressCalc;
    QElapsedTimer m_sendClock;
    QTimer m_autoStartTimer;
    UploadEngineRegistry m_engines = UploadEngineRegistry::builtIn();

    QString m_URL, m_Para1, m_Para2, m_Para3, m_Proxy, m_ProxyAuth, m_Auth, m_AscExt;
    QString m_TextColor, m_BackColor = QStringLiteral("#c0c0c0"), m_BarColor, m_ProxyFtp;
    QString m_Charset, m_HTMLResult, m_loadedFilePath;
    long m_Lock = 0, m_Hide = 0, m_Passive = 0, m_TransParent = 0;
    long m_BarHeight = -1, m_BarWidth = -1, m_AutoStart = 0, m_Result = 0;

    FtpTls m_tls;
    bool m_publishByRename = false;
    bool m_createDirs = false;

    QString m_status, m_progress, m_remaining;
    QString m_savedTitle;
    // The panel's enable states; the Start button starts out disabled.
    bool m_startEnabled = false;
    bool m_clearEnabled = true;
    bool m_listEnabled = true;
    bool m_busy = false;
    bool m_idle = true;
    bool m_cancel = false;
    SocketChannel* m_current = nullptr;
};
