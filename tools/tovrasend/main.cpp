// tovrasend: the uploader control as a command-line program.
#include "Tovrasend.h"
#include "TovrasendCommand.h"

#include <QApplication>
#include <QProgressBar>
#include <cstdio>
#include <unistd.h>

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
    control.setAscExt(command->ascExt);
    control.setAuth(command->auth);
    control.setProxyFtp(command->proxyFtp);
    control.setCharset(command->charset);
    control.setMaxSize(command->maxSizeKb);
    control.setURL(command->effectiveUrl());
    if (control.URL() != command->effectiveUrl()) {
        std::fprintf(stderr, "tovrasend: the URL is too long\n");
        return TovrasendCommand::exitStatus(-1);
    }
    for (const QString& file : command->files) {
        const long before = control.Count();
        control.setFilePath(file);
        if (!control.statusLine().isEmpty() || control.Count() == before) {
            std::fprintf(stderr, "tovrasend: %s: %s\n", qPrintable(file),
                         control.statusLine().isEmpty() ? "no file to send"
                                                        : qPrintable(control.statusLine()));
            return TovrasendCommand::UsageError;
        }
    }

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

    control.Start();
    if (terminal)
        std::fputs("\n", stderr);
    const QString outcome =
        control.progressLine().isEmpty()
            ? control.statusLine()
            : control.statusLine() + QStringLiteral("  ") + control.progressLine();
    std::fprintf(stderr, "%s\n", qPrintable(outcome));
    return TovrasendCommand::exitStatus(control.Result());
}
