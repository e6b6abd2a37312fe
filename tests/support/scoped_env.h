#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace virel::test {

// Sets an environment variable for the lifetime of the object, then puts back its previous value, or unsets it
// when it had none.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {
        qputenv(name_.constData(), value);
    }
    ~ScopedEnv() {
        if (had_)
            qputenv(name_.constData(), old_);
        else
            qunsetenv(name_.constData());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    QByteArray name_;
    QByteArray old_;
    bool had_;
};

}  // namespace virel::test
