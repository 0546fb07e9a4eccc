/*
 * Keeps pending notices in posting order. Each notice takes its id from a counter that only grows,
 * so a dismissed notice's id is never reused; the `posted` and `dismissed` signals report each
 * change.
 */
#include "state/notice_centre.h"

#include <algorithm>

namespace tessora {

NoticeCentre::NoticeCentre(QObject* parent) : QObject(parent) {}

quint64 NoticeCentre::post(NoticeDomain domain, NoticeKind kind, NoticeCode code, const QString& text,
                           std::optional<GameFailureReport> failureReport) {
  // Whitespace-only text counts as blank. Returning 0 works as "not posted" because real ids start
  // at 1.
  if (text.trimmed().isEmpty()) return 0;
  Notice notice{++lastId_, domain, kind, code, text, std::move(failureReport)};
  pending_.append(notice);
  emit posted(notice);
  return notice.id;
}

std::optional<Notice> NoticeCentre::find(quint64 id) const {
  for (const Notice& notice : pending_) {
    if (notice.id == id) return notice;
  }
  return std::nullopt;
}

std::optional<Notice> NoticeCentre::latest(NoticeKind kind, std::optional<NoticeDomain> domain) const {
  // Walks from the end so the newest matching notice wins.
  for (auto it = pending_.crbegin(); it != pending_.crend(); ++it) {
    if (it->kind == kind && (!domain || it->domain == *domain)) return *it;
  }
  return std::nullopt;
}

void NoticeCentre::dismiss(quint64 id) {
  const auto found = std::find_if(pending_.begin(), pending_.end(), [id](const Notice& n) { return n.id == id; });
  if (found == pending_.end()) return;
  pending_.erase(found);
  emit dismissed(id);
}

void NoticeCentre::withdraw(NoticeDomain domain, std::optional<NoticeKind> kind) {
  QList<quint64> gone;
  for (const Notice& notice : pending_) {
    if (notice.domain == domain && (!kind || notice.kind == *kind)) gone.append(notice.id);
  }
  // Ids are collected first because `dismiss` erases from `pending_`, which would break a loop
  // over that list. Each removal still emits its own `dismissed`.
  for (const quint64 id : gone) dismiss(id);
}

}  // namespace tessora
