# The fonts the launcher draws with travel inside it: Roboto for text and the Material Icons font for
# every icon, copied from Debian's font packages into the build and compiled into the UI library's
# resources, with their copyright files and the Apache 2.0 licence beside them. A launcher then looks
# the same on a machine that has neither font installed.
#
#   fonts-roboto-unhinted                 Roboto-{Regular,Medium,Bold,Black}.ttf
#   fonts-material-design-icons-iconfont  MaterialIcons-Regular.ttf
set(TESSORA_ROBOTO_FOLDER "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF"
    CACHE PATH "Folder of the Roboto TTF files (Debian package fonts-roboto-unhinted)")
set(TESSORA_MATERIAL_ICONS_FONT "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"
    CACHE FILEPATH "The Material Icons font (Debian package fonts-material-design-icons-iconfont)")
set(TESSORA_ROBOTO_COPYRIGHT "/usr/share/doc/fonts-roboto-unhinted/copyright"
    CACHE FILEPATH "Roboto's copyright file")
set(TESSORA_MATERIAL_ICONS_COPYRIGHT "/usr/share/doc/fonts-material-design-icons-iconfont/copyright"
    CACHE FILEPATH "The Material Icons font's copyright file")
set(TESSORA_APACHE_LICENSE "/usr/share/common-licenses/Apache-2.0" CACHE FILEPATH "The Apache 2.0 licence text")

set(bundled_fonts_folder ${CMAKE_BINARY_DIR}/generated/bundled_fonts)
set(bundled_font_weights Regular Medium Bold Black)

# Source file, name in the build folder.
set(bundled_font_files)
foreach(weight IN LISTS bundled_font_weights)
  list(APPEND bundled_font_files "${TESSORA_ROBOTO_FOLDER}/Roboto-${weight}.ttf" "Roboto-${weight}.ttf")
endforeach()
list(APPEND bundled_font_files
  "${TESSORA_MATERIAL_ICONS_FONT}" "MaterialIcons-Regular.ttf"
  "${TESSORA_ROBOTO_COPYRIGHT}" "Roboto.copyright"
  "${TESSORA_MATERIAL_ICONS_COPYRIGHT}" "MaterialIcons.copyright"
  "${TESSORA_APACHE_LICENSE}" "LICENSE-Apache-2.0")

set(bundled_font_entries "")
set(bundled_font_licences)
list(LENGTH bundled_font_files count)
math(EXPR last "${count} - 1")
foreach(index RANGE 0 ${last} 2)
  math(EXPR name_index "${index} + 1")
  list(GET bundled_font_files ${index} source)
  list(GET bundled_font_files ${name_index} name)
  if(NOT EXISTS "${source}")
    message(FATAL_ERROR "${source} is missing: install fonts-roboto-unhinted and fonts-material-design-icons-iconfont "
                        "(scripts/install-deps.sh) or point the TESSORA_* font variables at the files")
  endif()
  # Copied again whenever the package's file changes.
  configure_file("${source}" "${bundled_fonts_folder}/${name}" COPYONLY)
  # Fonts are stored uncompressed: they are read straight from the library when the launcher starts.
  string(APPEND bundled_font_entries "    <file compression-algorithm=\"none\">${name}</file>\n")
  if(NOT name MATCHES "\\.ttf$")
    list(APPEND bundled_font_licences "${bundled_fonts_folder}/${name}")
  endif()
endforeach()

file(CONFIGURE OUTPUT "${bundled_fonts_folder}/tessora_fonts.qrc" CONTENT
"<!DOCTYPE RCC>
<RCC version=\"1.0\">
  <qresource prefix=\"/tessora/fonts\">
${bundled_font_entries}  </qresource>
</RCC>
" @ONLY)
target_sources(tessora_ui PRIVATE "${bundled_fonts_folder}/tessora_fonts.qrc")

# The licences also go with an installed launcher, beside its library that carries the fonts.
install(FILES ${bundled_font_licences} DESTINATION ${TESSORA_INSTALL_FOLDER}/share/licenses/fonts)
