/*
 * Carries out one viscactl command against a camera through CamLink and turns the result into an
 * exit status. run validates the options, loads the model's tables, points the link at the port
 * and address, then dispatches the command. inquire, pan, tilt and zoom have their own methods;
 * every other command is looked up in SimpleCommands and sent through m_operator. Camera failures
 * go through failed, which prints the attempted action, the link's failure text and whatever was
 * received. Usage errors print the usage text instead.
 */
#include "tools/viscactl/ViscaCtl.h"

#include "camera/CamLink.h"
#include "camera/Mod_EVI.h"
#include "camera/ViscaCommands.h"
#include "serial/Varro6Core.h"

#include <QTextStream>

namespace {

// There is one row per name and argument pair, so a command with two arguments has two rows.
struct SimpleCommand
{
    const char* name;
    const char* argument; // nullptr: the command takes none
    QString (*body)();
};

// Captureless lambdas convert to the plain function pointer in body.
const SimpleCommand SimpleCommands[] = {
    {"home", nullptr, &ViscaCommands::home},
    {"reset", nullptr, &ViscaCommands::panTiltReset},
    {"power", "on", [] { return ViscaCommands::power(true); }},
    {"power", "off", [] { return ViscaCommands::power(false); }},
    {"ae", "auto", [] { return ViscaCommands::autoExposure(true); }},
    {"ae", "bright", [] { return ViscaCommands::autoExposure(false); }},
    {"bright", "up", [] { return ViscaCommands::brightness(ViscaCommands::Brightness::Up); }},
    {"bright", "down", [] { return ViscaCommands::brightness(ViscaCommands::Brightness::Down); }},
};

// The answer comes from the first row with that name, which is enough because all rows of a name
// agree on having an argument. An unknown name counts as taking none.
bool takesArgument(const QString& name)
{
    for (const SimpleCommand& command : SimpleCommands) {
        if (name == QLatin1String(command.name))
            return command.argument != nullptr;
    }
    return false;
}

// For example, ("power", "on") returns the body of power(true). ("home", "x") and ("power", "")
// match no row and give nullopt.
std::optional<QString> simpleBody(const QString& name, const QString& argument)
{
    for (const SimpleCommand& command : SimpleCommands) {
        if (name != QLatin1String(command.name))
            continue;
        if (!command.argument && argument.isEmpty())
            return command.body();
        if (command.argument && argument == QLatin1String(command.argument))
            return command.body();
    }
    return std::nullopt;
}

} // namespace

ViscaCtl::ViscaCtl(CamLink& link, QTextStream& out, QTextStream& err)
    : m_link(link), m_out(out), m_err(err), m_operator(m_camera, m_link)
{}

// Ignores case and surrounding spaces, and accepts either a full listed name or its tail after one
// of the two literal prefixes. The listed spelling is returned.
std::optional<QString> ViscaCtl::modelFromName(const QString& name)
{
    const QString wanted = name.trimmed().toUpper();
    for (const QString& model : Mod_EVI::modelNames()) {
        const QString upper = model.toUpper();
        if (wanted == upper || QStringLiteral("SONY ") + wanted == upper ||
            QStringLiteral("SONY EVI-") + wanted == upper)
            return model;
    }
    return std::nullopt;
}

QString ViscaCtl::usage()
{
    return QStringLiteral(
        "Usage: viscactl [--port N] [--addr A] [--model M] [--speed S] COMMAND\n"
        "Drives a Sony EVI-D30 or EVI-G20 camera on serial port COM<N> over VISCA.\n"
        "\n"
        "Commands:\n"
        "  home               pan-tilt to the home position\n"
        "  reset              pan-tilt reset\n"
        "  power on|off       camera power\n"
        "  ae auto|bright     exposure: full auto or bright mode\n"
        "  bright up|down     one step of brightness (bright mode)\n"
        "  pan S              pan to step S (-10..10), keeping the tilt\n"
        "  tilt S             tilt to step S (-10..10), keeping the pan\n"
        "  zoom S             zoom to step S (0 wide .. 10 tele)\n"
        "  inquire            print pan, tilt and zoom (step and position), AE and power\n"
        "\n"
        "Options:\n"
        "  --port N     serial port 1..8 (default 1); COM<N> is /dev/ttyS<N-1> unless\n"
        "               $XDG_CONFIG_HOME/varro6/ports.conf maps it (COM1=/dev/ttyUSB0)\n"
        "  --addr A     camera address 1..7 (default 1)\n"
        "  --model M    D30 or G20, or the full \"Sony EVI-D30\" (default D30)\n"
        "  --speed S    pan-tilt speed 1..14 (default 1)\n"
        "  --verbose    print each step of the link on standard error\n"
        "\n"
        "Exit status: 0 when the camera acknowledged, 1 when it did not, 2 on a usage error.\n");
}

int ViscaCtl::usageError(const QString& message)
{
    m_err << "viscactl: " << message << "\n" << usage();
    m_err.flush();
    return UsageError;
}

int ViscaCtl::failed(const QString& what)
{
    // Shows "nothing" when the link's received text is empty, and otherwise quotes that text.
    const QString received = m_link.TxtRcvDat().isEmpty()
                                 ? QStringLiteral("nothing")
                                 : QStringLiteral("\"%1\"").arg(m_link.TxtRcvDat());
    m_err << "viscactl: " << what << " failed: " << m_link.failureText() << " (camera address "
          << m_options.address << " on COM" << m_options.port << ", "
          << m_link.Varro61().devicePath() << "); received " << received << "\n";
    m_err.flush();
    return CameraFailed;
}

int ViscaCtl::outcome(bool acknowledged)
{
    // The failed action is named by the whole command line, for example "power on".
    if (!acknowledged)
        return failed(m_options.command.join(QLatin1Char(' ')));
    return Acknowledged;
}

std::optional<int> ViscaCtl::stepArgument(const QStringList& arguments, int lowest, int highest)
{
    // The command must have exactly one argument, so "pan" and "pan 3 4" fail, as do "pan x" and
    // "pan 11".
    if (arguments.size() != 2)
        return std::nullopt;
    bool ok = false;
    const int step = arguments[1].toInt(&ok);
    if (!ok || step < lowest || step > highest)
        return std::nullopt;
    return step;
}

int ViscaCtl::moveTo(const QString& axis, const QStringList& arguments)
{
    const std::optional<int> step = stepArgument(arguments, -10, 10);
    if (!step)
        return usageError(axis + QStringLiteral(" takes a step from -10 to 10"));

    // The absolute position packet carries both axes: the other one is sent
    // where the camera reports it now (not its nearest step), so that it
    // stays put.
    QString pan;
    QString tilt;
    if (!m_link.Link_GetPanTilt(pan, tilt))
        return failed(QStringLiteral("pan-tilt inquiry"));
    m_camera.Hor_pos = Mod_EVI::Nibble_Spread(pan);
    m_camera.Var_pos = Mod_EVI::Nibble_Spread(tilt);

    const bool isPan = axis == QLatin1String("pan");
    // --speed counts from 1 and the entry from 0, so --speed 1 selects entry 0.
    m_operator.setSpeedEntry(m_options.speed - 1);
    return outcome(m_operator.applyValue(
        isPan ? CameraOperator::Setting::Pan : CameraOperator::Setting::Tilt, *step));
}

int ViscaCtl::zoomTo(const QStringList& arguments)
{
    const std::optional<int> step = stepArgument(arguments, 0, 10);
    if (!step)
        return usageError(QStringLiteral("zoom takes a step from 0 to 10"));
    return outcome(m_operator.applyValue(CameraOperator::Setting::Zoom, *step));
}

int ViscaCtl::inquire()
{
    // The inquiries run in a fixed order and stop at the first failure; lines already printed stay
    // on the output.
    QString pan;
    QString tilt;
    if (!m_link.Link_GetPanTilt(pan, tilt))
        return failed(QStringLiteral("pan-tilt inquiry"));
    // Pan and tilt print the step of the nearest table row, then the raw position text. A position
    // with no matching row counts as a failed inquiry.
    const auto panRow = Mod_EVI::Find_NearestRow(Mod_EVI::Pan_Table(), pan);
    const auto tiltRow = Mod_EVI::Find_NearestRow(Mod_EVI::Tilt_Table(), tilt);
    if (!panRow || !tiltRow)
        return failed(QStringLiteral("pan-tilt inquiry"));
    m_out << "pan " << Mod_EVI::Pan_Table()[*panRow].step << " " << pan << "\n";
    m_out << "tilt " << Mod_EVI::Tilt_Table()[*tiltRow].step << " " << tilt << "\n";

    QString zoom;
    if (!m_link.Link_GetZoom(zoom))
        return failed(QStringLiteral("zoom inquiry"));
    const auto zoomStep = Mod_EVI::Find_NearestRow(Mod_EVI::Zoom_Table(), zoom);
    if (!zoomStep)
        return failed(QStringLiteral("zoom inquiry"));
    // For zoom, the row index itself is printed as the step.
    m_out << "zoom " << *zoomStep << " " << zoom << "\n";

    QString mode;
    if (!m_link.Link_GetAE(mode))
        return failed(QStringLiteral("AE inquiry"));
    m_out << "ae " << mode << "\n";

    QString power;
    if (!m_link.Link_GetPower(power))
        return failed(QStringLiteral("power inquiry"));
    m_out << "power " << power << "\n";
    m_out.flush();
    return Acknowledged;
}

int ViscaCtl::run(const Options& options)
{
    m_options = options;
    // All ranges are checked before the link is given a port or an address.
    if (options.port < 1 || options.port > 8)
        return usageError(QStringLiteral("--port takes 1 to 8"));
    if (options.address < 1 || options.address > 7)
        return usageError(QStringLiteral("--addr takes 1 to 7"));
    if (options.speed < 1 || options.speed > 14)
        return usageError(QStringLiteral("--speed takes 1 to 14"));
    // The model text goes to Load_CamTables as given, and a false return is reported as an unknown
    // model.
    if (!Mod_EVI::Load_CamTables(options.model))
        return usageError(QStringLiteral("unknown model \"%1\"").arg(options.model));
    if (options.command.isEmpty())
        return usageError(QStringLiteral("no command given"));

    m_link.Varro61().setPortNumber(options.port);
    m_link.setCamera_Addr(options.address);

    const QStringList& command = options.command;
    const QString name = command.first().toLower();
    // "inquire" with arguments is not matched here and ends as an unknown command below.
    if (name == QLatin1String("inquire") && command.size() == 1)
        return inquire();
    if (name == QLatin1String("pan") || name == QLatin1String("tilt"))
        return moveTo(name, command);
    if (name == QLatin1String("zoom"))
        return zoomTo(command);

    // The word count must match the table: "power" alone expects two words but has one, and "home
    // x" expects one but has two, so both are unknown commands. Case is ignored in both words.
    const qsizetype expectedSize = takesArgument(name) ? 2 : 1;
    const QString argument = command.size() == 2 ? command[1].toLower() : QString();
    const std::optional<QString> body =
        command.size() == expectedSize ? simpleBody(name, argument) : std::nullopt;
    if (!body)
        return usageError(QStringLiteral("unknown command \"%1\"").arg(command.join(' ')));
    // The result of send is taken as the acknowledgement that sets the exit status.
    return outcome(m_operator.send(*body));
}
