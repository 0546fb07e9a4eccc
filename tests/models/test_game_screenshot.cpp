// Ordering and grouping of the player's screenshots, and finding one game's screenshots.

#include "models/game_screenshot.h"

#include <QtTest/QTest>

using namespace tessora;

namespace {

// A fixed instant in UTC keeps every computed modification time independent of the machine's clock
// and time zone.
const QDateTime kBase = QDateTime::fromMSecsSinceEpoch(1'760'000'000'000LL, Qt::UTC);

// A null pointer means "absent" and becomes std::nullopt. Any other text, even blank, becomes a
// present QString.
std::optional<QString> opt(const char* text) {
  return text ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt;
}

// A screenshot `minutes` after the base time; a null id or title is absent.
GameScreenshot shot(const QString& name, int minutes, const char* id = nullptr, const char* title = nullptr) {
  // Size and dimensions are the same for every shot, so records differ only in name, path, time,
  // id and title.
  GameScreenshot::Fields f;
  f.path = QStringLiteral("/shots/") + name;
  f.fileName = name;
  f.modifiedAt = kBase.addSecs(minutes * 60);
  f.sizeBytes = 100;
  f.width = 1280;
  f.height = 720;
  f.gameId = opt(id);
  f.gameTitle = opt(title);
  return GameScreenshot(f);
}

QStringList keysOf(const QList<ScreenshotGameGroup>& groups) {
  QStringList keys;
  for (const auto& group : groups) keys << group.key();
  return keys;
}

QStringList namesOf(const QList<GameScreenshot>& screenshots) {
  QStringList names;
  for (const auto& s : screenshots) names << s.fileName();
  return names;
}

}  // namespace

class GameScreenshotTest : public QObject {
  Q_OBJECT

 private slots:
  // Equal fields must give equal records and equal hashes. Changing a single field, such as an
  // added version label or a title that becomes absent, must make the records unequal.
  void recordsAreEqualOnlyWhenEveryFieldIs() {
    const GameScreenshot a = shot(QStringLiteral("a.png"), 1, "g", "Game");
    QCOMPARE(a, shot(QStringLiteral("a.png"), 1, "g", "Game"));
    QCOMPARE(qHash(a), qHash(shot(QStringLiteral("a.png"), 1, "g", "Game")));
    GameScreenshot::Fields f = a.fields();
    f.gameVersionLabel = QStringLiteral("1.0");
    QVERIFY(GameScreenshot(f) != a);
    QVERIFY(shot(QStringLiteral("a.png"), 1, "g", nullptr) != a);
  }

  // normalizedValue keeps absence, turns text made only of whitespace (spaces, tab, newline) into
  // absence, and trims the surrounding whitespace from other text.
  void normalizedValueTrimsAndDropsBlank_data() {
    QTest::addColumn<std::optional<QString>>("value");
    QTest::addColumn<std::optional<QString>>("expected");
    QTest::newRow("absent") << std::optional<QString>() << std::optional<QString>();
    QTest::newRow("blank") << opt(" \t\n") << std::optional<QString>();
    QTest::newRow("padded") << opt("  Sky  ") << opt("Sky");
    QTest::newRow("plain") << opt("Sky") << opt("Sky");
  }
  void normalizedValueTrimsAndDropsBlank() {
    QFETCH(std::optional<QString>, value);
    QFETCH(std::optional<QString>, expected);
    QCOMPARE(normalizedValue(value), expected);
  }

  // Trace: new.png (minute 2) comes first. Of the minute-1 shots, "a.png" precedes both b names
  // when case is ignored. "B.png" precedes "b.png" in the exact comparison because uppercase
  // letters come before lowercase ones. old.png (minute 0) comes last.
  void listingOrderIsNewestThenNameIgnoringCaseThenExactNameThenPath() {
    QList<GameScreenshot> list{shot(QStringLiteral("b.png"), 1), shot(QStringLiteral("B.png"), 1),
                               shot(QStringLiteral("a.png"), 1), shot(QStringLiteral("old.png"), 0),
                               shot(QStringLiteral("new.png"), 2)};
    std::sort(list.begin(), list.end(), compareListingOrder);
    QCOMPARE(namesOf(list), (QStringList{"new.png", "a.png", "B.png", "b.png", "old.png"}));

    // Same name and time but a different path: "/other/a.png" sorts before "/shots/a.png", so the
    // path is the final tie-breaker.
    GameScreenshot::Fields other = shot(QStringLiteral("a.png"), 1).fields();
    other.path = QStringLiteral("/other/a.png");
    QVERIFY(compareListingOrder(GameScreenshot(other), shot(QStringLiteral("a.png"), 1)));
  }

  // " sky islands " matches "Sky Islands" after trimming and ignoring case. That title has been
  // seen with the single id "sky", so the title-only shot joins "id:sky". The group keeps the id
  // shot's spelling of the title and lists 2.png (minute 2) before 1.png.
  void titleOnlyScreenshotJoinsTheGroupOfTheOneIdKnownForItsTitle() {
    const auto groups = buildGameGroups({shot(QStringLiteral("1.png"), 1, "sky", "Sky Islands"),
                                         shot(QStringLiteral("2.png"), 2, nullptr, " sky islands ")});
    QCOMPARE(keysOf(groups), QStringList{"id:sky"});
    QCOMPARE(groups.first().gameId(), opt("sky"));
    QCOMPARE(groups.first().gameTitle(), opt("Sky Islands"));
    QCOMPARE(namesOf(groups.first().screenshots()), (QStringList{"2.png", "1.png"}));
  }

  // "Arena" appears with two ids, so the title cannot be assigned to either. The id-less shot
  // forms its own group, keyed by the lowercased title.
  void titleSeenWithTwoIdsLeavesTheTitleOnlyScreenshotInItsOwnGroup() {
    const auto groups = buildGameGroups({shot(QStringLiteral("1.png"), 1, "a", "Arena"),
                                         shot(QStringLiteral("2.png"), 2, "b", "Arena"),
                                         shot(QStringLiteral("3.png"), 3, nullptr, "Arena")});
    QCOMPARE(keysOf(groups), (QStringList{"id:a", "id:b", "title:arena"}));
  }

  // Groups sort by their label, the title when present and otherwise the id, ignoring case: alpha
  // (id x), Beta, m-only, Zeta. The group with neither id nor title is keyed "unknown" and stays
  // last, even though its shot is the newest.
  void groupsAreOrderedByTitleOrIdWithUnknownLast() {
    const auto groups = buildGameGroups({shot(QStringLiteral("u.png"), 9),
                                         shot(QStringLiteral("z.png"), 1, "zeta", "Zeta"),
                                         shot(QStringLiteral("m.png"), 2, "m-only", nullptr),
                                         shot(QStringLiteral("a.png"), 3, "x", "alpha"),
                                         shot(QStringLiteral("t.png"), 4, nullptr, "Beta")});
    QCOMPARE(keysOf(groups), (QStringList{"id:x", "title:beta", "id:m-only", "id:zeta", "unknown"}));
    QVERIFY(groups.last().isUnknown());
    QVERIFY(!groups.last().gameId() && !groups.last().gameTitle());
  }

  // "Sky" and "SKY" share the key "id:sky". The group keeps the first shot's spelling of the id,
  // and the title missing from that shot is taken from the second.
  void groupKeysIgnoreCaseAndLaterScreenshotsFillMissingFields() {
    const auto groups = buildGameGroups({shot(QStringLiteral("1.png"), 1, "Sky", nullptr),
                                         shot(QStringLiteral("2.png"), 2, "SKY", "Sky Islands")});
    QCOMPARE(groups.size(), 1);
    QCOMPARE(groups.first().key(), QStringLiteral("id:sky"));
    QCOMPARE(groups.first().gameId(), opt("Sky"));
    QCOMPARE(groups.first().gameTitle(), opt("Sky Islands"));
  }

  // Inside a group, newest comes first, and shots with the same time are ordered by exact file
  // name. So a.png and b.png (minute 1) precede c.png (minute 0).
  void withinAGroupTiesAreBrokenByExactFileName() {
    const auto groups = buildGameGroups(
        {shot(QStringLiteral("b.png"), 1, "g"), shot(QStringLiteral("a.png"), 1, "g"), shot(QStringLiteral("c.png"), 0, "g")});
    QCOMPARE(namesOf(groups.first().screenshots()), (QStringList{"a.png", "b.png", "c.png"}));
  }

  void noScreenshotsNoGroups() { QVERIFY(buildGameGroups({}).isEmpty()); }

  // The "sky" id set is 1.png and 2.png, since the id is matched after trimming and ignoring case.
  // A title matches only shots without an id, so "sky islands" finds 3.png but not 1.png. With
  // both given, the union is listed newest first. 4.png never matches, and an id that is blank
  // after trimming selects nothing.
  void screenshotsForGameMatchById_orByTitleWhenTheyHaveNoId_data() {
    QTest::addColumn<std::optional<QString>>("id");
    QTest::addColumn<std::optional<QString>>("title");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("id, any case") << opt(" SKY ") << std::optional<QString>() << QStringList{"2.png", "1.png"};
    QTest::newRow("title finds only id-less") << std::optional<QString>() << opt("sky islands") << QStringList{"3.png"};
    QTest::newRow("both") << opt("sky") << opt("Sky Islands") << QStringList{"3.png", "2.png", "1.png"};
    QTest::newRow("nothing asked") << opt("  ") << std::optional<QString>() << QStringList{};
    QTest::newRow("no such game") << opt("other") << opt("Other") << QStringList{};
  }
  void screenshotsForGameMatchById_orByTitleWhenTheyHaveNoId() {
    QFETCH(std::optional<QString>, id);
    QFETCH(std::optional<QString>, title);
    QFETCH(QStringList, expected);
    const QList<GameScreenshot> all{shot(QStringLiteral("1.png"), 1, "sky", "Sky Islands"),
                                    shot(QStringLiteral("2.png"), 2, "Sky", "Renamed"),
                                    shot(QStringLiteral("3.png"), 3, nullptr, "Sky Islands"),
                                    shot(QStringLiteral("4.png"), 4)};
    QCOMPARE(namesOf(screenshotsForGame(all, id, title)), expected);
  }

  // An id is matched ignoring case. A title is matched only against groups without an id, so
  // "ARENA" finds "title:arena" rather than "id:a". An unknown id still falls back to the title,
  // and with neither a matching id nor a title the result is empty.
  void groupForGameFindsByIdOrByTitleOfAnIdlessGroup() {
    const auto groups = buildGameGroups({shot(QStringLiteral("1.png"), 1, "a", "Arena"),
                                         shot(QStringLiteral("2.png"), 2, "b", "Arena"),
                                         shot(QStringLiteral("3.png"), 3, nullptr, "Arena")});
    QCOMPARE(groupForGame(groups, opt("B"), std::nullopt)->key(), QStringLiteral("id:b"));
    QCOMPARE(groupForGame(groups, std::nullopt, opt("ARENA"))->key(), QStringLiteral("title:arena"));
    QCOMPARE(groupForGame(groups, opt("zzz"), opt("arena"))->key(), QStringLiteral("title:arena"));
    QVERIFY(!groupForGame(groups, opt("zzz"), std::nullopt));
    QVERIFY(!groupForGame(groups, std::nullopt, std::nullopt));
  }
};

// Runs the slots without a GUI application, and the moc include supplies the meta-object of the
// class declared in this file.
QTEST_GUILESS_MAIN(GameScreenshotTest)
#include "test_game_screenshot.moc"
