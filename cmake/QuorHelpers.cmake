# Adds every immediate subdirectory of the current source folder that has a CMakeLists.txt.
function(quor_add_subdirs)
  file(GLOB _children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _children)
  foreach(_child IN LISTS _children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endfunction()

# How CTest runs the cases of a test program: "case", a process for each case (a fault names
# its case, and no case leans on what another left behind), or "program", all its cases in
# one process (for the sanitizer builds, where starting an instrumented Qt program costs more
# than most cases; a program whose cases share state keeps a process per case there).
set(QUOR_TEST_PROCESSES case CACHE STRING "CTest entries: one per test case (case) or one per test program (program)")
set_property(CACHE QUOR_TEST_PROCESSES PROPERTY STRINGS case program)

# quor_add_gtest(<name> SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s] [WRAPPER cmd...]
#                [ENVIRONMENT var=value...] [PROCESS_PER_CASE])
# Builds a GoogleTest binary and registers its tests with CTest, under the environment every
# test here runs in (offscreen Qt, C locale). TIMEOUT is for one case (default 120 s);
# PROCESS_PER_CASE for a program whose cases cannot share a process. A program that links
# one of the shared Qt entry points (quor_testmain_gui, quor_testmain_core) compiles with
# the shared precompiled header.
function(quor_add_gtest name)
  cmake_parse_arguments(T "PROCESS_PER_CASE" "TIMEOUT" "SOURCES;LIBS;LABELS;WRAPPER;ENVIRONMENT" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  set_property(GLOBAL APPEND PROPERTY QUOR_TEST_PROGRAMS ${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_options(${name} PRIVATE ${QUOR_TEST_CODE_OPTIONS})
  if("quor_testmain_gui" IN_LIST T_LIBS OR "quor_testmain_core" IN_LIST T_LIBS)
    # Qt test programs share one precompiled header (Qt, Qt Test, GoogleTest).
    target_link_libraries(${name} PRIVATE Qt5::Test)
    quor_use_pch(${name} test)
  endif()
  # The shared test helpers (the one wait helper, testWait.h).
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  set(_env QT_QPA_PLATFORM=offscreen LC_ALL=C ${QUOR_TEST_ENV} ${T_ENVIRONMENT})
  list(REMOVE_ITEM _env "")
  if(T_WRAPPER)
    # Wrapped binaries (namespaces, pseudo-terminal pairs) run as one CTest entry.
    add_test(NAME ${name} COMMAND ${T_WRAPPER} $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${_env}" TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}")
  elseif(QUOR_TEST_PROCESSES STREQUAL "program" AND NOT T_PROCESS_PER_CASE)
    # The whole program as one entry; its output names only the cases that failed.
    math(EXPR _timeout "${T_TIMEOUT} * 5")
    add_test(NAME ${name} COMMAND $<TARGET_FILE:${name}> --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${_env}" TIMEOUT ${_timeout} LABELS "${T_LABELS}")
  else()
    # The list is read when ctest starts; a sanitizer build on a busy machine can take longer
    # than the default five seconds to start and print it.
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_LIST ${name}_TESTS
      DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT ${T_TIMEOUT})
    # List-valued properties do not survive gtest_discover_tests' PROPERTIES, so they are
    # set by a file CTest reads after the discovered tests (generator expressions allowed).
    set(_props ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
    file(GENERATE OUTPUT ${_props} CONTENT
      "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT [==[${_env}]==] LABELS [==[${T_LABELS}]==])\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_props})
  endif()
endfunction()

# quor_add_benchmark(<name> SOURCES ... [LIBS ...])
function(quor_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
endfunction()

# quor_add_folder_library(<target> [extra commands are up to the caller])
# A static library of every source directly in the current folder (main.cpp aside),
# with the folder as its public include directory. Sets QUOR_FOLDER_HAS_SOURCES in the
# caller's scope; an empty folder makes no target.
function(quor_add_folder_library target)
  file(GLOB _sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
    ${CMAKE_CURRENT_SOURCE_DIR}/*.ui ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  list(FILTER _sources EXCLUDE REGEX "/main\\.cpp$")
  if(NOT _sources)
    set(QUOR_FOLDER_HAS_SOURCES OFF PARENT_SCOPE)
    return()
  endif()
  add_library(${target} STATIC ${_sources})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  set(QUOR_FOLDER_HAS_SOURCES ON PARENT_SCOPE)
endfunction()
