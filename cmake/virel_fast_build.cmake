# How the build is kept fast, in one place. Each device below buys compile or test time with a rule the code
# must keep; CODING_GUIDELINES.md lists the rules under "Build speed".
#
# - Shared layers (VIREL_SHARED_LAYERS, set by scripts/test): the test builds link the layers as shared
#   libraries. Linked statically, each test executable carried its own copy of the whole application with its
#   debug and sanitizer data (over 5 GB in a sanitized build, more than a CI disk holds beside the plain
#   build); the program itself links them into app.so. A layer's calls of its own functions bind inside it
#   (-Bsymbolic-functions): without it every test process looked up the layers' own symbols as it started
#   (0.39 s of a screen test's start-up, 0.13 s with it). Costs: code works linked either way (resources
#   registered with Q_INIT_RESOURCE, no symbol a test replaces), and nothing compares the addresses of inline
#   functions taken in two layers.
# - Unity batches (VIREL_UNITY): libraries and test executables compile their files in batches of sixteen; the
#   templates of Qt, QCoro, GoogleTest and the standard library that every file instantiates are then compiled
#   once a batch, which cut a library's compile time to well under half. Costs: a name in a file's anonymous
#   namespace is unique within its library or test executable, and a helper two files need lives in a header.
# - Precompiled headers: the Qt-based libraries precompile the headers nearly every file includes (parsing Qt's
#   and QCoro's headers was most of every file's compile time). The layers below the screens share app_core's
#   (PCH_FROM): built once, usable only where the same macros are defined, so those layers' compile
#   definitions stay app_core's. The tests share one of their own (GoogleTest, Qt Core, QCoro), which the test
#   mains and the PNG grabber use too. Costs: Qt's keyword macros (slots, signals, emit) are defined in every
#   file, so never use them as names.
# - The moc switch: moc runs only for a test executable whose listed files declare a QObject (Q_OBJECT or
#   Q_GADGET), and not for the test support libraries: for the others it would only make an empty file,
#   compiled with the whole precompiled header. Costs: a QObject a test declares lives in one of its .cpp
#   files (with its .moc included), not in a header of its own.
# - Per-layer test executables (tests/CMakeLists.txt, virel_add_test): the tests of a layer's areas gather in
#   one executable per kind (label, application, lock); each executable compiled GoogleTest's and Qt's
#   templates and linked the layer stack once more, which for a small area cost more than its tests. Costs:
#   each area declares the executable with the same name and options (another declaration fails the
#   configure).
# - Suite discovery (cmake/gtest_suites.cmake): one CTest test per GoogleTest suite, its cases in one process.
#   A process for every case had cost more than the cases (loading the layers, Qt, the sanitizers' runtime and
#   LeakSanitizer's scan at exit: 0.15 s plain and 0.6 s sanitized of every case). Costs: a case leaves behind
#   nothing the next case of its suite could see.

option(VIREL_UNITY "Compile each library's and test executable's files in batches" ON)
option(VIREL_SHARED_LAYERS "Build the layer libraries as shared libraries (test builds)" OFF)
if(VIREL_SHARED_LAYERS)
  set(VIREL_LAYER_KIND SHARED)
else()
  set(VIREL_LAYER_KIND STATIC)
endif()

# The headers nearly every file of the Qt-based libraries includes.
set(VIREL_QT_PCH
  <QByteArray> <QCoreApplication> <QFuture> <QList> <QObject> <QPointer> <QString> <QStringList> <QVariant>
  <qcoro/qcorotask.h> <qcoro/qcorofuture.h> <chrono> <functional> <memory> <optional> <string> <vector>)
# The design kit awaits only its dialogs (modal.h includes QCoro itself).
set(VIREL_DESIGN_PCH
  <QColor> <QFont> <QList> <QObject> <QPainter> <QPointer> <QString> <QWidget> <functional> <memory> <vector>)
set(VIREL_WIDGETS_PCH ${VIREL_QT_PCH} <QColor> <QFont> <QPainter> <QWidget>)

# virel_fast_library(<target> [PCH <header>... | PCH_FROM <target>]): a library's share of the devices above.
function(virel_fast_library target)
  cmake_parse_arguments(ARG "" "PCH_FROM" "PCH" ${ARGN})
  # No <target>_EXPORTS macro for a shared layer (nothing reads it): a precompiled header is usable only where
  # the macros defined when it was made are defined too.
  set_target_properties(${target} PROPERTIES DEFINE_SYMBOL "")
  if(VIREL_SHARED_LAYERS)
    target_link_options(${target} PRIVATE -Wl,-Bsymbolic-functions)
  endif()
  if(VIREL_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
    # A batch includes its files, and GCC takes an included file for a header: it would warn for every
    # coroutine frame that holds a type of the file's anonymous namespace.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  if(ARG_PCH)
    target_precompile_headers(${target} PRIVATE ${ARG_PCH})
  elseif(ARG_PCH_FROM)
    target_precompile_headers(${target} REUSE_FROM ${ARG_PCH_FROM})
  endif()
endfunction()

# virel_add_test_pch(<anchor.cpp> <support target>): the tests' precompiled header, as the target
# virel_test_pch, compiled with the support library's flags. Qt Test defines QT_TESTCASE_BUILDDIR and _SOURCEDIR
# as each test's own folders, which would make the header unusable for all but one; nothing uses them
# (QFINDTESTDATA), so every test gets the same values.
macro(virel_add_test_pch anchor support)
  add_library(virel_test_pch STATIC ${anchor})
  target_link_libraries(virel_test_pch PRIVATE ${support})
  set(VIREL_TEST_PCH_OPTIONS
    -UQT_TESTCASE_BUILDDIR "-DQT_TESTCASE_BUILDDIR=\"${CMAKE_CURRENT_BINARY_DIR}\""
    -UQT_TESTCASE_SOURCEDIR "-DQT_TESTCASE_SOURCEDIR=\"${CMAKE_CURRENT_SOURCE_DIR}\"")
  target_compile_options(virel_test_pch PRIVATE ${VIREL_TEST_PCH_OPTIONS})
  target_precompile_headers(virel_test_pch PRIVATE
    <gtest/gtest.h> <QByteArray> <QCoreApplication> <QFuture> <QList> <QObject> <QString> <QVariant>
    <qcoro/qcorotask.h> <qcoro/qcorofuture.h> <functional> <memory> <optional> <string> <vector>)
endmacro()

# virel_use_test_pch(<target>): compiles the target's files with the tests' precompiled header.
function(virel_use_test_pch target)
  target_precompile_headers(${target} REUSE_FROM virel_test_pch)
  target_compile_options(${target} PRIVATE ${VIREL_TEST_PCH_OPTIONS})
endfunction()

# virel_fast_test(<target>): a test executable's share: the tests' precompiled header and batches of sixteen.
function(virel_fast_test target)
  virel_use_test_pch(${target})
  if(VIREL_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# virel_declares_qobject(<out> <source>...): whether one of the files declares a QObject (the moc switch).
function(virel_declares_qobject out)
  set(found_any OFF)
  foreach(source IN LISTS ARGN)
    file(STRINGS ${source} found REGEX "Q_OBJECT|Q_GADGET" LIMIT_COUNT 1)
    if(found)
      set(found_any ON)
    endif()
  endforeach()
  set(${out} ${found_any} PARENT_SCOPE)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/gtest_suites.cmake)
