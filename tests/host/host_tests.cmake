# The host program's tests use its parts library; those that start the real program get its path.
file(GLOB TESSORA_HOST_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/host/test_*.cpp)
foreach(source IN LISTS TESSORA_HOST_TESTS)
  get_filename_component(stem ${source} NAME_WE)
  string(REGEX REPLACE "^test_" "" stem ${stem})
  target_link_libraries(test_host_${stem} PRIVATE tessora_host Qt6::Concurrent)
  target_compile_definitions(test_host_${stem} PRIVATE TESSORA_LAUNCHER_BIN="$<TARGET_FILE:tessora-launcher>")
  add_dependencies(test_host_${stem} tessora-launcher)
endforeach()
