// Listing the screenshots folder: PNG headers, side files, what is passed over (links, special
// files, sub-folders, broken pictures) and the folder's own states (absent, a link, unreadable).

#include "services/desktop/screenshot_gallery_service.h"
#include "support/task_runner.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest/QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace tessora;
using namespace tessora::screenshot_files;

namespace {

// A PNG signature and IHDR chunk declaring the size, padded to `total` bytes.
QByteArray pngHeader(quint32 width, quint32 height, int total = 64) {
  // The 8-byte PNG signature is followed by the IHDR chunk. That chunk holds a 4-byte length, the
  // type at bytes 12–15, the width at 16–19 and the height at 20–23, so a full header is 24 bytes.
  // No CRC or later IHDR fields are written.
  QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
  // The explicit length is needed because the literal begins with NUL bytes; without it the
  // QByteArray would stop at the first NUL and add nothing.
  bytes += QByteArray("\0\0\0\x0d", 4);
  bytes += "IHDR";
  char number[4];
  qToBigEndian(width, number);
  bytes += QByteArray(number, 4);
  qToBigEndian(height, number);
  bytes += QByteArray(number, 4);
  // Pads with zeros up to `total` and never shortens the result. With the default 64 the header is
  // complete, and a `total` of 300 gives the 300-byte file whose size the listing test checks.
  if (bytes.size() < total) bytes += QByteArray(total - bytes.size(), '\0');
  return bytes;
}

// A failed QVERIFY2 only returns from this helper, and the calling test carries on already marked
// failed. Truncate lets a test overwrite a file it wrote before.
void write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
  file.write(bytes);
}

// Must run after `write`, because writing resets the modification time that the listing orders by.
void touch(const QString& path, const QDateTime& when) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::ReadWrite));
  QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
}

// The side file the demo game writes.
QByteArray demoSideFile(const QString& id, const QString& title) {
  // The id and title are inserted without JSON escaping, so they must not contain quotes or
  // backslashes.
  return QStringLiteral("{\"schemaVersion\":1,\"gameId\":\"%1\",\"gameTitle\":\"%2\",\"gameVersionId\":\"v7\","
                        "\"gameVersionLabel\":\"1.4.0\"}\n")
      .arg(id, title)
      .toUtf8();
}

QStringList namesOf(const QList<GameScreenshot>& screenshots) {
  QStringList names;
  for (const auto& s : screenshots) names << s.fileName();
  return names;
}

// A fixed UTC instant given in milliseconds. It is a whole number of seconds, so it still compares
// exactly on file systems that keep only seconds.
const QDateTime kBase = QDateTime::fromMSecsSinceEpoch(1'760'000'000'000LL, Qt::UTC);

}  // namespace

// root_ lives as long as the test object, so every test shares it. init gives each test function,
// and each data row, its own randomly named folder under it, so files from one case never show up
// in another.
class ScreenshotGalleryServiceTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir root_;
  QString folder_;

  // Builds a new service over the current case's folder on each call, and runTask drives the
  // coroutine until the list is ready.
  QList<GameScreenshot> load() {
    ScreenshotGalleryService service(folder_);
    return test::runTask(service.loadScreenshots());
  }

 private slots:
  void init() {
    folder_ = root_.path() + QStringLiteral("/shots-") + QString::number(QRandomGenerator::global()->generate());
    QVERIFY(QDir().mkpath(folder_));
  }

  // Rows pin the accepted ranges: each side from 1 to 16384, and at most 7680 × 4320 = 33,177,600
  // pixels in all, so 7681 × 4320 is refused while 16384 × 1 passes. The data needs a PNG
  // signature with IHDR as the first chunk, and reported sizes of 23 bytes or of 128 MiB plus one
  // are refused.
  void pngDimensionsReadTheHeader_data() {
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<qint64>("fileSize");
    QTest::addColumn<int>("width");  // 0: not a usable picture
    QTest::addColumn<int>("height");
    QTest::newRow("demo size") << pngHeader(1280, 720) << qint64(5000) << 1280 << 720;
    QTest::newRow("largest side") << pngHeader(16384, 1) << qint64(5000) << 16384 << 1;
    QTest::newRow("8K exactly") << pngHeader(7680, 4320) << qint64(5000) << 7680 << 4320;
    QTest::newRow("one pixel more than 8K") << pngHeader(7681, 4320) << qint64(5000) << 0 << 0;
    QTest::newRow("16385 wide") << pngHeader(16385, 10) << qint64(5000) << 0 << 0;
    QTest::newRow("zero high") << pngHeader(100, 0) << qint64(5000) << 0 << 0;
    // 0x80000001 is above the largest signed 32-bit value, the range of the int columns.
    QTest::newRow("width past 31 bits") << pngHeader(0x80000001u, 1) << qint64(5000) << 0 << 0;
    // Cutting the header to 20 bytes drops the height field at bytes 20–23.
    QTest::newRow("truncated to 20 bytes") << pngHeader(100, 100).left(20) << qint64(20) << 0 << 0;
    // The buffer holds a full header, but the size passed in is 23, so pngDimensions judges the
    // file size apart from the buffer length.
    QTest::newRow("file of 23 bytes") << pngHeader(100, 100) << qint64(23) << 0 << 0;
    // 134217729 is 128 MiB (134217728) plus one byte.
    QTest::newRow("file over 128 MiB") << pngHeader(100, 100) << qint64(134217729) << 0 << 0;
    QTest::newRow("jpeg") << QByteArray("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0\xff\xdb\0\x43", 24)
                          << qint64(5000) << 0 << 0;
    QByteArray otherChunk = pngHeader(100, 100);
    // Bytes 12–15 are the chunk type, so this keeps the size fields but renames the first chunk.
    otherChunk.replace(12, 4, "IDAT");
    QTest::newRow("first chunk not IHDR") << otherChunk << qint64(5000) << 0 << 0;
  }
  void pngDimensionsReadTheHeader() {
    QFETCH(QByteArray, header);
    QFETCH(qint64, fileSize);
    QFETCH(int, width);
    QFETCH(int, height);
    const auto dimensions = pngDimensions(header, fileSize);
    if (width == 0) {
      QVERIFY(!dimensions);
    } else {
      QVERIFY(dimensions);
      QCOMPARE(*dimensions, (PngDimensions{width, height}));
    }
  }

  // schemaVersion must be the integer 1: 2, "1", 1.0 or a missing value are all refused. String
  // values are trimmed, and blank or non-string values count as absent. The top level must be an
  // object, and malformed, non-UTF-8, deeply nested or empty content gives no metadata. When every
  // field ends up absent the whole result is nullopt, as the "all blank" row shows.
  void sideFileValues_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("gameId");
    QTest::addColumn<QString>("gameTitle");  // "" stands for absent
    const QString long512(512, u'x');
    QTest::newRow("demo game") << demoSideFile(QStringLiteral("sky"), QStringLiteral("Sky Islands")) << true << "sky"
                               << "Sky Islands";
    QTest::newRow("trimmed") << QByteArray(R"({"schemaVersion":1,"gameId":"  sky ","gameTitle":" "})") << true << "sky"
                             << "";
    QTest::newRow("512 characters") << QStringLiteral(R"({"schemaVersion":1,"gameTitle":"%1"})").arg(long512).toUtf8()
                                    << true << "" << long512;
    // The row has no other field, so it only shows that no metadata results; it cannot tell a
    // dropped title from a refused file.
    QTest::newRow("513 characters, nothing else")
        << QStringLiteral(R"({"schemaVersion":1,"gameTitle":"%1x"})").arg(long512).toUtf8() << false << "" << "";
    QTest::newRow("numbers are not text") << QByteArray(R"({"schemaVersion":1,"gameId":42,"gameTitle":"T"})") << true
                                          << "" << "T";
    QTest::newRow("schema 2") << QByteArray(R"({"schemaVersion":2,"gameId":"sky"})") << false << "" << "";
    QTest::newRow("schema as text") << QByteArray(R"({"schemaVersion":"1","gameId":"sky"})") << false << "" << "";
    QTest::newRow("schema as real") << QByteArray(R"({"schemaVersion":1.0,"gameId":"sky"})") << false << "" << "";
    QTest::newRow("no schema") << QByteArray(R"({"gameId":"sky"})") << false << "" << "";
    QTest::newRow("all blank") << QByteArray(R"({"schemaVersion":1,"gameId":"","gameTitle":null})") << false << "" << "";
    QTest::newRow("an array") << QByteArray(R"([{"schemaVersion":1,"gameId":"sky"}])") << false << "" << "";
    QTest::newRow("malformed") << QByteArray(R"({"schemaVersion":1,"gameId":"sky")") << false << "" << "";
    QTest::newRow("not UTF-8") << QByteArray("{\"schemaVersion\":1,\"gameId\":\"\xff\xfe\"}") << false << "" << "";
    // 5000 levels of nested arrays under an extra key give no metadata, even though schemaVersion
    // and gameId are valid.
    QTest::newRow("deeply nested") << QByteArray(R"({"schemaVersion":1,"gameId":"sky","x":)") + QByteArray(5000, '[') +
                                          QByteArray(5000, ']') + "}"
                                   << false << "" << "";
    QTest::newRow("empty") << QByteArray() << false << "" << "";
  }
  void sideFileValues() {
    QFETCH(QByteArray, content);
    QFETCH(bool, present);
    QFETCH(QString, gameId);
    QFETCH(QString, gameTitle);
    const auto metadata = metadataFrom(content);
    QCOMPARE(metadata.has_value(), present);
    if (!present) return;
    // Turns the empty string used in the rows into nullopt, to match the optional fields.
    const auto orAbsent = [](const QString& text) { return text.isEmpty() ? std::nullopt : std::optional<QString>(text); };
    QCOMPARE(metadata->gameId, orAbsent(gameId));
    QCOMPARE(metadata->gameTitle, orAbsent(gameTitle));
  }

  // Matching ignores case and needs at least one character before ".png", which must be the last
  // extension. Side files and the demo's temporary files therefore do not count as pictures.
  void pngExtension_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("png");
    QTest::newRow("lower") << "a.png" << true;
    QTest::newRow("upper") << "shot.PNG" << true;
    QTest::newRow("hidden png") << ".a.png" << true;
    QTest::newRow("only an extension") << ".png" << false;
    QTest::newRow("trailing dot") << "a.png." << false;
    QTest::newRow("side file") << "a.png.meta.json" << false;
    QTest::newRow("demo's temporary file") << ".tessora-sky.png.tmp" << false;
    QTest::newRow("no extension") << "png" << false;
  }
  void pngExtension() {
    QFETCH(QString, name);
    QFETCH(bool, png);
    QCOMPARE(hasPngExtension(name), png);
  }

  // later.png is touched 60 seconds after shot.PNG and must come first, so the list is newest
  // first. A side file's name is the picture's full name, case included, plus ".meta.json".
  void listsPicturesWithTheirSideFilesNewestFirst() {
    write(folder_ + QStringLiteral("/shot.PNG"), pngHeader(1280, 720, 300));
    write(folder_ + QStringLiteral("/shot.PNG.meta.json"), demoSideFile(QStringLiteral("sky"), QStringLiteral("Sky Islands")));
    write(folder_ + QStringLiteral("/later.png"), pngHeader(640, 360));
    write(folder_ + QStringLiteral("/later.png.meta.json"), R"({"schemaVersion":2,"gameId":"sky"})");
    touch(folder_ + QStringLiteral("/shot.PNG"), kBase);
    touch(folder_ + QStringLiteral("/later.png"), kBase.addSecs(60));

    const QList<GameScreenshot> listed = load();
    QCOMPARE(namesOf(listed), (QStringList{"later.png", "shot.PNG"}));
    const GameScreenshot& withSide = listed.at(1);
    QCOMPARE(withSide.path(), folder_ + QStringLiteral("/shot.PNG"));
    QCOMPARE(withSide.modifiedAt(), kBase);
    // 300 is the padded file length, which the header says nothing about, so the size comes from
    // the file itself.
    QCOMPARE(withSide.sizeBytes(), 300);
    QCOMPARE(withSide.width(), 1280);
    QCOMPARE(withSide.height(), 720);
    QCOMPARE(withSide.gameId(), std::optional<QString>(QStringLiteral("sky")));
    QCOMPARE(withSide.gameTitle(), std::optional<QString>(QStringLiteral("Sky Islands")));
    QCOMPARE(withSide.gameVersionId(), std::optional<QString>(QStringLiteral("v7")));
    QCOMPARE(withSide.gameVersionLabel(), std::optional<QString>(QStringLiteral("1.4.0")));
    // schema 2: listed without a game
    QVERIFY(!listed.at(0).gameId() && !listed.at(0).gameTitle());
  }

  // The picture is written by Qt's own PNG encoder, so header parsing is checked against a real
  // picture as well as hand-built headers.
  void aRealPictureIsListedWithItsSize() {
    QImage image(320, 180, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QVERIFY(image.save(folder_ + QStringLiteral("/real.png"), "PNG"));
    const auto listed = load();
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed.first().width(), 320);
    QCOMPARE(listed.first().height(), 180);
    // The encoded size is not known in advance, so it is read back from disk.
    QCOMPARE(listed.first().sizeBytes(), QFileInfo(folder_ + QStringLiteral("/real.png")).size());
  }

  // Only good.png qualifies. The other entries are too wide, truncated, not PNG inside, not named
  // .png, a directory named .png, or inside a sub-folder, which the listing does not enter.
  void brokenPicturesAndOtherEntriesAreLeftOut() {
    write(folder_ + QStringLiteral("/good.png"), pngHeader(100, 100));
    write(folder_ + QStringLiteral("/wide.png"), pngHeader(16385, 100));
    write(folder_ + QStringLiteral("/truncated.png"), pngHeader(100, 100).left(20));
    write(folder_ + QStringLiteral("/photo.png"), QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(60, 'j'));
    write(folder_ + QStringLiteral("/notes.txt"), pngHeader(100, 100));
    QVERIFY(QDir().mkpath(folder_ + QStringLiteral("/folder.png")));
    QVERIFY(QDir().mkpath(folder_ + QStringLiteral("/sub")));
    write(folder_ + QStringLiteral("/sub/nested.png"), pngHeader(100, 100));
    QCOMPARE(namesOf(load()), QStringList{"good.png"});
  }

  // Side files may be up to 16384 bytes. limit.png's side file is exactly that size and gives a
  // game; big.png's is one byte more and gives none, as do an empty side file and a directory in a
  // side file's place.
  void oversizedOrOddSideFilesGiveNoGame() {
    const QByteArray valid = demoSideFile(QStringLiteral("sky"), QStringLiteral("Sky"));
    write(folder_ + QStringLiteral("/big.png"), pngHeader(100, 100));
    write(folder_ + QStringLiteral("/big.png.meta.json"), valid + QByteArray(16384 - valid.size() + 1, ' '));
    write(folder_ + QStringLiteral("/limit.png"), pngHeader(100, 100));
    write(folder_ + QStringLiteral("/limit.png.meta.json"), valid + QByteArray(16384 - valid.size(), ' '));
    write(folder_ + QStringLiteral("/empty.png"), pngHeader(100, 100));
    write(folder_ + QStringLiteral("/empty.png.meta.json"), QByteArray());
    write(folder_ + QStringLiteral("/dir.png"), pngHeader(100, 100));
    QVERIFY(QDir().mkpath(folder_ + QStringLiteral("/dir.png.meta.json")));
    // Each listed picture must have a game exactly when it is limit.png.
    for (const GameScreenshot& s : load()) {
      QCOMPARE(s.gameId().has_value(), s.fileName() == QStringLiteral("limit.png"));
    }
  }

#ifdef Q_OS_UNIX
  // A link named like a picture and a named pipe are both left out. own.png is listed, but without
  // the game named by the side file that its link points to.
  void linksAndSpecialFilesInsideTheFolderAreNeverFollowed() {
    // A picture and a side file outside the folder, reachable only through links inside it.
    const QString outside = root_.path() + QStringLiteral("/outside");
    QVERIFY(QDir().mkpath(outside));
    write(outside + QStringLiteral("/secret.png"), pngHeader(100, 100));
    write(outside + QStringLiteral("/meta.json"), demoSideFile(QStringLiteral("leak"), QStringLiteral("Leak")));
    QVERIFY(QFile::link(outside + QStringLiteral("/secret.png"), folder_ + QStringLiteral("/linked.png")));
    write(folder_ + QStringLiteral("/own.png"), pngHeader(100, 100));
    QVERIFY(QFile::link(outside + QStringLiteral("/meta.json"), folder_ + QStringLiteral("/own.png.meta.json")));
    // A pipe named like a picture must not make the listing wait for a writer.
    QCOMPARE(::mkfifo(QFile::encodeName(folder_ + QStringLiteral("/pipe.png")).constData(), 0600), 0);

    const auto listed = load();
    QCOMPARE(namesOf(listed), QStringList{"own.png"});
    QVERIFY(!listed.first().gameId());
  }

  void aFolderThatIsALinkIsListedWhereItPoints() {
    write(folder_ + QStringLiteral("/a.png"), pngHeader(100, 100));
    const QString link = root_.path() + QStringLiteral("/linked-shots");
    // root_ outlives each test and this name is fixed, so a leftover link would make QFile::link
    // fail.
    QFile::remove(link);
    QVERIFY(QFile::link(folder_, link));
    ScreenshotGalleryService service(link);
    const auto listed = test::runTask(service.loadScreenshots());
    QCOMPARE(namesOf(listed), QStringList{"a.png"});
    QCOMPARE(listed.first().path(), link + QStringLiteral("/a.png"));
  }

  // A link to itself cannot be resolved. Unlike an absent folder, this throws folderUnreadable,
  // with the path in the message.
  void aFolderLinkThatLeadsNowhereFailsTheListingInsteadOfLooping() {
    const QString loop = root_.path() + QStringLiteral("/loop");
    QFile::remove(loop);
    QVERIFY(QFile::link(loop, loop));
    const auto error = test::expectThrow<ScreenshotGalleryException>(ScreenshotGalleryService(loop).loadScreenshots());
    QCOMPARE(error.code(), ScreenshotGalleryError::folderUnreadable);
    QVERIFY(error.message().contains(loop));
  }

  void anUnreadableFolderFailsTheListing() {
    // The superuser ignores permission bits, so the folder would stay readable and no error would
    // come.
    if (::geteuid() == 0) QSKIP("the superuser reads any folder");
    write(folder_ + QStringLiteral("/a.png"), pngHeader(100, 100));
    QVERIFY(QFile::setPermissions(folder_, QFileDevice::Permissions()));
    ScreenshotGalleryService service(folder_);
    const auto error = test::expectThrow<ScreenshotGalleryException>(service.loadScreenshots());
    // Permissions are restored before any QCOMPARE can return early, so QTemporaryDir can still
    // delete the folder afterwards.
    QFile::setPermissions(folder_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(error.code(), ScreenshotGalleryError::folderUnreadable);
  }
#endif

  // A missing folder, or a regular file at that path, gives an empty list rather than an error,
  // unlike the folder link that leads nowhere.
  void anAbsentFolderOrAFileInItsPlaceIsEmpty() {
    QVERIFY(test::runTask(ScreenshotGalleryService(root_.path() + QStringLiteral("/none")).loadScreenshots()).isEmpty());
    write(root_.path() + QStringLiteral("/file"), "x");
    QVERIFY(test::runTask(ScreenshotGalleryService(root_.path() + QStringLiteral("/file")).loadScreenshots()).isEmpty());
  }

  // Only the tail is checked, because the data root differs by platform and user.
  void theDefaultFolderIsInTheDataRoot() {
    QVERIFY(ScreenshotGalleryService::defaultScreenshotsDirectory().endsWith(QStringLiteral("/Tessora/screenshots")));
  }
};

QTEST_GUILESS_MAIN(ScreenshotGalleryServiceTest)
#include "test_screenshot_gallery_service.moc"
