#include "uploader/control/Tovrasend.h"

#include "base/Cp932.h"
#include "uploader/control/TovrasendPanel.h"
#include "uploader/engines/EngineText.h"
#include "uploader/net/SocketChannel.h"
#include "uploader/support/DebugWindow.h"
#include "uploader/support/NumberText.h"
#include "uploader/support/PasswordMask.h"
#include "uploader/support/SystemProxy.h"
#include "uploader/support/TovraMessageBox.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <arpa/inet.h>

namespace {

constexpr int ColorLimit = 15;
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

QByteArray wire(const QString& text)
{
    return Cp932::encode(text).value_or(QByteArray());
}

} // namespace

Tovrasend::Tovrasend(QWidget* parent, TovrasendHost* host)
    : QWidget(parent), m_host(host ? host : &m_noHost)
{
    m_autoStartTimer.setSingleShot(true);
    connect(&m_autoStartTimer, &QTimer::timeout, this, &Tovrasend::autoStartFired);
    m_panel = new TovrasendPanel(this);
    setFixedSize(m_panel->size());
    connectPanel();
    m_dispatch = std::make_unique<TovrasendDispatch>(*this);
    startUp();
}

Tovrasend::~Tovrasend()
{
    stopAutoStart();
    if (m_current)
        m_current->abort();
}

void Tovrasend::connectPanel()
{
    connect(m_panel, &TovrasendPanel::startClicked, this, [this] { Start(); });
    connect(m_panel, &TovrasendPanel::clearClicked, this, &Tovrasend::clearButtonClicked);
    connect(m_panel, &TovrasendPanel::entryDoubleClicked, this, &Tovrasend::removeEntry);
    connect(m_panel, &TovrasendPanel::filesDropped, this, &Tovrasend::addDroppedFiles);
    connect(m_panel, &TovrasendPanel::aboutRequested, this, &Tovrasend::showAbout);
}

// What the panel does once it exists and its properties are known.
void Tovrasend::startUp()
{
    if (!m_loadedFilePath.isEmpty()) {
        m_list.Add(m_loadedFilePath);
        refreshList();
    }
    applyBarColor();
    keepLocked();
    m_panel->applyHide(m_Hide);
    m_panel->resizeBar(m_BarWidth, m_BarHeight);
    SystemProxy::ReadSystemProxy(m_Proxy, m_ProxyFtp);
    const QString page = m_host->pageUrl();
    if (page.startsWith(QLatin1String("http://")) && !m_URL.startsWith(QLatin1String("http://")) &&
        !m_URL.startsWith(QLatin1String("ftp://"))) {
        const QString joined = page.left(page.lastIndexOf(QLatin1Char('/')) + 1) + m_URL;
        if (acceptText(joined, TextLimit255))
            m_URL = joined;
    }
    if (m_AutoStart != 0)
        m_autoStartTimer.start(static_cast<int>(m_AutoStart * 1000));
    redraw();
}

QString Tovrasend::bannerText()
{
    return QString::fromLatin1(TovrasendIdentity::ProductName) + QLatin1Char('\n') +
           QString::fromLatin1(TovrasendIdentity::Version);
}

bool Tovrasend::acceptText(const QString& text, int limit) const
{
    const auto bytes = Cp932::encode(text);
    return bytes && bytes->size() <= limit;
}

// ---- properties

QVariantList Tovrasend::FilePath() const
{
    QVariantList texts;
    for (const QString& text : m_list.texts())
        texts.append(text);
    return texts;
}

void Tovrasend::setFilePath(const QString& text)
{
    if (!acceptText(text, FilePathLimit))
        return;
    m_loadedFilePath = text;
    m_list.Add(text);
    m_status = m_list.statusText();
    refreshList();
}

void Tovrasend::setURL(const QString& url)
{
    if (acceptText(url, TextLimit255)) {
        m_URL = url;
        redraw();
    }
}

#define TEXT_PUT(Name, limit)                                                                      \
    void Tovrasend::set##Name(const QString& text)                                                 \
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

void Tovrasend::setCharset(const QString& text)
{
    if (acceptText(text, CharsetLimit)) {
        m_Charset = text;
        m_list.setCharset(text);
    }
}

long Tovrasend::MaxSize() const
{
    return static_cast<long>(m_list.MaxSize() / 1024);
}

void Tovrasend::setMaxSize(long kilobytes)
{
    m_list.setMaxSize(static_cast<qint64>(kilobytes) * 1024);
}

void Tovrasend::setTextColor(const QString& text)
{
    if (acceptText(text, ColorLimit)) {
        m_TextColor = text;
        redraw();
    }
}

void Tovrasend::setBackColor(const QString& text)
{
    if (!acceptText(text, ColorLimit))
        return;
    m_BackColor = text;
    setTransParent(0);
    redraw();
}

void Tovrasend::setBarColor(const QString& text)
{
    if (acceptText(text, ColorLimit)) {
        m_BarColor = text;
        applyBarColor();
    }
}

void Tovrasend::setTransParent(long value)
{
    if ((value != 0) == (m_TransParent != 0)) {
        m_TransParent = value;
        return;
    }
    m_TransParent = value;
    const QString page = m_host->backgroundColor();
    if (value != 0 && !page.isEmpty())
        m_panel->setBarBackground(colorFromText(page));
    redraw();
}

void Tovrasend::setLock(long bits)
{
    m_Lock = bits;
    if (m_list.Count() > 0)
        m_panel->startButton()->setEnabled(!(bits & 1));
    m_panel->clearButton()->setEnabled(!(bits & 2));
    m_panel->listBox()->setEnabled(!(bits & 4));
}

void Tovrasend::setHide(long bits)
{
    m_Hide = bits;
    m_panel->applyHide(bits);
    redraw();
}

void Tovrasend::setBarHeight(long pixels)
{
    m_BarHeight = pixels;
    m_panel->resizeBar(m_BarWidth, m_BarHeight);
}

void Tovrasend::setBarWidth(long pixels)
{
    m_BarWidth = pixels;
    m_panel->resizeBar(m_BarWidth, m_BarHeight);
}

void Tovrasend::setAutoStart(long seconds)
{
    stopAutoStart();
    m_AutoStart = seconds;
    if (seconds > 0)
        m_autoStartTimer.start(static_cast<int>(seconds * 1000));
}

// Start-up only disables what Lock locks; it enables nothing.
void Tovrasend::keepLocked()
{
    if (m_Lock & 1)
        m_panel->startButton()->setEnabled(false);
    if (m_Lock & 2)
        m_panel->clearButton()->setEnabled(false);
    if (m_Lock & 4)
        m_panel->listBox()->setEnabled(false);
}

void Tovrasend::applyBarColor()
{
    if (!m_BarColor.isEmpty())
        m_panel->setBarColor(colorFromText(m_BarColor));
}

QColor Tovrasend::colorFromText(const QString& text)
{
    auto hex = [&](int at) {
        bool ok = false;
        const int value = text.mid(at, 2).toInt(&ok, 16);
        return ok ? value : 0;
    };
    return QColor(hex(1), hex(3), hex(5));
}

// ---- the list and the panel's lines

QString Tovrasend::countLine() const
{
    return m_list.countLine();
}

QString Tovrasend::targetLine() const
{
    return QStringLiteral("アップロード先：") + displayedUrl(m_URL);
}

QString Tovrasend::displayedUrl(const QString& url)
{
    return PasswordMask::inUrl(url);
}

void Tovrasend::refreshList()
{
    m_panel->setEntries(m_list.texts());
    refreshStartButton();
    redraw();
}

void Tovrasend::refreshStartButton()
{
    if (m_list.Count() == 0)
        m_panel->startButton()->setEnabled(false);
    else if (!(m_Lock & 1) && !m_busy)
        m_panel->startButton()->setEnabled(true);
}

void Tovrasend::removeEntry(const QString& text)
{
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

void Tovrasend::addDroppedFiles(const QStringList& paths)
{
    raise();
    setStatus(QStringLiteral("ドロップ中..."));
    m_panel->startButton()->setEnabled(false);
    for (const QString& path : paths) {
        QCoreApplication::processEvents();
        m_list.Add(path);
    }
    m_status = m_list.statusText();
    refreshList();
}

void Tovrasend::redraw()
{
    TovrasendPanel::Look look;
    look.background = backgroundColor(&look.backgroundKnown);
    look.text = textColor();
    look.framed = m_TransParent == 0;
    look.linesHidden = (m_Hide & 8) != 0;
    m_panel->showLines({m_list.Count() > 0 ? countLine() : QString(), m_remaining, m_status,
                        m_progress, targetLine()},
                       look);
}

QColor Tovrasend::backgroundColor(bool* known) const
{
    *known = true;
    if (m_TransParent != 0) {
        const QString page = m_host->backgroundColor();
        *known = !page.isEmpty();
        return colorFromText(page);
    }
    return colorFromText(m_BackColor);
}

QColor Tovrasend::textColor() const
{
    if (m_TransParent != 0 && !m_host->textColor().isEmpty())
        return colorFromText(m_host->textColor());
    return m_TextColor.isEmpty() ? QColor(Qt::black) : colorFromText(m_TextColor);
}

void Tovrasend::showAbout()
{
    TovraMessageBox::hook().show(MessageBoxHook::Icon::Information,
                                 QStringLiteral("Tovra ActiveX Contorol"), bannerText());
}

// ---- events and log

void Tovrasend::LogLine(const QString& text)
{
    qsizetype begin = 0;
    while (begin < text.size() && text[begin] < QLatin1Char('!'))
        ++begin;
    QString line = NumberText::TimeStamp() + text.mid(begin);
    while (!line.isEmpty() && line.back() < QLatin1Char('!'))
        line.chop(1);
    emit OnLog(line);
}

// ---- Start, Cancel, Clear

void Tovrasend::stopAutoStart()
{
    m_autoStartTimer.stop();
}

void Tovrasend::autoStartFired()
{
    if (m_AutoStart == 0)
        return;
    m_AutoStart = 0;
    QMetaObject::invokeMethod(m_panel->startButton(), &QPushButton::click, Qt::QueuedConnection);
}

long Tovrasend::Start()
{
    if (m_busy || m_list.Count() == 0)
        return 0;
    stopAutoStart();
    m_AutoStart = 0;

    emit OnStart();
    showBusy();
    LogLine(QStringLiteral("Start uploading. ") + QString(bannerText()).replace('\n', ' '));

    auto channel = std::make_unique<SocketChannel>(m_pump);
    m_current = channel.get();
    if (askSecurityQuestion())
        runEngine(*channel);

    m_current = nullptr;
    LogLine(QStringLiteral("End uploading.  %1 %2").arg(m_status, m_progress));
    showIdle();
    redraw();
    return 0;
}

// While an upload runs, the Clear button is the Cancel button and nothing
// else of the panel takes input.
void Tovrasend::showBusy()
{
    m_panel->showCancelCaption(true);
    m_idle = false;
    m_panel->startButton()->setEnabled(false);
    m_panel->listBox()->setEnabled(false);
    m_panel->resetBar();
    m_busy = true;
    m_panel->setDropsAccepted(false);
}

// A locked item stays disabled; with the Start or Clear button locked, the
// two stay as they are.
void Tovrasend::showIdle()
{
    m_busy = false;
    m_panel->setDropsAccepted(true);
    if (!(m_Lock & 4))
        m_panel->listBox()->setEnabled(true);
    m_panel->showCancelCaption(false);
    m_idle = true;
    if (!(m_Lock & 3)) {
        m_panel->clearButton()->setEnabled(true);
        refreshStartButton();
    }
}

int Tovrasend::foreignHostCode(const QString& pageUrl)
{
    QString host = pageUrl.mid(7);
    const qsizetype end = host.indexOf(QRegularExpression(QStringLiteral("[:/]")));
    if (end >= 0)
        host.truncate(end);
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
        if (rc == SocketChannel::TimedOut || rc == SocketChannel::LookupNotStarted)
            return SocketChannel::TryAgain;
        if (rc != SocketChannel::Ok)
            return rc;
        address.s_addr = htonl(found);
    }
    return isPrivate(ntohl(address.s_addr)) ? 0 : 1;
}

// A page from a public address may not send the user's files unasked.
bool Tovrasend::askSecurityQuestion()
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
    const auto answer = TovraMessageBox::hook().show(
        {MessageBoxHook::Icon::Warning, QStringLiteral("Tovra ActiiveX Control"), text,
         MessageBoxHook::Buttons::YesNo, MessageBoxHook::Answer::No});
    if (answer == MessageBoxHook::Answer::Yes)
        return true;
    m_status = QStringLiteral("キャンセルされました");
    m_progress.clear();
    m_Result = -2;
    redraw();
    return false;
}

int Tovrasend::runEngine(SocketChannel& channel)
{
    m_Result = 0;
    const QString scheme = uploadScheme(m_URL);
    if (scheme.isEmpty())
        return urlFailed();
    const auto engine = m_engines.create(scheme, *this, channel);
    if (!engine) {
        LogLine(QStringLiteral("%1 upload is not available in this build.").arg(scheme.toUpper()));
        return urlFailed();
    }
    return engine->run();
}

int Tovrasend::urlFailed()
{
    setProgressLine(EngineText::urlError(m_URL));
    m_Result = -1;
    return 0;
}

long Tovrasend::Cancel()
{
    stopAutoStart();
    m_AutoStart = 0;
    if (!m_busy)
        return 0;
    m_Result = -2;
    m_cancel = true;
    if (m_current)
        m_current->abort();
    m_current = nullptr;
    emit OnCancel();
    setStatus(QStringLiteral("キャンセルを受付けました..."));
    m_panel->clearButton()->setEnabled(false);
    LogLine(QStringLiteral("Cancel accepted."));
    return 0;
}

long Tovrasend::Clear()
{
    stopAutoStart();
    m_AutoStart = 0;
    if (m_busy)
        return 0;
    emit OnClear();
    m_list.Clear();
    refreshList();
    m_panel->resetBar();
    m_status.clear();
    m_remaining.clear();
    m_progress.clear();
    redraw();
    return 0;
}

void Tovrasend::clearButtonClicked()
{
    if (m_idle)
        Clear();
    else
        Cancel();
}

void Tovrasend::Debug(const QVariant& data)
{
    DebugWindow::DebugWrite(data);
}

void Tovrasend::DebugClear()
{
    DebugWindow::DebugClear();
}

// ---- UploadSession

QByteArray Tovrasend::url() const
{
    return wire(m_URL);
}

QByteArray Tovrasend::auth() const
{
    return wire(m_Auth);
}

QByteArray Tovrasend::proxyFtp() const
{
    return wire(m_ProxyFtp);
}

QByteArray Tovrasend::ascExt() const
{
    return wire(m_AscExt);
}

QByteArray Tovrasend::para1() const
{
    return wire(m_Para1);
}

QByteArray Tovrasend::para2() const
{
    return wire(m_Para2);
}

QByteArray Tovrasend::para3() const
{
    return wire(m_Para3);
}

QByteArray Tovrasend::proxy() const
{
    return wire(m_Proxy);
}

QByteArray Tovrasend::proxyAuth() const
{
    return wire(m_ProxyAuth);
}

QByteArray Tovrasend::pageUrl() const
{
    return wire(m_host->pageUrl());
}

QByteArray Tovrasend::cookie() const
{
    return wire(m_host->cookie());
}

QList<UploadSession::Entry> Tovrasend::entries() const
{
    QList<Entry> result;
    for (const UploadList::Entry& entry : m_list.entries())
        result.append({entry.path, entry.sendAsName, entry.text()});
    return result;
}

void Tovrasend::setStatus(const QString& status)
{
    m_status = status;
    redraw();
}

void Tovrasend::setProgressLine(const QString& text)
{
    m_progress = text;
    redraw();
}

void Tovrasend::setListEnabled(bool enabled)
{
    m_panel->listBox()->setEnabled(enabled && !(m_Lock & 4));
}

void Tovrasend::selectEntry(int index)
{
    m_panel->selectEntry(index);
}

void Tovrasend::sendingStarted()
{
    m_savedTitle = m_host->windowTitle();
    m_panel->startBar(UploadProgress::BarSteps);
    m_progressCalc.start(m_list.Size());
    m_sendClock.start();
}

void Tovrasend::bytesSent(qint64 total)
{
    const auto step = m_progressCalc.update(total, m_sendClock.elapsed());
    if (step.barSteps > 0)
        m_panel->setBarValue(m_progressCalc.stepsMade());
    m_progress = step.progressText;
    if (!step.remainingText.isEmpty())
        m_remaining = step.remainingText;
    redraw();
    emit OnProgress(m_progress + QLatin1Char('\t') + m_remaining);
    m_host->setWindowTitle(m_progress);
}

void Tovrasend::sendingEnded(bool success, const QString& status, const QString& completion)
{
    m_status = status;
    if (success) {
        m_panel->setBarValue(UploadProgress::BarSteps);
        redraw();
        emit OnComplete(completion);
    }
    m_host->setWindowTitle(m_savedTitle);
}

void Tovrasend::processEvents()
{
    QCoreApplication::processEvents();
}

// ---- the facade

InvokeResult Tovrasend::invoke(int dispid, InvokeKind kind, const QVariantList& args)
{
    return m_dispatch->invoke(dispid, kind, args);
}

int Tovrasend::advise(EventSink sink)
{
    return m_dispatch->advise(std::move(sink));
}

void Tovrasend::unadvise(int cookie)
{
    m_dispatch->unadvise(cookie);
}

void Tovrasend::Load(TovrasendPropertyBag& bag)
{
    m_dispatch->Load(bag);
}

void Tovrasend::Save(TovrasendPropertyBag& bag) const
{
    m_dispatch->Save(bag);
}

void Tovrasend::restoreFilePath(const QString& text)
{
    if (acceptText(text, FilePathLimit))
        m_loadedFilePath = text;
}

// The timer of a loaded AutoStart starts with the start-up, not at the put.
void Tovrasend::startUpAfterLoad()
{
    stopAutoStart();
    startUp();
}
