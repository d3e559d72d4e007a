# SPDX-FileCopyrightText: The Varkolen developers
# SPDX-License-Identifier: GPL-3.0-or-later
# varkolen_layer(<folder> [DEPENDS <layer>...] [QT <component>...])
# Makes the static library varkolen_<folder> of every source in the folder and below it, a "/"
# in a nested folder's name becoming "_" (plot/model makes varkolen_plot_model). A subfolder with
# a CMakeLists.txt of its own is a layer of its own and stays out. Its headers are reached as
# "<folder>/...": the include folder holds a link to this folder alone, and the layers it depends
# on bring their own.
function(varkolen_layer folder)
  cmake_parse_arguments(ARG "" "" "DEPENDS;QT" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER sources EXCLUDE REGEX "/program\\.cpp$")
  file(GLOB_RECURSE nested CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(list_file ${nested})
    get_filename_component(subfolder ${list_file} DIRECTORY)
    foreach(source ${sources})
      cmake_path(IS_PREFIX subfolder ${source} inside)
      if(inside)
        list(REMOVE_ITEM sources ${source})
      endif()
    endforeach()
  endforeach()
  string(REPLACE "/" "_" name ${folder})
  set(target varkolen_${name})
  add_library(${target} STATIC ${sources})
  set(root ${CMAKE_BINARY_DIR}/layers/${name})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  set(qt)
  foreach(component ${ARG_QT})
    list(APPEND qt Qt6::${component})
  endforeach()
  list(TRANSFORM ARG_DEPENDS PREPEND varkolen_)
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS} ${qt})
endfunction()
