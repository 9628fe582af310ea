# Writes the page as C++ strings: cmake -DSOURCE=index.html -DOUTPUT=page.cpp -P embed.cmake
# The page's one <style> and one <script> become PageStyle and PageScript, served as
# /page.css and /page.js, and the page links to them in their place.
file(READ "${SOURCE}" PAGE)
string(FIND "${PAGE}" ")hsibench-page\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${SOURCE} holds the text that ends the embedded string")
endif()
function(cut_out open close link variable)
  string(FIND "${PAGE}" "${open}" start)
  string(FIND "${PAGE}" "${close}" end)
  if(start EQUAL -1 OR end LESS start)
    message(FATAL_ERROR "${SOURCE} must hold one ${open} ... ${close}")
  endif()
  string(LENGTH "${open}" open_length)
  string(LENGTH "${close}" close_length)
  math(EXPR inner_start "${start} + ${open_length}")
  math(EXPR inner_length "${end} - ${inner_start}")
  math(EXPR rest_start "${end} + ${close_length}")
  string(SUBSTRING "${PAGE}" ${inner_start} ${inner_length} inner)
  string(SUBSTRING "${PAGE}" 0 ${start} before)
  string(SUBSTRING "${PAGE}" ${rest_start} -1 after)
  set(${variable} "${inner}" PARENT_SCOPE)
  set(PAGE "${before}${link}${after}" PARENT_SCOPE)
endfunction()
cut_out("<style>" "</style>" "<link rel=\"stylesheet\" href=\"/page.css\">" STYLE)
cut_out("<script>" "</script>" "<script src=\"/page.js\"></script>" SCRIPT)
file(WRITE "${OUTPUT}.new" "// Generated from page/index.html by page/embed.cmake.\n#include \"page.h\"\n\n"
  "const char* const PageHtml = R\"hsibench-page(${PAGE})hsibench-page\";\n"
  "const char* const PageStyle = R\"hsibench-page(${STYLE})hsibench-page\";\n"
  "const char* const PageScript = R\"hsibench-page(${SCRIPT})hsibench-page\";\n")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
