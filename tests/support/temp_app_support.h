#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace virel::test {

// Points the application-support directory (XDG_DATA_HOME, XDG_CONFIG_HOME) at a fresh temporary folder for
// the lifetime of the object, and restores the previous values afterwards.
class TempAppSupport {
public:
    TempAppSupport();
    ~TempAppSupport();

    // The temporary root.
    QString root() const { return dir_.path(); }
    // QStandardPaths::AppDataLocation under that root.
    QString appSupport() const;
    // <appSupport>/virel (not created).
    QString virelDir() const { return appSupport() + QStringLiteral("/virel"); }

private:
    QTemporaryDir dir_;
    QByteArray oldData_, oldConfig_;
    bool hadData_, hadConfig_;
};

// A test fixture with its own application-support folder.
class AppSupportTest : public ::testing::Test {
protected:
    TempAppSupport support;
};

}  // namespace virel::test
