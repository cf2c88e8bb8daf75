# Import libraries that load their DLL on first use rather than at start-up.
# Windows resolves a program's static imports before its entry runs, searching
# the program's own folder first for every DLL that is not a KnownDLL; a
# delay-loaded DLL is loaded after the entry has restricted the search to the
# system folder. Each .def in cmake/delay-import/ lists what the programs and
# their static dependencies call in that DLL: a missing name fails the link.
if(CMAKE_DLLTOOL)
  set(NORBECK_DLLTOOL ${CMAKE_DLLTOOL})
else()
  find_program(NORBECK_DLLTOOL x86_64-w64-mingw32-dlltool REQUIRED)
endif()

# Defines the interface library delay_<name> to link instead of <name>.
function(norbeck_delay_import name)
  set(def ${PROJECT_SOURCE_DIR}/cmake/delay-import/${name}.def)
  set(dir ${CMAKE_BINARY_DIR}/delay-import)
  set(lib ${dir}/lib${name}_delay.a)
  add_custom_command(OUTPUT ${lib}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${NORBECK_DLLTOOL} --input-def ${def} --output-delaylib ${lib}
    DEPENDS ${def}
    COMMENT "Delay-load import library for ${name}.dll"
    VERBATIM)
  add_custom_target(delay_import_${name} DEPENDS ${lib})
  add_library(delay_${name} INTERFACE)
  target_link_libraries(delay_${name} INTERFACE ${lib})
  add_dependencies(delay_${name} delay_import_${name})
endfunction()

foreach(dll bcrypt crypt32 secur32)
  norbeck_delay_import(${dll})
endforeach()
