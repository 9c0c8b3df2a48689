/*
 * Joins the core, the panel and the facade into one widget. Panel signals become core calls, and
 * core signals are forwarded as this widget's own signals. The core draws through the private
 * TovrasendView members, which turn its texts into panel calls, and the facade members pass
 * straight to TovrasendDispatch.
 */
#include "uploader/control/Tovrasend.h"

#include "base/ui/DialogMessageBox.h"
#include "uploader/control/TovrasendPanel.h"
#include "uploader/support/DebugWindow.h"
#include "uploader/support/TovraMessageBox.h"

#include <QListWidget>
#include <QPushButton>

Tovrasend::Tovrasend(QWidget* parent, TovrasendHost* host) : QWidget(parent), m_core(host)
{
    // With windows, the uploader's boxes are dialogs wherever there is a display.
    TovraMessageBox::hook().setFallback(DialogMessageBox::show);
    m_panel = new TovrasendPanel(this);
    // The widget takes the panel's size and keeps it.
    setFixedSize(m_panel->size());
    connectPanel();
    connectCore();
    // The facade is made after both sets of connections and is given this widget.
    m_dispatch = std::make_unique<TovrasendDispatch>(*this);
    // Attaching the view last replays the core's current list, buttons, bar and lines into the
    // finished panel.
    m_core.setView(this);
}

Tovrasend::~Tovrasend()
{
    // After this, the core's view calls go to its own m_noView instead of this widget and its
    // panel.
    m_core.setView(nullptr);
}

void Tovrasend::connectPanel()
{
    connect(m_panel, &TovrasendPanel::startClicked, this, [this] { m_core.Start(); });
    // The same button clears when idle and cancels during an upload; the core picks which.
    connect(m_panel, &TovrasendPanel::clearClicked, this, [this] { m_core.clearOrCancel(); });
    connect(m_panel, &TovrasendPanel::entryDoubleClicked, this,
            [this](const QString& text) { m_core.removeEntry(text); });
    connect(m_panel, &TovrasendPanel::filesDropped, this, [this](const QStringList& paths) {
        // A drop brings the control to the front before the files are added.
        raise();
        m_core.addDroppedFiles(paths);
    });
    connect(m_panel, &TovrasendPanel::aboutRequested, this, &Tovrasend::showAbout);
}

void Tovrasend::connectCore()
{
    // These are signal-to-signal connections: each core event is re-emitted unchanged as this
    // widget's signal of the same name.
    connect(&m_core, &TovrasendCore::OnComplete, this, &Tovrasend::OnComplete);
    connect(&m_core, &TovrasendCore::OnLog, this, &Tovrasend::OnLog);
    connect(&m_core, &TovrasendCore::OnStart, this, &Tovrasend::OnStart);
    connect(&m_core, &TovrasendCore::OnCancel, this, &Tovrasend::OnCancel);
    connect(&m_core, &TovrasendCore::OnClear, this, &Tovrasend::OnClear);
    connect(&m_core, &TovrasendCore::OnProgress, this, &Tovrasend::OnProgress);
}

QColor Tovrasend::colorFromText(const QString& text)
{
    auto hex = [&](int at) {
        bool ok = false;
        const int value = text.mid(at, 2).toInt(&ok, 16);
        return ok ? value : 0;
    };
    // Reads the pairs at positions 1, 3 and 5, so "#ff8000" gives (255, 128, 0). A pair that is
    // missing or not hex reads as 0.
    return QColor(hex(1), hex(3), hex(5));
}

void Tovrasend::showAbout()
{
    TovraMessageBox::hook().show(MessageBoxHook::Icon::Information,
                                 QStringLiteral("Tovra ActiveX Contorol"), bannerText());
}

void Tovrasend::Debug(const QVariant& data)
{
    DebugWindow::DebugWrite(data);
}

void Tovrasend::DebugClear()
{
    DebugWindow::DebugClear();
}

// ---- TovrasendView

void Tovrasend::showLines(const Lines& lines, const Look& look)
{
    // Colour texts become QColor values here; the known flag, the framing and the hidden flag pass
    // through unchanged.
    TovrasendPanel::Look drawn;
    drawn.background = colorFromText(look.background);
    drawn.backgroundKnown = look.backgroundKnown;
    drawn.text = colorFromText(look.text);
    drawn.framed = look.framed;
    drawn.linesHidden = look.linesHidden;
    m_panel->showLines(lines, drawn);
}

void Tovrasend::showEntries(const QStringList& texts)
{
    m_panel->setEntries(texts);
}

void Tovrasend::selectEntry(int index)
{
    m_panel->selectEntry(index);
}

void Tovrasend::setStartEnabled(bool enabled)
{
    m_panel->startButton()->setEnabled(enabled);
}

void Tovrasend::setClearEnabled(bool enabled)
{
    m_panel->clearButton()->setEnabled(enabled);
}

void Tovrasend::setListEnabled(bool enabled)
{
    m_panel->listBox()->setEnabled(enabled);
}

void Tovrasend::showBusy(bool busy)
{
    // While busy, the Clear button shows its cancel caption and dropped files are refused.
    m_panel->showCancelCaption(busy);
    m_panel->setDropsAccepted(!busy);
}

void Tovrasend::applyHide(long bits)
{
    m_panel->applyHide(bits);
}

void Tovrasend::resizeBar(long width, long height)
{
    m_panel->resizeBar(width, height);
}

void Tovrasend::showBarColor(const QString& text)
{
    m_panel->setBarColor(colorFromText(text));
}

void Tovrasend::showBarBackground(const QString& text)
{
    m_panel->setBarBackground(colorFromText(text));
}

void Tovrasend::resetBar()
{
    m_panel->resetBar();
}

void Tovrasend::startBar(int steps)
{
    m_panel->startBar(steps);
}

void Tovrasend::setBarValue(int steps)
{
    m_panel->setBarValue(steps);
}

// ---- the facade

InvokeResult Tovrasend::invoke(int dispid, InvokeKind kind, const QVariantList& args)
{
    // Late-bound calls, event sinks and property-bag persistence are all handled by
    // TovrasendDispatch.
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
