# The Orkan-VX program: the application object, the main frame and the topic
# windows, and the bridge that serves "qvfs:" pages to the browser through
# the linkbridge component (bridge/, a library the tests and the benchmark
# link as well).

# Reading a topic's ".meta" file out of its package, for every pane that
# shows topic titles.
add_library(qvx_shell_topic_meta STATIC ${CMAKE_CURRENT_LIST_DIR}/topic_meta_file.cpp)
target_include_directories(qvx_shell_topic_meta PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(qvx_shell_topic_meta PUBLIC qvx_topic_text QVX_FS)

if(TARGET linkbridge)
  add_library(qvx_bridge STATIC
      ${CMAKE_CURRENT_LIST_DIR}/bridge/qvfs_address.cpp
      ${CMAKE_CURRENT_LIST_DIR}/bridge/protocol_request.cpp
      ${CMAKE_CURRENT_LIST_DIR}/bridge/protocol_bridge.cpp
      ${CMAKE_CURRENT_LIST_DIR}/bridge/protocol_bridge.h)
  target_include_directories(qvx_bridge PUBLIC ${CMAKE_CURRENT_LIST_DIR}/bridge ${CMAKE_SOURCE_DIR}/protocol/include)
  target_link_libraries(qvx_bridge PUBLIC qvfs_split qvx_com qvx_platform Qt6::Core Qt6::WebEngineCore)
  set_target_properties(qvx_bridge PROPERTIES AUTOMOC ON)
  # The library is loaded at run time from the program directory.
  add_dependencies(qvx_bridge linkbridge)

  # The windows of the program, in a library that the view tests link too.
  add_library(qvx_viewer_ui STATIC
      ${CMAKE_CURRENT_LIST_DIR}/qvx_app.cpp
      ${CMAKE_CURRENT_LIST_DIR}/main_frame.cpp
      ${CMAKE_CURRENT_LIST_DIR}/child_frame.cpp
      ${CMAKE_CURRENT_LIST_DIR}/qvx_view.cpp
      ${CMAKE_CURRENT_LIST_DIR}/qvx_page.cpp
      ${CMAKE_CURRENT_LIST_DIR}/qvx_app.h
      ${CMAKE_CURRENT_LIST_DIR}/main_frame.h
      ${CMAKE_CURRENT_LIST_DIR}/child_frame.h
      ${CMAKE_CURRENT_LIST_DIR}/qvx_doc.h
      ${CMAKE_CURRENT_LIST_DIR}/qvx_view.h
      ${CMAKE_CURRENT_LIST_DIR}/qvx_page.h)
  target_include_directories(qvx_viewer_ui PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(qvx_viewer_ui PUBLIC qvx_bridge qvx_shell_topic_meta qvx_favorites QVX_FS
      qvx_platform Qt6::Widgets Qt6::WebEngineWidgets)
  set_target_properties(qvx_viewer_ui PROPERTIES AUTOMOC ON)

  add_executable(Orkan-VX ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
  target_link_libraries(Orkan-VX PRIVATE qvx_viewer_ui)
endif()
