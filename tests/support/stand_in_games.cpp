/*
 * Builds a fixed catalogue record and starts a shell child that a test releases by creating a
 * file.
 */
#include "support/stand_in_games.h"

namespace tessora::test {

LauncherGame skyIslandsGame(QList<LauncherGameServer> servers) {
  LauncherGameVersion::Fields main;
  main.id = QStringLiteral("v-main");
  main.version = QStringLiteral("1.0");
  LauncherGame::Fields fields;
  fields.id = QStringLiteral("sky");
  fields.title = QStringLiteral("Sky Islands");
  fields.mainVersion = LauncherGameVersion(main);
  fields.servers = std::move(servers);
  return LauncherGame(fields);
}

QCoro::Task<std::shared_ptr<GameProcess>> waitingChildGame(QString releaseFile, int exitCode) {
  co_return GameProcess::start(ChildProgram{
      QStringLiteral("/bin/sh"),
      {QStringLiteral("-c"),
       QStringLiteral("while [ ! -e \"$1\" ] && [ -d \"${1%/*}\" ]; do sleep 0.02; done; exit $2"),
       QStringLiteral("sh"), releaseFile, QString::number(exitCode)},
      {},
      {QStringLiteral("PATH=/usr/bin:/bin")}});
}

}  // namespace tessora::test
