# The entry point's tests compile its sources in, with the screens, instead of loading the shared
# library, so that the test and the code under test share one copy of the core.
file(GLOB TESSORA_MAIN_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/main/test_*.cpp)
file(GLOB TESSORA_MAIN_TEST_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/main/*.cpp)
foreach(source IN LISTS TESSORA_MAIN_TESTS)
  get_filename_component(stem ${source} NAME_WE)
  string(REGEX REPLACE "^test_" "" stem ${stem})
  target_sources(test_main_${stem} PRIVATE ${TESSORA_MAIN_TEST_SOURCES})
  target_compile_definitions(test_main_${stem} PRIVATE TESSORA_APP_LIBRARY)
  target_link_libraries(test_main_${stem} PRIVATE tessora_ui tessora_host)
endforeach()
