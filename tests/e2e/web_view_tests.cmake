# The character editor's live test drives the real web view: it needs the web engine plugin and
# looks into the page through QtWebEngine itself. Without QtWebEngine it skips.
if(TARGET test_e2e_character_with_sandbox AND TARGET tessora_character_web)
  find_package(Qt6 REQUIRED COMPONENTS WebEngineWidgets)
  target_compile_definitions(test_e2e_character_with_sandbox PRIVATE TESSORA_TEST_WEB_ENGINE
    TESSORA_CHARACTER_WEB_PLUGIN_DIR="$<TARGET_FILE_DIR:tessora_character_web>")
  target_link_libraries(test_e2e_character_with_sandbox PRIVATE Qt6::WebEngineWidgets)
  add_dependencies(test_e2e_character_with_sandbox tessora_character_web)
endif()
