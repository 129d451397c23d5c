# zentrill.exe: the windows plus the entry, the resources and the packs.
add_executable(zentrill WIN32 ${CMAKE_CURRENT_SOURCE_DIR}/Main.cpp)
target_link_libraries(zentrill PRIVATE zt_ui zt_res_app zt_res_program zt_res_lang)
target_link_options(zentrill PRIVATE -mwindows)
