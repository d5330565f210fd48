# Mends what help2man makes of korvex --help: each usage line a line of the
# synopsis (help2man takes only the first and runs the rest together as a
# paragraph), the examples as written, line by line, and no hyphenation, so
# that "korvex" and the options are never broken across lines.
#
#   cmake -D INPUT=RAW.1 -D OUTPUT=korvex.1 -P cmake/man_page.cmake
cmake_minimum_required(VERSION 3.25)
file(READ ${INPUT} page)

string(REGEX REPLACE "(\n\\.TH [^\n]*\n)" "\\1.nh\n" page "${page}")

if(page MATCHES "\n\\.SH DESCRIPTION\n\\.IP\n((korvex[^\n]*\n)+)\\.PP\n")
  set(usage_block "${CMAKE_MATCH_0}")
  string(REGEX MATCHALL "korvex[^\n]*" usage_lines "${CMAKE_MATCH_1}")
  set(synopsis "")
  foreach(line ${usage_lines})
    string(REGEX REPLACE "^korvex ?" "" arguments "${line}")
    string(APPEND synopsis ".br\n.B korvex\n${arguments}\n")
  endforeach()
  string(REPLACE "${usage_block}" "\n${synopsis}.SH DESCRIPTION\n" page "${page}")
endif()

if(page MATCHES "\n\\.SH EXAMPLES\n(.*)\n\\.PP\n")
  set(examples "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "(^|\n)\\.IP(\n|$)" "\\1" lines "${examples}")
  string(REPLACE "${examples}" ".RS\n.nf\n${lines}\n.fi\n.RE" page "${page}")
endif()
file(WRITE ${OUTPUT} "${page}")
