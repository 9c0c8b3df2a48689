// The programs and the library that run on the serial control's core load
// no window system, and those with windows still find the core: ldd lists
// every library the loader would map, those a dependency brings in included.
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

struct LinkCase
{
    const char* name;
    const char* path;
    QStringList absent;  // libraries the loader must not map
    QStringList present; // and those it must, which shows ldd saw the file
};

void PrintTo(const LinkCase& c, std::ostream* os)
{
    *os << c.name;
}

const LinkCase linkCases[] = {
    {"viscactl", VISCACTL_PATH, {"libQt6Widgets", "libQt6Gui"}, {"libVarro6Core", "libQt6Core"}},
    // Frames travel as QImage, so Qt Gui stays; external control, with libcurl
    // and the serial control, comes in its module only when it is on.
    {"halvexStation",
     HALVEX_STATION_PATH,
     {"libQt6Widgets", "libcurl", "libVarro6"},
     {"libTovraCore", "libQt6Gui"}},
    {"halvexStationRemote",
     HALVEX_STATION_REMOTE_PATH,
     {"libQt6Widgets", "libVarro6.so"},
     {"libVarro6Core", "libcurl"}},
    {"serialCore", VARRO6_CORE_PATH, {"libQt6Widgets", "libQt6Gui"}, {"libQt6Core"}},
    {"serialWidget", VARRO6_PATH, {}, {"libVarro6Core", "libQt6Widgets"}},
    {"stationWithWindows", HALVEX_WINDOWS_PATH, {}, {"libQt6Widgets", "libVarro6Core"}},
};

class LoadedLibraries : public ::testing::TestWithParam<LinkCase>
{};

QString loadedLibraries(const QString& path)
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {path});
    if (!ldd.waitForFinished(10000) || ldd.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(ldd.readAllStandardOutput());
}

} // namespace

TEST_P(LoadedLibraries, LoaderMapsOnlyWhatTheyNeed)
{
    const LinkCase& c = GetParam();
    const QString libraries = loadedLibraries(QString::fromLocal8Bit(c.path));
    ASSERT_FALSE(libraries.isEmpty()) << c.path;
    for (const QString& library : c.absent)
        EXPECT_FALSE(libraries.contains(library)) << library.toStdString() << " in\n"
                                                  << libraries.toStdString();
    for (const QString& library : c.present)
        EXPECT_TRUE(libraries.contains(library)) << library.toStdString() << " missing in\n"
                                                 << libraries.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Programs, LoadedLibraries, ::testing::ValuesIn(linkCases),
                         [](const auto& info) { return std::string(info.param.name); });
