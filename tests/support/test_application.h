#pragma once

class QCoreApplication;

// A test executable that needs its own application class (for example the program's own) defines this;
// the test main then creates the application through it instead of its default one.
extern QCoreApplication* virelTestCreateApplication(int& argc, char** argv) __attribute__((weak));
