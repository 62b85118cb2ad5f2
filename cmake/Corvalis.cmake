# Shared build settings: the warnings target, the sanitizer switch and the
# helpers that declare our libraries and their tests.

option(CORVALIS_WERROR "Treat compiler warnings as errors (on in CI and for developers)" OFF)

add_library(corvalis_warnings INTERFACE)
target_compile_options(corvalis_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow)
if(CORVALIS_WERROR)
    target_compile_options(corvalis_warnings INTERFACE -Werror)
endif()

if(CORVALIS_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# Every target of ours sees only its own folder and the folders its links
# show: an include against the arrows does not compile. A folder is shown at
# its own path through a link in the build tree (include/corvalis_dbf/dbf ->
# <source>/dbf), so every `#include "dbf/X.h"` reads the same everywhere and
# no target gets the whole source tree.

# corvalis_links(ROOT PATHS...) — ROOT/<path> links to <source>/<path> for each
# path, made again only when they change (never under a running build).
function(corvalis_links root)
    set(made "")
    if(EXISTS ${root}/links.txt)
        file(READ ${root}/links.txt made)
    endif()
    if(NOT made STREQUAL "${PROJECT_SOURCE_DIR}: ${ARGN}")
        file(REMOVE_RECURSE ${root}) # removes the links, never what they point to
        foreach(path IN LISTS ARGN)
            get_filename_component(parent ${root}/${path} DIRECTORY)
            file(MAKE_DIRECTORY ${parent})
            file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${path} ${root}/${path} SYMBOLIC)
        endforeach()
        file(WRITE ${root}/links.txt "${PROJECT_SOURCE_DIR}: ${ARGN}")
    endif()
endfunction()

# corvalis_headers(TARGET SCOPE SOURCES... [HEADERS...]) — TARGET sees the
# folder its sources share and shows it with SCOPE. Where a folder holds more
# than one library, each shows only the HEADERS it names (paths relative to
# the current folder) and keeps the rest of the folder to itself.
function(corvalis_headers target scope)
    cmake_parse_arguments(ARG "" "" "SOURCES;HEADERS" ${ARGN})
    file(RELATIVE_PATH here ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    # The deepest folder holding every source (app/ui for ui/Frame.cpp ...).
    unset(folder)
    foreach(source IN LISTS ARG_SOURCES)
        get_filename_component(dir ${source} DIRECTORY)
        if(NOT DEFINED folder)
            set(folder "${dir}")
        endif()
        while(NOT folder STREQUAL "" AND NOT "${dir}/" MATCHES "^${folder}/")
            get_filename_component(folder "${folder}" DIRECTORY)
        endwhile()
    endforeach()
    if(NOT folder STREQUAL "")
        set(here ${here}/${folder})
    endif()
    set(root ${PROJECT_BINARY_DIR}/include/${target})
    if(ARG_HEADERS)
        list(TRANSFORM ARG_HEADERS PREPEND ${here}/)
        corvalis_links(${root} ${ARG_HEADERS})
        corvalis_links(${root}.private ${here})
        target_include_directories(${target} PRIVATE ${root}.private ${scope} ${root})
    else()
        corvalis_links(${root} ${here})
        target_include_directories(${target} ${scope} ${root})
    endif()
endfunction()

# corvalis_library(NAME SOURCES... [HEADERS...] DEPS targets... [PRIVATE_DEPS targets...])
# — one static library of ours; DEPS and PRIVATE_DEPS are everything it links,
# and nothing else comes in. DEPS are what its headers show to those who link
# it; PRIVATE_DEPS are used only inside (linked, but their headers stay hidden
# from the floors above).
function(corvalis_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;HEADERS;DEPS;PRIVATE_DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    corvalis_headers(${name} PUBLIC SOURCES ${ARG_SOURCES} HEADERS ${ARG_HEADERS})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS} corvalis_warnings)
endfunction()

# corvalis_program(NAME SOURCES... DEPS targets...) — one program of ours.
function(corvalis_program name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    corvalis_headers(${name} PRIVATE SOURCES ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} corvalis_warnings)
endfunction()

# corvalis_tests(MODULE [WIDGETS] SOURCES... DEPS targets...) — a module's tests.
# Tests of libraries without windows go into `corvalis-tests` (a plain Qt Core
# main); window tests (WIDGETS) go into `corvalis-tests-ui` (a QApplication on
# the offscreen platform). `corvalis-tests-MODULE` (not built by default) holds
# only this module's tests, for quick runs while working on it.
set_property(GLOBAL PROPERTY CORVALIS_TEST_LIBS "")
set_property(GLOBAL PROPERTY CORVALIS_UI_TEST_LIBS "")
function(corvalis_tests module)
    cmake_parse_arguments(ARG "WIDGETS" "" "SOURCES;DEPS" ${ARGN})
    set(lib tests_${module})
    add_library(${lib} OBJECT ${ARG_SOURCES})
    corvalis_headers(${lib} PRIVATE SOURCES ${ARG_SOURCES})
    target_link_libraries(${lib} PUBLIC ${ARG_DEPS} corvalis_testsupport GTest::gtest GTest::gmock
                          PRIVATE corvalis_warnings)
    target_compile_definitions(${lib} PRIVATE CORVALIS_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
                               CORVALIS_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    if(ARG_WIDGETS)
        set(main corvalis_testmain_ui)
        set_property(GLOBAL APPEND PROPERTY CORVALIS_UI_TEST_LIBS ${lib})
    else()
        set(main corvalis_testmain)
        set_property(GLOBAL APPEND PROPERTY CORVALIS_TEST_LIBS ${lib})
    endif()
    add_executable(corvalis-tests-${module} EXCLUDE_FROM_ALL)
    target_link_libraries(corvalis-tests-${module} PRIVATE ${lib} ${main})
endfunction()
