#pragma once

// AVIF pictures (the games service's category icons are AVIF), which Qt's image plugins do not read
// here, decoded with libavif within the loader's bounds.

#include <QByteArray>
#include <QImage>

namespace tessora::ui {

// Whether `bytes` start like an AVIF file (an ISO media "ftyp" box naming an AVIF brand).
bool looksLikeAvif(const QByteArray& bytes);

// The first picture of an AVIF file, scaled down to at most `decodeWidth` wide (0: its own width);
// a null image when it is not a readable AVIF picture, declares more than `maxPixels` pixels, or
// this build has no AVIF decoder. Safe on any thread.
QImage decodeAvif(const QByteArray& bytes, int decodeWidth, qint64 maxPixels);

}  // namespace tessora::ui
