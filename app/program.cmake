# The lumora executable, at the top of the build tree.
add_executable(lumora
  ${CMAKE_CURRENT_LIST_DIR}/main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/allocation_failure.cpp)
target_link_libraries(lumora PRIVATE lumora_run)
