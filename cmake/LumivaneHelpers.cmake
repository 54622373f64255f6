# lumivane_glob_sources(<var> <dir>): every .cpp/.h in <dir>, re-globbed at build time so
# new modules need no edit of the CMake files.
function(lumivane_glob_sources var dir)
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  set(${var} ${_srcs} PARENT_SCOPE)
endfunction()

# lumivane_sanitizer_environment(<var> <test> <libs...>): the sanitizer options a test of a
# LUMIVANE_SANITIZE build runs with (inherited by the programs and peers it starts). Leaks are
# checked at exit; suppressions name only system libraries (tests/support/lsan.supp). Tests that
# run Qt WebEngine (or the program) leave the sized-delete check off: Chromium frees some of its
# own objects with a sized delete of another size.
function(lumivane_sanitizer_environment var name)
  set(_asan detect_leaks=1:detect_stack_use_after_return=1)
  if(name STREQUAL "shell_program_tests" OR "shell_engine" IN_LIST ARGN OR "shell_ui" IN_LIST ARGN)
    string(APPEND _asan :new_delete_type_mismatch=0)
  endif()
  set(${var}
    "ASAN_OPTIONS=${_asan}"
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/support/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    PARENT_SCOPE)
endfunction()

# lumivane_add_gtest(<name> <dir> LIBS ...): one GoogleTest executable from every .cpp in <dir>,
# registered with CTest as one test per executable (gtest_discover_tests would multiply
# peer start-ups).
function(lumivane_add_gtest name dir)
  cmake_parse_arguments(ARG "OWN_MAIN" "WRAPPER;TIMEOUT" "LIBS;LABELS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  add_executable(${name} ${_srcs})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} lumivane_testsupport GTest::gtest GTest::gmock Threads::Threads)
  if(NOT ARG_OWN_MAIN)
    # Qt tests create their QApplication in a gtest Environment or a main of their own (OWN_MAIN).
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(ARG_WRAPPER)
    add_test(NAME ${name} COMMAND ${ARG_WRAPPER} $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 900)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "LUMIVANE_SOURCE_DIR=${CMAKE_SOURCE_DIR};LUMIVANE_BUILD_DIR=${CMAKE_BINARY_DIR};QT_QPA_PLATFORM=offscreen")
  if(LUMIVANE_SANITIZE)
    lumivane_sanitizer_environment(_sanitizer_env ${name} ${ARG_LIBS})
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT ${_sanitizer_env})
  endif()
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# lumivane_add_library(<name> <dir> [PUBLIC_LIBS ...]): a static library from every source in
# <dir>; an interface library while the folder has no source yet, so the tree always configures.
function(lumivane_add_library name dir)
  cmake_parse_arguments(ARG "" "" "PUBLIC_LIBS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  file(GLOB _hdrs CONFIGURE_DEPENDS ${dir}/*.h)
  if(_srcs)
    add_library(${name} STATIC ${_srcs} ${_hdrs})
    target_include_directories(${name} PUBLIC ${dir})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${dir})
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC_LIBS})
  endif()
endfunction()
