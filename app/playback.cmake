# The movie in memory or played from disk, and its playback position. The offline renderer walks
# frames with the same stepper, so this stays a library of its own.
add_library(lumora_playback
  ${CMAKE_CURRENT_LIST_DIR}/frame_stepper.cpp
  ${CMAKE_CURRENT_LIST_DIR}/movie.cpp
  ${CMAKE_CURRENT_LIST_DIR}/movie_stream.cpp
)
target_include_directories(lumora_playback PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(lumora_playback PUBLIC lumora_base lumora_files lumora_platform Threads::Threads PRIVATE lumora_media)
