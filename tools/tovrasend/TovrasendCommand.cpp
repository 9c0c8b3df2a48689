/*
 * Parses the tovrasend command line into the fields of TovrasendCommand, and holds the helpers the
 * tool uses afterwards: choosing a charset from the locale's codeset, writing the timeout into the
 * host part of the URL, making file arguments absolute, checking texts against the uploader's
 * Shift-JIS byte limits and turning an uploader result into an exit status. parse() must run
 * first; the other members read the fields it sets.
 */
#include "tools/tovrasend/TovrasendCommand.h"

#include "base/Cp932.h"
#include "uploader/control/TovrasendCore.h"

#include <QDir>
#include <QRegularExpression>

namespace {

// The options that set one text of the command.
struct TextOption
{
    const char* name;
    // A pointer to the QString member of TovrasendCommand that the option fills.
    QString TovrasendCommand::*member;
};

// Options are told apart by an exact name or "name=", so "--proxy" never takes "--proxy-auth" or
// "--proxy-ftp" and the order of this table does not matter.
constexpr TextOption TextOptions[] = {
    {"--ascext", &TovrasendCommand::ascExt},        {"--auth", &TovrasendCommand::auth},
    {"--proxy-ftp", &TovrasendCommand::proxyFtp},   {"--charset", &TovrasendCommand::charset},
    {"--para1", &TovrasendCommand::para1},          {"--para2", &TovrasendCommand::para2},
    {"--para3", &TovrasendCommand::para3},          {"--proxy", &TovrasendCommand::proxy},
    {"--proxy-auth", &TovrasendCommand::proxyAuth},
};

// The first table entry that the caller's matcher accepts, or null when none does.
template <typename Matches> const TextOption* textOption(const Matches& matches)
{
    for (const TextOption& option : TextOptions) {
        if (matches(QLatin1String(option.name)))
            return &option;
    }
    return nullptr;
}

} // namespace

std::optional<TovrasendCommand> TovrasendCommand::parse(const QStringList& arguments,
                                                        QString* error)
{
    TovrasendCommand command;
    QStringList positional;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Takes the value from "--name=VALUE" or, for "--name", from the next argument, moving i
        // past it; nullopt when a bare name is the last argument.
        auto value = [&](const QString& name) -> std::optional<QString> {
            if (argument.startsWith(name + QLatin1Char('=')))
                return argument.mid(name.size() + 1);
            if (argument == name && i + 1 < arguments.size())
                return arguments[++i];
            return std::nullopt;
        };
        // True for "--name" alone or "--name=..."; the value is then read by the lambda above.
        auto matches = [&](const QString& name) {
            return argument == name || argument.startsWith(name + QLatin1Char('='));
        };
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            command.help = true;
        } else if (argument == QLatin1String("-v") || argument == QLatin1String("--verbose")) {
            command.verbose = true;
        } else if (argument == QLatin1String("--passive")) {
            command.passive = true;
        } else if (argument == QLatin1String("--panel")) {
            command.panel = true;
        } else if (argument == QLatin1String("--ssl-reqd")) {
            command.sslReqd = true;
        } else if (argument == QLatin1String("-k") || argument == QLatin1String("--insecure")) {
            command.insecure = true;
        } else if (argument == QLatin1String("--temp-name")) {
            command.tempName = true;
        } else if (argument == QLatin1String("--ftp-create-dirs")) {
            command.ftpCreateDirs = true;
        } else if (argument == QLatin1String("--netrc")) {
            command.netrc = true;
        } else if (matches(QStringLiteral("--netrc-file"))) {
            // A missing value or an empty "--netrc-file=" both end parsing with an error.
            const auto file = value(QStringLiteral("--netrc-file"));
            if (!file || file->isEmpty()) {
                *error = QStringLiteral("--netrc-file needs a file");
                return std::nullopt;
            }
            command.netrcFile = *file;
        } else if (matches(QStringLiteral("--cacert"))) {
            const auto file = value(QStringLiteral("--cacert"));
            if (!file || file->isEmpty()) {
                *error = QStringLiteral("--cacert needs a file");
                return std::nullopt;
            }
            command.caCert = *file;
        } else if (const auto* option = textOption(matches)) {
            // A text option with no value left sets its field to an empty string instead of
            // failing.
            command.*(option->member) = value(QLatin1String(option->name)).value_or(QString());
            // Marks an explicit --charset so that takeLocaleCharset later leaves it alone, even
            // when it was given empty.
            command.charsetGiven |= option->member == &TovrasendCommand::charset;
        } else if (matches(QStringLiteral("--max-size")) || matches(QStringLiteral("--timeout"))) {
            const bool size = matches(QStringLiteral("--max-size"));
            const auto text =
                value(size ? QStringLiteral("--max-size") : QStringLiteral("--timeout"));
            bool ok = false;
            const long number = text ? text->toLong(&ok) : 0;
            // Both options must be whole numbers; --max-size takes 0 and up, --timeout only 1 to
            // 86400, so "--timeout 0" is refused.
            if (!ok || number < 0 || (!size && (number < 1 || number > 86400))) {
                *error = QStringLiteral("%1 needs a number").arg(argument);
                return std::nullopt;
            }
            if (size)
                command.maxSizeKb = number;
            else
                command.timeoutSeconds = static_cast<int>(number);
        } else if (argument.startsWith(QLatin1Char('-')) && argument != QLatin1String("-")) {
            *error = QStringLiteral("unknown option %1").arg(argument);
            // A lone "-" is not an option and falls through to the positional words.
            return std::nullopt;
        } else {
            positional << argument;
        }
    }
    // Help needs no URL or files, so it is returned before that check.
    if (command.help)
        return command;
    if (positional.size() < 2) {
        *error = QStringLiteral("a URL and at least one file are needed");
        return std::nullopt;
    }
    // The first positional word is the URL and all the rest are files, in the order given.
    command.url = positional.takeFirst();
    command.files = positional;
    return command;
}

void TovrasendCommand::takeLocaleCharset(const QByteArray& codeset)
{
    // Without --charset the field is replaced by the locale's mapping, even when that mapping is
    // empty.
    if (!charsetGiven)
        charset = charsetOfCodeset(codeset);
}

QString TovrasendCommand::charsetOfCodeset(const QByteArray& codeset)
{
    // glibc says "UTF-8", "EUC-JP", "SHIFT_JIS"; other C libraries spell
    // them without the dash or in lower case.
    const QByteArray name = codeset.toUpper().replace('-', "").replace('_', "");
    // "Shift_JIS" becomes "SHIFTJIS" and maps to sjis; "utf-8" becomes "UTF8".
    if (name == "UTF8")
        return QStringLiteral("utf8");
    if (name == "EUCJP")
        return QStringLiteral("euc");
    if (name == "SHIFTJIS" || name == "SJIS" || name == "CP932" || name == "WINDOWS31J")
        return QStringLiteral("sjis");
    // An empty result for any other codeset.
    return {};
}

QString TovrasendCommand::effectiveUrl() const
{
    // A timeout of 0 means none was given, and the URL is then passed on unchanged.
    if (timeoutSeconds != 0 && url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
        return httpUrlWithTimeout();
    if (timeoutSeconds == 0 || !url.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive))
        return url;
    if (!TovrasendCore::isReadableUrl(url))
        return url;
    // ftp://[login@]host[:port[:timeout]][/dir]: set the third field of the host part.
    const qsizetype slash = url.indexOf(QLatin1Char('/'), 6);
    const QString head = slash < 0 ? url : url.left(slash);
    const QString tail = slash < 0 ? QString() : url.mid(slash);
    // The last '@' is taken, so a password containing '@' stays in the login part.
    const qsizetype at = head.lastIndexOf(QLatin1Char('@'));
    const QString prefix = head.left(at + 1);
    QStringList fields = head.mid(at + 1).split(QLatin1Char(':'));
    // With no '@', prefix is empty and fields came from the whole head including "ftp", so the
    // fields are taken again from after the scheme and the scheme is written back.
    if (at < 0) {
        fields = head.mid(6).split(QLatin1Char(':'));
        return QStringLiteral("ftp://") + fields.value(0) + QLatin1Char(':') +
               (fields.value(1).isEmpty() ? QStringLiteral("21") : fields.value(1)) +
               QLatin1Char(':') + QString::number(timeoutSeconds) + tail;
    }
    return prefix + fields.value(0) + QLatin1Char(':') +
           (fields.value(1).isEmpty() ? QStringLiteral("21") : fields.value(1)) + QLatin1Char(':') +
           QString::number(timeoutSeconds) + tail;
}

// http://host[:port[:timeout]][/path]: set the third field of the host part.
QString TovrasendCommand::httpUrlWithTimeout() const
{
    // A URL the uploader cannot read is passed on as it is, leaving the error to the uploader.
    if (!TovrasendCore::isReadableUrl(url))
        return url;
    const qsizetype slash = url.indexOf(QLatin1Char('/'), 7);
    const QStringList fields = (slash < 0 ? url.mid(7) : url.mid(7, slash - 7)).split(':');
    const QString port = fields.value(1).isEmpty() ? QStringLiteral("80") : fields.value(1);
    return url.left(7) + fields.value(0) + QLatin1Char(':') + port + QLatin1Char(':') +
           QString::number(timeoutSeconds) + (slash < 0 ? QString() : url.mid(slash));
}

QString TovrasendCommand::resolvedFile(const QString& argument, const QString& currentDirectory)
{
    // An absolute argument is returned whole, with any "|NAME" or ";" list after it.
    if (argument.startsWith(QLatin1Char('/')))
        return argument;
    // Only the first item of a ";" list: the list takes later bare names from
    // the directory of the item before them.
    const qsizetype end = argument.indexOf(QRegularExpression(QStringLiteral("[|;]")));
    // Only the first item is joined to the current directory and cleaned: "../a.jpg|b.jpg" from
    // "/home/x" gives "/home/a.jpg|b.jpg".
    const QString path = end < 0 ? argument : argument.left(end);
    const QString rest = end < 0 ? QString() : argument.mid(end);
    return QDir::cleanPath(currentDirectory + QLatin1Char('/') + path) + rest;
}

QString TovrasendCommand::textProblem(const QString& text, int limit)
{
    const auto bytes = Cp932::encode(text);
    // Text with no Shift-JIS form is refused before its length is counted.
    if (!bytes)
        return QStringLiteral("has no Shift-JIS form, which the uploader needs");
    // The limit counts Shift-JIS bytes, not characters; an empty result means the text fits.
    if (bytes->size() > limit)
        return QStringLiteral("is %1 bytes in Shift-JIS; the uploader takes at most %2")
            .arg(bytes->size())
            .arg(limit);
    return {};
}

int TovrasendCommand::exitStatus(long result)
{
    // Results 0 to -5 map to exit codes 0 to 5, so -3 gives 3; any other value, positive or below
    // -5, gives 5.
    return result <= 0 && result >= -5 ? static_cast<int>(-result) : 5;
}

QString TovrasendCommand::usage()
{
    return QStringLiteral(
        "NAME\n"
        "    tovrasend - send files to a web or FTP server with the Tovrasend uploader\n"
        "\n"
        "SYNOPSIS\n"
        "    tovrasend [options] URL FILE...\n"
        "\n"
        "DESCRIPTION\n"
        "    Sends every FILE (a file, a directory or a wildcard pattern, each optionally\n"
        "    followed by |NAME for the name the server receives) to URL, of the form\n"
        "    ftp://[user[:password]@]host[:port[:timeout]][/directory], or\n"
        "    http://host[:port[:timeout]][/path], where all files go in one multipart\n"
        "    POST and the reply's body is written to standard output. A relative FILE\n"
        "    is taken from the current directory; a file named twice is sent once.\n"
        "    SIGINT or SIGTERM cancels the upload as the Cancel button does.\n"
        "    Progress is shown on one terminal line.\n"
        "\n"
        "OPTIONS\n"
        "    --passive          use passive data connections (PASV)\n"
        "    --ssl-reqd         FTP: require TLS (AUTH TLS, RFC 4217) for the login and\n"
        "                       every data connection; a server without it is a login\n"
        "                       failure, never a fall-back to clear text\n"
        "    --cacert FILE      trust the certificates of the PEM FILE instead of the\n"
        "                       system's CA store\n"
        "    -k, --insecure     accept any server certificate (a self-signed one)\n"
        "    --temp-name        FTP: store each file under a temporary name (.NAME.part)\n"
        "                       and rename it onto NAME once whole\n"
        "    --ftp-create-dirs  FTP: when the server refuses a file because the URL's\n"
        "                       directory is missing, make each missing level with MKD\n"
        "                       and store the file again\n"
        "    --netrc            FTP: take the login for the host from $HOME/.netrc\n"
        "    --netrc-file FILE  FTP: take the login for the host from FILE\n"
        "    --ascext EXTS      extensions sent as TYPE A, separated by \";\" (txt;htm)\n"
        "    --auth USER:PW     FTP: login when the URL names no user\n"
        "    --proxy-ftp TEXT   FTP proxy: host [proxyuser/proxypw] [command]\n"
        "    --para1 TEXT       HTTP: the form field para1 (--para2, --para3 alike)\n"
        "    --auth USER:PW     HTTP: Basic authorization\n"
        "    --proxy HOST[:PORT] HTTP: proxy for hosts with a dot in their name\n"
        "                       (default: http_proxy of the environment)\n"
        "    --proxy-auth USER:PW HTTP: Basic authorization for the proxy\n"
        "    --charset NAME     sjis, jis, euc, ucs2 or utf8 for the names sent; without\n"
        "                       it, the locale's character set (LC_ALL, LC_CTYPE, LANG)\n"
        "                       when it is UTF-8, EUC-JP or Shift_JIS, else sjis\n"
        "    --max-size KB      refuse a list larger than KB kilobytes\n"
        "    --timeout SECONDS  bound of every wait (default 120)\n"
        "    -v, --verbose      print the log to standard error\n"
        "    --panel            show the uploader's own panel while it sends\n"
        "    -h, --help         show this text\n"
        "\n"
        "PASSWORDS\n"
        "    Every user of the machine can read a command line. An FTP password is\n"
        "    best taken, in this order, from the URL's user with no password plus\n"
        "    --netrc or --netrc-file, from the environment variable TOVRA_PASSWORD,\n"
        "    or from a prompt when standard input is a terminal. A password inside\n"
        "    the URL or --auth still works, with a warning.\n"
        "\n"
        "EXIT STATUS\n"
        "    0  every file was stored\n"
        "    1  URL error (the URL is neither ftp:// nor http:// or cannot be read)\n"
        "    2  cancelled\n"
        "    3  connect or login failed\n"
        "    4  sending failed\n"
        "    5  server error (HTTP: no status line, or a status other than 2xx)\n"
        "    64 wrong command line, an option text too long for the uploader, or a file\n"
        "       that could not be listed\n");
}
