# lumivex_layer(NAME FOLDERS folder... [EXCLUDE file...] LINKS target...)
#
# A static library of the sources of the folders (not of their subfolders,
# which are folders of their own). Its include directory is a view of the
# tree that holds links to the headers of those folders only; linked layers
# add their views, so a layer can include its own headers and those of the
# layers below it, and nothing else.
function(lumivex_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "FOLDERS;EXCLUDE;LINKS")
  set(view ${PROJECT_BINARY_DIR}/layers/${name})
  file(REMOVE_RECURSE ${view})
  set(sources)
  foreach(folder IN LISTS layer_FOLDERS)
    file(GLOB folder_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
    file(GLOB folder_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.h)
    list(APPEND sources ${folder_sources} ${folder_headers})
    file(MAKE_DIRECTORY ${view}/${folder})
    foreach(header IN LISTS folder_headers)
      get_filename_component(header_name ${header} NAME)
      file(CREATE_LINK ${header} ${view}/${folder}/${header_name} SYMBOLIC)
    endforeach()
  endforeach()
  foreach(excluded IN LISTS layer_EXCLUDE)
    list(REMOVE_ITEM sources ${PROJECT_SOURCE_DIR}/${excluded})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${view})
  target_link_libraries(${name} PUBLIC ${layer_LINKS})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
endfunction()
