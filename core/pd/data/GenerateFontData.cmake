# Turns the metrics of the 14 standard fonts into a C++ table. Run as a
# script: cmake -DDATA_DIR=... -DOUT_DIR=... -P this file. Writes
# VqStandardFontMetricsData.inc, opening with the notices of the files it was
# made from.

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

# Standard fonts, in the order their names are tested.
set(fonts Courier Courier-Bold Courier-Oblique Courier-BoldOblique
  Helvetica Helvetica-Bold Helvetica-Oblique Helvetica-BoldOblique
  Symbol Times-Roman Times-Bold Times-Italic Times-BoldItalic ZapfDingbats)
set(notice "")
set(records "")
set(glyph_tables "")
set(index 0)
foreach(font IN LISTS fonts)
  read_lines("${DATA_DIR}/afm/${font}.afm" lines)
  set(bbox "")
  set(glyphs "")
  set(glyph_count 0)
  foreach(code RANGE 255)
    set(width_${code} 0)
  endforeach()
  foreach(line IN LISTS lines)
    if(line MATCHES "^(Comment Copyright|Notice) (.*)$")
      string(APPEND notice "// ${font}: ${CMAKE_MATCH_2}\n")
    elseif(line MATCHES "^FontBBox +(-?[0-9]+) +(-?[0-9]+) +(-?[0-9]+) +(-?[0-9]+)")
      # Stored as {llx, ury, urx, lly}: left, top, right, bottom.
      set(bbox "${CMAKE_MATCH_1}, ${CMAKE_MATCH_4}, ${CMAKE_MATCH_3}, ${CMAKE_MATCH_2}")
    elseif(line MATCHES "^C +(-?[0-9]+) *\\| *WX +([0-9]+) *\\| *N +([A-Za-z0-9_.]+)")
      if(CMAKE_MATCH_1 GREATER_EQUAL 0 AND CMAKE_MATCH_1 LESS 256)
        set(width_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
      endif()
      # Every glyph by its name, those without a code of the built-in
      # encoding too: another encoding may put them at a code.
      string(APPEND glyphs "\n    {\"${CMAKE_MATCH_3}\", ${CMAKE_MATCH_2}},")
      math(EXPR glyph_count "${glyph_count} + 1")
    endif()
  endforeach()
  if(bbox STREQUAL "")
    message(FATAL_ERROR "${font}.afm has no FontBBox")
  endif()
  set(widths "")
  foreach(code RANGE 255)
    math(EXPR column "${code} % 16")
    if(column EQUAL 0)
      string(APPEND widths "\n         ")
    endif()
    string(APPEND widths " ${width_${code}},")
  endforeach()
  string(APPEND glyph_tables "const VqStandardGlyphWidth kVqStandardGlyphs${index}[] = {${glyphs}\n};\n")
  string(APPEND records "    {\"${font}\", {${bbox}},\n     {${widths}\n     },\n     kVqStandardGlyphs${index}, ${glyph_count}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUT_DIR}/VqStandardFontMetricsData.inc"
  "// Generated from core/pd/data/afm by GenerateFontData.cmake.\n//\n${notice}//\n"
  "${glyph_tables}"
  "const VqStandardFontRecord kVqStandardFonts[14] = {\n${records}};\n")
