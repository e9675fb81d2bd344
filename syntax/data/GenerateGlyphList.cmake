# Turns the glyph lists into a C++ table. Run as a script:
# cmake -DDATA_DIR=... -DOUT_DIR=... -P this file. Writes VqGlyphListData.inc,
# opening with the notices of the files it was made from. The names are one
# text and each entry holds its name's offset in it, and the entries' order
# by name is written too: the tables hold no pointer, so a process loading
# them has nothing to relocate or sort.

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

# Glyph names: "name|XXXX[ XXXX...]" lines after a '#' header (the notice),
# appended to the entries, the names' text (offset: its length so far) and
# the keys "name index" that give the order by name.
function(append_glyph_list path notice_var entries_var count_var names_var offset_var keys_var)
  read_lines("${path}" lines)
  set(notice "${${notice_var}}")
  set(entries "${${entries_var}}")
  set(count ${${count_var}})
  set(names "${${names_var}}")
  set(offset ${${offset_var}})
  set(keys "${${keys_var}}")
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
    string(APPEND entries "    {${offset}, {${units}0}},\n")
    string(APPEND names "    \"${name}\\0\"\n")
    string(LENGTH "${name}" length)
    math(EXPR offset "${offset} + ${length} + 1")
    # A space sorts before every character of a name, so "a 7" comes
    # before "a1 3" as "a" before "a1".
    list(APPEND keys "${name} ${count}")
    math(EXPR count "${count} + 1")
  endforeach()
  string(APPEND notice "//\n")
  set(${notice_var} "${notice}" PARENT_SCOPE)
  set(${entries_var} "${entries}" PARENT_SCOPE)
  set(${count_var} ${count} PARENT_SCOPE)
  set(${names_var} "${names}" PARENT_SCOPE)
  set(${offset_var} ${offset} PARENT_SCOPE)
  set(${keys_var} "${keys}" PARENT_SCOPE)
endfunction()

# The earlier list wins a name both lists hold (space).
set(notice "")
set(entries "")
set(count 0)
set(names "")
set(offset 0)
set(keys "")
foreach(list_file glyphlist.txt zapfdingbats.txt)
  append_glyph_list("${DATA_DIR}/glyphlist/${list_file}" notice entries count names offset keys)
endforeach()
list(SORT keys COMPARE STRING)
set(by_name "")
foreach(key IN LISTS keys)
  string(REGEX REPLACE "^.* " "" index "${key}")
  string(APPEND by_name "    ${index},\n")
endforeach()
file(WRITE "${OUT_DIR}/VqGlyphListData.inc"
  "// Generated from syntax/data/glyphlist by GenerateGlyphList.cmake.\n//\n${notice}"
  "inline constexpr int kVqGlyphListCount = ${count};\n"
  "const char kVqGlyphNames[] =\n${names};\n"
  "const GlyphListEntry kVqGlyphList[kVqGlyphListCount] = {\n${entries}};\n"
  "const std::uint16_t kVqGlyphListByName[kVqGlyphListCount] = {\n${by_name}};\n")
