# The test builds link the layers as shared libraries: linked statically, each test executable
# carried its own copy of the whole application with its debug and sanitizer data (over 5 GB in a sanitized
# build, more than a CI disk holds beside the plain build). The program itself links them into app.so.
# Each library compiles its files in batches of sixteen: the templates of Qt, QCoro and the standard library that
# every file instantiates are then compiled once a batch, which cut a library's compile time to well under half.
# Names local to a file (in an anonymous namespace) must therefore be unique within its library.
option(VIREL_UNITY "Compile each library's files in batches" ON)
option(VIREL_SHARED_LAYERS "Build the layer libraries as shared libraries (test builds)" OFF)
if(VIREL_SHARED_LAYERS)
  set(VIREL_LAYER_KIND SHARED)
else()
  set(VIREL_LAYER_KIND STATIC)
endif()

# Every library globs its own folder, so that adding a file needs no edit of a shared list.
# virel_library(<target> <dir> [EXCLUDE <regex>...] [PCH <header>... | PCH_FROM <target>]) creates a static
# library of the sources below <dir> (a shared one with VIREL_SHARED_LAYERS), or an interface library while the
# folder holds none yet. PCH headers are precompiled once for the library: parsing Qt's and QCoro's headers was
# most of every file's compile time. PCH_FROM uses another library's precompiled header instead of building the
# same one again.
function(virel_library target dir)
  cmake_parse_arguments(ARG "" "PCH_FROM" "EXCLUDE;PCH" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${dir}/*.cpp ${dir}/*.h ${dir}/*.qrc)
  foreach(rx IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${rx}")
  endforeach()
  set(has_cpp FALSE)
  foreach(s IN LISTS sources)
    if(s MATCHES "\\.cpp$")
      set(has_cpp TRUE)
    endif()
  endforeach()
  if(has_cpp)
    add_library(${target} ${VIREL_LAYER_KIND} ${sources})
    # No <target>_EXPORTS macro for a shared layer (nothing reads it): a precompiled header is usable only where
    # the macros defined when it was made are defined too.
    set_target_properties(${target} PROPERTIES DEFINE_SYMBOL "")
    if(VIREL_SHARED_LAYERS)
      # A layer's calls of its own functions bind inside it: without this, every test process looked up the
      # layers' own symbols for their relocations as it started (0.39 s of a screen test's start-up, 0.13 s
      # with it) and each call within a layer went through its PLT. Data still binds across libraries (one
      # copy of each static), and no test replaces a function of a layer.
      target_link_options(${target} PRIVATE -Wl,-Bsymbolic-functions)
    endif()
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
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
    set(${target}_KIND PUBLIC PARENT_SCOPE)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    set(${target}_KIND INTERFACE PARENT_SCOPE)
  endif()
endfunction()

# The headers nearly every file of the Qt-based libraries includes.
set(VIREL_QT_PCH
  <QByteArray> <QCoreApplication> <QFuture> <QList> <QObject> <QPointer> <QString> <QStringList> <QVariant>
  <qcoro/qcorotask.h> <qcoro/qcorofuture.h> <chrono> <functional> <memory> <optional> <string> <vector>)
# The design kit awaits only its dialogs (modal.h includes QCoro itself).
set(VIREL_DESIGN_PCH
  <QColor> <QFont> <QList> <QObject> <QPainter> <QPointer> <QString> <QWidget> <functional> <memory> <vector>)
set(VIREL_WIDGETS_PCH ${VIREL_QT_PCH} <QColor> <QFont> <QPainter> <QWidget>)
