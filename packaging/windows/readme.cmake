# Writes the README.txt of the Windows ZIP: the Windows steps, then the
# README from "What velmorak does" up to its Linux installing section, with
# CR LF line ends as Windows editors expect.
#
#   cmake -DHEAD=README-windows.txt -DREADME=README.md -DOUT=README.txt -P readme.cmake
file(READ "${HEAD}" head)
file(READ "${README}" readme)
string(FIND "${readme}" "## What velmorak does" from)
string(FIND "${readme}" "## Installing" to)
if(from LESS 0 OR to LESS from)
  message(FATAL_ERROR "${README} lacks the sections \"What velmorak does\" and \"Installing\"")
endif()
math(EXPR length "${to} - ${from}")
string(SUBSTRING "${readme}" ${from} ${length} body)
set(text "${head}${body}")
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
