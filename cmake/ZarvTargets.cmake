# Shared settings for the project's own targets.

# Warnings are errors on our code, never on third-party headers.
function(zarv_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# --- Build cost -----------------------------------------------------------------------------
# A clean build has to fit a two-core CI machine. What keeps it cheap:
#  - precompiled headers: every target of ours parses Qt, QCoro, nlohmann and (tests)
#    GoogleTest once, from a header precompiled by one target of its kind and reused;
#  - unity builds of the application's and the tests' sources (ZARV_UNITY, on by default),
#    in batches;
#  - the amount of debug information (ZARV_DEBUG_INFO: full, lines or none), chosen by the
#    caller; scripts/test builds with lines only;
#  - the fastest linker on the machine (lld when present);
#  - ccache when it is installed;
#  - no moc step for a target that declares no Q_OBJECT, Q_GADGET or Q_NAMESPACE (each
#    such step is a scan and a compile of its own, with the precompiled header loaded for
#    an empty file): zarv_skip_needless_moc, run over every target once all are defined.
option(ZARV_UNITY "Build the application's sources in unity batches" ON)
# 16 a batch: a batch pays the precompiled header and the project's common headers once
# (several seconds each), so fewer and larger batches build a clean tree about a fifth
# cheaper than batches of 8, at the cost of more recompiled neighbours after an edit.
set(ZARV_UNITY_BATCH 16 CACHE STRING "Sources per unity batch")
set(ZARV_DEBUG_INFO full CACHE STRING "Debug information of Debug builds: full, lines or none")
set_property(CACHE ZARV_DEBUG_INFO PROPERTY STRINGS full lines none)

if(ZARV_DEBUG_INFO STREQUAL "lines")
  set(CMAKE_CXX_FLAGS_DEBUG "-g1" CACHE STRING "" FORCE)
elseif(ZARV_DEBUG_INFO STREQUAL "none")
  set(CMAKE_CXX_FLAGS_DEBUG "-g0" CACHE STRING "" FORCE)
else()
  set(CMAKE_CXX_FLAGS_DEBUG "-g" CACHE STRING "" FORCE)
endif()

# The sanitized build (scripts/test --sanitize, in a build folder of its own): everything
# built here, the application, the tools and every test, with AddressSanitizer (LeakSanitizer
# included) and UndefinedBehaviorSanitizer. Reports are recoverable at compile time so that
# the suppressions file can silence one; the script's options make each report stop the test.
option(ZARV_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer (clang)" OFF)
if(ZARV_SANITIZE)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ZARV_SANITIZE needs clang++ (configure a fresh build folder with CXX=clang++)")
  endif()
  # Without the check of calls through function pointers: the clang of Debian 12 (14.0.6, what
  # scripts/install-deps installs) cannot emit that check's prologue for a coroutine that is
  # inline, a template's or a lambda ("error: Cannot represent a difference across sections");
  # QCoro and our code are full of them. A later clang (17 on, whose check compares type
  # hashes in place of RTTI) may take the check back once a build with it compiles.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=function -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize=function)
endif()

find_program(ZARV_LLD ld.lld)
if(ZARV_LLD)
  add_link_options(-fuse-ld=lld)
endif()

find_program(ZARV_CCACHE ccache)
if(ZARV_CCACHE)
  # Precompiled headers need ccache told that their time stamps and defines are fine.
  set(CMAKE_CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
      ${ZARV_CCACHE})
endif()

# The headers that nearly every source of ours includes: Qt, QCoro, nlohmann and the standard
# library. A project header never goes in here: a change to it would rebuild everything.
set(ZARV_PCH_HEADERS
  <algorithm> <chrono> <functional> <map> <memory> <optional> <vector> <utility>
  <QByteArray> <QDateTime> <QHash> <QList> <QObject> <QPointer> <QString> <QStringList>
  <QTimer> <QUrl> <QVariant>
  <QApplication> <QWidget> <QLabel> <QVBoxLayout> <QHBoxLayout> <QPainter> <QPushButton>
  <QToolButton> <QLineEdit> <QKeyEvent> <QMouseEvent>
  <QNetworkAccessManager> <QNetworkReply> <QNetworkRequest>
  <qcorotask.h> <qcorotimer.h> <qcoronetworkreply.h>
  <nlohmann/json.hpp>)
set(ZARV_TEST_PCH_HEADERS ${ZARV_PCH_HEADERS}
  <gtest/gtest.h> <gmock/gmock.h> <QTest> <QSignalSpy> <QTemporaryDir>)

# The application's precompiled header, made once by the first target that asks for it and
# reused by the others (their compile flags are the same).
function(zarv_app_build_settings target)
  get_property(_owner GLOBAL PROPERTY ZARV_APP_PCH_OWNER)
  if(_owner)
    target_precompile_headers(${target} REUSE_FROM ${_owner})
  else()
    target_precompile_headers(${target} PRIVATE ${ZARV_PCH_HEADERS})
    set_property(GLOBAL PROPERTY ZARV_APP_PCH_OWNER ${target})
  endif()
  if(ZARV_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZARV_UNITY_BATCH})
    # In a batch a source is an included file, and gcc then flags the coroutine frames of
    # functions that hold types of the source's anonymous namespace.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# The same for test executables, with GoogleTest and Qt Test in the header; the test files of
# one folder are compiled in unity batches too.
function(zarv_test_build_settings target)
  if(ZARV_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZARV_UNITY_BATCH})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  get_property(_owner GLOBAL PROPERTY ZARV_TEST_PCH_OWNER)
  if(_owner)
    target_precompile_headers(${target} REUSE_FROM ${_owner})
  else()
    target_precompile_headers(${target} PRIVATE ${ZARV_TEST_PCH_HEADERS})
    set_property(GLOBAL PROPERTY ZARV_TEST_PCH_OWNER ${target})
  endif()
endfunction()

# The two files of a platform split, `<stem>_posix.cpp` and `<stem>_win.cpp`: both belong to
# `target` (so the layering sees both), only this platform's is compiled.
function(zarv_platform_sources target stem)
  target_sources(${target} PRIVATE ${stem}_posix.cpp ${stem}_win.cpp)
  if(WIN32)
    set(_other ${stem}_posix.cpp)
  else()
    set(_other ${stem}_win.cpp)
  endif()
  set_source_files_properties(${_other} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
endfunction()

# The time-out of each test case; the sanitized build runs slower and takes a longer one.
set(ZARV_TEST_TIMEOUT 300 CACHE STRING "Seconds a test case may take")

# Every directory under tests/ that holds *_test.cpp files becomes one GoogleTest
# executable named after its path (tests/foundation/store -> test_foundation_store).
function(zarv_add_test_dirs root)
  file(GLOB_RECURSE _tests CONFIGURE_DEPENDS RELATIVE ${root} ${root}/*_test.cpp)
  set(_dirs "")
  foreach(_t IN LISTS _tests)
    get_filename_component(_d ${_t} DIRECTORY)
    list(APPEND _dirs ${_d})
  endforeach()
  list(REMOVE_DUPLICATES _dirs)
  foreach(_d IN LISTS _dirs)
    file(GLOB _srcs CONFIGURE_DEPENDS ${root}/${_d}/*_test.cpp ${root}/${_d}/*_fixture.cpp)
    string(REPLACE "/" "_" _name "test_${_d}")
    add_executable(${_name} ${_srcs})
    zarv_set_warnings(${_name})
    zarv_test_build_settings(${_name})
    target_link_libraries(${_name} PRIVATE zarv_test_support)
    gtest_discover_tests(${_name}
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZARV_TEST_OUTPUT=${CMAKE_BINARY_DIR}/test-output"
                 TIMEOUT ${ZARV_TEST_TIMEOUT})
    # A test folder may build helper programs of its own (child processes and the like) in
    # a CMakeLists.txt; ZARV_TEST_TARGET names the folder's test executable there.
    if(EXISTS ${root}/${_d}/CMakeLists.txt)
      set(ZARV_TEST_TARGET ${_name})
      add_subdirectory(${root}/${_d} ${CMAKE_CURRENT_BINARY_DIR}/${_d})
    endif()
  endforeach()
endfunction()

# Turns AUTOMOC off for `target` when none of its sources (nor the header of the same name
# beside a source, which moc would read too) declares Q_OBJECT, Q_GADGET or Q_NAMESPACE.
function(zarv_skip_needless_moc target)
  get_target_property(_automoc ${target} AUTOMOC)
  if(NOT _automoc)
    return()
  endif()
  get_target_property(_srcs ${target} SOURCES)
  get_target_property(_dir ${target} SOURCE_DIR)
  foreach(_s IN LISTS _srcs)
    if(_s MATCHES "^\\$<")
      return() # a generator expression: leave moc on
    endif()
    if(NOT IS_ABSOLUTE ${_s})
      set(_s ${_dir}/${_s})
    endif()
    get_filename_component(_stem ${_s} NAME_WE)
    get_filename_component(_sdir ${_s} DIRECTORY)
    foreach(_f ${_s} ${_sdir}/${_stem}.h)
      if(EXISTS ${_f})
        file(STRINGS ${_f} _hits REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
        if(_hits)
          return()
        endif()
      endif()
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()

# zarv_skip_needless_moc over every target defined in `dir` and below.
function(zarv_skip_needless_moc_in dir)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_t IN LISTS _targets)
    get_target_property(_type ${_t} TYPE)
    if(NOT _type STREQUAL "INTERFACE_LIBRARY" AND NOT _type STREQUAL "UTILITY")
      zarv_skip_needless_moc(${_t})
    endif()
  endforeach()
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_d IN LISTS _subdirs)
    zarv_skip_needless_moc_in(${_d})
  endforeach()
endfunction()
