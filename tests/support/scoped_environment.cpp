/*
 * Records each variable's prior value before changing it, and the destructor restores those
 * records in reverse order.
 */
#include "support/scoped_environment.h"

#include <QtGlobal>

namespace tessora::test {

namespace {
// A value sets the variable and std::nullopt removes it, so the same helper applies a change and
// restores a variable that was absent before.
void restoreVariable(const QByteArray& name, const std::optional<QByteArray>& value) {
  if (value) {
    qputenv(name.constData(), *value);
  } else {
    qunsetenv(name.constData());
  }
}
}  // namespace

ScopedEnvironment& ScopedEnvironment::set(const char* name, std::optional<QByteArray> value) {
  Saved old{QByteArray(name), std::nullopt};
  if (qEnvironmentVariableIsSet(name)) old.value = qgetenv(name);
  saved_.append(std::move(old));
  restoreVariable(QByteArray(name), value);
  return *this;
}

ScopedEnvironment::~ScopedEnvironment() {
  // Newest first, so a variable set twice ends with its original value.
  for (auto it = saved_.crbegin(); it != saved_.crend(); ++it) restoreVariable(it->name, it->value);
}

}  // namespace tessora::test
