# What every program of this build with its own entry point shares: the
# wide-character entry (wmain/wWinMain) and bin/ as its folder, where the
# scripts and the tests look for the programs they run or copy.
function(norbeck_windows_program target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  target_link_options(${target} PRIVATE -municode)
endfunction()

# What each shipped program shares on top: the version resource and manifest
# filled in from the stamp, nothing unused, no link time stamp (one commit
# builds to the same bytes on any day), and the signature when the build
# signs. Called in the folder that made the target, where CMake allows its
# post-build step.
set(NORBECK_SIGN_ARGS "" CACHE STRING
  "Sign both programs: 'pkcs12;<file.p12>[;<password file>]' or 'key;<key.pem>;<cert.pem>'")
set(NORBECK_SIGN_TIME "" CACHE STRING "Signing time to record (seconds since 1970)")
function(norbeck_shipped_program target source_dir name)
  norbeck_windows_program(${target})
  set(out ${CMAKE_BINARY_DIR}/generated/${target})
  configure_file(${source_dir}/${name}.rc.in ${out}/${name}.rc @ONLY)
  configure_file(${source_dir}/${name}.exe.manifest.in ${out}/${name}.exe.manifest @ONLY)
  target_sources(${target} PRIVATE ${out}/${name}.rc ${PROJECT_SOURCE_DIR}/shared/quiet_terminate.cpp)
  set_source_files_properties(${out}/${name}.rc PROPERTIES OBJECT_DEPENDS ${out}/${name}.exe.manifest)
  target_link_options(${target} PRIVATE
    $<$<CONFIG:Release,MinSizeRel>:-s -Wl,--gc-sections> -Wl,--no-insert-timestamp)
  if(NORBECK_SIGN_ARGS)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E env SIGN_TIME=${NORBECK_SIGN_TIME}
        ${PROJECT_SOURCE_DIR}/scripts/sign.sh $<TARGET_FILE:${target}> ${NORBECK_SIGN_ARGS}
      VERBATIM)
  endif()
endfunction()
