# halvoro_unity(target)
# With HALVORO_UNITY the target's sources are compiled a batch to one translation unit: the inline
# and template code every file instantiates (the JSON model, GoogleTest, fmt) is then generated once
# per batch instead of once per file, which is most of what an instrumented build costs.
function(halvoro_unity name)
  if(HALVORO_UNITY)
    # Dear ImGui's internal header calls the C library's log() unqualified: after a file of the batch
    # said `using namespace halvoro`, whose log namespace is then in scope, that call would be
    # ambiguous. Where the toolkit is on the include path it is therefore read first.
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${HALVORO_UNITY_BATCH}
      UNITY_BUILD_CODE_BEFORE_INCLUDE "#if __has_include(<imgui_internal.h>)\n#include <imgui_internal.h>\n#endif")
  endif()
endfunction()

# halvoro_module(name DIRS dir... DEPS target... [EXCLUDE file...])
# One static library per module from every .cpp under its folders; headers are included as
# "folder/file.h" from the project root. A module without sources yet is an interface library.
function(halvoro_module name)
  cmake_parse_arguments(M "" "" "DIRS;DEPS;EXCLUDE" ${ARGN})
  set(sources)
  foreach(dir IN LISTS M_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  foreach(file IN LISTS M_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/${file})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    halvoro_unity(${name})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${M_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${M_DEPS})
  endif()
endfunction()

# halvoro_tests(name DIRS dir... DEPS target... [DISPLAY] [OWN_SCREEN])
# One GoogleTest program per folder group under tests/; DISPLAY marks tests that open a window
# (they run under xvfb-run and get the LeakSanitizer suppressions for Mesa and SDL); OWN_SCREEN
# tests each get an X screen no other test shares (they read it back, or move its pointer).
function(halvoro_tests name)
  cmake_parse_arguments(T "DISPLAY;OWN_SCREEN" "" "DIRS;DEPS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS T_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  halvoro_unity(${name})
  # toml++ (the cross-check of our TOML reader and writer) and our parser share the namespace name,
  # so a file that uses it, itself or through the writers' test support, is compiled on its own.
  foreach(src IN LISTS sources)
    file(STRINGS ${src} uses_tomlplusplus REGEX "#include (<toml\\+\\+/|\"config/writers/writer_test_support.h\")")
    if(uses_tomlplusplus)
      set_source_files_properties(${src} TARGET_DIRECTORY ${name} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_DEPS} halvoro_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    HALVORO_SOURCE_DIR="${CMAKE_SOURCE_DIR}" HALVORO_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # The sanitizers' options, and for DISPLAY the suppressions, are compiled into the program: a
  # second variable in ENVIRONMENT does not survive test discovery, and the program then also works
  # when started by hand.
  if(T_DISPLAY)
    halvoro_sanitizer_options(${name} WINDOW)
  else()
    halvoro_sanitizer_options(${name})
  endif()
  set(env "NO_COLOR=1")
  if(T_DISPLAY)
    set(labels display)
    # tests/run_display_test runs each test process, on a screen of its own with OWN_SCREEN.
    set(runner ${CMAKE_SOURCE_DIR}/tests/run_display_test)
    if(T_OWN_SCREEN)
      list(APPEND runner --own-screen)
    endif()
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${runner}")
  else()
    set(labels unit)
  endif()
  if(T_OWN_SCREEN)
    # With a screen of its own each test runs beside the others. These tests mostly wait (on the
    # board's start, its frames, its sync interval), so `make test` runs them in a ctest of their
    # own beside the one of the CPU-bound tests, which fill the time they wait.
    set(labels display_own_screen)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${labels}" ENVIRONMENT "${env}" DISCOVERY_TIMEOUT 60)
endfunction()
