# The parameter file reader and loader, shared by the program and by tools that read parameter files.
add_library(lumora_parameters
  ${CMAKE_CURRENT_LIST_DIR}/parameter_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/parameters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_completion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/select_file.cpp)
target_include_directories(lumora_parameters PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(lumora_parameters PUBLIC lumora_base lumora_platform lumora_fixation)
