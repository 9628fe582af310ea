# Writes the page as C++ strings: cmake -DFOLDER=page -DOUTPUT=page.cpp -P embed.cmake
# index.html becomes PageHtml, page.css PageStyle (/page.css), and the scripts, joined
# in their order, PageScript (/page.js): files of their own, so that the answers'
# content policy can forbid inline code.
set(SCRIPTS requests.js view.js readouts.js flight.js)
function(read_page name variable)
  file(READ "${FOLDER}/${name}" text)
  string(FIND "${text}" ")hsibench-page\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${FOLDER}/${name} holds the text that ends the embedded string")
  endif()
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()
read_page(index.html PAGE)
read_page(page.css STYLE)
set(SCRIPT "")
foreach(name ${SCRIPTS})
  read_page(${name} part)
  string(APPEND SCRIPT "${part}")
endforeach()
file(WRITE "${OUTPUT}.new" "// Generated from page/ by page/embed.cmake.\n#include \"server/page.h\"\n\n"
  "const char* const PageHtml = R\"hsibench-page(${PAGE})hsibench-page\";\n"
  "const char* const PageStyle = R\"hsibench-page(${STYLE})hsibench-page\";\n"
  "const char* const PageScript = R\"hsibench-page(${SCRIPT})hsibench-page\";\n")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
