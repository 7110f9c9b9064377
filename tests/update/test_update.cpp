// Self-update: version comparison, the update description from the local back office, the signed bundle
// (valid, corrupt, missing, wrong key, signed for another version, no key in the build), the capped download,
// and the switch script against a temporary install with a stand-in running process.
#include <QtTest>
#include "core/json.h"
#include <QCoroTask>
#include <QProcess>
#include <QTemporaryDir>

#include "support/local_back_office.h"
#include "support/wait_task.h"
#include "utils/app_constants.h"
#include "utils/app_paths.h"
#include "utils/auto_update_functions/auto_update_methods.h"
#include "utils/environment.h"
#include "utils/network_http/network_http.h"
#include "core/task.h"

#include <openssl/evp.h>

#include <sys/stat.h>

// Lets Json serve as a QTest data column type.
Q_DECLARE_METATYPE(Json)

using namespace AutoUpdate;

namespace {

// An Ed25519 key pair made for the test.
struct TestKey {
  // Null if key generation failed; initTestCase refuses to run with a null key.
  std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY *)> key{nullptr, EVP_PKEY_free};

  // Each TestKey makes a new pair, so TestKey() in refusedBundles signs with a key the build does
  // not know.
  TestKey() {
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY *made = nullptr;
    // Keygen runs only if the context exists and init succeeded; otherwise made stays null.
    if (ctx && EVP_PKEY_keygen_init(ctx) == 1) EVP_PKEY_keygen(ctx, &made);
    // Freed on every path; EVP_PKEY_CTX_free accepts null.
    EVP_PKEY_CTX_free(ctx);
    key.reset(made);
  }
  // The raw 32-byte Ed25519 public key, as the update settings take it; empty on failure.
  QByteArray publicKey() const {
    unsigned char raw[32];
    size_t len = sizeof raw;
    if (!key || EVP_PKEY_get_raw_public_key(key.get(), raw, &len) != 1) return {};
    return QByteArray(reinterpret_cast<const char *>(raw), qsizetype(len));
  }
  // Ed25519 signs the whole message in one EVP_DigestSign call with no digest named; the signature
  // is 64 bytes, and empty is returned on any failure.
  QByteArray sign(const QByteArray &message) const {
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX *)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    unsigned char sig[64];
    size_t len = sizeof sig;
    if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return {};
    if (EVP_DigestSign(ctx.get(), sig, &len, reinterpret_cast<const unsigned char *>(message.constData()),
                       size_t(message.size())) != 1)
      return {};
    return QByteArray(reinterpret_cast<const char *>(sig), qsizetype(len));
  }
};

// Creates parent folders first; false on open failure or a short write. Permissions are set only
// when some are given, after the file is closed.
bool writeFile(const QString &path, const QByteArray &bytes, QFile::Permissions perms = {}) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) return false;
  f.close();
  if (perms) f.setPermissions(perms);
  return true;
}

QByteArray readFile(const QString &path) {
  QFile f(path);
  // A missing file and an empty file both give an empty array.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A bundle (uncompressed ustar, text only) with the program and data/.
QByteArray makeBundle(const QString &workDir, const QByteArray &programText, const QStringList &extra = {}) {
  // The old source tree is removed, so each bundle holds only this call's files.
  const QString src = QDir(workDir).filePath("bundle_src");
  QDir(src).removeRecursively();
  // The program is executable by its owner so the install keeps it runnable.
  writeFile(src + "/veltora_pos", programText, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  writeFile(src + "/data/app_assets/env/.env", "APP_NAME=Veltora\n");
  // ustar with owner and group 0 given numerically, so the archive does not carry the test user's
  // names or ids.
  QStringList args{"--format=ustar", "--owner=0", "--group=0", "--numeric-owner", "-cf",
                   QDir(workDir).filePath("bundle.tar"), "-C", src, "veltora_pos", "data"};
  // Further tar arguments go after the members, e.g. more paths to include.
  args += extra;
  // An empty result tells the caller tar failed.
  if (QProcess::execute("tar", args) != 0) return {};
  return readFile(QDir(workDir).filePath("bundle.tar"));
}

// A temporary install: <root>/versions/1.5.0 and <root>/current pointing at it.
QString makeInstall(const QString &root) {
  // The installed 1.5.0 has a program that just exits 0 and an empty data folder.
  QDir().mkpath(root + "/versions/1.5.0/data");
  writeFile(root + "/versions/1.5.0/veltora_pos", "#!/bin/sh\nexit 0\n",
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // current is a symbolic link to the version folder; the switch script repoints it.
  QFile::link(root + "/versions/1.5.0", root + "/current");
  return root;
}

// An absolute target, or empty if the path is not a link.
QString linkTarget(const QString &link) { return QFileInfo(link).symLinkTarget(); }

} // namespace

class TestUpdate : public QObject {
  Q_OBJECT

private:
  LocalBackOffice m_office;
  std::unique_ptr<QTemporaryDir> m_dir;
  TestKey m_key;
  // The last launcher call as program followed by its arguments; empty means the launcher was
  // never called.
  QStringList m_launches;
  // Located from POS_SOURCE_DIR; the suite stops if the file is missing.
  QString m_script;

  // Always https on the UPDATE route's port.
  QString downloadUrl(const QString &path) const {
    return QString("https://127.0.0.1:%1%2").arg(m_office.port("UPDATE")).arg(path);
  }
  // Publishes `bundle` as `version`, with `signature` (omitted when null) in the description.
  void publish(const QString &version, const QByteArray &bundle, const std::optional<QByteArray> &signature,
               const QString &signatureText = QString()) {
    // The description always points the download at /downloads/bundle.tar.
    Json description{{"version", version.toStdString()}, {"url", downloadUrl("/downloads/bundle.tar").toStdString()}};
    // Sent base64-encoded; when signatureText is given it replaces this with that literal text.
    if (signature) description["signature"] = signature->toBase64().toStdString();
    if (!signatureText.isEmpty()) description["signature"] = signatureText.toStdString();
    m_office.setOverride("UPDATE", "GET", "/update.json", {.json = description});
    // The bundle is served as raw bytes, not as JSON.
    m_office.setOverride("UPDATE", "GET", "/downloads/bundle.tar",
                         {.raw = bundle, .contentType = "application/octet-stream"});
  }
  QString installRootPath() const { return m_dir->filePath("install"); }
  // The fixed name the update code downloads to, whatever the URL's file name.
  QString downloaded() const { return m_dir->filePath("downloads/veltora_pos.tar"); }

private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(m_office.start(), qPrintable(m_office.errorString()));
    m_office.applyEnvironment();
    QVERIFY(m_key.key);
    m_script = qEnvironmentVariable("POS_SOURCE_DIR") + "/assets/update/switch_version.sh";
    QVERIFY(QFileInfo::exists(m_script));
  }

  void init() {
    // Each case gets a fresh folder, a known installed version, this suite's public key and a new
    // 1.5.0 install.
    m_dir = std::make_unique<QTemporaryDir>();
    setAppDocumentsDir(m_dir->path());
    m_office.clearOverrides();
    m_office.clearJournal();
    resetSettings();
    settings().currentVersion = [] { return QStringLiteral("1.5.0"); };
    // Bundles signed with m_key verify unless a case changes the key or the signature.
    settings().publicKey = m_key.publicKey();
    settings().publicKeySet = true;
    settings().downloadDir = m_dir->filePath("downloads");
    settings().installRoot = makeInstall(installRootPath());
    settings().switchScript = m_script;
    m_launches.clear();
    // Records the command instead of starting it, so no script runs in most cases.
    settings().launcher = [this](const QString &program, const QStringList &args) {
      m_launches = QStringList{program} + args;
      return true;
    };
  }

  void cleanupTestCase() {
    resetSettings();
    setAppDocumentsDir(QString());
  }

  // ---- version comparison

  void compareVersions_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("expected");
    QTest::newRow("same") << "1.5.0" << "1.5.0" << 0;
    QTest::newRow("missing part counts as 0") << "1.5" << "1.5.0" << 0;
    QTest::newRow("patch newer") << "1.5.1" << "1.5.0" << 1;
    QTest::newRow("patch older") << "1.5.0" << "1.5.1" << -1;
    // Parts compare as numbers: 10 is greater than 9, though "1.10" sorts before "1.9" as text.
    QTest::newRow("numeric not textual") << "1.10.0" << "1.9.9" << 1;
    QTest::newRow("pre-release part dropped") << "2.0.0-beta" << "1.5.0" << 1;
    QTest::newRow("build part dropped") << "1.5.0+12" << "1.5.0" << 0;
    // The middle part "0+12" is dropped, leaving 1 and 3, which equals 1.3.
    QTest::newRow("part with plus dropped") << "1.0+12.3" << "1.3" << 0;
    QTest::newRow("null version") << "null" << "1.5.0" << -1;
    QTest::newRow("empty vs zero") << "" << "0.0" << 0;
    QTest::newRow("longer and newer") << "1.5.0.1" << "1.5" << 1;
    QTest::newRow("major wins") << "2" << "1.99.99" << 1;
  }
  // Each row is checked both ways, so the table also asserts that swapping the arguments flips the
  // sign.
  void compareVersions() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, expected);
    QCOMPARE(AutoUpdate::compareVersions(a, b), expected);
    QCOMPARE(AutoUpdate::compareVersions(b, a), -expected);
  }

  // ---- the update description

  void descriptionFromTheBackOffice() {
    // Without an override the back office describes version 1.5.0.
    const Json d = waitOrThrow(fetchLatestVersion());
    QCOMPARE(json::str(d, "version"), QStringLiteral("1.5.0"));
    QVERIFY(json::str(d, "url").startsWith(downloadUrl("/downloads/")));
    const Json calls = m_office.journal("UPDATE");
    QCOMPARE(calls.size(), size_t(1));
    QVERIFY(LocalBackOffice::header(calls[0], "authorization").isNull()); // plain client, no session headers
  }

  void updateAvailability_data() {
    QTest::addColumn<QString>("installed");
    QTest::addColumn<Json>("description");
    QTest::addColumn<bool>("available");
    QTest::newRow("same version") << "1.5.0" << Json{{"version", "1.5.0"}} << false;
    QTest::newRow("shorter same") << "1.5.0" << Json{{"version", "1.5"}} << false;
    QTest::newRow("newer patch") << "1.5.0" << Json{{"version", "1.5.1"}} << true;
    QTest::newRow("beta of 2.0") << "1.5.0" << Json{{"version", "2.0.0-beta"}} << true;
    QTest::newRow("1.10 after 1.9.9") << "1.9.9" << Json{{"version", "1.10.0"}} << true;
    QTest::newRow("older") << "1.5.0" << Json{{"version", "1.4.9"}} << false;
    // A description without a version offers no update.
    QTest::newRow("no version key") << "1.5.0" << Json{{"url", "https://127.0.0.1/x"}} << false;
    // A numeric version 2 compares as 2, newer than 1.5.0.
    QTest::newRow("numeric version") << "1.5.0" << Json{{"version", 2}} << true;
  }
  void updateAvailability() {
    QFETCH(QString, installed);
    QFETCH(Json, description);
    QFETCH(bool, available);
    // Captured by value, so the lambda keeps the row's version after this case ends.
    settings().currentVersion = [installed] { return installed; };
    m_office.setOverride("UPDATE", "GET", "/update.json", {.json = description});
    QCOMPARE(waitOrThrow(isUpdateAvailable()), available);
  }

  void descriptionFailures_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("message");
    QTest::newRow("404") << 404 << QByteArray("not here") << "Failed to fetch version information: 404";
    QTest::newRow("500") << 500 << QByteArray("{}") << "Failed to fetch version information: 500";
    QTest::newRow("not JSON") << 200 << QByteArray("<html>update</html>") << "not a JSON object";
    QTest::newRow("JSON but not an object") << 200 << QByteArray("[\"1.6.0\"]") << "not a JSON object";
  }
  void descriptionFailures() {
    QFETCH(int, status);
    QFETCH(QByteArray, raw);
    QFETCH(QString, message);
    m_office.setOverride("UPDATE", "GET", "/update.json", {.status = status, .raw = raw});
    // The check itself throws UpdateError with a message naming the cause.
    try {
      waitOrThrow(isUpdateAvailable());
      QFAIL("the check should fail");
    } catch (const UpdateError &e) {
      QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
    // The dialog's run ends as a failure, not as an update.
    QCOMPARE(waitOrThrow(runUpdate()), UpdateOutcome::Failed);
    // The failed run never reaches the launcher.
    QVERIFY(m_launches.isEmpty());
  }

  void descriptionWithoutAddress() {
    // An empty update address; resetForTests makes the constants read it again.
    Environment::loadFromMap({{"APP_UPDATE_JSON", ""}});
    ApiAppConstants::resetForTests();
    QVERIFY_THROWS_EXCEPTION(UpdateError, waitOrThrow(fetchLatestVersion()));
    // Puts the office's address back for later cases.
    m_office.applyEnvironment();
  }

  // An update step the back office holds ends when the transport closes: its reply is aborted and its manager
  // deleted, and the step resumes with an error instead of waiting for ever.
  void aHeldStepEndsAtTheTransportsClose() {
    // The office keeps this request open without answering.
    RouteOverride held;
    held.hold = true;
    m_office.setOverride("UPDATE", "GET", "/update.json", held);
    auto outcome = std::make_shared<QString>();
    // Runs detached; the shared string outlives this call and receives either result.
    startTask([](std::shared_ptr<QString> out) -> QCoro::Task<void> {
      try {
        co_await fetchLatestVersion();
        *out = QStringLiteral("answered");
      } catch (const UpdateError &e) {
        *out = QString::fromUtf8(e.what());
      }
    }(outcome), "an update step held by the back office");
    // Waits until the request is actually held, so close() happens while it is in flight.
    QTRY_COMPARE(m_office.heldReplies(), 1);
    // Returns true within 30 seconds once pending requests have ended.
    QVERIFY(NetworkHttp::close(std::chrono::seconds(30)));
    // The held step has already resumed with its error by the time close() returns.
    QVERIFY2(outcome->startsWith(QStringLiteral("Failed to fetch version information")), qPrintable(*outcome));
    // Reopened, the hold released and the override cleared, so the next fetch gets the default
    // description.
    NetworkHttp::reopen();
    m_office.releaseHeld();
    m_office.clearOverrides();
    QCOMPARE(json::str(waitOrThrow(fetchLatestVersion()), "version"), QStringLiteral("1.5.0"));
  }

  // ---- signed bundles

  void signedBundleIsInstalled() {
    const QByteArray bundle = makeBundle(m_dir->path(), "#!/bin/sh\nexit 0\n");
    QVERIFY(!bundle.isEmpty());
    // The signed message joins the version and the bundle's SHA-256, so the signature is tied to
    // both.
    publish("1.6.0", bundle, m_key.sign(updateSignatureMessage("1.6.0", QCryptographicHash::hash(bundle, QCryptographicHash::Sha256))));

    // Started means the bundle is unpacked and the switch script launched; the launcher here only
    // records.
    QCOMPARE(waitOrThrow(runUpdate()), UpdateOutcome::Started);
    const QString newDir = installRootPath() + "/versions/1.6.0";
    QVERIFY(QFileInfo(newDir + "/veltora_pos").isExecutable());
    QVERIFY(QFileInfo(newDir + "/data/app_assets/env/.env").isFile());
    // The switch script is started with its paths as arguments; the switch itself is the script's.
    QCOMPARE(m_launches.value(0), QStringLiteral("/bin/sh"));
    QCOMPARE(m_launches.value(1), m_script);
    QCOMPARE(m_launches.value(2), installRootPath() + "/current");
    QCOMPARE(m_launches.value(3), newDir);
    QCOMPARE(m_launches.value(4), QString::number(QCoreApplication::applicationPid()));
    QCOMPARE(m_launches.value(7), downloaded());
    // The link is unchanged, since the recording launcher runs no script.
    QCOMPARE(linkTarget(installRootPath() + "/current"), installRootPath() + "/versions/1.5.0");
    // The download stays for the script, in a folder only this user can enter.
    QVERIFY(QFileInfo::exists(downloaded()));
    const QFile::Permissions perms = QFileInfo(m_dir->filePath("downloads")).permissions();
    // The downloads folder has no read or enter rights for group or others.
    QVERIFY(!(perms & (QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther)));
    QVERIFY(!(QFileInfo(downloaded()).permissions() & (QFile::ReadGroup | QFile::ReadOther)));
  }

  void refusedBundles_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("corrupt") << "corrupt";
    QTest::newRow("missing signature") << "missing";
    QTest::newRow("signature not base64") << "garbage";
    QTest::newRow("wrong key") << "wrongKey";
    QTest::newRow("signed for another version") << "otherVersion";
    QTest::newRow("no key in the build") << "noKey";
  }
  void refusedBundles() {
    QFETCH(QString, fault);
    QByteArray bundle = makeBundle(m_dir->path(), "#!/bin/sh\nexit 0\n");
    QVERIFY(!bundle.isEmpty());
    const QByteArray digest = QCryptographicHash::hash(bundle, QCryptographicHash::Sha256);
    std::optional<QByteArray> signature = m_key.sign(updateSignatureMessage("1.6.0", digest));
    // Flips one byte after signing so the digest no longer matches; choosing between x and y
    // guarantees the byte changes.
    if (fault == "corrupt") bundle[bundle.size() / 3] = bundle[bundle.size() / 3] == 'x' ? 'y' : 'x';
    if (fault == "missing") signature.reset();
    // Signed with a fresh pair whose public key the build does not have.
    if (fault == "wrongKey") signature = TestKey().sign(updateSignatureMessage("1.6.0", digest));
    // Same bundle, but the signature names 1.5.9 while the description says 1.6.0.
    if (fault == "otherVersion") signature = m_key.sign(updateSignatureMessage("1.5.9", digest));
    // The key is emptied while publicKeySet stays true.
    if (fault == "noKey") settings().publicKey.clear();
    // garbage replaces the signature with text that is not base64.
    publish("1.6.0", bundle, signature, fault == "garbage" ? QStringLiteral("not*base64!") : QString());

    QCOMPARE(waitOrThrow(runUpdate()), UpdateOutcome::Failed);
    QVERIFY(m_launches.isEmpty());                                   // installer not called
    QVERIFY(!QFileInfo::exists(downloaded()));                       // download removed
    QVERIFY(!QFileInfo::exists(installRootPath() + "/versions/1.6.0"));
    // Hidden entries are listed too, so no leftover partial folder slips through.
    QCOMPARE(QDir(installRootPath() + "/versions").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"1.5.0"});
    QCOMPARE(linkTarget(installRootPath() + "/current"), installRootPath() + "/versions/1.5.0");
    // Without a key no request for a bundle reaches the office.
    if (fault == "noKey") // refused before anything is downloaded
      for (const auto &call : m_office.journal("UPDATE")) QVERIFY(!json::str(call, "path").startsWith("/downloads/"));
  }

  void verifyDirectly() {
    const QByteArray bundle = "bundle bytes";
    QVERIFY(writeFile(m_dir->filePath("b.tar"), bundle));
    const QByteArray digest = QCryptographicHash::hash(bundle, QCryptographicHash::Sha256);
    // The file's SHA-256 matches the one computed in memory.
    QCOMPARE(fileSha256(m_dir->filePath("b.tar")), digest);
    const QString sig = QString::fromLatin1(m_key.sign(updateSignatureMessage("2.0.0", digest)).toBase64());
    QString why;
    QVERIFY(verifyUpdateBundle(m_dir->filePath("b.tar"), "2.0.0", sig, m_key.publicKey(), &why));
    // The same signature fails for another version.
    QVERIFY(!verifyUpdateBundle(m_dir->filePath("b.tar"), "2.0.1", sig, m_key.publicKey(), &why));
    // An empty key is refused with a reason naming the missing publisher key.
    QVERIFY(!verifyUpdateBundle(m_dir->filePath("b.tar"), "2.0.0", sig, QByteArray(), &why));
    QVERIFY(why.contains("no publisher key"));
    QVERIFY(!verifyUpdateBundle(m_dir->filePath("b.tar"), "2.0.0", sig, QByteArray(32, '\0'), &why));
    // A file that does not exist fails verification.
    QVERIFY(!verifyUpdateBundle(m_dir->filePath("missing.tar"), "2.0.0", sig, m_key.publicKey(), &why));
  }

  // The publisher's tool makes a compressed bundle and a description that this build accepts and unpacks.
  void publisherTool() {
    // The publisher's tool from the source tree; POS_SOURCE_DIR must be set.
    const QString tool = qEnvironmentVariable("POS_SOURCE_DIR") + "/scripts/sign-update";
    const QString work = m_dir->filePath("publish");
    QVERIFY(writeFile(work + "/out/veltora_pos", "#!/bin/sh\nexit 0\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(writeFile(work + "/out/data/app_assets/env/.env", "APP_NAME=Veltora\n"));
    // openssl writes a fresh Ed25519 private key in PEM form.
    QCOMPARE(QProcess::execute("openssl", {"genpkey", "-algorithm", "ed25519", "-out", work + "/key.pem"}), 0);
    QProcess pub;
    pub.start(tool, {"--public-key", work + "/key.pem"});
    QVERIFY(pub.waitForFinished(20000));
    // The tool prints the public key as hex; decoded it must be the raw 32 bytes.
    const QByteArray publicKey = QByteArray::fromHex(pub.readAllStandardOutput().trimmed());
    QCOMPARE(publicKey.size(), 32);
    // Arguments: build folder, version, private key, base download address and destination folder.
    QCOMPARE(QProcess::execute(tool, {work + "/out", "1.7.0", work + "/key.pem", "https://updates.example/dl", work + "/dest"}), 0);

    const Json description = *json::parse(readFile(work + "/dest/update.json"));
    // The url joins the base address with a .tar.gz name carrying the version.
    QCOMPARE(json::str(description, "url"), QStringLiteral("https://updates.example/dl/veltora-pos-1.7.0.tar.gz"));
    const QString bundle = work + "/dest/veltora-pos-1.7.0.tar.gz";
    QString why;
    QVERIFY2(verifyUpdateBundle(bundle, json::str(description, "version"), json::str(description, "signature"), publicKey, &why),
             qPrintable(why));
    QVERIFY(!verifyUpdateBundle(bundle, "1.7.1", json::str(description, "signature"), publicKey, &why));

    // A compressed bundle unpacks like a plain one, whatever the download's file name.
    QVERIFY(QDir().mkpath(m_dir->filePath("downloads")));
    // Copied to the fixed download name ending in .tar, so unpacking cannot depend on the file
    // name.
    QVERIFY(QFile::copy(bundle, downloaded()));
    // installUpdate is called directly, without fetching or verifying.
    waitOrThrow([](QString path) -> QCoro::Task<bool> {
      co_await installUpdate(path, QStringLiteral("1.7.0"));
      co_return true;
    }(downloaded()));
    QVERIFY(QFileInfo(installRootPath() + "/versions/1.7.0/veltora_pos").isExecutable());
    // The launcher's fourth argument is the new version folder.
    QCOMPARE(m_launches.value(3), installRootPath() + "/versions/1.7.0");
  }

  void unsafeBundles_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("link out of the bundle") << "link";
    QTest::newRow("no program") << "noProgram";
    QTest::newRow("not an archive") << "notArchive";
  }
  void unsafeBundles() {
    QFETCH(QString, kind);
    QByteArray bundle;
    if (kind == "link") {
      const QString src = m_dir->filePath("bundle_src");
      // The first archive is discarded; the tree is archived again below with the added link.
      bundle = makeBundle(m_dir->path(), "#!/bin/sh\n");
      // A link from inside data to a folder outside the bundle.
      QVERIFY(QFile::link("/etc", src + "/data/escape"));
      QVERIFY(QProcess::execute("tar", {"--format=ustar", "-cf", m_dir->filePath("bundle.tar"), "-C", src,
                                        "veltora_pos", "data"}) == 0);
      bundle = readFile(m_dir->filePath("bundle.tar"));
    } else if (kind == "noProgram") {
      const QString src = m_dir->filePath("only_data");
      writeFile(src + "/data/a.txt", "a\n");
      // An archive holding only data and no program file.
      QVERIFY(QProcess::execute("tar", {"--format=ustar", "-cf", m_dir->filePath("bundle.tar"), "-C", src, "data"}) == 0);
      bundle = readFile(m_dir->filePath("bundle.tar"));
    } else {
      bundle = "this is not a tar archive\n";
    }
    QVERIFY(!bundle.isEmpty());
    // Correctly signed, so any refusal comes from the content alone.
    publish("1.6.0", bundle,
            m_key.sign(updateSignatureMessage("1.6.0", QCryptographicHash::hash(bundle, QCryptographicHash::Sha256))));
    QCOMPARE(waitOrThrow(runUpdate()), UpdateOutcome::Failed);
    QVERIFY(m_launches.isEmpty());
    QVERIFY(!QFileInfo::exists(downloaded()));
    QCOMPARE(QDir(installRootPath() + "/versions").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"1.5.0"});
  }

  void unsafeVersionName() {
    const QByteArray bundle = makeBundle(m_dir->path(), "#!/bin/sh\n");
    // Slashes and ".." in the name would place the version outside the versions folder; it is
    // correctly signed, so only the name check can refuse it.
    const QString version = "9.0/../../x";
    publish(version, bundle,
            m_key.sign(updateSignatureMessage(version, QCryptographicHash::hash(bundle, QCryptographicHash::Sha256))));
    QCOMPARE(waitOrThrow(runUpdate()), UpdateOutcome::Failed);
    QVERIFY(m_launches.isEmpty());
    // Names starting with a dot are refused; "-" and "+" in a name are accepted.
    QVERIFY(!isSafeVersionName("..1"));
    QVERIFY(!isSafeVersionName(".hidden"));
    QVERIFY(isSafeVersionName("2.0.0-beta+7"));
  }

  void notAVersionedInstall() {
    // No install root and a plain program file, so installRoot() finds no versioned layout.
    settings().installRoot.clear();
    settings().programPath = m_dir->filePath("plain/veltora_pos");
    writeFile(settings().programPath, "#!/bin/sh\n");
    QVERIFY(installRoot().isEmpty());
    const QByteArray bundle = makeBundle(m_dir->path(), "#!/bin/sh\n");
    publish("1.6.0", bundle,
            m_key.sign(updateSignatureMessage("1.6.0", QCryptographicHash::hash(bundle, QCryptographicHash::Sha256))));
    QCOMPARE(waitOrThrow(runUpdate()), UpdateOutcome::Failed);
    QVERIFY(m_launches.isEmpty());
    QVERIFY(!QFileInfo::exists(downloaded()));
  }

  // ---- the download

  void downloadFailures_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<QString>("message");
    QTest::newRow("404") << 404 << qint64(1 << 20) << "Failed to download update. Status Code: 404";
    // A 5000-byte body against a 100-byte cap.
    QTest::newRow("over the cap") << 200 << qint64(100) << "larger than 100 bytes";
  }
  void downloadFailures() {
    QFETCH(int, status);
    QFETCH(qint64, cap);
    QFETCH(QString, message);
    settings().maxDownloadBytes = cap;
    m_office.setOverride("UPDATE", "GET", "/downloads/big.tar", {.status = status, .raw = QByteArray(5000, 'a')});
    try {
      waitOrThrow(downloadUpdate(downloadUrl("/downloads/big.tar")));
      QFAIL("the download should fail");
    } catch (const UpdateError &e) {
      QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
    // A failed download leaves no file behind.
    QVERIFY(!QFileInfo::exists(downloaded()));
  }

  void downloadOnlyOverHttps() {
    QVERIFY_THROWS_EXCEPTION(UpdateError, waitOrThrow(downloadUpdate(QString("http://127.0.0.1:%1/x").arg(m_office.port("UPDATE")))));
    // Refused before any request reaches the office.
    QCOMPARE(m_office.journal("UPDATE").size(), size_t(0));
  }

  // ---- the switch script against a temporary install

  void switchScript_data() {
    // Run as the process the script is told to stop.
    QTest::addColumn<QString>("runningProgram"); // the stand-in's program
    QTest::addColumn<bool>("ignoresTerm");
    QTest::addColumn<bool>("switched");
    QTest::newRow("stops the terminal and switches") << "sleep" << false << true;
    QTest::newRow("terminal that does not stop: old version kept") << "sh" << true << false;
  }
  void switchScript() {
    QFETCH(QString, runningProgram);
    QFETCH(bool, ignoresTerm);
    QFETCH(bool, switched);
    const QString root = installRootPath();
    const QString marker = m_dir->filePath("started.txt");
    // The new program writes the path it was started by into the marker file.
    writeFile(root + "/versions/1.6.0/veltora_pos", "#!/bin/sh\necho \"$0\" > \"$POS_TEST_MARKER\"\n",
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(root + "/versions/1.6.0/data");
    // Only needs to exist; the script removes it after a successful switch.
    writeFile(downloaded(), "archive");

    QProcess running;
    if (ignoresTerm)
      running.start("sh", {"-c", "trap '' TERM; while :; do sleep 0.1; done"});
    else
      running.start("sleep", {"30"});
    QVERIFY(running.waitForStarted());
    // The running program's real path, read from /proc, for the script to match against.
    const QString exe = QFileInfo(QString("/proc/%1/exe").arg(running.processId())).symLinkTarget();

    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No pause before stopping, and at most one second's wait for the process to end.
    env.insert("POS_UPDATE_PAUSE", "0");
    env.insert("POS_UPDATE_STOP_WAIT", "1");
    env.insert("POS_TEST_MARKER", marker);
    script.setProcessEnvironment(env);
    const QString log = m_dir->filePath("update_log.txt");
    // Arguments: current link, new folder, process id, expected program, log file, download, and
    // the program to start afterwards.
    script.start("/bin/sh", {m_script, root + "/current", root + "/versions/1.6.0", QString::number(running.processId()),
                             exe, log, downloaded(), root + "/current/veltora_pos"});
    QVERIFY(script.waitForFinished(20000));
    const QString logText = QString::fromUtf8(readFile(log));
    QVERIFY2(logText.startsWith("Update started at"), qPrintable(logText));

    if (switched) {
      QCOMPARE(script.exitCode(), 0);
      QVERIFY(running.waitForFinished(10000));
      QCOMPARE(linkTarget(root + "/current"), root + "/versions/1.6.0");
      QVERIFY(logText.contains("Update completed at"));
      QVERIFY(!logText.contains("Move failed!"));
      // The new program was started through the current link's path.
      QTRY_COMPARE(QString::fromUtf8(readFile(marker)).trimmed(), root + "/current/veltora_pos");
      QVERIFY(!QFileInfo::exists(downloaded()));
      // Switching changes only the link; the old version folder stays.
      QVERIFY(QFileInfo::exists(root + "/versions/1.5.0/veltora_pos")); // the old version stays on disk
    } else {
      QCOMPARE(script.exitCode(), 1);
      QCOMPARE(running.state(), QProcess::Running);
      QCOMPARE(linkTarget(root + "/current"), root + "/versions/1.5.0");
      QVERIFY2(logText.contains("Move failed!"), qPrintable(logText));
      QVERIFY(!QFileInfo::exists(marker));
      QVERIFY(QFileInfo::exists(downloaded()));
      // Killed, since it ignores SIGTERM.
      running.kill();
    }
    running.waitForFinished(5000);
    // No temporary link named current.new.* is left in either outcome.
    QVERIFY(QDir(root).entryList(QStringList{"current.new.*"}, QDir::AllEntries | QDir::System).isEmpty());
  }

  void switchScriptLeavesAnotherProgramAlone() {
    const QString root = installRootPath();
    QDir().mkpath(root + "/versions/1.6.0/data");
    writeFile(root + "/versions/1.6.0/veltora_pos", "#!/bin/sh\nexit 0\n",
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess other;
    other.start("sleep", {"30"});
    QVERIFY(other.waitForStarted());
    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("POS_UPDATE_PAUSE", "0");
    script.setProcessEnvironment(env);
    // The process id names a process that runs another program than the terminal: it is not stopped.
    script.start("/bin/sh", {m_script, root + "/current", root + "/versions/1.6.0", QString::number(other.processId()),
                             root + "/current/veltora_pos", m_dir->filePath("log.txt"), downloaded(),
                             root + "/current/veltora_pos"});
    QVERIFY(script.waitForFinished(20000));
    QCOMPARE(script.exitCode(), 0);
    // The mismatched process keeps running, yet the switch completes with exit code 0.
    QCOMPARE(other.state(), QProcess::Running);
    QCOMPARE(linkTarget(root + "/current"), root + "/versions/1.6.0");
    other.kill();
    other.waitForFinished(5000);
  }

  void switchScriptRefusesMissingFolder() {
    const QString root = installRootPath();
    QProcess script;
    // A version folder that does not exist; the script fails with exit code 1 and leaves the link
    // alone.
    script.start("/bin/sh", {m_script, root + "/current", root + "/versions/9.9.9", "1", "/nonexistent",
                             m_dir->filePath("log.txt"), downloaded(), root + "/current/veltora_pos"});
    QVERIFY(script.waitForFinished(20000));
    QCOMPARE(script.exitCode(), 1);
    QVERIFY(readFile(m_dir->filePath("log.txt")).contains("Move failed!"));
    QCOMPARE(linkTarget(root + "/current"), root + "/versions/1.5.0");
  }

  // The whole way: the signed bundle is installed and the real script switches the install while a stand-in
  // for the terminal runs.
  void endToEnd() {
    const QString marker = m_dir->filePath("started.txt");
    // Set in this process so the detached script and the program it starts inherit them.
    qputenv("POS_UPDATE_PAUSE", "0");
    qputenv("POS_TEST_MARKER", marker.toUtf8());
    const QByteArray bundle = makeBundle(m_dir->path(), "#!/bin/sh\necho started > \"$POS_TEST_MARKER\"\n");
    publish("1.6.0", bundle,
            m_key.sign(updateSignatureMessage("1.6.0", QCryptographicHash::hash(bundle, QCryptographicHash::Sha256))));
    QProcess running;
    running.start("sleep", {"30"});
    QVERIFY(running.waitForStarted());
    // The update targets the sleeping process, with its real program path from /proc.
    settings().processId = running.processId();
    settings().programPath = QFileInfo(QString("/proc/%1/exe").arg(running.processId())).symLinkTarget();
    // No launcher, so the script is really started, detached.
    settings().launcher = nullptr; // the real, detached start

    QCOMPARE(waitOrThrow(runUpdate()), UpdateOutcome::Started);
    // On timeout the script's log from the downloads folder is shown.
    QVERIFY2(running.waitForFinished(10000), readFile(m_dir->filePath("downloads/update_log.txt")).constData());
    // Each later step may take up to 10 seconds after the script starts.
    QTRY_COMPARE_WITH_TIMEOUT(linkTarget(installRootPath() + "/current"), installRootPath() + "/versions/1.6.0", 10000);
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(readFile(marker)).trimmed(), QStringLiteral("started"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(downloaded()), 10000);
    QVERIFY(readFile(m_dir->filePath("downloads/update_log.txt")).contains("Update completed at"));
    running.waitForFinished(5000);
    // Unset so the variables do not reach later runs.
    qunsetenv("POS_UPDATE_PAUSE");
    qunsetenv("POS_TEST_MARKER");
  }
};

QTEST_MAIN(TestUpdate)
#include "test_update.moc"
