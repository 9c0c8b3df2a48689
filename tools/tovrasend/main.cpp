// tovrasend: the uploader control as a command-line program.
#include "base/TerminationSignals.h"
#include "tools/tovrasend/NetrcFile.h"
#include "tools/tovrasend/TovrasendCommand.h"
#include "tools/tovrasend/TovrasendPanelLoader.h"
#include "uploader/control/TovrasendCore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <clocale>
#include <cstdio>
#include <langinfo.h>
#include <memory>
#include <termios.h>
#include <unistd.h>

namespace {

// Prints "tovrasend: subject: problem" on stderr, for example "tovrasend: --netrc-file: " followed
// by the reason.
void complain(const QString& subject, const QString& problem)
{
    std::fprintf(stderr, "tovrasend: %s: %s\n", qPrintable(subject), qPrintable(problem));
}

// The control ignores a text over its limit; here that is a wrong command
// line, never a silent anonymous login or a bypassed proxy.
bool setTextOptions(TovrasendCore& control, const TovrasendCommand& command)
{
    // value refers to a field of command; the array lives only inside this call, so the references
    // stay valid.
    struct Option
    {
        const char* name;
        const QString& value;
        int limit;
        void (TovrasendCore::*set)(const QString&);
    };
    // The loop stops at the first text that fails, so the earlier option in this table is the one
    // reported.
    const Option options[] = {
        {"--ascext", command.ascExt, TovrasendCore::TextLimit127, &TovrasendCore::setAscExt},
        {"--auth", command.auth, TovrasendCore::TextLimit127, &TovrasendCore::setAuth},
        {"--proxy-ftp", command.proxyFtp, TovrasendCore::TextLimit127, &TovrasendCore::setProxyFtp},
        {"--para1", command.para1, TovrasendCore::TextLimit255, &TovrasendCore::setPara1},
        {"--para2", command.para2, TovrasendCore::TextLimit255, &TovrasendCore::setPara2},
        {"--para3", command.para3, TovrasendCore::TextLimit255, &TovrasendCore::setPara3},
        {"--proxy", command.proxy, TovrasendCore::TextLimit127, &TovrasendCore::setProxy},
        {"--proxy-auth", command.proxyAuth, TovrasendCore::TextLimit127,
         &TovrasendCore::setProxyAuth},
        {"--charset", command.charset, TovrasendCore::CharsetLimit, &TovrasendCore::setCharset},
    };
    for (const Option& option : options) {
        // An option not given keeps the control's own value (Proxy: the
        // environment's http_proxy).
        if (option.value.isEmpty() && option.set == &TovrasendCore::setProxy)
            continue;
        // Every option except an empty --proxy is checked and set, so an --auth that was not given
        // still sets an empty Auth.
        if (const QString problem = TovrasendCommand::textProblem(option.value, option.limit);
            !problem.isEmpty()) {
            complain(QLatin1String(option.name), QStringLiteral("the text ") + problem);
            return false;
        }
        (control.*option.set)(option.value);
    }
    return true;
}

// Reads a password from the terminal without echoing it.
std::optional<QString> promptPassword(const QString& user, const QString& host)
{
    // Without a terminal on stdin there is no prompt, and the login goes ahead without a password.
    if (!isatty(STDIN_FILENO))
        return std::nullopt;
    std::fprintf(stderr, "Password for %s@%s: ", qPrintable(user), qPrintable(host));
    std::fflush(stderr);
    termios saved{};
    // When the terminal's attributes cannot be read, echo stays on and the password is shown as it
    // is typed.
    const bool quiet = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (quiet) {
        termios silent = saved;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH discards input typed before the prompt, so it is not taken as the password.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    char line[1024];
    const bool read = std::fgets(line, sizeof line, stdin) != nullptr;
    if (quiet)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // The newline stands in for the Enter key, which was not echoed.
    std::fputs("\n", stderr);
    if (!read)
        return std::nullopt;
    // fgets keeps the line ending, and it is removed here, including a carriage return.
    return QString::fromLocal8Bit(line).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
}

// Finds the FTP password where no other user can read it and hands the login
// to the control as Auth, with the URL's own login part taken out. False,
// with the reason printed, when a named .netrc file cannot be read.
bool resolveLogin(TovrasendCommand& command)
{
    if (!command.url.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive))
        return true;
    const qsizetype slash = command.url.indexOf(QLatin1Char('/'), 6);
    const QString head = slash < 0 ? command.url : command.url.left(slash);
    const QString tail = slash < 0 ? QString() : command.url.mid(slash);
    const qsizetype at = head.lastIndexOf(QLatin1Char('@'));
    // Without an '@' in the URL, the user comes from --auth.
    const QString login = at < 0 ? command.auth : head.mid(6, at - 6);
    const QString host = head.mid(at < 0 ? 6 : at + 1).section(QLatin1Char(':'), 0, 0);
    QString user = login.section(QLatin1Char(':'), 0, 0).trimmed();
    // A colon means a password was already given. The upload proceeds with it, and the user gets
    // only a warning.
    if (login.contains(QLatin1Char(':'))) {
        complain(at < 0 ? QStringLiteral("--auth") : QStringLiteral("warning"),
                 QStringLiteral("a password on the command line can be read by every user of "
                                "this machine; use --netrc, TOVRA_PASSWORD or the prompt"));
        return true;
    }

    std::optional<QString> password;
    if (command.netrc || !command.netrcFile.isEmpty()) {
        QString error;
        const QString path =
            command.netrcFile.isEmpty() ? NetrcFile::defaultPath() : command.netrcFile;
        const auto found = NetrcFile::find(path, host, user, &error);
        // A non-empty error means the file could not be read; a file with no matching entry leaves
        // found empty and the error blank.
        if (!error.isEmpty()) {
            complain(command.netrcFile.isEmpty() ? QStringLiteral("--netrc")
                                                 : QStringLiteral("--netrc-file"),
                     error);
            return false;
        }
        if (found) {
            user = found->user;
            password = found->password;
        }
    }
    // A password is looked for in this order: .netrc, then TOVRA_PASSWORD (even when it is set but
    // empty), then the prompt. The last two are used only when a user name is known.
    if (!password && !user.isEmpty() && qEnvironmentVariableIsSet("TOVRA_PASSWORD"))
        password = qEnvironmentVariable("TOVRA_PASSWORD");
    if (!password && !user.isEmpty())
        password = promptPassword(user, host);
    // No password found: the URL and Auth stay as given.
    if (!password)
        return true;
    if (at >= 0)
        command.url = QStringLiteral("ftp://") + head.mid(at + 1) + tail;
    command.auth = user + QLatin1Char(':') + *password;
    return true;
}

// The character set of the user's locale (LC_ALL, LC_CTYPE, LANG), as
// nl_langinfo names it; "ANSI_X3.4-1968" for the C locale.
QByteArray localeCodeset()
{
    // Until setlocale is called with "", the program runs in the C locale and nl_langinfo reports
    // ASCII whatever the environment says.
    std::setlocale(LC_ALL, "");
    return QByteArray(nl_langinfo(CODESET));
}

bool isListed(const TovrasendCore& control, const QString& path)
{
    for (const QVariant& entry : control.FilePath()) {
        const QString text = entry.toString();
        // Comparing against path plus '|' stops "/a/b" from matching an entry for "/a/bc".
        if (text == path || text.startsWith(path + QLatin1Char('|')))
            return true;
    }
    return false;
}

// Adds every FILE argument to the list; false, with the reason printed, when
// one cannot be listed.
bool addFiles(TovrasendCore& control, const QStringList& arguments)
{
    const QString here = QDir::currentPath();
    for (const QString& argument : arguments) {
        const QString item = TovrasendCommand::resolvedFile(argument, here);
        if (const QString problem =
                TovrasendCommand::textProblem(item, TovrasendCore::FilePathLimit);
            !problem.isEmpty()) {
            // The message says "the full path" when resolvedFile changed the argument, for example
            // a relative name that was made absolute.
            complain(argument, (item == argument ? QStringLiteral("the name ")
                                                 : QStringLiteral("the full path ")) +
                                   problem);
            return false;
        }
        const long before = control.Count();
        control.setFilePath(item);
        // A status line set by setFilePath means the control refused the entry.
        if (!control.statusLine().isEmpty()) {
            complain(argument, control.statusLine());
            return false;
        }
        // An unchanged count means the entry was either a repeat of a listed file or not a file
        // that can be sent.
        if (control.Count() != before)
            continue;
        // The list keeps one entry per file, with the first send-as name given.
        const QString path = item.section(QLatin1Char('|'), 0, 0);
        // A repeated file is only a warning, and the remaining arguments are still added.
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
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QString error;
    auto command = TovrasendCommand::parse(arguments, &error);
    if (!command) {
        std::fprintf(stderr, "tovrasend: %s\n%s", qPrintable(error),
                     qPrintable(TovrasendCommand::usage()));
        return TovrasendCommand::UsageError;
    }
    if (command->help) {
        std::fputs(qPrintable(TovrasendCommand::usage()), stdout);
        return 0;
    }

    // resolveLogin fails only when a .netrc file cannot be read.
    if (!resolveLogin(*command))
        return TovrasendCommand::UsageError;
    command->takeLocaleCharset(localeCodeset());

    // Only the panel needs widgets; a plain upload runs on Qt Core alone.
    std::unique_ptr<QCoreApplication> application;
    // Only one of plainControl and panel is created; the panel module makes its own QApplication,
    // so application stays empty in that case.
    std::unique_ptr<TovrasendCore> plainControl;
    std::unique_ptr<TovrasendPanelLoader> panel;
    if (command->panel) {
        panel = TovrasendPanelLoader::open(argc, argv, &error);
        if (!panel) {
            std::fprintf(stderr, "tovrasend: --panel: %s\n", qPrintable(error));
            return TovrasendCommand::UsageError;
        }
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
        plainControl = std::make_unique<TovrasendCore>();
    }
    // The reference stays valid until main returns, because its owner lives in this scope.
    TovrasendCore& control = panel ? panel->module().core() : *plainControl;
    control.setPassive(command->passive ? 1 : 0);
    if (!command->caCert.isEmpty() && !QFileInfo(command->caCert).isReadable()) {
        complain(QStringLiteral("--cacert"), QStringLiteral("cannot read %1").arg(command->caCert));
        return TovrasendCommand::UsageError;
    }
    control.setTlsRequired(command->sslReqd);
    control.setTlsInsecure(command->insecure);
    control.setTlsCaFile(command->caCert);
    control.setPublishByRename(command->tempName);
    control.setCreateDirs(command->ftpCreateDirs);
    if (!setTextOptions(control, *command))
        return TovrasendCommand::UsageError;
    control.setMaxSize(command->maxSizeKb);
    control.setURL(command->effectiveUrl());
    // The control ignores a URL over its limit, so reading the URL back and finding it changed
    // means the URL was too long.
    if (control.URL() != command->effectiveUrl()) {
        std::fprintf(stderr, "tovrasend: the URL is too long\n");
        return TovrasendCommand::exitStatus(-1);
    }
    if (!addFiles(control, command->files))
        return TovrasendCommand::UsageError;

    // Progress is drawn only on a terminal: "\r%-70s" rewrites one line padded to 70 columns, and
    // tabs become two spaces.
    const bool terminal = isatty(fileno(stderr));
    QObject::connect(&control, &TovrasendCore::OnProgress, [&](const QString& message) {
        if (terminal)
            std::fprintf(stderr, "\r%-70s", qPrintable(QString(message).replace('\t', "  ")));
    });
    if (command->verbose) {
        QObject::connect(&control, &TovrasendCore::OnLog, [&](const QString& line) {
            // "\r\033[K" clears the progress line before a log line is printed over it.
            std::fprintf(stderr, "%s%s\n", terminal ? "\r\033[K" : "", qPrintable(line));
        });
    }
    if (panel)
        panel->module().show();

    // The signal handler lives until main returns; a signal during Start cancels the upload, and
    // the lines after Start read the finished result.
    const TerminationSignals cancelOnSignal([&control](int) { control.Cancel(); });
    control.Start();
    // Ends the progress line, which had no newline of its own.
    if (terminal)
        std::fputs("\n", stderr);
    std::fprintf(stderr, "%s\n", qPrintable(control.outcomeLine()));
    // As curl does, the reply of a web server is the program's output.
    if (control.Result() == 0 &&
        control.URL().startsWith(QLatin1String("http://"), Qt::CaseInsensitive)) {
        // The reply is written as UTF-8 bytes whatever the locale's character set.
        const QByteArray body = control.HTMLResult().toUtf8();
        std::fwrite(body.constData(), 1, static_cast<size_t>(body.size()), stdout);
    }
    return TovrasendCommand::exitStatus(control.Result());
}
