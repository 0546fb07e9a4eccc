#pragma once

// Gives the offscreen platform one screen of a chosen size and place (the default is 800x600 at 0,0),
// so window tests see the sizes of a common desktop. Call before the application object is made.

#include <QRect>
#include <QTemporaryDir>

#include <memory>

namespace tessora::test {

// Points QT_QPA_PLATFORM at a configuration with that one screen. The returned folder holds the
// configuration and must live until the application object has been made.
std::unique_ptr<QTemporaryDir> useOffscreenScreen(QRect geometry);

}  // namespace tessora::test
