# The character editor's live test drives the real web view: it needs the web engine plugin and
# looks into the page through QtWebEngine itself. Without QtWebEngine it skips.
if(TARGET test_e2e_character_with_sandbox AND TARGET tessora_character_web)
  find_package(Qt6 REQUIRED COMPONENTS WebEngineWidgets)
  target_compile_definitions(test_e2e_character_with_sandbox PRIVATE TESSORA_TEST_WEB_ENGINE
    TESSORA_CHARACTER_WEB_PLUGIN_DIR="$<TARGET_FILE_DIR:tessora_character_web>")
  target_link_libraries(test_e2e_character_with_sandbox PRIVATE Qt6::WebEngineWidgets)
  add_dependencies(test_e2e_character_with_sandbox tessora_character_web)
endif()
# Tearing down a web page, the web engine's own code frees an object through a type of another size,
# which AddressSanitizer (the `asan` preset) reports as a new/delete size mismatch with only
# QtWebEngineCore frames on the stack: that one check is left out for this test only.
if(TEST e2e_character_with_sandbox)
  set_tests_properties(e2e_character_with_sandbox PROPERTIES
    ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::new_delete_type_mismatch=0")
endif()
