# Makes one locale of the C library's into a folder of this build tree, for
# programs to find through LOCPATH: no locale need be installed on the
# machine, only its sources (Debian's package locales).
#
#   cmake -DLOCALE=de_DE -DCHARMAP=UTF-8 -DFOLDER=FOLDER -P make_locale.cmake
#
# makes FOLDER/de_DE.UTF-8.
find_program(LOCALEDEF localedef)
file(MAKE_DIRECTORY ${FOLDER})
if(LOCALEDEF)
  execute_process(COMMAND ${LOCALEDEF} -i ${LOCALE} -f ${CHARMAP} ${FOLDER}/${LOCALE}.${CHARMAP}
    RESULT_VARIABLE status)
endif()
if(NOT LOCALEDEF OR NOT status EQUAL 0)
  message(FATAL_ERROR "cannot make the locale ${LOCALE}.${CHARMAP} (localedef, package locales)")
endif()
