# Build speed on small machines.
#
# ccache: the precompiled header is only accepted with the pch_defines and time_macros sloppiness, and a
# cache shared by several build folders or clones needs paths relative to the source folder (base_dir)
# and no hash of the working folder. The settings travel with the compiler call, so they hold for every
# developer and CI without a personal ccache.conf.
find_program(CCACHE_PROGRAM ccache)
option(TESSORA_USE_CCACHE "Compile through ccache when it is installed" ON)
if(CCACHE_PROGRAM AND TESSORA_USE_CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env
      "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
      "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}"
      CCACHE_NOHASHDIR=1
      ${CCACHE_PROGRAM})
endif()

# A development build (the sandbox preset) links with mold and keeps line-level debug information
# only; its optimisation stays at -O1 unless benchmarks are built, which measure -O2 code as the
# release does. Release builds keep CMake's own flags and the system linker.
option(TESSORA_FAST_DEV_BUILD "Quicker compiles and links for the development and test build" OFF)
if(TESSORA_FAST_DEV_BUILD)
  find_program(MOLD_PROGRAM mold)
  if(MOLD_PROGRAM AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
     AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12.1)
    add_link_options(-fuse-ld=mold)
  elseif(MOLD_PROGRAM AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_link_options(-fuse-ld=mold)
  endif()
  if(TESSORA_BUILD_BENCH)
    set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")
  else()
    set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
  endif()
endif()
