#pragma once

// The two version comparisons of the launcher.

#include <QString>

namespace tessora {

// Launcher versions "1.2.0", "1.2.1-beta.1", "1.2.0+5": dotted numbers, an optional pre-release after
// "-" (dot-separated identifiers of letters, digits and "-") and an optional build number after "+".
// True when both texts (trimmed) have that form and the candidate is greater: numbers part by part
// (missing parts are 0), then a version without pre-release above one with, pre-release identifiers
// in turn (numbers as numbers, below words; words as text; a longer list above its prefix), then the
// build number. Numbers of any length compare correctly.
bool isLauncherVersionNewer(const QString& candidate, const QString& current);

// Game core versions. True when `current` is older than `latest`: an empty latest (after trimming) is
// never newer; an empty current is always older; dotted non-negative integers compare part by part
// with missing parts as 0; texts of any other form are older exactly when they differ.
bool isSemanticVersionOlder(const QString& current, const QString& latest);

}  // namespace tessora
