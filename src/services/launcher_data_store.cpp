#include "services/launcher_data_store.h"

#include "l10n/app_strings.h"
#include "l10n/language_codes.h"
#include "utils/atomic_file.h"
#include "utils/json_document.h"
#include "utils/safe_directory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <array>
#include <filesystem>
#include <optional>
#include <utility>

#ifdef Q_OS_UNIX
#include <cstdlib>
#endif

namespace tessora {

namespace fs = std::filesystem;

struct LauncherDataStore::State {
  QString root;
  QString installRoot;
  install_move::FileTransfer transfer;
};

namespace {

constexpr std::array<const char*, 3> kContentFolders{"clients", "runtimes", "downloads"};
// What the launcher writes inside them: the game client, the Java runtimes and its own updates.
// Anything else there (a same-named folder the user had before) is the user's.
constexpr std::array<const char*, 3> kLauncherContent{"clients/tessora", "runtimes/java17", "downloads/launcher"};

QString join(const QString& folder, const QString& name) { return folder + u'/' + name; }

// HOME, or USERPROFILE when HOME is not set at all. A set but blank HOME is returned as it is.
std::optional<QString> homeVariable() {
  if (qEnvironmentVariableIsSet("HOME")) return qEnvironmentVariable("HOME");
  if (qEnvironmentVariableIsSet("USERPROFILE")) return qEnvironmentVariable("USERPROFILE");
  return std::nullopt;
}

std::optional<QString> knownHomeFolder() {
  auto home = homeVariable();
  if (!home || home->trimmed().isEmpty()) return std::nullopt;
  return home;
}

QString operatingSystemWord() {
#if defined(Q_OS_MACOS)
  return QStringLiteral("macos");
#elif defined(Q_OS_WIN)
  return QStringLiteral("windows");
#else
  return QStringLiteral("linux");
#endif
}

// The user's own folder in the shared temporary directory. When the usual name is taken by
// something planted there, a fresh private folder serves this process instead.
QString privateTemporaryBase() {
  if (auto folder = privateTempDirectory()) return *folder;
  static const QString fresh = []() -> QString {
#ifdef Q_OS_UNIX
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/tessora-XXXXXX"));
    if (::mkdtemp(pattern.data())) return QFile::decodeName(pattern);
#endif
    // Nothing can be made here: a name nobody has, which creating the layout then fails on.
    return QDir::tempPath() + QStringLiteral("/tessora-unavailable-") +
           QString::number(QRandomGenerator::system()->generate64(), 36);
  }();
  return fresh;
}

fs::path toFsPath(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

QString errorText(const std::exception& error) { return QString::fromLocal8Bit(error.what()); }

// Everything creating the layout needs, taken on the calling thread so that the work itself can
// run on any thread.
struct LayoutJob {
  QString root;
  QString installRoot;
  QString warningFileName;
  QString warningFileBody;
};

LayoutJob layoutJob(const QString& root, const QString& installRoot, const QString& languageCode) {
  const AppStrings strings(languageCode);
  return {root, installRoot, strings.warningFileName(), strings.warningFileBody()};
}

bool isPlainFileName(const QString& name) {
  return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(QChar(0));
}

// Throws LauncherDataStoreException.
void createLayout(const LayoutJob& job) {
  // A data root in the shared temporary directory lives in a folder of ours only we may enter;
  // it is checked again each time, in case it was removed and its name taken meanwhile.
  const QFileInfo rootParent(QFileInfo(job.root).path());
  if (rootParent.fileName().startsWith(QStringLiteral("tessora-")) &&
      QDir::cleanPath(rootParent.path()) == QDir::cleanPath(QDir::tempPath()) &&
      !ensurePrivateDirectory(rootParent.filePath())) {
    throw LauncherDataStoreException(QStringLiteral("Folder is not private to this user: ") + rootParent.filePath());
  }
  const QStringList folders{job.root,
                            job.installRoot,
                            join(job.installRoot, QStringLiteral("runtimes")),
                            join(job.installRoot, QStringLiteral("clients")),
                            join(job.installRoot, QStringLiteral("clients/tessora")),
                            join(job.installRoot, QStringLiteral("downloads")),
                            join(job.root, QStringLiteral("screenshots")),
                            join(job.installRoot, QStringLiteral("downloads/launcher"))};
  for (const QString& folder : folders) {
    if (!QDir().mkpath(folder)) throw LauncherDataStoreException(QStringLiteral("Cannot create folder ") + folder);
  }
  if (!isPlainFileName(job.warningFileName)) return;
  const QString warningPath = join(job.installRoot, job.warningFileName);
  const QFileInfo existing(warningPath);
  if (existing.exists() || existing.isSymLink()) return;  // never rewritten
  QFile file(warningPath);
  const QByteArray body = job.warningFileBody.toUtf8();
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(body) != body.size() || !file.flush()) {
    if (QFileInfo(warningPath).exists()) return;  // another process wrote it at the same moment
    throw LauncherDataStoreException(QStringLiteral("Cannot write ") + warningPath + QStringLiteral(": ") +
                                     file.errorString());
  }
}

struct MigrationJob {
  QString from;
  QString to;
  LayoutJob layout;  // of the new install root
  install_move::FileTransfer transfer;
};

struct MigrationOutcome {
  bool installRootChanged = false;
  std::optional<QString> error;
};

// The reason a folder (canonical) may not be an install root at all, if there is one.
std::optional<QString> installRootRefusal(const fs::path& to) {
  if (to == to.root_path()) return QStringLiteral("The install folder cannot be the root of the file system.");
  QStringList homes{QDir::homePath()};
  if (auto home = knownHomeFolder()) homes.prepend(*home);
  for (const QString& home : homes) {
    if (fs::weakly_canonical(toFsPath(home)) == to) {
      return QStringLiteral("The install folder cannot be the home folder itself.");
    }
  }
  return std::nullopt;
}

std::optional<QString> installRootRefusal(const QString& installRoot) {
  try {
    return installRootRefusal(fs::weakly_canonical(toFsPath(installRoot)));
  } catch (const std::exception& error) {
    return QStringLiteral("The install folder cannot be used: ") + errorText(error);
  }
}

// The reason the content may not go from `from` to `to`, if there is one.
std::optional<QString> refusal(const fs::path& from, const fs::path& to) {
  if (auto reason = installRootRefusal(to)) return reason;
  for (const char* name : kContentFolders) {
    if (install_move::isSameOrInside(to, from / name)) {
      return QStringLiteral("The new install folder lies inside the content it would receive.");
    }
    if (install_move::isSameOrInside(from, to / name)) {
      return QStringLiteral("The current install folder lies inside the new install folder's content.");
    }
  }
  return std::nullopt;
}

MigrationOutcome runMigration(const MigrationJob& job) {
  try {
    const fs::path from = fs::weakly_canonical(toFsPath(job.from));
    const fs::path to = fs::weakly_canonical(toFsPath(job.to));
    if (from != to) {
      if (auto reason = refusal(from, to)) return {false, reason};
      fs::create_directories(to);
      for (const char* name : kContentFolders) install_move::movePath(from / name, to / name, job.transfer);
      if (isPlainFileName(job.layout.warningFileName)) {
        const fs::path warning = toFsPath(job.layout.warningFileName);
        install_move::movePath(from / warning, to / warning, job.transfer);
      }
    }
  } catch (const std::exception& error) {
    return {false, QStringLiteral("Cannot move the downloaded content: ") + errorText(error)};
  }
  try {
    createLayout(job.layout);
  } catch (const LauncherDataStoreException& error) {
    return {true, error.message()};
  }
  return {true, std::nullopt};
}

std::optional<QString> runClear(const LayoutJob& layout) {
  try {
    const fs::path root = toFsPath(layout.installRoot);
    for (const char* name : kContentFolders) {
      if (fs::is_symlink(root / name)) {
        return QStringLiteral("The folder ") + join(layout.installRoot, QString::fromLatin1(name)) +
               QStringLiteral(" is a link to another place; the launcher does not delete anything through it.");
      }
    }
    // A link at one of these names is removed itself; remove_all never follows one.
    for (const char* path : kLauncherContent) fs::remove_all(root / path);
    createLayout(layout);
  } catch (const LauncherDataStoreException& error) {
    return error.message();
  } catch (const std::exception& error) {
    return QStringLiteral("Cannot delete the downloaded content: ") + errorText(error);
  }
  return std::nullopt;
}

}  // namespace

LauncherDataStore::LauncherDataStore(QString rootDirectory, install_move::FileTransfer transfer)
    : state_(std::make_shared<State>(State{rootDirectory, rootDirectory, transfer})) {}

QString LauncherDataStore::defaultRootDirectory() {
  if (auto home = knownHomeFolder()) return QDir::cleanPath(join(*home, QStringLiteral("Tessora")));
  return join(privateTemporaryBase(), QStringLiteral("Tessora"));
}

QString LauncherDataStore::normalizeInstallPath(const QString& path) {
  const QString text = path.trimmed();
  if (text.isEmpty() || text == u"~") return defaultRootDirectory();
  if (text.startsWith(QStringLiteral("~/"))) {
    if (auto home = knownHomeFolder()) return QDir::cleanPath(join(*home, text.mid(2)));
  }
  return QDir::cleanPath(QFileInfo(text).absoluteFilePath());
}

const QString& LauncherDataStore::rootDirectory() const { return state_->root; }
QString LauncherDataStore::installRootDirectory() const { return state_->installRoot; }

QString LauncherDataStore::settingsFile() const { return join(state_->root, QStringLiteral("settings.json")); }
QString LauncherDataStore::screenshotsDirectory() const { return join(state_->root, QStringLiteral("screenshots")); }
QString LauncherDataStore::runtimesDirectory() const { return join(state_->installRoot, QStringLiteral("runtimes")); }
QString LauncherDataStore::clientsDirectory() const { return join(state_->installRoot, QStringLiteral("clients")); }
QString LauncherDataStore::gameClientDirectory() const { return join(clientsDirectory(), QStringLiteral("tessora")); }
QString LauncherDataStore::downloadsDirectory() const { return join(state_->installRoot, QStringLiteral("downloads")); }
QString LauncherDataStore::launcherUpdatesDirectory() const {
  return join(downloadsDirectory(), QStringLiteral("launcher"));
}

QString LauncherDataStore::javaRuntimeDirectory(const QString& arch) const {
  return join(join(join(runtimesDirectory(), QStringLiteral("java17")), operatingSystemWord()), arch);
}

QString LauncherDataStore::warningFile(const QString& languageCode) const {
  return join(state_->installRoot, AppStrings(languageCode).warningFileName());
}

void LauncherDataStore::setInstallPath(const QString& path) { state_->installRoot = normalizeInstallPath(path); }

QCoro::Task<void> LauncherDataStore::ensureBaseLayout(QString languageCode) {
  createLayout(layoutJob(state_->root, state_->installRoot, normalizeLanguageCode(languageCode)));
  co_return;
}

QCoro::Task<LauncherSettings> LauncherDataStore::readSettings(QString languageCode) {
  const QString language = normalizeLanguageCode(languageCode);
  co_await ensureBaseLayout(language);

  const QString path = settingsFile();
  const QFileInfo info(path);
  std::optional<nlohmann::ordered_json> stored;
  if (info.exists() || info.isSymLink()) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      throw LauncherDataStoreException(QStringLiteral("Cannot read ") + path + QStringLiteral(": ") + file.errorString());
    }
    const QByteArray bytes = file.read(json::kMaxFileBytes + 1);  // more than the cap is refused below
    if (file.error() != QFileDevice::NoError) {
      throw LauncherDataStoreException(QStringLiteral("Cannot read ") + path + QStringLiteral(": ") + file.errorString());
    }
    // Only content that is not a JSON object (or one too large or too deeply nested to be settings)
    // is replaced; anything readable is the user's.
    stored = json::objectOrNothing(bytes);
  }

  if (!stored) {
    LauncherSettings defaults = LauncherSettings::defaults(state_->root, language);
    setInstallPath(defaults.installPath());
    co_await writeSettings(defaults);
    co_return defaults;
  }

  const LauncherSettings read = LauncherSettings::fromJson(*stored, state_->root, language);
  LauncherSettings settings = read.copyWith(normalizeLanguageCode(read.languageCode()));
  // A stored install folder gets the checks a move gets; one that fails them is not used (the
  // default serves until the user picks another), so nothing is ever written to or cleared there.
  if (installRootRefusal(normalizeInstallPath(settings.installPath()))) {
    settings = settings.copyWith(std::nullopt, state_->root);
  }
  setInstallPath(settings.installPath());
  co_await ensureBaseLayout(settings.languageCode());
  co_return settings;
}

QCoro::Task<void> LauncherDataStore::writeSettings(LauncherSettings settings) {
  const LauncherSettings normalized = settings.copyWith(normalizeLanguageCode(settings.languageCode()));
  if (auto reason = installRootRefusal(normalizeInstallPath(normalized.installPath()))) {
    throw LauncherDataStoreException(*reason);
  }
  setInstallPath(normalized.installPath());
  co_await ensureBaseLayout(normalized.languageCode());
  try {
    writeFileAtomically(settingsFile(), normalized.toFileText());
  } catch (const std::exception& error) {
    throw LauncherDataStoreException(QStringLiteral("Cannot save settings: ") + errorText(error));
  }
}

QCoro::Task<void> LauncherDataStore::migrateInstallPath(QString languageCode, QString to, QString from) {
  // Only the shared state is touched after the wait: the store may be gone by then.
  const std::shared_ptr<State> state = state_;
  const QString target = normalizeInstallPath(to);
  MigrationJob job{normalizeInstallPath(from), target,
                   layoutJob(state->root, target, normalizeLanguageCode(languageCode)), state->transfer};
  const MigrationOutcome outcome = co_await QtConcurrent::run(runMigration, std::move(job));
  if (outcome.installRootChanged) state->installRoot = target;
  if (outcome.error) throw LauncherDataStoreException(*outcome.error);
}

QCoro::Task<void> LauncherDataStore::clearDownloadedContent(QString languageCode) {
  const std::shared_ptr<State> state = state_;
  LayoutJob job = layoutJob(state->root, state->installRoot, normalizeLanguageCode(languageCode));
  const std::optional<QString> error = co_await QtConcurrent::run(runClear, std::move(job));
  if (error) throw LauncherDataStoreException(*error);
}

}  // namespace tessora
