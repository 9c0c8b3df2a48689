/*
 * Runs an FTP probe with the station's upload settings and turns its outcome into one piece of
 * advice in English and one in Japanese. run() encodes the upload address, builds the probe's
 * server and options, and hands the probe's result to judge(). judge() takes the fault and detail
 * of the failed step and looks up each language's sentence in a table keyed by fault. stepName()
 * and stepLines() render steps for display, falling back to the probe's English step name where no
 * Japanese title is listed. Every helper except run() is only a lookup or conversion and opens no
 * connection.
 */
#include "station/check/UploadConnectionTest.h"

#include "base/Cp932.h"
#include "uploader/net/QtEventPump.h"

#include <iterator>

namespace {

using Fault = FtpProbe::Fault;
using StepId = FtpProbe::StepId;

// What to do about each fault, in the two languages the station speaks.
// "%1" stands for the server's reply or the local error where it helps.
struct Advice
{
    // adviceRow() matches on this field, and the first row with a matching fault wins.
    Fault fault;
    // UTF-8 text; a %1 in it is filled with the probe's detail by advice().
    const char* english;
    const char* japanese;
};

// The last row, LocalFailure, also answers any fault absent from the table. Japanese sentences
// split across adjacent literals, as "%" then "1", are joined by the compiler into one string, so
// the %1 placeholder stays whole.
const Advice kAdvice[] = {
    {Fault::None,
     "The upload server works: the station logged in and stored, renamed and "
     "deleted a test file.",
     "アップロード先のサーバーに接続し、テスト用のファイルを書き込み・名前の変更・削除できました"
     "。"},
    {Fault::BadTarget,
     "The server field cannot be used: write host, host:port or host:port:seconds, and no line "
     "breaks in the user or password.",
     "サーバーの指定を読み取れません。「ホスト名」「ホスト名:ポート」「ホスト名:ポート:"
     "秒」の形で入力し、"
     "ユーザーIDとパスワードに改行を含めないでください。"},
    {Fault::HostNotFound, "No server of that name is known: check the server name.",
     "その名前のサーバーが見つかりません。サーバー名を確かめてください。"},
    {Fault::LookupFailed,
     "The server's name could not be looked up: check the station's network connection and its "
     "name server.",
     "サーバー名を調べられませんでした。ステーションのネットワーク接続とDNSの設定を確かめてください"
     "。"},
    {Fault::ConnectionRefused,
     "The server refused the connection: check the server name and port, and that an FTP server "
     "runs there.",
     "サーバーが接続を拒否しました。サーバー名とポート番号、FTPサーバーが動いているかを確かめてくだ"
     "さい。"},
    {Fault::NoAnswer,
     "The server does not answer: check the server name and port, and any firewall in between.",
     "サーバーから応答がありません。サーバー名とポート番号、途中のファイアウォールを確かめてくださ"
     "い。"},
    {Fault::ServerRefused,
     "The server turned the connection away (%1): try again later or ask the server's host.",
     "サーバーが接続を断りました（%"
     "1）。時間をおいて試すか、サーバーの管理者に問い合わせてください。"},
    {Fault::NoReply, "The server stopped answering (%1): try again later or ask the server's host.",
     "サーバーが途中で応答しなくなりました（%"
     "1）。時間をおいて試すか、サーバーの管理者に問い合わせてください。"},
    {Fault::ServerRequiresTls,
     "The server asks for TLS: turn TLS on (the security page, upload/ftp_tls).",
     "サーバーがTLSを求めています。セキュリティのページでTLSを有効にしてください（upload/"
     "ftp_tls）。"},
    {Fault::TlsNotOffered,
     "The server does not offer TLS: turn TLS off (upload/ftp_tls) or ask the server's host to "
     "enable FTP over TLS.",
     "サーバーはTLSに対応していません。TLSを無効にするか（upload/ftp_tls）、サーバーの管理者に"
     "FTP over TLSを依頼してください。"},
    {Fault::CaFileUnreadable,
     "The CA file cannot be read (%1): check its path on the security page (upload/ftp_ca_file).",
     "CAファイルを読めません（%1）。セキュリティのページでファイルの場所を確かめてください"
     "（upload/ftp_ca_file）。"},
    {Fault::CertificateUntrusted,
     "The server's certificate is not trusted (a self-signed one?): give its CA file "
     "(upload/ftp_ca_file) or allow any certificate (upload/ftp_tls_insecure).",
     "サーバーの証明書を信頼できません（自己署名の証明書など）。そのCAファイルを指定するか"
     "（upload/ftp_ca_file）、どの証明書も受け入れる設定にしてください（upload/"
     "ftp_tls_insecure）。"},
    {Fault::CertificateNameMismatch,
     "The server's certificate names another host: use the server name the certificate names.",
     "サーバーの証明書は別の名前に対して発行されています。証明書に書かれた名前をサーバー名に使って"
     "ください。"},
    {Fault::TlsFailed,
     "TLS with the server failed (%1): check the TLS settings or ask the server's "
     "host.",
     "サーバーとのTLS接続に失敗しました（%"
     "1）。TLSの設定を確かめるか、サーバーの管理者に問い合わせてください。"},
    {Fault::ProtectionRefused,
     "The server refused encrypted data connections (%1): ask the server's host.",
     "サーバーがデータ接続の暗号化を断りました（%1）。サーバーの管理者に問い合わせてください。"},
    {Fault::LoginRefused, "The server refused the login: check the user and password.",
     "ログインできませんでした。ユーザーIDとパスワードを確かめてください。"},
    {Fault::FolderMissing,
     "The remote directory does not exist on the server: create it there, or change the remote "
     "directory.",
     "リモートディレクトリがサーバーにありません。サーバー上に作るか、リモートディレクトリの設定を"
     "変えてください。"},
    {Fault::FolderNotCreated,
     "The remote directory could not be created (%1): create it on the server, or change the "
     "remote directory.",
     "リモートディレクトリを作れませんでした（%"
     "1）。サーバー上に作るか、リモートディレクトリの設定を変えてください。"},
    {Fault::StoreRefused,
     "The server refused to store a file (%1): check the account's write permission for that "
     "folder.",
     "サーバーがファイルの書き込みを断りました（%"
     "1）。そのフォルダーに対するアカウントの書き込み権限を確かめてください。"},
    {Fault::DataNeedsPassive,
     "The data connection fails in active mode but works in passive mode: turn passive mode on "
     "(upload/ftp_passive).",
     "アクティブモードではデータ接続ができませんが、パッシブモードならできます。パッシブモードを有"
     "効にしてください"
     "（upload/ftp_passive）。"},
    {Fault::DataNeedsActive,
     "The data connection fails in passive mode but works in active mode: turn passive mode off "
     "(upload/ftp_passive).",
     "パッシブモードではデータ接続ができませんが、アクティブモードならできます。パッシブモードを無"
     "効にしてください"
     "（upload/ftp_passive）。"},
    {Fault::DataConnectionFailed,
     "No data connection opens in either mode (%1): check the firewalls between the station and "
     "the server.",
     "どちらのモードでもデータ接続ができません（%"
     "1）。ステーションとサーバーの間のファイアウォールを確かめてください。"},
    {Fault::RenameRefused,
     "The server refused to rename the file: turn off publishing by rename "
     "(upload/publish_by_rename) or ask the server's host.",
     "サーバーがファイル名の変更を断りました。名前を変えて公開する設定を無効にするか"
     "（upload/publish_by_rename）、サーバーの管理者に問い合わせてください。"},
    {Fault::DeleteRefused,
     "The server refused to delete the test file (%1): delete it by hand and check the account's "
     "delete permission.",
     "サーバーがテスト用ファイルの削除を断りました（%"
     "1）。ファイルを手で消し、アカウントの削除権限を確かめてください。"},
    {Fault::LocalFailure, "The station could not run the test (%1).",
     "ステーションでテストを実行できませんでした（%1）。"},
};

// Japanese title for each probe step; English names come from the probe itself.
struct StepTitle
{
    StepId id;
    const char* japanese;
};

// A step whose id has no row here keeps its English name in Japanese output.
const StepTitle kStepTitles[] = {
    {StepId::Resolve, "名前解決"},
    {StepId::Connect, "接続"},
    {StepId::Tls, "TLS"},
    {StepId::Login, "ログイン"},
    {StepId::Protect, "データ接続の暗号化"},
    {StepId::Directory, "リモートディレクトリ"},
    {StepId::Store, "書き込み"},
    {StepId::StorePassive, "書き込み（パッシブモード）"},
    {StepId::StoreActive, "書き込み（アクティブモード）"},
    {StepId::Rename, "名前の変更"},
    {StepId::Delete, "削除"},
    {StepId::Quit, "切断"},
};

// Linear search over the table; a fault with no row gets the last row, LocalFailure, rather than
// an empty sentence.
const Advice& adviceRow(Fault fault)
{
    for (const Advice& row : kAdvice) {
        if (row.fault == fault)
            return row;
    }
    return kAdvice[std::size(kAdvice) - 1];
}

} // namespace

UploadConnectionTest::UploadConnectionTest(const UploadSettings& settings,
                                           const StationConfig& config)
    : m_settings(settings), m_config(config)
{}

FtpProbe::Options UploadConnectionTest::options() const
{
    FtpProbe::Options options;
    // Fields are copied from StationConfig as they stand, except verifyPeer, which is the inverse
    // of ftpTlsInsecure: with the insecure setting on, the peer is not verified.
    options.tls.required = m_config.ftpTls;
    options.tls.verifyPeer = !m_config.ftpTlsInsecure;
    options.tls.caFile = m_config.ftpCaFile;
    options.passive = m_config.ftpPassive;
    options.createDirs = m_config.ftpCreateDirs;
    options.rename = m_config.publishByRename;
    return options;
}

UploadConnectionTest::Result UploadConnectionTest::run() const
{
    // The address the uploads are given, in the same wire bytes.
    const auto url = Cp932::encode(m_settings.targetAddress(true));
    // An address that Cp932 cannot encode, or one the probe cannot parse, both give no server.
    const auto server = url ? FtpProbe::serverFromUrl(*url) : std::nullopt;
    // Then no probe runs; the verdict comes from FtpProbe::unreadableServer(), which judge()
    // treats like any probe result.
    if (!server)
        return judge(FtpProbe::unreadableServer());
    // The pump keeps the host's Qt events moving while the probe waits on the network.
    QtEventPump pump;
    FtpProbe probe(pump, *server, options());
    return judge(probe.run());
}

UploadConnectionTest::Result UploadConnectionTest::judge(const FtpProbe::Result& probe)
{
    Result result;
    result.steps = probe.steps;
    result.passed = probe.passed();
    // With no failed step the fault is None and the detail empty, so both sentences are the
    // success message and the failed-step names stay empty.
    const FtpProbe::Step* failed = probe.failure();
    const Fault fault = failed ? failed->fault : Fault::None;
    const QString detail = failed ? failed->detail : QString();
    result.fault = fault;
    result.english = advice(fault, detail, Language::English);
    result.japanese = advice(fault, detail, Language::Japanese);
    if (failed) {
        result.failedStepEnglish = stepName(*failed, Language::English);
        result.failedStepJapanese = stepName(*failed, Language::Japanese);
    }
    return result;
}

QString UploadConnectionTest::advice(FtpProbe::Fault fault, const QString& detail,
                                     Language language)
{
    const Advice& row = adviceRow(fault);
    // The sentence is filled with detail only when it has a %1; the others drop it. For example,
    // StoreRefused with detail "550 Permission denied" gives "The server refused to store a file
    // (550 Permission denied): ...".
    QString sentence =
        QString::fromUtf8(language == Language::English ? row.english : row.japanese);
    if (sentence.contains(QLatin1String("%1")))
        sentence = sentence.arg(detail);
    return sentence;
}

QString UploadConnectionTest::stepName(const FtpProbe::Step& step, Language language)
{
    // English names come straight from the step; Japanese ones are looked up by step id.
    if (language == Language::English)
        return step.name;
    for (const StepTitle& title : kStepTitles) {
        if (title.id == step.id)
            return QString::fromUtf8(title.japanese);
    }
    return step.name;
}

QStringList UploadConnectionTest::stepLines(const Result& result, Language language)
{
    // The unit follows the language: a step of 42 ms gives its name, "42 ms" (or "42 ミリ秒") and its
    // detail, joined by tabs.
    const QString unit =
        language == Language::English ? QStringLiteral(" ms") : QStringLiteral(" ミリ秒");
    QStringList lines;
    for (const FtpProbe::Step& step : result.steps) {
        lines.append(stepName(step, language) + QLatin1Char('\t') +
                     QString::number(step.elapsedMs) + unit + QLatin1Char('\t') + step.detail);
    }
    return lines;
}
