# Helpers that give every folder the same library target and keep the tiers
# apart: an engine-tier target may not link Qt, directly or through another
# target, so a Qt header included there does not compile.

set_property(GLOBAL PROPERTY CORVADYNE_ENGINE_TARGETS "")

set(CORVADYNE_WARNINGS -Wall -Wextra)

# corvadyne_library(<name> TIER <platform|engine|gui|program>
#                   [DIR <folder>] [SOURCES ...] [DEPS ...] [PRIVATE_DEPS ...])
# Without SOURCES, every .cpp/.c/.S directly in DIR (default: the current
# source folder) is compiled; a folder without sources becomes an interface
# target so that later code can be added without touching its users.
function(corvadyne_library name)
  cmake_parse_arguments(ARG "" "TIER;DIR" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS
      "${ARG_DIR}/*.cpp" "${ARG_DIR}/*.c" "${ARG_DIR}/*.S")
  endif()
  if(ARG_SOURCES)
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_compile_options(${name} PRIVATE ${CORVADYNE_WARNINGS})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
  set_property(TARGET ${name} PROPERTY CORVADYNE_TIER "${ARG_TIER}")
  if(ARG_TIER STREQUAL "engine" OR ARG_TIER STREQUAL "platform")
    set_property(GLOBAL APPEND PROPERTY CORVADYNE_ENGINE_TARGETS ${name})
  endif()
endfunction()

# Collects every library a target links, through other targets.
function(_corvadyne_collect_links target out)
  set(seen ${${out}})
  foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" AND prop STREQUAL "LINK_LIBRARIES")
      continue()
    endif()
    get_target_property(libs ${target} ${prop})
    if(NOT libs)
      continue()
    endif()
    foreach(lib IN LISTS libs)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
      if(lib IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${lib})
      if(TARGET ${lib})
        _corvadyne_collect_links(${lib} seen)
      endif()
    endforeach()
  endforeach()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Fails the configuration when an engine-tier or platform target (other than
# platform_ui) reaches Qt.
function(corvadyne_check_tiers)
  get_property(targets GLOBAL PROPERTY CORVADYNE_ENGINE_TARGETS)
  foreach(t IN LISTS targets)
    set(links "")
    _corvadyne_collect_links(${t} links)
    foreach(lib IN LISTS links)
      if(lib MATCHES "^Qt[0-9]*::" OR lib MATCHES "platform_ui")
        message(FATAL_ERROR "Tier rule: engine-tier target '${t}' links '${lib}'")
      endif()
      if(TARGET ${lib})
        get_target_property(tier ${lib} CORVADYNE_TIER)
        if(tier STREQUAL "gui" OR tier STREQUAL "program")
          message(FATAL_ERROR "Tier rule: engine-tier target '${t}' links ${tier} target '${lib}'")
        endif()
      endif()
    endforeach()
  endforeach()
endfunction()

# corvadyne_test(<name> SOURCES ... DEPS ... [LABELS ...])
# One GoogleTest executable; its tests are registered with CTest one by one.
function(corvadyne_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${CORVADYNE_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} testkit GTest::gtest GTest::gmock GTest::gtest_main)
  # Fixtures are found through the source tree's absolute path, never through
  # __FILE__, which a compiler cache may have made relative.
  target_compile_definitions(${name} PRIVATE CORVADYNE_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      TIMEOUT 300)
  # The settings and user folders of a test run lie in the build tree, never
  # in the user's own folders or the source tree. Leaks inside outside
  # libraries are listed, with their reasons, in tests/lsan.supp. The
  # environment is set after the discovery, since the discovery script
  # splits a list value given among its properties and keeps only the first
  # entry.
  set(_environment "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp;UBSAN_OPTIONS=print_stacktrace=1;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-home/config;XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-home/data")
  set(_environment_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake")
  file(WRITE "${_environment_file}"
       "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT \"${_environment}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_environment_file}")
  if(ARG_LABELS)
    set_property(TARGET ${name} APPEND PROPERTY CORVADYNE_LABELS ${ARG_LABELS})
  endif()
endfunction()

# corvadyne_benchmark(<name> SOURCES ... DEPS ...): built by the test command, not run.
function(corvadyne_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${CORVADYNE_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
