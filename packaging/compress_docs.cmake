# Run by CPack after the files are laid out and before the .deb is made: Debian wants manual
# pages and the changelog compressed with gzip -9n (no name, no time stamp inside).
file(GLOB_RECURSE docs
    "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/*.1"
    "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/doc/tarn-update/changelog")
foreach(doc IN LISTS docs)
    execute_process(COMMAND gzip -9nf "${doc}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "cannot compress ${doc}")
    endif()
endforeach()
