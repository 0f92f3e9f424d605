# The map of the house, kept by the build: each library sees only the folders its wing may include.
# mmb_include_view(TARGET PATH...) makes build/include-views/TARGET/PATH a link to the source tree's PATH
# (a folder or one header) and gives TARGET that view as its public include folder. An include of any other
# wing from a library's own files then fails to compile; what links the library sees its view as well.
function(mmb_include_view target)
  set(view ${CMAKE_BINARY_DIR}/include-views/${target})
  file(REMOVE_RECURSE ${view})
  foreach(path IN LISTS ARGN)
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${path})
      message(FATAL_ERROR "mmb_include_view(${target}): no ${path} in the source tree")
    endif()
    get_filename_component(parent ${view}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${path} ${view}/${path} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${view})
endfunction()
