# cmake -DLUPDATE=... -DTS=lumivex_en.ts -DSOURCES=list-file -DWORK=dir -P check_translations.cmake
#
# Runs lupdate over the sources into a copy of the translation, as the
# target update_translations would, and fails when that finds a text the
# translation lacks or holds one the sources no longer have, or when a text
# is left without its English.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${TS} DESTINATION ${WORK})
get_filename_component(name ${TS} NAME)
set(copy ${WORK}/${name})
execute_process(COMMAND ${LUPDATE} @${SOURCES} -no-obsolete -locations none -ts ${copy}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "lupdate failed:\n${output}")
endif()
file(READ ${TS} kept)
file(READ ${copy} current)
if(NOT kept STREQUAL current)
  execute_process(COMMAND diff -u ${TS} ${copy} OUTPUT_VARIABLE difference)
  message(FATAL_ERROR "${name} differs from the texts of the sources (build the target update_translations, "
                      "then translate what is new):\n${difference}")
endif()
string(REGEX MATCHALL "<translation type=\"unfinished\"|<translation></translation>|<translation/>" untranslated "${kept}")
list(LENGTH untranslated count)
if(count GREATER 0)
  message(FATAL_ERROR "${name}: ${count} text(s) without their English")
endif()
message(STATUS "${name}: every text of the sources translated")
