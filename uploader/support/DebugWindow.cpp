/*
 * Keeps one process-wide plain-text window, tracked by a QPointer, and appends Debug output to it.
 * target() creates the window on demand only in a widget application on a real display, or where
 * the test override allows it, and registers its deletion for application teardown; format() turns
 * a QVariant into the text that is appended.
 */
#include "uploader/support/DebugWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>

namespace {

std::optional<bool>& displayOverride()
{
    // Empty means the platform name decides; only setDisplayOverride sets it.
    static std::optional<bool> value;
    return value;
}

bool displayAvailable()
{
    // A QPlainTextEdit needs a QApplication, so a core application gets no window, whatever the
    // override says.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    if (displayOverride())
        return *displayOverride();
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

QPointer<QPlainTextEdit>& sharedWindow()
{
    // Turns null by itself when the window is deleted, which WA_DeleteOnClose does once the user
    // closes it.
    static QPointer<QPlainTextEdit> window;
    return window;
}

void deleteSharedWindow()
{
    delete sharedWindow().data();
}

// The window is looked up again whenever it no longer exists (the user may
// have closed it); creating it is left to Debug, so DebugClear never opens one.
QPlainTextEdit* target(bool create)
{
    QPointer<QPlainTextEdit>& window = sharedWindow();
    if (window || !create || !displayAvailable())
        return window;
    window = new QPlainTextEdit;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(DebugWindow::title());
    window->resize(480, 320);
    window->show();
    static bool cleanupRegistered = false;
    if (!cleanupRegistered) {
        // Deletes a window that is still open when the application object is torn down; the flag
        // keeps it to one registration per process.
        qAddPostRoutine(deleteSharedWindow);
        cleanupRegistered = true;
    }
    return window;
}

} // namespace

QString DebugWindow::format(const QVariant& data)
{
    static const QString LineEnd = QStringLiteral("\n");
    switch (data.typeId()) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return QString::number(data.toLongLong()) + LineEnd;
    case QMetaType::Float:
    case QMetaType::Double:
        // 1.5 gives "1.500000\n".
        return QString::asprintf("%f", data.toDouble()) + LineEnd;
    case QMetaType::QString:
        return data.toString() + LineEnd;
    case QMetaType::QByteArray:
        return QString::fromUtf8(data.toByteArray()) + LineEnd;
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QString text;
        const QVariantList items = data.toList();
        for (const QVariant& item : items)
            text += format(item);
        return text;
    }
    default:
        return {};
    }
}

void DebugWindow::DebugWrite(const QVariant& data)
{
    QPlainTextEdit* window = target(true);
    if (!window)
        return;
    // A cursor moved to the end appends even when the user has clicked elsewhere in the text, and
    // setting it back scrolls to the new line.
    QTextCursor end = window->textCursor();
    end.movePosition(QTextCursor::End);
    end.insertText(format(data));
    window->setTextCursor(end);
}

void DebugWindow::DebugClear()
{
    if (QPlainTextEdit* window = target(false))
        window->clear();
}

QString DebugWindow::contents()
{
    const QPointer<QPlainTextEdit>& window = sharedWindow();
    return window ? window->toPlainText() : QString();
}

void DebugWindow::setDisplayOverride(std::optional<bool> available)
{
    displayOverride() = available;
}
