# Shared build settings: one warnings target, the sanitizer switch and the
# helper that adds a module's tests to the single test executable.

add_library(corvalis_warnings INTERFACE)
target_compile_options(corvalis_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Werror)

if(CORVALIS_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# corvalis_library(NAME SOURCES... [DEPS targets...]) — one static library of ours.
function(corvalis_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE corvalis_warnings)
endfunction()

# corvalis_tests(MODULE SOURCES... [DEPS targets...]) — a module's tests. They go into
# the one test executable `corvalis-tests`; `corvalis-tests-MODULE` (not built by
# default) holds only this module's tests, for quick runs while working on it.
set_property(GLOBAL PROPERTY CORVALIS_TEST_LIBS "")
function(corvalis_tests module)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    set(lib tests_${module})
    add_library(${lib} OBJECT ${ARG_SOURCES})
    target_link_libraries(${lib} PUBLIC ${ARG_DEPS} corvalis_testsupport GTest::gtest GTest::gmock
                          PRIVATE corvalis_warnings)
    target_compile_definitions(${lib} PRIVATE CORVALIS_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
                               CORVALIS_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    add_executable(corvalis-tests-${module} EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp)
    target_link_libraries(corvalis-tests-${module} PRIVATE ${lib})
    set_property(GLOBAL APPEND PROPERTY CORVALIS_TEST_LIBS ${lib})
endfunction()

# Every library of ours that exists, for the programs that link them all.
set(CORVALIS_ALL_LIBRARY_NAMES
    corvalis_remote_ui corvalis_backups_ui corvalis_register_ui corvalis_app_ui
    corvalis_resources corvalis_remote_service corvalis_remote_client corvalis_transport
    corvalis_wire corvalis_form14 corvalis_xlsx corvalis_archive corvalis_log corvalis_store
    corvalis_engine corvalis_model corvalis_core)
function(corvalis_existing_libraries out)
    set(found "")
    foreach(lib ${CORVALIS_ALL_LIBRARY_NAMES})
        if(TARGET ${lib})
            list(APPEND found ${lib})
        endif()
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()
