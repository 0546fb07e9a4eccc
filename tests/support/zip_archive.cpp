/*
 * Builds a ZIP file in memory and writes it out. Each entry gets an uncompressed local record in
 * the archive and a matching central directory record in a second buffer. That buffer is appended
 * after all entries, followed by the closing end record. Folders carry no content, and Unix file
 * type and permission bits go into the directory records.
 */
#include "support/zip_archive.h"

#include <QFile>

#include <array>
#include <stdexcept>

namespace tessora::test {

namespace {

// Byte-wise CRC-32 as ZIP needs it: the 256-entry table is built once on first call, and the
// register starts all ones and is inverted at the end, so empty data gives 0.
quint32 crc32Of(const QByteArray& data) {
  static const std::array<quint32, 256> table = [] {
    std::array<quint32, 256> values{};
    for (quint32 i = 0; i < 256; ++i) {
      quint32 c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      values[i] = c;
    }
    return values;
  }();
  quint32 crc = 0xFFFFFFFFu;
  for (const char byte : data) crc = table[(crc ^ static_cast<quint8>(byte)) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// Writes little-endian, as ZIP fields are, keeping only the low 16 bits of value; put32 sends its
// two halves through here.
void put16(QByteArray& out, quint32 value) {
  out.append(static_cast<char>(value & 0xFF));
  out.append(static_cast<char>((value >> 8) & 0xFF));
}

void put32(QByteArray& out, quint32 value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

}  // namespace

void writeZipArchive(const QString& path, const QList<ZipEntry>& entries) {
  constexpr quint32 kDosTime = 0;               // 00:00:00
  // DOS date layout: years after 1980 from bit 9, month from bit 5, day in the low five bits; here
  // 44, 1 and 1.
  constexpr quint32 kDosDate = (44 << 9) | (1 << 5) | 1;  // 2024-01-01
  QByteArray archive;
  QByteArray directory;
  for (const ZipEntry& entry : entries) {
    const bool folder = entry.name.endsWith(QLatin1Char('/'));
    const QByteArray name = entry.name.toUtf8();
    const QByteArray content = folder ? QByteArray() : entry.content;
    const quint32 crc = crc32Of(content);
    // Taken before the local record is written, so the directory record can point at where this
    // entry starts.
    const quint32 offset = static_cast<quint32>(archive.size());

    put32(archive, 0x04034b50);
    put16(archive, 10);  // version needed
    put16(archive, 0x0800);  // names in UTF-8
    put16(archive, 0);   // stored
    put16(archive, kDosTime);
    put16(archive, kDosDate);
    put32(archive, crc);
    put32(archive, static_cast<quint32>(content.size()));
    put32(archive, static_cast<quint32>(content.size()));
    put16(archive, static_cast<quint32>(name.size()));
    put16(archive, 0);
    archive.append(name);
    archive.append(content);

    // File type bits sit above the permission bits as in st_mode: a file with mode 0755 gives
    // 0100755, which is shifted into the high half of the external attributes, where 0x10 marks a
    // folder.
    const quint32 unixMode = (folder ? 0040000u : entry.link ? 0120000u : 0100000u) | static_cast<quint32>(entry.mode);
    put32(directory, 0x02014b50);
    put16(directory, (3 << 8) | 20);  // made on Unix
    put16(directory, 10);
    put16(directory, 0x0800);
    put16(directory, 0);
    put16(directory, kDosTime);
    put16(directory, kDosDate);
    put32(directory, crc);
    put32(directory, static_cast<quint32>(content.size()));
    put32(directory, static_cast<quint32>(content.size()));
    put16(directory, static_cast<quint32>(name.size()));
    put16(directory, 0);  // extra
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    put32(directory, (unixMode << 16) | (folder ? 0x10u : 0u));
    put32(directory, offset);
    directory.append(name);
  }
  // The directory starts right after the last local record; the end record gives the entry count
  // twice, for this disk and in total.
  const quint32 directoryOffset = static_cast<quint32>(archive.size());
  archive.append(directory);
  put32(archive, 0x06054b50);
  put16(archive, 0);
  put16(archive, 0);
  put16(archive, static_cast<quint32>(entries.size()));
  put16(archive, static_cast<quint32>(entries.size()));
  put32(archive, static_cast<quint32>(directory.size()));
  put32(archive, directoryOffset);
  put16(archive, 0);

  QFile file(path);
  // A short write counts as a failure too.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(archive) != archive.size()) {
    throw std::runtime_error("could not write the ZIP archive " + path.toStdString());
  }
}

}  // namespace tessora::test
