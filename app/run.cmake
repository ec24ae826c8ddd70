# The run: start-up, frame loop, shutdown and the loop's small companions.
add_library(lumora_run
  ${CMAKE_CURRENT_LIST_DIR}/age_histogram.cpp
  ${CMAKE_CURRENT_LIST_DIR}/decoded_frame_names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/record_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_loop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_rate_meter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/present_timing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run.cpp
  ${CMAKE_CURRENT_LIST_DIR}/timing_log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video_rectangle.cpp
)
target_include_directories(lumora_run PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(lumora_run PUBLIC
  lumora_engine_settings lumora_parameters lumora_playback lumora_engine lumora_fixation lumora_display lumora_base lumora_platform)
