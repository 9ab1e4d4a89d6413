# Build speed: the linker, ccache and precompiled headers. None of it changes what is built;
# a CI run on a two-core machine has to build the program three times (plain and under two
# sanitizers), so every stage pays for what is slow here.

option(QUOR_FAST_LINKER "Link with mold (or lld) when the compiler can use it" ON)
option(QUOR_CCACHE "Compile through ccache when it is installed" ON)
# A header in the shared set changes what the sources that did not include it see, so the set
# leaves out what would change meaning (qApp, for one, is the QApplication cast in any source
# that sees <QApplication>, a fault under the undefined-behaviour checker in programs with a
# core application object). The libFuzzer builds (clang) do without.
option(QUOR_PCH "Precompiled headers for the Qt and test-framework headers" ON)

# The test programs' own sources compile without optimisation in every build type: they are
# the larger part of what a build compiles, and their speed is that of the product code they
# call, which keeps the build type's flags (as do the test peers and support libraries).
set(QUOR_TEST_CODE_OPTIONS $<$<NOT:$<CONFIG:Debug>>:-O0>)

# Called once, before any target: picks the linker and the compiler launcher.
macro(quor_setup_build_tools)
  if(QUOR_FAST_LINKER)
    include(CheckLinkerFlag)
    check_linker_flag(CXX "-fuse-ld=mold" QUOR_HAVE_MOLD)
    if(QUOR_HAVE_MOLD)
      add_link_options(-fuse-ld=mold)
    else()
      check_linker_flag(CXX "-fuse-ld=lld" QUOR_HAVE_LLD)
      if(QUOR_HAVE_LLD)
        add_link_options(-fuse-ld=lld)
      endif()
    endif()
  endif()
  if(QUOR_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    find_program(QUOR_CCACHE_PROGRAM ccache)
    if(QUOR_CCACHE_PROGRAM)
      set(CMAKE_C_COMPILER_LAUNCHER ${QUOR_CCACHE_PROGRAM})
      set(CMAKE_CXX_COMPILER_LAUNCHER ${QUOR_CCACHE_PROGRAM})
    endif()
  endif()
endmacro()

# The headers nearly every Qt source of ours reads. Kept to what is common: a header in the
# precompiled set is read by every source, so a rarely used one costs more than it saves.
set(QUOR_PCH_CORE_HEADERS
  <algorithm> <atomic> <cmath> <cstdint> <cstring> <functional> <map> <memory> <mutex>
  <string> <vector>
  <QByteArray> <QCoreApplication> <QDateTime> <QDebug> <QDir> <QFile> <QFileInfo> <QList>
  <QMap> <QMetaType> <QObject> <QPointF> <QPointer> <QRectF> <QRegularExpression>
  <QSharedPointer> <QString> <QStringList> <QTextStream> <QThread> <QTimer> <QVariant>
  <QVector> <QColor> <QImage>)
set(QUOR_PCH_WIDGET_HEADERS
  <QAction> <QCheckBox> <QComboBox> <QDialog> <QDoubleSpinBox> <QFileDialog>
  <QGridLayout> <QGroupBox> <QHBoxLayout> <QLabel> <QLineEdit> <QMessageBox> <QPainter>
  <QPushButton> <QSpinBox> <QVBoxLayout> <QWidget>)
set(QUOR_PCH_TEST_HEADERS
  <chrono> <thread> <gtest/gtest.h> <gmock/gmock.h> <QSettings> <QSignalSpy> <QTemporaryDir>)
# Not in the sets: <QApplication> and <QTest> (which brings it in), whose qApp would be the
# widget application's in every source.

# Precompiled headers are made once per build by three small host libraries and reused by
# every target of their kind. The compiler takes a precompiled header only where the flags
# and the macros the headers look at are the same, hence the hosts take their usage
# requirements from the targets they serve (quor_foundation's definitions, the test programs'
# Qt Test and GoogleTest). Called after the product folders are added.
function(quor_add_pch_hosts)
  if(NOT QUOR_PCH OR NOT QUOR_NEEDS_QT)
    return()
  endif()
  set(_stub ${PROJECT_BINARY_DIR}/quor_pch_stub.cpp)
  if(NOT EXISTS ${_stub})
    file(WRITE ${_stub} "// Host of a precompiled header.\n")
  endif()
  # The hosts take quor_foundation's usage requirements without linking it (which would make
  # it wait for them and them for it).
  set(_foundation Qt5::Core Qt5::Gui Qt5::Widgets Qt5::Network Threads::Threads)
  set(_foundation_definitions $<TARGET_PROPERTY:quor_foundation,INTERFACE_COMPILE_DEFINITIONS>)
  add_library(quor_pch_core OBJECT ${_stub})
  target_link_libraries(quor_pch_core PRIVATE ${_foundation})
  target_compile_definitions(quor_pch_core PRIVATE ${_foundation_definitions})
  target_precompile_headers(quor_pch_core PRIVATE ${QUOR_PCH_CORE_HEADERS})

  add_library(quor_pch_widgets OBJECT ${_stub})
  target_link_libraries(quor_pch_widgets PRIVATE ${_foundation})
  target_compile_definitions(quor_pch_widgets PRIVATE ${_foundation_definitions})
  target_precompile_headers(quor_pch_widgets PRIVATE ${QUOR_PCH_CORE_HEADERS} ${QUOR_PCH_WIDGET_HEADERS})

  if(QUOR_BUILD_TESTS)
    add_library(quor_pch_test OBJECT ${_stub})
    target_link_libraries(quor_pch_test PRIVATE ${_foundation} Qt5::Test GTest::gtest GTest::gmock)
    target_compile_definitions(quor_pch_test PRIVATE ${_foundation_definitions})
    target_compile_options(quor_pch_test PRIVATE ${QUOR_TEST_CODE_OPTIONS})
    target_precompile_headers(quor_pch_test PRIVATE
      ${QUOR_PCH_CORE_HEADERS} ${QUOR_PCH_WIDGET_HEADERS} ${QUOR_PCH_TEST_HEADERS})
  endif()
  foreach(_host quor_pch_core quor_pch_widgets quor_pch_test)
    if(TARGET ${_host})
      set_target_properties(${_host} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
      target_compile_options(${_host} PRIVATE -pthread)
    endif()
  endforeach()
endfunction()

# quor_use_pch(<target> core|widgets|test): the target compiles with the shared precompiled
# header of its kind. The target must link quor_foundation (and, for test, Qt5::Test and
# GoogleTest) so that its flags match the host's.
function(quor_use_pch target kind)
  if(NOT QUOR_PCH OR NOT QUOR_NEEDS_QT)
    return()
  endif()
  target_precompile_headers(${target} REUSE_FROM quor_pch_${kind})
  # -pthread (which some libraries' flags bring and others not) defines a macro the headers
  # look at: every user of a shared header takes it. A header that no longer fits the
  # target's flags is an error, not a silent slow build.
  target_compile_options(${target} PRIVATE -pthread -Werror=invalid-pch)
endfunction()

# Every static library of the product that links quor_foundation (and quor_foundation itself)
# takes the widget header, the layers without widgets the core one. Called after the product
# folders are added.
function(quor_use_pch_in_product)
  if(NOT QUOR_PCH OR NOT QUOR_NEEDS_QT)
    return()
  endif()
  set(_dirs ${CMAKE_CURRENT_SOURCE_DIR})
  set(_targets)
  while(_dirs)
    list(POP_FRONT _dirs _dir)
    get_property(_sub DIRECTORY ${_dir} PROPERTY SUBDIRECTORIES)
    get_property(_here DIRECTORY ${_dir} PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND _dirs ${_sub})
    list(APPEND _targets ${_here})
  endwhile()
  foreach(_target IN LISTS _targets)
    get_target_property(_type ${_target} TYPE)
    get_target_property(_links ${_target} LINK_LIBRARIES)
    if(NOT _type STREQUAL "STATIC_LIBRARY" OR _target MATCHES "^quor_pch_")
      continue()
    endif()
    if(NOT _target STREQUAL "quor_foundation" AND NOT "quor_foundation" IN_LIST _links)
      continue()
    endif()
    if(_target IN_LIST QUOR_NO_WIDGET_TARGETS)
      quor_use_pch(${_target} core)
    else()
      quor_use_pch(${_target} widgets)
    endif()
  endforeach()
endfunction()
