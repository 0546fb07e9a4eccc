# Every library of a fuzzing build is compiled with libFuzzer's coverage hooks and the address and
# undefined-behaviour sanitizers; only the fuzz targets themselves link libFuzzer's main
# (-fsanitize=fuzzer, in fuzz/CMakeLists.txt). An undefined-behaviour report stops the run like a crash.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "TESSORA_BUILD_FUZZERS needs clang (libFuzzer): configure with the `fuzz` preset")
endif()
# clang 14 cannot emit the function-type check's prologue for the split parts of a coroutine ("Cannot
# represent a difference across sections"), so that one check of the undefined-behaviour set is left out.
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function
                    -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
