# The favorites pane (viewer/favorites) in the main frame.
if(TARGET qvx_viewer_ui)
  target_link_libraries(qvx_viewer_ui PUBLIC qvx_favorites_pane)
endif()
