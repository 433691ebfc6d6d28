# The Orkan-VX program: the application object, the main frame and the topic
# windows, and the bridge that serves "qvfs:" pages to the browser through
# the linkbridge component (bridge/, a library the tests and the benchmark
# link as well).

# Reading a topic's ".meta" file out of its package, for every pane that
# shows topic titles, with what was read kept per package; the collection
# names of the packages' labels.
add_library(qvx_shell_topic_meta STATIC ${CMAKE_CURRENT_LIST_DIR}/topic_meta_file.cpp
    ${CMAKE_CURRENT_LIST_DIR}/topic_meta_cache.cpp)
target_include_directories(qvx_shell_topic_meta PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(qvx_shell_topic_meta PUBLIC qvx_topic_text QVX_FS qvx_platform)

# The tool bar's icons: symbolic pictures of Debian's Adwaita icon theme,
# embedded as ":/qvx/icons/<command>-<size>.png". Without the theme the
# commands have no icons (the tool bar then shows their texts).
set(qvx_icon_theme /usr/share/icons/Adwaita)
set(qvx_command_icons
  32794=actions/go-previous 32795=actions/go-next 32812=actions/process-stop
  32806=actions/view-refresh 32803=actions/edit-find 32772=actions/view-list-ordered
  32800=actions/view-list-bullet 32801=status/starred 32807=actions/system-search
  32808=actions/bookmark-new 32869=actions/find-location 57664=actions/help-about
  32856=actions/view-continuous 57600=ui/window-new 32818=ui/window-close
  57650=actions/go-last 57651=actions/go-first 32855=legacy/help-browser
  32871=actions/mail-send 32782=actions/view-fullscreen 32781=actions/go-home
  32791=actions/go-up 32790=actions/go-down 32792=actions/document-edit 32788=actions/edit-delete)
set(qvx_icons_qrc_text "<RCC>\n  <qresource prefix=\"/qvx\">\n")
foreach(pair IN LISTS qvx_command_icons)
  string(REPLACE "=" ";" parts ${pair})
  list(GET parts 0 command)
  list(GET parts 1 name)
  foreach(size 16 32 64)
    set(png ${qvx_icon_theme}/${size}x${size}/${name}-symbolic.symbolic.png)
    if(EXISTS ${png})
      string(APPEND qvx_icons_qrc_text "    <file alias=\"icons/${command}-${size}.png\">${png}</file>\n")
    endif()
  endforeach()
endforeach()
string(APPEND qvx_icons_qrc_text "  </qresource>\n</RCC>\n")
set(qvx_icons_qrc ${CMAKE_CURRENT_BINARY_DIR}/command_icons.qrc)
file(CONFIGURE OUTPUT ${qvx_icons_qrc} CONTENT "${qvx_icons_qrc_text}")

# Skins and tips lie in the program directory.
set(qvx_program_files)
foreach(file skins/Vista.qss skins/Dark.qss tips.txt)
  get_filename_component(name ${file} NAME)
  set(dst ${CMAKE_BINARY_DIR}/bin/${name})
  add_custom_command(OUTPUT ${dst}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_CURRENT_LIST_DIR}/${file} ${dst}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/${file}
    COMMENT "Program file ${name}")
  list(APPEND qvx_program_files ${dst})
endforeach()
add_custom_target(qvx_program_files ALL DEPENDS ${qvx_program_files})

if(TARGET linkbridge)
  add_library(qvx_bridge STATIC
      ${CMAKE_CURRENT_LIST_DIR}/bridge/qvfs_address.cpp
      ${CMAKE_CURRENT_LIST_DIR}/bridge/protocol_request.cpp
      ${CMAKE_CURRENT_LIST_DIR}/bridge/protocol_bridge.cpp
      ${CMAKE_CURRENT_LIST_DIR}/bridge/protocol_bridge.h
      ${CMAKE_CURRENT_LIST_DIR}/bridge/document_binding.cpp)
  target_include_directories(qvx_bridge PUBLIC ${CMAKE_CURRENT_LIST_DIR}/bridge ${CMAKE_SOURCE_DIR}/protocol/include)
  target_link_libraries(qvx_bridge PUBLIC qvfs_split qvx_com qvx_platform qvx_shell_topic_meta Qt6::Core Qt6::WebEngineCore)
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
      ${CMAKE_CURRENT_LIST_DIR}/address_input.cpp
      ${CMAKE_CURRENT_LIST_DIR}/find_bar.cpp
      ${CMAKE_CURRENT_LIST_DIR}/topic_error_page.cpp
      ${CMAKE_CURRENT_LIST_DIR}/command_line.cpp
      ${CMAKE_CURRENT_LIST_DIR}/command_icons.cpp
      ${CMAKE_CURRENT_LIST_DIR}/customize_dialog.cpp
      ${CMAKE_CURRENT_LIST_DIR}/doc_template.cpp
      ${CMAKE_CURRENT_LIST_DIR}/dlg_start.cpp
      ${CMAKE_CURRENT_LIST_DIR}/page_document_host.cpp
      ${CMAKE_CURRENT_LIST_DIR}/page_viewer_registration.cpp
      ${CMAKE_CURRENT_LIST_DIR}/search_frame.cpp
      ${CMAKE_CURRENT_LIST_DIR}/skin.cpp
      ${CMAKE_CURRENT_LIST_DIR}/small_dialogs.cpp
      ${CMAKE_CURRENT_LIST_DIR}/window_placement.cpp
      ${CMAKE_CURRENT_LIST_DIR}/qvx_app.h
      ${CMAKE_CURRENT_LIST_DIR}/main_frame.h
      ${CMAKE_CURRENT_LIST_DIR}/child_frame.h
      ${CMAKE_CURRENT_LIST_DIR}/customize_dialog.h
      ${CMAKE_CURRENT_LIST_DIR}/dlg_start.h
      ${CMAKE_CURRENT_LIST_DIR}/page_document_host.h
      ${CMAKE_CURRENT_LIST_DIR}/qvx_doc.h
      ${CMAKE_CURRENT_LIST_DIR}/qvx_view.h
      ${CMAKE_CURRENT_LIST_DIR}/qvx_page.h
      ${CMAKE_CURRENT_LIST_DIR}/address_input.h
      ${CMAKE_CURRENT_LIST_DIR}/find_bar.h
      ${CMAKE_CURRENT_LIST_DIR}/topic_error_page.h
      ${CMAKE_CURRENT_LIST_DIR}/topic_strings.h
      ${CMAKE_CURRENT_LIST_DIR}/search_frame.h
      ${CMAKE_CURRENT_LIST_DIR}/small_dialogs.h
      ${qvx_icons_qrc})
  target_include_directories(qvx_viewer_ui PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(qvx_viewer_ui PUBLIC qvx_bridge qvx_search_view qvx_shell_topic_meta qvx_search_panes qvx_contents qvx_favorites qvx_resources_qt qvx_importer
      qvx_catalogue qvx_se QVX_FS qvx_com qvx_platform Qt6::Widgets Qt6::WebEngineWidgets Qt6::PrintSupport)
  set_target_properties(qvx_viewer_ui PROPERTIES AUTOMOC ON AUTORCC ON)
  add_dependencies(qvx_viewer_ui qvx_program_files)
  # The page viewer is registered and identified at start-up, and shows
  # page documents in the topic windows; it is loaded at run time.
  target_link_libraries(qvx_viewer_ui PUBLIC pgxview_ids)
  if(TARGET pgxview)
    add_dependencies(qvx_viewer_ui pgxview)
  endif()

  add_executable(Orkan-VX ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
  target_link_libraries(Orkan-VX PRIVATE qvx_viewer_ui)
endif()
