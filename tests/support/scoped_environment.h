#pragma once

// Sets or removes environment variables for the length of a scope and puts the old values back
// afterwards (also when a test fails half-way).

#include <QByteArray>
#include <QList>

#include <optional>

namespace tessora::test {

class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment();

  // Sets `name` to `value`, or removes it when value is std::nullopt.
  ScopedEnvironment& set(const char* name, std::optional<QByteArray> value);
  ScopedEnvironment& unset(const char* name) { return set(name, std::nullopt); }

 private:
  struct Saved {
    QByteArray name;
    std::optional<QByteArray> value;
  };
  QList<Saved> saved_;
};

}  // namespace tessora::test
