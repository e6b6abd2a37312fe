#include "tests/support/test_application.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

int main(int argc, char** argv) {
    // Screens are tested offscreen unless the caller asked for a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<QApplication> app(virelTestCreateApplication ? virelTestCreateApplication(argc, argv)
                                                                  : new QApplication(argc, argv));
    return RUN_ALL_TESTS();
}
