# The engine's settings taken from the parameters, the engine's objects made with them, the
# warnings about set-ups that run but mislead and the --threads option, shared by the program and the
# offline renderer.
add_library(lumora_engine_settings
  ${CMAKE_CURRENT_LIST_DIR}/engine_objects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/setup_warnings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/threads_option.cpp)
target_include_directories(lumora_engine_settings PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(lumora_engine_settings PUBLIC lumora_parameters lumora_playback lumora_engine)
