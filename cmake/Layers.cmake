# SPDX-FileCopyrightText: The Varkolen developers
# SPDX-License-Identifier: GPL-3.0-or-later
# varkolen_layer(<folder> [DEPENDS <layer>...] [QT <component>...])
# Makes the static library varkolen_<folder> of every source in the folder and below it. Its
# headers are reached as "<folder>/...": the include folder holds a link to this folder alone,
# and the layers it depends on bring their own.
function(varkolen_layer folder)
  cmake_parse_arguments(ARG "" "" "DEPENDS;QT" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER sources EXCLUDE REGEX "/program\\.cpp$")
  set(target varkolen_${folder})
  add_library(${target} STATIC ${sources})
  set(root ${CMAKE_BINARY_DIR}/layers/${folder})
  file(MAKE_DIRECTORY ${root})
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
