#pragma once

// Network managers beyond the shared one. A manager carries at most kConnectionsPerOrigin transfers
// to one origin at once; work that needs more at the same moment spreads them over managers of its own.

class QNetworkAccessManager;
class QObject;

namespace tessora::http {

// The most transfers per origin one network manager carries at once (Qt's HTTP/1.1 connection limit);
// further requests through the same manager wait for a free connection before their clock starts.
inline constexpr int kConnectionsPerOrigin = 6;

// A new network manager set up like the shared one (redirects never followed, replies deleted by
// their owner), with connections of its own.
QNetworkAccessManager* createNetworkAccessManager(QObject* parent = nullptr);

}  // namespace tessora::http
