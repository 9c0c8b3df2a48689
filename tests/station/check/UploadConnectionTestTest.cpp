// The connection test's verdict and sentences, from probe results made here;
// the probe against real servers is tested with the uploader and through
// halvex-settings test-upload.
#include "station/check/UploadConnectionTest.h"

#include <gtest/gtest.h>
#include <ostream>

namespace {

using Fault = FtpProbe::Fault;
using StepId = FtpProbe::StepId;
using Language = UploadConnectionTest::Language;

// Every step is given its id's own name and a duration of 7, which is why the step lines below
// read "7 ms".
FtpProbe::Step step(StepId id, bool ok, const QString& detail = {}, Fault fault = Fault::None)
{
    return {id, FtpProbe::stepName(id), ok, 7, detail, fault};
}

struct FaultCase
{
    const char* name;
    Fault fault;
    // The sentence quotes the server's reply or the local error.
    bool quotesDetail;
};

// Lets gtest print a case by its name rather than as raw bytes.
void PrintTo(const FaultCase& c, std::ostream* out)
{
    *out << c.name;
}

class UploadConnectionAdviceTest : public ::testing::TestWithParam<FaultCase>
{};

// Every fault has a sentence of its own in both languages; one that fell
// through to the last row would tell an owner the wrong thing to fix.
TEST_P(UploadConnectionAdviceTest, EveryFaultHasItsOwnSentenceInBothLanguages)
{
    // The detail looks like a server reply, so a sentence that quotes it can be told from one that
    // does not.
    const FaultCase& c = GetParam();
    const QString detail = QStringLiteral("550 the server's words");
    for (Language language : {Language::English, Language::Japanese}) {
        const QString sentence = UploadConnectionTest::advice(c.fault, detail, language);
        EXPECT_FALSE(sentence.isEmpty());
        // A "%1" left in the text would mean a placeholder was never filled with the detail.
        EXPECT_FALSE(sentence.contains(QLatin1String("%1"))) << sentence.toStdString();
        EXPECT_EQ(sentence.contains(detail), c.quotesDetail) << sentence.toStdString();
        // LocalFailure is skipped here because it would only be compared with its own sentence.
        if (c.fault != Fault::LocalFailure) {
            EXPECT_NE(sentence,
                      UploadConnectionTest::advice(Fault::LocalFailure, detail, language));
        }
    }
}

// The name lambda turns each case's name into the suffix of its test name. The true flags list the
// faults whose sentence must quote the detail.
INSTANTIATE_TEST_SUITE_P(
    Faults, UploadConnectionAdviceTest,
    ::testing::Values(FaultCase{"None", Fault::None, false},
                      FaultCase{"BadTarget", Fault::BadTarget, false},
                      FaultCase{"HostNotFound", Fault::HostNotFound, false},
                      FaultCase{"LookupFailed", Fault::LookupFailed, false},
                      FaultCase{"ConnectionRefused", Fault::ConnectionRefused, false},
                      FaultCase{"NoAnswer", Fault::NoAnswer, false},
                      FaultCase{"ServerRefused", Fault::ServerRefused, true},
                      FaultCase{"NoReply", Fault::NoReply, true},
                      FaultCase{"ServerRequiresTls", Fault::ServerRequiresTls, false},
                      FaultCase{"TlsNotOffered", Fault::TlsNotOffered, false},
                      FaultCase{"CaFileUnreadable", Fault::CaFileUnreadable, true},
                      FaultCase{"CertificateUntrusted", Fault::CertificateUntrusted, false},
                      FaultCase{"CertificateNameMismatch", Fault::CertificateNameMismatch, false},
                      FaultCase{"TlsFailed", Fault::TlsFailed, true},
                      FaultCase{"ProtectionRefused", Fault::ProtectionRefused, true},
                      FaultCase{"LoginRefused", Fault::LoginRefused, false},
                      FaultCase{"FolderMissing", Fault::FolderMissing, false},
                      FaultCase{"FolderNotCreated", Fault::FolderNotCreated, true},
                      FaultCase{"StoreRefused", Fault::StoreRefused, true},
                      FaultCase{"DataNeedsPassive", Fault::DataNeedsPassive, false},
                      FaultCase{"DataNeedsActive", Fault::DataNeedsActive, false},
                      FaultCase{"DataConnectionFailed", Fault::DataConnectionFailed, true},
                      FaultCase{"RenameRefused", Fault::RenameRefused, false},
                      FaultCase{"DeleteRefused", Fault::DeleteRefused, true},
                      FaultCase{"LocalFailure", Fault::LocalFailure, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The sentence is the first failure's, even when a step after it passed:
// the other data connection mode is tried after the store failed.
TEST(UploadConnectionTest, JudgesByTheFirstFailedStep)
{
    // Every step passes until the store fails with DataNeedsPassive. The passive store after it
    // succeeds, yet the verdict must still fail.
    FtpProbe::Result probe;
    probe.steps = {step(StepId::Resolve, true, QStringLiteral("127.0.0.1")),
                   step(StepId::Connect, true, QStringLiteral("220 ready")),
                   step(StepId::Login, true, QStringLiteral("230 in")),
                   step(StepId::Directory, true, QStringLiteral("250 ok")),
                   step(StepId::Store, false, QStringLiteral("PORT: 500 Illegal PORT command."),
                        Fault::DataNeedsPassive),
                   step(StepId::StorePassive, true, QStringLiteral("226 done"))};
    const UploadConnectionTest::Result result = UploadConnectionTest::judge(probe);
    EXPECT_FALSE(result.passed);
    EXPECT_EQ(result.fault, Fault::DataNeedsPassive);
    EXPECT_EQ(result.failedStepEnglish, QStringLiteral("store"));
    EXPECT_EQ(result.failedStepJapanese, QStringLiteral("書き込み"));
    EXPECT_TRUE(result.english.contains(QLatin1String("turn passive mode on")));
    EXPECT_TRUE(result.japanese.contains(QStringLiteral("パッシブモードを有効に")));

    // One tab-separated line per step: name, time and detail. Index 5 is the passive store and
    // index 4 the failed store.
    const QStringList japanese = UploadConnectionTest::stepLines(result, Language::Japanese);
    ASSERT_EQ(japanese.size(), 6);
    EXPECT_EQ(japanese[5], QStringLiteral("書き込み（パッシブモード）\t7 ミリ秒\t226 done"));
    EXPECT_EQ(UploadConnectionTest::stepLines(result, Language::English)[4],
              QStringLiteral("store\t7 ms\tPORT: 500 Illegal PORT command."));
}

TEST(UploadConnectionTest, AnUnreadableServerFieldFailsBeforeAnyConnection)
{
    UploadSettings settings;
    // The port part is not a number, so the target cannot be read. The test then ends at the
    // single resolve step before any connection.
    settings.ftp1_Addr = QStringLiteral("ftp.example.jp:twenty-one");
    settings.ftp1_id = QStringLiteral("cam");
    settings.ftp1_pwd = QStringLiteral("pw");
    const UploadConnectionTest::Result result =
        UploadConnectionTest(settings, StationConfig()).run();
    EXPECT_FALSE(result.passed);
    EXPECT_EQ(result.fault, Fault::BadTarget);
    ASSERT_EQ(result.steps.size(), 1);
    EXPECT_EQ(result.steps[0].id, StepId::Resolve);
}

// halvex3.conf's flags reach the probe the right way round.
TEST(UploadConnectionTest, TakesTheProbesOptionsFromHalvex3Conf)
{
    StationConfig config;
    config.ftpTls = true;
    // ftpTlsInsecure set to true must turn peer verification off, the opposite sense. The other
    // flags are checked to map across unchanged.
    config.ftpTlsInsecure = true;
    config.ftpCaFile = QStringLiteral("/etc/ca.pem");
    config.ftpPassive = false;
    config.ftpCreateDirs = true;
    config.publishByRename = false;
    const FtpProbe::Options options = UploadConnectionTest(UploadSettings(), config).options();
    EXPECT_TRUE(options.tls.required);
    EXPECT_FALSE(options.tls.verifyPeer);
    EXPECT_EQ(options.tls.caFile, QStringLiteral("/etc/ca.pem"));
    EXPECT_FALSE(options.passive);
    EXPECT_TRUE(options.createDirs);
    EXPECT_FALSE(options.rename);
}

} // namespace
