# The stand-in game client (a small Java 17 program) that the game launcher tests really start.
find_package(Java 17 REQUIRED COMPONENTS Runtime Development)
include(UseJava)

set(CMAKE_JAVA_COMPILE_FLAGS --release 17)
add_jar(tessora_fake_game_client
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fake_game_client/FakeGameClient.java
  ENTRY_POINT FakeGameClient
  OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR}/fake_game_client)
get_target_property(TESSORA_FAKE_GAME_JAR tessora_fake_game_client JAR_FILE)

# The launcher finds the runtime's home two folders above the executable, so give it the real file
# rather than a link in /usr/bin.
get_filename_component(TESSORA_TEST_JAVA "${Java_JAVA_EXECUTABLE}" REALPATH)

foreach(test_target test_services_desktop_game_client_launcher test_state_session_launch_flow)
  add_dependencies(${test_target} tessora_fake_game_client)
  target_compile_definitions(${test_target} PRIVATE
    TESSORA_FAKE_GAME_JAR="${TESSORA_FAKE_GAME_JAR}"
    TESSORA_TEST_JAVA="${TESSORA_TEST_JAVA}")
endforeach()
