// Pictures from the network: only http and https addresses are fetched, through the launcher's
// transport; a broken, oversized or refused picture fails (and the box shows its fallback); a good
// one is decoded at the box's width and kept in the cache.

#include "support/fixture_files.h"
#include "support/local_http_server.h"
#include "support/manual_clock.h"
#include "support/task_runner.h"
#include "ui/catalog/network_image_loader.h"
#include "ui/catalog/network_picture.h"

#include <QBuffer>
#include <QImageWriter>
#include <QImage>
#include <QSignalSpy>
#include <QtEndian>
#include <QtTest/QTest>

#include <limits>

using namespace std::chrono_literals;
using tessora::test::LocalHttpServer;
using tessora::test::runTask;
using tessora::test::ServerReply;
using tessora::ui::NetworkImageLimits;
using tessora::ui::NetworkImageLoader;
using tessora::ui::NetworkPicture;

namespace {

// Encodes a solid width x height PNG in memory, so tests can serve real picture bytes without
// fixture files. The save result is not checked, so a missing PNG writer would give an empty
// array.
QByteArray png(int width, int height, QColor color = Qt::red) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Builds a 16 x 16 Windows icon. badPicturesFail expects it to fail even though it is a valid
// raster file.
QByteArray icon() {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::green);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "ICO");
  return bytes;
}

// Standard reflected CRC-32 with polynomial 0xEDB88320, the checksum PNG chunks carry. `0u - (crc
// & 1u)` is all ones when the low bit is set and zero otherwise, so the polynomial is XORed in
// only for odd values. No branch is needed.
quint32 crc32Of(const char* data, int size) {
  quint32 crc = 0xFFFFFFFFu;
  for (int i = 0; i < size; ++i) {
    crc ^= quint8(data[i]);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A small PNG whose header declares a picture of width x height pixels (with a valid checksum).
QByteArray pngDeclaring(quint32 width, quint32 height) {
  // A real 2 x 2 PNG supplies a well-formed layout whose header fields are then overwritten. The
  // pixel data stays 2 x 2, so only a size check made on the declared header can reject it.
  QByteArray bytes = png(2, 2);
  // Signature (8), then the IHDR chunk: length (4), type (4), width (4), height (4), ..., CRC.
  qToBigEndian(width, bytes.data() + 16);
  // Height sits right after width. For pngDeclaring(30000, 30000) both fields read 30000 while the
  // compressed data is still tiny.
  qToBigEndian(height, bytes.data() + 20);
  // The CRC covers the chunk type and data but not the length: 4 type bytes plus 13 IHDR data
  // bytes is 17, starting at offset 8 + 4 = 12.
  const quint32 crc = crc32Of(bytes.constData() + 12, 17);
  // The CRC follows the 13 data bytes: 8 + 4 + 4 + 13 = 29. Without rewriting it, a decoder would
  // reject the file for a bad checksum rather than for its size.
  qToBigEndian(crc, bytes.data() + 29);
  return bytes;
}

}  // namespace

class NetworkImageLoaderTest : public QObject {
  Q_OBJECT

 private slots:
  void onlyWebAddressesAreLoadable_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("loadable");
    // Port 1 is never contacted; isLoadableAddress judges the address text alone.
    QTest::newRow("http") << "http://127.0.0.1:1/a.png" << true;
    // The scheme is matched without regard to case.
    QTest::newRow("https, upper-case scheme") << "HTTPS://cdn.example.com/a.png" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("ftp") << "ftp://example.com/a.png" << false;
    QTest::newRow("data") << "data:image/png;base64,iVBORw0KGgo=" << false;
    QTest::newRow("relative") << "images/a.png" << false;
    // A web scheme with an empty host is still refused.
    QTest::newRow("no host") << "http:///a.png" << false;
    QTest::newRow("blank") << "  " << false;
  }
  void onlyWebAddressesAreLoadable() {
    QFETCH(QString, address);
    QFETCH(bool, loadable);
    QCOMPARE(NetworkImageLoader::isLoadableAddress(address), loadable);
  }

  void decodeWidthFollowsTheBox_data() {
    QTest::addColumn<qreal>("boxWidth");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<int>("width");
    // Expected width is the box width times the device pixel ratio, rounded up and clamped to
    // 1..4096. For example, 100.2 x 1.0 = 100.2 becomes 101, and 3000 x 2.0 = 6000 is clamped to
    // 4096.
    QTest::newRow("whole pixels") << 150.0 << 1.0 << 150;
    QTest::newRow("rounded up") << 100.2 << 1.0 << 101;
    QTest::newRow("high-density screen") << 150.0 << 2.0 << 300;
    QTest::newRow("at least one") << 0.2 << 1.0 << 1;
    QTest::newRow("at most 4096") << 3000.0 << 2.0 << 4096;
    QTest::newRow("unbounded") << std::numeric_limits<qreal>::infinity() << 1.0 << 0;
  }
  void decodeWidthFollowsTheBox() {
    QFETCH(qreal, boxWidth);
    QFETCH(qreal, ratio);
    QFETCH(int, width);
    QCOMPARE(NetworkImageLoader::decodeWidthFor(boxWidth, ratio), width);
  }

  void aGoodPictureIsDecodedAtTheBoxWidthAndCached() {
    LocalHttpServer server;
    server.reply("GET", "/icon.png", ServerReply::bytes(png(400, 200)));
    NetworkImageLoader loader;
    const QString address = server.url("/icon.png").toString();

    // A 400 x 200 picture requested for a box 100 wide.
    const QImage image = runTask(loader.load(address, 100));
    QVERIFY(!image.isNull());
    // The lower bound allows a decoder that scales to a size at or above the request rather than
    // exactly to it.
    QVERIFY(image.width() < 400 && image.width() >= 100);  // decoded small, not at full size
    // The 2:1 aspect ratio of the source must survive the scaling.
    QCOMPARE(image.height() * 2, image.width());
    QCOMPARE(image.pixelColor(1, 1), QColor(Qt::red));
    // Only the first request is inspected; the transport is expected to send the launcher's user
    // agent.
    QVERIFY(server.requests("/icon.png").at(0).header("user-agent") == "TessoraLauncher/1.0");

    // Asked again, from the cache, at once; another width decodes the kept file again.
    QCOMPARE(loader.request(address, 100).state, NetworkImageLoader::State::ready);
    // Width 0 decodes the kept bytes again at full size instead of fetching.
    QVERIFY(!runTask(loader.load(address, 0)).isNull());
    QCOMPARE(runTask(loader.load(address, 0)).width(), 400);
    // The server saw exactly one GET across the three loads, so both re-decodes came from the
    // cache.
    QCOMPARE(server.requestCount("/icon.png"), 1);
  }

  void concurrentRequestsShareOneFetch() {
    LocalHttpServer server;
    server.reply("GET", "/icon.png", ServerReply::bytes(png(40, 40)));
    NetworkImageLoader loader;
    const QString address = server.url("/icon.png").toString();
    // The first request starts a fetch and reports loading.
    QCOMPARE(loader.request(address, 40).state, NetworkImageLoader::State::loading);
    QCOMPARE(loader.request(address, 40).state, NetworkImageLoader::State::loading);
    QSignalSpy finished(&loader, &NetworkImageLoader::finished);
    // finished carries the address as its first argument, so boxes sharing a fetch can tell which
    // picture arrived.
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.at(0).at(0).toString(), address);
    QCOMPARE(loader.request(address, 40).state, NetworkImageLoader::State::ready);
    QCOMPARE(server.requestCount("/icon.png"), 1);
  }

  void badPicturesFail_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::newRow("not a picture") << QByteArray("<html>not found</html>") << 200;
    // 40 bytes keeps the 8-byte signature and the 25-byte IHDR chunk but cuts off the image data.
    QTest::newRow("cut-off picture") << png(64, 64).left(40) << 200;
    // 400 x 400 = 160000 pixels, above the 300 x 300 = 90000 bound set in badPicturesFail.
    QTest::newRow("too many pixels") << png(400, 400) << 200;
    QTest::newRow("declares a giant picture") << pngDeclaring(30000, 30000) << 200;
    // 64 KiB of filler exceeds the 16 KiB byte bound before any decoding is attempted.
    QTest::newRow("too many bytes") << QByteArray(64 * 1024, 'x') << 200;
    // A valid picture behind a non-success status still fails.
    QTest::newRow("refused") << png(8, 8) << 404;
    // Vector pictures run a whole renderer on what a server sent: only raster formats are decoded.
    QTest::newRow("svg picture") << QByteArray("<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\" "
                                               "width=\"64\" height=\"64\"><rect width=\"64\" height=\"64\" "
                                               "fill=\"red\"/></svg>")
                                 << 200;
    // The SVG root alone, without an XML declaration, must also be refused.
    QTest::newRow("svg without a declaration") << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" "
                                                           "height=\"8\"/>")
                                              << 200;
    QTest::newRow("windows icon") << icon() << 200;
  }

  void rasterPicturesDecode_data() {
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("png") << QByteArray("PNG");
    QTest::newRow("jpeg") << QByteArray("JPEG");
    QTest::newRow("gif") << QByteArray("GIF");
  }

  void rasterPicturesDecode() {
    QFETCH(QByteArray, format);
    // Qt lists format names in lower case, hence toLower(). The row is skipped rather than failed
    // where no writer plugin exists.
    if (!QImageWriter::supportedImageFormats().contains(format.toLower())) QSKIP("no writer for this format here");
    QImage image(32, 16, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY(image.save(&buffer, format.constData()));
    // Width 0 and a million-pixel bound leave the 32 x 16 size unchanged, proving each format is
    // accepted by decode() itself.
    QCOMPARE(NetworkImageLoader::decode(bytes, 0, 1000 * 1000).size(), QSize(32, 16));
  }
  void badPicturesFail() {
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    LocalHttpServer server;
    server.reply("GET", "/pic", ServerReply::bytes(body, status));
    NetworkImageLimits limits;
    // The byte and pixel bounds are lowered so the small data rows above can exceed them.
    limits.maxBytes = 16 * 1024;
    limits.maxPixels = 300 * 300;
    NetworkImageLoader loader(limits);
    const QString address = server.url("/pic").toString();

    // Every row must come back as a null image, whatever the reason it failed.
    QVERIFY(runTask(loader.load(address, 64)).isNull());
    // Remembered: the box shows the fallback at once, without asking again.
    QCOMPARE(loader.request(address, 64).state, NetworkImageLoader::State::failed);
    // The failure is cached: the state check above did not trigger a second GET.
    QCOMPARE(server.requestCount("/pic"), 1);
  }

  // The category icons the games service names are AVIF: decoded (the fixture is 48 x 32, red on the
  // left half, blue on the right), at the box's width, within the pixel bound.
  void avifPicturesDecode() {
    const QByteArray avif = tessora::test::readFixture(QStringLiteral("pictures/two_halves.avif"));
    QVERIFY(!avif.isEmpty());
    const QImage full = NetworkImageLoader::decode(avif, 0, 1000 * 1000);
    QCOMPARE(full.size(), QSize(48, 32));
    // Loose thresholds allow for lossy coding: the pixel at x = 4 must be mostly red.
    QVERIFY(qRed(full.pixel(4, 16)) > 180 && qBlue(full.pixel(4, 16)) < 80);
    // The pixel at x = 44, in the right half, must be mostly blue.
    QVERIFY(qBlue(full.pixel(44, 16)) > 180 && qRed(full.pixel(44, 16)) < 80);
    // Asking for width 24 halves the picture and keeps the 3:2 ratio, giving 24 x 16.
    QCOMPARE(NetworkImageLoader::decode(avif, 24, 1000 * 1000).size(), QSize(24, 16));
    // The bound is one pixel below 48 x 32 = 1536, so the full picture must be refused.
    QVERIFY(NetworkImageLoader::decode(avif, 0, 48 * 32 - 1).isNull());
    // Cut short or changed at its start, it fails without a crash.
    QVERIFY(NetworkImageLoader::decode(avif.left(avif.size() / 2), 0, 1000 * 1000).isNull());
    QByteArray damaged = avif;
    // Flips bits in every seventh byte from offset 40 onward, leaving the start of the file
    // intact.
    for (qsizetype i = 40; i < damaged.size(); i += 7) damaged[i] = char(damaged[i] ^ 0x5A);
    // The result is deliberately not checked; the test only requires that decoding returns.
    NetworkImageLoader::decode(damaged, 0, 1000 * 1000);
  }

  // A picture that failed (a network blip) is tried again once its back-off has passed, and the
  // back-off doubles with each further failure.
  void aFailedPictureIsTriedAgainAfterABackOff() {
    LocalHttpServer server;
    server.reply("GET", "/pic", ServerReply::bytes(QByteArray("busy"), 503));
    tessora::test::ManualClock clock;
    NetworkImageLimits limits;
    // A manual clock lets the back-off be stepped through without waiting in real time.
    limits.clock = &clock;
    NetworkImageLoader loader(limits);
    const QString address = server.url("/pic").toString();

    QVERIFY(runTask(loader.load(address, 64)).isNull());
    // 9 s is below the first back-off, so the failure is still cached and no new GET is made.
    clock.advance(9s);
    QCOMPARE(loader.request(address, 64).state, NetworkImageLoader::State::failed);
    QCOMPARE(server.requestCount("/pic"), 1);

    // At 10 s the first back-off has passed, so load() fetches again.
    clock.advance(1s);  // 10 s: tried again, failing again
    QVERIFY(runTask(loader.load(address, 64)).isNull());
    QCOMPARE(server.requestCount("/pic"), 2);
    // After the second failure the back-off has doubled to 20 s; 19 s later it is still in force.
    clock.advance(19s);  // the second back-off is 20 s
    QCOMPARE(loader.request(address, 64).state, NetworkImageLoader::State::failed);

    // The reply is swapped before the third attempt so it can succeed.
    server.reply("GET", "/pic", ServerReply::bytes(png(32, 32)));
    clock.advance(1s);
    // The 32 x 32 picture stays 32 x 32 in a 64-wide box, so a smaller source is not enlarged.
    QCOMPARE(runTask(loader.load(address, 64)).size(), QSize(32, 32));
    QCOMPARE(server.requestCount("/pic"), 3);
    QCOMPARE(loader.request(address, 64).state, NetworkImageLoader::State::ready);
  }

  void aFileAddressIsNeverRead() {
    NetworkImageLoader loader;
    // A file address is refused at once by request(), without starting any task.
    QCOMPARE(loader.request(QStringLiteral("file:///etc/hostname"), 64).state, NetworkImageLoader::State::failed);
    QVERIFY(runTask(loader.load(QStringLiteral("file:///etc/hostname"), 64)).isNull());
  }

  void thePictureBoxShowsLoadingThenThePictureOrTheFallback() {
    LocalHttpServer server;
    server.reply("GET", "/good.png", ServerReply::bytes(png(32, 32)));
    server.reply("GET", "/broken.png", ServerReply::bytes("broken"));
    NetworkImageLoader loader;

    // With no address set, the box shows its fallback straight away.
    NetworkPicture withoutAddress(NetworkPicture::Fallback::game, nullptr, &loader);
    QCOMPARE(withoutAddress.shown(), NetworkPicture::Shown::fallback);

    NetworkPicture good(NetworkPicture::Fallback::game, nullptr, &loader);
    // The box size gives the width the loader decodes at.
    good.resize(32, 32);
    good.setAddress(server.url("/good.png").toString());
    NetworkPicture broken(NetworkPicture::Fallback::emoji, nullptr, &loader);
    broken.resize(32, 32);
    broken.setAddress(server.url("/broken.png").toString());
    NetworkPicture local(NetworkPicture::Fallback::game, nullptr, &loader);
    // No resize is needed here: a non-web address goes straight to the fallback.
    local.setAddress(QStringLiteral("file:///tmp/x.png"));

    // Right after setAddress both web boxes report loading while their fetches run.
    QCOMPARE(good.shown(), NetworkPicture::Shown::loading);
    QCOMPARE(broken.shown(), NetworkPicture::Shown::loading);
    QCOMPARE(local.shown(), NetworkPicture::Shown::fallback);
    QTRY_COMPARE_WITH_TIMEOUT(good.shown(), NetworkPicture::Shown::picture, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(broken.shown(), NetworkPicture::Shown::fallback, 10000);
    // One GET each: the broken picture is not retried, and the file address never reached the
    // server.
    QCOMPARE(server.requestCount("/good.png") + server.requestCount("/broken.png"), 2);
  }
};

QTEST_MAIN(NetworkImageLoaderTest)
#include "test_network_image_loader.moc"
