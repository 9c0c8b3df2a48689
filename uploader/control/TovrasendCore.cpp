/*
 * Keeps the uploader control's properties, file list and panel state, and runs an upload
 * synchronously inside Start. Text setters check each text against a Cp932 byte limit, and changes
 * reach the attached view (m_noView when none) through redraw and the enable helpers; setView
 * replays the whole state into a new view. Start marks the panel busy and asks the security
 * question for public http pages. It then lets the engine for the URL's scheme drive the session,
 * which reads wire-encoded properties and reports progress through the UploadSession members.
 * Cancel and Clear act on events processed while Start runs or after it.
 */
#include "uploader/control/TovrasendCore.h"

#include "base/Cp932.h"
#include "uploader/control/TovrasendIdentity.h"
#include "uploader/engines/EngineText.h"
#include "uploader/engines/FtpTarget.h"
#include "uploader/engines/HttpEngine.h"
#include "uploader/net/SocketChannel.h"
#include "uploader/support/NumberText.h"
#include "uploader/support/PasswordMask.h"
#include "uploader/support/SystemProxy.h"
#include "uploader/support/TovraMessageBox.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <arpa/inet.h>

namespace {

// Colour texts over 15 encoded bytes are ignored.
constexpr int ColorLimit = 15;
// This bounds the name look-up in foreignHostCode to ten seconds.
constexpr int LookupTimeoutMs = 10000;

bool isPrivate(quint32 address)
{
    return (address >> 24) == 10 || (address >> 20) == ((172u << 4) | 1u) ||
           (address >> 16) == ((192u << 8) | 168u);
}

// An upload goes to an http:// or an ftp:// URL, written in any case; the
// scheme names the engine. Empty for any other URL.
QString uploadScheme(const QString& url)
{
    for (const char* scheme : {"http", "ftp"}) {
        if (url.startsWith(QLatin1String(scheme) + QLatin1String("://"), Qt::CaseInsensitive))
            return QLatin1String(scheme);
    }
    return {};
}

// A text that cannot be encoded becomes an empty array, so the session sees an empty value.
QByteArray wire(const QString& text)
{
    return Cp932::encode(text).value_or(QByteArray());
}

} // namespace

TovrasendCore::TovrasendCore(TovrasendHost* host, QObject* parent)
    : QObject(parent), m_host(host ? host : &m_noHost)
{
    // Single-shot: AutoStart clicks Start once per arming.
    m_autoStartTimer.setSingleShot(true);
    connect(&m_autoStartTimer, &QTimer::timeout, this, &TovrasendCore::autoStartFired);
    // At construction this runs with default properties; startUpAfterLoad runs it again once a
    // property bag has been loaded.
    startUp();
}

TovrasendCore::~TovrasendCore()
{
    stopAutoStart();
    if (m_current)
        m_current->abort();
}

void TovrasendCore::setView(TovrasendView* view)
{
    m_view = view ? view : &m_noView;
    // A new view gets the whole current state, not only later changes.
    m_view->showEntries(m_list.texts());
    m_view->setStartEnabled(m_startEnabled);
    m_view->setClearEnabled(m_clearEnabled);
    m_view->setListEnabled(m_listEnabled);
    m_view->showBusy(m_busy);
    m_view->applyHide(m_Hide);
    m_view->resizeBar(m_BarWidth, m_BarHeight);
    applyBarColor();
    applyBarBackground();
    redraw();
}

// What the control does once its properties are known.
void TovrasendCore::startUp()
{
    // A path set or loaded before start-up becomes the list's first entry here.
    if (!m_loadedFilePath.isEmpty()) {
        m_list.Add(m_loadedFilePath);
        refreshList();
    }
    applyBarColor();
    keepLocked();
    m_view->applyHide(m_Hide);
    m_view->resizeBar(m_BarWidth, m_BarHeight);
    SystemProxy::ReadSystemProxy(m_Proxy, m_ProxyFtp);
    const QString page = m_host->pageUrl();
    if (page.startsWith(QLatin1String("http://")) && !m_URL.startsWith(QLatin1String("http://")) &&
        !m_URL.startsWith(QLatin1String("ftp://"))) {
        const QString joined = page.left(page.lastIndexOf(QLatin1Char('/')) + 1) + m_URL;
        // The joined URL replaces the old one only if it still fits 255 bytes.
        if (acceptText(joined, TextLimit255))
            m_URL = joined;
    }
    // Seconds to milliseconds: 3 arms the timer for 3000 ms.
    if (m_AutoStart != 0)
        m_autoStartTimer.start(static_cast<int>(m_AutoStart * 1000));
    redraw();
}

QString TovrasendCore::bannerText()
{
    return QString::fromLatin1(TovrasendIdentity::ProductName) + QLatin1Char('\n') +
           QString::fromLatin1(TovrasendIdentity::Version);
}

bool TovrasendCore::acceptText(const QString& text, int limit) const
{
    // Fails both for text that cannot be encoded and for text over the limit; with limit 127, a
    // 128-byte text is rejected.
    const auto bytes = Cp932::encode(text);
    return bytes && bytes->size() <= limit;
}

// ---- properties

QVariantList TovrasendCore::FilePath() const
{
    QVariantList texts;
    for (const QString& text : m_list.texts())
        texts.append(text);
    return texts;
}

// The path is both remembered for start-up and added to the list, and the list's status text
// replaces the current status.
void TovrasendCore::setFilePath(const QString& text)
{
    if (!acceptText(text, FilePathLimit))
        return;
    m_loadedFilePath = text;
    m_list.Add(text);
    m_status = m_list.statusText();
    refreshList();
}

void TovrasendCore::setURL(const QString& url)
{
    if (acceptText(url, TextLimit255)) {
        m_URL = url;
        redraw();
    }
}

// A rejected text keeps the property's old value, with no message.
#define TEXT_PUT(Name, limit)                                                                      \
    void TovrasendCore::set##Name(const QString& text)                                             \
    {                                                                                              \
        if (acceptText(text, limit))                                                               \
            m_##Name = text;                                                                       \
    }
TEXT_PUT(Para1, TextLimit255)
TEXT_PUT(Para2, TextLimit255)
TEXT_PUT(Para3, TextLimit255)
TEXT_PUT(Proxy, TextLimit127)
TEXT_PUT(ProxyAuth, TextLimit127)
TEXT_PUT(Auth, TextLimit127)
TEXT_PUT(AscExt, TextLimit127)
TEXT_PUT(ProxyFtp, TextLimit127)
#undef TEXT_PUT

void TovrasendCore::setCharset(const QString& text)
{
    if (acceptText(text, CharsetLimit)) {
        m_Charset = text;
        // The list receives the charset too.
        m_list.setCharset(text);
    }
}

long TovrasendCore::MaxSize() const
{
    // Truncates: 1536 bytes read back as 1.
    return static_cast<long>(m_list.MaxSize() / 1024);
}

void TovrasendCore::setMaxSize(long kilobytes)
{
    // Widened before multiplying, so large kilobyte counts cannot overflow a 32-bit long.
    m_list.setMaxSize(static_cast<qint64>(kilobytes) * 1024);
}

void TovrasendCore::setTextColor(const QString& text)
{
    if (acceptText(text, ColorLimit)) {
        m_TextColor = text;
        redraw();
    }
}

void TovrasendCore::setBackColor(const QString& text)
{
    if (!acceptText(text, ColorLimit))
        return;
    m_BackColor = text;
    // An explicit background ends transparency.
    setTransParent(0);
    redraw();
}

void TovrasendCore::setBarColor(const QString& text)
{
    if (acceptText(text, ColorLimit)) {
        m_BarColor = text;
        applyBarColor();
    }
}

void TovrasendCore::setTransParent(long value)
{
    // A change that keeps the value zero or keeps it non-zero, such as 1 to 2, is only stored;
    // nothing is redrawn.
    if ((value != 0) == (m_TransParent != 0)) {
        m_TransParent = value;
        return;
    }
    m_TransParent = value;
    applyBarBackground();
    redraw();
}

void TovrasendCore::applyBarBackground()
{
    const QString page = m_host->backgroundColor();
    // The page's background is used only when transparent and when the host reports one.
    if (m_TransParent != 0 && !page.isEmpty())
        m_view->showBarBackground(page);
}

void TovrasendCore::setLock(long bits)
{
    m_Lock = bits;
    // With an empty list, Start stays as it is; Clear and the list follow their bits at once.
    if (m_list.Count() > 0)
        enableStart(!(bits & 1));
    enableClear(!(bits & 2));
    enableList(!(bits & 4));
}

void TovrasendCore::setHide(long bits)
{
    m_Hide = bits;
    m_view->applyHide(bits);
    redraw();
}

void TovrasendCore::setBarHeight(long pixels)
{
    m_BarHeight = pixels;
    m_view->resizeBar(m_BarWidth, m_BarHeight);
}

void TovrasendCore::setBarWidth(long pixels)
{
    m_BarWidth = pixels;
    m_view->resizeBar(m_BarWidth, m_BarHeight);
}

void TovrasendCore::setAutoStart(long seconds)
{
    stopAutoStart();
    m_AutoStart = seconds;
    if (seconds > 0)
        m_autoStartTimer.start(static_cast<int>(seconds * 1000));
}

// Start-up only disables what Lock locks; it enables nothing.
void TovrasendCore::keepLocked()
{
    if (m_Lock & 1)
        enableStart(false);
    if (m_Lock & 2)
        enableClear(false);
    if (m_Lock & 4)
        enableList(false);
}

void TovrasendCore::enableStart(bool enabled)
{
    m_startEnabled = enabled;
    m_view->setStartEnabled(enabled);
}

void TovrasendCore::enableClear(bool enabled)
{
    m_clearEnabled = enabled;
    m_view->setClearEnabled(enabled);
}

void TovrasendCore::enableList(bool enabled)
{
    m_listEnabled = enabled;
    m_view->setListEnabled(enabled);
}

void TovrasendCore::applyBarColor()
{
    // An empty BarColor leaves the panel's bar colour untouched.
    if (!m_BarColor.isEmpty())
        m_view->showBarColor(m_BarColor);
}

// ---- the list and the panel's lines

bool TovrasendCore::isReadableUrl(const QString& url)
{
    const auto wire = Cp932::encode(url);
    if (!wire)
        return false;
    if (url.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive))
        return FtpTarget::parse(*wire, {}).has_value();
    if (url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
        return HttpEngine::parseTarget(*wire, 120).has_value();
    return false;
}

QString TovrasendCore::outcomeLine() const
{
    // The progress text follows the status after two spaces, when there is one.
    if (m_progress.isEmpty())
        return m_status;
    return m_status + QStringLiteral("  ") + m_progress;
}

QString TovrasendCore::countLine() const
{
    return m_list.countLine();
}

QString TovrasendCore::targetLine() const
{
    return QStringLiteral("アップロード先：") + displayedUrl(m_URL);
}

QString TovrasendCore::displayedUrl(const QString& url)
{
    return PasswordMask::inUrl(url);
}

void TovrasendCore::refreshList()
{
    m_view->showEntries(m_list.texts());
    refreshStartButton();
    redraw();
}

void TovrasendCore::refreshStartButton()
{
    // An empty list always disables Start. Otherwise Start is enabled only when bit 1 of Lock is
    // clear and no upload runs.
    if (m_list.Count() == 0)
        enableStart(false);
    else if (!(m_Lock & 1) && !m_busy)
        enableStart(true);
}

void TovrasendCore::removeEntry(const QString& text)
{
    // Ignored during an upload. Only the first entry with that text goes, so duplicates need one
    // double-click each.
    if (m_busy)
        return;
    for (int i = 0; i < m_list.Count(); ++i) {
        if (m_list.entries()[i].text() == text) {
            m_list.Remove(i);
            break;
        }
    }
    refreshList();
}

void TovrasendCore::addDroppedFiles(const QStringList& paths)
{
    // Start stays disabled while the files are added; refreshList sets it again afterwards.
    setStatus(QStringLiteral("ドロップ中..."));
    enableStart(false);
    for (const QString& path : paths) {
        // Events are processed before each file, so the panel stays live during a long drop.
        QCoreApplication::processEvents();
        m_list.Add(path);
    }
    m_status = m_list.statusText();
    refreshList();
}

void TovrasendCore::redraw()
{
    TovrasendView::Look look;
    look.background = m_BackColor;
    look.text = m_TextColor;
    // When transparent, the host's colours replace the control's; an empty host text colour keeps
    // TextColor.
    if (m_TransParent != 0) {
        look.background = m_host->backgroundColor();
        look.backgroundKnown = !look.background.isEmpty();
        if (!m_host->textColor().isEmpty())
            look.text = m_host->textColor();
    }
    look.framed = m_TransParent == 0;
    // Bit 8 of Hide hides the lines.
    look.linesHidden = (m_Hide & 8) != 0;
    // Lines in order: count, remaining time, status, progress, target. The count line is empty for
    // an empty list.
    m_view->showLines({m_list.Count() > 0 ? countLine() : QString(), m_remaining, m_status,
                       m_progress, targetLine()},
                      look);
}

// ---- events and log

void TovrasendCore::LogLine(const QString& text)
{
    // Leading characters below '!', such as spaces and control characters, are skipped; trailing
    // ones are cut after the time stamp is prefixed. So "  Cancel accepted.\r\n" logs as the time
    // stamp plus "Cancel accepted.".
    qsizetype begin = 0;
    while (begin < text.size() && text[begin] < QLatin1Char('!'))
        ++begin;
    QString line = NumberText::TimeStamp() + text.mid(begin);
    while (!line.isEmpty() && line.back() < QLatin1Char('!'))
        line.chop(1);
    emit OnLog(line);
}

// ---- Start, Cancel, Clear

void TovrasendCore::stopAutoStart()
{
    m_autoStartTimer.stop();
}

void TovrasendCore::autoStartFired()
{
    // AutoStart may have been zeroed by Start, Cancel or Clear since the timer was armed.
    if (m_AutoStart == 0)
        return;
    // Zeroed so that a later start-up does not arm the timer again.
    m_AutoStart = 0;
    // As a click on the Start button: it does nothing while the button is disabled.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Queued, so Start runs after the timer's slot returns, and m_startEnabled is checked
            // at that moment.
            if (m_startEnabled)
                Start();
        },
        Qt::QueuedConnection);
}

long TovrasendCore::Start()
{
    // A second Start while one runs, from events processed during the upload, returns at once, as
    // does Start on an empty list.
    if (m_busy || m_list.Count() == 0)
        return 0;
    stopAutoStart();
    m_AutoStart = 0;

    emit OnStart();
    showBusy();
    LogLine(QStringLiteral("Start uploading. ") + QString(bannerText()).replace('\n', ' '));

    auto channel = std::make_unique<SocketChannel>(m_pump);
    // Cancel reaches the running upload through m_current.
    m_current = channel.get();
    // A refused security question skips the engine; the closing log and idle state still follow.
    if (askSecurityQuestion())
        runEngine(*channel);

    // Cancel may already have cleared this.
    m_current = nullptr;
    // This logs the final status and progress texts.
    LogLine(QStringLiteral("End uploading.  %1 %2").arg(m_status, m_progress));
    showIdle();
    redraw();
    return 0;
}

// While an upload runs, the Clear button is the Cancel button and nothing
// else of the panel takes input.
void TovrasendCore::showBusy()
{
    // m_idle turns false before anything else, so the Clear button means Cancel from here on.
    m_idle = false;
    enableStart(false);
    enableList(false);
    m_view->resetBar();
    m_busy = true;
    m_view->showBusy(true);
}

// A locked item stays disabled; with the Start or Clear button locked, the
// two stay as they are.
void TovrasendCore::showIdle()
{
    m_busy = false;
    if (!(m_Lock & 4))
        enableList(true);
    m_view->showBusy(false);
    m_idle = true;
    // If either Start or Clear is locked, neither is re-enabled. Clear, which Cancel disabled,
    // then stays disabled.
    if (!(m_Lock & 3)) {
        enableClear(true);
        refreshStartButton();
    }
}

int TovrasendCore::foreignHostCode(const QString& pageUrl)
{
    QString host = pageUrl.mid(7);
    // The host ends at the first ':' or '/': "example.com:8080/up" gives "example.com".
    const qsizetype end = host.indexOf(QRegularExpression(QStringLiteral("[:/]")));
    if (end >= 0)
        host.truncate(end);
    // A host without a dot, such as "localhost", counts as local.
    if (!host.contains(QLatin1Char('.')))
        return 0;
    in_addr address{};
    if (host.front().isDigit()) {
        if (::inet_pton(AF_INET, host.toLatin1().constData(), &address) != 1)
            return 1;
    } else {
        // The look-up goes through a channel of its own, so that the host's
        // events keep flowing and the wait is bounded.
        QtEventPump pump;
        SocketChannel probe(pump);
        std::uint32_t found = 0;
        const int rc = probe.resolve(host.toStdString(), found, LookupTimeoutMs);
        // A look-up that timed out or never started reports TryAgain; other failures pass on their
        // own code.
        if (rc == SocketChannel::TimedOut || rc == SocketChannel::LookupNotStarted)
            return SocketChannel::TryAgain;
        if (rc != SocketChannel::Ok)
            return rc;
        address.s_addr = htonl(found);
    }
    return isPrivate(ntohl(address.s_addr)) ? 0 : 1;
}

// A page from a public address may not send the user's files unasked.
bool TovrasendCore::askSecurityQuestion()
{
    const QString page = m_host->pageUrl();
    if (!page.startsWith(QLatin1String("http://")))
        return true;
    LogLine(QStringLiteral("Checking ... reference by foreign host."));
    const int code = foreignHostCode(page);
    if (code == 0)
        return true;
    LogLine(
        QStringLiteral("Detect Tovra is referenced by foreign host %1 %2.").arg(code).arg(page));
    const QString text =
        QStringLiteral(
            "セキュリティ警告！！\r\nローカルファイルが Tovra により送信されます。\r\n\r\n"
            "送信先URL  %1\r\n参照URL  %2\r\n\r\n送信ファイル名 %3\r\n\r\n"
            "ファイルの送信を許可しますか？")
            .arg(m_URL, page, m_list.texts().value(0));
    // No is the default answer.
    const auto answer = TovraMessageBox::hook().show(
        {MessageBoxHook::Icon::Warning, QStringLiteral("Tovra ActiiveX Control"), text,
         MessageBoxHook::Buttons::YesNo, MessageBoxHook::Answer::No});
    if (answer == MessageBoxHook::Answer::Yes)
        return true;
    m_status = QStringLiteral("キャンセルされました");
    m_progress.clear();
    // A refused question sets the same Result as Cancel, -2.
    m_Result = -2;
    redraw();
    return false;
}

int TovrasendCore::runEngine(SocketChannel& channel)
{
    // Result starts at 0 for each run.
    m_Result = 0;
    const QString scheme = uploadScheme(m_URL);
    if (scheme.isEmpty())
        return urlFailed();
    // Yields null when no engine is registered for the scheme, which is then logged and treated as
    // a bad URL.
    const auto engine = m_engines.create(scheme, *this, channel);
    if (!engine) {
        LogLine(QStringLiteral("%1 upload is not available in this build.").arg(scheme.toUpper()));
        return urlFailed();
    }
    return engine->run();
}

int TovrasendCore::urlFailed()
{
    // The progress line carries the URL error, Result becomes -1, and the engine's run is replaced
    // by a return of 0.
    setProgressLine(EngineText::urlError(m_URL));
    m_Result = -1;
    return 0;
}

long TovrasendCore::Cancel()
{
    stopAutoStart();
    m_AutoStart = 0;
    // The AutoStart timer stops even when no upload runs.
    if (!m_busy)
        return 0;
    m_Result = -2;
    m_cancel = true;
    // Aborting the channel is what ends the engine's run inside Start.
    if (m_current)
        m_current->abort();
    m_current = nullptr;
    emit OnCancel();
    setStatus(QStringLiteral("キャンセルを受付けました..."));
    // Clear, now acting as Cancel, stays disabled until showIdle.
    enableClear(false);
    LogLine(QStringLiteral("Cancel accepted."));
    return 0;
}

long TovrasendCore::Clear()
{
    stopAutoStart();
    m_AutoStart = 0;
    // During an upload Clear does nothing except stop AutoStart.
    if (m_busy)
        return 0;
    emit OnClear();
    m_list.Clear();
    refreshList();
    m_view->resetBar();
    m_status.clear();
    m_remaining.clear();
    m_progress.clear();
    redraw();
    return 0;
}

void TovrasendCore::clearOrCancel()
{
    // m_idle is false from showBusy to showIdle, the whole span of Start.
    if (m_idle)
        Clear();
    else
        Cancel();
}

// ---- UploadSession

QByteArray TovrasendCore::url() const
{
    return wire(m_URL);
}

QByteArray TovrasendCore::auth() const
{
    return wire(m_Auth);
}

QByteArray TovrasendCore::proxyFtp() const
{
    return wire(m_ProxyFtp);
}

QByteArray TovrasendCore::ascExt() const
{
    return wire(m_AscExt);
}

QByteArray TovrasendCore::para1() const
{
    return wire(m_Para1);
}

QByteArray TovrasendCore::para2() const
{
    return wire(m_Para2);
}

QByteArray TovrasendCore::para3() const
{
    return wire(m_Para3);
}

QByteArray TovrasendCore::proxy() const
{
    return wire(m_Proxy);
}

QByteArray TovrasendCore::proxyAuth() const
{
    return wire(m_ProxyAuth);
}

QByteArray TovrasendCore::pageUrl() const
{
    // The page URL and cookie come from the host, encoded the same way as the properties.
    return wire(m_host->pageUrl());
}

QByteArray TovrasendCore::cookie() const
{
    return wire(m_host->cookie());
}

QList<UploadSession::Entry> TovrasendCore::entries() const
{
    QList<Entry> result;
    // Each list entry becomes the session's path, send-as name and display text.
    for (const UploadList::Entry& entry : m_list.entries())
        result.append({entry.path, entry.sendAsName, entry.text()});
    return result;
}

void TovrasendCore::setStatus(const QString& status)
{
    m_status = status;
    redraw();
}

void TovrasendCore::setProgressLine(const QString& text)
{
    m_progress = text;
    redraw();
}

void TovrasendCore::setListEnabled(bool enabled)
{
    // The engine cannot re-enable a list locked by bit 4.
    enableList(enabled && !(m_Lock & 4));
}

void TovrasendCore::selectEntry(int index)
{
    m_view->selectEntry(index);
}

void TovrasendCore::sendingStarted()
{
    // The window title is saved here, shown as progress while sending and restored in
    // sendingEnded.
    m_savedTitle = m_host->windowTitle();
    m_view->startBar(UploadProgress::BarSteps);
    // Progress is measured against the list's total size.
    m_progressCalc.start(m_list.Size());
    m_sendClock.start();
}

void TovrasendCore::bytesSent(qint64 total)
{
    const auto step = m_progressCalc.update(total, m_sendClock.elapsed());
    // The bar moves only when this update completed at least one step.
    if (step.barSteps > 0)
        m_view->setBarValue(m_progressCalc.stepsMade());
    m_progress = step.progressText;
    // An empty remaining-time text keeps the last one shown.
    if (!step.remainingText.isEmpty())
        m_remaining = step.remainingText;
    redraw();
    // The event text is the progress and the remaining time, separated by a tab.
    emit OnProgress(m_progress + QLatin1Char('\t') + m_remaining);
    m_host->setWindowTitle(m_progress);
}

void TovrasendCore::sendingEnded(bool success, const QString& status, const QString& completion)
{
    m_status = status;
    // Only success fills the bar and emits OnComplete; the title is restored either way.
    if (success) {
        m_view->setBarValue(UploadProgress::BarSteps);
        redraw();
        emit OnComplete(completion);
    }
    m_host->setWindowTitle(m_savedTitle);
}

void TovrasendCore::processEvents()
{
    QCoreApplication::processEvents();
}

// ---- a property bag's load

void TovrasendCore::restoreFilePath(const QString& text)
{
    // Loading only remembers the path; startUp adds it to the list.
    if (acceptText(text, FilePathLimit))
        m_loadedFilePath = text;
}

// The timer of a loaded AutoStart starts with the start-up, not at the put.
void TovrasendCore::startUpAfterLoad()
{
    // A timer armed by a loaded AutoStart is stopped, so that start-up starts it again with its
    // full period.
    stopAutoStart();
    startUp();
}
