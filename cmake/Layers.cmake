# Each layer's library sees only its own folders of src/ and those of the
# libraries it links: its include directory is a view that holds links to the
# headers of just those folders (not their subfolders: platform/ without
# platform/posix), made at configure time. An include across the layers then
# does not compile; scripts/check-layers says the same without a build.
# A system's own folder (platform/linux, sim/linux) implements headers of the
# posix one: its library links the posix headers' library, and the posix
# library links it with $<LINK_ONLY:>, so that posix never sees its headers.
function(linkchk_layer target)
  set(view ${CMAKE_BINARY_DIR}/layers/${target})
  # Made afresh, so that a header moved away leaves no link behind.
  file(REMOVE_RECURSE ${view})
  foreach(folder ${ARGN})
    file(MAKE_DIRECTORY ${view}/${folder})
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.h)
    foreach(header ${headers})
      get_filename_component(name ${header} NAME)
      file(CREATE_LINK ${header} ${view}/${folder}/${name} SYMBOLIC)
    endforeach()
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL INTERFACE_LIBRARY)
    target_include_directories(${target} INTERFACE ${view})
  else()
    target_include_directories(${target} PUBLIC ${view})
  endif()
endfunction()
