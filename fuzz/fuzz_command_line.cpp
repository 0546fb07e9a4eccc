// The command line and the links the launcher is opened with (arguments separated by NUL bytes): the
// process switches, the dialog id, game and friend invitations, the links handed to a running launcher
// and the information switches.
#include "host/command_line_info.h"
#include "host/link_forwarding.h"
#include "services/launch_arguments.h"
#include "support/fuzz_environment.h"

#include <QUrl>

using namespace tessora;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::ensureApplication();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QStringList arguments = fuzz::argumentsOf(QByteArrayView(data, static_cast<qsizetype>(size)));
  (void)hasSwitch(arguments, QLatin1String(launch_switch::kNotificationWindow));
  (void)argumentValue(arguments, QLatin1String(launch_switch::kNotificationFile));
  (void)dialogIdArgument(arguments);
  if (const auto invite = gameInviteId(arguments); invite && invite->trimmed().isEmpty()) {
    fuzz::fail("a blank game invitation id");
  }
  if (const auto token = friendInviteToken(arguments); token && token->trimmed().isEmpty()) {
    fuzz::fail("a blank friend invitation token");
  }
  for (const QString& argument : arguments) {
    (void)friendInviteTokenFromUri(QUrl(argument), QStringLiteral("tessora.example"));
  }
  const QList<QUrl> links = host::linksToHandOver(arguments);
  if (links.size() > host::kMaxLinksPerHandOver) fuzz::fail("too many links handed over");
  for (const QUrl& link : links) {
    if (link.scheme().compare(QLatin1String("tessora"), Qt::CaseInsensitive) != 0 || link.host().isEmpty()) {
      fuzz::fail("a link that is not a tessora link with a host is handed over");
    }
    if (link.toEncoded().size() > 3 * host::kMaxLinkLength) fuzz::fail("a link past the length limit is handed over");
  }
  (void)host::informationRequest(arguments);
  return 0;
}
