// tessora-sandbox: the Tessora platform on one machine. See --help.

#include "game/game_server.h"
#include "http/fault_injector.h"
#include "http/sandbox_http_server.h"
#include "http/sandbox_log.h"
#include "runtime/served_files.h"
#include "sandbox_context.h"
#include "services/auth_service.h"
#include "services/control_service.h"
#include "services/games_service.h"
#include "services/launcher_service.h"
#include "services/launcher_updates.h"
#include "services/media_service.h"
#include "services/messenger_hub.h"
#include "services/messenger_service.h"
#include "services/payments_service.h"
#include "services/users_service.h"
#include "services/website_service.h"
#include "services/moderation_service.h"
#include "store/crypto.h"
#include "store/seed.h"
#include "store/wallet_store.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstdio>

using namespace tessora::sandbox;

namespace {

// Help text shown by --help through the parser's application description; it documents the
// commands and the data folder that main sets up below.
const char* const kDescription =
    "The Tessora platform on one machine: a local stand-in for the auth, games and launcher services, the\n"
    "website pages and user content, and a game server, so that the launcher runs end to end here.\n"
    "\n"
    "Commands:\n"
    "  serve             (default) answer on http://127.0.0.1:<port> until stopped. The services live under\n"
    "                    /auth, /games, /launcher, /payments, /users, /site, /cdn, /messenger (its websocket on\n"
    "                    /messenger/websocket); /__sandbox holds the controls (health, faults, messenger connections).\n"
    "                    The first line on standard output is the port it listens on.\n"
    "  prepare           create and seed the data folder and make the Java runtime, then exit.\n"
    "  publish-update    publish a launcher update package: --version X --file PKG [--mandatory]\n"
    "                    [--os linux] [--arch x64|aarch64] [--channel stable]. A running sandbox offers it at once.\n"
    "  withdraw-updates  stop offering the updates published for --os/--arch.\n"
    "\n"
    "The data folder (--data) holds the SQLite database (created and seeded on first start), the outbox\n"
    "folder with the e-mails the sandbox 'sent', generated pictures, published game clients and update\n"
    "packages, and the Java 17 runtime made once with jlink from this machine's JDK.\n"
    "First start seeds three accounts that sign in with the seed password: player, creator, moderator.";

// Writes to standard output and flushes at once, so a process reading the pipe sees each line,
// above all the port line, without waiting for the buffer to fill.
void printLine(const QString& text) {
  const QByteArray line = text.toUtf8() + '\n';
  std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
  std::fflush(stdout);
}

// Returns the exit code 1, so every error path in main can end with "return fail(...)".
int fail(const QString& message) {
  logLine(QStringLiteral("error: ") + message);
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  // QGuiApplication needs a platform plugin; "offscreen" lets it start with no display, and a
  // value the user already set is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  // The name must be set before QStandardPaths is queried below, because AppDataLocation is
  // derived from it.
  QCoreApplication::setApplicationName(QStringLiteral("tessora-sandbox"));
  QCoreApplication::setApplicationVersion(QStringLiteral(TESSORA_SANDBOX_VERSION));

  QCommandLineParser parser;
  parser.setApplicationDescription(QString::fromUtf8(kDescription));
  parser.addHelpOption();
  parser.addVersionOption();
  // Only the first positional argument is read as the command; any others are ignored.
  parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("serve (default), prepare, publish-update, withdraw-updates"));
  // The default 8765 is a string, so it goes through the same toInt check below as a value given
  // by the user.
  const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("HTTP port on 127.0.0.1; 0 picks a free one."),
                                QStringLiteral("port"), QStringLiteral("8765"));
  const QCommandLineOption portFile(QStringLiteral("port-file"), QStringLiteral("Also write the chosen port into this file."),
                                    QStringLiteral("path"));
  const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("Data folder (default: the user's data folder for tessora-sandbox)."),
                                QStringLiteral("dir"));
  const QCommandLineOption runtimeCache(QStringLiteral("runtime-cache"),
                                        QStringLiteral("Where the Java runtime made with jlink is kept (default: <data>/runtime); "
                                                       "several data folders may share one."),
                                        QStringLiteral("dir"));
  const QCommandLineOption jdk(QStringLiteral("jdk"), QStringLiteral("Java 17 JDK whose jlink makes the runtime (default: JAVA_HOME, then jlink on the PATH)."),
                               QStringLiteral("dir"));
  const QCommandLineOption clientJar(QStringLiteral("client-jar"),
                                     QStringLiteral("The demo game client to serve (default: Tessora-client.jar beside this program)."),
                                     QStringLiteral("path"));
  const QCommandLineOption seedPassword(QStringLiteral("seed-password"),
                                        QStringLiteral("Password of the seeded accounts, used on first start only (default: "
                                                       "$TESSORA_SANDBOX_SEED_PASSWORD, else \"tessora-demo\")."),
                                        QStringLiteral("password"));
  const QCommandLineOption updateSigningKey(
      QStringLiteral("update-signing-key"),
      QStringLiteral("Ed25519 private key (PKCS#8 PEM file) that signs launcher update offers (default: "
                     "$TESSORA_SANDBOX_UPDATE_SIGNING_KEY, else the development key the sandbox preset pins)."),
      QStringLiteral("path"));
  const QCommandLineOption gamePort(QStringLiteral("game-port"), QStringLiteral("Port of the game server on 127.0.0.1; 0 picks a free one."),
                                    QStringLiteral("port"), QStringLiteral("0"));
  const QCommandLineOption allocationDelay(QStringLiteral("allocation-delay-ms"),
                                           QStringLiteral("How long a game server allocation takes."), QStringLiteral("ms"),
                                           QStringLiteral("1500"));
  const QCommandLineOption version(QStringLiteral("update-version"), QStringLiteral("publish-update: the launcher version offered."),
                                   QStringLiteral("version"));
  const QCommandLineOption file(QStringLiteral("file"), QStringLiteral("publish-update: the update package (a ZIP archive)."),
                                QStringLiteral("path"));
  const QCommandLineOption os(QStringLiteral("os"), QStringLiteral("publish-update, withdraw-updates: operating system."),
                              QStringLiteral("os"), QStringLiteral("linux"));
  const QCommandLineOption arch(QStringLiteral("arch"), QStringLiteral("publish-update, withdraw-updates: processor."),
                                QStringLiteral("arch"), machineArch());
  // The arch default comes from machineArch(), so with no --arch the update applies to the
  // processor this program runs on.
  const QCommandLineOption channel(QStringLiteral("channel"), QStringLiteral("publish-update: update channel."),
                                   QStringLiteral("channel"), QStringLiteral("stable"));
  const QCommandLineOption mandatory(QStringLiteral("mandatory"), QStringLiteral("publish-update: the update is mandatory."));
  parser.addOptions({port, portFile, data, runtimeCache, jdk, clientJar, seedPassword, updateSigningKey, gamePort,
                     allocationDelay, version,
                     file, os, arch, channel, mandatory});
  // "--version X" reads better for publish-update; Qt's own --version prints the program version.
  QStringList arguments = app.arguments();
  // Rewriting happens before process(), because Qt would otherwise treat --version as its own
  // option, print the program version and exit.
  if (arguments.contains(QStringLiteral("publish-update"))) {
    // Index 0 is the program path and is skipped.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
      if (arguments[i] == QLatin1String("--version")) arguments[i] = QStringLiteral("--update-version");
      // Replacing the first 9 characters ("--version") keeps the "=" and the value, so
      // "--version=2.1.0" becomes "--update-version=2.1.0".
      if (arguments[i].startsWith(QLatin1String("--version="))) arguments[i].replace(0, 9, QStringLiteral("--update-version"));
    }
  }
  parser.process(arguments);

  // With no positional argument, the command defaults to serve.
  const QString command = parser.positionalArguments().value(0, QStringLiteral("serve"));
  const QStringList commands = {QStringLiteral("serve"), QStringLiteral("prepare"), QStringLiteral("publish-update"),
                                QStringLiteral("withdraw-updates")};
  if (!commands.contains(command)) return fail(QStringLiteral("unknown command \"") + command + QStringLiteral("\" (see --help)"));

  QString dataDir = parser.value(data);
  // With no --data, the folder comes from the user's application data location, which depends on
  // the application name set above.
  if (dataDir.isEmpty()) dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  const SandboxPaths paths = SandboxPaths::under(dataDir, parser.value(runtimeCache));
  // mkpath also succeeds when the folder already exists, so a second start goes on with the same
  // data.
  if (!QDir().mkpath(paths.data)) return fail(QStringLiteral("cannot create the data folder ") + paths.data);

  Database db;
  QString error;
  // The database is opened for every command, because publish-update and withdraw-updates use it
  // as well; they return before any seeding or runtime work.
  if (!db.open(paths.database, &error)) return fail(QStringLiteral("cannot open the database: ") + error);
  AccountStore accounts(db);

  if (command == QLatin1String("publish-update")) {
    UpdatePublication publication;
    publication.version = parser.value(version).trimmed();
    publication.packagePath = parser.value(file);
    publication.os = parser.value(os);
    publication.arch = parser.value(arch);
    publication.channel = parser.value(channel);
    publication.mandatory = parser.isSet(mandatory);
    if (publication.version.isEmpty() || publication.packagePath.isEmpty()) {
      return fail(QStringLiteral("publish-update needs --version and --file"));
    }
    // On failure, publishLauncherUpdate fills error, and that text becomes the only message.
    const auto published = publishLauncherUpdate(db, paths, publication, &error);
    if (!published) return fail(error);
    // The chained arg calls fill the placeholders in order: the first fills %1 to %3 with version,
    // os and arch, the second fills %4 with the size, and the last fills %5 with the digest and %6
    // with ", mandatory" or nothing.
    printLine(QStringLiteral("published launcher %1 for %2/%3 (%4 bytes, sha256 %5)%6")
                  .arg(published->version, publication.os, publication.arch)
                  .arg(published->size)
                  .arg(published->sha256, published->mandatory ? QStringLiteral(", mandatory") : QString()));
    return 0;
  }
  if (command == QLatin1String("withdraw-updates")) {
    // The count of withdrawn updates fills %1, and os and arch fill %2 and %3; withdrawing when
    // nothing was published still exits 0.
    printLine(QStringLiteral("withdrew %1 update(s) for %2/%3").arg(withdrawLauncherUpdates(db, parser.value(os), parser.value(arch)))
                  .arg(parser.value(os), parser.value(arch)));
    return 0;
  }

  // The password is taken from the option first, then from the environment variable, then from the
  // built-in default; the length check applies to whichever one wins.
  QString password = parser.value(seedPassword);
  if (password.isEmpty()) password = qEnvironmentVariable("TESSORA_SANDBOX_SEED_PASSWORD");
  if (password.isEmpty()) password = QString::fromLatin1(kDefaultSeedPassword);
  if (password.size() < 6) return fail(QStringLiteral("the seed password must have at least 6 characters"));
  QStringList seeded;
  // Every seeding step reports failure by throwing, and each one only adds data to an empty store;
  // seedIfEmpty returns the account names it created, which stays empty on later starts.
  try {
    seeded = seedIfEmpty(db, accounts, password);
    seedModerationIfEmpty(db);
    seedWalletsIfEmpty(db);
  } catch (const std::exception& e) {
    return fail(QStringLiteral("seeding failed: ") + QString::fromUtf8(e.what()));
  }

  // For serve, a missing runtime is only a warning and the launcher service gets an empty folder;
  // prepare turns it into exit code 1 below.
  const auto runtimeDir = ensureJavaRuntime(paths.runtimeCache, parser.value(jdk), &error, [](const QString& m) { logLine(m); });
  if (!runtimeDir) logLine(QStringLiteral("warning: no Java runtime to serve: ") + error);
  QString jarPath = parser.value(clientJar);
  // The default jar path is beside this executable, not in the working directory.
  if (jarPath.isEmpty()) jarPath = QCoreApplication::applicationDirPath() + QStringLiteral("/Tessora-client.jar");
  // The game client step starts with an empty message, so a warning printed for it shows only its
  // own text.
  error.clear();
  const auto gameVersion = publishGameClient(jarPath, paths.clients, &error);
  if (!gameVersion) logLine(QStringLiteral("warning: no game client to serve: ") + error);

  if (command == QLatin1String("prepare")) {
    printLine(QStringLiteral("data folder ready: ") + paths.data);
    // prepare exits 0 only when both the Java runtime and the game client are in place.
    return runtimeDir && gameVersion ? 0 : 1;
  }

  bool portOk = false, gamePortOk = false, delayOk = false;
  const int httpPort = parser.value(port).toInt(&portOk);
  const int tcpPort = parser.value(gamePort).toInt(&gamePortOk);
  const int delayMs = parser.value(allocationDelay).toInt(&delayOk);
  // toInt fails on text that is not a number, and the range checks reject negative values and
  // ports above 65535; for example, "--port 70000" or "--allocation-delay-ms -5" stops the program
  // here.
  if (!portOk || httpPort < 0 || httpPort > 65535 || !gamePortOk || tcpPort < 0 || tcpPort > 65535 || !delayOk || delayMs < 0) {
    return fail(QStringLiteral("--port, --game-port and --allocation-delay-ms take non-negative numbers"));
  }

  // The public base URL and the game port start empty and zero, and are filled in below once the
  // game server and the HTTP server have bound their ports.
  SandboxContext context{db, accounts, paths, QString(), 0, delayMs};
  QString keyPath = parser.value(updateSigningKey);
  if (keyPath.isEmpty()) keyPath = qEnvironmentVariable("TESSORA_SANDBOX_UPDATE_SIGNING_KEY");
  if (keyPath.isEmpty()) {
    context.updateSigningKey = QByteArray(kDevelopmentUpdateSigningKey);
  } else {
    QFile key(keyPath);
    if (!key.open(QIODevice::ReadOnly)) return fail(QStringLiteral("cannot read the update signing key ") + keyPath);
    // At most 64 KiB of the key file is read.
    context.updateSigningKey = key.read(64 * 1024);
  }
  // Signing an empty message with the key checks that it is usable before anything listens; an
  // empty signature means the key could not be used.
  if (ed25519Sign(context.updateSigningKey, QByteArray()).isEmpty()) {
    return fail(QStringLiteral("the update signing key is not an Ed25519 private key in PEM form"));
  }
  GameServer gameServer(context);
  // With port 0, the system picks a free port, and port() then reports the one actually bound.
  if (!gameServer.listen(quint16(tcpPort), &error)) return fail(QStringLiteral("game server: ") + error);
  context.gamePort = gameServer.port();

  FaultInjector faults;
  AuthService auth(context);
  // The lambda holds gameServer by reference; gameServer is declared before games, so it is
  // destroyed after it and outlives every call.
  GamesService games(context, [&gameServer](const QString& gameId) { return gameServer.livePlayers(gameId); });
  // An empty runtime folder or client version is passed when the steps above could not provide
  // one.
  LauncherService launcher(context, auth, runtimeDir.value_or(QString()), gameVersion.value_or(QString()));
  MediaService media(context);
  UsersService users(context);
  WebsiteService website(context, media);
  ControlService control(context, faults, gameVersion.value_or(QString()));
  ModerationService moderation(context);
  MessengerHub messengerHub(context);
  MessengerService messenger(context, messengerHub);
  MessengerControlService messengerControl(messengerHub);
  // The messenger store is seeded after its service exists, because the store is reached through
  // the service.
  try {
    messenger.store().seedIfEmpty();
  } catch (const std::exception& e) {
    return fail(QStringLiteral("seeding the messenger failed: ") + QString::fromUtf8(e.what()));
  }

  PaymentsService payments(context);

  // The server keeps only pointers to the services; they are locals declared before it, so they
  // are destroyed after it.
  SandboxHttpServer server(faults);
  for (Service* service : std::initializer_list<Service*>{&auth, &games, &launcher, &media, &website, &control,
                                                          &moderation, &messenger, &messengerControl, &payments, &users}) {
    server.addService(service);
  }
  // messengerHub is the context object of the connection, so the handler stops when the hub goes
  // away; the loop drains every pending socket, because one signal may stand for several
  // connections.
  QObject::connect(&server, &SandboxHttpServer::newWebSocketConnection, &messengerHub, [&server, &messengerHub] {
    while (server.hasPendingWebSocketConnections()) messengerHub.adopt(server.nextPendingWebSocketConnection());
  });
  // listen returns the port it bound, or 0 on failure; with --port 0, this is where the free port
  // becomes known.
  const quint16 actualPort = server.listen(QHostAddress::LocalHost, quint16(httpPort));
  if (actualPort == 0) return fail(QStringLiteral("cannot listen on 127.0.0.1:%1").arg(httpPort));
  // The base URL uses the port actually bound, so with --port 0 it holds the chosen port and not
  // 0.
  context.publicBase = QStringLiteral("http://127.0.0.1:%1").arg(actualPort);

  // The bare port number must be the first line on standard output, as the help promises, so it is
  // printed before every other line.
  printLine(QString::number(actualPort));
  if (parser.isSet(portFile)) {
    // QSaveFile puts the file in place only on commit, so a reader never finds a port file that is
    // partly written.
    QSaveFile out(parser.value(portFile));
    if (!out.open(QIODevice::WriteOnly) || out.write(QByteArray::number(actualPort) + '\n') < 0 || !out.commit()) {
      return fail(QStringLiteral("cannot write the port file ") + parser.value(portFile));
    }
  }
  printLine(QStringLiteral("Tessora sandbox on ") + context.publicBase + QStringLiteral(" (data: ") + paths.data + QLatin1Char(')'));
  printLine(QStringLiteral("  auth ") + context.url(QStringLiteral("/auth")) + QStringLiteral(", games ") +
            context.url(QStringLiteral("/games")) + QStringLiteral(", launcher ") + context.url(QStringLiteral("/launcher")) +
            QStringLiteral(", payments ") + context.url(QStringLiteral("/payments")) +
            QStringLiteral(", website ") + context.url(QStringLiteral("/site")) + QStringLiteral(", content ") +
            context.url(QStringLiteral("/cdn")) + QStringLiteral(", messenger ") + context.url(QStringLiteral("/messenger")) +
            QStringLiteral(", users ") + context.url(QStringLiteral("/users")));
  printLine(QStringLiteral("  game server 127.0.0.1:%1, game client %2, outbox %3")
                .arg(context.gamePort)
                .arg(gameVersion.value_or(QStringLiteral("(none)")), paths.outbox));
  // The seed password is printed only on the start that created the accounts.
  if (!seeded.isEmpty()) {
    printLine(QStringLiteral("  first start: seeded the accounts ") + seeded.join(QStringLiteral(", ")) +
              QStringLiteral(" with the password \"") + password + QStringLiteral("\""));
  }
  // Runs the event loop; the locals above must stay alive until it returns, since the server and
  // services work within it.
  return app.exec();
}
