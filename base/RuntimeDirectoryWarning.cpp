/*
 * Installs a Qt message handler around one call and then puts back the one it replaced. The filter
 * passes every message except the runtime-directory warning on to that earlier handler.
 */
#include "base/RuntimeDirectoryWarning.h"

#include <QString>
#include <QtGlobal>

namespace {

QtMessageHandler g_previous = nullptr;

void dropRuntimeDirectoryWarning(QtMsgType type, const QMessageLogContext& context,
                                 const QString& message)
{
    if (type == QtWarningMsg &&
        message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    g_previous(type, context, message);
}

} // namespace

void RuntimeDirectoryWarning::dropWhile(const std::function<void()>& start)
{
    g_previous = qInstallMessageHandler(dropRuntimeDirectoryWarning);
    start();
    qInstallMessageHandler(g_previous);
}
