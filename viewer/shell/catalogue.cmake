# The package catalogue and index maintenance: plain C++ without UI (list
# file, MD5 digests, the rebuild worker), linked by the viewer shell.
add_library(qvx_catalogue STATIC
    ${CMAKE_CURRENT_LIST_DIR}/catalogue.cpp
    ${CMAKE_CURRENT_LIST_DIR}/index_maintenance.cpp
    ${CMAKE_CURRENT_LIST_DIR}/md5.cpp
    ${CMAKE_CURRENT_LIST_DIR}/package_list.cpp
    ${CMAKE_CURRENT_LIST_DIR}/rebuild_worker.cpp
    ${CMAKE_CURRENT_LIST_DIR}/user_data.cpp)
target_include_directories(qvx_catalogue PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(qvx_catalogue PUBLIC qvx_se Threads::Threads)
target_compile_options(qvx_catalogue PRIVATE -O3)
