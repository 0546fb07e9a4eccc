# The launcher installs into one folder of its own, <prefix>/<TESSORA_INSTALL_FOLDER>, laid out as
# bin/tessora-launcher, lib/libtessora_app.so, share/licenses/... and the marker file below (written
# by packaging/linux, or by the host's install rules elsewhere). Self-update recognises an
# installation by that marker and replaces the whole folder, so the folder never holds anything else.
set(TESSORA_BUILD_NUMBER "" CACHE STRING "Build number reported with the launcher version (empty: none)")
set(TESSORA_INSTALL_FOLDER "lib/tessora-launcher" CACHE STRING
    "Folder under the install prefix that holds the whole launcher")
set(TESSORA_INSTALL_MARKER_FILE ".tessora-launcher-install")
set(TESSORA_INSTALL_MARKER_TEXT "Tessora Launcher installation folder")
