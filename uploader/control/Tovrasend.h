/*
 * Declares the uploader widget, whose typed properties and methods each forward to one
 * TovrasendCore call, next to the identifier-based facade. The widget itself adds the panel, the
 * About box, the Debug window and the colour parsing. It implements TovrasendView privately, so
 * the core draws on the panel only through the view it is given by setView.
 */
#pragma once

#include "base/Dispatch.h"
#include "uploader/control/TovrasendCore.h"
#include "uploader/control/TovrasendDispatch.h"
#include "uploader/control/TovrasendHost.h"
#include "uploader/control/TovrasendIdentity.h"
#include "uploader/control/TovrasendView.h"

#include <QColor>
#include <QVariant>
#include <QWidget>
#include <memory>

class TovrasendPanel;
class TovrasendPropertyBag;

// The uploader control as a widget: its core (TovrasendCore: properties,
// flows, events) shown on its panel (TovrasendPanel), with the facade
// (TovrasendDispatch) that reaches it by dispatch identifier and property-bag
// key, and the Debug window. Hosts use the typed members, which are the
// core's, or the facade through invoke().
class Tovrasend : public QWidget, private TovrasendView
{
    Q_OBJECT

public:
    using EventSink = TovrasendDispatch::EventSink;

    // The text limits are the core's, counted in Cp932-encoded bytes. A text over its limit leaves
    // the property unchanged.
    static constexpr int TextLimit255 = TovrasendCore::TextLimit255;
    static constexpr int TextLimit127 = TovrasendCore::TextLimit127;
    static constexpr int CharsetLimit = TovrasendCore::CharsetLimit;
    static constexpr int FilePathLimit = TovrasendCore::FilePathLimit;

    // host: the page host, nullptr for none. It must outlive the control.
    explicit Tovrasend(QWidget* parent = nullptr, TovrasendHost* host = nullptr);
    ~Tovrasend() override;

    // Direct access to the core, for hosts that need members the widget does not forward.
    TovrasendCore& core() { return m_core; }
    const TovrasendCore& core() const { return m_core; }

    // Properties (texts over their limits in Shift-JIS bytes are ignored).
    QVariantList FilePath() const { return m_core.FilePath(); }
    // Each accepted path is also added to the upload list, so FilePath returns all list entries
    // rather than the last path set.
    void setFilePath(const QString& text) { m_core.setFilePath(text); }
    QString URL() const { return m_core.URL(); }
    void setURL(const QString& url) { m_core.setURL(url); }
    QString Para1() const { return m_core.Para1(); }
    void setPara1(const QString& text) { m_core.setPara1(text); }
    QString Para2() const { return m_core.Para2(); }
    void setPara2(const QString& text) { m_core.setPara2(text); }
    QString Para3() const { return m_core.Para3(); }
    void setPara3(const QString& text) { m_core.setPara3(text); }
    // The list keeps the size in bytes; reading it back divides by 1024 and truncates.
    long MaxSize() const { return m_core.MaxSize(); }
    void setMaxSize(long kilobytes) { m_core.setMaxSize(kilobytes); }
    QString Proxy() const { return m_core.Proxy(); }
    void setProxy(const QString& text) { m_core.setProxy(text); }
    QString ProxyAuth() const { return m_core.ProxyAuth(); }
    void setProxyAuth(const QString& text) { m_core.setProxyAuth(text); }
    QString Auth() const { return m_core.Auth(); }
    void setAuth(const QString& text) { m_core.setAuth(text); }
    // Bit 1 locks Start, bit 2 locks Clear and bit 4 locks the file list.
    long Lock() const { return m_core.Lock(); }
    void setLock(long bits) { m_core.setLock(bits); }
    // Bit 8 hides the panel's lines; the whole value also goes to the panel's applyHide.
    long Hide() const { return m_core.Hide(); }
    void setHide(long bits) { m_core.setHide(bits); }
    long Count() const { return m_core.Count(); }
    long Size() const { return m_core.Size(); }
    long Passive() const { return m_core.Passive(); }
    void setPassive(long value) { m_core.setPassive(value); }
    QString AscExt() const { return m_core.AscExt(); }
    void setAscExt(const QString& text) { m_core.setAscExt(text); }
    // A non-zero value draws with the host page's background and text colours and without a frame.
    // Setting BackColor turns it off.
    long TransParent() const { return m_core.TransParent(); }
    void setTransParent(long value) { m_core.setTransParent(value); }
    QString TextColor() const { return m_core.TextColor(); }
    void setTextColor(const QString& text) { m_core.setTextColor(text); }
    QString BackColor() const { return m_core.BackColor(); }
    void setBackColor(const QString& text) { m_core.setBackColor(text); }
    QString BarColor() const { return m_core.BarColor(); }
    void setBarColor(const QString& text) { m_core.setBarColor(text); }
    // The core sets 0 when an engine run begins, -1 when the URL has no usable scheme or engine,
    // and -2 after Cancel or a refused security question.
    long Result() const { return m_core.Result(); }
    QString HTMLResult() const { return m_core.HTMLResult(); }
    QString ProxyFtp() const { return m_core.ProxyFtp(); }
    void setProxyFtp(const QString& text) { m_core.setProxyFtp(text); }
    long BarHeight() const { return m_core.BarHeight(); }
    void setBarHeight(long pixels) { m_core.setBarHeight(pixels); }
    long BarWidth() const { return m_core.BarWidth(); }
    void setBarWidth(long pixels) { m_core.setBarWidth(pixels); }
    // Seconds until an automatic Start. A positive value restarts the one-shot timer, and when it
    // fires it clicks Start only if the Start button is enabled then.
    long AutoStart() const { return m_core.AutoStart(); }
    void setAutoStart(long seconds) { m_core.setAutoStart(seconds); }
    QString Charset() const { return m_core.Charset(); }
    void setCharset(const QString& text) { m_core.setCharset(text); }

    // Methods; each returns 0.
    long Start() { return m_core.Start(); }
    // Cancel acts only during an upload and Clear only outside one; both also stop the AutoStart
    // timer.
    long Cancel() { return m_core.Cancel(); }
    long Clear() { return m_core.Clear(); }
    void Debug(const QVariant& data);
    void DebugClear();

    // The facade: late binding by dispatch identifier, event sinks called by
    // event id in connection order, persistence by the control's keys.
    InvokeResult invoke(int dispid, InvokeKind kind, const QVariantList& args = {});
    int advise(EventSink sink);
    void unadvise(int cookie);
    void Load(TovrasendPropertyBag& bag);
    void Save(TovrasendPropertyBag& bag) const;

    // The upload engines by URL scheme. When no engine is registered for the URL's scheme, Start
    // reports a URL error.
    UploadEngineRegistry& engines() { return m_core.engines(); }

    TovrasendPanel* panel() const { return m_panel; }
    // The panel's lines, as drawn.
    QString statusLine() const { return m_core.statusLine(); }
    QString progressLine() const { return m_core.progressLine(); }
    QString remainingLine() const { return m_core.remainingLine(); }
    QString countLine() const { return m_core.countLine(); }
    QString targetLine() const { return m_core.targetLine(); }
    bool isBusy() const { return m_core.isBusy(); }
    static QString bannerText() { return TovrasendCore::bannerText(); }
    static QString displayedUrl(const QString& url) { return TovrasendCore::displayedUrl(url); }
    // "#rrggbb" read from positions 2-7 whatever the first character.
    static QColor colorFromText(const QString& text);
    static int foreignHostCode(const QString& pageUrl)
    {
        return TovrasendCore::foreignHostCode(pageUrl);
    }

signals:
    // Re-emitted from the core's signals of the same names.
    void OnComplete(const QString& strResult);
    void OnLog(const QString& strLog);
    void OnStart();
    void OnCancel();
    void OnClear();
    void OnProgress(const QString& strMsg);

private:
    // TovrasendView
    void showLines(const Lines& lines, const Look& look) override;
    // These are private: only the core calls them, through the TovrasendView it was handed.
    void showEntries(const QStringList& texts) override;
    void selectEntry(int index) override;
    void setStartEnabled(bool enabled) override;
    void setClearEnabled(bool enabled) override;
    void setListEnabled(bool enabled) override;
    void showBusy(bool busy) override;
    void applyHide(long bits) override;
    void resizeBar(long width, long height) override;
    void showBarColor(const QString& text) override;
    void showBarBackground(const QString& text) override;
    void resetBar() override;
    void startBar(int steps) override;
    void setBarValue(int steps) override;

    void connectCore();
    void connectPanel();
    void showAbout();

    // Declared first, so it is built before the constructor body makes the panel and the facade,
    // and it is destroyed after the facade.
    TovrasendCore m_core;
    // A child widget, which QWidget deletes along with the control.
    TovrasendPanel* m_panel = nullptr;
    std::unique_ptr<TovrasendDispatch> m_dispatch;
};
