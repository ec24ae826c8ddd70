# The run: start-up, frame loop, shutdown and the loop's small companions.
add_library(lumora_run
  ${CMAKE_CURRENT_LIST_DIR}/fixation_log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_rate_meter.cpp
)
target_include_directories(lumora_run PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(lumora_run PUBLIC lumora_base lumora_platform)
