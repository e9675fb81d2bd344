# Turns the glyph lists into a C++ table. Run as a script:
# cmake -DDATA_DIR=... -DOUT_DIR=... -P this file. Writes VqGlyphListData.inc,
# opening with the notices of the files it was made from.

cmake_minimum_required(VERSION 3.25)

# The lines of a file as a list. Semicolons would split a list entry, so they
# become '|' first.
function(read_lines path out)
  file(READ "${path}" text)
  string(REPLACE "\r" "" text "${text}")
  string(REPLACE ";" "|" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Glyph names: "name|XXXX[ XXXX...]" lines after a '#' header (the notice).
function(append_glyph_list path notice_var entries_var count_var)
  read_lines("${path}" lines)
  set(notice "${${notice_var}}")
  set(entries "${${entries_var}}")
  set(count ${${count_var}})
  foreach(line IN LISTS lines)
    if(line MATCHES "^#(.*)$")
      string(APPEND notice "//${CMAKE_MATCH_1}\n")
      continue()
    endif()
    if(NOT line MATCHES "^([A-Za-z0-9_.]+)\\|([0-9A-F ]+)$")
      continue()
    endif()
    set(name "${CMAKE_MATCH_1}")
    string(STRIP "${CMAKE_MATCH_2}" values)
    get_property(seen GLOBAL PROPERTY vq_glyph_${name} SET)
    if(seen)
      continue()
    endif()
    set_property(GLOBAL PROPERTY vq_glyph_${name} 1)
    string(REPLACE " " ";" values "${values}")
    list(LENGTH values n)
    if(n GREATER 4)
      message(FATAL_ERROR "${path}: ${name} has more than four code points")
    endif()
    set(units "")
    foreach(v IN LISTS values)
      string(APPEND units "0x${v}, ")
    endforeach()
    string(APPEND entries "    {\"${name}\", {${units}0}},\n")
    math(EXPR count "${count} + 1")
  endforeach()
  string(APPEND notice "//\n")
  set(${notice_var} "${notice}" PARENT_SCOPE)
  set(${entries_var} "${entries}" PARENT_SCOPE)
  set(${count_var} ${count} PARENT_SCOPE)
endfunction()

# The earlier list wins a name both lists hold (space).
set(notice "")
set(entries "")
set(count 0)
foreach(list_file glyphlist.txt zapfdingbats.txt)
  append_glyph_list("${DATA_DIR}/glyphlist/${list_file}" notice entries count)
endforeach()
file(WRITE "${OUT_DIR}/VqGlyphListData.inc"
  "// Generated from Libraries/PdfSyntax/data/glyphlist by GenerateGlyphList.cmake.\n//\n${notice}"
  "inline constexpr int kVqGlyphListCount = ${count};\n"
  "const GlyphListEntry kVqGlyphList[kVqGlyphListCount] = {\n${entries}};\n")
