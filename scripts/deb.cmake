# deb.cmake - run by cpack between staging the installed tree and packing it as a Debian
# package: the manual page compressed, and the changelog and copyright file added in
# usr/share/doc/mirda, as Debian's policy asks (gzip -9n: no name or time in the header, so
# the same tree gives the same bytes).
set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
if(NOT EXISTS ${root}/bin/mirda)
  message(FATAL_ERROR "deb.cmake: no staged mirda in ${root}")
endif()
function(gzip_file file)
  execute_process(COMMAND gzip -9nf ${file} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "deb.cmake: cannot compress ${file}")
  endif()
endfunction()
gzip_file(${root}/${CPACK_MIRDA_MANDIR}/man1/mirda.1)
set(doc ${root}/share/doc/mirda)
file(MAKE_DIRECTORY ${doc})
file(COPY ${CPACK_MIRDA_DOC_DIR}/copyright DESTINATION ${doc})
file(COPY_FILE ${CPACK_MIRDA_DOC_DIR}/changelog ${doc}/changelog)
gzip_file(${doc}/changelog)
