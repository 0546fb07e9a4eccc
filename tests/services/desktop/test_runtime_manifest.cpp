// Reading the runtime and game manifests: derived values, the executable path rule, and refusal of
// file lists that would write outside the installation folder.

#include "services/desktop/runtime_manifest.h"

#include <QtTest/QtTest>

using namespace tessora;
using Json = nlohmann::ordered_json;

namespace {

// Trailing slash on the base path means relative download addresses resolve beneath /api/ rather
// than replacing its last segment.
const QUrl kBase(QStringLiteral("https://launcher.example/api/"));
// Passed to JavaRuntimeManifest::fromJson; fileFields checks it comes back unchanged in the parsed
// manifest.
const RuntimePlatform kPlatform{QStringLiteral("linux"), QStringLiteral("x64")};

// Builds an otherwise complete file entry so only the path varies between rows; a discarded JSON
// value leaves the "path" key out, though every caller here passes a string.
Json fileEntry(const Json& path) {
  Json entry = {{"size", 3}, {"sha256", "abc"}, {"download_url", "files/x"}};
  if (!path.is_discarded()) entry["path"] = path;
  return entry;
}

// The "game/" target prefix lets GameClientManifest parse these documents with a version of 1.0.
Json documentWith(Json files) { return Json{{"target", "game/1.0"}, {"files", std::move(files)}}; }

}  // namespace

class RuntimeManifestTest : public QObject {
  Q_OBJECT

 private slots:
  // Rows with a non-empty error expect executablePath() to throw with that exact message. A
  // missing or blank executable falls back to "bin/java". Backslashes count as separators and a
  // trailing ".exe" goes in any case, so the JSON text "bin\\java.exe" (bin\java.exe) yields
  // bin/java. "bin/../../java" is refused because one ".." cancels "bin" and the second climbs
  // out. The drive-letter message shows the path after separators were turned into slashes but
  // with ".exe" still on it.
  void executablePathRule_data() {
    QTest::addColumn<QString>("metadata");  // the "runtime" object as JSON text, empty for none
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("error");

    QTest::newRow("no runtime entry") << "" << "bin/java" << "";
    QTest::newRow("no executable") << R"({"runtime": {}})" << "bin/java" << "";
    QTest::newRow("blank") << R"({"runtime": {"executable": "  "}})" << "bin/java" << "";
    QTest::newRow("windows spelling") << R"({"runtime": {"executable": "bin\\java.exe"}})" << "bin/java" << "";
    QTest::newRow("dot and empty segments") << R"({"runtime": {"executable": "./bin//java"}})" << "bin/java" << "";
    QTest::newRow("upper-case exe") << R"({"runtime": {"executable": "jre/bin/JAVA.EXE"}})" << "jre/bin/java" << "";
    QTest::newRow("climbs out") << R"({"runtime": {"executable": "../java"}})" << ""
                                << "Runtime executable contains an invalid path: ../java";
    QTest::newRow("climbs out midway") << R"({"runtime": {"executable": "bin/../../java"}})" << ""
                                       << "Runtime executable contains an invalid path: bin/../../java";
    QTest::newRow("only a dot") << R"({"runtime": {"executable": "."}})" << ""
                                << "Runtime executable contains an invalid path: .";
    QTest::newRow("absolute") << R"({"runtime": {"executable": "/usr/bin/java"}})" << ""
                              << "Runtime executable must be a relative path: /usr/bin/java";
    QTest::newRow("drive letter") << R"({"runtime": {"executable": "C:\\jdk\\bin\\java.exe"}})" << ""
                                  << "Runtime executable must be a relative path: C:/jdk/bin/java.exe";
  }

  void executablePathRule() {
    QFETCH(QString, metadata);
    QFETCH(QString, expected);
    QFETCH(QString, error);
    // Only a files array and optional metadata, with no target: the runtime manifest parses
    // without one.
    Json document = {{"files", Json::array()}};
    if (!metadata.isEmpty()) document["metadata"] = Json::parse(metadata.toStdString());
    // fromJson sits outside the try, so these rows also show that parsing accepts a bad executable
    // and only executablePath() refuses it.
    const JavaRuntimeManifest manifest = JavaRuntimeManifest::fromJson(document, kPlatform, kBase);
    try {
      // Error rows have an empty expected value, so a returned path fails this comparison; a throw
      // skips both checks and lands in the catch.
      QCOMPARE(manifest.executablePath(), expected);
      QVERIFY2(error.isEmpty(), "expected a refusal");
    } catch (const RuntimeManifestException& e) {
      QCOMPARE(e.message(), error);
      // A bad path is a property of the manifest itself, so it is reported as not worth retrying.
      QVERIFY(!e.retryable());
    }
  }

  // A file list that could write or delete outside the installation folder is refused as a whole.
  void unsafeFileListsAreRefused_data() {
    // Selects the runtime or the game-client parser; rows alternate to show both apply the same
    // path checks.
    QTest::addColumn<bool>("runtime");
    QTest::addColumn<QString>("files");
    QTest::addColumn<QString>("error");

    // Messages quote the path exactly as sent, so "./" and backslashes appear unchanged in the
    // expected text.
    const QString unsafe = QStringLiteral("Manifest file path is not a safe relative path: ");
    QTest::newRow("climbing") << false << R"([{"path": "../../x"}])" << unsafe + "../../x";
    QTest::newRow("climbing midway") << true << R"([{"path": "bin/../../x"}])" << unsafe + "bin/../../x";
    // Refused for the game client too, although that parser keeps backslashes inside names (see
    // filePathsAndAddresses): the safety check treats them as separators for both parsers.
    QTest::newRow("climbing with backslashes") << false << R"([{"path": "game\\..\\..\\x"}])"
                                               << unsafe + "game\\..\\..\\x";
    QTest::newRow("absolute") << true << R"([{"path": "/etc/profile"}])" << unsafe + "/etc/profile";
    QTest::newRow("drive letter") << false << R"([{"path": "C:/x"}])" << unsafe + "C:/x";
    // With an empty path the message ends right after the prefix.
    QTest::newRow("empty") << false << R"([{"path": ""}])" << unsafe;
    QTest::newRow("only dots and slashes") << true << R"([{"path": "./"}])" << unsafe + "./";
    // A missing key and a JSON null give the same message, distinct from the unsafe-path one.
    QTest::newRow("missing path") << false << R"([{"size": 1}])" << "Manifest file entry has no path.";
    QTest::newRow("null path") << true << R"([{"path": null}])" << "Manifest file entry has no path.";
    // Duplicates are detected after normalising spelling and ignoring case; the message names the
    // later entry's raw path.
    QTest::newRow("same file in another case") << true << R"([{"path": "bin/java"}, {"path": "BIN/Java"}])"
                                               << "Manifest lists the same file twice: BIN/Java";
    QTest::newRow("same file in another spelling") << false << R"([{"path": "a/b.jar"}, {"path": "./a//b.jar"}])"
                                                   << "Manifest lists the same file twice: ./a//b.jar";
  }

  void unsafeFileListsAreRefused() {
    QFETCH(bool, runtime);
    QFETCH(QString, files);
    QFETCH(QString, error);
    const Json document = documentWith(Json::parse(files.toStdString()));
    try {
      if (runtime) {
        JavaRuntimeManifest::fromJson(document, kPlatform, kBase);
      } else {
        GameClientManifest::fromJson(document, kBase);
      }
      // Reached only if fromJson returned; the parsed manifest is thrown away.
      QFAIL("the manifest was accepted");
    } catch (const RuntimeManifestException& e) {
      QCOMPARE(e.message(), error);
      QVERIFY(!e.retryable());
    }
  }

  // "path" keeps the text as sent, while "relativePath" is the normalised form used on disk.
  void filePathsAndAddresses_data() {
    QTest::addColumn<bool>("runtime");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("relativePath");

    QTest::newRow("plain") << false << "game/Tessora-client.jar" << "game/Tessora-client.jar";
    QTest::newRow("dot segments dropped") << true << "./bin//java" << "bin/java";
    QTest::newRow("runtime takes backslashes as separators") << true << "bin\\java" << "bin/java";
    // The client parser treats a backslash as part of the name, whereas the runtime parser above
    // turns it into a separator.
    QTest::newRow("client keeps backslashes in names") << false << "a\\b.txt" << "a\\b.txt";
    // The string "null" is an ordinary file name, unlike a JSON null, which is refused as missing.
    QTest::newRow("a file called null") << false << "null" << "null";
  }

  void filePathsAndAddresses() {
    QFETCH(bool, runtime);
    QFETCH(QString, path);
    QFETCH(QString, relativePath);
    const Json document = documentWith(Json::array({fileEntry(path.toStdString())}));
    // Each document holds one entry, read back from whichever parser the row selects.
    const RuntimeManifestFile file = runtime ? JavaRuntimeManifest::fromJson(document, kPlatform, kBase).files.at(0)
                                             : GameClientManifest::fromJson(document, kBase).files.at(0);
    QCOMPARE(file.path, path);
    QCOMPARE(file.relativePath, relativePath);
  }

  void fileFields() {
    // (moc reads "//" inside a raw string as a comment, hence the plain literal for the address)
    const Json document = Json::parse(
        R"({"target": "ignored", "total_size": "300", "files": [7,)"
        R"({"path": "a.bin", "size": "12", "sha256": "ABC", "download_url": "files/a.bin"},)"
        R"({"path": "b.bin", "size": 12.0, "download_url": "/files/b.bin?sig=1"},)"
        "{\"path\": \"c.bin\", \"size\": 5, \"sha256\": \"c\", \"download_url\": \"https://cdn.example/c.bin?x=2\"}]}");
    // A base with a query: its k=v is appended to relative addresses that have none (a.bin).
    // b.bin's own query replaces it, and its rooted path still lands under /api/.
    const QUrl base(QStringLiteral("https://launcher.example/api/?k=v"));
    const JavaRuntimeManifest manifest = JavaRuntimeManifest::fromJson(document, kPlatform, base);
    QCOMPARE(manifest.platform, kPlatform);
    // total_size arrives as text and is read leniently, giving 300.
    QCOMPARE(manifest.totalSize, 300);
    // With no metadata key the manifest holds an empty JSON object, not null.
    QVERIFY(manifest.metadata.is_object() && manifest.metadata.empty());
    // Four items are listed; the bare number 7 is skipped without an error.
    QCOMPARE(manifest.files.size(), std::size_t(3));  // the item that is not an object is skipped
    QCOMPARE(manifest.files[0].size, 12);
    QCOMPARE(manifest.files[0].sha256, QStringLiteral("ABC"));  // kept exactly as sent
    QCOMPARE(manifest.files[0].downloadUrl.toString(), QStringLiteral("https://launcher.example/api/files/a.bin?k=v"));
    // 12.0 is a real number, so the lenient integer reading yields 0 rather than 12.
    QCOMPARE(manifest.files[1].size, 0);  // a real number is not an integer
    // A missing sha256 is stored as the text form of a JSON null.
    QCOMPARE(manifest.files[1].sha256, QStringLiteral("null"));
    QCOMPARE(manifest.files[1].downloadUrl.toString(), QStringLiteral("https://launcher.example/api/files/b.bin?sig=1"));
    QCOMPARE(manifest.files[2].downloadUrl.toString(), QStringLiteral("https://cdn.example/c.bin?x=2"));
  }

  // Only JSON integers and integer text (surrounding blanks trimmed, sign allowed) are accepted;
  // everything else, reals included, reads as 0. 5368709120 exceeds 32 bits, so the 64-bit range
  // is exercised.
  void lenientIntegers_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("integer") << "5368709120" << qint64(5368709120);
    QTest::newRow("text") << R"("42")" << qint64(42);
    QTest::newRow("text with blanks") << R"(" 42 ")" << qint64(42);
    QTest::newRow("negative text") << R"("-3")" << qint64(-3);
    QTest::newRow("real") << "42.0" << qint64(0);
    QTest::newRow("real text") << R"("42.5")" << qint64(0);
    QTest::newRow("words") << R"("many")" << qint64(0);
    QTest::newRow("boolean") << "true" << qint64(0);
    QTest::newRow("null") << "null" << qint64(0);
  }

  void lenientIntegers() {
    QFETCH(QString, value);
    QFETCH(qint64, expected);
    QCOMPARE(lenientInteger(Json::parse(value.toStdString())), expected);
  }

  // The version comes from metadata.version (trimmed, numbers as text), else from target after the
  // "game/" prefix. The entrypoint comes from metadata.entrypoint.jar, else Tessora-client.jar. A
  // target lacking the prefix gives an empty version.
  void gameManifestDerivedValues_data() {
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("entrypoint");
    QTest::addColumn<QStringList>("extraProtected");

    QTest::newRow("no metadata") << R"({"target": "game/1.2.3"})" << "1.2.3" << "Tessora-client.jar" << QStringList{};
    QTest::newRow("no target") << R"({})" << "" << "Tessora-client.jar" << QStringList{};
    QTest::newRow("target without prefix") << R"({"target": "1.2.3"})" << "" << "Tessora-client.jar" << QStringList{};
    QTest::newRow("metadata wins")
        << R"({"target": "game/1", "metadata": {"version": " 2.0 ", "entrypoint": {"jar": " bin/client.jar "}}})"
        << "2.0" << "bin/client.jar" << QStringList{};
    QTest::newRow("numeric version") << R"({"metadata": {"version": 7}})" << "7" << "Tessora-client.jar"
                                     << QStringList{};
    // Blank metadata values count as absent, so the version falls back to the target, " 3 "
    // trimmed to "3".
    QTest::newRow("blank version and entry")
        << R"({"target": "game/ 3 ", "metadata": {"version": "  ", "entrypoint": {"jar": " "}}})" << "3"
        << "Tessora-client.jar" << QStringList{};
    QTest::newRow("metadata not an object") << R"({"target": "game/4", "metadata": [1]})" << "4"
                                            << "Tessora-client.jar" << QStringList{};
    // Extra protected paths are trimmed and their backslashes become slashes. Empty items go, as
    // do repeats of a built-in (game/logs) or an earlier item (mods). Numbers turn into text, and
    // order is kept after the built-ins.
    QTest::newRow("protected paths")
        << R"({"metadata": {"protected_paths": ["mods", " config\\local ", "", "game/logs", "mods", 5]}})" << ""
        << "Tessora-client.jar" << QStringList{"mods", "config/local", "5"};
    QTest::newRow("protected paths not a list") << R"({"metadata": {"protected_paths": "mods"}})" << ""
                                                << "Tessora-client.jar" << QStringList{};
  }

  void gameManifestDerivedValues() {
    QFETCH(QString, document);
    QFETCH(QString, version);
    QFETCH(QString, entrypoint);
    QFETCH(QStringList, extraProtected);
    const GameClientManifest manifest = GameClientManifest::fromJson(Json::parse(document.toStdString()), kBase);
    QCOMPARE(manifest.version(), version);
    QCOMPARE(manifest.entrypointJar(), entrypoint);
    // protectedPaths() always begins with this fixed list, whatever the metadata holds.
    const QStringList builtIn = {"game/tessora-settings.json", "game/tessora-settings.json.tmp", "game/options.txt",
                                 "game/options.txt.bak", "game/logs", "game/saves"};
    QCOMPARE(manifest.protectedPaths(), builtIn + extraProtected);
  }

  void addressResolution_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected");
    QTest::newRow("relative under a base path") << "http://h:81/api/" << "files/a.bin" << "http://h:81/api/files/a.bin";
    QTest::newRow("rooted under a base path") << "http://h/api" << "/files/a.bin" << "http://h/api/files/a.bin";
    QTest::newRow("base query kept") << "http://h/?t=1" << "a.bin" << "http://h/a.bin?t=1";
    QTest::newRow("relative query replaces") << "http://h/?t=1" << "a.bin?s=2" << "http://h/a.bin?s=2";
    QTest::newRow("absolute kept") << "http://h/api/" << "https://cdn/x?y=1" << "https://cdn/x?y=1";
  }

  void addressResolution() {
    QFETCH(QString, base);
    QFETCH(QString, address);
    QFETCH(QString, expected);
    QCOMPARE(resolveManifestAddress(QUrl(base), address).toString(), expected);
  }
};

// Runs without a GUI application; the moc include below is needed because the Q_OBJECT class lives
// in this .cpp file.
QTEST_GUILESS_MAIN(RuntimeManifestTest)
#include "test_runtime_manifest.moc"
