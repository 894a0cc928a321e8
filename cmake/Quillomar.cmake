# Build helpers shared by every subsystem folder.
#
#   quil_add_library(<target> SOURCES <files...> [DEPS <targets...>])
#   quil_add_test(<name> SOURCES <files...> [DEPS <targets...>] [ENGINES] [DEFINES <defs...>])
#   quil_add_present_subdirectories(<dirs...>)

include_guard(GLOBAL)

# Every target of the tree compiles with QUIL_WARNING_FLAGS. scripts/test turns warnings into
# errors, so that the build it makes (CI's) stays free of them; a developer's own build folder
# keeps them warnings unless it asks otherwise.
option(QUIL_WARNINGS_AS_ERRORS "Fail the compile of any of the tree's sources on a warning" OFF)
set(QUIL_WARNING_FLAGS $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra>)
if(QUIL_WARNINGS_AS_ERRORS)
    list(APPEND QUIL_WARNING_FLAGS $<$<CXX_COMPILER_ID:GNU,Clang>:-Werror>)
endif()

# Sanitizers for the compile and the link of everything, e.g. -DQUIL_SANITIZE="address;undefined"
# (scripts/test --sanitize). Undefined behaviour stops the program at once, so that a test
# that meets it fails rather than printing a line nobody reads.
set(QUIL_SANITIZE "" CACHE STRING "Sanitizers to build with, a list (address;undefined)")
if(QUIL_SANITIZE)
    list(JOIN QUIL_SANITIZE "," quil_sanitizers)
    set(quil_sanitize_flags -fsanitize=${quil_sanitizers} -fno-omit-frame-pointer)
    if("undefined" IN_LIST QUIL_SANITIZE)
        # Not the null-argument check: Qt 6.4's containers compare and copy empty arrays
        # through memcmp and memcpy with null pointers (harmless; later Qt no longer does),
        # which would stop every test that compares two empty lists.
        list(APPEND quil_sanitize_flags -fno-sanitize-recover=undefined
            -fno-sanitize=nonnull-attribute)
    endif()
    add_compile_options(${quil_sanitize_flags})
    add_link_options(${quil_sanitize_flags})
endif()
# The sanitizers slow a test down several times over.
if(QUIL_SANITIZE)
    set(QUIL_TEST_TIMEOUT 1500)
else()
    set(QUIL_TEST_TIMEOUT 300)
endif()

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

# Unity build of the libraries and the test programs: a target's sources compile a few to one
# file, which reads the shared headers (for a test, its large precompiled header) and
# instantiates their templates once where it did for each source. Which sources share a file
# is worked out by scripts/unitygroups (a source it does not list compiles alone), so that no
# file-local helper of one source meets a name of another.
option(QUIL_UNITY_BUILD "Compile the library and test sources a few to one file" ON)
include(${CMAKE_CURRENT_LIST_DIR}/UnityGroups.cmake)

# Puts <target>'s sources in the unity files listed under <key> in UnityGroups.cmake.
function(quil_unity_groups target key)
    if(NOT QUIL_UNITY_BUILD OR NOT QUIL_UNITY_GROUPS_${key})
        return()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    set(index 0)
    foreach(group IN LISTS QUIL_UNITY_GROUPS_${key})
        string(REPLACE "," ";" files "${group}")
        list(TRANSFORM files PREPEND ${CMAKE_SOURCE_DIR}/)
        set_source_files_properties(${files} PROPERTIES UNITY_GROUP ${target}_${index})
        math(EXPR index "${index} + 1")
    endforeach()
endfunction()

# A target that makes a precompiled header runs its compiles through cmake/pchsum, which
# leaves beside the header the checksum ccache keys the header's users on.
function(quil_pch_checksum target)
    if(CMAKE_CXX_COMPILER_LAUNCHER)
        set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
            "${CMAKE_SOURCE_DIR}/cmake/pchsum;${CMAKE_SOURCE_DIR};${CMAKE_BINARY_DIR};${CMAKE_CXX_COMPILER_LAUNCHER};--compiler")
    endif()
endfunction()

function(quil_library_pch_target)
    if(TARGET quil_libpch)
        return()
    endif()
    add_library(quil_libpch OBJECT ${CMAKE_SOURCE_DIR}/cmake/pch.cpp)
    target_link_libraries(quil_libpch PRIVATE Qt6::Widgets)
    target_compile_options(quil_libpch PRIVATE ${QUIL_WARNING_FLAGS})
    target_precompile_headers(quil_libpch PRIVATE ${QUIL_PCH_HEADERS})
    # Made in the folder of the first library, but every layer's: of none for checklayers.
    set_target_properties(quil_libpch PROPERTIES AUTOMOC OFF QUIL_OF_NO_LAYER ON)
    quil_pch_checksum(quil_libpch)
endfunction()

# The programs' own sources reuse the libraries' precompiled header: a benchmark's one source
# otherwise parses every Qt header again (a quarter of its compile). They get Qt Widgets'
# macros with it, as the libraries do.
function(quil_reuse_library_pch)
    quil_library_pch_target()
    foreach(target IN LISTS ARGN)
        target_link_libraries(${target} PRIVATE Qt6::Widgets)
        target_precompile_headers(${target} REUSE_FROM quil_libpch)
    endforeach()
endfunction()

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
    # Every library reuses one header precompiled once, in quil_libpch. The compiler takes it
    # where each Qt module macro (QT_*_LIB) it was made with is defined too, and more do no harm: it is
    # made with the three every library has (one that links only Qt Core or Network gets Qt
    # Widgets as well, which adds nothing to a static library's link).
    target_link_libraries(${target} PRIVATE Qt6::Widgets)
    quil_library_pch_target()
    target_precompile_headers(${target} REUSE_FROM quil_libpch)
    quil_unity_groups(${target} ${target})
endfunction()

# The test programs' own sources make up half of a clean build, and nearly all their time is
# spent in the code under test: they are not optimised (less than half the compile of -O1),
# while the program's code keeps its optimisation.
set(QUIL_TEST_OPTIMISATION $<$<CONFIG:Release>:-O0>)

# Nearly all of a test source's compile is spent in the Qt and standard headers (<QtTest>
# alone pulls in every QtCore header), so every test reuses one header precompiled once, in
# quil_testpch. The compiler takes a precompiled header only where each macro it was made
# with is defined the same way (GCC: and no other macro it reads is defined), so:
#  - every test links the same Qt modules (QtTest reads QT_WIDGETS_LIB, QT_GUI_LIB and
#    QT_NETWORK_LIB to choose its helpers and its main());
#  - the two macros QtTest gets from each test's own folders, which only QFINDTESTDATA reads
#    and no test uses, are dropped;
#  - compile options are the same.
# A test whose flags drift from these fails to compile (GCC: gets a -Winvalid-pch warning,
# and compiles slowly).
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
    # Last, after QtTest: turns each test's QTEST_MAIN into an entry of its folder's program.
    <testprogram.h>
)

function(quil_test_pch_target)
    if(TARGET quil_testpch)
        return()
    endif()
    add_library(quil_testpch OBJECT ${CMAKE_SOURCE_DIR}/cmake/pch.cpp)
    target_link_libraries(quil_testpch PRIVATE ${QUIL_TEST_QT_MODULES})
    target_include_directories(quil_testpch PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_compile_options(quil_testpch PRIVATE ${QUIL_TEST_COMPILE_OPTIONS})
    target_precompile_headers(quil_testpch PRIVATE ${QUIL_TEST_PCH_HEADERS})
    set_target_properties(quil_testpch PROPERTIES AUTOMOC OFF)
    quil_pch_checksum(quil_testpch)
endfunction()

# What every test program shares, compiled once for all of them: main(), which runs the test
# source its first argument names (tests/testprogram.h), and the folders of this clone the
# tests read (tests/testpaths.h). The folders are written into a source of the build's own,
# so that no test's compile holds a path of the clone and clones share the cached compiles.
# The engine skip (tests/engineskip.cpp) goes into each program with a test run per engine.
set(QUIL_TEST_SKIP_RETURN_CODE 77)

function(quil_test_support_targets)
    if(TARGET quil_testmain)
        return()
    endif()
    set(QUIL_TEST_DEFAULTS_DIR ${CMAKE_SOURCE_DIR}/app/defaults)
    set(QUIL_TEST_SOURCE_DIR ${CMAKE_SOURCE_DIR}/tests)
    # The public reference data some tests compare with lie beside the clone, if anywhere.
    cmake_path(SET QUIL_TEST_SHARED_DIR NORMALIZE ${CMAKE_SOURCE_DIR}/../shared)
    set(QUIL_TEST_PROGRAM_DIR ${CMAKE_BINARY_DIR}/app)
    configure_file(${CMAKE_SOURCE_DIR}/tests/testpaths.cpp.in
        ${CMAKE_BINARY_DIR}/tests/testpaths.cpp @ONLY)

    add_library(quil_testmain OBJECT ${CMAKE_SOURCE_DIR}/tests/testprogram.cpp
        ${CMAKE_BINARY_DIR}/tests/testpaths.cpp)
    target_include_directories(quil_testmain PUBLIC ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(quil_testmain PRIVATE ${QUIL_TEST_QT_MODULES})
    target_compile_options(quil_testmain PRIVATE ${QUIL_WARNING_FLAGS})
    set_target_properties(quil_testmain PROPERTIES AUTOMOC OFF)

    add_library(quil_engineskip OBJECT ${CMAKE_SOURCE_DIR}/tests/engineskip.cpp)
    target_compile_definitions(quil_engineskip PRIVATE
        QUIL_SKIP_RETURN_CODE=${QUIL_TEST_SKIP_RETURN_CODE})
    target_compile_options(quil_engineskip PRIVATE ${QUIL_WARNING_FLAGS})
    set_target_properties(quil_engineskip PROPERTIES AUTOMOC OFF)
endfunction()

# The test program of the current folder: tests/billing makes quil_tests_billing,
# tests/data/engine quil_tests_data_engine.
function(quil_test_program var)
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
    string(REPLACE "/" "_" folder "${folder}")
    set(${var} quil_tests_${folder} PARENT_SCOPE)
endfunction()

# Adds the test <name> (its source <name>.cpp among SOURCES) to the folder's test program, and
# to CTest as <name>, or as <name>-sqlite and <name>-pg with ENGINES. Linking a folder's tests
# into one program saves a link and a moc compile per test, which dominated the build.
function(quil_add_test name)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "ENGINES" "" "SOURCES;DEPS;DEFINES")
    if(ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "quil_add_test(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT ARG_SOURCES)
        message(FATAL_ERROR "quil_add_test(${name}): SOURCES is required")
    endif()

    quil_test_pch_target()
    quil_test_support_targets()
    quil_test_program(program)
    if(NOT TARGET ${program})
        add_executable(${program})
        target_link_libraries(${program} PRIVATE quil_testmain ${QUIL_TEST_QT_MODULES})
        target_compile_options(${program} PRIVATE ${QUIL_TEST_COMPILE_OPTIONS})
        target_precompile_headers(${program} REUSE_FROM quil_testpch)
        # Loading the header takes seconds, more than this file takes without it: each test's
        # moc output goes into its own source, which leaves here only the fixtures' headers.
        set_source_files_properties(
            ${CMAKE_CURRENT_BINARY_DIR}/${program}_autogen/mocs_compilation.cpp
            PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        string(REGEX REPLACE "^quil_" "" key ${program})
        quil_unity_groups(${program} ${key})
    endif()
    target_sources(${program} PRIVATE ${ARG_SOURCES})
    target_link_libraries(${program} PRIVATE ${ARG_DEPS})
    # A define reaches the test's own source only: the other tests of the program, and so the
    # precompiled header they share, never see it.
    if(ARG_DEFINES)
        list(GET ARG_SOURCES 0 source)
        set_property(SOURCE ${source} APPEND PROPERTY COMPILE_DEFINITIONS ${ARG_DEFINES})
    endif()

    set(env QT_QPA_PLATFORM=offscreen)
    if(ARG_ENGINES)
        # Without a PostgreSQL server the pg run exits with this code: CTest lists it as not run.
        target_link_libraries(${program} PRIVATE quil_engineskip)
        foreach(engine sqlite pg)
            add_test(NAME ${name}-${engine} COMMAND ${program} ${name})
            set_tests_properties(${name}-${engine} PROPERTIES
                ENVIRONMENT "${env};QUIL_TEST_ENGINE=${engine}"
                SKIP_RETURN_CODE ${QUIL_TEST_SKIP_RETURN_CODE}
                TIMEOUT ${QUIL_TEST_TIMEOUT})
        endforeach()
        # A run without earlier timings (a fresh clone) starts the slower server variants
        # first, so that none of them is left running alone at the end.
        set_tests_properties(${name}-pg PROPERTIES COST 10)
    else()
        add_test(NAME ${name} COMMAND ${program} ${name})
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${QUIL_TEST_TIMEOUT})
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

# Writes, when the configuration ends, every target's folder and the targets it links or
# depends on, however they were named (a DEPS entry, target_link_libraries, an alias, an
# interface library, -l<name> or the archive's path, a generator expression): the CMake file
# API lists a library's dependencies only after merging link cycles, and no interface
# library at all, so scripts/checklayers reads the link graph from here.
#   <target> TAB <type> TAB <folder> TAB <linked, in LINK_LIBRARIES order> TAB <the rest>
function(quil_linked_targets var)
    set(found "")
    string(REGEX MATCHALL "[A-Za-z0-9_.+/-]+(::[A-Za-z0-9_.+-]+)*" words "${ARGN}")
    foreach(word IN LISTS words)
        get_filename_component(file "${word}" NAME_WE)
        string(REGEX REPLACE "^lib" "" file "${file}")
        string(REGEX REPLACE "^-l" "" flag "${word}")
        foreach(name IN ITEMS "${word}" "${flag}" "${file}")
            if(TARGET "${name}")
                get_target_property(aliased "${name}" ALIASED_TARGET)
                if(aliased)
                    set(name "${aliased}")
                endif()
                list(APPEND found "${name}")
                break()
            endif()
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES found)
    set(${var} "${found}" PARENT_SCOPE)
endfunction()

function(quil_record_links_of dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        set(folder ${dir})
        get_target_property(layerless ${target} QUIL_OF_NO_LAYER)
        if(layerless)
            set(folder ${CMAKE_SOURCE_DIR}/cmake)
        endif()
        set(linked "")
        set(rest "")
        if(NOT type STREQUAL "UTILITY")
            get_target_property(libraries ${target} LINK_LIBRARIES)
            if(libraries)
                quil_linked_targets(linked "${libraries}")
            endif()
        endif()
        get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
        get_target_property(manual ${target} MANUALLY_ADDED_DEPENDENCIES)
        foreach(list interface manual)
            if("${${list}}" MATCHES "-NOTFOUND$")
                set(${list} "")
            endif()
        endforeach()
        quil_linked_targets(rest "${interface};${manual}")
        list(JOIN linked " " linked)
        list(JOIN rest " " rest)
        string(APPEND QUIL_LINK_RECORD "${target}\t${type}\t${folder}\t${linked}\t${rest}\n")
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        quil_record_links_of(${subdir})
    endforeach()
    set(QUIL_LINK_RECORD "${QUIL_LINK_RECORD}" PARENT_SCOPE)
endfunction()

function(quil_record_links)
    set(QUIL_LINK_RECORD "")
    quil_record_links_of(${CMAKE_SOURCE_DIR})
    file(WRITE ${CMAKE_BINARY_DIR}/quil-links.tsv "${QUIL_LINK_RECORD}")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL quil_record_links)
