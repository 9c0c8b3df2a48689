// tovrasend: the uploader control as a command-line program.
#include "base/TerminationSignals.h"
#include "tools/tovrasend/TovrasendCommand.h"
#include "uploader/control/Tovrasend.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <cstdio>
#include <unistd.h>

namespace {

void complain(const QString& subject, const QString& problem)
{
    std::fprintf(stderr, "tovrasend: %s: %s\n", qPrintable(subject), qPrintable(problem));
}

// The control ignores a text over its limit; here that is a wrong command
// line, never a silent anonymous login or a bypassed proxy.
bool setTextOptions(Tovrasend& control, const TovrasendCommand& command)
{
    struct Option
    {
        const char* name;
        const QString& value;
        int limit;
        void (Tovrasend::*set)(const QString&);
    };
    const Option options[] = {
        {"--ascext", command.ascExt, Tovrasend::TextLimit127, &Tovrasend::setAscExt},
        {"--auth", command.auth, Tovrasend::TextLimit127, &Tovrasend::setAuth},
        {"--proxy-ftp", command.proxyFtp, Tovrasend::TextLimit127, &Tovrasend::setProxyFtp},
        {"--para1", command.para1, Tovrasend::TextLimit255, &Tovrasend::setPara1},
        {"--para2", command.para2, Tovrasend::TextLimit255, &Tovrasend::setPara2},
        {"--para3", command.para3, Tovrasend::TextLimit255, &Tovrasend::setPara3},
        {"--proxy", command.proxy, Tovrasend::TextLimit127, &Tovrasend::setProxy},
        {"--proxy-auth", command.proxyAuth, Tovrasend::TextLimit127, &Tovrasend::setProxyAuth},
        {"--charset", command.charset, Tovrasend::CharsetLimit, &Tovrasend::setCharset},
    };
    for (const Option& option : options) {
        // An option not given keeps the control's own value (Proxy: the
        // environment's http_proxy).
        if (option.value.isEmpty() && option.set == &Tovrasend::setProxy)
            continue;
        if (const QString problem = TovrasendCommand::textProblem(option.value, option.limit);
            !problem.isEmpty()) {
            complain(QLatin1String(option.name), QStringLiteral("the text ") + problem);
            return false;
        }
        (control.*option.set)(option.value);
    }
    return true;
}

bool isListed(const Tovrasend& control, const QString& path)
{
    for (const QVariant& entry : control.FilePath()) {
        const QString text = entry.toString();
        if (text == path || text.startsWith(path + QLatin1Char('|')))
            return true;
    }
    return false;
}

// Adds every FILE argument to the list; false, with the reason printed, when
// one cannot be listed.
bool addFiles(Tovrasend& control, const QStringList& arguments)
{
    const QString here = QDir::currentPath();
    for (const QString& argument : arguments) {
        const QString item = TovrasendCommand::resolvedFile(argument, here);
        if (const QString problem = TovrasendCommand::textProblem(item, Tovrasend::FilePathLimit);
            !problem.isEmpty()) {
            complain(argument, (item == argument ? QStringLiteral("the name ")
                                                 : QStringLiteral("the full path ")) +
                                   problem);
            return false;
        }
        const long before = control.Count();
        control.setFilePath(item);
        if (!control.statusLine().isEmpty()) {
            complain(argument, control.statusLine());
            return false;
        }
        if (control.Count() != before)
            continue;
        // The list keeps one entry per file, with the first send-as name given.
        const QString path = item.section(QLatin1Char('|'), 0, 0);
        if (QFileInfo(path).isFile() && isListed(control, path)) {
            complain(argument, QStringLiteral("named already; the file is sent once"));
            continue;
        }
        complain(argument, QStringLiteral("no file to send"));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Runs anywhere: without a display the control works on the offscreen platform.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QString error;
    const auto command = TovrasendCommand::parse(app.arguments().mid(1), &error);
    if (!command) {
        std::fprintf(stderr, "tovrasend: %s\n%s", qPrintable(error),
                     qPrintable(TovrasendCommand::usage()));
        return TovrasendCommand::UsageError;
    }
    if (command->help) {
        std::fputs(qPrintable(TovrasendCommand::usage()), stdout);
        return 0;
    }

    Tovrasend control;
    control.setWindowTitle(QStringLiteral("tovrasend"));
    control.setPassive(command->passive ? 1 : 0);
    if (!setTextOptions(control, *command))
        return TovrasendCommand::UsageError;
    control.setMaxSize(command->maxSizeKb);
    control.setURL(command->effectiveUrl());
    if (control.URL() != command->effectiveUrl()) {
        std::fprintf(stderr, "tovrasend: the URL is too long\n");
        return TovrasendCommand::exitStatus(-1);
    }
    if (!addFiles(control, command->files))
        return TovrasendCommand::UsageError;

    const bool terminal = isatty(fileno(stderr));
    QObject::connect(&control, &Tovrasend::OnProgress, [&](const QString& message) {
        if (terminal)
            std::fprintf(stderr, "\r%-70s", qPrintable(QString(message).replace('\t', "  ")));
    });
    if (command->verbose) {
        QObject::connect(&control, &Tovrasend::OnLog, [&](const QString& line) {
            std::fprintf(stderr, "%s%s\n", terminal ? "\r\033[K" : "", qPrintable(line));
        });
    }
    if (command->panel)
        control.show();

    const TerminationSignals cancelOnSignal([&control](int) { control.Cancel(); });
    control.Start();
    if (terminal)
        std::fputs("\n", stderr);
    const QString outcome =
        control.progressLine().isEmpty()
            ? control.statusLine()
            : control.statusLine() + QStringLiteral("  ") + control.progressLine();
    std::fprintf(stderr, "%s\n", qPrintable(outcome));
    // As curl does, the reply of a web server is the program's output.
    if (control.Result() == 0 &&
        control.URL().startsWith(QLatin1String("http://"), Qt::CaseInsensitive)) {
        const QByteArray body = control.HTMLResult().toUtf8();
        std::fwrite(body.constData(), 1, static_cast<size_t>(body.size()), stdout);
    }
    return TovrasendCommand::exitStatus(control.Result());
}
