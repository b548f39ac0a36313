# Common compile settings for every target of the project.
set(VELMORA_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual -Wimplicit-fallthrough)
if(VELMORA_WERROR)
  list(APPEND VELMORA_WARNINGS -Werror)
endif()

if(VELMORA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# velmora_target(<target>): project warnings and include root for a target.
function(velmora_target target)
  target_compile_options(${target} PRIVATE ${VELMORA_WARNINGS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# velmora_discover_tests(<target> <serial>): registers the GoogleTest cases of <target> with
# CTest, headless. The environment goes in front of the command through `env`: a list given as
# the ENVIRONMENT property of discovered tests is split into separate arguments, which shifts
# every property after it (RUN_SERIAL was silently lost that way).
function(velmora_discover_tests target serial)
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR
                        "env;QT_QPA_PLATFORM=offscreen;SDL_AUDIODRIVER=dummy")
  # Parameterized cases keep their index in the CTest name: printed values may hold pointers.
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES NO_PRETTY_TYPES
                       PROPERTIES RUN_SERIAL ${serial})
endfunction()

# velmora_test(<name> [SERIAL] SOURCES ... LIBS ...): a GoogleTest executable registered with
# CTest. SERIAL runs its cases alone: tests that play sound in real time lose chunks (as the
# player would) when other tests starve them of the processor.
function(velmora_test name)
  cmake_parse_arguments(ARG "SERIAL" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  velmora_target(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  set(serial FALSE)
  if(ARG_SERIAL)
    set(serial TRUE)
  endif()
  velmora_discover_tests(${name} ${serial})
endfunction()

if(VELMORA_FUZZ)
  # Coverage instrumentation everywhere, so the fuzzers see into the libraries they drive.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# velmora_benchmark(<name> SOURCES ... LIBS ...): a Google Benchmark executable.
function(velmora_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  velmora_target(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()

# velmora_fuzzer(<name> SOURCES ... LIBS ... [SEEDS dir | SEED_GENERATOR target]): a libFuzzer
# target, and a short CTest run of it (VELMORA_FUZZ_SECONDS each) on a fresh corpus seeded from
# SEEDS, or from the folder that the program SEED_GENERATOR writes (it takes the folder as its
# one argument) at build time. An input that takes more than VELMORA_FUZZ_INPUT_SECONDS or
# makes the process pass VELMORA_FUZZ_RSS_MB fails the run: slow and greedy inputs are faults
# too.
set(VELMORA_FUZZ_SECONDS 20 CACHE STRING "Seconds each fuzz target runs under CTest")
set(VELMORA_FUZZ_INPUT_SECONDS 2 CACHE STRING "Seconds one fuzz input may take")
set(VELMORA_FUZZ_RSS_MB 2048 CACHE STRING "Resident memory a fuzz run may reach, in MB")
function(velmora_fuzzer name)
  cmake_parse_arguments(ARG "" "SEEDS;SEED_GENERATOR" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  velmora_target(${name})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  set(seeds "")
  if(ARG_SEEDS)
    set(seeds ${ARG_SEEDS})
  elseif(ARG_SEED_GENERATOR)
    set(seeds ${CMAKE_CURRENT_BINARY_DIR}/${name}_seeds)
    add_custom_command(OUTPUT ${seeds}.stamp
                       COMMAND ${ARG_SEED_GENERATOR} ${seeds}
                       COMMAND ${CMAKE_COMMAND} -E touch ${seeds}.stamp
                       DEPENDS ${ARG_SEED_GENERATOR}
                       COMMENT "Writing the seeds of ${name}"
                       VERBATIM)
    add_custom_target(${name}_seeds ALL DEPENDS ${seeds}.stamp)
    add_dependencies(${name} ${name}_seeds)
  endif()
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
                   $<TARGET_FILE:${name}> -max_total_time=${VELMORA_FUZZ_SECONDS}
                   -rss_limit_mb=${VELMORA_FUZZ_RSS_MB} -malloc_limit_mb=${VELMORA_FUZZ_RSS_MB}
                   -timeout=${VELMORA_FUZZ_INPUT_SECONDS} -print_final_stats=1 ${corpus} ${seeds})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 600)
  file(MAKE_DIRECTORY ${corpus})
endfunction()

# velmora_add_subfolders(): adds every subfolder of the current source folder that has its own
# CMakeLists.txt, in name order (tests, benchmarks, fuzzers and tools are one folder a group).
macro(velmora_add_subfolders)
  file(GLOB _velmora_children LIST_DIRECTORIES true CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _velmora_children)
  foreach(_velmora_child IN LISTS _velmora_children)
    if(IS_DIRECTORY ${_velmora_child} AND EXISTS ${_velmora_child}/CMakeLists.txt)
      add_subdirectory(${_velmora_child})
    endif()
  endforeach()
endmacro()
