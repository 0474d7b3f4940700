include(GoogleTest)

# Adds each listed folder, or every folder below the current one that has a CMakeLists.txt
# (in name order) when none is listed. Folders that do not exist yet are passed over, so
# a module can be added without touching its parent.
function(kelto_add_subdirectories)
  set(dirs ${ARGN})
  if(NOT dirs)
    file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
         ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT children)
    set(dirs ${children})
  endif()
  foreach(dir IN LISTS dirs)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# kelto_library(<name> [SOURCES ...] [DEPS ...] [PRIVATE_DEPS ...])
# A static library; with no sources it is an interface (header-only) library.
function(kelto_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(ARG_SOURCES)
    add_library(${name} STATIC ${ARG_SOURCES})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
  # Modules of the core library are gathered into kelto_core.
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(rel MATCHES "^(common|mobile|totp|types)(/|$)")
    set_property(GLOBAL APPEND PROPERTY KELTO_CORE_MODULES ${name})
  endif()
endfunction()

# The whole core library as one target, for programs that use all of it.
function(kelto_define_core_library)
  get_property(modules GLOBAL PROPERTY KELTO_CORE_MODULES)
  add_library(kelto_core INTERFACE)
  target_link_libraries(kelto_core INTERFACE ${modules})
endfunction()

# kelto_test(<name> SOURCES ... [DEPS ...])
# A GoogleTest program whose cases ctest lists one by one. Tests find published vectors
# through KELTO_SHARED_TESTDATA (see testing/shared_testdata.h).
function(kelto_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} kelto_testing GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "KELTO_SHARED_TESTDATA=${KELTO_SHARED_TESTDATA_DIR}")
endfunction()

# kelto_benchmark(<name> SOURCES ... [DEPS ...])
function(kelto_benchmark name)
  if(NOT KELTO_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()

# kelto_fuzzer(<name> SOURCES ... [DEPS ...] [CORPUS dir])
# With KELTO_FUZZ a libFuzzer program; otherwise the same entry point linked with a small
# driver that replays the seed corpus, registered as a test so every build exercises it.
# Either way the seed corpus (corpus/<name>/ beside the target unless CORPUS names another)
# replays as the test <name>.replay, and the target is listed in <build>/fuzz_targets.tsv
# (name, executable, seed corpus; one tab-separated line each), which scripts/fuzz reads.
function(kelto_fuzzer name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  if(ARG_CORPUS)
    set(corpus ${ARG_CORPUS})
  endif()
  if(KELTO_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    # libFuzzer runs every seed once and stops.
    add_test(NAME ${name}.replay COMMAND ${name} -runs=0 ${corpus})
  else()
    target_link_libraries(${name} PRIVATE kelto_fuzz_replay)
    add_test(NAME ${name}.replay COMMAND ${name} ${corpus})
  endif()
  set_property(GLOBAL APPEND_STRING PROPERTY KELTO_FUZZ_TARGETS "${name}\t$<TARGET_FILE:${name}>\t${corpus}\n")
  get_property(deferred GLOBAL PROPERTY KELTO_FUZZ_LIST_DEFERRED)
  if(NOT deferred)
    set_property(GLOBAL PROPERTY KELTO_FUZZ_LIST_DEFERRED TRUE)
    cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL kelto_write_fuzz_list)
  endif()
endfunction()

# Writes <build>/fuzz_targets.tsv once every directory has been read.
function(kelto_write_fuzz_list)
  get_property(lines GLOBAL PROPERTY KELTO_FUZZ_TARGETS)
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/fuzz_targets.tsv CONTENT "${lines}")
endfunction()
