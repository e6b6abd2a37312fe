#pragma once

#include "tests/support/scoped_env.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace virel::test {

// Points the application-support directory (XDG_DATA_HOME, XDG_CONFIG_HOME) at a fresh temporary folder for
// the lifetime of the object, and restores the previous values afterwards.
class TempAppSupport {
  public:
    // The temporary root.
    QString root() const { return dir_.path(); }
    // QStandardPaths::AppDataLocation under that root.
    QString appSupport() const;
    // <appSupport>/virel (not created).
    QString virelDir() const { return appSupport() + QStringLiteral("/virel"); }

  private:
    QTemporaryDir dir_;
    ScopedEnv data_{"XDG_DATA_HOME", (dir_.path() + QStringLiteral("/data")).toUtf8()};
    ScopedEnv config_{"XDG_CONFIG_HOME", (dir_.path() + QStringLiteral("/config")).toUtf8()};
};

// A test fixture with its own application-support folder.
class AppSupportTest : public ::testing::Test {
  protected:
    TempAppSupport support;
};

}  // namespace virel::test
