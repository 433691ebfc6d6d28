# The companion's command channel: messages of the mailslot turned into
# commands of the main frame (a library of its own for its unit tests).
add_library(qvx_command_channel STATIC
    ${CMAKE_CURRENT_LIST_DIR}/command_channel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/command_channel.h)
target_include_directories(qvx_command_channel PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(qvx_command_channel PUBLIC qvx_platform Qt6::Core)
if(TARGET qvx_viewer_ui)
  target_link_libraries(qvx_viewer_ui PUBLIC qvx_command_channel)
endif()
