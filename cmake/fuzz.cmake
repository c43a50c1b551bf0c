# PARTSHARE_FUZZ: the libFuzzer targets that sit beside the parsers they feed
# (src/**/*_fuzzer.cpp, helpers in fuzz/), each with its seed corpus in fuzz/corpus/<name>/.
# Needs clang; the libraries are instrumented for coverage as well. Included after the
# libraries are made.
#
#   cmake --preset fuzz && cmake --build --preset fuzz
#   build-fuzz/fuzz/text_file_fuzzer -max_total_time=20 fuzz/corpus/text_file_fuzzer
option(PARTSHARE_FUZZ "Build the libFuzzer fuzz targets (clang only)" OFF)
if(NOT PARTSHARE_FUZZ)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "PARTSHARE_FUZZ needs clang (libFuzzer); this compiler is "
                      "${CMAKE_CXX_COMPILER_ID}")
endif()

foreach(library ps_console ps_terminal ps_settings ps_results ps_calc)
  target_compile_options(${library} PRIVATE -fsanitize=fuzzer-no-link)
endforeach()

add_custom_target(fuzzers)
function(partshare_fuzzer source)
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${source})
  target_link_libraries(${name} PRIVATE ${ARGN})
  # fuzz/ helpers, and the scratch folder of the tests' support (tests/support).
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
                                             ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_dependencies(fuzzers ${name})
endfunction()

partshare_fuzzer(src/console/text_file_fuzzer.cpp ps_console)
partshare_fuzzer(src/console/numbers_fuzzer.cpp ps_console)
partshare_fuzzer(src/console/pattern_fuzzer.cpp ps_console)
partshare_fuzzer(src/console/music_fuzzer.cpp ps_console)
partshare_fuzzer(src/console/entry_item_fuzzer.cpp ps_console)
partshare_fuzzer(src/console/terminal/key_decoder_fuzzer.cpp ps_terminal)
partshare_fuzzer(src/settings/settings_fuzzer.cpp ps_settings)
partshare_fuzzer(src/results/results_file_fuzzer.cpp ps_results)
partshare_fuzzer(src/calc/money_fuzzer.cpp ps_calc)
