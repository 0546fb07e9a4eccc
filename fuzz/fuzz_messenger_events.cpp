// The messenger's websocket events, read the way the messenger reads a text frame: the frame's JSON
// object, its "type", the message and dialog it carries and a removed dialog's id. A frame of any bytes
// gives an event or none without a crash, and what is read keeps the reader's promises (see
// support/messenger_checks.h).
#include "services/messenger_records.h"
#include "support/fuzz_environment.h"
#include "support/messenger_checks.h"
#include "utils/json_values.h"

#include <QDateTime>

using namespace tessora;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::ensureApplication();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace tv = tolerant;
  static const MessengerJsonReader reader(QUrl(QStringLiteral("https://messenger.example/api/")));
  static const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'750'000'000'000);
  // A websocket text frame arrives as text: bytes that are not UTF-8 reach the messenger replaced.
  const QString frame = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const auto event = messengerEventOf(frame);
  if (!event) return 0;
  if (!event->is_object()) fuzz::fail("an event that is not an object");
  (void)tv::textForm(tv::field(*event, "type"));
  (void)tv::textForm(tv::field(*event, "auth"));
  if (const auto message = reader.messageFromSocketPayload(*event, now)) fuzz::checkMessenger(*message);
  if (const auto dialog = reader.dialogFromSocketPayload(*event)) fuzz::checkMessenger(*dialog);
  if (const auto text = tv::textForm(tv::field(*event, "dialogId"))) (void)tv::parseDecimalInteger(*text);
  return 0;
}
