// What another start of the launcher writes to the running launcher's link socket: anything a local
// peer sends ends as "wait for more", "too large" or a finished hand-over of well-formed links only.
// The message is also read as it arrives in pieces: every prefix must read as unfinished or as the
// same hand-over.
#include "host/link_forwarding.h"
#include "support/fuzz_environment.h"

#include <QUrl>

using namespace tessora;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::ensureApplication();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArrayView received(data, static_cast<qsizetype>(size));
  const host::HandOverMessage message = host::readHandOverMessage(received);
  if (message.state != host::HandOverMessage::State::complete) {
    if (!message.links.isEmpty()) fuzz::fail("links from a message that has not ended");
    return 0;
  }
  if (message.links.size() > host::kMaxLinksPerHandOver) fuzz::fail("too many links in one hand-over");
  for (const QUrl& link : message.links) {
    if (!link.isValid() || link.scheme().compare(QLatin1String("tessora"), Qt::CaseInsensitive) != 0 ||
        link.host().isEmpty()) {
      fuzz::fail("a link that is not a well-formed tessora link got through");
    }
  }
  // A shorter piece of the same bytes either has not ended yet or is the same hand-over.
  const qsizetype cut = static_cast<qsizetype>(size / 2);
  const host::HandOverMessage part = host::readHandOverMessage(received.first(cut));
  if (part.state == host::HandOverMessage::State::complete && part.links != message.links) {
    fuzz::fail("a message read in pieces gives other links");
  }
  return 0;
}
