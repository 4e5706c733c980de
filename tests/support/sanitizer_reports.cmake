# The sanitized suite's reports directory: emptied before the first test
# (STEP=clear), looked at after the last (STEP=check). Any sanitizer error
# fails the check and is printed; notes without an error, such as the
# warning for an allocation refused by design, are only listed.
if(STEP STREQUAL "clear")
  file(REMOVE_RECURSE "${REPORTS}")
  file(MAKE_DIRECTORY "${REPORTS}")
  return()
endif()

file(GLOB reports "${REPORTS}/*")
set(failed 0)
foreach(report ${reports})
  file(READ "${report}" text)
  if(text MATCHES "ERROR: [A-Za-z]+Sanitizer")
    message("${report}:\n${text}")
    math(EXPR failed "${failed} + 1")
  else()
    message("note, no error: ${report}")
  endif()
endforeach()
if(failed GREATER 0)
  message(FATAL_ERROR "${failed} sanitizer report(s) in ${REPORTS}")
endif()
