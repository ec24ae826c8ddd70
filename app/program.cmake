# The lumora executable, at the top of the build tree.
add_executable(lumora
  ${CMAKE_CURRENT_LIST_DIR}/main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/allocation_failure.cpp
  ${CMAKE_CURRENT_LIST_DIR}/error_box.cpp)
target_link_libraries(lumora PRIVATE lumora_parameters)
