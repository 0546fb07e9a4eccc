/*
 * Compares version texts in two ways. Launcher versions are parsed by one regular expression into
 * number parts, pre-release identifiers and a build number, and compared in that order. Game core
 * versions are split on dots and compared numerically only when every part is digits. Both paths
 * compare numbers through compareDigits, which works on the digit text instead of converting to
 * integers, so no length can overflow.
 */
#include "utils/version_compare.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace tessora {

namespace {

bool isDigits(QStringView text) {
  if (text.isEmpty()) return false;
  for (QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  }
  return true;
}

// Compares two runs of decimal digits by value, whatever their length.
int compareDigits(QStringView a, QStringView b) {
  while (a.size() > 1 && a.front() == QLatin1Char('0')) a = a.mid(1);
  while (b.size() > 1 && b.front() == QLatin1Char('0')) b = b.mid(1);
  // After leading zeros are stripped (a lone "0" is kept), the longer run is the larger value.
  // Runs of equal length compare character by character. Example: "010" against "9" becomes "10"
  // against "9", and the longer run gives 1.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  const int order = a.compare(b);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// Compares dotted number lists, a missing position counting as 0.
int compareNumberLists(const QStringList& a, const QStringList& b) {
  const qsizetype length = std::max(a.size(), b.size());
  for (qsizetype i = 0; i < length; ++i) {
    // Filling with "0" makes "1.2" equal to "1.2.0".
    const QString left = i < a.size() ? a[i] : QStringLiteral("0");
    const QString right = i < b.size() ? b[i] : QStringLiteral("0");
    if (const int order = compareDigits(left, right); order != 0) return order;
  }
  return 0;
}

struct ParsedLauncherVersion {
  QStringList numbers;
  QStringList prerelease;
  QString build;  // digits; "0" when absent

  static std::optional<ParsedLauncherVersion> parse(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]+(?:\\.[0-9]+)*)(?:-([0-9A-Za-z.\\-]+))?(?:\\+([0-9]+))?$"));
    // Any text that does not match the regular expression after trimming, such as "v1.2" or
    // "1.2+beta", yields no version.
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch()) return std::nullopt;
    ParsedLauncherVersion version;
    version.numbers = match.captured(1).split(QLatin1Char('.'));
    if (match.hasCaptured(2)) version.prerelease = match.captured(2).split(QLatin1Char('.'));
    // The "0" default makes "1.2.0" and "1.2.0+0" equal.
    version.build = match.hasCaptured(3) ? match.captured(3) : QStringLiteral("0");
    return version;
  }

  int compareTo(const ParsedLauncherVersion& other) const {
    if (const int order = compareNumberLists(numbers, other.numbers); order != 0) return order;
    if (const int order = comparePrerelease(prerelease, other.prerelease); order != 0) return order;
    return compareDigits(build, other.build);
  }

  static int comparePrerelease(const QStringList& a, const QStringList& b) {
    if (a.isEmpty() && b.isEmpty()) return 0;
    // An empty pre-release list ranks above any non-empty one, so "1.2.0" is newer than
    // "1.2.0-beta".
    if (a.isEmpty()) return 1;
    if (b.isEmpty()) return -1;
    const qsizetype shared = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < shared; ++i) {
      if (a[i] == b[i]) continue;
      const bool leftNumeric = isDigits(a[i]);
      const bool rightNumeric = isDigits(b[i]);
      if (leftNumeric && rightNumeric) {
        if (const int order = compareDigits(a[i], b[i]); order != 0) return order;
        // compareDigits returns 0 for these, so the next identifier decides.
        continue;  // equal values written differently ("01" and "1")
      }
      if (leftNumeric != rightNumeric) return leftNumeric ? -1 : 1;
      // Two words compare with QString::compare, which is case-sensitive on UTF-16 code units.
      return a[i].compare(b[i]) < 0 ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    // All shared identifiers were equal, so the longer list wins: "beta" < "beta.1".
    return a.size() < b.size() ? -1 : 1;
  }
};

}  // namespace

bool isLauncherVersionNewer(const QString& candidate, const QString& current) {
  const auto newer = ParsedLauncherVersion::parse(candidate);
  const auto installed = ParsedLauncherVersion::parse(current);
  // If either text fails to parse, the result is false.
  return newer && installed && newer->compareTo(*installed) > 0;
}

bool isSemanticVersionOlder(const QString& current, const QString& latest) {
  const QString left = current.trimmed();
  const QString right = latest.trimmed();
  // The two empty checks come first, so an empty latest gives false even when current is also
  // empty.
  if (right.isEmpty()) return false;
  if (left.isEmpty()) return true;
  const QStringList leftParts = left.split(QLatin1Char('.'));
  const QStringList rightParts = right.split(QLatin1Char('.'));
  const auto allDigits = [](const QStringList& parts) {
    return std::all_of(parts.cbegin(), parts.cend(), [](const QString& part) { return isDigits(part); });
  };
  // Texts that are not all digits are only tested for difference. Example: "1.0-rc" against "1.0"
  // is true, and so is the reverse.
  if (!allDigits(leftParts) || !allDigits(rightParts)) return left != right;
  return compareNumberLists(leftParts, rightParts) < 0;
}

}  // namespace tessora
