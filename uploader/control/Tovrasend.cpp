#include "uploader/control/Tovrasend.h"

#include "base/Cp932.h"
#include "uploader/control/TovrasendPropertyBag.h"
#include "uploader/engines/FtpEngine.h"
#include "uploader/net/SocketChannel.h"
#include "uploader/support/DebugWindow.h"
#include "uploader/support/NumberText.h"
#include "uploader/support/PasswordMask.h"
#include "uploader/support/SystemProxy.h"
#include "uploader/support/TovraMessageBox.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>
#include <arpa/inet.h>

namespace {

// Panel places in dialog units (x, y, width, height) of the 270 x 175 panel.
constexpr int ListPlace[4] = {6, 6, 210, 79};
constexpr int StartPlace[4] = {221, 6, 41, 27};
constexpr int ClearPlace[4] = {221, 39, 41, 22};
constexpr int BarPlace[4] = {6, 91, 210, 11};
// Count, remaining, status, progress and target lines.
constexpr int FramePlaces[5][4] = {{6, 115, 124, 14},
                                   {132, 115, 135, 12},
                                   {6, 131, 121, 14},
                                   {132, 131, 137, 13},
                                   {5, 153, 257, 14}};
enum Frame
{
    CountFrame,
    RemainingFrame,
    StatusFrame,
    ProgressFrame,
    TargetFrame
};

constexpr int ColorLimit = 15;
constexpr int LookupTimeoutMs = 10000;

// Dialog units of a 9-point font: 4 horizontal units to 6 pixels, 8 vertical units to 13.
QRect dialogRect(const int place[4])
{
    return QRect(place[0] * 3 / 2, place[1] * 13 / 8, place[2] * 3 / 2, place[3] * 13 / 8);
}

QString asText(const QVariant& value)
{
    return value.toString();
}

bool isPrivate(quint32 address)
{
    return (address >> 24) == 10 || (address >> 20) == ((172u << 4) | 1u) ||
           (address >> 16) == ((192u << 8) | 168u);
}

} // namespace

Tovrasend::Tovrasend(QWidget* parent, TovrasendHost* host)
    : QWidget(parent), m_host(host ? host : &m_noHost)
{
    m_autoStartTimer.setSingleShot(true);
    connect(&m_autoStartTimer, &QTimer::timeout, this, &Tovrasend::autoStartFired);
    buildPanel();
    startUp();
}

Tovrasend::~Tovrasend()
{
    stopAutoStart();
    if (m_current)
        m_current->abort();
}

void Tovrasend::buildPanel()
{
    setFixedSize(270 * 3 / 2, 175 * 13 / 8);
    setAcceptDrops(true);
    m_listBox = new QListWidget(this);
    m_listBox->setGeometry(dialogRect(ListPlace));
    m_listBox->setSortingEnabled(true);
    connect(m_listBox, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (m_busy)
            return;
        const int row = m_listBox->row(item);
        const QString text = item->text();
        for (int i = 0; i < m_list.Count(); ++i) {
            if (m_list.entries()[i].text() == text) {
                m_list.Remove(i);
                break;
            }
        }
        delete m_listBox->takeItem(row);
        refreshList();
    });
    m_startButton = new QPushButton(QStringLiteral("開始"), this);
    m_startButton->setGeometry(dialogRect(StartPlace));
    connect(m_startButton, &QPushButton::clicked, this, [this] { Start(); });
    m_clearButton = new QPushButton(QStringLiteral("クリア"), this);
    m_clearButton->setGeometry(dialogRect(ClearPlace));
    connect(m_clearButton, &QPushButton::clicked, this, &Tovrasend::clearButtonClicked);
    m_bar = new QProgressBar(this);
    m_bar->setGeometry(dialogRect(BarPlace));
    m_bar->setTextVisible(false);
    resetBar();
    m_listPlace = m_listBox->geometry();
    m_barPlace = m_bar->geometry();
    for (int i = 0; i < 5; ++i)
        m_frames[i] = dialogRect(FramePlaces[i]);
    m_startButton->setEnabled(false);
}

// What the panel does once it exists and its properties are known.
void Tovrasend::startUp()
{
    if (!m_loadedFilePath.isEmpty()) {
        m_list.Add(m_loadedFilePath);
        refreshList();
    }
    applyBarColor();
    applyLock();
    applyHide();
    applyBarSize();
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
    update();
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
        update();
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
        update();
    }
}

void Tovrasend::setBackColor(const QString& text)
{
    if (!acceptText(text, ColorLimit))
        return;
    m_BackColor = text;
    setTransParent(0);
    update();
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
    if (value != 0 && !page.isEmpty()) {
        QPalette palette = m_bar->palette();
        palette.setColor(QPalette::Window, colorFromText(page));
        m_bar->setPalette(palette);
    }
    update();
}

void Tovrasend::setLock(long bits)
{
    m_Lock = bits;
    if (m_list.Count() > 0)
        m_startButton->setEnabled(!(bits & 1));
    m_clearButton->setEnabled(!(bits & 2));
    m_listBox->setEnabled(!(bits & 4));
}

void Tovrasend::setHide(long bits)
{
    m_Hide = bits;
    applyHide();
    update();
}

void Tovrasend::setBarHeight(long pixels)
{
    m_BarHeight = pixels;
    applyBarSize();
}

void Tovrasend::setBarWidth(long pixels)
{
    m_BarWidth = pixels;
    applyBarSize();
}

void Tovrasend::setAutoStart(long seconds)
{
    stopAutoStart();
    m_AutoStart = seconds;
    if (seconds > 0)
        m_autoStartTimer.start(static_cast<int>(seconds * 1000));
}

void Tovrasend::applyLock()
{
    if (m_Lock & 1)
        m_startButton->setEnabled(false);
    if (m_Lock & 2)
        m_clearButton->setEnabled(false);
    if (m_Lock & 4)
        m_listBox->setEnabled(false);
}

void Tovrasend::applyHide()
{
    m_startButton->setVisible(!(m_Hide & 1));
    m_clearButton->setVisible(!(m_Hide & 2));
    m_bar->setVisible(!(m_Hide & 8));
    if (m_Hide & 4) {
        m_listBox->setVisible(false);
        m_bar->move(m_listPlace.topLeft());
        m_frameShift = m_listPlace.height();
    } else {
        m_listBox->setVisible(true);
    }
}

void Tovrasend::applyBarSize()
{
    const int width = m_BarWidth == -1 ? m_barPlace.width() : static_cast<int>(m_BarWidth);
    const int height = m_BarHeight == -1 ? m_barPlace.height() : static_cast<int>(m_BarHeight);
    m_bar->resize(std::max(width, 0), std::max(height, 0));
}

// The bar's empty range. A Qt bar with an empty range would show a busy
// animation, so it gets one step and no value.
void Tovrasend::resetBar()
{
    m_bar->setRange(0, 1);
    m_bar->setValue(0);
}

void Tovrasend::applyBarColor()
{
    if (m_BarColor.isEmpty())
        return;
    QPalette palette = m_bar->palette();
    palette.setColor(QPalette::Highlight, colorFromText(m_BarColor));
    m_bar->setPalette(palette);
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

// ---- the list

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
    m_listBox->clear();
    m_listBox->addItems(m_list.texts());
    refreshStartButton();
    update();
}

void Tovrasend::refreshStartButton()
{
    if (m_list.Count() == 0)
        m_startButton->setEnabled(false);
    else if (!(m_Lock & 1) && !m_busy)
        m_startButton->setEnabled(true);
}

void Tovrasend::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void Tovrasend::dragMoveEvent(QDragMoveEvent* event)
{
    const bool overList =
        m_listBox->isVisible() && m_listBox->geometry().contains(event->position().toPoint());
    if (overList && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void Tovrasend::dropEvent(QDropEvent* event)
{
    if (m_busy || !event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    raise();
    setStatus(QStringLiteral("ドロップ中..."));
    m_startButton->setEnabled(false);
    for (const QString& path : paths) {
        QCoreApplication::processEvents();
        m_list.Add(path);
    }
    m_status = m_list.statusText();
    refreshList();
}

// ---- drawing

QRect Tovrasend::frame(int index) const
{
    return m_frames[index].translated(0, -m_frameShift);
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

void Tovrasend::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    bool known = false;
    const QColor background = backgroundColor(&known);
    if (known)
        painter.fillRect(rect(), background);
    if (m_TransParent == 0) {
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    if (m_Hide & 8)
        return;
    painter.setPen(textColor());
    const QString lines[5] = {m_list.Count() > 0 ? countLine() : QString(), m_remaining, m_status,
                              m_progress, targetLine()};
    for (int i = 0; i < 5; ++i) {
        const QRect place = frame(i);
        if (known)
            painter.fillRect(place, background);
        painter.drawText(place, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, lines[i]);
    }
}

void Tovrasend::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        TovraMessageBox::hook().show(MessageBoxHook::Icon::Information,
                                     QStringLiteral("Tovra ActiveX Contorol"), bannerText());
        return;
    }
    QWidget::mouseReleaseEvent(event);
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
    fire(TovrasendEventId::OnLog, {line});
}

void Tovrasend::fire(TovrasendEventId id, const QVariantList& args)
{
    switch (id) {
    case TovrasendEventId::OnComplete:
        emit OnComplete(args.value(0).toString());
        break;
    case TovrasendEventId::OnLog:
        emit OnLog(args.value(0).toString());
        break;
    case TovrasendEventId::OnStart:
        emit OnStart();
        break;
    case TovrasendEventId::OnCancel:
        emit OnCancel();
        break;
    case TovrasendEventId::OnClear:
        emit OnClear();
        break;
    case TovrasendEventId::OnProgress:
        emit OnProgress(args.value(0).toString());
        break;
    }
    // A sink may unadvise itself while it runs: call a copy.
    const auto sinks = m_sinks;
    for (const auto& [cookie, sink] : sinks)
        sink(id, args);
}

int Tovrasend::advise(EventSink sink)
{
    const int cookie = m_nextCookie++;
    m_sinks.append({cookie, std::move(sink)});
    return cookie;
}

void Tovrasend::unadvise(int cookie)
{
    m_sinks.removeIf([cookie](const auto& entry) { return entry.first == cookie; });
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
    QMetaObject::invokeMethod(m_startButton, &QPushButton::click, Qt::QueuedConnection);
}

long Tovrasend::Start()
{
    if (m_busy || m_list.Count() == 0)
        return 0;
    stopAutoStart();
    m_AutoStart = 0;

    fire(TovrasendEventId::OnStart);
    m_clearButton->setText(QStringLiteral("キャンセル"));
    m_idle = false;
    m_startButton->setEnabled(false);
    m_listBox->setEnabled(false);
    resetBar();
    m_busy = true;
    LogLine(QStringLiteral("Start uploading. ") + QString(bannerText()).replace('\n', ' '));

    auto channel = std::make_unique<SocketChannel>(m_pump);
    m_current = channel.get();
    if (askSecurityQuestion())
        runEngine(*channel);

    m_current = nullptr;
    LogLine(QStringLiteral("End uploading.  %1 %2").arg(m_status, m_progress));
    m_busy = false;
    if (!(m_Lock & 4))
        m_listBox->setEnabled(true);
    m_clearButton->setText(QStringLiteral("クリア"));
    m_idle = true;
    if (!(m_Lock & 3)) {
        m_clearButton->setEnabled(true);
        refreshStartButton();
    }
    update();
    return 0;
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
    update();
    return false;
}

int Tovrasend::runEngine(SocketChannel& channel)
{
    m_Result = 0;
    const bool http = m_URL.startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
    const bool ftp = m_URL.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive);
    if (!http && !ftp) {
        setProgressLine(QStringLiteral("URLエラー %1").arg(displayedUrl(m_URL)));
        m_Result = -1;
        return 0;
    }
    if (ftp) {
        FtpEngine engine(*this, channel);
        return engine.run();
    }
    if (m_httpEngine)
        return m_httpEngine(*this, *this, channel);
    LogLine(QStringLiteral("HTTP upload is not available in this build."));
    setProgressLine(QStringLiteral("URLエラー %1").arg(displayedUrl(m_URL)));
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
    fire(TovrasendEventId::OnCancel);
    setStatus(QStringLiteral("キャンセルを受付けました..."));
    m_clearButton->setEnabled(false);
    LogLine(QStringLiteral("Cancel accepted."));
    return 0;
}

long Tovrasend::Clear()
{
    stopAutoStart();
    m_AutoStart = 0;
    if (m_busy)
        return 0;
    fire(TovrasendEventId::OnClear);
    m_list.Clear();
    refreshList();
    resetBar();
    m_status.clear();
    m_remaining.clear();
    m_progress.clear();
    update();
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
    return Cp932::encode(m_URL).value_or(QByteArray());
}

QByteArray Tovrasend::auth() const
{
    return Cp932::encode(m_Auth).value_or(QByteArray());
}

QByteArray Tovrasend::proxyFtp() const
{
    return Cp932::encode(m_ProxyFtp).value_or(QByteArray());
}

QByteArray Tovrasend::ascExt() const
{
    return Cp932::encode(m_AscExt).value_or(QByteArray());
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
    update();
}

void Tovrasend::setProgressLine(const QString& text)
{
    m_progress = text;
    update();
}

void Tovrasend::setListEnabled(bool enabled)
{
    m_listBox->setEnabled(enabled && !(m_Lock & 4));
}

void Tovrasend::selectEntry(int index)
{
    m_listBox->setCurrentRow(index);
}

void Tovrasend::sendingStarted()
{
    m_savedTitle = m_host->windowTitle();
    m_bar->setRange(0, UploadProgress::BarSteps);
    m_bar->setValue(0);
    m_progressCalc.start(m_list.Size());
    m_sendClock.start();
}

void Tovrasend::bytesSent(qint64 total)
{
    const auto step = m_progressCalc.update(total, m_sendClock.elapsed());
    if (step.barSteps > 0)
        m_bar->setValue(m_progressCalc.stepsMade());
    m_progress = step.progressText;
    if (!step.remainingText.isEmpty())
        m_remaining = step.remainingText;
    update();
    fire(TovrasendEventId::OnProgress, {m_progress + QLatin1Char('\t') + m_remaining});
    m_host->setWindowTitle(m_progress);
}

void Tovrasend::sendingEnded(bool success, const QString& status)
{
    m_status = status;
    if (success) {
        m_bar->setValue(UploadProgress::BarSteps);
        update();
        fire(TovrasendEventId::OnComplete, {status});
    }
    m_host->setWindowTitle(m_savedTitle);
}

void Tovrasend::processEvents()
{
    QCoreApplication::processEvents();
}

// ---- late binding

InvokeStatus Tovrasend::invoke(int dispid, InvokeKind kind, const QVariantList& args,
                               QVariant* result)
{
    if (dispid < static_cast<int>(TovrasendDispId::FilePath) ||
        dispid > static_cast<int>(TovrasendDispId::Charset))
        return InvokeStatus::UnknownMember;
    QVariant ignored;
    return invokeMember(static_cast<TovrasendDispId>(dispid), kind, args,
                        result ? result : &ignored);
}

InvokeStatus Tovrasend::invokeMember(TovrasendDispId id, InvokeKind kind, const QVariantList& args,
                                     QVariant* result)
{
    using D = TovrasendDispId;
    const bool get = kind == InvokeKind::PropertyGet;
    const bool put = kind == InvokeKind::PropertyPut;
    if (put && args.isEmpty())
        return InvokeStatus::BadArguments;
    const QVariant value = args.value(0);
    auto text = [&](QString (Tovrasend::*getter)() const,
                    void (Tovrasend::*setter)(const QString&)) {
        if (get)
            *result = (this->*getter)();
        else if (put)
            (this->*setter)(asText(value));
        else
            return InvokeStatus::UnknownMember;
        return InvokeStatus::Ok;
    };
    auto number = [&](long (Tovrasend::*getter)() const, void (Tovrasend::*setter)(long)) {
        if (get)
            *result = QVariant::fromValue<int>(static_cast<int>((this->*getter)()));
        else if (put && setter)
            (this->*setter)(value.toInt());
        else
            return InvokeStatus::UnknownMember;
        return InvokeStatus::Ok;
    };
    auto method = [&](long (Tovrasend::*call)()) {
        if (kind != InvokeKind::Method)
            return InvokeStatus::UnknownMember;
        *result = static_cast<int>((this->*call)());
        return InvokeStatus::Ok;
    };

    switch (id) {
    case D::FilePath:
        if (get)
            *result = FilePath();
        else if (put)
            setFilePath(asText(value));
        else
            return InvokeStatus::UnknownMember;
        return InvokeStatus::Ok;
    case D::URL:
        return text(&Tovrasend::URL, &Tovrasend::setURL);
    case D::Para1:
        return text(&Tovrasend::Para1, &Tovrasend::setPara1);
    case D::Para2:
        return text(&Tovrasend::Para2, &Tovrasend::setPara2);
    case D::Para3:
        return text(&Tovrasend::Para3, &Tovrasend::setPara3);
    case D::MaxSize:
        return number(&Tovrasend::MaxSize, &Tovrasend::setMaxSize);
    case D::Proxy:
        return text(&Tovrasend::Proxy, &Tovrasend::setProxy);
    case D::ProxyAuth:
        return text(&Tovrasend::ProxyAuth, &Tovrasend::setProxyAuth);
    case D::Auth:
        return text(&Tovrasend::Auth, &Tovrasend::setAuth);
    case D::Lock:
        return number(&Tovrasend::Lock, &Tovrasend::setLock);
    case D::Hide:
        return number(&Tovrasend::Hide, &Tovrasend::setHide);
    case D::Start:
        return method(&Tovrasend::Start);
    case D::Count:
        return put ? InvokeStatus::UnknownMember : number(&Tovrasend::Count, nullptr);
    case D::Size:
        return put ? InvokeStatus::UnknownMember : number(&Tovrasend::Size, nullptr);
    case D::Cancel:
        return method(&Tovrasend::Cancel);
    case D::Clear:
        return method(&Tovrasend::Clear);
    case D::Passive:
        return number(&Tovrasend::Passive, &Tovrasend::setPassive);
    case D::AscExt:
        return text(&Tovrasend::AscExt, &Tovrasend::setAscExt);
    case D::TransParent:
        return number(&Tovrasend::TransParent, &Tovrasend::setTransParent);
    case D::TextColor:
        return text(&Tovrasend::TextColor, &Tovrasend::setTextColor);
    case D::BackColor:
        return text(&Tovrasend::BackColor, &Tovrasend::setBackColor);
    case D::BarColor:
        return text(&Tovrasend::BarColor, &Tovrasend::setBarColor);
    case D::Result:
        return put ? InvokeStatus::UnknownMember : number(&Tovrasend::Result, nullptr);
    case D::HTMLResult:
        if (!get)
            return InvokeStatus::UnknownMember;
        *result = HTMLResult();
        return InvokeStatus::Ok;
    case D::Debug:
        if (kind != InvokeKind::Method)
            return InvokeStatus::UnknownMember;
        Debug(value);
        return InvokeStatus::Ok;
    case D::DebugClear:
        if (kind != InvokeKind::Method)
            return InvokeStatus::UnknownMember;
        DebugClear();
        return InvokeStatus::Ok;
    case D::ProxyFtp:
        return text(&Tovrasend::ProxyFtp, &Tovrasend::setProxyFtp);
    case D::BarHeight:
        return number(&Tovrasend::BarHeight, &Tovrasend::setBarHeight);
    case D::BarWidth:
        return number(&Tovrasend::BarWidth, &Tovrasend::setBarWidth);
    case D::AutoStart:
        return number(&Tovrasend::AutoStart, &Tovrasend::setAutoStart);
    case D::Charset:
        return text(&Tovrasend::Charset, &Tovrasend::setCharset);
    }
    return InvokeStatus::UnknownMember;
}

// ---- persistence

void Tovrasend::Load(TovrasendPropertyBag& bag)
{
    auto readText = [&](const QString& key, auto setter) {
        const auto value = bag.Read(key);
        if (value && value->typeId() == QMetaType::QString)
            (this->*setter)(value->toString());
    };
    auto readNumber = [&](const QString& key, auto setter) {
        const auto value = bag.Read(key);
        if (value && (value->typeId() == QMetaType::Int || value->typeId() == QMetaType::Long ||
                      value->typeId() == QMetaType::LongLong))
            (this->*setter)(static_cast<long>(static_cast<qint32>(value->toLongLong())));
    };
    // A loaded FilePath only fills the text; start-up builds the list from it.
    if (const auto value = bag.Read(QStringLiteral("FilePath"));
        value && value->typeId() == QMetaType::QString &&
        acceptText(value->toString(), FilePathLimit))
        m_loadedFilePath = value->toString();
    readText(QStringLiteral("URL"), &Tovrasend::setURL);
    readText(QStringLiteral("Charset"), &Tovrasend::setCharset);
    readText(QStringLiteral("Para1"), &Tovrasend::setPara1);
    readText(QStringLiteral("Para2"), &Tovrasend::setPara2);
    readText(QStringLiteral("Para3"), &Tovrasend::setPara3);
    readText(QStringLiteral("Proxy"), &Tovrasend::setProxy);
    readText(QStringLiteral("ProxyFtp"), &Tovrasend::setProxyFtp);
    readText(QStringLiteral("AscExt"), &Tovrasend::setAscExt);
    readText(QStringLiteral("TextColor"), &Tovrasend::setTextColor);
    readText(QStringLiteral("BackColor"), &Tovrasend::setBackColor);
    readText(QStringLiteral("BarColor"), &Tovrasend::setBarColor);
    readText(QStringLiteral("ProxyAuth"), &Tovrasend::setProxyAuth);
    readText(QStringLiteral("Auth"), &Tovrasend::setAuth);
    readNumber(QStringLiteral("MaxSize"), &Tovrasend::setMaxSize);
    readNumber(QStringLiteral("Lock"), &Tovrasend::setLock);
    readNumber(QStringLiteral("Hide"), &Tovrasend::setHide);
    readNumber(QStringLiteral("Passive"), &Tovrasend::setPassive);
    readNumber(QStringLiteral("TransParent"), &Tovrasend::setTransParent);
    readNumber(QStringLiteral("BarHeight"), &Tovrasend::setBarHeight);
    readNumber(QStringLiteral("BarWidth"), &Tovrasend::setBarWidth);
    // The timer starts with the panel's start-up below, not at the put.
    if (const auto value = bag.Read(QStringLiteral("AutoStart"));
        value && value->typeId() == QMetaType::Int)
        m_AutoStart = value->toInt();
    stopAutoStart();
    startUp();
}

void Tovrasend::Save(TovrasendPropertyBag& bag) const
{
    bag.Write(QStringLiteral("_cx"), width());
    bag.Write(QStringLiteral("_cy"), height());
}
