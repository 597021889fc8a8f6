# Helpers shared by every component's CMakeLists.txt.

set(DRAVIK_SOURCE_ROOT ${CMAKE_SOURCE_DIR}/src)

function(dravik_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter -Wshadow -Wnon-virtual-dtor -Wimplicit-fallthrough)
  if(DRAVIK_SANITIZE)
    # The sanitizers' instrumentation makes GCC's flow analysis report false uses (std::regex).
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
  endif()
  if(DRAVIK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Collects the .cpp/.c files below DIR, leaving out subfolders that are components of their own
# (those that have a CMakeLists.txt).
function(dravik_collect_sources out dir)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${dir}/*/CMakeLists.txt)
  foreach(l IN LISTS lists)
    get_filename_component(sub ${l} DIRECTORY)
    list(FILTER all EXCLUDE REGEX "^${sub}/")
  endforeach()
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# dravik_library(name [DEPS ...] [PUBLIC_DEPS ...])
# A static library from every source below the current folder; headers are included as
# "base/...", "app/dravik/...", "lang/..." from src/.
function(dravik_library name)
  cmake_parse_arguments(A "" "" "DEPS;PUBLIC_DEPS" ${ARGN})
  dravik_collect_sources(srcs ${CMAKE_CURRENT_SOURCE_DIR})
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${DRAVIK_SOURCE_ROOT})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_DEPS} PRIVATE ${A_DEPS})
  dravik_warnings(${name})
endfunction()

# dravik_gui_library(name [DEPS ...]): a library of windows that becomes part of dravik.
function(dravik_gui_library name)
  if(DRAVIK_FUZZ)
    return()  # no wxWidgets in the fuzz build
  endif()
  dravik_library(${name} ${ARGN})
  target_link_libraries(${name} PUBLIC dravik_wx)
  set_property(GLOBAL APPEND PROPERTY DRAVIK_APP_LIBS ${name})
endfunction()

# dravik_test(name LIBS ... [GUI] [LOCK resource]): one GoogleTest binary from the .cpp files of
# the current folder. GUI tests need a display (scripts/test.sh runs ctest under xvfb-run) and get
# their main function from tests/support, which starts a private display with a window manager.
# Tests of binaries that name the same LOCK never run at the same time (ctest's RESOURCE_LOCK),
# e.g. those that move the pointer or read the screen.
function(dravik_test name)
  cmake_parse_arguments(A "GUI" "LOCK" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock)
  if(A_GUI)
    target_link_libraries(${name} PRIVATE dravik_wx dravik_gui_test_main)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_include_directories(${name} PRIVATE ${DRAVIK_SOURCE_ROOT} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    DRAVIK_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
    DRAVIK_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    DRAVIK_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  dravik_warnings(${name})
  set(test_properties)
  if(A_LOCK)
    set(test_properties RESOURCE_LOCK ${A_LOCK})
  endif()
  if(DRAVIK_SANITIZE)
    # Listed when ctest runs, so the listing gets the sanitizer settings of scripts/sanitize.sh.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 900 ${test_properties})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 ${test_properties})
  endif()
endfunction()

# dravik_fuzzer(name SOURCES ... LIBS ...): a libFuzzer target, built only with -DDRAVIK_FUZZ=ON.
function(dravik_fuzzer name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_include_directories(${name} PRIVATE ${DRAVIK_SOURCE_ROOT})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_dependencies(fuzz_all ${name})
endfunction()

# The programs link every GUI library that registered itself, once all components are known.
function(dravik_finish_programs)
  if(TARGET dravik)
    get_property(libs GLOBAL PROPERTY DRAVIK_APP_LIBS)
    if(libs)
      target_link_libraries(dravik PRIVATE ${libs})
    endif()
  endif()
endfunction()

if(DRAVIK_FUZZ)
  # Sanitizers for everything in the fuzz build, libraries included.
  add_compile_options(-fsanitize=address,undefined,fuzzer-no-link -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
