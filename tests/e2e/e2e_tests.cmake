# The end-to-end tests run the session against the real tessora-sandbox (see tests/sandbox/sandbox_tests.cmake
# for the shared Java runtime fixture). Without the sandbox in the build they skip.
if(TARGET tessora-sandbox)
  file(GLOB _e2e_tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/test_*.cpp")
  foreach(_source IN LISTS _e2e_tests)
    get_filename_component(_stem "${_source}" NAME_WE)
    string(REGEX REPLACE "^test_" "" _stem "${_stem}")
    target_compile_definitions(test_e2e_${_stem} PRIVATE TESSORA_SANDBOX_BIN="$<TARGET_FILE:tessora-sandbox>")
    add_dependencies(test_e2e_${_stem} tessora-sandbox)
    set_tests_properties(e2e_${_stem} PROPERTIES FIXTURES_REQUIRED sandbox_runtime TIMEOUT 600
                         ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTEST_FUNCTION_TIMEOUT=400000")
  endforeach()
endif()
