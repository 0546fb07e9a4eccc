#pragma once

// "--version" and "--help": what the program prints for them, before any window or service starts.

#include <QString>
#include <QStringList>

namespace tessora::host {

enum class InformationRequest { none, version, help };

// "--help" (or "-h") anywhere among the arguments asks for the help, else "--version" for the version;
// both must be whole arguments. Anything else starts the program as usual.
InformationRequest informationRequest(const QStringList& arguments);

// The version alone on one line: the self-update reads the first line of "--version" of a launcher it is
// about to install and compares it with the version it announced.
QString versionText(const QString& version);

// How to start the program and what each switch does, for the program called `programName`.
QString helpText(const QString& programName);

}  // namespace tessora::host
