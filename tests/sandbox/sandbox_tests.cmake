# The sandbox tests start the real tessora-sandbox. One CTest fixture makes the Java runtime with
# jlink once per build tree; every sandbox test then shares it (--runtime-cache).
if(TARGET tessora-sandbox)
  set(_sandbox_runtime "${CMAKE_CURRENT_BINARY_DIR}/sandbox-runtime")
  add_test(NAME sandbox_prepare_runtime
           COMMAND tessora-sandbox prepare --data "${CMAKE_CURRENT_BINARY_DIR}/sandbox-prepare-data"
                   --runtime-cache "${_sandbox_runtime}")
  set_tests_properties(sandbox_prepare_runtime PROPERTIES FIXTURES_SETUP sandbox_runtime TIMEOUT 900
                       ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  file(GLOB _sandbox_tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/test_*.cpp")
  foreach(_source IN LISTS _sandbox_tests)
    get_filename_component(_stem "${_source}" NAME_WE)
    string(REGEX REPLACE "^test_" "" _stem "${_stem}")
    target_compile_definitions(test_sandbox_${_stem} PRIVATE TESSORA_SANDBOX_BIN="$<TARGET_FILE:tessora-sandbox>")
    add_dependencies(test_sandbox_${_stem} tessora-sandbox)
    set_tests_properties(sandbox_${_stem} PROPERTIES FIXTURES_REQUIRED sandbox_runtime)
  endforeach()
endif()
