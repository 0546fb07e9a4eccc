#pragma once

// Games for tests of the launch path: a small catalogue record and a stand-in game process.

#include "models/catalog_records.h"
#include "services/desktop/game_process.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>

namespace tessora::test {

// "Sky Islands" (id "sky") with one main version ("v-main", "1.0") and the listed servers.
LauncherGame skyIslandsGame(QList<LauncherGameServer> servers = {});

// A stand-in game: a shell that runs until its release file exists, then exits with `exitCode`.
// It also ends once the release file's folder is gone, so a test that deletes its temporary
// folder leaves no process behind.
QCoro::Task<std::shared_ptr<GameProcess>> waitingChildGame(QString releaseFile, int exitCode = 0);

}  // namespace tessora::test
