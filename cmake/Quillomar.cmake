# Build helpers shared by every subsystem folder.
#
#   quil_add_library(<target> SOURCES <files...> [DEPS <targets...>])
#   quil_add_test(<name> SOURCES <files...> [DEPS <targets...>] [ENGINES])
#   quil_add_present_subdirectories(<dirs...>)

include_guard(GLOBAL)

set(QUIL_WARNING_FLAGS $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra>)

set(QUIL_PCH_HEADERS
    <QtCore/QString>
    <QtCore/QVariant>
    <QtCore/QList>
    <QtCore/QHash>
    <QtCore/QDate>
    <QtCore/QByteArray>
    <QtCore/QObject>
    <QtWidgets/QWidget>
    <memory>
    <functional>
    <vector>
)

# The default linker dominates a build of the many test programs; lld links them several
# times faster, and is used whenever the compiler accepts it.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" QUIL_HAVE_LLD)
if(QUIL_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
endif()

# Unity build of the libraries: a library's sources compile a few to one file, which reads
# the shared headers and instantiates their templates once where it did for each source.
# Which sources share a file is worked out by scripts/unitygroups (a source it does not list
# compiles alone), so that no file-local helper of one source meets a name of another.
option(QUIL_UNITY_BUILD "Compile the library sources a few to one file" ON)
include(${CMAKE_CURRENT_LIST_DIR}/UnityGroups.cmake)

function(quil_add_library target)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;DEPS")
    if(ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "quil_add_library(${target}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT ARG_SOURCES)
        message(FATAL_ERROR "quil_add_library(${target}): SOURCES is required")
    endif()

    add_library(${target} STATIC ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} Qt6::Core)
    target_compile_options(${target} PRIVATE ${QUIL_WARNING_FLAGS})
    # A PCH shared through REUSE_FROM is rejected by GCC (-Winvalid-pch) in every target
    # whose Qt modules differ from the PCH's (the QT_*_LIB macros), so each library
    # precompiles the same list itself.
    target_precompile_headers(${target} PRIVATE ${QUIL_PCH_HEADERS})
    if(QUIL_UNITY_BUILD AND QUIL_UNITY_GROUPS_${target})
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
        set(index 0)
        foreach(group IN LISTS QUIL_UNITY_GROUPS_${target})
            string(REPLACE "," ";" files "${group}")
            list(TRANSFORM files PREPEND ${CMAKE_SOURCE_DIR}/)
            set_source_files_properties(${files} PROPERTIES UNITY_GROUP ${target}_${index})
            math(EXPR index "${index} + 1")
        endforeach()
    endif()
endfunction()

# The test programs' own sources make up a third of a clean build: they are optimised less
# than the program, whose code under test keeps its optimisation.
set(QUIL_TEST_OPTIMISATION $<$<CONFIG:Release>:-O1>)

# Nearly all of a test source's compile is spent in the Qt and standard headers (<QtTest>
# alone pulls in every QtCore header), so every test reuses one header precompiled once, in
# quil_testpch. GCC takes a precompiled header only where each macro it was made with is
# defined the same way and no other macro it reads is defined, so:
#  - every test links the same Qt modules (QtTest reads QT_WIDGETS_LIB, QT_GUI_LIB and
#    QT_NETWORK_LIB to choose its helpers and its main());
#  - the two macros QtTest gets from each test's own folders, which only QFINDTESTDATA reads
#    and no test uses, are dropped;
#  - compile options are the same.
# A test whose flags drift from these gets a -Winvalid-pch warning, and compiles slowly.
set(QUIL_TEST_QT_MODULES Qt6::Widgets Qt6::Network Qt6::Test)
set(QUIL_TEST_COMPILE_OPTIONS ${QUIL_WARNING_FLAGS} ${QUIL_TEST_OPTIMISATION}
    -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR)
set(QUIL_TEST_PCH_HEADERS
    <QtTest/QtTest>
    <QtWidgets/QApplication>
    <QtWidgets/QPushButton>
    <QtWidgets/QLineEdit>
    <QtWidgets/QComboBox>
    <QtWidgets/QCheckBox>
    <QtWidgets/QLabel>
    <QtWidgets/QToolButton>
    <QtWidgets/QTableWidget>
    <QtWidgets/QPlainTextEdit>
    <QtWidgets/QTabWidget>
    <QtWidgets/QRadioButton>
    <QtWidgets/QMenu>
    <QtWidgets/QListWidget>
    <QtWidgets/QGroupBox>
    <QtWidgets/QVBoxLayout>
    <QtWidgets/QMdiArea>
    <QtWidgets/QMdiSubWindow>
    <QtWidgets/QHeaderView>
    <QtWidgets/QTreeWidget>
    <QtWidgets/QFileDialog>
    <QtWidgets/QStatusBar>
    <QtWidgets/QTextEdit>
    <QtWidgets/QTableView>
    <QtGui/QAction>
    <algorithm>
    <functional>
    <iostream>
    <memory>
    <optional>
    <string>
    <vector>
)

function(quil_test_pch_target)
    if(TARGET quil_testpch)
        return()
    endif()
    add_library(quil_testpch OBJECT ${CMAKE_SOURCE_DIR}/cmake/testpch.cpp)
    target_link_libraries(quil_testpch PRIVATE ${QUIL_TEST_QT_MODULES})
    target_compile_options(quil_testpch PRIVATE ${QUIL_TEST_COMPILE_OPTIONS})
    target_precompile_headers(quil_testpch PRIVATE ${QUIL_TEST_PCH_HEADERS})
    set_target_properties(quil_testpch PROPERTIES AUTOMOC OFF)
endfunction()

function(quil_add_test name)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "ENGINES;DEFAULTS" "" "SOURCES;DEPS;DEFINES")
    if(ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "quil_add_test(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT ARG_SOURCES)
        message(FATAL_ERROR "quil_add_test(${name}): SOURCES is required")
    endif()

    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} ${QUIL_TEST_QT_MODULES})
    target_compile_options(${name} PRIVATE ${QUIL_TEST_COMPILE_OPTIONS})
    quil_test_pch_target()
    target_precompile_headers(${name} REUSE_FROM quil_testpch)
    # Loading the header takes seconds, more than these two take without it: a test's moc
    # output goes into its own source, which leaves this moc file empty or holding a small
    # fixture's, and the engine skip includes no Qt header.
    set_source_files_properties(
        ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp
        ${CMAKE_SOURCE_DIR}/tests/engineskip.cpp
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)

    set(env QT_QPA_PLATFORM=offscreen)
    if(ARG_ENGINES)
        # Without a PostgreSQL server the pg run exits with this code: CTest lists it as not run.
        set(skip_code 77)
        target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/engineskip.cpp)
        target_compile_definitions(${name} PRIVATE QUIL_SKIP_RETURN_CODE=${skip_code})
        foreach(engine sqlite pg)
            add_test(NAME ${name}-${engine} COMMAND ${name})
            set_tests_properties(${name}-${engine} PROPERTIES
                ENVIRONMENT "${env};QUIL_TEST_ENGINE=${engine}"
                SKIP_RETURN_CODE ${skip_code}
                TIMEOUT 300)
        endforeach()
        # A run without earlier timings (a fresh clone) starts the slower server variants
        # first, so that none of them is left running alone at the end.
        set_tests_properties(${name}-pg PROPERTIES COST 10)
    else()
        add_test(NAME ${name} COMMAND ${name})
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
    endif()
    # DEFAULTS: the test reads the default data files from the source tree.
    if(ARG_DEFAULTS)
        target_compile_definitions(${name} PRIVATE
            QUIL_DEFAULTS_DIR="${CMAKE_SOURCE_DIR}/app/defaults")
    endif()
    if(ARG_DEFINES)
        target_compile_definitions(${name} PRIVATE ${ARG_DEFINES})
    endif()
endfunction()

# Adds each folder, relative to the current source folder, that has a CMakeLists.txt. CMake
# does not notice a CMakeLists.txt that appears later, so the folder (or, while it is missing,
# its parent) is watched: adding one re-runs the configuration on the next build.
function(quil_add_present_subdirectories)
    foreach(dir IN LISTS ARGN)
        set(path ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
        if(EXISTS ${path}/CMakeLists.txt)
            add_subdirectory(${dir})
        elseif(IS_DIRECTORY ${path})
            set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
        else()
            get_filename_component(parent ${path} DIRECTORY)
            set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${parent})
        endif()
    endforeach()
endfunction()

# Sets AUTOMOC_EXECUTABLE on every target of <dir> and its subfolders that runs moc.
function(quil_set_moc_executable moc dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(automoc ${target} AUTOMOC)
        if(automoc)
            set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${moc})
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        quil_set_moc_executable(${moc} ${subdir})
    endforeach()
endfunction()
