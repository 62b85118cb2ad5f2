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

# corvalis_library(NAME SOURCES... DEPS targets...) — one static library of
# ours; DEPS is everything it links, and nothing else comes in.
function(corvalis_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE corvalis_warnings)
endfunction()

# corvalis_program(NAME SOURCES... DEPS targets...) — one program of ours.
function(corvalis_program name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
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
