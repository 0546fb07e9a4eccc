/*
 * Drives LauncherUpdateManager against a local HTTP server that serves an update offer at
 * kCurrentPath and a package at kPackagePath, while RecordingSelfUpdater keeps what would be
 * installed. Each slot starts from init with a fresh temporary data folder, server, store and
 * updater, then builds a manager through makeManager and runs check with runTask. The callbacks in
 * check gather progress tasks and announced offers, and the tests compare those with server
 * request counts and the updater's records. answer writes the offer JSON, and SigningKey with
 * statementOf produce Ed25519 signatures for the pinned-key rows.
 */
#include "services/desktop/launcher_self_updater.h"
#include "services/launcher_data_store.h"
#include "services/launcher_update_manager.h"
#include "services/launcher_update_signature.h"
#include "support/local_http_server.h"
#include "support/task_runner.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <openssl/evp.h>

using tessora::AppStrings;
using tessora::DownloadStatus;
using tessora::DownloadTask;
using tessora::LauncherDataStore;
using tessora::LauncherInstallation;
using tessora::LauncherUpdateException;
using tessora::LauncherUpdateInfo;
using tessora::LauncherUpdateManager;
using tessora::RuntimePlatform;
using tessora::test::expectThrow;
using tessora::test::LocalHttpServer;
using tessora::test::runTask;
using tessora::test::ServerReply;

namespace {

// Records what would be installed instead of replacing anything.
class RecordingSelfUpdater : public tessora::LauncherSelfUpdater {
 public:
  // Mutable so the const apply override can append to it; holds one path per apply call, in call
  // order.
  mutable QStringList applied;
  mutable QList<QByteArray> appliedContent;
  // Holds the whole update passed to apply, so tests can check its version and failedVersionsFile.
  mutable QList<tessora::LauncherUpdateToApply> handedOver;
  // When set, checkInstallable throws this text instead of naming an installation.
  std::optional<QString> refusal;

  // Unless refused, it reports a fixed folder installation, so tests never depend on where the
  // test binary actually lives.
  LauncherInstallation checkInstallable() const override {
    if (refusal) throw LauncherUpdateException(*refusal);
    return {LauncherInstallation::Kind::folder, QStringLiteral("/opt/tessora-launcher"),
            QStringLiteral("bin/tessora-launcher")};
  }
  void apply(const tessora::LauncherUpdateToApply& update) const override {
    const QString& packageFile = update.packageFile;
    handedOver << update;
    applied << packageFile;
    QFile file(packageFile);
    // Reads the file at the moment of apply, so a test can confirm the finished file already held
    // the whole package. A file that cannot be opened is recorded as an empty array.
    appliedContent << (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
  }
};

QString sha256Hex(const QByteArray& data) {
  // toHex gives lower-case hex, so the "digest in upper case" row is the only one that sends a
  // digest in capitals.
  return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// 200 * 1024 = 204800 bytes. The size checks, the progress byte counts and the size-mismatch
// message are all compared against this number.
const QByteArray kPackage(200 * 1024, 'p');
// The manager asks this path because makeManager sets the /launcher base and the linux/x64
// platform.
const QByteArray kCurrentPath("/launcher/v1/launcher/current/linux/x64");
// The offer's download_url "/files/7/pkg.zip" resolves under the /launcher base to this path. The
// by-hand messages show the same URL.
const QByteArray kPackagePath("/launcher/files/7/pkg.zip");

// By default the file name is "../../evil.bin" and the update is mandatory. An empty signature is
// sent as an empty base64 string. size and sha256 go into the offer unchanged, so a row can send a
// wrong or zero size, or an empty digest.
QByteArray answer(const QString& version, qint64 size, const QString& sha256, bool mandatory = true,
                  const QString& fileName = QStringLiteral("../../evil.bin"), const QByteArray& signature = {}) {
  return QStringLiteral("{\"channel\":\"stable\",\"current_version\":\"%1\",\"update_available\":true,\"mandatory\":%2, \"artifact\":{\"file_name\":\"%3\",\"size\":%4,\"sha256\":\"%5\",\"download_url\":\"/files/7/pkg.zip\",\"signature\":\"%6\"}}")
      .arg(version, QString(mandatory ? "true" : "false"), fileName, QString::number(size), sha256,
           QString::fromLatin1(signature.toBase64()))
      .toUtf8();
}

// An Ed25519 key pair made for one test: the publisher's or an impostor's.
class SigningKey {
 public:
  // If keygen_init fails, no key is made and key_ stays null.
  SigningKey() {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                       &EVP_PKEY_CTX_free);
    EVP_PKEY* made = nullptr;
    if (EVP_PKEY_keygen_init(context.get()) == 1) EVP_PKEY_keygen(context.get(), &made);
    key_.reset(made);
  }
  QByteArray publicKey() const {
    // Raw Ed25519 public keys are 32 bytes. pinnedKeyText shows the manager accepts exactly that
    // length.
    QByteArray raw(32, Qt::Uninitialized);
    std::size_t length = std::size_t(raw.size());
    EVP_PKEY_get_raw_public_key(key_.get(), reinterpret_cast<unsigned char*>(raw.data()), &length);
    return raw;
  }
  // Ed25519 signs the whole message in one pass, so no digest is named in DigestSignInit. The
  // signature is always 64 bytes.
  QByteArray sign(const QByteArray& message) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    QByteArray signature(64, Qt::Uninitialized);
    std::size_t length = std::size_t(signature.size());
    EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get());
    EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                   reinterpret_cast<const unsigned char*>(message.constData()), std::size_t(message.size()));
    return signature;
  }

 private:
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_{nullptr, &EVP_PKEY_free};
};

// The statement the service signs for an offer of `version` with the test package.
QByteArray statementOf(const QString& version, const QString& sha256, bool mandatory = true) {
  // Fills the same file name and size that answer serves, so a signed statement differs from the
  // served offer only in the version or digest a row changes.
  LauncherUpdateInfo info;
  info.currentVersion = version;
  info.mandatory = mandatory;
  tessora::LauncherUpdatePackage package;
  package.fileName = QStringLiteral("../../evil.bin");
  package.size = kPackage.size();
  package.sha256 = sha256;
  info.package = package;
  // The platform must match the one makeManager gives the manager, or the statement would describe
  // a different offer.
  return tessora::launcherUpdateStatement(info, RuntimePlatform{"linux", "x64"});
}

}  // namespace

class LauncherUpdateManagerTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<LocalHttpServer> server_;
  std::shared_ptr<LauncherDataStore> store_;
  std::shared_ptr<RecordingSelfUpdater> updater_;
  // tasks_ and announced_ are filled only by the callbacks in check and are emptied by init before
  // each slot.
  QList<DownloadTask> tasks_;
  QList<LauncherUpdateInfo> announced_;

  // No publisher key unless the test pins one: the other behaviours do not depend on it.
  std::unique_ptr<LauncherUpdateManager> makeManager(bool installs = true, QByteArray trustedKey = {}) {
    LauncherUpdateManager::Options options;
    options.baseUrl = server_->url("/launcher");
    options.currentVersion = QStringLiteral("1.2.0+5");
    options.installsUpdates = installs;
    options.trustedKey = std::move(trustedKey);
    return std::make_unique<LauncherUpdateManager>(store_, updater_, RuntimePlatform{"linux", "x64"}, options);
  }

  QCoro::Task<void> check(LauncherUpdateManager& manager) {
    // Every DownloadTask update and every announced offer is appended in the order the manager
    // reports it.
    return manager.checkDownloadAndInstall([this](const DownloadTask& task) { tasks_ << task; },
                                           [this](const LauncherUpdateInfo& info) { announced_ << info; },
                                           AppStrings(u"en"));
  }

  // The package lands under the updates folder as channel/version/os/arch, and keeps only the last
  // part of "../../evil.bin".
  QString storedPackage() const { return store_->launcherUpdatesDirectory() + "/stable/1.3.0/linux/x64/evil.bin"; }

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    server_ = std::make_unique<LocalHttpServer>();
    store_ = std::make_shared<LauncherDataStore>(dir_->filePath("data"));
    updater_ = std::make_shared<RecordingSelfUpdater>();
    tasks_.clear();
    announced_.clear();
    // Default package reply. Tests that need a cut or failing download replace it.
    server_->reply("GET", kPackagePath, ServerReply::bytes(kPackage));
  }

  // Happy path: the offer names the right size and digest, and no key is pinned.
  void installsAVerifiedUpdate() {
    server_->reply("GET", kCurrentPath, ServerReply::json(answer("1.3.0", kPackage.size(), sha256Hex(kPackage))));
    auto manager = makeManager();
    runTask(check(*manager));

    QCOMPARE(server_->requests(kCurrentPath).at(0).queryValue("version"), QString("1.2.0+5"));
    QCOMPARE(announced_.size(), 1);
    QVERIFY(announced_.at(0).mandatory);
    QCOMPARE(updater_->applied, QStringList{storedPackage()});
    QCOMPARE(updater_->appliedContent.at(0), kPackage);
    QCOMPARE(updater_->handedOver.at(0).version, QString("1.3.0"));
    // The failed-versions file handed to the updater is the same one derived from the store root,
    // which versionThatFailedBeforeIsNotInstalledAgain writes to.
    QCOMPARE(updater_->handedOver.at(0).failedVersionsFile,
             tessora::failedLauncherUpdatesFile(store_->rootDirectory()));
    QVERIFY(!QFile::exists(storedPackage() + ".part"));

    // At least one queued, one downloading, one verifying and one complete update.
    QVERIFY(tasks_.size() >= 4);
    for (const DownloadTask& task : tasks_) {
      QCOMPARE(task.id, QString("launcher-update"));
      QCOMPARE(task.title, QString("Launcher update"));
      QCOMPARE(task.version, QString("1.3.0"));
    }
    QCOMPARE(tasks_.first().status, DownloadStatus::queued);
    QCOMPARE(tasks_.first().remainingLabel, QString("Waiting"));
    // The last three updates are the final downloading step, verifying and complete, so size() - 3
    // is the last chunk report.
    const DownloadTask& lastChunk = tasks_.at(tasks_.size() - 3);
    QCOMPARE(lastChunk.status, DownloadStatus::downloading);
    QCOMPARE(lastChunk.bytesDownloaded, kPackage.size());
    QCOMPARE(lastChunk.totalBytes, kPackage.size());
    QCOMPARE(lastChunk.progress, 1.0);
    const DownloadTask& verifying = tasks_.at(tasks_.size() - 2);
    QCOMPARE(verifying.status, DownloadStatus::verifying);
    QCOMPARE(verifying.remainingLabel, QString("Verifying"));
    // While verifying, progress holds at 0.98 and the speed reads zero. Only completion reaches
    // 1.0.
    QCOMPARE(verifying.progress, 0.98);
    QCOMPARE(verifying.speedLabel, QString("0 MB/s"));
    const DownloadTask& complete = tasks_.last();
    QCOMPARE(complete.status, DownloadStatus::complete);
    QCOMPARE(complete.remainingLabel, QString("Installing update"));
    QCOMPARE(complete.progress, 1.0);
    QCOMPARE(complete.bytesDownloaded, kPackage.size());
    QCOMPARE(complete.totalBytes, kPackage.size());
  }

  // Each row must end the run before any announcement, progress task or package request.
  void nothingToInstall_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("no update") << QByteArray("{\"current_version\":\"1.3.0\",\"update_available\":false, \"artifact\":{\"download_url\":\"/files/7/pkg.zip\"}}");
    QTest::newRow("no package") << QByteArray("{\"current_version\":\"1.3.0\",\"update_available\":true}");
    // The offered 1.2.0 has the same numbers as the running 1.2.0+5 but no build, so it is not
    // taken as newer.
    QTest::newRow("same numbers, lower build") << answer("1.2.0", 1, "x");
    QTest::newRow("older") << answer("1.1.9", 1, "x");
    // An offered version that does not parse is treated as nothing to install, not as an error.
    QTest::newRow("unparsable version") << answer("v1.3", 1, "x");
  }

  void nothingToInstall() {
    QFETCH(QByteArray, json);
    server_->reply("GET", kCurrentPath, ServerReply::json(json));
    auto manager = makeManager();
    runTask(check(*manager));
    QVERIFY(announced_.isEmpty());
    QVERIFY(tasks_.isEmpty());
    QCOMPARE(server_->requestCount(kPackagePath), 0);
    QVERIFY(updater_->applied.isEmpty());
  }

  void verification_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("sha256");
    QTest::addColumn<QString>("error");
    const QString right = sha256Hex(kPackage);
    // An empty error column means the row is expected to install.
    QTest::newRow("wrong digest") << qint64(kPackage.size()) << QString(64, 'a') << "Launcher update checksum mismatch.";
    // Accepted, so digests are compared without regard to case.
    QTest::newRow("digest in upper case") << qint64(kPackage.size()) << right.toUpper() << "";
    QTest::newRow("no digest") << qint64(kPackage.size()) << "" << "Launcher update checksum mismatch.";
    // The message gives the downloaded size first, then the offered one: 204800 != 204801.
    QTest::newRow("wrong size") << qint64(kPackage.size() + 1) << right
                                << QString("Launcher update size mismatch: %1 != %2.")
                                       .arg(kPackage.size())
                                       .arg(kPackage.size() + 1);
    // An offered size of 0 skips the size check, but the digest is still checked, as the next row
    // shows.
    QTest::newRow("unknown size, right digest") << qint64(0) << right << "";
    QTest::newRow("unknown size, wrong digest") << qint64(0) << QString(64, 'a') << "Launcher update checksum mismatch.";
  }

  void verification() {
    QFETCH(qint64, size);
    QFETCH(QString, sha256);
    QFETCH(QString, error);
    server_->reply("GET", kCurrentPath, ServerReply::json(answer("1.3.0", size, sha256)));
    auto manager = makeManager();
    if (error.isEmpty()) {
      runTask(check(*manager));
      QCOMPARE(updater_->applied, QStringList{storedPackage()});
      return;
    }
    const auto failure = expectThrow<LauncherUpdateException>(check(*manager));
    QCOMPARE(failure.message(), error);
    QVERIFY(updater_->applied.isEmpty());
    QVERIFY(QFile::exists(storedPackage()));  // kept; the next run downloads it again over it
    // The failure comes after the verifying update has been reported, so the download itself
    // completed.
    QCOMPARE(tasks_.last().status, DownloadStatus::verifying);
  }

  void failedDownloadLeavesNoPartFile() {
    server_->reply("GET", kCurrentPath, ServerReply::json(answer("1.3.0", kPackage.size(), sha256Hex(kPackage))));
    ServerReply cut = ServerReply::bytes(kPackage);
    // The connection drops after 1000 of the 204800 bytes.
    cut.closeAfterBytes = 1000;
    server_->reply("GET", kPackagePath, cut);
    auto manager = makeManager();
    expectThrow<LauncherUpdateException>(check(*manager));
    QVERIFY(!QFile::exists(storedPackage() + ".part"));
    QVERIFY(!QFile::exists(storedPackage()));

    // The same manager is reused, which shows a failed run does not stop a later call from running
    // again.
    server_->reply("GET", kPackagePath, ServerReply::withStatus(404));
    const auto error = expectThrow<LauncherUpdateException>(check(*manager));
    QCOMPARE(error.message(), QString("Launcher update backend returned HTTP 404."));
    QVERIFY(!QFile::exists(storedPackage() + ".part"));
    QVERIFY(updater_->applied.isEmpty());
  }

  // Both tasks exist before either runs. The second shares the first run, so there is one request
  // of each kind, one install and one announcement.
  void callersDuringARunShareIt() {
    server_->reply("GET", kCurrentPath, ServerReply::json(answer("1.3.0", kPackage.size(), sha256Hex(kPackage))));
    auto manager = makeManager();
    auto first = check(*manager);
    auto second = check(*manager);
    runTask(std::move(first));
    runTask(std::move(second));
    QCOMPARE(server_->requestCount(kCurrentPath), 1);
    QCOMPARE(server_->requestCount(kPackagePath), 1);
    QCOMPARE(updater_->applied.size(), 1);
    QCOMPARE(announced_.size(), 1);
  }

  void processThatDoesNotInstallOnlyAnnounces() {
    server_->reply("GET", kCurrentPath, ServerReply::json(answer("1.3.0", kPackage.size(), sha256Hex(kPackage))));
    // installsUpdates false: the offer is announced, but nothing is downloaded or handed to the
    // updater.
    auto manager = makeManager(/*installs=*/false);
    runTask(check(*manager));
    QCOMPARE(announced_.size(), 1);
    QVERIFY(tasks_.isEmpty());
    QCOMPARE(server_->requestCount(kPackagePath), 0);
    QVERIFY(updater_->applied.isEmpty());
  }

  void unrecognisedInstallationDownloadsNothing() {
    server_->reply("GET", kCurrentPath, ServerReply::json(answer("1.3.0", kPackage.size(), sha256Hex(kPackage))));
    // checkInstallable is asked before any download, and its text is appended to the by-hand
    // message.
    updater_->refusal = QStringLiteral("The launcher cannot update itself: no installation folder.");
    auto manager = makeManager();
    const auto error = expectThrow<LauncherUpdateException>(check(*manager));
    // The user learns that this installation must be updated by hand, and where the update is.
    QCOMPARE(error.message(), "The launcher must be updated by hand: download version 1.3.0 from " +
                                  server_->url("/launcher/files/7/pkg.zip").toString() + ". " + *updater_->refusal);
    QCOMPARE(announced_.size(), 1);  // a mandatory update still blocks game launches
    // The refusal stops the run before the package is requested.
    QCOMPARE(server_->requestCount(kPackagePath), 0);
  }

  void versionThatFailedBeforeIsNotInstalledAgain() {
    server_->reply("GET", kCurrentPath, ServerReply::json(answer("1.3.0", kPackage.size(), sha256Hex(kPackage))));
    // The list holds one version per line. 1.3.0 is on it here, so that offer is refused with the
    // by-hand message.
    const QString failures = tessora::failedLauncherUpdatesFile(store_->rootDirectory());
    // The store root must exist before the file can be written.
    QVERIFY(QDir().mkpath(store_->rootDirectory()));
    QFile file(failures);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("1.2.9\n1.3.0\n");
    file.close();
    QCOMPARE(tessora::failedLauncherUpdateVersions(failures), (QStringList{"1.2.9", "1.3.0"}));

    auto manager = makeManager();
    const auto error = expectThrow<LauncherUpdateException>(check(*manager));
    QCOMPARE(error.message(), "The launcher must be updated by hand: download version 1.3.0 from " +
                                  server_->url("/launcher/files/7/pkg.zip").toString() +
                                  ". Launcher update 1.3.0 failed to install before and is not installed again "
                                  "automatically.");
    QCOMPARE(server_->requestCount(kPackagePath), 0);
    QVERIFY(updater_->applied.isEmpty());

    // A newer version than the one that failed is installed as usual.
    server_->reply("GET", kCurrentPath, ServerReply::json(answer("1.3.1", kPackage.size(), sha256Hex(kPackage))));
    // 1.3.1 is not on the list, so the same manager installs it.
    runTask(check(*manager));
    QCOMPARE(updater_->applied.size(), 1);
  }

  // Only the publisher's signature over the statement of 1.3.0 with the served digest leads to an
  // install. Every other row must fail before the download.
  void signatureUnderThePinnedKey_data() {
    QTest::addColumn<QString>("signedVersion");  // the version the signed statement names
    QTest::addColumn<QString>("signedDigest");
    QTest::addColumn<bool>("byPublisher");
    QTest::addColumn<bool>("sendSignature");
    QTest::addColumn<bool>("installed");
    const QString digest = sha256Hex(kPackage);
    const QString otherDigest = sha256Hex("another package");
    QTest::newRow("signed by the publisher") << "1.3.0" << digest << true << true << true;
    QTest::newRow("no signature") << "1.3.0" << digest << true << false << false;
    QTest::newRow("signed by another key") << "1.3.0" << digest << false << true << false;
    QTest::newRow("signature of another version") << "1.2.9" << digest << true << true << false;
    QTest::newRow("signature of another package") << "1.3.0" << otherDigest << true << true << false;
  }
  void signatureUnderThePinnedKey() {
    QFETCH(QString, signedVersion);
    QFETCH(QString, signedDigest);
    QFETCH(bool, byPublisher);
    QFETCH(bool, sendSignature);
    QFETCH(bool, installed);
    const SigningKey publisher;
    const SigningKey impostor;
    const QByteArray signature =
        sendSignature ? (byPublisher ? publisher : impostor).sign(statementOf(signedVersion, signedDigest)) : QByteArray();
    server_->reply("GET", kCurrentPath,
                   ServerReply::json(answer("1.3.0", kPackage.size(), sha256Hex(kPackage), true,
                                            QStringLiteral("../../evil.bin"), signature)));
    // Only the publisher's key is pinned, so the impostor's signature must be rejected.
    auto manager = makeManager(true, publisher.publicKey());
    if (installed) {
      runTask(check(*manager));
      QCOMPARE(updater_->applied, QStringList{storedPackage()});
      return;
    }
    const auto error = expectThrow<LauncherUpdateException>(check(*manager));
    // A bad or missing signature is reported with its own error code and stops the run before the
    // package is requested.
    QCOMPARE(error.code(), tessora::LauncherUpdateError::signatureInvalid);
    QCOMPARE(server_->requestCount(kPackagePath), 0);
    QVERIFY(updater_->applied.isEmpty());
  }

  void pinnedKeyText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    // Empty text pins no key and does not throw. Other text must be base64 that decodes to exactly
    // 32 bytes.
    QTest::newRow("empty: none pinned") << "" << true;
    QTest::newRow("32 bytes") << QString::fromLatin1(QByteArray(32, 'k').toBase64()) << true;
    QTest::newRow("31 bytes") << QString::fromLatin1(QByteArray(31, 'k').toBase64()) << false;
    QTest::newRow("not base64") << "not a key!" << false;
  }
  void pinnedKeyText() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    bool threw = false;
    try {
      tessora::pinnedUpdateKey(text);
    } catch (const std::invalid_argument&) {
      threw = true;
    }
    QCOMPARE(threw, !valid);
  }

  // Once an update is installed, its version is recorded as the highest this installation
  // accepted.
  void olderVersionThanOneAcceptedIsNotInstalled() {
    server_->reply("GET", kCurrentPath, ServerReply::json(answer("1.3.0", kPackage.size(), sha256Hex(kPackage))));
    auto manager = makeManager();
    runTask(check(*manager));
    QCOMPARE(updater_->applied.size(), 1);
    const QString highest = tessora::launcherUpdateHighestVersionFile(store_->rootDirectory());
    QCOMPARE(tessora::acceptedLauncherUpdateVersion(highest), QString("1.3.0"));

    // Still newer than the running launcher, but older than what this installation took before.
    server_->reply("GET", kCurrentPath, ServerReply::json(answer("1.2.5", kPackage.size(), sha256Hex(kPackage))));
    // 1.2.5 is newer than the running 1.2.0+5, but it is refused because it is below the recorded
    // 1.3.0.
    const auto error = expectThrow<LauncherUpdateException>(check(*manager));
    QCOMPARE(error.code(), tessora::LauncherUpdateError::olderThanAccepted);
    // The count stays at the first run's single request, so the refused offer was never
    // downloaded.
    QCOMPARE(server_->requestCount(kPackagePath), 1);
    QCOMPARE(updater_->applied.size(), 1);
    // The refusal leaves the recorded highest version as it was.
    QCOMPARE(tessora::acceptedLauncherUpdateVersion(highest), QString("1.3.0"));
  }

  void versionText() {
    // The build is trimmed and joined to the version with "+". A blank build leaves the version
    // alone.
    QCOMPARE(tessora::launcherVersionText("1.2.0", " 5 "), QString("1.2.0+5"));
    QCOMPARE(tessora::launcherVersionText("1.2.0", "  "), QString("1.2.0"));
  }
};

// Runs the slots without a GUI application object.
QTEST_GUILESS_MAIN(LauncherUpdateManagerTest)
#include "test_launcher_update_manager.moc"
