# zentrill.exe: the windows plus the entry, the resources and the packs.
add_executable(zentrill WIN32 ${CMAKE_CURRENT_SOURCE_DIR}/Main.cpp)
target_link_libraries(zentrill PRIVATE zt_ui zt_res_app zt_res_program zt_res_lang)
target_link_options(zentrill PRIVATE -mwindows)
# At the top of the build folder, where scripts/run.sh starts it and the README
# tells a user to look for it: build/zentrill.exe.
set_target_properties(zentrill PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
