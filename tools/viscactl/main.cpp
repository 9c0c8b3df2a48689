// viscactl: one VISCA command or inquiry to a camera on a serial port.
#include "camera/CamLink.h"
#include "camera/Mod_EVI.h"
#include "tools/viscactl/ViscaCtl.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

namespace {

// Parses the option's text as an int. A non-numeric value such as --port abc gives nullopt, while
// an absent option reads its default text set below.
std::optional<int> intOption(const QCommandLineParser& parser, const QString& name)
{
    bool ok = false;
    const int value = parser.value(name).toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    // The serial control's core needs no window system: the program runs the
    // same with or without a display and never connects to one.
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    // "pan -3": everything after the command is its argument, not an option.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    // Each valued option has a default text, so leaving one out still parses. With no --model the
    // name is D30, which modelFromName must accept.
    parser.addOptions({
        {QStringLiteral("port"), QStringLiteral("serial port"), QStringLiteral("N"),
         QStringLiteral("1")},
        {QStringLiteral("addr"), QStringLiteral("camera address"), QStringLiteral("A"),
         QStringLiteral("1")},
        {QStringLiteral("model"), QStringLiteral("camera model"), QStringLiteral("M"),
         QStringLiteral("D30")},
        {QStringLiteral("speed"), QStringLiteral("pan-tilt speed"), QStringLiteral("S"),
         QStringLiteral("1")},
        {QStringLiteral("verbose"), QStringLiteral("print each step")},
        {{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("usage")},
    });
    // A parse failure, such as an unknown option, prints the parser's error and the usage text and
    // exits with UsageError, 2.
    if (!parser.parse(QCoreApplication::arguments())) {
        err << "viscactl: " << parser.errorText() << "\n" << ViscaCtl::usage();
        return ViscaCtl::UsageError;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        out << ViscaCtl::usage();
        return ViscaCtl::Acknowledged;
    }

    ViscaCtl::Options options;
    const auto port = intOption(parser, QStringLiteral("port"));
    const auto address = intOption(parser, QStringLiteral("addr"));
    const auto speed = intOption(parser, QStringLiteral("speed"));
    const auto model = ViscaCtl::modelFromName(parser.value(QStringLiteral("model")));
    // Any one unusable value stops the program before the serial link is made. No value is checked
    // for range here.
    if (!port || !address || !speed || !model) {
        err << "viscactl: --port, --addr and --speed take numbers, --model D30 or G20\n"
            << ViscaCtl::usage();
        return ViscaCtl::UsageError;
    }
    options.port = *port;
    options.address = *address;
    options.speed = *speed;
    options.model = *model;
    // Everything left over, the command word and its arguments, goes to ViscaCtl unread.
    options.command = parser.positionalArguments();

    CamLink link;
    // With --verbose, the link's status texts and each sent text go to stderr. Each is flushed at
    // once so it shows as it happens.
    if (parser.isSet(QStringLiteral("verbose"))) {
        QObject::connect(&link, &CamLink::LblStatusChanged, [&err](const QString& status) {
            err << status << "\n";
            err.flush();
        });
        QObject::connect(&link, &CamLink::TxtSendDatChanged, [&err](const QString& text) {
            err << "TX " << text << "\n";
            err.flush();
        });
    }
    ViscaCtl control(link, out, err);
    // The process exit code is the one run returns.
    return control.run(options);
}
