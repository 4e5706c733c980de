# Run by CPack in its staging folder before the Debian package is made: the
# files Debian's policy asks of a package beside what cmake --install puts in
# place. Manual pages and the changelog are compressed with gzip -9n (no name,
# no time stamp, so the package is the same on every build); the copyright
# file goes in uncompressed.
set(stage "${CPACK_TEMPORARY_DIRECTORY}")
if(NOT IS_DIRECTORY "${stage}")
  message(FATAL_ERROR "no staging folder at ${stage}")
endif()
set(prefix "${stage}${CPACK_PACKAGING_INSTALL_PREFIX}")

file(GLOB_RECURSE pages "${prefix}/${CPACK_ENGINE_MANDIR}/*")
foreach(page ${pages})
  if(NOT page MATCHES "\\.gz$")
    execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "gzip ${page} failed")
    endif()
  endif()
endforeach()

set(doc "${prefix}/${CPACK_ENGINE_DOCDIR}")
file(MAKE_DIRECTORY "${doc}")
file(COPY "${CPACK_ENGINE_PACKAGING_DIR}/copyright" DESTINATION "${doc}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(COPY "${CPACK_ENGINE_PACKAGING_DIR}/changelog" DESTINATION "${doc}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
execute_process(COMMAND gzip -9nf "${doc}/changelog" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip ${doc}/changelog failed")
endif()
