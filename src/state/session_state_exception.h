#pragma once

// An operation of the session that cannot run in the session's current state (nobody signed in);
// its message is the text the user is shown.

#include "services/service_exception.h"

namespace tessora {

class SessionStateException : public ServiceException {
 public:
  using ServiceException::ServiceException;
};

}  // namespace tessora
