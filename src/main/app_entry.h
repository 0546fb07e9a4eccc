#pragma once

#include <QtCore/qglobal.h>

#if defined(TESSORA_APP_LIBRARY)
#define TESSORA_APP_EXPORT Q_DECL_EXPORT
#else
#define TESSORA_APP_EXPORT Q_DECL_IMPORT
#endif

// The entry point of every launcher process (launcher window, messenger window, notification).
// The host program creates nothing itself: it hands its command line over and returns the exit code.
extern "C" TESSORA_APP_EXPORT int tessoraAppMain(int argc, char** argv);
