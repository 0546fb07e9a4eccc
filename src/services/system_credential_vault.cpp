/*
 * Stores, reads and removes passwords in the operating system's keychain through QKeychain jobs,
 * each bounded by a time limit. Each vault operation builds a job for its account under the
 * vault's service name and hands it to runJob. runJob settles with whichever comes first, the
 * job's answer or the timer. Reads turn a timeout or any error into no password; writes and
 * removals throw CredentialVaultError instead, and a removal accepts an entry that is already
 * absent.
 */
#include "services/credential_vault.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace tessora {
namespace {

// A default-built outcome is the timeout case: not answered, OtherError, no text.
struct JobOutcome {
  bool answered = false;  // false: the limit ran out first
  QKeychain::Error error = QKeychain::OtherError;
  QString errorString;
  QString text;
};

// Runs the job to its end or until the limit runs out, whichever comes first. The job deletes itself
// once it finished (also when nobody waits for it any more).
QCoro::Task<JobOutcome> runJob(QKeychain::Job* job, std::chrono::milliseconds limit) {
  // Shared by the finished handler and the timer, so the promise stays alive for whichever of the
  // two fires last.
  auto promise = std::make_shared<QPromise<JobOutcome>>();
  QFuture<JobOutcome> future = promise->future();
  promise->start();
  auto settle = [promise](const JobOutcome& outcome) {
    // The first settle wins. A job answer arriving after the timeout, or a timer firing after the
    // answer, finds the future finished and is dropped.
    if (promise->future().isFinished()) return;
    promise->addResult(outcome);
    promise->finish();
  };
  // The job is the connection's context object, so the connection goes away when the job deletes
  // itself.
  QObject::connect(job, &QKeychain::Job::finished, job, [settle](QKeychain::Job* finished) {
    JobOutcome outcome{true, finished->error(), finished->errorString(), {}};
    // Only read jobs carry text; write and delete outcomes keep it empty.
    if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(finished)) outcome.text = read->textData();
    settle(outcome);
  });
  // The timer has no context object. It still fires after an early answer, but settle then does
  // nothing.
  QTimer::singleShot(limit, [settle] { settle(JobOutcome{}); });
  job->setAutoDelete(true);
  job->start();
  co_return co_await future;
}

class SystemCredentialVault final : public CredentialVault {
 public:
  SystemCredentialVault(QString service, std::chrono::milliseconds limit)
      : service_(std::move(service)), limit_(limit) {}

  QCoro::Task<std::optional<QString>> readPassword(QString account) override {
    auto* job = new QKeychain::ReadPasswordJob(service_);
    job->setKey(account);
    const JobOutcome outcome = co_await runJob(job, limit_);
    // A timeout and every error, EntryNotFound included, read as no stored password.
    if (!outcome.answered || outcome.error != QKeychain::NoError) co_return std::nullopt;
    co_return outcome.text;
  }

  QCoro::Task<void> writePassword(QString account, QString password) override {
    auto* job = new QKeychain::WritePasswordJob(service_);
    job->setKey(account);
    job->setTextData(password);
    const JobOutcome outcome = co_await runJob(job, limit_);
    if (!outcome.answered) throw CredentialVaultError("the credential vault did not answer in time");
    if (outcome.error != QKeychain::NoError) {
      throw CredentialVaultError("the credential vault refused the write: " + outcome.errorString.toStdString());
    }
  }

  QCoro::Task<void> deletePassword(QString account) override {
    auto* job = new QKeychain::DeletePasswordJob(service_);
    job->setKey(account);
    const JobOutcome outcome = co_await runJob(job, limit_);
    if (!outcome.answered) throw CredentialVaultError("the credential vault did not answer in time");
    // EntryNotFound counts as success, so removing an absent entry is not an error.
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound) {
      throw CredentialVaultError("the credential vault refused the removal: " + outcome.errorString.toStdString());
    }
  }

 private:
  QString service_;
  std::chrono::milliseconds limit_;
};

}  // namespace

// The limit applies to each job separately, not to a whole sequence of calls.
std::shared_ptr<CredentialVault> makeSystemCredentialVault(QString service, std::chrono::milliseconds limit) {
  return std::make_shared<SystemCredentialVault>(std::move(service), limit);
}

}  // namespace tessora
